// The engine on scripted token streams over the PHP tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>

#include "ScriptedParser.h"
#include "parser/SemanticValueType.h"

namespace Quillon::PHP::Syntax::Testing {
namespace {

const SexprParser::Reduction* FindReduction(const SexprParser& parser, int32_t rule) {
  for (const auto& r : parser.Reductions()) {
    if (r.Rule == rule) return &r;
  }
  return nullptr;
}

TEST(ShiftReduceParserTest, EmptyInputIsAcceptedAfterReducingTheInitialEmptyRule) {
  SexprParser parser;
  ASSERT_TRUE(parser.Run(""));
  EXPECT_TRUE(parser.Provider().Reports().empty());
  ASSERT_FALSE(parser.Reductions().empty());
  // State 0 has no action map: rule 2 runs before any token is read.
  EXPECT_EQ(parser.Reductions()[0].Rule, 2);
  EXPECT_EQ(parser.Reductions()[0].ProviderCalls, 0);
  EXPECT_NE(FindReduction(parser, 3), nullptr);
}

TEST(ShiftReduceParserTest, ReductionPositionsDefaultFromThePositionedSymbols) {
  SexprParser parser;
  // offsets:          0  3 5 7 9 11
  ASSERT_TRUE(parser.Run("if ( $a ) echo 1 ;"));
  struct Case {
    int32_t Rule;
    bool HasPosition;
    Span Position;
  };
  const Span invalid = Span::Invalid();
  for (const Case& c : std::initializer_list<Case>{
           {2, false, invalid},             // empty rule
           {88, false, invalid},            // empty rule
           {534, true, Span(15, 1)},        // scalar -> T_LNUMBER: the token
           {396, true, Span(15, 1)},        // echo_expr_list -> echo_expr: passed through
           {161, true, Span(10, 8)},        // T_ECHO echo_expr_list ';': first to last
           {249, true, Span(0, 18)},        // T_IF ... statement
           {150, true, Span(0, 18)},        // enter_scope if_stmt exit_scope: empty ends skipped
           {87, false, invalid},            // only the last symbol has a position
           {3, false, invalid},             // the start rule
       }) {
    const auto* r = FindReduction(parser, c.Rule);
    ASSERT_NE(r, nullptr) << "rule " << c.Rule;
    EXPECT_EQ(r->HasPosition, c.HasPosition) << "rule " << c.Rule;
    EXPECT_EQ(r->Position, c.Position) << "rule " << c.Rule << ": " << r->Position.ToString();
  }
}

// Rules whose action leaves them to the engine are reduced by the engine
// alone from then on, with the same values and positions as when the action
// is called and does nothing: one-symbol rules pass $1 up, the others give an
// empty value, with or without a position.
TEST(ShiftReduceParserTest, RulesLeftToTheEngineGiveTheSameResultWithoutTheirAction) {
  for (const std::string script : {
           "if ( $a ) echo 1 ; else { $b = $c ?? f ( $d , 2 ) ; }",
           "echo $a -> b -> c , ( $d + 1 ) * 2 ; $x += clone $y ;",
           "function f ( ) { } echo 1 ;",
           "echo 1 + ; echo $a ; { $b ; ",  // recovery, then completion at the end
       }) {
    SexprParser called;
    SexprParser defaulted;
    defaulted.DefaultUnhandledRules = true;
    // Twice on one engine: what it has learnt in the first parse holds in the second.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(called.Run(script), defaulted.Run(script)) << script;
      EXPECT_EQ(defaulted.Result(), called.Result()) << script;
      EXPECT_EQ(defaulted.Provider().Reports().size(), called.Provider().Reports().size()) << script;
      // The actions that do something run at the same points, with the same
      // positions and states.
      auto own = [&](const SexprParser& p) {
        std::vector<SexprParser::Reduction> kept;
        for (const auto& r : p.Reductions()) {
          if (!defaulted.LeftToEngine().contains(r.Rule)) kept.push_back(r);
        }
        return kept;
      };
      const auto expected = own(called);
      const auto actual = own(defaulted);
      ASSERT_EQ(actual.size(), expected.size()) << script;
      for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Rule, expected[i].Rule) << script << " #" << i;
        EXPECT_EQ(actual[i].Position, expected[i].Position) << script << " rule " << actual[i].Rule;
        EXPECT_EQ(actual[i].HasPosition, expected[i].HasPosition) << script << " rule " << actual[i].Rule;
        EXPECT_EQ(actual[i].State, expected[i].State) << script << " rule " << actual[i].Rule;
      }
    }
    ASSERT_FALSE(defaulted.LeftToEngine().empty());
    for (const auto& [rule, calls] : defaulted.LeftToEngine()) EXPECT_EQ(calls, 1) << script << " rule " << rule;
  }
}

// No state on the stack takes the error token at the end of this input: the
// engine finishes the input itself (here a '}' for the function body) after
// the one report, and the function spans up to the end of input.
TEST(ShiftReduceParserTest, EndOfInputNoStateTakesIsCompletedAfterOneReport) {
  SexprParser parser;
  const std::string script = "function f ( ) { $a ;";
  EXPECT_TRUE(parser.Run(script));
  ASSERT_EQ(parser.Provider().Reports().size(), 1u);
  // At the end of input, past the last token.
  const int32_t end = static_cast<int32_t>(script.size()) + 1;
  EXPECT_EQ(parser.Provider().Reports()[0].At.Start, end);
  EXPECT_GT(parser.CompletionSteps(), 0);
  const auto* function = FindReduction(parser, 190);
  ASSERT_NE(function, nullptr);
  EXPECT_TRUE(function->HasPosition);
  EXPECT_EQ(function->Position, Span::FromBounds(0, end));
  EXPECT_NE(FindReduction(parser, 3), nullptr);
}

// Completion is bounded: when its steps run out, the parse fails as it did
// before there was completion, emptying the stack.
TEST(ShiftReduceParserTest, CompletionThatRunsOutOfStepsFails) {
  SexprParser parser;
  parser.SetCompletionLimit(0);
  EXPECT_FALSE(parser.Run("function f ( ) { $a ;"));
  EXPECT_EQ(parser.Provider().Reports().size(), 1u);
  EXPECT_EQ(parser.StateStackDepth(), 0u);
  EXPECT_GT(parser.RecoveryCount(), 0);
  parser.SetCompletionLimit(1);  // the '}' alone
  EXPECT_TRUE(parser.Run("function f ( ) { $a ;"));
  EXPECT_EQ(parser.CompletionSteps(), 1);
}

TEST(ShiftReduceParserTest, ReportListsTheExpectedTerminalsOfTheFailingState) {
  SexprParser parser;
  EXPECT_TRUE(parser.Run("echo 1 2 ;"));
  ASSERT_EQ(parser.Provider().Reports().size(), 1u);
  const auto& report = parser.Provider().Reports()[0];
  EXPECT_EQ(report.At.Start, 7);
  auto has = [&](const char16_t* name) {
    return std::find(report.Expected.begin(), report.Expected.end(), name) != report.Expected.end();
  };
  EXPECT_TRUE(has(u"T_ERROR"));
  EXPECT_TRUE(has(u"';'"));
  EXPECT_TRUE(has(u"','"));
  EXPECT_TRUE(has(u"'+'"));
  EXPECT_FALSE(has(u"T_LNUMBER"));
}

struct ReportCase {
  const char* Script;
  bool Yyerrok;
  size_t Reports;
};

class RecoveringTest : public ::testing::TestWithParam<ReportCase> {};

// A second error is reported only once an error rule has called yyerrok or
// more than five tokens have been shifted since the first.
TEST_P(RecoveringTest, SecondErrorIsReportedOnlyAfterYyerrokOrSixTokens) {
  SexprParser parser;
  parser.ErrorRulesCallYyerrok = GetParam().Yyerrok;
  EXPECT_TRUE(parser.Run(GetParam().Script));
  EXPECT_EQ(parser.Provider().Reports().size(), GetParam().Reports);
}

INSTANTIATE_TEST_SUITE_P(Engine, RecoveringTest,
                         ::testing::Values(ReportCase{"$a = 1 $b = 2 $c = 3 ;", false, 1},
                                           ReportCase{"$a = 1 $b = 2 $c = 3 ;", true, 2},
                                           ReportCase{"$a = 1 $b = 2 + 3 $c ;", false, 1},      // five tokens
                                           ReportCase{"$a = 1 $b = 2 + 3 + 4 $c ;", false, 2}  // six tokens
                                           ));

TEST(ShiftReduceParserTest, ProviderIsAskedAgainAtTheEndWheneverTheLookaheadIsConsumed) {
  for (const char* script : {"", "echo 1 ;"}) {
    SexprParser parser;
    ASSERT_TRUE(parser.Run(script));
    // Once when the statement list ends, once more after reducing the start
    // rule: the end of input is not remembered as a lookahead.
    EXPECT_EQ(parser.Provider().CallsAtEnd(), 2) << script;
  }
}

struct RecoveryCase {
  const char* Script;
  bool Accepted;
  size_t Reports;
  const char* Result;
};

class RecoveryTest : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(RecoveryTest, ErrorRulesEndRecoveryAndTheKeptTokenIsTriedAgain) {
  SexprParser parser;
  EXPECT_EQ(parser.Run(GetParam().Script), GetParam().Accepted);
  EXPECT_EQ(parser.Provider().Reports().size(), GetParam().Reports);
  if (GetParam().Accepted) {
    EXPECT_EQ(parser.Result(), GetParam().Result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, RecoveryTest,
    ::testing::Values(
        RecoveryCase{"$a = 1 $b = 2 ;", true, 1, "(= $a 1) <error>; (= $b 2);"},
        RecoveryCase{"echo $a $b ;", true, 1, "(echo $a <error>); $b;"},
        RecoveryCase{"$a -> ;", true, 1, "$a-><error>;"},
        // Unclosed blocks are closed one after the other by their error rule.
        RecoveryCase{"{ { $a", true, 3, "{{$a <error>; <error>} <error>}"},
        // A token from the provider that is the error token is taken as such.
        RecoveryCase{"$a <error> $b ;", true, 0, "$a <error>; $b;"},
        // Nothing takes the error token at the end: the input is completed.
        RecoveryCase{"function f ( ) { $a ;", true, 1, ""},
        RecoveryCase{"echo ( 1 + ( 2", true, 1, "(echo (+ 1 2));"},
        // Once recovery is over and input is shifted again, a later error is
        // reported again and recovered from the same way.
        RecoveryCase{"$a = 1 $b = 2 ; $c = 3 ; $d = 4 $e = 5 ;", true, 2,
                     "(= $a 1) <error>; (= $b 2); (= $c 3); (= $d 4) <error>; (= $e 5);"}));

// Recovery never skips input to find a place to go on: it feeds the error
// token and tries the offending token again, because the tokens a skipping
// rule would drop (';', '}', ')') are the ones that keep the structure in
// step. Only when no state on the stack can take the error token is the
// offending token dropped, so one stray token still gives a tree; the end of
// input cannot be dropped, and there the input is completed.
INSTANTIATE_TEST_SUITE_P(
    StrayTokens, RecoveryTest,
    ::testing::Values(
        // Reported at ')' when found and again after the error rule's yyerrok.
        RecoveryCase{"$a = 1 )", true, 2, "(= $a 1) <error>;"},
        RecoveryCase{"$a = 1 ) $b = 2 ;", true, 2, "(= $a 1) <error>; (= $b 2);"},
        RecoveryCase{"$a = 1 ) ) ) $b ;", true, 2, "(= $a 1) <error>; $b;"},
        RecoveryCase{") echo 1 ;", true, 1, "(echo 1);"},
        // '}' is not skipped over: it still closes the block.
        RecoveryCase{"{ $a -> } echo 1 ;", true, 2, "{$a-><error> <error>;} (echo 1);"}));

TEST(ShiftReduceParserTest, ReusedEngineDoesNotCarryStateIntoTheNextParse) {
  SexprParser parser;
  parser.SetCompletionLimit(0);
  EXPECT_FALSE(parser.Run("function f ( ) { $a ;"));
  EXPECT_TRUE(parser.RunWithoutInitialize("echo 1 ;"));
  EXPECT_TRUE(parser.Provider().Reports().empty());
  EXPECT_EQ(parser.Result(), "(echo 1);");
  EXPECT_EQ(parser.StateStackDepth(), 2u);
}

TEST(ShiftReduceParserTest, CharToStringEscapesControlCharacters) {
  struct Case {
    char16_t C;
    const char16_t* Text;
  };
  for (const Case& c : std::initializer_list<Case>{{0, u"'\\0'"},
                                                   {7, u"'\\a'"},
                                                   {8, u"'\\b'"},
                                                   {9, u"'\\t'"},
                                                   {10, u"'\\n'"},
                                                   {11, u"'\\v'"},
                                                   {12, u"'\\f'"},
                                                   {13, u"'\\r'"},
                                                   {1, u"'\x01'"},
                                                   {14, u"'\x0e'"},
                                                   {';', u"';'"},
                                                   {u'\u00e9', u"'\u00e9'"}}) {
    EXPECT_EQ(SexprParser::CharToString(c.C), c.Text) << static_cast<int>(c.C);
  }
}

// Values that stand for tree nodes: the test watches which of them are alive.
using NodePtr = std::shared_ptr<int>;

class NodeProvider : public ITokenProvider<NodePtr, Span> {
 public:
  NodeProvider(std::vector<ScriptToken> tokens, std::vector<std::weak_ptr<int>>& made)
      : tokens_(std::move(tokens)), made_(made) {}
  Tokens GetNextToken() override {
    if (next_ >= tokens_.size()) {
      value_ = nullptr;
      return Tokens::END;
    }
    position_ = tokens_[next_].Position;
    value_ = std::make_shared<int>(0);
    made_.push_back(value_);
    return static_cast<Tokens>(tokens_[next_++].Kind);
  }
  const NodePtr& TokenValue() const override { return value_; }
  Span TokenPosition() const override { return position_; }
  std::u16string_view TokenTextSpan() const override { return {}; }
  TokenSourceSlice TokenSource() const override { return {}; }
  std::shared_ptr<IDocBlock> DocComment() const override { return nullptr; }
  void ReportError(std::span<const std::u16string>) override {}

 private:
  std::vector<ScriptToken> tokens_;
  std::vector<std::weak_ptr<int>>& made_;
  size_t next_ = 0;
  NodePtr value_;
  Span position_;
};

class NodeParser : public ShiftReduceParser<NodePtr, Span> {
 public:
  NodeParser() : ShiftReduceParser(&PhpGrammar::Tables(), Span::Invalid()) {}

  bool Run(const std::string& script) {
    provider_ = std::make_unique<NodeProvider>(Tokenize(script), Made);
    SetTokenProvider(provider_.get());
    return Parse();
  }
  void Clear() {
    Initialize();
    provider_.reset();
  }
  void LimitCompletion(int32_t steps) { SetCompletionLimit(steps); }
  size_t Alive() const {
    return static_cast<size_t>(std::count_if(Made.begin(), Made.end(), [](const auto& w) { return !w.expired(); }));
  }

  std::vector<std::weak_ptr<int>> Made;
  int32_t ThrowAtRule = 0;

 protected:
  void DoAction(int32_t rule) override {
    if (rule == ThrowAtRule) throw std::runtime_error("cancelled");
    // Every reduction makes a node, as the real actions do.
    CurrentValue() = std::make_shared<int>(rule);
    Made.push_back(CurrentValue());
  }
  Span CombinePositions(const Span& first, const Span& last) override { return Span::FromBounds(first.Start, last.End()); }
  std::u16string TerminalToString(int32_t terminal) override { return Platform::Ascii(std::to_string(terminal)); }

 private:
  std::unique_ptr<NodeProvider> provider_;
};

TEST(ShiftReduceParserTest, ClearingLeavesNoValueOfAnEarlierParseAlive) {
  {
    // An action that throws (a cancelled parse) leaves nodes on the stack
    // until the parser is cleared.
    NodeParser parser;
    parser.ThrowAtRule = 161;
    EXPECT_THROW(parser.Run("$a = f ( $b , [ $c ] ) ; echo $d + 1 ;"), std::runtime_error);
    EXPECT_GT(parser.Alive(), 0u);
    parser.Clear();
    EXPECT_EQ(parser.Alive(), 0u);
  }
  {
    // A failed parse pops everything, emptying each value as it goes.
    NodeParser parser;
    parser.LimitCompletion(0);
    EXPECT_FALSE(parser.Run("function f ( ) { $a = [ 1 , 2 ] ;"));
    EXPECT_EQ(parser.Alive(), 0u);
    parser.Clear();
    EXPECT_EQ(parser.Alive(), 0u);
  }
  {
    // A parse that is started again on a used parser starts on empty stacks.
    NodeParser parser;
    parser.ThrowAtRule = 164;
    EXPECT_THROW(parser.Run("$a = [ $b , $c ] ;"), std::runtime_error);
    EXPECT_GT(parser.Alive(), 0u);
    const size_t firstParse = parser.Made.size();
    parser.ThrowAtRule = 0;
    EXPECT_TRUE(parser.Run("echo 1 ;"));
    for (size_t i = 0; i < firstParse; ++i) EXPECT_TRUE(parser.Made[i].expired()) << i;
    parser.Clear();
    EXPECT_EQ(parser.Alive(), 0u);
  }
}

// A fold over the parser's own values: the plain ones (a borrowed node,
// numbers, a view, a flag) are emptied in the loop, the counted ones (an
// owned string, a value with the record) are let go of, wherever they stand
// among the popped items; the lowest item, which takes the result, and the
// items below are left alone.
TEST(ShiftReduceParserTest, FoldEmptiesPoppedValuesAndReleasesWhatTheyHold) {
  using Stack = ParserStack<SemanticValueType, Span>;
  static const int node = 0;
  const std::u16string text = u"text";
  auto owned = std::make_shared<const std::u16string>(u"owned");
  auto owner = std::make_shared<int>(0);
  enum class Kind { Plain, Owned, WithRecord };
  auto push = [&](Stack& stack, Kind kind) {
    SemanticValueType& v = stack.PushSlot(1, true, Span(0, 1)).Value;
    v.AssignBorrowed(42, ObjectRef::Borrowed(&node, ValueObjectKind::Node), 3, text);
    if (kind == Kind::Owned) v.SetString(owned);
    if (kind == Kind::WithRecord) v.AttachReadOnlyMemory_Char(TextMemory{owner, text});
  };
  auto isEmpty = [](const SemanticValueType& v) {
    return !v.Object() && !v.Object2() && v.Long() == 0 && v.Flag() == 0 && v.MemoryView().empty() &&
           v.ReadOnlyMemory_Char().Owner == nullptr;
  };
  const std::vector<std::vector<Kind>> cases = {
      {Kind::Plain, Kind::Plain, Kind::Plain},
      {Kind::Plain, Kind::Owned, Kind::Plain, Kind::WithRecord},
      {Kind::Plain, Kind::Plain, Kind::Plain, Kind::Owned},
      {Kind::Plain, Kind::WithRecord, Kind::Owned, Kind::Plain},
      {Kind::Owned, Kind::Plain},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    Stack stack;
    push(stack, Kind::Owned);  // below the fold
    for (const Kind kind : cases[c]) push(stack, kind);
    const size_t n = cases[c].size();
    const SemanticValueType& lowest = stack.Fold(n).Value;
    EXPECT_EQ(stack.Count(), 2u) << c;
    EXPECT_EQ(&lowest, &stack.Top().Value) << c;
    // The lowest keeps its value; the one below too.
    EXPECT_EQ(lowest.Long(), 42) << c;
    EXPECT_NE(lowest.Object().Get(), nullptr) << c;
    EXPECT_NE(stack[0].Value.String(), nullptr) << c;
    for (size_t i = 2; i < n + 1; ++i) EXPECT_TRUE(isEmpty(stack[i].Value)) << c << " item " << i;
    // What is still counted: the item below, and the lowest when it owns it.
    const long expected = 2 + (cases[c][0] == Kind::Owned ? 1 : 0);
    EXPECT_EQ(owned.use_count(), expected) << c;
    EXPECT_EQ(owner.use_count(), 1 + (cases[c][0] == Kind::WithRecord ? 1 : 0)) << c;
  }
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(ShiftReduceParserTest, StackGrowsForDeepNesting) {
  SexprParser parser;
  std::string script;
  for (int i = 0; i < 200; ++i) script += "( ";
  script += "1";
  for (int i = 0; i < 200; ++i) script += " )";
  script += " ;";
  ASSERT_TRUE(parser.Run(script));
  EXPECT_TRUE(parser.Provider().Reports().empty());
  EXPECT_EQ(parser.Result(), "1;");
  EXPECT_GE(parser.ValueStackCapacity(), 256u);
}

// The tables are built once, on first use, whichever thread comes first.
TEST(ShiftReduceParserTest, ParsersOnManyThreadsShareTheTables) {
  std::vector<std::string> results(8);
  {
    std::vector<std::jthread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
      threads.emplace_back([&results, i] {
        SexprParser parser;
        for (int k = 0; k < 20; ++k) parser.Run("$a = 1 + 2 * $b ; echo $a , $b ;");
        results[i] = parser.Result();
      });
    }
  }
  for (const auto& r : results) EXPECT_EQ(r, "(= $a (+ 1 (* 2 $b))); (echo $a $b);");
}

class NoTablesParser : public ShiftReduceParser<int, Span> {
 public:
  NoTablesParser() : ShiftReduceParser(nullptr) {}

 protected:
  void DoAction(int32_t) override {}
  Span CombinePositions(const Span& a, const Span&) override { return a; }
  std::u16string TerminalToString(int32_t) override { return {}; }
};

TEST(ShiftReduceParserTest, MissingTablesOrProviderAreErrors) {
  EXPECT_THROW(NoTablesParser{}, Platform::InvalidOperationException);
  SexprParser parser;
  EXPECT_THROW(parser.ParseWithoutProvider(), Platform::InvalidOperationException);
}

}  // namespace
}  // namespace Quillon::PHP::Syntax::Testing
