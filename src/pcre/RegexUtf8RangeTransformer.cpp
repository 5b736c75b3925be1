#include "pcre/RegexUtf8RangeTransformer.h"

#include <array>
#include <optional>
#include <vector>

#include "pcre/RegexCharClass.h"
#include "pcre/RegexNode.h"

namespace Quillon::Library::RegularExpressions {

namespace {

// One state of the recogniser: the byte ranges it moves on, each of which
// must be offered exactly, and for a final state the set(s) it yields.
struct MatchState {
  struct Transition {
    char16_t Low;
    char16_t High;
    int Next;
  };
  std::vector<Transition> Transitions;
  std::u16string FinalSet;
  std::u16string SecondFinalSet;  // the low-surrogate half of a four-byte sequence
  bool IsFinal() const { return !FinalSet.empty(); }
};

std::u16string CreateRangeSet(char16_t low, char16_t high) {
  RegexCharClass cc;
  cc.AddRange(low, high);
  return cc.ToStringClass();
}

constexpr int StartState = 0;

// Built once, on first use (a function-local static, so threads agree).
const std::vector<MatchState>& States() {
  static const std::vector<MatchState> states = [] {
    std::vector<MatchState> s(1);
    auto add = [&s](int from, char16_t low, char16_t high) {
      s.emplace_back();
      const int next = static_cast<int>(s.size()) - 1;
      s[from].Transitions.push_back({low, high, next});
      return next;
    };
    auto chain = [&](char16_t firstLow, char16_t firstHigh, std::initializer_list<std::pair<char16_t, char16_t>> rest,
                     std::u16string first, std::u16string second) {
      int state = add(StartState, firstLow, firstHigh);
      for (const auto& [low, high] : rest) state = add(state, low, high);
      s[state].FinalSet = std::move(first);
      s[state].SecondFinalSet = std::move(second);
    };
    const std::u16string lowSurrogates = CreateRangeSet(0xDC00, 0xDFFF);
    chain(0xC2, 0xDF, {{0x80, 0xBF}}, CreateRangeSet(0x0080, 0x07FF), {});
    chain(0xE0, 0xE0, {{0xA0, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0x0800, 0x0FFF), {});
    chain(0xE1, 0xEC, {{0x80, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0x1000, 0xCFFF), {});
    chain(0xED, 0xED, {{0x80, 0x9F}, {0x80, 0xBF}}, CreateRangeSet(0xD000, 0xD7FF), {});
    chain(0xEE, 0xEF, {{0x80, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0xE000, 0xFFFF), {});
    chain(0xF0, 0xF0, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0xD800, 0xD8BF), lowSurrogates);
    chain(0xF1, 0xF3, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0xD8C0, 0xDBBF), lowSurrogates);
    chain(0xF4, 0xF4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, CreateRangeSet(0xDBC0, 0xDBFF), lowSurrogates);
    return s;
  }();
  return states;
}

int NextState(int state, char16_t low, char16_t high) {
  for (const auto& t : States()[state].Transitions)
    if (t.Low == low && t.High == high) return t.Next;
  return StartState;
}

// Only a plain one-range set (flags 0, two boundaries, no categories) is a
// byte range.
int MatchNextState(int state, const std::u16string& set) {
  if (set.size() != 5 || set[0] != 0 || set[1] != 2 || set[2] != 0) return StartState;
  return NextState(state, set[3], static_cast<char16_t>(set[4] - 1));
}

}  // namespace

void RegexUtf8RangeTransformer::TryTransformRanges(RegexNode& concatenation) {
  std::vector<RegexNode*>& children = concatenation.MutableChildren();
  const auto& states = States();
  // The children are copied to `kept` as they are read; a recognised run is
  // cut from its end and replaced, so many runs still cost linear time.
  std::vector<RegexNode*> kept;
  kept.reserve(children.size());
  std::optional<size_t> runStart;  // index into kept
  int state = StartState;
  bool changed = false;
  for (RegexNode* child : children) {
    switch (child->Kind()) {
      case RegexNode::SetLoop:
        if (child->M() == child->N() && child->M() <= 3) {
          for (int32_t k = 0; k < child->M(); ++k) state = MatchNextState(state, child->Str());
        } else {
          state = StartState;
        }
        break;
      case RegexNode::Char: state = NextState(state, child->Ch(), child->Ch()); break;
      case RegexNode::Set: state = MatchNextState(state, child->Str()); break;
      default: state = StartState; break;
    }
    kept.push_back(child);
    if (state == StartState) {
      runStart.reset();
      continue;
    }
    if (!runStart) runStart = kept.size() - 1;
    const MatchState& s = states[state];
    if (!s.IsFinal()) continue;
    kept.resize(*runStart);
    RegexNodeArena& arena = concatenation.Arena();
    for (const std::u16string* set : {&s.FinalSet, &s.SecondFinalSet}) {
      if (set->empty()) continue;
      RegexNode* node = arena.NewText(RegexNode::Set, concatenation.Options(), *set);
      node->SetParent(&concatenation);
      kept.push_back(node);
    }
    changed = true;
    state = StartState;
    runStart.reset();
  }
  if (changed) children = std::move(kept);
}

}  // namespace Quillon::Library::RegularExpressions
