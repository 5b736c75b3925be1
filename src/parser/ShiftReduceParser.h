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
// the same state, so one stray token does not cost the whole parse. The end of
// input cannot be dropped: there the engine finishes the input itself, taking
// in each state the completion step the tables give (a terminal inserted, or
// a closing terminal inserted as the lookahead that picks the reductions), so
// that an input cut short still gives a tree.
//
// A reduction leaves its result in the stack slot of its first symbol. An
// action that does not touch the result (CurrentValue) leaves $1 there as it
// is for a one-symbol rule, and an empty value for the others; an action that
// reads the result first sees that value, one that only overwrites it asks for
// CurrentValueForOverwrite. Where it can, the engine hands out that slot
// itself, so that the result is written where it stays, with no copy or move:
// the result of a one-symbol rule, and any result that is only overwritten.
// Such an action must not read the value of $1 after it has written the
// result (ResultInPlace tells that the slot is taken).
//
// Most reductions of a grammar are by rules without an action of their own
// (a one-symbol rule that passes its value up). An action that finds it has
// nothing to do for a rule says so with UseDefaultAction; from then on the
// engine reduces by that rule itself and no longer calls the action, which for
// a one-symbol rule leaves only the goto.
#include <climits>
#include <span>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/GrammarTables.h"
#include "parser/ITokenProvider.h"
#include "platform/Exceptions.h"
#include "platform/ForceInline.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

// The parse stack: per entry the state entered and the value and position of
// the symbol that led there, stored inline in one array that grows by doubling
// from 64 (most source files never need more, and a parser is made for each
// file). Every slot at or above Count() holds an empty value. The top is kept
// as a pointer: a step reaches the items near it without an index.
template <class TValue, class TPosition>
class ParserStack {
 public:
  struct Item {
    TValue Value{};
    TPosition Position{};
    int32_t State = 0;
    bool HasPosition = false;
  };

  ParserStack() : items_(64) { Rebase(0); }
  // The pointers point into the stack's own array.
  ParserStack(const ParserStack&) = delete;
  ParserStack& operator=(const ParserStack&) = delete;

  template <class V>
  void Push(int32_t state, bool hasPosition, const TPosition& position, V&& value) {
    Item& slot = PushSlot(state, hasPosition, position);
    slot.Value = std::forward<V>(value);
  }
  // Pushes an item with an empty value: the slot holds one already.
  Item& PushSlot(int32_t state, bool hasPosition, const TPosition& position) {
    if (top_ == end_) [[unlikely]] Grow();
    Item& slot = *top_++;
    slot.State = state;
    slot.HasPosition = hasPosition;
    slot.Position = position;
    return slot;
  }
  // Removes the top item and empties its value so that the stack keeps
  // nothing alive.
  void Pop() {
    --top_;
    Empty(top_->Value);
  }
  // Removes the top `n` items but the lowest of them, emptying their values;
  // the lowest becomes the top, to take the result of a reduction.
  Item& Fold(size_t n) {
    Item* const lowest = top_ - n;
    Item* const end = top_;
    if constexpr (requires(TValue& value) { value.ResetIfPlain(); }) {
      // Mostly the values hold nothing counted and are emptied with stores
      // alone; the others, left as they are, are let go of out of line, so
      // that no call is made in here.
      bool counted = false;
      for (Item* item = lowest + 1; item < end; ++item) counted |= !item->Value.ResetIfPlain();
      if (counted) [[unlikely]] EmptyRange(lowest + 1, end);
    } else {
      for (Item* item = lowest + 1; item < end; ++item) Empty(item->Value);
    }
    top_ = lowest + 1;
    return *lowest;
  }
  // Removes every item, emptying the values of all of them.
  void Clear() {
    for (Item* item = items_.data(); item < top_; ++item) Empty(item->Value);
    top_ = items_.data();
  }

  size_t Count() const { return static_cast<size_t>(top_ - items_.data()); }
  size_t Capacity() const { return items_.size(); }
  // Item `index` counted from the bottom (0).
  Item& operator[](size_t index) { return items_[index]; }
  const Item& operator[](size_t index) const { return items_[index]; }
  Item& Top() { return top_[-1]; }
  const Item& Top() const { return top_[-1]; }
  // One past the top item.
  Item* Above() { return top_; }
  // Item `depth` counted from the top (0).
  Item& FromTop(size_t depth) { return *(top_ - 1 - depth); }
  const Item& FromTop(size_t depth) const { return *(top_ - 1 - depth); }

  // Releases what a value holds, in place: a value type that can reset itself
  // does so (it touches only the members that hold something); otherwise it
  // is assigned from a kept empty value, cheaper than destroying and
  // constructing it or assigning a temporary.
  void Empty(TValue& value) {
    if constexpr (requires { value.Reset(); }) {
      value.Reset();
    } else {
      value = empty_;
    }
  }

 private:
  void Rebase(size_t count) {
    top_ = items_.data() + count;
    end_ = items_.data() + items_.size();
  }
  [[gnu::noinline]] void EmptyRange(Item* from, Item* end) {
    for (Item* item = from; item < end; ++item) Empty(item->Value);
  }
  // Out of the way of the push that rarely needs it.
  [[gnu::noinline]] void Grow() {
    const size_t count = Count();
    std::vector<Item> grown(items_.size() * 2);
    for (size_t i = 0; i < count; ++i) grown[i] = std::move(items_[i]);
    items_.swap(grown);
    Rebase(count);
  }

  std::vector<Item> items_;
  Item* top_;  // one past the top item
  Item* end_;  // one past the last slot
  const TValue empty_{};
};

// TDerived, when given, is the final parser class: the engine then calls its
// DoAction and CombinePositions directly instead of through the virtual table
// (the derived class must befriend the engine if it keeps them non-public).
// When it declares TablesMarkItsActions, the tables' NoAction marks are its
// own rules without an action: the engine then reduces them without asking,
// and the marks alone decide (an unmarked rule's action is called every time;
// for tables made from the parser's current actions none says it has none).
// When it names the final class of its token provider as FinalTokenProvider,
// the engine calls the provider for each token directly as well; a parse
// then refuses any other provider.
template <class TValue, class TPosition, class TDerived = void>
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

  // Parses the provider's tokens. True when the input was accepted (after
  // recovery and completion, if needed), false only when completing an input
  // cut short took more steps than it may. Bad input never throws.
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
  // Terminals inserted and rules reduced to finish an input cut short, in the
  // last parse.
  int32_t CompletionSteps() const { return completionSteps_; }
  bool Recovering() const { return recovering_; }
  int32_t TokensSinceError() const { return tokensSinceError_; }
  // The state on top of the stack: during an action, the state the rule is
  // reduced in.
  int32_t CurrentState() const { return stack_.Count() > 0 ? stack_.Top().State : currentState_; }
  int32_t Lookahead() const { return lookahead_; }

 protected:
  // `tables` must stay alive as long as the engine; null is an error.
  explicit ShiftReduceParser(const GrammarTables* tables, TPosition defaultPosition = TPosition{});

  // Resets the engine for another parse: forgets the token provider, empties
  // the stack (no value of an earlier parse stays alive), clears the current
  // value and position, the recovery state and the pending token.
  void Initialize();

  // Runs the semantic action of a rule. The right-hand side of an n-symbol
  // rule is the top n items of the stack (see RhsItem); the result is
  // CurrentValue() and CurrentPosition() is @$.
  virtual void DoAction(int32_t rule) = 0;
  // Called by DoAction for a rule that has no action, whatever the stack
  // holds: the engine's default is the whole reduction (the value and the
  // position of the only symbol pass up; with more or fewer symbols the
  // result is empty), and the engine stops calling DoAction for that rule
  // (unless the tables' marks decide, see TablesMarkItsActions).
  void UseDefaultAction() {
    defaultRules_[static_cast<size_t>(reducingRule_)] = 1;
  }
  virtual TPosition CombinePositions(const TPosition& first, const TPosition& last) = 0;
  virtual std::u16string TerminalToString(int32_t terminal) = 0;
  // The position of a terminal that completion inserts at the end of input,
  // and of the error token shifted before a kept token: by default the
  // provider's position of the current token.
  // False for a terminal that is better inserted without a position.
  virtual bool InsertedTokenPosition(int32_t terminal, TPosition& position) {
    (void)terminal;
    position = provider_->TokenPosition();
    return true;
  }
  // Whether a refused token starts a construct that an enclosing one takes
  // (a class member after a method body left open): rather than drop input,
  // recovery then inserts the closing terminals that lead back to a state
  // which takes it, so what follows keeps its place in the tree.
  // Told of each place where recovery or completion put a terminal that the
  // input does not hold (an inserted terminal, the error token).
  virtual void NoteRecoveryAt(bool hasPosition, const TPosition& position) {
    (void)hasPosition;
    (void)position;
  }
  virtual bool ResynchronisesOn(int32_t token) const {
    (void)token;
    return false;
  }
  // Terminals that a slip most often leaves out just before the refused
  // token (a closing parenthesis, a semicolon): when one of them, inserted,
  // lets the parse take the refused token, recovery inserts it and drops
  // nothing. Empty: no such repair.
  virtual std::span<const int16_t> InsertableTerminals() const { return {}; }

  TokenProviderType* TokenProvider() const { return provider_; }
  void SetTokenProvider(TokenProviderType* provider) { provider_ = provider; }

  // The i-th (1-based) of the n right-hand symbols being reduced. The
  // reduction keeps the item below its first symbol, so that an action's
  // operand, whose n is the reduction's own, is one load and a fixed offset
  // away (the difference of the two lengths then folds away).
  StackItem& RhsItem(int32_t length, int32_t index) {
    return rhsBase_[static_cast<std::ptrdiff_t>(index) + (reduceLength_ - length)];
  }
  // The number of right-hand symbols of the rule being reduced.
  int32_t ReductionLength() const { return reduceLength_; }

  // The stack: the state entered and the value of each symbol.
  StackType& ValueStack() { return stack_; }
  const StackType& ValueStack() const { return stack_; }
  const GrammarTables& Tables() const { return *tables_; }

  // The result of the rule being reduced, to read and change: at first $1 of
  // a one-symbol rule and an empty value for the others.
  TValue& CurrentValue() {
    if (resultInPlace_) return rhsBase_[1].Value;
    if (!resultTaken_) {
      if (reduceLength_ == 1) {
        // $1 is the result as it stands.
        resultInPlace_ = true;
        return stack_.Top().Value;
      }
      resultTaken_ = true;
      stack_.Empty(currentValue_);
    }
    return currentValue_;
  }
  // The result of the rule being reduced, for an action that assigns all of
  // it without reading it first: what it holds before is unspecified.
  TValue& CurrentValueForOverwrite() {
    if (resultInPlace_) return rhsBase_[1].Value;
    if (!resultTaken_) {
      if (reduceLength_ > 0) {
        resultInPlace_ = true;
        return rhsBase_[1].Value;
      }
      resultTaken_ = true;
    }
    return currentValue_;
  }
  // Whether the result has been given out as the slot of $1, whose value
  // therefore is no longer $1's.
  bool ResultInPlace() const { return resultInPlace_; }
  TPosition& CurrentPosition() { return currentPosition_; }
  bool HasCurrentPosition() const { return hasCurrentPosition_; }
  void SetHasCurrentPosition(bool value) { hasCurrentPosition_ = value; }
  const TPosition& DefaultPosition() const { return defaultPosition_; }

  // Bounds the completion steps of one parse (tests lower it); when they run
  // out, the parse fails.
  void SetCompletionLimit(int32_t steps) { completionLimit_ = steps; }

 private:
  int32_t NextToken();
  // The provider as the class the engine calls for each token.
  auto* Provider() const {
    if constexpr (requires { typename TDerived::FinalTokenProvider; }) {
      return static_cast<typename TDerived::FinalTokenProvider*>(provider_);
    } else {
      return provider_;
    }
  }
  // How a run of steps ends: the input accepted, the parse failed, or the
  // loop of the other way is to go on from the state reached.
  enum class StepsEnd : uint8_t { Accepted, Failed, OtherWay };
  // The parse loop, the short way (no recovery or completion under way, the
  // lookahead an input token other than the error token) or the long way;
  // each returns when the other is to take over.
  template <bool LongWay>
  QUILLON_FORCE_INLINE inline StepsEnd Steps(int32_t& state);
  // The long way, out of line: it runs for a few steps of a parse (its start,
  // recovery and completion), and its own copy of the loop would only crowd
  // the short way's where the parse calls it.
  [[gnu::noinline]] StepsEnd LongSteps(int32_t& state) { return Steps<true>(state); }
  template <bool LongWay>
  QUILLON_FORCE_INLINE inline void Shift(int32_t target);
  // Reduces by a rule, given with its record; returns the state entered.
  // The tables are the engine's, passed in as the loop holds them.
  QUILLON_FORCE_INLINE inline int32_t Reduce(const GrammarTables& tables, int32_t ruleNumber,
                                               const GrammarTables::RuleRow& rule);
  QUILLON_FORCE_INLINE void RunAction(int32_t rule) {
    if constexpr (std::is_void_v<TDerived>) {
      DoAction(rule);
    } else {
      static_cast<TDerived*>(this)->DoAction(rule);
    }
  }
  TPosition Combine(const TPosition& first, const TPosition& last) {
    if constexpr (std::is_void_v<TDerived>) {
      return CombinePositions(first, last);
    } else {
      return static_cast<TDerived*>(this)->CombinePositions(first, last);
    }
  }
  bool ErrorRecovery();
  bool CompleteInput();
  void PushInserted(int32_t state, int32_t terminal) {
    TPosition position = defaultPosition_;
    const bool hasPosition = InsertedTokenPosition(terminal, position);
    NoteRecoveryAt(hasPosition, position);
    stack_.PushSlot(state, hasPosition, hasPosition ? position : defaultPosition_);
  }
  bool Fail();
  // Inserts the next closing terminal towards a state that takes closingFor_;
  // false when that cannot be done (recovery then goes the usual way).
  bool CloseTowards();
  // Ends closing without reaching its state: nothing is kept or inserted.
  void AbandonClosing() {
    closingFor_ = 0;
    inserting_ = false;
    hasPendingToken_ = false;
    pendingToken_ = 0;
  }
  // Whether a state below the top of the stack takes the token.
  bool EnclosingStateTakes(int32_t token) const;
  // Whether the automaton, in the given states, shifts `first` and then
  // `second` (after the reductions each needs); no action runs.
  bool WouldShift(int32_t first, int32_t second) const;
  bool SimulateShift(std::vector<int32_t>& states, int32_t token) const;
  void ReportError();
  // Index in the stack of the topmost state that has a non-error action for
  // the error token; -1 when there is none.
  int32_t FindErrorRecoveryState() const;
  void PopState();

  // Makes `token` the lookahead. Its column of the action cells is found
  // here once, not in each state that looks it up.
  void SetLookahead(int32_t token) { SetLookahead(*tables_, token); }
  // The same with the tables as the loop holds them.
  void SetLookahead(const GrammarTables& tables, int32_t token) {
    lookahead_ = token;
    lookaheadCells_ = tables.ActionColumn(token);
  }
  // Whether a token from the provider is one the long way handles: the error
  // token, whose value is pushed as the provider holds it. The end of input
  // is not: its shift does nothing more than an input token's, and as it is
  // also the value of no lookahead, the provider is asked for it again in
  // each state that looks at the lookahead, the same both ways.
  static bool TakesLongWay(int32_t token) { return token == ErrorToken; }
  // Whether the steps after recovery and completion may go the short way
  // again: their bookkeeping is done.
  void UpdateLongWay() {
    longWay_ = recovering_ || inserting_ || completing_ || hasPendingToken_ || shiftedSinceRecovery_ == 0;
  }
  // The action of a state with an action row for the lookahead.
  int32_t LookaheadAction(const GrammarTables::StateRow& row) const {
    const GrammarTables::Cell& cell = lookaheadCells_[row.ActionBase];
    return cell.Check == row.ActionRow ? cell.Value : 0;
  }

  // Keeps the rule whose action runs for UseDefaultAction, where what it
  // says is read: by an engine that does not trust the tables' marks, and by
  // the checked build, which holds the marks to it.
  void NoteReducingRule(int32_t ruleNumber) {
#if !defined(__SANITIZE_ADDRESS__)
    if constexpr (TrustsNoActionMarks()) return;
#endif
    reducingRule_ = ruleNumber;
  }
  bool HasDefaultAction(int32_t rule) const {
    return defaultRules_[static_cast<size_t>(rule)] != 0;
  }
  // Whether the reduction is the engine's default alone: a rule the tables
  // mark as action-less for a parser that trusts them, else one whose action
  // has said so. The checked build asks the action of a marked rule all the
  // same and holds the mark to what the action says (the packed shifts and
  // gotos skip some of these reductions).
  bool TakesDefault(int32_t ruleNumber, const GrammarTables::RuleRow& rule) {
    if constexpr (TrustsNoActionMarks()) {
#if defined(__SANITIZE_ADDRESS__)
      if ((rule.Shape & GrammarTables::NoAction) != 0 && !HasDefaultAction(ruleNumber)) {
        CheckNoAction(ruleNumber, rule);
      }
#endif
      (void)ruleNumber;
      return (rule.Shape & GrammarTables::NoAction) != 0;
    } else {
      (void)rule;
      return HasDefaultAction(ruleNumber);
    }
  }
  // The marks are made from one parser's actions: only that parser (which
  // says so with TablesMarkItsActions) may skip its action for them.
  static constexpr bool TrustsNoActionMarks() {
    if constexpr (std::is_void_v<TDerived>) {
      return false;
    } else {
      return requires { TDerived::TablesMarkItsActions; };
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // Runs the action of a rule the tables mark as action-less: it must do
  // nothing but say that it takes the default.
  void CheckNoAction(int32_t ruleNumber, const GrammarTables::RuleRow& rule) {
    // The reduction goes on as if the action had not been asked: what the
    // engine keeps of it is put back.
    const int32_t length = reduceLength_;
    const bool taken = resultTaken_;
    const bool inPlace = resultInPlace_;
    StackItem* const base = rhsBase_;
    const TPosition position = currentPosition_;
    const bool hasPosition = hasCurrentPosition_;
    reduceLength_ = rule.Length;
    rhsBase_ = stack_.Above() - 1 - rule.Length;
    resultTaken_ = false;
    resultInPlace_ = false;
    reducingRule_ = ruleNumber;
    RunAction(ruleNumber);
    reduceLength_ = length;
    rhsBase_ = base;
    resultTaken_ = taken;
    resultInPlace_ = inPlace;
    currentPosition_ = position;
    hasCurrentPosition_ = hasPosition;
    if (!HasDefaultAction(ruleNumber)) {
      throw std::logic_error("rule " + std::to_string(ruleNumber) + " is marked action-less but has an action");
    }
  }
#endif

  const GrammarTables* tables_;
  TokenProviderType* provider_ = nullptr;
  // Per rule (as many as the tables have), 1 once its action has said it has
  // nothing to do.
  std::vector<uint8_t> defaultRules_;
  int32_t reducingRule_ = 0;
  StackType stack_;
  int32_t lookahead_ = 0;
  // Set with the lookahead (see SetLookahead), valid while it is not 0.
  const GrammarTables::Cell* lookaheadCells_ = nullptr;
  // The next shift and token fetch need the bookkeeping of recovery or
  // completion, or the lookahead is the error token. Recovery and completion
  // set it; the shifts they lead to clear it when they are over (a stale
  // true, as after yyerrok, only costs the long way).
  bool longWay_ = true;
  // The state for error recovery and completion, which work from it; the
  // loop keeps the state in a register and sets it before they run.
  int32_t currentState_ = 0;
  int32_t reduceLength_ = 0;
  // The item below the first right-hand symbol of the rule whose action runs
  // (see RhsItem); set with reduceLength_.
  StackItem* rhsBase_ = nullptr;
  // Where the result of the action running goes; each reduction that runs
  // one sets them first, and they are left as it ends.
  bool resultTaken_ = true;     // the result is currentValue_
  bool resultInPlace_ = false;  // the result is the slot of $1
  bool hasCurrentPosition_ = false;
  bool recovering_ = false;
  bool completing_ = false;
  bool inserting_ = false;  // the lookahead is a terminal inserted by completion
  // The input token that closing terminals are being inserted for (0: none),
  // and how many steps that may still take.
  int32_t closingFor_ = 0;
  int32_t closingBudget_ = 0;
  int32_t tokensSinceError_ = 0;
  int32_t recoveryCount_ = 0;
  int32_t completionSteps_ = 0;
  int32_t completionLimit_ = -1;  // -1: by the stack height when completion starts
  int32_t completionBudget_ = 0;
  TValue currentValue_{};
  TPosition currentPosition_{};
  bool hasPendingToken_ = false;
  int32_t pendingToken_ = 0;
  TPosition defaultPosition_;
  // Guard against recovering forever without consuming input: the stack
  // height of the last recovery and the input tokens shifted since then.
  int32_t lastRecoveryHeight_ = INT32_MAX;
  int32_t shiftedSinceRecovery_ = 0;
};

template <class TValue, class TPosition, class TDerived>
ShiftReduceParser<TValue, TPosition, TDerived>::ShiftReduceParser(const GrammarTables* tables, TPosition defaultPosition)
    : tables_(tables), defaultPosition_(std::move(defaultPosition)) {
  if (tables == nullptr || tables->States.empty() || tables->Rules.empty() || tables->NonterminalNames.empty()) {
    throw Platform::InvalidOperationException("The parser has no parse tables.");
  }
  defaultRules_.assign(tables->Rules.size(), 0);
  Initialize();
}

template <class TValue, class TPosition, class TDerived>
void ShiftReduceParser<TValue, TPosition, TDerived>::Initialize() {
  provider_ = nullptr;
  currentValue_ = TValue{};
  currentPosition_ = TPosition{};
  hasCurrentPosition_ = false;
  currentState_ = 0;
  stack_.Clear();
  tokensSinceError_ = 0;
  recoveryCount_ = 0;
  completionSteps_ = 0;
  recovering_ = false;
  completing_ = false;
  inserting_ = false;
  closingFor_ = 0;
  hasPendingToken_ = false;
  pendingToken_ = 0;
  lastRecoveryHeight_ = INT32_MAX;
  shiftedSinceRecovery_ = 0;
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::Parse() {
  if (provider_ == nullptr) throw Platform::InvalidOperationException("The parser has no token provider.");
  if constexpr (requires { typename TDerived::FinalTokenProvider; }) {
    if (FastCast<typename TDerived::FinalTokenProvider>(provider_) == nullptr) {
      throw Platform::InvalidOperationException("The parser is given a token provider of another class than its own.");
    }
  }
  // Start from an empty stack even when the engine is reused without
  // Initialize: states, values or a kept token of an earlier parse must not
  // take part in this one or stay alive through it.
  stack_.Clear();
  currentValue_ = TValue{};
  currentPosition_ = TPosition{};
  hasCurrentPosition_ = false;
  recovering_ = false;
  completing_ = false;
  inserting_ = false;
  closingFor_ = 0;
  completionSteps_ = 0;
  tokensSinceError_ = 0;
  hasPendingToken_ = false;
  pendingToken_ = 0;
  lastRecoveryHeight_ = INT32_MAX;
  shiftedSinceRecovery_ = 0;
  longWay_ = true;
  resultTaken_ = true;
  resultInPlace_ = false;

  lookahead_ = 0;
  currentState_ = 0;
  stack_.PushSlot(currentState_, hasCurrentPosition_, currentPosition_);

  int32_t state = currentState_;
  for (;;) {
    const StepsEnd end = longWay_ ? LongSteps(state) : Steps<false>(state);
    if (end != StepsEnd::OtherWay) return end == StepsEnd::Accepted;
  }
}

template <class TValue, class TPosition, class TDerived>
template <bool LongWay>
auto ShiftReduceParser<TValue, TPosition, TDerived>::Steps(int32_t& from) -> StepsEnd {
  // The state is kept in a register through the loop (currentState_ is set
  // from it for error recovery, which may change it): it is what each step's
  // table lookups wait for.
  const GrammarTables& tables = *tables_;
  int32_t state = from;
  for (;;) {
    const GrammarTables::StateRow& row = tables.States[static_cast<size_t>(state)];
    int32_t rule;
    const GrammarTables::RuleRow* record;
    if (row.ActionRow < 0) {
      // The state only reduces, by the rule whose record it holds; the
      // accepting state is one of these.
      rule = -row.DefaultAction;
      if (rule == 1) [[unlikely]] {
        Reduce(tables, rule, row.Reduction);
        return StepsEnd::Accepted;
      }
      record = &row.Reduction;
    } else {
      if (lookahead_ == 0) {
        if constexpr (LongWay) {
          const int32_t token = NextToken();
          SetLookahead(token);
        } else {
          const int32_t token = static_cast<int32_t>(Provider()->GetNextToken());
          SetLookahead(tables, token);
          if (TakesLongWay(token)) [[unlikely]] {
            longWay_ = true;
            from = state;
            return StepsEnd::OtherWay;
          }
        }
      }
      const int32_t action = LookaheadAction(row);
      if (action > 0) {
        Shift<LongWay>(action);
        state = action;
        if constexpr (LongWay) {
          if (!longWay_) {
            from = state;
            return StepsEnd::OtherWay;
          }
        }
        continue;
      }
      if (action == 0) [[unlikely]] {
        currentState_ = state;
        if (!ErrorRecovery()) return StepsEnd::Failed;
        // Recovery takes the long way.
        state = currentState_;
        if constexpr (!LongWay) {
          from = state;
          return StepsEnd::OtherWay;
        }
        continue;
      }
      rule = -action;
      record = &tables.Rules[static_cast<size_t>(rule)];
    }
    // One place for every reduction of the loop keeps the loop small.
    state = Reduce(tables, rule, *record);
  }
}

template <class TValue, class TPosition, class TDerived>
int32_t ShiftReduceParser<TValue, TPosition, TDerived>::NextToken() {
  if (hasPendingToken_) {
    hasPendingToken_ = false;
    int32_t token = pendingToken_;
    pendingToken_ = 0;
    return token;
  }
  return static_cast<int32_t>(Provider()->GetNextToken());
}

template <class TValue, class TPosition, class TDerived>
template <bool LongWay>
void ShiftReduceParser<TValue, TPosition, TDerived>::Shift(int32_t target) {
  if constexpr (!LongWay) {
    // The common case: it only moves the token onto the stack.
    auto* provider = Provider();
    StackItem& slot = stack_.PushSlot(target, true, provider->TokenPosition());
    provider->CopyTokenValue(slot.Value);
    lookahead_ = 0;
    return;
  }
  if (!inserting_ && lookahead_ != ErrorToken) {
    // An input token the long way: during or just after recovery, the first
    // of a parse, or the end of input.
    auto* provider = Provider();
    StackItem& slot = stack_.PushSlot(target, true, provider->TokenPosition());
    provider->CopyTokenValue(slot.Value);
    ++shiftedSinceRecovery_;
    if (recovering_) [[unlikely]] {
      ++tokensSinceError_;
      if (tokensSinceError_ > 5) recovering_ = false;
    }
    if (lookahead_ != EndOfInputToken) {
      lookahead_ = 0;
      UpdateLongWay();
    }
    return;
  }
  if (inserting_) {
    // A terminal inserted by completion.
    inserting_ = false;
    PushInserted(target, lookahead_);
    lookahead_ = 0;
    UpdateLongWay();
    return;
  }
  // The error token.
  if (hasPendingToken_) {
    // It stands before the token kept to be tried again (or where the input
    // ends, as an inserted terminal does), which keeps its own place.
    TPosition position = defaultPosition_;
    const bool hasPosition = InsertedTokenPosition(ErrorToken, position);
    NoteRecoveryAt(hasPosition, position);
    stack_.Push(target, hasPosition, hasPosition ? position : defaultPosition_, provider_->TokenValue());
  } else {
    NoteRecoveryAt(true, provider_->TokenPosition());
    stack_.Push(target, true, provider_->TokenPosition(), provider_->TokenValue());
  }
  if (recovering_ && tokensSinceError_ > 5) recovering_ = false;
  lookahead_ = 0;
  UpdateLongWay();
}

template <class TValue, class TPosition, class TDerived>
int32_t ShiftReduceParser<TValue, TPosition, TDerived>::Reduce(const GrammarTables& tables, int32_t ruleNumber,
                                                               const GrammarTables::RuleRow& record) {
  // A copy, which the action cannot be assumed to leave alone.
  const GrammarTables::RuleRow rule = record;
  const size_t length = rule.Length;
  if (length == 1) [[likely]] {
    // Most reductions: the result takes the place, the position and (unless
    // the action gives another) the value of its only symbol, so no item
    // moves and nothing is combined.
    // The goto does not depend on the action: found first, it is found once
    // whether or not an action runs.
    const int32_t target =
        tables.GotoOf(rule.GotoBase, rule.GotoDefault, rule.Nonterminal, stack_.FromTop(1).State);
    if (TakesDefault(ruleNumber, rule)) {
      stack_.Top().State = target;
      return target;
    }
    {
      const StackItem& top = stack_.Top();
      currentPosition_ = top.Position;
      hasCurrentPosition_ = top.HasPosition;
    }
    reduceLength_ = 1;
    rhsBase_ = stack_.Above() - 2;
    resultTaken_ = false;
    resultInPlace_ = false;
    NoteReducingRule(ruleNumber);
    RunAction(ruleNumber);
    StackItem& slot = stack_.Top();
    slot.State = target;
    slot.HasPosition = hasCurrentPosition_;
    slot.Position = currentPosition_;
    if (resultTaken_) slot.Value = std::move(currentValue_);
    return target;
  }
  // The right-hand side's items, first to last (none for an empty rule), and
  // the state they uncover.
  StackItem* const first = stack_.Above() - length;
  const int32_t target = tables.GotoOf(rule.GotoBase, rule.GotoDefault, rule.Nonterminal, first[-1].State);
  if (length == 0) {
    currentPosition_ = defaultPosition_;
    hasCurrentPosition_ = false;
  } else {
    // A terminal always has a position: a rule that starts or ends with one
    // needs no search for its first or last positioned symbol.
    const StackItem* last = &stack_.Top();
    const StackItem* firstPositioned = first;
    if ((rule.Shape & GrammarTables::FirstIsTerminal) == 0) {
      while (firstPositioned <= last && !firstPositioned->HasPosition) ++firstPositioned;
    }
    // The last symbol alone does not give the reduction a position.
    if (firstPositioned < last) {
      const StackItem* lastPositioned = last;
      if ((rule.Shape & GrammarTables::LastIsTerminal) == 0) {
        while (!lastPositioned->HasPosition) --lastPositioned;
      }
      currentPosition_ = Combine(firstPositioned->Position, lastPositioned->Position);
      hasCurrentPosition_ = true;
    } else {
      currentPosition_ = defaultPosition_;
      hasCurrentPosition_ = false;
    }
  }

  // The state of the result matters to an action only: a reduction that runs
  // none leaves it alone.
  const bool runsAction = !TakesDefault(ruleNumber, rule);
  if (runsAction) {
    reduceLength_ = static_cast<int32_t>(length);
    rhsBase_ = first - 1;
    resultTaken_ = false;
    resultInPlace_ = false;
    NoteReducingRule(ruleNumber);
    RunAction(ruleNumber);
  }
  StackItem* slot;
  if (length == 0) {
    slot = &stack_.PushSlot(target, hasCurrentPosition_, currentPosition_);
  } else {
    slot = &stack_.Fold(length);
    slot->State = target;
    slot->HasPosition = hasCurrentPosition_;
    slot->Position = currentPosition_;
  }
  if (!runsAction) {
    // The default result of a rule of more than one symbol is empty.
    if (length > 1) stack_.Empty(slot->Value);
    return target;
  }
  if (resultTaken_) {
    slot->Value = std::move(currentValue_);
  } else if (length > 1 && !resultInPlace_) {
    // An untouched result is empty.
    stack_.Empty(slot->Value);
  }
  return target;
}

template <class TValue, class TPosition, class TDerived>
int32_t ShiftReduceParser<TValue, TPosition, TDerived>::FindErrorRecoveryState() const {
  for (size_t i = stack_.Count(); i-- > 0;) {
    const int32_t state = stack_[i].State;
    if (tables_->HasActionRow(state) && tables_->Action(state, ErrorToken) != 0) return static_cast<int32_t>(i);
  }
  return -1;
}

template <class TValue, class TPosition, class TDerived>
void ShiftReduceParser<TValue, TPosition, TDerived>::PopState() {
  stack_.Pop();
  ++recoveryCount_;
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::ErrorRecovery() {
  // The token that could not be taken. When the error token itself was
  // refused, the input token is the one kept back by the earlier recovery.
  longWay_ = true;
  int32_t token = lookahead_;
  if (token == ErrorToken && hasPendingToken_) {
    token = pendingToken_;
    hasPendingToken_ = false;
    pendingToken_ = 0;
  }
  // Finishing the input: the end of input is refused again after a step.
  if (completing_) return CompleteInput();

  if (closingFor_ != 0) {
    // Closing towards the kept token: whatever was refused (the kept token
    // or an inserted terminal), the next step is taken from here.
    if (token == closingFor_ && !inserting_) {
      hasPendingToken_ = true;
      pendingToken_ = token;
    }
    const int32_t kept = closingFor_;
    if (CloseTowards()) return true;
    // The closing led nowhere: the kept token goes the usual way.
    AbandonClosing();
    token = kept;
  } else if (!recovering_ && token != EndOfInputToken && token != ErrorToken) {
    // One terminal left out just before this token: insert it, drop nothing.
    for (const int16_t missing : InsertableTerminals()) {
      if (!WouldShift(missing, token)) continue;
      ReportError();
      recovering_ = true;
      tokensSinceError_ = 0;
      hasPendingToken_ = true;
      pendingToken_ = token;
      inserting_ = true;
      SetLookahead(missing);
      return true;
    }
  }
  if (!recovering_ && token != EndOfInputToken && ResynchronisesOn(token) && EnclosingStateTakes(token)) {
    ReportError();
    recovering_ = true;
    tokensSinceError_ = 0;
    closingFor_ = token;
    closingBudget_ = 16 + 4 * static_cast<int32_t>(stack_.Count());
    hasPendingToken_ = true;
    pendingToken_ = token;
    if (CloseTowards()) return true;
    AbandonClosing();
  }

  if (!recovering_) ReportError();
  recovering_ = true;
  tokensSinceError_ = 0;

  const int32_t height = FindErrorRecoveryState();
  // A recovery that ends no lower than the previous one without any input
  // consumed in between would repeat itself forever.
  const bool progress = shiftedSinceRecovery_ > 0 || height < lastRecoveryHeight_;
  if (height >= 0 && progress) {
    while (static_cast<int32_t>(stack_.Count()) - 1 > height) PopState();
    currentState_ = stack_.Top().State;
    lastRecoveryHeight_ = height;
    shiftedSinceRecovery_ = 0;
    // An error token delivered by the provider is consumed as the error
    // token itself; any other token is tried again after the error rule.
    if (token != ErrorToken) {
      hasPendingToken_ = true;
      pendingToken_ = token;
    }
    SetLookahead(ErrorToken);
    return true;
  }

  if (token == EndOfInputToken) {
    // Nothing on the stack can take the error token and the end of input
    // cannot be dropped: finish the input with what the tables allow. The
    // error has been reported; the steps report nothing more.
    completing_ = true;
    completionBudget_ = completionLimit_ >= 0 ? completionLimit_ : 64 + 16 * static_cast<int32_t>(stack_.Count());
    return CompleteInput();
  }
  // No state can take the error token here: drop the offending token and go
  // on in the current state with the next one.
  ++recoveryCount_;
  SetLookahead(NextToken());
  return true;
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::CompleteInput() {
  // Each call is made in a state that refuses the end of input (or the
  // terminal inserted last) and takes one step from the budget before it
  // returns, so completion always ends.
  inserting_ = false;
  SetLookahead(EndOfInputToken);
  for (;;) {
    const GrammarTables::StateRow& row = tables_->States[static_cast<size_t>(currentState_)];
    if (row.ActionRow < 0 || tables_->RowAction(row, EndOfInputToken) != 0) return true;
    if (completionBudget_ <= 0) return Fail();
    --completionBudget_;
    ++completionSteps_;
    const int32_t step = row.CompletionStep;
    if (step > 0) {
      // The inserted terminal has no value and sits at the end of input.
      const int32_t target = tables_->RowAction(row, step);
      if (target <= 0) return Fail();
      currentState_ = target;
      PushInserted(target, step);
      continue;
    }
    // Rather than reduce by the rule the tables name, insert a closing
    // terminal the state takes: as the lookahead it makes the tables pick
    // the reductions that lead to where it closes something.
    for (const int16_t closing : tables_->ClosingTerminals) {
      if (tables_->RowAction(row, closing) != 0) {
        inserting_ = true;
        SetLookahead(closing);
        return true;
      }
    }
    if (step == 0 || stack_.Count() <= static_cast<size_t>(tables_->RuleLength(-step))) return Fail();
    currentState_ = Reduce(*tables_, -step, tables_->Rules[static_cast<size_t>(-step)]);
  }
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::EnclosingStateTakes(int32_t token) const {
  for (size_t i = stack_.Count() - 1; i-- > 0;) {
    const int32_t state = stack_[i].State;
    if (tables_->HasActionRow(state) && tables_->Action(state, token) != 0) return true;
  }
  return false;
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::SimulateShift(std::vector<int32_t>& states, int32_t token) const {
  // Each reduction shortens the stack or replaces its top; the bound only
  // guards against tables that would cycle.
  for (int32_t step = 0; step < 4096; ++step) {
    const GrammarTables::StateRow& row = tables_->States[static_cast<size_t>(states.back())];
    const int32_t action = row.ActionRow < 0 ? row.DefaultAction : tables_->RowAction(row, token);
    if (action > 0) {
      states.push_back(action);
      return true;
    }
    const int32_t rule = -action;
    if (action == 0 || rule == 1) return false;
    const GrammarTables::RuleRow& record = tables_->Rules[static_cast<size_t>(rule)];
    if (states.size() <= record.Length) return false;
    states.resize(states.size() - record.Length);
    states.push_back(tables_->GotoOf(record.GotoBase, record.GotoDefault, record.Nonterminal, states.back()));
  }
  return false;
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::WouldShift(int32_t first, int32_t second) const {
  std::vector<int32_t> states;
  states.reserve(stack_.Count() + 8);
  for (size_t i = 0; i < stack_.Count(); ++i) states.push_back(stack_[i].State);
  if (states.empty()) return false;
  return SimulateShift(states, first) && SimulateShift(states, second);
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::CloseTowards() {
  // Like completing an input cut short, but towards a state that takes the
  // kept token rather than the end of input; the kept token stays pending
  // and is read again once a terminal has been inserted.
  inserting_ = false;
  for (;;) {
    const GrammarTables::StateRow& row = tables_->States[static_cast<size_t>(currentState_)];
    if (row.ActionRow >= 0 && tables_->RowAction(row, closingFor_) != 0) {
      // Taken here: closing is over, the kept token is read next.
      closingFor_ = 0;
      lookahead_ = 0;
      return true;
    }
    if (closingBudget_ <= 0 || stack_.Count() <= 1) return false;
    --closingBudget_;
    if (row.ActionRow < 0) {
      // A state that only reduces: the loop reduces, then reads the kept
      // token, which brings it back here if it is still refused.
      if (row.DefaultAction == -1) return false;
      lookahead_ = 0;
      return true;
    }
    ++completionSteps_;
    const int32_t step = row.CompletionStep;
    if (step > 0) {
      const int32_t target = tables_->RowAction(row, step);
      if (target <= 0) return false;
      currentState_ = target;
      PushInserted(target, step);
      continue;
    }
    for (const int16_t closing : tables_->ClosingTerminals) {
      if (tables_->RowAction(row, closing) != 0) {
        inserting_ = true;
        SetLookahead(closing);
        return true;
      }
    }
    if (step == 0 || stack_.Count() <= static_cast<size_t>(tables_->RuleLength(-step))) return false;
    currentState_ = Reduce(*tables_, -step, tables_->Rules[static_cast<size_t>(-step)]);
  }
}

template <class TValue, class TPosition, class TDerived>
bool ShiftReduceParser<TValue, TPosition, TDerived>::Fail() {
  while (stack_.Count() > 0) PopState();
  return false;
}

template <class TValue, class TPosition, class TDerived>
void ShiftReduceParser<TValue, TPosition, TDerived>::ReportError() {
  // A state without an action row has no list of expected terminals.
  std::vector<std::u16string> expected;
  std::span<const int16_t> entries = tables_->ActionEntries(currentState_);
  expected.reserve(entries.size() / 2);
  for (size_t i = 0; i < entries.size(); i += 2) expected.push_back(TerminalToString(entries[i]));
  provider_->ReportError(expected);
}

template <class TValue, class TPosition, class TDerived>
std::u16string ShiftReduceParser<TValue, TPosition, TDerived>::CharToString(char16_t c) {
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
