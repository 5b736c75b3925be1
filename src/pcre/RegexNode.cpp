/*
 * Creates the nodes of a parse and simplifies them bottom-up. AddChild reduces a child before
 * linking it, so each reduction can take its own children as already simple and looks mainly at
 * one level: it unwraps groups, multiplies nested counts, turns one-character sets into
 * characters, and flattens and merges alternations and concatenations. A reduction may change the
 * node in place or return another one, and nodes that drop out of the tree stay in the arena until
 * it is destroyed. A node must therefore have its children before it is added to a parent.
 */
#include "pcre/RegexNode.h"

#include <algorithm>
#include <optional>

#include "pcre/RegexCharClass.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexUtf8RangeTransformer.h"

namespace Quillon::Library::RegularExpressions {

namespace {

// a × b, saturating to infinite; both are positive.
int32_t SaturatingProduct(int32_t factor, int32_t other) {
  // Dividing first avoids signed overflow: for 65536 × 65536 the quotient is 32767, less than
  // 65536, so the result is Infinite. The factor must not be 0, which ReduceRep checks before it
  // calls.
  if ((RegexNode::Infinite - 1) / factor < other) return RegexNode::Infinite;
  return factor * other;
}

}  // namespace

// A deque doesn't move its elements when it grows at the end, so pointers handed out earlier stay
// valid.
RegexNode* RegexNodeArena::New(int32_t kind, int32_t options) {
  nodes_.push_back(RegexNode(this, kind, options));
  return &nodes_.back();
}

RegexNode* RegexNodeArena::NewChar(int32_t kind, int32_t options, char16_t ch) {
  RegexNode* node = New(kind, options);
  node->SetCh(ch);
  return node;
}

RegexNode* RegexNodeArena::NewText(int32_t kind, int32_t options, std::u16string str) {
  RegexNode* node = New(kind, options);
  node->SetStr(std::move(str));
  return node;
}

RegexNode* RegexNodeArena::NewLoop(int32_t kind, int32_t options, int32_t m, int32_t n) {
  RegexNode* node = New(kind, options);
  node->SetM(m);
  node->SetN(n);
  return node;
}

// The linked node may not be the one passed in, so go on through the parent, not the old pointer.
// An alternation added before its branches would be replaced by Nothing.
void RegexNode::AddChild(RegexNode* child) { AddChildUnreduced(child->Reduce()); }

void RegexNode::AddChildUnreduced(RegexNode* child) {
  if (children_.empty()) children_.reserve(4);
  children_.push_back(child);
  child->parent_ = this;
}

// May change this node in place, so use the returned node and quantify before attaching it to a
// parent.
RegexNode* RegexNode::MakeQuantifier(bool lazy, int32_t min, int32_t max) {
  if (min == 0 && max == 0) return arena_->New(Empty, options_);
  if (min == 1 && max == 1) return this;
  switch (kind_) {
    case Char:
    case NotChar:
    case Set:
      // The loop kinds keep the order Char, NotChar, Set, so one offset serves all three: greedy
      // turns Set, 11, into SetLoop, 5, and lazy turns it into SetLazy, 8.
      kind_ += (lazy ? CharLazy : CharLoop) - Char;
      m_ = min;
      n_ = max;
      return this;
    default: {
      RegexNode* loop = arena_->NewLoop(lazy ? LazyLoop : Loop, options_, min, max);
      loop->AddChild(this);
      return loop;
    }
  }
}

// Once the atomic node has matched, a later failure can't make a loop inside it give characters
// back.
RegexNode* RegexNode::MakePossessive() {
  RegexNode* atomic = arena_->New(Atomic, options_);
  atomic->AddChild(this);
  return atomic;
}

// Call this once, after the last child is added and before the node is reduced:
// ReduceConcatenation expects matching order, and a second call would undo the first.
void RegexNode::ReverseLeft() {
  if ((options_ & RegexOptions::RightToLeft) != 0 && kind_ == Concatenation)
    std::reverse(children_.begin(), children_.end());
}

// Doesn't descend into the children, which AddChild has already reduced.
RegexNode* RegexNode::Reduce() {
  switch (kind_) {
    case Alternation: return ReduceAlternation();
    case Concatenation: return ReduceConcatenation();
    case Loop:
    case LazyLoop: return ReduceRep();
    case Group: return ReduceGroup();
    case Set:
    case SetLoop: return ReduceSet();
    default: return this;
  }
}

// Steps through directly nested groups to the first node of another kind. A group without children
// stays as it is.
RegexNode* RegexNode::ReduceGroup() {
  RegexNode* u = this;
  while (u->kind_ == Group && !u->children_.empty()) u = u->children_[0];
  return u;
}

// Folds nested loops into the innermost one that can take the combined count, and returns that
// node; the loops around it drop out.
RegexNode* RegexNode::ReduceRep() {
  RegexNode* u = this;
  const int32_t kind = kind_;
  int32_t min = m_;
  int32_t max = n_;
  while (!u->children_.empty()) {
    RegexNode* child = u->children_[0];
    if (child->kind_ != kind) {
      const int32_t childKind = child->kind_;
      // Only loops of the same greediness fold, since mixing them would change which count is
      // tried first.
      const bool greedyLeaf = childKind >= CharLoop && childKind <= SetLoop && kind == Loop;
      const bool lazyLeaf = childKind >= CharLazy && childKind <= SetLazy && kind == LazyLoop;
      if (!greedyLeaf && !lazyLeaf) break;
    }
    // A child too lumpy to blur into one count: (?:a{100,105}){3} can match
    // 300 to 315 a's but not every count between, and (?:a{2,})? can't match
    // one a.
    if ((u->m_ == 0 && child->m_ > 1) || static_cast<int64_t>(child->n_) < 2 * static_cast<int64_t>(child->m_)) break;
    u = child;
    // For (?:a{2,4}){3} the child becomes a{6,12}. A child bound of 0 stays 0 whatever the outer
    // count, so (?:a*){3} becomes a*.
    if (u->m_ > 0) u->m_ = min = SaturatingProduct(u->m_, min);
    if (u->n_ > 0) u->n_ = max = SaturatingProduct(u->n_, max);
  }
  // No text is long enough for a minimum that has reached Infinite, so the loop can't match.
  return min == Infinite ? arena_->New(Nothing, options_) : u;
}

RegexNode* RegexNode::ReduceSet() {
  if (RegexCharClass::IsEmpty(str_)) {
    // An empty set repeated from zero still matches the empty string.
    kind_ = kind_ == SetLoop && m_ == 0 ? Empty : Nothing;
    str_.clear();
  } else if (RegexCharClass::IsSingleton(str_)) {
    ch_ = RegexCharClass::SingletonChar(str_);
    str_.clear();
    // The same offset serves both kinds that get here: Set, 11, becomes Char, 9, and SetLoop, 5,
    // becomes CharLoop, 3, with its counts kept.
    kind_ += Char - Set;
  } else if (RegexCharClass::IsSingletonInverse(str_)) {
    ch_ = RegexCharClass::SingletonChar(str_);
    str_.clear();
    kind_ += NotChar - Set;
  }
  return this;
}

// Flattens nested alternations and merges neighbouring one-character branches: a|b|[x-z] becomes
// one set. Each such branch takes exactly one character, so their order doesn't matter. Any other
// branch ends the run, because in a|bc|d moving d forward would change the order of trial.
RegexNode* RegexNode::ReduceAlternation() {
  if (children_.empty()) return arena_->New(Nothing, options_);
  constexpr int32_t mergeOptions = RegexOptions::RightToLeft | RegexOptions::IgnoreCase;
  std::vector<RegexNode*> kept;
  kept.reserve(children_.size());
  // Branches still to look at, the next on top; nested alternations are
  // spliced in here, so a deep nest costs no recursion.
  std::vector<RegexNode*> pending(children_.rbegin(), children_.rend());
  bool wasLastSet = false;
  bool lastCannotMerge = false;
  int32_t optionsLast = 0;
  // The branch a run of characters and sets merges into; its set is kept
  // open while the run lasts and written once at its end.
  RegexNode* run = nullptr;
  std::optional<RegexCharClass> runClass;
  // Does nothing for a run of one branch, so a lone Char or Set keeps its form.
  auto closeRun = [&] {
    if (!runClass) return;
    run->kind_ = Set;
    run->str_ = runClass->ToStringClass();
    runClass.reset();
  };
  while (!pending.empty()) {
    RegexNode* at = pending.back();
    pending.pop_back();
    if (at->kind_ == Alternation) {
      for (auto it = at->children_.rbegin(); it != at->children_.rend(); ++it) {
        (*it)->parent_ = this;
        pending.push_back(*it);
      }
      continue;
    }
    if (at->kind_ == Set || at->kind_ == Char) {
      const int32_t optionsAt = at->options_ & mergeOptions;
      const bool mergeable = at->kind_ == Char || !RegexCharClass::IsNegated(at->str_);
      // A negated set starts a run that nothing may join. Differing case or direction flags also
      // split runs, since one merged node carries a single set of options.
      if (!wasLastSet || optionsLast != optionsAt || lastCannotMerge || !mergeable) {
        closeRun();
        wasLastSet = true;
        lastCannotMerge = !mergeable;
        optionsLast = optionsAt;
        run = at;
        kept.push_back(at);
        continue;
      }
      // The class is built only when a second branch arrives, starting from what the first one
      // holds.
      if (!runClass) {
        if (run->kind_ == Char) {
          runClass.emplace();
          runClass->AddChar(run->ch_);
        } else {
          runClass.emplace(RegexCharClass::ParseRecursive(run->str_));
        }
      }
      if (at->kind_ == Char) runClass->AddChar(at->ch_);
      else runClass->AddCharClass(RegexCharClass::ParseRecursive(at->str_));
      continue;
    }
    // A branch that can't match is dropped without ending the run, so its neighbours can still
    // merge.
    if (at->kind_ == Nothing) continue;
    closeRun();
    wasLastSet = false;
    lastCannotMerge = false;
    kept.push_back(at);
  }
  closeRun();
  children_ = std::move(kept);
  return StripEnation(Nothing);
}

// Flattens nested concatenations and joins neighbouring characters and texts into one Text, kept
// in the node of the first piece.
RegexNode* RegexNode::ReduceConcatenation() {
  if (children_.empty()) return arena_->New(Empty, options_);
  // Has to come first: it may rewrite the children in place, and it needs them before the loop
  // below joins them into strings.
  RegexUtf8RangeTransformer::TryTransformRanges(*this);
  constexpr int32_t mergeOptions = RegexOptions::RightToLeft | RegexOptions::IgnoreCase;
  const int32_t direction = options_ & RegexOptions::RightToLeft;
  std::vector<RegexNode*> kept;
  kept.reserve(children_.size());
  std::vector<RegexNode*> pending(children_.rbegin(), children_.rend());
  bool wasLastString = false;
  int32_t optionsLast = 0;
  RegexNode* run = nullptr;
  // A right-to-left run prepends each piece; it is built reversed by
  // appending the reversed pieces and turned round once at its end, so a
  // long run costs linear time.
  bool runReversed = false;
  auto closeRun = [&] {
    if (runReversed) std::reverse(run->str_.begin(), run->str_.end());
    runReversed = false;
  };
  while (!pending.empty()) {
    RegexNode* at = pending.back();
    pending.pop_back();
    // A nested concatenation of the other direction stays a node of its own, as its children are
    // in the opposite order.
    if (at->kind_ == Concatenation && (at->options_ & RegexOptions::RightToLeft) == direction) {
      for (auto it = at->children_.rbegin(); it != at->children_.rend(); ++it) {
        (*it)->parent_ = this;
        pending.push_back(*it);
      }
      continue;
    }
    if (at->kind_ == Text || at->kind_ == Char) {
      const int32_t optionsAt = at->options_ & mergeOptions;
      if (!wasLastString || optionsLast != optionsAt) {
        closeRun();
        wasLastString = true;
        optionsLast = optionsAt;
        run = at;
        kept.push_back(at);
        continue;
      }
      if (run->kind_ == Char) {
        run->kind_ = Text;
        run->str_.assign(1, run->ch_);
      }
      if ((optionsAt & RegexOptions::RightToLeft) == 0) {
        if (at->kind_ == Char) run->str_.push_back(at->ch_);
        else run->str_.append(at->str_);
      } else {
        // Right to left, "abc" arrives as c, b, a: the buffer grows to "cba", and closeRun turns
        // it into "abc". A run of one piece is never turned.
        if (!runReversed) {
          std::reverse(run->str_.begin(), run->str_.end());
          runReversed = true;
        }
        if (at->kind_ == Char) run->str_.push_back(at->ch_);
        else run->str_.append(at->str_.rbegin(), at->str_.rend());
      }
      continue;
    }
    // Matches nothing and takes no room, so the texts on both sides of it still join.
    if (at->kind_ == Empty) continue;
    closeRun();
    wasLastString = false;
    kept.push_back(at);
  }
  closeRun();
  children_ = std::move(kept);
  return StripEnation(Empty);
}

// Removes a wrapper left with one child or none. The caller passes what no children amount to:
// Nothing for an alternation, which then can't match, and Empty for a concatenation, which then
// matches the empty string.
RegexNode* RegexNode::StripEnation(int32_t emptyKind) {
  switch (children_.size()) {
    case 0: return arena_->New(emptyKind, options_);
    case 1: return children_[0];
    default: return this;
  }
}

}  // namespace Quillon::Library::RegularExpressions
