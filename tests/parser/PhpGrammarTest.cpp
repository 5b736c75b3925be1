// How the PHP tables group and accept token streams: precedence and
// associativity, the dangling else, and the conflicts the tables settle.
#include <gtest/gtest.h>

#include "ScriptedParser.h"

namespace Quillon::PHP::Syntax::Testing {
namespace {

struct GroupingCase {
  const char* Script;
  const char* Expected;
};

class GroupingTest : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(GroupingTest, GroupsAsTheOperatorLevelsSay) {
  SexprParser parser;
  ASSERT_TRUE(parser.Run(GetParam().Script));
  EXPECT_TRUE(parser.Provider().Reports().empty());
  EXPECT_EQ(parser.Result(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Operators, GroupingTest,
    ::testing::Values(
        GroupingCase{"$a ? $b : $c ? $d : $e ;", "(? (? $a $b $c) $d $e);"},
        GroupingCase{"$a ?? $b ?? $c ;", "(?? $a (?? $b $c));"},
        // Equality and comparison chains are accepted and nest to the right.
        GroupingCase{"$a == $b == $c ;", "(== $a (== $b $c));"},
        GroupingCase{"$a === $b != $c ;", "(=== $a (!= $b $c));"},
        GroupingCase{"$a < $b <= $c ;", "(< $a (<= $b $c));"},
        GroupingCase{"$a == $b < $c ;", "(== $a (< $b $c));"},
        GroupingCase{"- $a ** $b ;", "(neg (** $a $b));"},
        GroupingCase{"- 2 ** 2 ;", "(neg (** 2 2));"},
        GroupingCase{"$a ** $b ** $c ;", "(** $a (** $b $c));"},
        GroupingCase{"- $a * $b ;", "(* (neg $a) $b);"},
        GroupingCase{"$a - $b - $c ;", "(- (- $a $b) $c);"},
        GroupingCase{"$a + $b * $c ;", "(+ $a (* $b $c));"},
        GroupingCase{"$a . $b + $c ;", "(. $a (+ $b $c));"},
        GroupingCase{"$a |> $b . $c ;", "(|> $a (. $b $c));"},
        GroupingCase{"! $a instanceof B ;", "(! (instanceof $a B));"},
        GroupingCase{"- $a instanceof B ;", "(instanceof (neg $a) B);"},
        GroupingCase{"(int) $a instanceof B ;", "(instanceof ((int) $a) B);"},
        GroupingCase{"@ $a + $b ;", "(+ (@ $a) $b);"},
        GroupingCase{"print $a and $b ;", "(and (print $a) $b);"},
        GroupingCase{"$a = $b and $c ;", "(and (= $a $b) $c);"},
        GroupingCase{"$a = $b = 1 ;", "(= $a (= $b 1));"},
        GroupingCase{"$a += $b ?? $c ;", "(+= $a (?? $b $c));"},
        GroupingCase{"$a && $b || $c ;", "(|| (&& $a $b) $c);"},
        GroupingCase{"$a or $b xor $c and $d ;", "(or $a (xor $b (and $c $d)));"},
        GroupingCase{"throw $a or $b ;", "(throw (or $a $b));"},
        GroupingCase{"include $a or $b ;", "(include (or $a $b));"},
        GroupingCase{"yield $a => $b ;", "(yield $a => $b);"},
        GroupingCase{"clone $a + 1 ;", "(+ (clone $a) 1);"},
        GroupingCase{"clone $a ** 2 ;", "(** (clone $a) 2);"},
        // A dangling else belongs to the nearest if.
        GroupingCase{"if ( $a ) if ( $b ) f ( ) ; else g ( ) ;", "(if $a (else (if $b f();) g();))"}));

TEST(PhpGrammarTest, LeftSideOfAnAssignmentMustBeAVariable) {
  SexprParser parser;
  EXPECT_TRUE(parser.Run("1 + 2 = 3 ;"));
  // At the '=', once when found and once more when it is tried again after the error rule.
  ASSERT_EQ(parser.Provider().Reports().size(), 2u);
  EXPECT_EQ(parser.Provider().Reports()[0].At.Start, 6);
  EXPECT_EQ(parser.Provider().Reports()[1].At.Start, 6);
  EXPECT_EQ(parser.Result(), "(+ 1 2) <error>; 3;");
}

// Every action left in the state after "clone expr" is the same reduction
// (clone binds tighter than any infix operator), so the state has only a
// default action and reduces without reading a token.
TEST(PhpGrammarTest, StateAfterCloneExprHasOnlyTheDefaultReduction) {
  SexprParser parser;
  ASSERT_TRUE(parser.Run("clone $a ;"));
  bool seen = false;
  for (const auto& r : parser.Reductions()) {
    if (r.Rule != 417) continue;
    seen = true;
    EXPECT_FALSE(parser.PhpTables().HasActionRow(r.State));
    EXPECT_EQ(parser.PhpTables().DefaultAction(r.State), -417);
  }
  EXPECT_TRUE(seen);
}

// The one reduce/reduce conflict: T_AS after a T_STRING in a trait adaptation
// goes to identifier, so the alias parses; a use declaration's alias still works.
TEST(PhpGrammarTest, AsAfterAMethodNameInATraitAdaptationIsAnAlias) {
  for (const char* script : {"class C { use T { foo as bar ; } }", "class C { use T { foo as protected ; } }",
                             "class C { use T { A :: foo as bar ; } }", "use A \\ B as C ;"}) {
    SexprParser parser;
    EXPECT_TRUE(parser.Run(script)) << script;
    EXPECT_TRUE(parser.Provider().Reports().empty()) << script;
  }
}

// Keywords name methods, class constants and enum cases.
TEST(PhpGrammarTest, KeywordsServeAsMemberNames) {
  for (const char* script : {"class C { function list ( ) { } }", "enum E { case default ; }", "A :: class ;",
                             "A :: new ( ) ;", "class C { const if = 1 ; }"}) {
    SexprParser parser;
    EXPECT_TRUE(parser.Run(script)) << script;
    EXPECT_TRUE(parser.Provider().Reports().empty()) << script;
  }
}

}  // namespace
}  // namespace Quillon::PHP::Syntax::Testing
