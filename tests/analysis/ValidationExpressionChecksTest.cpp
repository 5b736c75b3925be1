// The expression, call, type and parameter checks of the validators.
#include <gtest/gtest.h>

#include "ValidationRows.h"
#include "ValidationTestSupport.h"
#include "analysis/errors/ErrorInfo.h"
#include "platform/Utf.h"

namespace Quillon::Testing {
namespace {

using Row = ReportRow;

// Every row is validated from scratch, so reports of one row cannot leak into the next. A row
// gives the code, the report number looked for and how often it must occur, followed by expected
// texts.
void CheckRows(int major, int minor, const std::vector<Row>& rows) {
  for (const auto& row : rows) CheckReports(Validate(major, minor, row.code), row);
}

// Only a literal zero divisor is reported, as an integer or a float; a variable is not evaluated
// and % is left alone. In $a / 2 / 0 . 'z' division groups to the left and binds tighter than the
// dot, so the report covers $a / 2 / 0 and nothing of the concatenation.
TEST(ExpressionChecksTest, DivisionCastAndNew) {
  CheckRows(8, 5, {
      {"<?php $x = $a / 0;", 431, 1, "$a / 0", "", ""},
      {"<?php $x = $a / 0.0;", 431, 1, "", "", ""},
      {"<?php $x = $a % 0;", 431, 0, "", "", ""},
      {"<?php $x = $a / $zero;", 431, 0, "", "", ""},
      {"<?php $x = $a / 2 / 0 . 'z';", 431, 1, "$a / 2 / 0", "", ""},
      {"<?php new Foo(...);", 2014, 1, "...", "...", ""},
      {"<?php new Foo($a);", 2014, 0, "", "", ""},
  });
  // PHP deprecated the (unset) cast in 7.2, so the two versions tested lie on either side of that
  // change.
  CheckRows(7, 4, {
      {"<?php $x = (unset) $a;", 6403, 1, "(unset) $a", "", ""},
  });
  CheckRows(7, 1, {{"<?php $x = (unset) $a;", 6403, 0, "", "", ""}});
}

TEST(ExpressionChecksTest, DuplicateKeysAndCases) {
  // Fifty equal keys hold 49 repeats, yet the row built from this expects 10 reports: the check
  // stops reporting after ten in one array.
  std::string fifty = "<?php $x = [";
  for (int i = 0; i < 50; ++i) fifty += "'k' => " + std::to_string(i) + ", ";
  fifty += "];";
  // Distinct keys with the first repeated last, on both sides of the length
  // at which the check stops scanning a flat list.
  auto repeatedLast = [](int distinct) {
    // repeatedLast(31) yields 32 entries and repeatedLast(32) yields 33, each with exactly one
    // repeat, in last place, so both ways of searching must still remember the very first key.
    std::string code = "<?php $x = [";
    for (int i = 0; i < distinct; ++i) code += "'k" + std::to_string(i) + "' => 1, ";
    return code + "'k0' => 2];";
  };
  // Keys are compared by value, so 'a' and "a" collide, and a variable equals itself. Conditions
  // of a match are compared across arms: in 1, 2 => 'a', 2 => 'b' the second 2 is the repeat. A
  // second default has its own number, 2452 in a match and 2453 in a switch.
  CheckRows(8, 5, {
      {repeatedLast(31), 440, 1, "'k0'", "", ""},
      {repeatedLast(32), 440, 1, "'k0'", "", ""},
      {"<?php $x = ['a' => 1, 'b' => 2, 'a' => 3];", 440, 1, "'a'", "", ""},
      {"<?php $x = ['a' => 1, \"a\" => 2];", 440, 1, "\"a\"", "", ""},
      {"<?php $x = [1 => 1, 2, 1 => 3];", 440, 1, "1", "", ""},
      {"<?php $x = ['a' => 1, 'b' => 2, 'c'];", 440, 0, "", "", ""},
      {"<?php $x = [$a => 1, $a => 2];", 440, 1, "$a", "", ""},
      {fifty, 440, 10, "'k'", "", ""},
      {"<?php echo match($x) { 1 => 'a', default => 'b', default => 'c' };", 2452, 1, "default", "", ""},
      {"<?php echo match($x) { 1, 2 => 'a', 2 => 'b' };", 433, 1, "2", "", ""},
      {"<?php echo match($x) { 1 => 'a', 2 => 'b', default => 'c' };", 433, 0, "", "", ""},
      {"<?php switch ($x) { case 1: break; case 1: break; }", 433, 1, "1", "", ""},
      {"<?php switch ($x) { default: break; case 2: default: break; }", 2453, 1, "default", "", ""},
      {"<?php switch ($x) { case 'a': case 'b': default: }", 433, 0, "", "", ""},
  });
}

// PHP looks up an unqualified function name in the current namespace first and then globally. A
// leading backslash or a use function import settles the name beforehand, so neither is reported,
// nor is code outside a namespace. str_replace shows that not every native function counts.
TEST(ExpressionChecksTest, SpecialFunctionsInsideANamespace) {
  CheckRows(8, 5, {
      {"<?php namespace App; $n = strlen($s);", 6616, 1, "strlen", "strlen", ""},
      {"<?php namespace App; $n = STRLEN($s);", 6616, 1, "STRLEN", "STRLEN", ""},
      {"<?php namespace App; $n = \\strlen($s);", 6616, 0, "", "", ""},
      {"<?php namespace App; use function strlen; $n = strlen($s);", 6616, 0, "", "", ""},
      {"<?php $n = strlen($s);", 6616, 0, "", "", ""},
      {"<?php namespace App; $n = str_replace('a', 'b', $s);", 6616, 0, "", "", ""},
      {"<?php namespace App; $n = $o->count();", 6616, 0, "", "", ""},
  });
  auto v = Validate(8, 5, "<?php namespace App; $n = count($a);");
  auto found = v.Of(6616);
  ASSERT_EQ(found.size(), 1u);
  // The naming context exists only on the concrete error type, hence the cast; it must carry the
  // namespace that surrounds the call.
  auto* typed = dynamic_cast<PHP::ControlFlow::Analysis::Errors::UnoptimizedNativeFunctionInvocationError*>(found[0].get());
  ASSERT_NE(typed, nullptr);
  ASSERT_NE(typed->NamingContext(), nullptr);
  ASSERT_TRUE(typed->NamingContext()->CurrentNamespace.has_value());
  // A prefix comparison, so a trailing separator in the text would not matter.
  EXPECT_TRUE(typed->NamingContext()->CurrentNamespace->ToString().starts_with(u"App"));
}

// In a union the last column is the type with the refused keyword dropped and null moved to the
// end: null|Foo|never|false becomes Foo|false|null. With mixed, the whole union shrinks to mixed.
// void|never gives two reports, one per keyword.
TEST(TypeChecksTest, TypeKeywordsWherePhpRefusesThem) {
  // Reserved names are refused only when unqualified or at the root, so Int and \Int count but
  // \App\Int does not. For 6601 a fully qualified name is matched against the class imports
  // without regard to case, and the alias is offered: \FOO\bar with Foo\Bar as Baz suggests Baz. A
  // function import does not count.
  CheckRows(8, 5, {
      {"<?php function f(?void $x) {}", 2418, 1, "?void", "void", "void"},
      {"<?php function f(): ?mixed {}", 2418, 1, "?mixed", "mixed", "mixed"},
      {"<?php function f(?int $x) {}", 2418, 0, "", "", ""},
      {"<?php function f(): int|void|null {}", 2420, 1, "int|void|null", "void", "int|null"},
      {"<?php function f(): null|Foo|never|false {}", 2420, 1, "", "never", "Foo|false|null"},
      {"<?php function f(false|mixed $x) {}", 2420, 1, "", "mixed", "mixed"},
      {"<?php function f(): void|never {}", 2420, 2, "void|never", "void", "void"},
      {"<?php function f(int|string $x) {}", 2420, 0, "", "", ""},
      {"<?php function f(A&int $x) {}", 2430, 1, "int", "int", ""},
      {"<?php function f(A&B $x) {}", 2430, 0, "", "", ""},
      {"<?php $o = new Int(); $p = new \\Int();", 6402, 2, "Int", "Int", ""},
      {"<?php class A extends Mixed implements Iterable {}", 6402, 2, "Mixed", "Mixed", ""},
      {"<?php function f(\\App\\Int $x, Integer $y) {}", 6402, 0, "", "", ""},
      {"<?php use Foo\\Bar; function f(\\Foo\\Bar $x) {}", 6601, 1, "\\Foo\\Bar", "\\Foo\\Bar", "Bar"},
      {"<?php use Foo\\Bar as Baz; $o = new \\FOO\\bar();", 6601, 1, "", "", "Baz"},
      {"<?php namespace N; use Foo\\Bar; function f(\\Foo\\Bar $x) {}", 6601, 1, "", "", "Bar"},
      {"<?php use Foo\\Bar; function f(Bar $x, \\Foo\\Baz $y) {}", 6601, 0, "", "", ""},
      {"<?php use function Foo\\Bar; function f(\\Foo\\Bar $x) {}", 6601, 0, "", "", ""},
  });
}

// A trait and a closure are exempt, since the class that parent refers to may come from where the
// trait is used or the closure is bound. An anonymous class is judged by its own extends clause.
TEST(TypeChecksTest, ParentNeedsABaseClass) {
  CheckRows(8, 5, {
      {"<?php class A { function f() { parent::f(); } }", 2070, 1, "parent", "", ""},
      {"<?php function f() { return parent::X; }", 2070, 1, "parent", "", ""},
      {"<?php class A extends B { function f() { parent::f(); } }", 2070, 0, "", "", ""},
      {"<?php trait T { function f() { parent::f(); } }", 2070, 0, "", "", ""},
      {"<?php function f() { return function () { return parent::X; }; }", 2070, 0, "", "", ""},
      {"<?php $o = new class extends B { function f() { parent::f(); } };", 2070, 0, "", "", ""},
      {"<?php $o = new class { function f() { parent::f(); } };", 2070, 1, "", "", ""},
  });
  auto v = Validate(8, 5, "<?php class A { function f() { parent::f(); } }");
  auto found = v.Of(2070);
  ASSERT_EQ(found.size(), 1u);
  const auto& e = found[0];
  EXPECT_EQ(e->Info().ResourceKey(), "ParentAccessedInParentlessClass");
  EXPECT_TRUE(e->IsError());
}

TEST(ParameterChecksTest, TypesDefaultsAndNames) {
  // iterable accepts null or an array as default, but not 1. Variable names are case-sensitive, so
  // $a and $A differ. Each repeat after the first occurrence counts, which makes $b, $b, $b two
  // reports.
  CheckRows(8, 5, {
      {"<?php function f(iterable $x = 1) {}", 2421, 1, "1", "", ""},
      {"<?php function f(iterable $x = null, iterable $y = []) {}", 2421, 0, "", "", ""},
      {"<?php function f(void $x) {}", 2419, 1, "void", "", ""},
      {"<?php function f(never $x) {}", 2425, 1, "never", "", ""},
      {"<?php function f(...$a = []) {}", 2448, 1, "$a = []", "", "$a"},
      {"<?php function f(...$a) {}", 2448, 0, "", "", ""},
      {"<?php function f($a, $b, $a) {}", 1039, 1, "$a", "$a", ""},
      {"<?php function f($a, $a) {}", 1039, 1, "$a", "$a", ""},
      {"<?php function f($a, $A) {}", 1039, 0, "", "", ""},
      {"<?php $f = function ($a, $b, $b, $b) {};", 1039, 2, "$b", "$b", ""},
      {"<?php class A { function f($x, $x) {} }", 1039, 1, "$x", "", ""},
      {"<?php $f = fn($x, $x) => 1;", 1039, 1, "$x", "", ""},
  });
  // The third parameter is the one reported.
  auto v = Validate(8, 5, "<?php function f($a, $b, $a) {}");
  ASSERT_EQ(v.Of(1039).size(), 1u);
  // Offsets start at zero: the opening tag and its space take 6 characters, "function f(" brings
  // the first $a to 17, $b stands at 21 and the repeated $a at 25.
  EXPECT_EQ(v.Of(1039)[0]->Span().Start, 25);
  // Long lists, around the length from which names are kept in a set: each
  // repeat is reported once, a name repeated twice twice.
  auto list = [](int count, const std::string& tail) {
    // Builds $p0 up to $p(count - 1) and appends the tail, so list(14, "$p3") has 15 parameters
    // and list(16, "$p3") has 17. The tail "$p3, $p29, $p3" adds three repeats, while $P3 differs
    // from $p3 by its case.
    std::string code = "<?php function f(";
    for (int i = 0; i < count; ++i) code += "$p" + std::to_string(i) + ", ";
    return code + tail + ") {}";
  };
  CheckRows(8, 5, {
      {list(14, "$p3"), 1039, 1, "$p3", "", ""},
      {list(15, "$p3"), 1039, 1, "$p3", "", ""},
      {list(16, "$p3"), 1039, 1, "$p3", "", ""},
      {list(16, "$q"), 1039, 0, "", "", ""},
      {list(30, "$p3, $p29, $p3"), 1039, 3, "$p3", "", ""},
      {list(30, "$P3, $q"), 1039, 0, "", "", ""},
  });
}

TEST(ParameterChecksTest, ImplicitlyNullableByVersion) {
  const std::string code = "<?php function f(int $x = null) {}";
  // PHP deprecated this form in 8.4. Version 0.0 is expected to report it as well, while 8.3 stays
  // silent.
  for (auto [major, minor] : std::vector<std::pair<int, int>>{{8, 4}, {8, 5}, {0, 0}}) {
    auto v = Validate(major, minor, code);
    ASSERT_EQ(v.Of(6410).size(), 1u) << major << "." << minor;
    EXPECT_EQ(v.Text(v.Of(6410)[0]->Span()), "null");
    EXPECT_EQ(Platform::Utf16ToUtf8(v.Of(6410)[0]->ToString()),
              "Implicitly marking parameter $x as nullable is deprecated, the explicit nullable type must be used instead");
  }
  EXPECT_TRUE(Validate(8, 3, code).Of(6410).empty());
  // A type that already admits null, be it ?int, mixed, a union with null or null itself, needs no
  // report. The constant is recognised in any case, and the span keeps the spelling NULL.
  CheckRows(8, 4, {
      {"<?php function f(?int $x = null, mixed $y = null, int|null $z = null, null $n = null) {}", 6410, 0, "", "", ""},
      {"<?php function f(A&B $x = null) {}", 6410, 1, "", "", ""},
      {"<?php function f(int $x = NULL, int $y = 0) {}", 6410, 1, "NULL", "", ""},
  });
}

TEST(ExpressionChecksTest, HugeKeyedArrayIsQuick) {
  std::string code = "<?php $x = [";
  // i % 50000 makes the second half repeat every key of the first, 50,000 repeats in all, of which
  // ten are reported. Comparing each key with all earlier ones would take billions of steps.
  for (int i = 0; i < 100000; ++i) code += "'k" + std::to_string(i % 50000) + "' => 1,";
  code += "];";
  auto v = Validate(8, 5, code);
  EXPECT_EQ(v.Of(440).size(), 10u);
}

}  // namespace
}  // namespace Quillon::Testing
