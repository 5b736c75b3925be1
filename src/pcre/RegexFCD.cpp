/*
 * Derives from a parsed pattern what a match must begin with: the set of possible first
 * characters, a literal prefix, or a leading anchor. For the set, a walk visits the tree and keeps
 * a stack of partial results, which parents merge as their children finish; the surviving entry is
 * then widened for case and encoded as a set string. The prefix and anchor searches instead step
 * along the leading edge of the tree and stop at the first node that decides the answer. All three
 * give an empty result when nothing definite can be said.
 */
#include "pcre/RegexFCD.h"

#include <vector>

#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexResources.h"
#include "platform/Exceptions.h"
#include "platform/InlineStack.h"
#include "platform/StringTables.h"

namespace Quillon::Library::RegularExpressions {

namespace {

constexpr int32_t MaxPrefixRepeat = 999999;

[[noreturn]] void ThrowUnexpectedOpcode(int32_t kind) {
  throw Platform::ArgumentException(
      Resources::Resource::Format(Resources::Resource::UnexpectedOpcode(), {Platform::MessageArgument(kind)}));
}

// Used by default branches: a kind in these ranges without a case of its own gets neutral
// treatment, while one outside them, such as 36, throws.
bool IsKnownKind(int32_t kind) { return (kind >= 3 && kind <= 35) || (kind >= 41 && kind <= 45); }

// The first-character walk: a stack of constructs' first characters, built
// like the code is written (before and after each child, without recursion).
class FirstCharsWalk {
 public:
  // Good for one run per object, since the stack and the failure flag are not reset. A null result
  // means the first characters could not be determined.
  std::optional<RegexFC> Run(RegexNode* root) {
    struct Frame {
      RegexNode* Node;
      size_t Child;
    };
    InlineStack<Frame, 32> frames;
    RegexNode* node = root;
    size_t child = 0;
    for (;;) {
      if (node->ChildCount() == 0) {
        Leaf(node);
      } else if (child < node->ChildCount() && !skipAllChildren_) {
        Before(node, child);
        if (!skipChild_) {
          frames.push_back({node, child});
          node = node->Child(child);
          child = 0;
        } else {
          // A skipped child never reaches After, so Before must itself push whatever entry the
          // parent needs for it.
          ++child;
          skipChild_ = false;
        }
        continue;
      }
      // The flag concerns only the node that is ending here. Left set, it would also cut off the
      // remaining children of the enclosing nodes.
      skipAllChildren_ = false;
      if (frames.empty()) break;
      const Frame f = frames.pop();
      node = f.Node;
      child = f.Child;
      After(node, child);
      if (failed_) return std::nullopt;
      ++child;
    }
    if (stack_.empty()) return std::nullopt;
    return std::move(stack_.back());
  }

 private:
  void Push(RegexFC fc) { stack_.push_back(std::move(fc)); }
  RegexFC Pop() {
    RegexFC fc = std::move(stack_.back());
    stack_.pop_back();
    return fc;
  }
  // Children finish in order, so the top entry is the later operand and is folded into the one
  // below. For a|b|c this happens after b and again after c, leaving one entry for the whole
  // alternation.
  void Merge(bool concatenate) {
    RegexFC other = Pop();
    if (!stack_.back().AddFC(other, concatenate)) failed_ = true;
  }

  void Leaf(RegexNode* node) {
    const bool ci = (node->Options() & RegexOptions::IgnoreCase) != 0;
    switch (node->Kind()) {
      case RegexNode::CharLoop:
      case RegexNode::CharLazy: Push(RegexFC(node->Ch(), false, node->M() == 0, ci)); break;
      case RegexNode::NotCharLoop:
      case RegexNode::NotCharLazy: Push(RegexFC(node->Ch(), true, node->M() == 0, ci)); break;
      case RegexNode::SetLoop:
      case RegexNode::SetLazy: Push(RegexFC(node->Str(), node->M() == 0, ci)); break;
      case RegexNode::Char: Push(RegexFC(node->Ch(), false, false, ci)); break;
      case RegexNode::NotChar: Push(RegexFC(node->Ch(), true, false, ci)); break;
      case RegexNode::Set: Push(RegexFC(node->Str(), false, ci)); break;
      case RegexNode::Text:
        if (node->Str().empty()) {
          Push(RegexFC(true));
        } else {
          // Right-to-left matching meets the end of the text first: "abc" contributes c rather
          // than a.
          const bool rtl = (node->Options() & RegexOptions::RightToLeft) != 0;
          Push(RegexFC(rtl ? node->Str().back() : node->Str().front(), false, false, ci));
        }
        break;
      case RegexNode::Backreference:
      case RegexNode::SubroutineCall: Push(RegexFC(RegexCharClass::AnyClass(), true, false)); break;
      default:
        if (!IsKnownKind(node->Kind())) ThrowUnexpectedOpcode(node->Kind());
        // Anchors, Nothing, Empty, \K, verbs and childless groups.
        Push(RegexFC(true));
        break;
    }
  }

  void Before(RegexNode* node, size_t child) {
    switch (node->Kind()) {
      case RegexNode::PositiveLookaround:
      case RegexNode::NegativeLookaround:
      case RegexNode::Define:
        // These consume no characters at this point, so their content is not walked; the nullable
        // entry lets an enclosing concatenation go on to its next child.
        skipChild_ = true;
        Push(RegexFC(true));
        break;
      case RegexNode::ExpressionConditional:
        // The condition is skipped without pushing an entry, so the yes branch supplies the first
        // one.
        if (child == 0) skipChild_ = true;
        break;
      default:
        if (!IsKnownKind(node->Kind())) ThrowUnexpectedOpcode(node->Kind());
        break;
    }
  }

  void After(RegexNode* node, size_t child) {
    switch (node->Kind()) {
      case RegexNode::Concatenation:
        if (child > 0) Merge(true);
        // Once a non-empty start is certain, later children cannot add first characters. In a?bc,
        // a? leaves the entry nullable, b makes it {a, b} and not nullable, and c is never
        // visited.
        if (!failed_ && !stack_.back().Nullable()) skipAllChildren_ = true;
        break;
      case RegexNode::Alternation:
        if (child > 0) Merge(false);
        break;
      case RegexNode::ReferenceConditional:
        if (child > 0) Merge(false);
        // Without a no branch the conditional also matches the empty string.
        else if (node->ChildCount() == 1) stack_.back().SetNullable(true);
        break;
      case RegexNode::ExpressionConditional:
        // Child 0 is the condition, so the branches are 1 and 2, and there is something to merge
        // only from 2 on. With just two children the no branch is absent and the construct can
        // match empty.
        if (child >= 2) Merge(false);
        else if (child == 1 && node->ChildCount() == 2) stack_.back().SetNullable(true);
        break;
      case RegexNode::Loop:
      case RegexNode::LazyLoop:
        // A minimum above zero keeps the body's own answer: (a?)+ stays nullable because a? is.
        if (node->M() == 0) stack_.back().SetNullable(true);
        break;
      default: break;
    }
  }

  std::vector<RegexFC> stack_;
  bool skipChild_ = false;
  bool skipAllChildren_ = false;
  bool failed_ = false;
};

}  // namespace

RegexFC::RegexFC(char16_t ch, bool notChar, bool nullable, bool caseInsensitive)
    : nullable_(nullable), caseInsensitive_(caseInsensitive) {
  if (notChar) {
    // Two plain ranges are used instead of the negated flag, so the class can still be merged. The
    // bounds checks keep ch - 1 and ch + 1 from wrapping around at 0 and U+FFFF.
    if (ch > 0) cc_.AddRange(0, static_cast<char16_t>(ch - 1));
    if (ch < 0xFFFF) cc_.AddRange(static_cast<char16_t>(ch + 1), 0xFFFF);
  } else {
    cc_.AddRange(ch, ch);
  }
}

RegexFC::RegexFC(std::u16string_view set, bool nullable, bool caseInsensitive)
    : cc_(RegexCharClass::ParseRecursive(set)), nullable_(nullable), caseInsensitive_(caseInsensitive) {}

bool RegexFC::AddFC(const RegexFC& other, bool concatenate) {
  // A negated class cannot take in further ranges, so the merge reports failure and the walk gives
  // up.
  if (!cc_.CanMerge() || !other.cc_.CanMerge()) return false;
  if (concatenate) {
    // The left side must consume a character, so the right side cannot supply the first one.
    if (!nullable_) return true;
    if (!other.nullable_) nullable_ = false;
  } else if (other.nullable_) {
    nullable_ = true;
  }
  // One flag covers the merged set, so a single case-insensitive part makes the whole set be
  // widened later.
  caseInsensitive_ |= other.caseInsensitive_;
  cc_.AddCharClass(other.cc_);
  return true;
}

const Platform::CultureInfo& RegexFCD::CultureFor(int32_t options) {
  return (options & RegexOptions::CultureInvariant) != 0 ? Platform::CultureInfo::Invariant()
                                                         : Platform::CultureInfo::CurrentUICulture();
}

std::optional<RegexFirstChars> RegexFCD::FirstChars(const RegexTree& tree) {
  FirstCharsWalk walk;
  std::optional<RegexFC> fc = walk.Run(tree.Root);
  // A nullable result is useless as a filter, because a match could begin without consuming any of
  // these characters.
  if (!fc || fc->Nullable()) return std::nullopt;
  if (fc->CaseInsensitive()) fc->Class().AddLowercase(CultureFor(tree.Options));
  return RegexFirstChars{fc->Class().ToStringClass(), fc->CaseInsensitive()};
}

// Only the first literal found is returned: ^abc skips the anchor and gives "abc", while a{2}b
// gives "aa" without the b.
RegexPrefix RegexFCD::Prefix(const RegexTree& tree) {
  RegexNode* node = tree.Root;
  RegexNode* concatenation = nullptr;
  size_t next = 0;
  for (;;) {
    const bool ci = (node->Options() & RegexOptions::IgnoreCase) != 0;
    switch (node->Kind()) {
      case RegexNode::Concatenation:
        if (node->ChildCount() > 0) {
          concatenation = node;
          next = 0;
        }
        break;
      case RegexNode::Capture:
      case RegexNode::Atomic:
        node = node->Child(0);
        // Forgetting the outer concatenation confines the search to the group; if the group yields
        // nothing, its following siblings are not tried.
        concatenation = nullptr;
        continue;
      case RegexNode::CharLoop:
      case RegexNode::CharLazy:
        // Only the required repeats count, so a{3,} gives "aaa" and a* gives nothing. The upper
        // limit bounds the size of the string built here.
        if (node->M() > 0 && node->M() <= MaxPrefixRepeat)
          return {std::u16string(static_cast<size_t>(node->M()), node->Ch()), ci};
        return {};
      case RegexNode::Char: return {std::u16string(1, node->Ch()), ci};
      case RegexNode::Text: return {node->Str(), ci};
      case RegexNode::LineStart:
      case RegexNode::LineEnd:
      case RegexNode::WordBoundary:
      case RegexNode::TextStart:
      case RegexNode::MatchStart:
      case RegexNode::TextEndOrFinalNewline:
      case RegexNode::TextEnd:
      case RegexNode::Empty:
      case RegexNode::PositiveLookaround:
      case RegexNode::NegativeLookaround:
      case RegexNode::EcmaWordBoundary: break;
      default: return {};
    }
    // Reached by nodes that consume nothing, so the next sibling still stands at the start of the
    // match.
    if (concatenation == nullptr || next >= concatenation->ChildCount()) return {};
    node = concatenation->Child(next++);
  }
}

// Returns the flag of the first anchor met, not a combination, and 0 as soon as a consuming or
// branching node comes first.
int32_t RegexFCD::Anchors(const RegexTree& tree) {
  RegexNode* node = tree.Root;
  RegexNode* concatenation = nullptr;
  size_t next = 0;
  for (;;) {
    switch (node->Kind()) {
      case RegexNode::Concatenation:
        if (node->ChildCount() > 0) {
          concatenation = node;
          next = 0;
        }
        break;
      case RegexNode::Capture:
      case RegexNode::Atomic:
        node = node->Child(0);
        concatenation = nullptr;
        continue;
      case RegexNode::LineStart:
      case RegexNode::LineEnd:
      case RegexNode::WordBoundary:
      case RegexNode::TextStart:
      case RegexNode::MatchStart:
      case RegexNode::TextEndOrFinalNewline:
      case RegexNode::TextEnd:
      case RegexNode::EcmaWordBoundary: return AnchorFromType(node->Kind());
      case RegexNode::Empty:
      case RegexNode::PositiveLookaround:
      case RegexNode::NegativeLookaround: break;
      default: return 0;
    }
    if (concatenation == nullptr || next >= concatenation->ChildCount()) return 0;
    node = concatenation->Child(next++);
  }
}

int32_t RegexFCD::AnchorFromType(int32_t kind) {
  switch (kind) {
    case RegexNode::TextStart: return Beginning;
    case RegexNode::LineStart: return Bol;
    case RegexNode::MatchStart: return Start;
    case RegexNode::LineEnd: return Eol;
    case RegexNode::TextEndOrFinalNewline: return EndZ;
    case RegexNode::TextEnd: return End;
    case RegexNode::WordBoundary: return Boundary;
    case RegexNode::EcmaWordBoundary: return EcmaBoundary;
    default: return 0;
  }
}

}  // namespace Quillon::Library::RegularExpressions
