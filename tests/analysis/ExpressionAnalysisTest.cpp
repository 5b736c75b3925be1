// Expression typing after the worklist reached its fixed point: snippets, the
// type text of one expression (or of a variable at the end), compared as sets
// of union members.
#include <gtest/gtest.h>

#include "FlowAnalysisTestSupport.h"

namespace {

using namespace FlowAnalysisTesting;

// One row of the typing tables: the snippet, the expression to look up in it, and the type text it
// must get.
struct Case {
  const char* Code;
  const char* Probe;     // an expression as written, its last occurrence
  const char* Expected;  // a type text; union order does not matter
};

// Runs a table of snippets made of plain statements; tests whose snippet declares a function pass
// true as the second argument of Analyse instead. The options hold for the whole table, so a group
// that needs other settings gets its own call.
void Check(const std::vector<Case>& cases, Options options = {}) {
  for (const Case& c : cases) {
    // A new analysis for each row keeps types and variables of one snippet out of the next.
    Analysed a = Analyse(c.Code, false, options);
    // Members splits both texts into sets, so "string|int" equals "int|string". EXPECT lets the
    // remaining rows run after a mismatch, and the message names the row.
    EXPECT_EQ(Members(a.TypeOf(c.Probe)), Members(c.Expected)) << c.Code << "  probe " << c.Probe;
  }
}

TEST(ExpressionAnalysisTest, LiteralsAndConstants) {
  // A string literal whose text is numeric also carries the number type: '42' adds int, while '
  // 1e3 ', '.5' and '5.' add float, with blanks allowed at both ends. Twenty nines do not fit a
  // 64-bit integer, so that string adds float, not int. Hexadecimal, digit separators, NaN and INF
  // are not numeric strings in PHP. A leading backslash still names the constant false, but
  // Foo\true is some other constant and stays mixed.
  Check({
      {"$x = '42';", "'42'", "string|int"},
      {"$x = ' 4.5 ';", "' 4.5 '", "string|float"},
      {"$x = '0x1A';", "'0x1A'", "string"},
      {"$x = 'NaN';", "'NaN'", "string"},
      {"$x = 'INF';", "'INF'", "string"},
      {"$x = '1_000';", "'1_000'", "string"},
      {"$x = ' 1e3 ';", "' 1e3 '", "string|float"},
      {"$x = '.5';", "'.5'", "string|float"},
      {"$x = '5.';", "'5.'", "string|float"},
      {"$x = '99999999999999999999';", "'99999999999999999999'", "string|float"},
      {"$x = TRUE;", "TRUE", "bool"},
      {"$x = \\false;", "\\false", "bool"},
      {"$x = NULL;", "NULL", "null"},
      {"$x = Foo\\true;", "Foo\\true", "mixed"},
      {"$x = 1.5;", "1.5", "float"},
  });
  Options strict;
  strict.Strict = true;
  // Under strict typing a numeric string is not accepted as a number, so the same two literals
  // lose their int and float members.
  Check({{"$x = '42';", "'42'", "string"}, {"$x = ' 4.5 ';", "' 4.5 '", "string"}}, strict);
}

TEST(ExpressionAnalysisTest, Operators) {
  Check({
      {"$x = 1 + 2;", "1 + 2", "int"},
      {"$x = 1 + 2.5;", "1 + 2.5", "int|float"},
      {"$x = [1] + [2];", "[1] + [2]", "int[]"},
      {"$x = 'a' + 'b';", "'a' + 'b'", "mixed"},
      {"$x = 'a' - 'b';", "'a' - 'b'", "int|float"},
      {"$x = 4 / 2;", "4 / 2", "int|float"},
      {"$x = 2 ** -1;", "2 ** -1", "int|float"},
      {"$x = 1.5 / 2.5;", "1.5 / 2.5", "float"},
      {"$x = 5 % 2;", "5 % 2", "int"},
      {"$x = 1 << 2;", "1 << 2", "int"},
      {"$x = 1 <=> 2;", "1 <=> 2", "int"},
      {"$x = 'a' | 'b';", "'a' | 'b'", "int|string"},
      {"$x = 1 | 2;", "1 | 2", "int"},
      {"$x = 'a' . 1;", "'a' . 1", "string"},
      {"$x = 1 < 2;", "1 < 2", "bool"},
      {"$x = !true;", "!true", "bool"},
      {"$x = print 'x';", "print 'x'", "int"},
      {"$x = -'5';", "-'5'", "int"},
      {"$x = -$u;", "-$u", "int|float"},
      {"$x = (int) '1';", "(int) '1'", "int"},
      {"$x = (float) 1;", "(float) 1", "float"},
      {"$x = (string) 1;", "(string) 1", "string"},
      {"$x = (array) 1;", "(array) 1", "array"},
      {"$x = (object) [];", "(object) []", "object"},
      {"$x = (bool) 1;", "(bool) 1", "bool"},
      {"$u = f(); $x = @$u;", "@$u", "mixed"},
      {"$c = 1; $x = $c ? 1 : 'a';", "$c ? 1 : 'a'", "int|string"},
      {"$c = f(); $x = $c ?: 'd';", "$c ?: 'd'", "mixed"},
      {"$c = rand() ? null : 1; $x = $c ?: 'd';", "$c ?: 'd'", "null|int|string"},
      {"$a = rand() ? null : 's'; $x = $a ?? 'x';", "$a ?? 'x'", "string"},
      {"$x = match (1) { 1 => 'a', 2 => 3 };", "match (1) { 1 => 'a', 2 => 3 }", "string|int"},
      {"$s = 'a'; $s++; $x = $s;", "$x", "string"},
      {"$f = 1.5; $f--; $x = $f;", "$x", "int|float"},
      {"$i = 1; $y = $i++; $x = $i;", "$i++", "int"},
      {"$o = new Foo; $x = clone $o;", "clone $o", "Foo"},
      {"$x = clone $u;", "clone $u", "object"},
  });
}

// Checks the value the analysis leaves on an expression, apart from its type. A wrong value is
// worse than none, so several rows pin down where the answer must stay unknown.
TEST(ExpressionAnalysisTest, ConstantValuesOfOperators) {
  struct ValueCase {
    const char* Code;
    const char* Probe;
    const char* Value;  // "?" for unknown
  };
  // Turns a value into comparable text. No row expects "other", so a value of a kind not handled
  // here fails its row instead of passing unnoticed.
  auto text = [](const Quillon::PHP::ControlFlow::Analysis::Helpers::ValueRef& v) -> std::string {
    using Kind = Quillon::PHP::ControlFlow::Analysis::Helpers::ConstantValue::Kind;
    using EV = Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue;
    // Unknown and PHP's null are different answers, and null is the empty pointer. Both are dealt
    // with before GetKind, which needs a real object.
    if (EV::IsUnknown(v)) return "?";
    if (!v) return "null";
    switch (v->GetKind()) {
      case Kind::Bool: return v->BoolValue() ? "true" : "false";
      case Kind::Int32:
      case Kind::Int64: return std::to_string(v->IntValue());
      case Kind::String: return "'" + FlowTesting::U8(v->StringValue()) + "'";
      default: return "other";
    }
  };
  const std::string twenty(20, 'a');
  // Equality folds on shared value objects: both sides of 1 == 1 hold the same one, but 5 is made
  // anew at each request, so 5 == 5 stays unknown. Two different objects prove nothing either, so
  // 1 == 2 is unknown too. Identity can also be decided by type: 1 === null is false, while 1 ===
  // 2 has equal types and stays open. For && and || one deciding operand is enough: false && $u is
  // false, but $u && true still depends on $u.
  const std::vector<ValueCase> cases = {
      {"$x = !true;", "!true", "false"},
      {"$x = print 'x';", "print 'x'", "1"},
      {"$x = (unset) $u;", "(unset) $u", "null"},
      {"$x = true == true;", "true == true", "true"},
      {"$x = 1 == 1;", "1 == 1", "true"},
      {"$x = 5 == 5;", "5 == 5", "?"},
      {"$x = 1 == 2;", "1 == 2", "?"},
      {"$x = null != null;", "null != null", "false"},
      {"$x = 'ab' . 'cd';", "'ab' . 'cd'", "'abcd'"},
      {"$x = 'ab' . $u;", "'ab' . $u", "?"},
      {"$x = 'ab' . 2.5;", "'ab' . 2.5", "?"},
      {"$x = !'0';", "!'0'", "true"},
      {"$x = @'a';", "@'a'", "'a'"},
      {"$x = -'1';", "-'1'", "?"},
      {"$x = false && $u;", "false && $u", "false"},
      {"$x = $u || true;", "$u || true", "true"},
      {"$x = $u && true;", "$u && true", "?"},
      {"$x = 1 === null;", "1 === null", "false"},
      {"$x = 1 !== 'a';", "1 !== 'a'", "true"},
      {"$x = 1 === 2;", "1 === 2", "?"},
  };
  for (const ValueCase& c : cases) {
    Analysed a = Analyse(c.Code);
    auto* e = a.Find(c.Probe);
    // Stops the test when the probe is not in the tree, since GetValue below needs an expression.
    ASSERT_NE(e, nullptr) << c.Code;
    EXPECT_EQ(text(Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue::GetValue(e)), c.Value) << c.Code;
  }
  // Two strings of 20 characters would join to 40, and that result is not kept, though 'ab' . 'cd'
  // above is folded to 4 characters.
  Analysed longer = Analyse("$x = '" + twenty + "' . '" + twenty + "';");
  EXPECT_EQ(text(Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue::GetValue(
                longer.Find("'" + twenty + "' . '" + twenty + "'"))),
            "?");
  // With this option __DIR__ has a value, which is /a/b in these tests. The joined path has 62
  // characters and is still folded, so the length that stopped the 40-character string does not
  // stop a path built on __DIR__.
  Options pseudo;
  pseudo.PseudoConstants = true;
  const std::string path = "/long/path/to/some/file/that/is/longer/than/thirty-two.php";
  Analysed dir = Analyse("$x = __DIR__ . '" + path + "';", false, pseudo);
  EXPECT_EQ(text(Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue::GetValue(
                dir.Find("__DIR__ . '" + path + "'"))),
            "'/a/b" + path + "'");
}

TEST(ExpressionAnalysisTest, VariablesAndAssignments) {
  struct VarCase {
    const char* Code;
    const char16_t* Variable;
    const char* Expected;
  };
  const std::vector<VarCase> cases = {
      {"function f() { ${'a'} = 1; return $a; }", u"a", "int"},
      {"function f() { $a = 'x'; $a .= 'y'; $a = 1; $a .= 'x'; }", u"a", "string"},
      {"function f(?int $a) { $a ?" "?= 1; }", u"a", "int"},
      {"function f(?int $a) { $a %= 2; }", u"a", "int"},
      {"function f() { $a = 1; $a /= 2; }", u"a", "int|float"},
      {"function f() { $a = 2; $a **= -1; }", u"a", "int|float"},
      {"function f() { $a = 1; $a += 1.5; }", u"a", "int|float"},
      {"function f() { $a = 1; $a |= 2; }", u"a", "int"},
      {"function f() { $b = 1; $a = &$b; }", u"a", "int"},
      {"function f() { $a = 1; unset($a); }", u"a", "void"},
      {"function f() { static $n = 0; $n = 'x'; }", u"n", "string"},
      {"function f() { list($a, $b) = [1, 'x']; }", u"b", "int|string"},
  };
  for (const VarCase& c : cases) {
    Analysed a = Analyse(c.Code, true);
    EXPECT_EQ(Members(a.AtExit(c.Variable)), Members(c.Expected)) << c.Code;
  }

  Analysed unset = Analyse("function f() { $a = 1; unset($a); }", true);
  // The row above checks the empty type after unset; this checks the separate flag that says
  // whether the variable has been assigned.
  EXPECT_FALSE(unset.InitializedAtExit(u"a"));

  // Writing through $$n may hit any variable, so $b has to count as initialized although nothing
  // assigns it by name. Otherwise the return would look like a read of an undefined variable.
  Analysed indirect = Analyse("function f($n) { $$n = 1; return $b; }", true);
  EXPECT_TRUE(indirect.InitializedAtExit(u"b"));
  EXPECT_EQ(indirect.TypeOf("$$n"), "int");

  // The second pass starts the static variable with what the first one assigned anywhere.
  Analysed stat = Analyse("function f() { static $n = 0; $x = $n; $n = 'x'; }", true);
  // $n is read before the assignment of 'x', so a single walk would see only the int of its
  // initial value. The need for a second pass and its having run are checked separately.
  EXPECT_TRUE(stat.Visitor->Requires2ndPass());
  EXPECT_TRUE(stat.Visitor->SecondPass());
  EXPECT_EQ(Members(stat.TypeOf("$x")), Members("int|string"));

  Analysed global = Analyse("function f() { global $g; }", true);
  const int g = global.ExitState()->Common().IndexOf(u"g");
  EXPECT_TRUE(global.Table->IsReference(g));
  // UsedVars holds one bit per variable index. Declaring a global makes it an initialized
  // reference but is not yet a use of it.
  EXPECT_FALSE((global.ExitState()->Common().UsedVars() >> g) & 1);
  EXPECT_TRUE(global.InitializedAtExit(u"g"));

  // The property's type is mixed here, which already includes null, so ?-> adds no separate
  // member.
  Analysed plain = Analyse("function f($o) { $x = $o?->p; $y = $o->p; }", true);
  EXPECT_EQ(plain.TypeOf("$o?->p"), "mixed");
}

// A trailing comma leaves an empty last entry in a parameter list (PHP 8.0):
// the parameters before it keep their types and references, in a function
// and in an arrow function inside it.
TEST(ExpressionAnalysisTest, ParameterListsWithATrailingComma) {
  // $x copies the type of $a to the end of the function. The reference checks on both $a and $b
  // show that the empty last entry does not shift the flags to another parameter.
  Analysed a = Analyse("function f(int $a, &$b,) { $x = $a; $g = fn(string $c,) => $c; }", true);
  EXPECT_EQ(a.AtExit(u"x"), "int");
  EXPECT_TRUE(a.Table->IsReference(a.ExitState()->Common().IndexOf(u"b")));
  EXPECT_FALSE(a.Table->IsReference(a.ExitState()->Common().IndexOf(u"a")));
}

TEST(ExpressionAnalysisTest, NullsafeAddsNull) {
  // The property's type comes from the tables; here a hook of the test answers string.
  Analysed probe = Analyse("function f() { $s = ''; }", true);
  // The field's mask has to be given before the analysis that uses it exists, so it is taken from
  // another analysis whose snippet also writes a string first.
  const TypeRefMask string = probe.Ctx().GetStringTypeMask();
  Options field;
  field.FieldType = string;
  // Masks are table bits: make the string entry the table's first entry by writing a string first.
  Analysed a = Analyse("function f($o) { $s = ''; $x = $o?->p; $y = $o->p; }", true, field);
  // A mask has meaning only within its own table. If string had another bit here, the hook would
  // answer some other type and the two checks below would prove nothing.
  EXPECT_EQ(a.Ctx().GetStringTypeMask(), string);
  EXPECT_EQ(Members(a.TypeOf("$o?->p")), Members("string|null"));
  EXPECT_EQ(a.TypeOf("$o->p"), "string");
}

TEST(ExpressionAnalysisTest, TestedOperandsInLongTrees) {
  // Trees of binary operators are walked without recursion; the operands of
  // ?? and of && inside them are still seen only as those operators see them.
  const char* cases[] = {
      "function f($f) { $r = $a ?" "? 0 xor $f; }",
      "function f($f) { $r = isset($x) && $x > 0 xor $f; }",
      "function f($f) { $r = 1 + 2 * ($a ?" "? 0) - 3; }",
      "function f($f) { $r = $f . (isset($x) ? $x : '') . $f; }",
      "function f($f) { $r = !empty($x) && $x . $f; }",
  };
  for (const char* code : cases) {
    Analysed a = Analyse(code, true);
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(a.Visitor->UndefinedReads.empty()) << code << ": " << a.Visitor->UndefinedReads.front();
  }
  // The counterpart without a guard: $a is recorded exactly once and the parameter $f is not,
  // which shows that the empty lists above do not come from missing records.
  Analysed plain = Analyse("function f($f) { $r = $a . $f . 1; }", true);
  EXPECT_EQ(plain.Visitor->UndefinedReads, std::vector<std::string>{"a"});
  EXPECT_EQ(plain.TypeOf("$a . $f . 1"), "string");
}

TEST(ExpressionAnalysisTest, IdentityFoldsOnlyOnConcreteTypes) {
  using EV = Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue;
  struct FoldCase {
    const char* Code;
    bool Folds;
  };
  // A declared int or Foo cannot hold null at run time, so the comparison has a known result. PHP
  // does not enforce doc comments, a template type may stand for anything, and ?int and mixed
  // admit null, so these must stay unknown.
  const FoldCase cases[] = {
      {"function f(int $x) { $r = $x === null; }", true},
      {"function f(Foo $x) { $r = $x === null; }", true},
      {"function f(?int $x) { $r = $x === null; }", false},
      {"/** @param int $x */ function f($x) { $r = $x === null; }", false},
      {"/** @template T\n @param T $x */ function f($x) { $r = $x === null; }", false},
      {"function f(mixed $x) { $r = $x === null; }", false},
      {"function f(callable $x) { $r = $x === null; }", false},
  };
  for (const FoldCase& c : cases) {
    Analysed a = Analyse(c.Code, true);
    auto* e = a.Find("$x === null");
    ASSERT_NE(e, nullptr) << c.Code;
    // Compares only whether a value is known, not which one it is.
    EXPECT_EQ(!EV::IsUnknown(EV::GetValue(e)), c.Folds) << c.Code;
  }
}

TEST(ExpressionAnalysisTest, PlainVisitForgetsAnOldValue) {
  using EV = Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue;
  Analysed a = Analyse("function f($s) { $r = !$s; }", true);
  auto* negation = a.Find("!$s");
  // Values are kept on the expression itself and so outlast one walk. The parameter $s has no
  // known value, so a new visit of !$s must remove this true; left in place, it would make the
  // condition look constant.
  EV::SetValue(negation, EV::Bool(true));  // as an earlier round that knew $s
  a.Again(false);
  EXPECT_TRUE(EV::IsUnknown(EV::GetValue(negation)));
}

TEST(ExpressionAnalysisTest, DocumentedAssignmentsOfTheTableAwareVisitor) {
  Options documented;
  documented.TableAware = true;
  // Takes the context as an argument because int's mask must come from the table of the analysis
  // that asks.
  documented.DocType = [](Quillon::PHP::ControlFlow::TypeRef::TypeRefContext& ctx) { return ctx.GetIntTypeMask(); };
  // The hook answers only at expression statements, which is what separates $x from $y in the
  // snippet.
  documented.DocTypeAt = &typeid(Ast::ExpressionStmt);
  Analysed a = Analyse("function f() { $x = g(); if ($y = g()) { } }", true, documented);
  EXPECT_EQ(a.AtExit(u"x"), "int");
  EXPECT_EQ(a.AtExit(u"y"), "mixed");  // asked at the if statement, not found there
  // The plain visitor asks no doc comment.
  Analysed plain = Analyse("function f() { $x = g(); }", true);
  EXPECT_TRUE(plain.Visitor->DocQuestions.empty());
  EXPECT_EQ(plain.AtExit(u"x"), "mixed");
  // The statement need not name the variable when the assignment is all of it.
  ASSERT_GE(a.Visitor->DocQuestions.size(), 2u);
  // The size check above guards this index. The recorded question must lack the mark for a comment
  // that has to name its variable.
  EXPECT_EQ(a.Visitor->DocQuestions[1].find(" named"), std::string::npos);
}

}  // namespace
