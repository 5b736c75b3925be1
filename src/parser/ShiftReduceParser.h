#pragma once
// A table-driven LALR(1) shift-reduce engine over a value type and a position
// type. It knows nothing of the language: it pulls terminals from a token
// provider, walks the parse tables and calls the derived parser for the
// semantic action of each reduced rule, for combining positions and for the
// display names of terminals.
//
// Syntax errors are reported once through the token provider and handled with
// the grammar's error token: the stack is cut back to a state that takes the
// error token, the error token is fed as lookahead, the offending token is kept
// and tried again after the error rule has run. When no state on the stack can
// take the error token, the offending token is dropped and parsing goes on in
// the same state, so one stray token does not cost the whole parse; only the
// end of input cannot be dropped, and there the parse fails.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/GrammarTables.h"
#include "parser/ITokenProvider.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Syntax {

// The value stack: items stored inline in one array that grows by doubling
// from 8, so a parse allocates for its stack only while the stack grows.
template <class TValue, class TPosition>
class ParserStack {
 public:
  struct Item {
    bool HasPosition = false;
    TPosition Position{};
    TValue Value{};
  };

  ParserStack() : items_(8) {}

  void Push(Item item) {
    if (count_ == items_.size()) items_.resize(items_.size() * 2);
    items_[count_++] = std::move(item);
  }
  // Pushes without building an item first: the value is copied or moved
  // straight into its slot, the costliest part of an item.
  template <class V>
  void Push(bool hasPosition, const TPosition& position, V&& value) {
    if (count_ == items_.size()) items_.resize(items_.size() * 2);
    Item& slot = items_[count_++];
    slot.HasPosition = hasPosition;
    slot.Position = position;
    slot.Value = std::forward<V>(value);
  }
  // Removes the top item and empties its value so that the stack keeps
  // nothing alive; flag and position stay until the slot is pushed again.
  void Pop() {
    --count_;
    Empty(items_[count_].Value);
  }
  // Replaces the top `n` items by one: the result of a reduction. The slot of
  // the lowest of them takes the new item, the others are emptied.
  void ReplaceTop(size_t n, bool hasPosition, const TPosition& position, TValue&& value) {
    if (n == 0) {
      Push(hasPosition, position, std::move(value));
      return;
    }
    for (size_t i = count_ - n + 1; i < count_; ++i) Empty(items_[i].Value);
    count_ -= n - 1;
    Item& slot = items_[count_ - 1];
    slot.HasPosition = hasPosition;
    slot.Position = position;
    slot.Value = std::move(value);
  }
  // Removes every item, emptying the values of all of them.
  void Clear() {
    for (size_t i = 0; i < count_; ++i) Empty(items_[i].Value);
    count_ = 0;
  }

  size_t Count() const { return count_; }
  size_t Capacity() const { return items_.size(); }
  // Item `index` counted from the bottom (0).
  Item& operator[](size_t index) { return items_[index]; }
  const Item& operator[](size_t index) const { return items_[index]; }
  Item& Top() { return items_[count_ - 1]; }

 private:
  // Releases what a value holds, in place: cheaper than assigning a fresh
  // value, which builds and destroys a temporary.
  static void Empty(TValue& value) {
    if constexpr (std::is_nothrow_default_constructible_v<TValue>) {
      std::destroy_at(&value);
      std::construct_at(&value);
    } else {
      value = TValue{};
    }
  }

  std::vector<Item> items_;
  size_t count_ = 0;
};

template <class TValue, class TPosition>
class ShiftReduceParser {
 public:
  using TokenProviderType = ITokenProvider<TValue, TPosition>;
  using StackType = ParserStack<TValue, TPosition>;
  using StackItem = typename StackType::Item;

  static constexpr int32_t ErrorToken = 257;
  static constexpr int32_t EndOfInputToken = 0;

  virtual ~ShiftReduceParser() = default;
  ShiftReduceParser(const ShiftReduceParser&) = delete;
  ShiftReduceParser& operator=(const ShiftReduceParser&) = delete;

  // Parses the provider's tokens. True when the input was accepted, false when
  // error recovery failed. Bad input never throws.
  bool Parse();

  // Ends error recovery: the next syntax error is reported again. The actions
  // of the error rules call it.
  void yyerrok() { recovering_ = false; }

  // Display text of a character terminal: the escapes for the control
  // characters 0, 7 to 13, otherwise the character between single quotes.
  static std::u16string CharToString(char16_t c);

  // States popped and tokens dropped by error recovery; only grows during a
  // parse and is zeroed by Initialize.
  int32_t RecoveryCount() const { return recoveryCount_; }
  bool Recovering() const { return recovering_; }
  int32_t TokensSinceError() const { return tokensSinceError_; }
  int32_t CurrentState() const { return currentState_; }
  int32_t Lookahead() const { return lookahead_; }

 protected:
  // `tables` must stay alive as long as the engine; null is an error.
  explicit ShiftReduceParser(const GrammarTables* tables, TPosition defaultPosition = TPosition{});

  // Resets the engine for another parse: forgets the token provider, empties
  // both stacks (no value of an earlier parse stays alive), clears the
  // current value and position, the recovery state and the pending token.
  void Initialize();

  // Runs the semantic action of a rule. The right-hand side of an n-symbol
  // rule is the top n items of the value stack (see RhsItem); the result goes
  // to CurrentValue(), and CurrentPosition() is @$.
  virtual void DoAction(int32_t rule) = 0;
  virtual TPosition CombinePositions(const TPosition& first, const TPosition& last) = 0;
  virtual std::u16string TerminalToString(int32_t terminal) = 0;

  TokenProviderType* TokenProvider() const { return provider_; }
  void SetTokenProvider(TokenProviderType* provider) { provider_ = provider; }

  // The i-th (1-based) of the n right-hand symbols being reduced.
  StackItem& RhsItem(int32_t length, int32_t index) {
    return valueStack_[valueStack_.Count() - static_cast<size_t>(length) + static_cast<size_t>(index) - 1];
  }

  StackType& ValueStack() { return valueStack_; }
  const std::vector<int32_t>& StateStack() const { return stateStack_; }
  const GrammarTables& Tables() const { return *tables_; }

  TValue& CurrentValue() { return currentValue_; }
  TPosition& CurrentPosition() { return currentPosition_; }
  bool HasCurrentPosition() const { return hasCurrentPosition_; }
  void SetHasCurrentPosition(bool value) { hasCurrentPosition_ = value; }
  const TPosition& DefaultPosition() const { return defaultPosition_; }

 private:
  int32_t NextToken();
  void Shift(int32_t target);
  void Reduce(int32_t rule);
  bool ErrorRecovery();
  void ReportError();
  // Index in the state stack of the topmost state that has a non-error
  // action for the error token; -1 when there is none.
  int32_t FindErrorRecoveryState() const;
  void PopState();

  const GrammarTables* tables_;
  TokenProviderType* provider_ = nullptr;
  std::vector<int32_t> stateStack_;
  StackType valueStack_;
  int32_t lookahead_ = 0;
  int32_t currentState_ = 0;
  int32_t tokensSinceError_ = 0;
  int32_t recoveryCount_ = 0;
  bool hasCurrentPosition_ = false;
  bool recovering_ = false;
  TValue currentValue_{};
  TPosition currentPosition_{};
  bool hasPendingToken_ = false;
  int32_t pendingToken_ = 0;
  TPosition defaultPosition_;
  // Guard against recovering forever without consuming input: the state-stack
  // height of the last recovery and the input tokens shifted since then.
  int32_t lastRecoveryHeight_ = INT32_MAX;
  int32_t shiftedSinceRecovery_ = 0;
};

template <class TValue, class TPosition>
ShiftReduceParser<TValue, TPosition>::ShiftReduceParser(const GrammarTables* tables, TPosition defaultPosition)
    : tables_(tables), defaultPosition_(std::move(defaultPosition)) {
  if (tables == nullptr || tables->States.empty() || tables->Rules.empty() || tables->NonterminalNames.empty()) {
    throw Platform::InvalidOperationException("The parser has no parse tables.");
  }
  Initialize();
}

template <class TValue, class TPosition>
void ShiftReduceParser<TValue, TPosition>::Initialize() {
  provider_ = nullptr;
  currentValue_ = TValue{};
  currentPosition_ = TPosition{};
  hasCurrentPosition_ = false;
  currentState_ = 0;
  stateStack_.clear();
  valueStack_.Clear();
  tokensSinceError_ = 0;
  recoveryCount_ = 0;
  recovering_ = false;
  hasPendingToken_ = false;
  pendingToken_ = 0;
  lastRecoveryHeight_ = INT32_MAX;
  shiftedSinceRecovery_ = 0;
}

template <class TValue, class TPosition>
bool ShiftReduceParser<TValue, TPosition>::Parse() {
  if (provider_ == nullptr) throw Platform::InvalidOperationException("The parser has no token provider.");
  // Start from empty stacks even when the engine is reused without
  // Initialize: states, values or a kept token of an earlier parse must not
  // take part in this one or stay alive through it.
  stateStack_.clear();
  valueStack_.Clear();
  currentValue_ = TValue{};
  currentPosition_ = TPosition{};
  hasCurrentPosition_ = false;
  recovering_ = false;
  tokensSinceError_ = 0;
  hasPendingToken_ = false;
  pendingToken_ = 0;
  lastRecoveryHeight_ = INT32_MAX;
  shiftedSinceRecovery_ = 0;

  lookahead_ = 0;
  currentState_ = 0;
  stateStack_.push_back(currentState_);
  valueStack_.Push(StackItem{hasCurrentPosition_, currentPosition_, currentValue_});

  const std::vector<State>& states = tables_->States;
  for (;;) {
    const State& state = states[static_cast<size_t>(currentState_)];
    int32_t action = state.DefaultAction();
    if (const Int32Map* map = state.ActionMap()) {
      if (lookahead_ == 0) lookahead_ = NextToken();
      if (!map->TryGetValue(lookahead_, action)) action = 0;
    }
    if (action > 0) {
      Shift(action);
    } else if (action < 0) {
      Reduce(-action);
      if (action == -1) return true;
    } else if (!ErrorRecovery()) {
      return false;
    }
  }
}

template <class TValue, class TPosition>
int32_t ShiftReduceParser<TValue, TPosition>::NextToken() {
  if (hasPendingToken_) {
    hasPendingToken_ = false;
    int32_t token = pendingToken_;
    pendingToken_ = 0;
    return token;
  }
  return static_cast<int32_t>(provider_->GetNextToken());
}

template <class TValue, class TPosition>
void ShiftReduceParser<TValue, TPosition>::Shift(int32_t target) {
  currentState_ = target;
  valueStack_.Push(true, provider_->TokenPosition(), provider_->TokenValue());
  stateStack_.push_back(target);
  if (lookahead_ != ErrorToken) ++shiftedSinceRecovery_;
  if (recovering_) {
    if (lookahead_ != ErrorToken) ++tokensSinceError_;
    if (tokensSinceError_ > 5) recovering_ = false;
  }
  if (lookahead_ != EndOfInputToken) lookahead_ = 0;
}

template <class TValue, class TPosition>
void ShiftReduceParser<TValue, TPosition>::Reduce(int32_t ruleNumber) {
  const Rule& rule = tables_->Rules[static_cast<size_t>(ruleNumber)];
  const size_t length = rule.Rhs.size();
  const size_t count = valueStack_.Count();
  if (length == 0) {
    currentValue_ = TValue{};
    currentPosition_ = defaultPosition_;
    hasCurrentPosition_ = false;
  } else if (length == 1) {
    const StackItem& top = valueStack_[count - 1];
    currentValue_ = top.Value;
    currentPosition_ = top.Position;
    hasCurrentPosition_ = top.HasPosition;
  } else {
    currentValue_ = TValue{};
    const size_t first = count - length;
    const size_t last = count - 1;
    size_t firstPositioned = first;
    while (firstPositioned <= last && !valueStack_[firstPositioned].HasPosition) ++firstPositioned;
    // The last symbol alone does not give the reduction a position.
    if (firstPositioned < last) {
      size_t lastPositioned = last;
      while (!valueStack_[lastPositioned].HasPosition) --lastPositioned;
      currentPosition_ = CombinePositions(valueStack_[firstPositioned].Position, valueStack_[lastPositioned].Position);
      hasCurrentPosition_ = true;
    } else {
      currentPosition_ = defaultPosition_;
      hasCurrentPosition_ = false;
    }
  }

  DoAction(ruleNumber);

  stateStack_.resize(stateStack_.size() - length);
  currentState_ = stateStack_.back();
  if (const Int32Map* gotos = tables_->States[static_cast<size_t>(currentState_)].GotoMap()) {
    int32_t target;
    if (gotos->TryGetValue(rule.Lhs, target)) currentState_ = target;
  }
  stateStack_.push_back(currentState_);
  // The result moves onto the stack: every reduction sets the current value
  // afresh before its action runs, so nothing reads it after this.
  valueStack_.ReplaceTop(length, hasCurrentPosition_, currentPosition_, std::move(currentValue_));
}

template <class TValue, class TPosition>
int32_t ShiftReduceParser<TValue, TPosition>::FindErrorRecoveryState() const {
  for (size_t i = stateStack_.size(); i-- > 0;) {
    const Int32Map* map = tables_->States[static_cast<size_t>(stateStack_[i])].ActionMap();
    int32_t action;
    if (map != nullptr && map->TryGetValue(ErrorToken, action) && action != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

template <class TValue, class TPosition>
void ShiftReduceParser<TValue, TPosition>::PopState() {
  stateStack_.pop_back();
  valueStack_.Pop();
  ++recoveryCount_;
}

template <class TValue, class TPosition>
bool ShiftReduceParser<TValue, TPosition>::ErrorRecovery() {
  // The token that could not be taken. When the error token itself was
  // refused, the input token is the one kept back by the earlier recovery.
  int32_t token = lookahead_;
  if (token == ErrorToken && hasPendingToken_) {
    token = pendingToken_;
    hasPendingToken_ = false;
    pendingToken_ = 0;
  }

  if (!recovering_) ReportError();
  recovering_ = true;
  tokensSinceError_ = 0;

  const int32_t height = FindErrorRecoveryState();
  // A recovery that ends no lower than the previous one without any input
  // consumed in between would repeat itself forever.
  const bool progress = shiftedSinceRecovery_ > 0 || height < lastRecoveryHeight_;
  if (height >= 0 && progress) {
    while (static_cast<int32_t>(stateStack_.size()) - 1 > height) PopState();
    currentState_ = stateStack_.back();
    lastRecoveryHeight_ = height;
    shiftedSinceRecovery_ = 0;
    // An error token delivered by the provider is consumed as the error
    // token itself; any other token is tried again after the error rule.
    if (token != ErrorToken) {
      hasPendingToken_ = true;
      pendingToken_ = token;
    }
    lookahead_ = ErrorToken;
    return true;
  }

  if (token == EndOfInputToken) {
    while (!stateStack_.empty()) PopState();
    return false;
  }
  // No state can take the error token here: drop the offending token and go
  // on in the current state with the next one.
  ++recoveryCount_;
  lookahead_ = NextToken();
  return true;
}

template <class TValue, class TPosition>
void ShiftReduceParser<TValue, TPosition>::ReportError() {
  // A state without an action map has no list of expected terminals.
  std::vector<std::u16string> expected;
  if (const Int32Map* map = tables_->States[static_cast<size_t>(currentState_)].ActionMap()) {
    expected.reserve(map->Count());
    for (const auto& entry : map->Entries()) expected.push_back(TerminalToString(entry.first));
  }
  provider_->ReportError(expected);
}

template <class TValue, class TPosition>
std::u16string ShiftReduceParser<TValue, TPosition>::CharToString(char16_t c) {
  switch (c) {
    case 0: return u"'\\0'";
    case 7: return u"'\\a'";
    case 8: return u"'\\b'";
    case 9: return u"'\\t'";
    case 10: return u"'\\n'";
    case 11: return u"'\\v'";
    case 12: return u"'\\f'";
    case 13: return u"'\\r'";
    default: return std::u16string{u'\'', c, u'\''};
  }
}

}  // namespace Quillon::PHP::Syntax
