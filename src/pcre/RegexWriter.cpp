/*
 * Turns a regex tree into a flat array of integer codes in one depth-first walk. Leaves write
 * their instructions directly, while a node with children can write code before and after each
 * child, so the children's code falls in between. Forward jumps are first written with target 0,
 * and their offsets wait on a stack until the target is known. After the walk, the start-of-match
 * analyses run on the tree itself and are stored beside the codes. The two opcode tables at the
 * end describe the same encoding and must change together with it.
 */
#include "pcre/RegexWriter.h"

#include <unordered_map>

#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexResources.h"
#include "platform/Exceptions.h"
#include "platform/InlineStack.h"

namespace Quillon::Library::RegularExpressions {

namespace {

// Good for one tree: Run moves the program out, and the string index is not cleared for a second
// walk.
class Writer {
 public:
  std::unique_ptr<RegexCode> Run(const RegexTree& tree) {
    code_ = std::make_unique<RegexCode>();
    // A list as long as CaptureTop means the numbers are dense and serve as slots themselves.
    // Otherwise they are sparse: 0, 5, 9 with a CaptureTop of 10 gives three slots, and 9 maps to
    // slot 2. This must be settled before the walk, since MapCapnum reads Caps.
    if (tree.CaptureNumberList && static_cast<int32_t>(tree.CaptureNumberList->size()) != tree.CaptureTop) {
      code_->CapSize = static_cast<int32_t>(tree.CaptureNumberList->size());
      std::unordered_map<int32_t, int32_t> caps;
      for (size_t i = 0; i < tree.CaptureNumberList->size(); ++i)
        caps.emplace((*tree.CaptureNumberList)[i], static_cast<int32_t>(i));
      code_->Caps = std::move(caps);
    } else {
      code_->CapSize = tree.CaptureTop;
    }
    // Zero can stand for "not recorded", because offset 0 holds the opening TryBranch and no group
    // can start there.
    code_->GroupStarts.assign(static_cast<size_t>(code_->CapSize), 0);

    // The outermost branch: its target becomes the final End, so the program ends there once all
    // other choices are used up.
    Emit(RegexCode::TryBranch, 0);
    struct Frame {
      RegexNode* Node;
      size_t Child;
    };
    InlineStack<Frame, 32> frames;
    RegexNode* node = tree.Root;
    size_t child = 0;
    for (;;) {
      // A node is met again after each child, with child advanced by one. When no child is left it
      // falls through to the pop, which resumes its parent; an empty stack at that point means the
      // root is done.
      if (node->ChildCount() == 0) {
        Leaf(node);
      } else if (child < node->ChildCount()) {
        Before(node, child);
        frames.push_back({node, child});
        node = node->Child(child);
        child = 0;
        continue;
      }
      if (frames.empty()) break;
      const Frame f = frames.pop();
      node = f.Node;
      child = f.Child;
      After(node, child);
      ++child;
    }
    PatchJump(0, CurPos());
    Emit(RegexCode::End);

    code_->FirstChars = RegexFCD::FirstChars(tree);
    RegexPrefix prefix = RegexFCD::Prefix(tree);
    code_->Anchors = RegexFCD::Anchors(tree);
    code_->RightToLeft = (tree.Options & RegexOptions::RightToLeft) != 0;
    // An empty prefix leaves BMPrefix null. RightToLeft must already be set here, as the prefix
    // searcher is built with it.
    if (!prefix.Prefix.empty())
      code_->BMPrefix = std::make_unique<RegexBoyerMoore>(std::move(prefix.Prefix), prefix.CaseInsensitive,
                                                          code_->RightToLeft, RegexFCD::CultureFor(tree.Options));
    // The explicit move is needed because code_ is a member, not a local.
    return std::move(code_);
  }

 private:
  int32_t CurPos() const { return static_cast<int32_t>(code_->Codes.size()); }

  // Each instruction is counted once, as the longer Emit forms all go through the one-argument
  // form.
  void Count(int32_t opcode) {
    if (RegexCode::OpcodeBacktracks(opcode)) ++code_->TrackCount;
  }
  void Emit(int32_t opcode) {
    Count(opcode);
    code_->Codes.push_back(opcode);
  }
  void Emit(int32_t opcode, int32_t operand) {
    Emit(opcode);
    code_->Codes.push_back(operand);
  }
  void Emit(int32_t opcode, int32_t a, int32_t b) {
    Emit(opcode, a);
    code_->Codes.push_back(b);
  }
  // The target is the first operand, one place after the opcode at offset.
  void PatchJump(int32_t offset, int32_t target) { code_->Codes[static_cast<size_t>(offset) + 1] = target; }

  // Equal strings share one entry: "ab", "cd", "ab" give 0, 1, 0. The size passed to emplace is
  // the index a new string is about to take.
  int32_t StringCode(const std::u16string& s) {
    const auto [it, inserted] = stringIndex_.emplace(s, static_cast<int32_t>(code_->Strings.size()));
    if (inserted) code_->Strings.push_back(s);
    return it->second;
  }

  // -1 means no group and passes through unchanged, as does a number absent from the map.
  int32_t MapCapnum(int32_t number) const {
    if (number == -1) return -1;
    if (!code_->Caps) return number;
    const auto it = code_->Caps->find(number);
    return it == code_->Caps->end() ? number : it->second;
  }

  static int32_t Modifiers(const RegexNode* node) {
    int32_t bits = 0;
    if ((node->Options() & RegexOptions::RightToLeft) != 0) bits |= RegexCode::Rtl;
    if ((node->Options() & RegexOptions::IgnoreCase) != 0) bits |= RegexCode::Ci;
    return bits;
  }

  [[noreturn]] static void Unexpected(int32_t kind) {
    throw Platform::ArgumentException(
        Resources::Resource::Format(Resources::Resource::UnexpectedOpcode(), {Platform::MessageArgument(kind)}));
  }

  void Leaf(RegexNode* node) {
    const int32_t bits = Modifiers(node);
    const int32_t kind = node->Kind();
    switch (kind) {
      case RegexNode::CharLoop:
      case RegexNode::NotCharLoop:
      case RegexNode::CharLazy:
      case RegexNode::NotCharLazy:
      case RegexNode::SetLoop:
      case RegexNode::SetLazy: {
        const bool set = kind == RegexNode::SetLoop || kind == RegexNode::SetLazy;
        const int32_t operand = set ? StringCode(node->Str()) : node->Ch();
        // The required part and the optional part are separate instructions: {2,5} writes a repeat
        // of 2 and then a loop of up to 3, {3,3} only the repeat. Infinite must stay as it is,
        // because subtracting M would turn it into an ordinary limit.
        if (node->M() > 0) {
          const int32_t repeat = set ? RegexCode::RepeatSet
                                 : (kind == RegexNode::CharLoop || kind == RegexNode::CharLazy) ? RegexCode::RepeatChar
                                                                                               : RegexCode::RepeatNotChar;
          Emit(repeat | bits, operand, node->M());
        }
        if (node->N() > node->M())
          Emit(kind | bits, operand, node->N() == RegexNode::Infinite ? RegexNode::Infinite : node->N() - node->M());
        break;
      }
      case RegexNode::Char:
      case RegexNode::NotChar: Emit(kind | bits, node->Ch()); break;
      case RegexNode::Set:
      case RegexNode::Text: Emit(kind | bits, StringCode(node->Str())); break;
      case RegexNode::Backreference: Emit(kind | bits, MapCapnum(node->M())); break;
      case RegexNode::LineStart:
      case RegexNode::LineEnd:
      case RegexNode::WordBoundary:
      case RegexNode::NonWordBoundary:
      case RegexNode::TextStart:
      case RegexNode::MatchStart:
      case RegexNode::TextEndOrFinalNewline:
      case RegexNode::TextEnd:
      case RegexNode::Nothing:
      case RegexNode::EcmaWordBoundary:
      case RegexNode::NonEcmaWordBoundary: Emit(kind); break;
      case RegexNode::Empty: break;
      case RegexNode::ResetMatchStart:
        Emit(RegexCode::ResetMatchStart);
        code_->HasResetMatchStart = true;
        break;
      case RegexNode::SubroutineCall: Emit(RegexCode::Call, MapCapnum(node->M())); break;
      // For a verb, M holds the opcode itself.
      case RegexNode::BacktrackingVerb: Emit(node->M()); break;
      default:
        // A group kind without children writes nothing of its own.
        if (kind < RegexNode::Alternation || kind > RegexNode::Define) Unexpected(kind);
        break;
    }
  }

  void Before(RegexNode* node, size_t child) {
    const size_t count = node->ChildCount();
    switch (node->Kind()) {
      case RegexNode::Alternation:
        // Every alternative but the last starts with a branch to the next one. With one-character
        // alternatives a|b|c starting at offset 2, branches stand at 2 and 8 and jumps at 6 and
        // 12; the branches go to 8 and 14, both jumps to 16.
        if (child + 1 < count) {
          pending_.push_back(CurPos());
          Emit(RegexCode::TryBranch, 0);
        }
        break;
      case RegexNode::Concatenation:
      case RegexNode::Group: break;
      case RegexNode::Loop:
      case RegexNode::LazyLoop:
        // A counter is needed only for a finite maximum or a minimum above 1; *, + and their lazy
        // forms do with a mark. The counter starts at 1 - M because the body is entered once
        // before the first loop-back: {3,5} starts at -2 and has a limit of 2.
        if (node->N() < RegexNode::Infinite || node->M() > 1) {
          if (node->M() == 0) Emit(RegexCode::CounterFromZero, 0);
          else Emit(RegexCode::CounterFromMin, 1 - node->M());
        } else {
          Emit(node->M() == 0 ? RegexCode::NullableMark : RegexCode::Mark);
        }
        // With a minimum of 0 the body is jumped over, straight to the loop-back instruction,
        // which decides whether to enter it at all.
        if (node->M() == 0) {
          pending_.push_back(CurPos());
          Emit(RegexCode::Jump, 0);
        }
        // This entry is the start of the body, a target to jump back to and not an instruction to
        // patch. It lies above the Jump's entry, so After must pop it first.
        pending_.push_back(CurPos());
        break;
      case RegexNode::Capture: {
        const int32_t slot = MapCapnum(node->M());
        // Only the first group written for a slot is recorded, so duplicates keep the earliest
        // start. The slot can be -1 or an unmapped number, hence the range checks.
        if (slot >= 0 && static_cast<size_t>(slot) < code_->GroupStarts.size() && code_->GroupStarts[slot] == 0)
          code_->GroupStarts[slot] = CurPos();
        Emit(RegexCode::Mark);
        break;
      }
      case RegexNode::PositiveLookaround:
        Emit(RegexCode::SaveState);
        Emit(RegexCode::Mark);
        break;
      case RegexNode::NegativeLookaround:
        Emit(RegexCode::SaveState);
        pending_.push_back(CurPos());
        // If the body fails, this branch leads past RestoreState to the DiscardState behind it; if
        // the body matches, RestoreState is reached.
        Emit(RegexCode::TryBranch, 0);
        break;
      case RegexNode::Atomic: Emit(RegexCode::SaveState); break;
      case RegexNode::ReferenceConditional:
        if (child == 0) {
          Emit(RegexCode::SaveState);
          pending_.push_back(CurPos());
          Emit(RegexCode::TryBranch, 0);
          Emit(RegexCode::TestCaptured, MapCapnum(node->M()));
          // The saved state is dropped on both paths: here when the group was captured, and at the
          // branch target when it was not.
          Emit(RegexCode::DiscardState);
        }
        break;
      case RegexNode::ExpressionConditional:
        if (child == 0) {
          Emit(RegexCode::SaveState);
          Emit(RegexCode::Mark);
          pending_.push_back(CurPos());
          Emit(RegexCode::TryBranch, 0);
        }
        break;
      case RegexNode::Define:
        if (child == 0) {
          // Normal flow jumps over the body, yet the body is still written, so groups inside it
          // get their start offsets.
          pending_.push_back(CurPos());
          Emit(RegexCode::Jump, 0);
        }
        break;
      default: Unexpected(node->Kind());
    }
  }

  void After(RegexNode* node, size_t child) {
    const size_t count = node->ChildCount();
    switch (node->Kind()) {
      case RegexNode::Alternation:
        if (child + 1 < count) {
          // The branch entry is swapped for the jump's, so after the last alternative exactly
          // count - 1 jumps are left to patch.
          const int32_t branch = pending_.pop();
          pending_.push_back(CurPos());
          Emit(RegexCode::Jump, 0);
          PatchJump(branch, CurPos());
        } else {
          for (size_t i = 0; i + 1 < count; ++i) PatchJump(pending_.pop(), CurPos());
        }
        break;
      case RegexNode::Loop:
      case RegexNode::LazyLoop: {
        const int32_t loopEnd = CurPos();
        // Is 0 for a greedy loop; for a lazy one it is added to the opcode, so each lazy opcode
        // must lie as far from its greedy one as the node kinds do.
        const int32_t lazy = node->Kind() - RegexNode::Loop;
        const int32_t loopStart = pending_.pop();
        if (node->N() < RegexNode::Infinite || node->M() > 1)
          Emit(RegexCode::CountedLoopBack + lazy, loopStart,
               node->N() == RegexNode::Infinite ? RegexNode::Infinite : node->N() - node->M());
        else
          Emit(RegexCode::LoopBack + lazy, loopStart);
        if (node->M() == 0) PatchJump(pending_.pop(), loopEnd);
        break;
      }
      case RegexNode::Capture: Emit(RegexCode::CaptureEnd, MapCapnum(node->M()), MapCapnum(node->N())); break;
      case RegexNode::PositiveLookaround:
        Emit(RegexCode::RestoreMark);
        Emit(RegexCode::DiscardState);
        break;
      case RegexNode::NegativeLookaround:
        Emit(RegexCode::RestoreState);
        PatchJump(pending_.pop(), CurPos());
        Emit(RegexCode::DiscardState);
        break;
      case RegexNode::Atomic: Emit(RegexCode::DiscardState); break;
      case RegexNode::ReferenceConditional:
        if (child == 0) {
          const int32_t branch = pending_.pop();
          pending_.push_back(CurPos());
          Emit(RegexCode::Jump, 0);
          PatchJump(branch, CurPos());
          Emit(RegexCode::DiscardState);
          // Without a "no" part the jump lands here, after the DiscardState, because the "yes"
          // path has already dropped its state.
          if (count == 1) PatchJump(pending_.pop(), CurPos());
        } else if (child == 1) {
          PatchJump(pending_.pop(), CurPos());
        }
        break;
      case RegexNode::ExpressionConditional:
        if (child == 0) {
          Emit(RegexCode::RestoreMark);
          Emit(RegexCode::DiscardState);
        } else if (child == 1) {
          // Child 0 is the test, 1 the "yes" part and 2 the optional "no" part. The branch taken
          // when the test fails lands on its own RestoreMark and DiscardState, mirroring those
          // written after the test.
          const int32_t branch = pending_.pop();
          pending_.push_back(CurPos());
          Emit(RegexCode::Jump, 0);
          PatchJump(branch, CurPos());
          Emit(RegexCode::RestoreMark);
          Emit(RegexCode::DiscardState);
          if (count == 2) PatchJump(pending_.pop(), CurPos());
        } else if (child == 2) {
          PatchJump(pending_.pop(), CurPos());
        }
        break;
      case RegexNode::Define:
        if (child + 1 == count) PatchJump(pending_.pop(), CurPos());
        break;
      // Concatenation and Group need no closing code; unknown kinds were already rejected in
      // Before.
      default: break;
    }
  }

  std::unique_ptr<RegexCode> code_;
  std::unordered_map<std::u16string, int32_t> stringIndex_;
  // Each node pops exactly what it pushed, so entries of enclosing nodes stay untouched below. A
  // new node kind must keep this balance or outer jumps get wrong targets.
  InlineStack<int32_t, 32> pending_;
};

}  // namespace

// Modifier bits are masked off first, so an opcode with Rtl or Ci set gives the same answer as the
// plain one.
bool RegexCode::OpcodeBacktracks(int32_t opcode) {
  const int32_t op = opcode & Mask;
  return (op >= 3 && op <= 8) || (op >= 23 && op <= 29) || (op >= 31 && op <= 36) || op == 38 || op == 43 ||
         op == 44 || (op >= 46 && op <= 49);
}

// Must agree with the Emit form used for each opcode: the next instruction starts 1 + count places
// on, so 3 after a CaptureEnd. An unknown opcode gives -1.
int32_t RegexCode::OperandCount(int32_t opcode) {
  const int32_t op = opcode & Mask;
  if (op <= 8 || op == CountedLoopBack || op == CountedLoopBackLazy || op == CaptureEnd) return 2;
  if ((op >= 9 && op <= 13) || (op >= TryBranch && op <= CounterFromMin) || op == TestCaptured || op == Jump ||
      op == Call)
    return 1;
  if ((op >= 14 && op <= 22) || op == NullableMark || op == Mark || (op >= RestoreMark && op <= DiscardState) ||
      op == End || (op >= 41 && op <= 43) || (op >= Accept && op <= Then))
    return 0;
  return -1;
}

std::unique_ptr<RegexCode> RegexWriter::Write(const RegexTree& tree) { return Writer().Run(tree); }

}  // namespace Quillon::Library::RegularExpressions
