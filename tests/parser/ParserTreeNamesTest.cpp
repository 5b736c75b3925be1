// The names of parsed trees: their texts come from the lexer's table of the
// parsing thread, and must stay with the tree wherever it goes.
#include <gtest/gtest.h>

#include <thread>

#include "ParserTestSupport.h"

namespace ParserTesting {
namespace {

// Every kind of name, some longer than the lexer's table keeps, a keyword as a
// method name, an alias and a namespace.
constexpr std::string_view kCode = R"(
namespace App\Sub;
use Other\Thing as Alias;
function helper_with_a_rather_long_name($firstArgument, $second) { return $firstArgument . $second; }
class Widget extends Alias {
  public function list($x) { return $this->items[$x] ?? Alias::make($x) ?? \strlen($x); }
}
$a_variable_name_that_is_longer_than_the_sixty_four_code_units_the_table_keeps = helper_with_a_rather_long_name($a, $B);
)";

const VariableName& FirstVariable(const Parsed& p) {
  auto* statement = NodeCast<ExpressionStmt>(p.Root()->Statements()[0]);
  auto* variable = statement ? NodeCast<DirectVarUse>(statement->Expression()) : nullptr;
  if (!variable) throw std::runtime_error("not a variable statement");
  return variable->VarName();
}

TEST(ParserTreeNamesTest, TreesKeepTheirNamesAfterTheParsingThreadEnds) {
  auto here = ParsePhp(kCode);
  ASSERT_TRUE(here->Root());
  const std::string expected = Print(here->Root());
  for (const char* name : {"helper_with_a_rather_long_name", "$firstArgument", "$B", "Widget",
                           "$a_variable_name_that_is_longer_than_the_sixty_four_code_units_the_table_keeps"}) {
    EXPECT_NE(expected.find(name), std::string::npos) << name;
  }
  std::unique_ptr<Parsed> there;
  std::thread([&] { there = ParsePhp(kCode); }).join();
  ASSERT_TRUE(there->Root());
  // The thread and its table are gone; the tree reads and prints the same.
  EXPECT_EQ(Print(there->Root()), expected);
  EXPECT_EQ(there->Errors.Reported.size(), here->Errors.Reported.size());
}

// The trees of one thread share one text for a name, and keep it when the
// other trees are gone; the case of a variable still tells names apart.
TEST(ParserTreeNamesTest, FilesOfOneThreadShareTheTextsOfTheirNames) {
  auto first = ParsePhp("$sharedAcrossFiles; $x = 1;");
  auto second = ParsePhp("$sharedAcrossFiles; function f() {}");
  auto other = ParsePhp("$SharedAcrossFiles;");
  const VariableName& a = FirstVariable(*first);
  const VariableName& b = FirstVariable(*second);
  EXPECT_EQ(a.Value().data(), b.Value().data());
  EXPECT_FALSE(FirstVariable(*other).Equals(a));
  first.reset();
  EXPECT_EQ(b.Value(), u"sharedAcrossFiles");
}

}  // namespace
}  // namespace ParserTesting
