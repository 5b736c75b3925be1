// Array items, widening through item writes, literals as shapes and destructuring.
#include <gtest/gtest.h>

#include "FlowAnalysisTestSupport.h"

namespace {

using namespace FlowAnalysisTesting;

// Runs small PHP functions to their fixed point and compares the type text of one variable at the
// exit state. Each row gets an analysis of its own, so no type carries over from one to the next.
// Both texts go through Members, which splits at the top level only: "int|string" matches
// "string|int", while "array<int|string>" stays one member and its inner order counts.
struct VarCase {
  const char* Code;  // a function
  const char16_t* Variable;
  const char* Expected;  // at the function's end
};

TEST(FlowArraysTest, ItemWritesWiden) {
  const std::vector<VarCase> cases = {
      {"function f() { $a = null; $a[] = 1; }", u"a", "int[]"},
      // Two array entries, written with their element types joined.
      {"function f() { $a = [1]; $a[] = 'x'; }", u"a", "array<int|string>"},
      {"function f() { $a = [1]; $a[] = 2; }", u"a", "int[]"},
      {"function f() { $o = new Foo; $o[] = 1; }", u"o", "Foo"},
      {"function f($m) { $m[] = 1; }", u"m", "mixed"},
      {"function f() { $a = null; $a[] = [1, 2]; }", u"a", "array[]"},
      {"function f() { $a = []; $a['k'] = 1; }", u"a", "int[]"},
      {"function f() { $a['x']['y'] = 1; }", u"a", "array[]"},
      {"function f() { $a = ['k' => 1]; $x = $a['k']; }", u"x", "int"},
      {"function f() { $a = ['k' => 1, 'j' => 's']; $x = $a['j']; }", u"x", "string"},
      {"function f() { $r = &$a[0]; }", u"a", "array"},
      {"function f() { $a = null; foreach ([1, 2] as $a['k']) { } }", u"a", "int[]|null"},
  };
  for (const VarCase& c : cases) {
    Analysed a = Analyse(c.Code, true);
    EXPECT_EQ(Members(a.AtExit(c.Variable)), Members(c.Expected)) << c.Code;
  }
  // The text above joins both array entries into one "array<int|string>", so the entries are
  // counted in the mask itself.
  Analysed two = Analyse("function f() { $a = [1]; $a[] = 'x'; }", true);
  EXPECT_EQ(two.Ctx().GetArraysFromMask(two.ExitState()->GetVarType(u"a")).Count(), 2);
  // $b keeps the type $a had before the append. Equal masks show that appending an int to an int[]
  // leaves the type as it was, without a second array entry.
  Analysed same = Analyse("function f() { $a = [1]; $b = $a; $a[] = 2; }", true);
  EXPECT_EQ(same.ExitState()->GetVarType(u"a"), same.ExitState()->GetVarType(u"b"));

  // The assignment expression has the type of its value, int, but reading the same key back does
  // not see that write.
  Analysed globals = Analyse("function f() { $GLOBALS['x'] = 5; $y = $GLOBALS['x']; }", true);
  EXPECT_EQ(globals.TypeOf("$GLOBALS['x'] = 5"), "int");
  EXPECT_EQ(globals.AtExit(u"y"), "mixed");  // the tables answer what a global holds
}

// TypeOf looks for an expression by its exact source text, so "[1]" finds the innermost literal of
// "[[[1]]]" and the full text finds the outermost.
TEST(FlowArraysTest, Literals) {
  Analysed a = Analyse("$x = [[[1]]];");
  EXPECT_EQ(a.TypeOf("[[[1]]]"), "array[]");
  EXPECT_EQ(a.TypeOf("[1]"), "int[]");
  Analysed shape = Analyse("$x = ['id' => 1, 'name' => 'n'];");
  EXPECT_EQ(shape.TypeOf("['id' => 1, 'name' => 'n']"), "array{id: int, name: string}");
  Analysed spread = Analyse("$a = [1]; $x = [...$a, 'b'];");
  EXPECT_EQ(Members(spread.TypeOf("[...$a, 'b']")), Members("array<int|string>"));
  Analysed empty = Analyse("$x = [];");
  EXPECT_EQ(empty.TypeOf("[]"), "array");

  // Literals one after another and one inside another, with keys longer and
  // shorter than the earlier ones': each shape holds its own keys only, and
  // an item read by its key finds them.
  Analysed keys = Analyse(
      "function f() { $a = ['first_key' => 1, 'second_key' => 'x', \"tab\\tkey\" => 2.5]; $b = ['k' => true];"
      " $c = ['outer_key' => ['inner_key' => 1], 'n' => null];"
      " $x = $a['second_key']; $y = $a[\"tab\\tkey\"]; $z = $b['k']; $w = $c['outer_key']['inner_key']; }",
      true);
  EXPECT_EQ(keys.TypeOf("['k' => true]"), "array{k: bool}");
  EXPECT_EQ(keys.TypeOf("['inner_key' => 1]"), "array{inner_key: int}");
  EXPECT_EQ(keys.AtExit(u"x"), "string");
  // The key holds an escape sequence in the literal and in the read, so both must come to the same
  // key for float to be found.
  EXPECT_EQ(keys.AtExit(u"y"), "float");
  EXPECT_EQ(keys.AtExit(u"z"), "bool");
  EXPECT_EQ(keys.AtExit(u"w"), "int");
}

// An entry without a key reads the item at its position, and a skipped slot still counts: in [$a,
// , $c] the variable $c reads key 2, a float. Where the shape has no such key, as position 2 of
// {0, k}, the result joins all item types to int|string. A literal such as [1, 'x'] also gives
// int|string for each variable.
TEST(FlowArraysTest, Destructuring) {
  const std::vector<VarCase> cases = {
      {"/** @param array{0: int, k: string} $v */ function f($v) { [$x, 'k' => $y] = $v; }", u"x", "int"},
      {"/** @param array{0: int, k: string} $v */ function f($v) { [$x, 'k' => $y] = $v; }", u"y", "string"},
      {"/** @param array{0: int, 1: string, 2: float} $v */ function f($v) { [$a, , $c] = $v; }", u"c", "float"},
      {"/** @param array{0: int, 1: string, 2: float} $v */ function f($v) { [1 => $b] = $v; }", u"b", "string"},
      {"/** @param array{0: int, k: string} $v */ function f($v) { [, , $z] = $v; }", u"z", "int|string"},
      {"function f() { [[$a, $b], $c] = [[1, 'x'], 2.5]; }", u"a", "int|string"},
      {"function f() { [$a, $b] = [1, 'x']; }", u"a", "int|string"},
      {"function f() { foreach ([[1, 'a']] as [$n, $s]) { $x = $n; } }", u"x", "int|string"},
  };
  for (const VarCase& c : cases) {
    Analysed a = Analyse(c.Code, true);
    EXPECT_EQ(Members(a.AtExit(c.Variable)), Members(c.Expected)) << c.Code;
  }
}

}  // namespace
