// Version features and declaration checks of the validators.
#include <gtest/gtest.h>

#include <algorithm>

#include "ValidationTestSupport.h"
#include "analysis/errors/ErrorInfo.h"

namespace Quillon::Testing {
namespace {

using PHP::ControlFlow::Analysis::Errors::AnalysisSeverity;

// Compares whole strings, so a feature's text and version must both match letter for letter.
bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(VersionFeaturesTest, EachValidatorReportsWhatItsVersionLacks) {
  struct Row {
    int major, minor;
    std::string code;
    std::string feature;    // "text|version", empty: no 6401 at all
    std::string spanText;   // empty: not checked
  } rows[] = {
      {8, 4, "<?php clone($a, $b);", "'clone with'|8.5", "($a, $b)"},
      {8, 4, "<?php clone($a);", "", ""},
      {8, 5, "<?php clone($a, $b);", "", ""},
      {8, 4, "<?php $x |> f(...);", "operator |>|8.5", " |> "},
      {8, 4, "<?php (void) f();", "(void) cast|8.5", "(void)"},
      {8, 3, "<?php class A { public private(set) int $x; }", "asymmetric visibility|8.4", ""},
      {8, 3, "<?php new X()->m();", "'new' without parentheses|8.4", "new X()"},
      {8, 3, "<?php echo __PROPERTY__;", "property hooks|8.4", "__PROPERTY__"},
      {8, 2, "<?php class A { const int X = 1; }", "typed constants|8.3", "int"},
      {8, 1, "<?php readonly class A {}", "read-only classes|8.2", ""},
      {8, 1, "<?php trait T { const X = 1; }", "constants in traits|8.2", ""},
      {8, 0, "<?php $x = 0o17;", "explicit octal notation|8.1", "0o17"},
      {8, 0, "<?php class A { public readonly int $x; }", "read-only properties|8.1", "public readonly int "},
      {8, 0, "<?php class A { final const X = 1; }", "final const|8.1", ""},
      {8, 0, "<?php function f($a = new X) {}", "new in initializers|8.1", "new X"},
      {8, 0, "<?php $f = strlen(...);", "first-class callable syntax|8.1", ""},
      {8, 0, "<?php function f(A&B $x) {}", "intersection types|8.1", "A&B"},
      {7, 4, "<?php class A { function f(): static {} }", "'static'|8.0", "static"},
      {7, 4, "<?php echo match($x) { 1 => 2 };", "match expression|8.0", "match"},
      {7, 4, "<?php echo $o::class;", "::class on objects|8.0", ""},
      {7, 4, "<?php echo $o?->p;", "null-safe object operator ?->|8.0", "?->"},
      {7, 4, "<?php $o?->m();", "null-safe object operator ?->|8.0", "?->"},
      {7, 4, "<?php $x = $y ?? throw new E;", "throw expression|8.0", ""},
      {7, 4, "<?php try {} catch (E) {}", "non-capturing catch|8.0", "E"},
      {7, 4, "<?php function f(int|string $x) {}", "union types|8.0", "int|string"},
      {7, 4, "<?php f(a: 1);", "named argument|8.0", ""},
      {7, 4, "<?php function f($a, ) {}", "trailing comma in parameter lists|8.0", ", "},
      {7, 4, "<?php class A { function __construct(private $x) {} }", "constructor property promotion|8.0", ""},
      {7, 3, "<?php $f = fn() => 1;", "arrow function|7.4", ""},
      {7, 3, "<?php $a = [...$b];", "spread array|7.4", "$b"},
      {7, 3, "<?php $a ?\?= 1;", "assign operator ?\?=|7.4", " ?\?= "},
      {7, 3, "<?php class A { public int $x; }", "typed properties|7.4", "int"},
      {7, 3, "<?php $x = 1_000;", "underscores in numeric values|7.4", "1_000"},
      {7, 2, "<?php var_dump(\"a\" instanceof X);", "'instanceof' with literals|7.3", "\"a\""},
      {7, 2, "<?php f(1, );", "trailing comma|7.3", ", "},
      {7, 2, "<?php f( );", "", ""},
      {7, 2, "<?php [$a, &$b] = $c;", "list() reference assignment|7.3", "&"},
      {7, 0, "<?php function f(?int $x) {}", "nullable type|7.1", "?int"},
      {7, 0, "<?php try {} catch (A|B $e) {}", "multi-type catch|7.1", "A|B"},
      {7, 0, "<?php class A { private const X = 1; }", "class constant visibility|7.1", "private const "},
      {7, 0, "<?php class A { public const X = 1; }", "", ""},
      {7, 0, "<?php class A { final const X = 1; }", "final const|8.1", "final const X = 1;"},
      {7, 0, "<?php class A { final const X = 1; }", "class constant visibility|7.1", "final const "},
      {5, 6, "<?php use A\\{B, C};", "group use declaration|7.0", ""},
      {5, 6, "<?php $x = $a <=> $b;", "operator <=>|7.0", " <=> "},
      {5, 6, "<?php $x = $a ?? $b;", "operator ??|7.0", " ?? "},
      {5, 6, "<?php $x = new class {};", "anonymous type|7.0", ""},
      {5, 6, "<?php function f(): int {}", "return type|7.0", "int"},
      {5, 6, "<?php function g() { yield from f(); }", "yield from|7.0", ""},
      {5, 5, "<?php use function A\\f;", "function alias|5.6", ""},
      {5, 5, "<?php use const A\\X;", "constant alias|5.6", ""},
      {5, 5, "<?php function f(...$a) {}", "variadic paramter|5.6", ""},
      {5, 5, "<?php f(...$a);", "unpack paramter|5.6", ""},
      {5, 4, "<?php $x = 2 ** 3;", "operator **|5.6", " ** "},
      {5, 5, "<?php $x **= 3;", "assign operator **=|5.6", " **= "},
      {5, 5, "<?php class A { const X = 1 + 2; }", "constant expression|5.6", "1 + 2"},
      {5, 5, "<?php class A { const X = -1; }", "", ""},
      {5, 4, "<?php function g() { yield 1; }", "yield|5.5", ""},
      {5, 4, "<?php try {} finally {}", "finally|5.5", ""},
      {5, 4, "<?php foreach ($a as list($b, $c)) {}", "list in foreach|5.5", ""},
      {5, 4, "<?php echo \"abc\"[0];", "string literal dereferencing|5.5", "\"abc\""},
      {5, 4, "<?php echo [1, 2][0];", "array dereferencing|5.5", "[1, 2]"},
      {5, 4, "<?php $f = fn() => 1;", "arrow function|7.4", ""},
  };
  for (const auto& row : rows) {
    auto v = Validate(row.major, row.minor, row.code);
    auto features = v.Features();
    // Here no 6401 may appear at all. The other rows allow further ones, since one piece of code
    // can use several new features: "final const" under 7.0 gives both "final const|8.1" and
    // "class constant visibility|7.1".
    if (row.feature.empty()) {
      EXPECT_TRUE(features.empty()) << row.code << " -> " << (features.empty() ? "" : features[0]);
      continue;
    }
    EXPECT_TRUE(Has(features, row.feature)) << row.major << "." << row.minor << " " << row.code;
    if (!row.spanText.empty()) {
      // With several 6401 errors in one row, the span to check is that of the error whose two
      // arguments, the feature's text and its version, join to the expected string. For "final
      // const" under 7.0 the two errors have different spans, "final const X = 1;" and "final
      // const ", so taking the first error would not do.
      for (const auto& e : v.Of(6401)) {
        auto args = e->Arguments();
        if (Platform::Utf16ToUtf8(args[0].ToString()) + "|" + Platform::Utf16ToUtf8(args[1].ToString()) == row.feature) {
          EXPECT_EQ(v.Text(e->Span()), row.spanText) << row.code;
        }
      }
    }
  }
}

// PHP before 8 reads "#[" as the start of a line comment, so such code still runs there. The
// attribute is therefore noted as a message, and the checks of its class (413 and 446) stay silent
// although unknown classes are to be reported. Under 8.0 the same code turns this round: no 6401,
// one 413.
TEST(VersionFeaturesTest, AttributesAreOnlyNotedFor74) {
  FakeClassLookup graph;
  auto v74 = MakeValidator(7, 4, graph, true);
  auto v = ValidateWith(*v74, "<?php #[Unknown] function f() {}");
  // Must stop the test when it fails, because the next lines read the first element.
  ASSERT_EQ(v.Of(6401).size(), 1u);
  EXPECT_EQ(v.Features()[0], "attribute|8.0");
  EXPECT_EQ(v.Of(6401)[0]->Severity(), AnalysisSeverity::Message);
  EXPECT_TRUE(v.Of(413).empty());
  EXPECT_TRUE(v.Of(446).empty());
  auto v80 = MakeValidator(8, 0, graph, true);
  auto w = ValidateWith(*v80, "<?php #[Unknown] function f() {}");
  EXPECT_TRUE(w.Of(6401).empty());
  EXPECT_EQ(w.Of(413).size(), 1u);
}

TEST(VersionFeaturesTest, NewWithoutParenthesesSuggestsThemAndNewerVersionsReportNothing) {
  auto v = Validate(8, 3, "<?php new X()->m();");
  ASSERT_EQ(v.Of(6401).size(), 1u);
  // The suggestion takes the place of the span's text "new X()", which turns the code into "(new
  // X())->m();", valid in older versions.
  EXPECT_EQ(v.Of(6401)[0]->Suggestion(), u"(new X())");
  // One string with features that arrived between 5.6 and 8.5, so that a single check wrongly
  // active in a new version shows up.
  const std::string everything =
      "<?php $x = 2 ** 3 <=> 1 ?? 2; $f = fn() => 1; echo match($x) { 1 => 2 }; clone($a, $b); $y |> f(...);";
  EXPECT_TRUE(Validate(8, 5, everything).Features().empty());
  // Version 0.0 sets no limit: it must not be taken for a version older than every feature.
  EXPECT_TRUE(Validate(0, 0, everything).Features().empty());
  // Shows that the string does hold reportable features, so the two empty results above do not
  // come from a walk that saw nothing.
  EXPECT_FALSE(Validate(5, 4, everything).Features().empty());
}

// Span and suggestion together form an edit. For 6611 the span covers the modifiers, and for a
// method or its like the keyword "function" too, and the suggestion is the same words in order.
// For 6612 the span is empty and "public " is inserted with its blank, except that "var" is
// replaced by "public" without one. Modifiers with a comment between them are not reported, as
// replacing the span would lose the comment.
TEST(DeclarationChecksTest, ModifierOrderAndVisibility) {
  struct Row {
    std::string code;
    int code1;             // expected code, 0 for none of 6611/6612
    std::string spanText;  // the span's text
    std::u16string suggestion;
  } rows[] = {
      {"<?php class A { static public function f() {} }", 6611, "static public function", u"public static function"},
      {"<?php class A { static function f() {} }", 6612, "", u"public "},
      {"<?php class A { var $x; }", 6612, "var", u"public"},
      {"<?php class A { final public static function f() {} }", 0, "", u""},
      {"<?php class A { public final function f() {} }", 6611, "public final function", u"final public function"},
      {"<?php class A { public /* c */ static function f() {} }", 0, "", u""},
      {"<?php class A { const X = 1; }", 6612, "", u"public "},
      {"<?php class A { public const X = 1; }", 0, "", u""},
      {"<?php class A { public function &f() {} }", 0, "", u""},
      {"<?php class A { static public $x; }", 6611, "static public", u"public static"},
      {"<?php class A { function f() {} }", 6612, "", u"public "},
  };
  for (const auto& row : rows) {
    auto v = Validate(8, 4, row.code);
    auto order = v.Of(6611);
    auto visibility = v.Of(6612);
    // A row with code 0 must be free of both errors. The other rows look only at the code they
    // name.
    if (row.code1 == 0) {
      EXPECT_TRUE(order.empty() && visibility.empty()) << row.code;
      continue;
    }
    auto errors = row.code1 == 6611 ? order : visibility;
    ASSERT_EQ(errors.size(), 1u) << row.code;
    EXPECT_EQ(v.Text(errors[0]->Span()), row.spanText) << row.code;
    EXPECT_EQ(errors[0]->Suggestion(), row.suggestion) << row.code;
  }
}

// The fix for 6610 is a removal, so the suggestion is empty and the span must cover just what can
// go.
TEST(DeclarationChecksTest, RedundantReadonlyInAReadonlyClass) {
  {
    auto v = Validate(8, 4, "<?php readonly class A { public readonly int $x; }");
    auto errors = v.Of(6610);
    ASSERT_EQ(errors.size(), 1u);
    // Eight letters and the blank after them: removing nine characters from "public readonly int
    // $x" leaves "public int $x" with a single blank.
    EXPECT_EQ(errors[0]->Span().Length, 9);
    EXPECT_EQ(v.Text(errors[0]->Span()), "readonly ");
    EXPECT_EQ(errors[0]->Suggestion(), u"");
  }
  {
    // The "?" of the type stays when the word is removed.
    auto v = Validate(8, 4, "<?php readonly class A { public readonly?int $x; }");
    // No blank follows the word here, so the span is eight characters long. A fixed length of nine
    // would take the "?" along and change the type from "?int" to "int".
    auto errors = v.Of(6610);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(v.Text(errors[0]->Span()), "readonly");
  }
  // The word is matched as written in lower case; the spelling READONLY gives no report.
  EXPECT_TRUE(Validate(8, 4, "<?php readonly class A { public READONLY int $x; }").Of(6610).empty());
  // Outside a readonly class the modifier has an effect, so it is not redundant.
  EXPECT_TRUE(Validate(8, 4, "<?php class A { public readonly int $x; }").Of(6610).empty());
}

TEST(DeclarationChecksTest, ConstantExpressionsAttributesNamespacesHooks) {
  {
    auto v = Validate(8, 4, "<?php class A { public $p = f(); const X = g(); }");
    auto errors = v.Of(2446);
    // Property defaults and class constants are both held to constant expressions, and the errors
    // come in source order.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(v.Text(errors[0]->Span()), "f()");
    EXPECT_EQ(v.Text(errors[1]->Span()), "g()");
  }
  // Literals, arrays, class constants, concatenation and shifts are allowed, so a check that
  // rejected more than calls would fail here.
  EXPECT_TRUE(Validate(8, 4, "<?php class A { public $p = [1, self::X, 'a' . 'b']; const X = 1 << 2; }").Of(2446).empty());
  {
    // Arguments of an attribute must be constant expressions as well.
    auto v = Validate(8, 4, "<?php #[A(f())] function f() {}");
    EXPECT_EQ(v.Of(2446).size(), 1u);
  }
  // Unknown attribute classes only under reportUnknown, and only as a message.
  EXPECT_TRUE(Validate(8, 4, "<?php #[Nope] function f() {}", false).Of(413).empty());
  {
    auto v = Validate(8, 4, "<?php #[Nope] function f() {}", true);
    ASSERT_EQ(v.Of(413).size(), 1u);
    EXPECT_EQ(v.Of(413)[0]->Severity(), AnalysisSeverity::Message);
  }
  {
    // A class without #[Attribute] used as one; a proper attribute class passes.
    auto declared = PHP::Syntax::CodeSourceUnit::ParseCode(u"<?php class Plain {} #[Attribute] class Attr {}", u"d.php",
                                                           nullptr, nullptr, PHP::Syntax::LanguageFeatures::Php85Set);
    FakeClassLookup graph;
    // The lookup gets raw pointers into this tree, so the parsed unit has to stay alive for as
    // long as the validator may ask for a class.
    const auto& statements = declared->Ast()->Statements();
    graph.Classes[u"Plain"] = dynamic_cast<PHP::Syntax::Ast::TypeDecl*>(statements[0]);
    graph.Classes[u"Attr"] = dynamic_cast<PHP::Syntax::Ast::TypeDecl*>(statements[1]);
    // A name that is present with a null declaration. The expectations below want neither 413, for
    // it is not unknown, nor 446, for there is no declaration in which #[Attribute] could be
    // missing.
    graph.Classes[u"Builtin"] = nullptr;
    auto visitor = MakeValidator(8, 4, graph, true);
    // Three attributes, one error: Plain is declared without #[Attribute], Attr has it, and
    // Builtin has no declaration to look at.
    auto v = ValidateWith(*visitor, "<?php #[Plain] #[Attr] #[Builtin] function f() {}");
    ASSERT_EQ(v.Of(446).size(), 1u);
    EXPECT_EQ(v.Text(v.Of(446)[0]->Span()), "Plain");
    EXPECT_TRUE(v.Of(413).empty());
  }
  {
    // 442 is for a namespace statement with nothing after it, and its argument is the full name.
    // An empty pair of braces or a statement that follows keeps it away.
    auto v = Validate(8, 4, "<?php namespace A\\B;");
    ASSERT_EQ(v.Of(442).size(), 1u);
    EXPECT_EQ(v.Of(442)[0]->Arguments()[0].ToString(), u"A\\B");
    EXPECT_TRUE(Validate(8, 4, "<?php namespace A {}").Of(442).empty());
    EXPECT_TRUE(Validate(8, 4, "<?php namespace A; echo 1;").Of(442).empty());
  }
  {
    // Hook names are compared without regard to letter case, so GET repeats get. The error is
    // placed on the second one.
    auto v = Validate(8, 4, "<?php class A { public int $x { get => 1; GET => 2; } }");
    ASSERT_EQ(v.Of(1415).size(), 1u);
    EXPECT_EQ(v.Text(v.Of(1415)[0]->Span()), "GET");
  }
}

// The last two rows hold no enum: a case inside a class, and "static" as the return type of a
// function outside any class.
TEST(DeclarationChecksTest, Enums) {
  struct Row {
    std::string code;
    int code1;
    std::string spanText;
  } rows[] = {
      {"<?php enum E: float { case A = 1.5; }", 2441, "float"},
      {"<?php enum E: int { case A = 'x'; }", 410, "'x'"},
      {"<?php enum E: int { case A; }", 2442, "A"},
      {"<?php enum E { case A = 1; }", 2443, "1"},
      {"<?php enum E: int { case A = 1; case B = 1; }", 2444, "1"},
      {"<?php class A { case X; }", 2014, "case X;"},
      {"<?php function f(): static {}", 2454, "static"},
  };
  for (const auto& row : rows) {
    auto v = Validate(8, 4, row.code);
    auto errors = v.Of(row.code1);
    // One mistake must give one error of its code; a check that ran twice over the same node would
    // fail here.
    ASSERT_EQ(errors.size(), 1u) << row.code;
    EXPECT_EQ(v.Text(errors.back()->Span()), row.spanText) << row.code;
  }
  // The arguments of 2444 are the enum, the case that had the value first and the case that
  // repeats it, in that order.
  auto v = Validate(8, 4, "<?php enum E: int { case A = 1; case B = 1; }");
  auto args = v.Of(2444)[0]->Arguments();
  EXPECT_EQ(args[0].ToString(), u"E");
  EXPECT_EQ(args[1].ToString(), u"A");
  EXPECT_EQ(args[2].ToString(), u"B");
  // The type found comes before the type the enum declares; swapped, the message would say the
  // opposite.
  auto mismatch = Validate(8, 4, "<?php enum E: int { case A = 'x'; }");
  auto m = mismatch.Of(410)[0]->Arguments();
  EXPECT_EQ(m[0].ToString(), u"string");
  EXPECT_EQ(m[1].ToString(), u"int");
  // Looks at the whole error list and not at one code, so a correct string enum must pass every
  // check the validator runs.
  EXPECT_TRUE(Validate(8, 4, "<?php enum E: string { case A = 'a'; case B = 'b'; }").Errors.empty());
}

}  // namespace
}  // namespace Quillon::Testing
