// The validators against PHP 8.2 itself: compile errors it reports, the
// version table, and WordPress (unchanged and with namespace edits).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>

#include "PhpAgreement.h"
#include "ValidationTestSupport.h"
#include "analysis/errors/ErrorInfo.h"
#include "platform/Utf.h"

namespace Quillon::Testing {
namespace {

using PHP::ControlFlow::Analysis::Errors::AnalysisSeverity;

// Asks only for presence: a code reported twice, or along with others, still counts.
bool HasCode(const Validated& v, int32_t code) { return !v.Of(code).empty(); }

// Each snippet must be refused by PHP and get the expected code from the 8.2 validator. The second
// list guards the other side, that near neighbours of the refused snippets pass in both.
TEST(PhpAgreementTest, CompileErrorsOfPhp82) {
  struct Row {
    std::string code;
    // The code that must be among the validator's diagnostics. Other codes may come with it, since
    // HasCode looks for this one alone.
    int32_t expected;
  } rows[] = {
      {"<?php $x = 1; namespace N;", 2432},
      {"<?php enum E: float { case A = 1.5; }", 2441},
      {"<?php enum E { case A = 1; }", 2443},
      {"<?php enum E: int { case A; }", 2442},
      {"<?php class A { case X; }", 2014},
      {"<?php function f(): static {}", 2454},
      {"<?php class A { const X = f(); }", 2446},
      {"<?php class A { public $p = f(); }", 2446},
      {"<?php class A { function f(); }", 1010},
      {"<?php function f($a = g()) {}", 2446},
      {"<?php #[A(f())] function f() {}", 2446},
      {"<?php function f($a, $a) {}", 1039},
      {"<?php class A { function f() { parent::f(); } }", 2070},
      {"<?php function f(?void $x) {}", 2418},
      {"<?php function f(int|void $x) {}", 2420},
      {"<?php function f(void $x) {}", 2419},
      {"<?php function f(never $x) {}", 2425},
      {"<?php function f(A&int $x) {}", 2430},
      {"<?php function f(iterable $x = 1) {}", 2421},
      {"<?php function f(...$a = []) {}", 2448},
      {"<?php new Foo(...);", 2014},
      {"<?php echo match($x) { 1 => 2, default => 3, default => 4 };", 2452},
      {"<?php switch ($x) { default: break; default: break; }", 2453},
  };
  std::vector<std::string> sources;
  for (const auto& row : rows) sources.push_back(row.code);
  // The whole list goes to PHP in one call, and the loop below relies on verdict i belonging to
  // source i. An empty answer is taken to mean there is no php to ask.
  auto verdicts = AskPhp(sources);
  if (verdicts.empty()) GTEST_SKIP() << "php is not installed";
  for (size_t i = 0; i < sources.size(); ++i) {
    EXPECT_FALSE(verdicts[i].Passed) << sources[i] << " passes PHP";
    auto v = Validate(8, 2, sources[i]);
    EXPECT_TRUE(HasCode(v, rows[i].expected)) << sources[i];
  }
  // These pass PHP and get none of the codes above.
  const std::vector<std::string> fine = {
      "<?php declare(strict_types=1); namespace N;", "<?php enum E: string { case A = 'a'; }",
      "<?php class A { const X = 1 + 2; public $p = [1, 'a' . 'b']; }", "<?php abstract class A { abstract function f(); }",
      "<?php interface I { function f(); }", "<?php class A { function f(): static { return $this; } }",
      "<?php class A extends B { function f() { parent::f(); } } trait T { function g() { parent::g(); } }",
      "<?php function f(iterable $x = null, iterable $y = [], ?int $z = null, $a = 0, $A = 1, ...$rest) {}",
      "<?php function f() { return function () { return parent::X; }; }", "<?php $x = [1 => 'a', '1' => 'b']; new Foo();"};
  auto fineVerdicts = AskPhp(fine);
  for (size_t i = 0; i < fine.size(); ++i) {
    EXPECT_TRUE(fineVerdicts[i].Passed) << fine[i] << "\n" << fineVerdicts[i].Output;
    auto v = Validate(8, 2, fine[i]);
    // The test here is on severity, not on a list of codes: one diagnostic for which IsError()
    // holds fails the snippet, while milder ones are let through.
    for (const auto& e : v.Errors) EXPECT_FALSE(e->IsError()) << fine[i] << " " << e->Info().Code();
  }
}

TEST(PhpAgreementTest, DuplicateEnumValuesFailWhenACaseIsRead) {
  // PHP compiles an enum with two equal case values and complains only once the enum is evaluated.
  // The first source therefore just declares E, and the second adds a line that reads a case.
  const std::string declared = "<?php enum E: int { case A = 1; case B = 1; }\n";
  // Run mode is needed because the complaint comes at execution; a compile check alone would pass
  // both sources.
  auto verdicts = AskPhp({declared, declared + "echo E::A->value;\n"}, PhpMode::Run);
  if (verdicts.empty()) GTEST_SKIP() << "php is not installed";
  EXPECT_TRUE(verdicts[0].Passed);
  EXPECT_FALSE(verdicts[1].Passed);
  EXPECT_NE(verdicts[1].Output.find("Duplicate value in enum E"), std::string::npos);
  // The validator does not wait for a read: the declaration alone, which PHP runs without
  // complaint, must already give the code.
  EXPECT_TRUE(HasCode(Validate(8, 2, declared), 2444));
}

// A construct of each version, as a whole file.
struct VersionRow {
  std::string code;
  // Compared as a whole string by Reports, so it must match the validator's wording letter for
  // letter.
  std::string feature;  // the feature text
  // Must be a key of the table in VersionBefore, and is compared as text in the version test, so
  // it keeps the form of one digit, a dot and one digit.
  std::string version;  // the version that introduced it
};

const std::vector<VersionRow>& VersionRows() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. A
  // new row needs nothing else unless its version is absent from VersionBefore.
  static const std::vector<VersionRow> rows = {
      {"<?php clone($a, $b);", "'clone with'", "8.5"},
      {"<?php $x |> strlen(...);", "operator |>", "8.5"},
      {"<?php (void) f();", "(void) cast", "8.5"},
      {"<?php class A { public private(set) int $x; }", "asymmetric visibility", "8.4"},
      {"<?php new X()->m();", "'new' without parentheses", "8.4"},
      {"<?php echo __PROPERTY__;", "property hooks", "8.4"},
      {"<?php class A { const int X = 1; }", "typed constants", "8.3"},
      {"<?php readonly class A {}", "read-only classes", "8.2"},
      {"<?php trait T { const X = 1; }", "constants in traits", "8.2"},
      {"<?php $x = 0o17;", "explicit octal notation", "8.1"},
      {"<?php class A { public readonly int $x; }", "read-only properties", "8.1"},
      {"<?php class A { final const X = 1; }", "final const", "8.1"},
      {"<?php class A { function __construct(public readonly int $x) {} }", "read-only properties", "8.1"},
      {"<?php function f($a = new X) {}", "new in initializers", "8.1"},
      {"<?php class A { public $p = new X; }", "new in initializers", "8.1"},
      {"<?php $f = strlen(...);", "first-class callable syntax", "8.1"},
      {"<?php function f(A&B $x) {}", "intersection types", "8.1"},
      {"<?php class A { function f(): static { return $this; } }", "'static'", "8.0"},
      {"<?php echo match($x) { 1 => 2, default => 3 };", "match expression", "8.0"},
      {"<?php echo $o::class;", "::class on objects", "8.0"},
      {"<?php echo $o?->p;", "null-safe object operator ?->", "8.0"},
      {"<?php $x = $y ?? throw new E;", "throw expression", "8.0"},
      {"<?php try {} catch (E) {}", "non-capturing catch", "8.0"},
      {"<?php function f(int|string $x) {}", "union types", "8.0"},
      {"<?php f(a: 1);", "named argument", "8.0"},
      {"<?php #[A] function f() {}", "attribute", "8.0"},
      {"<?php function f($a, ) {}", "trailing comma in parameter lists", "8.0"},
      {"<?php class A { function __construct(private $x) {} }", "constructor property promotion", "8.0"},
      {"<?php $f = fn() => 1;", "arrow function", "7.4"},
      {"<?php $a = [...$b];", "spread array", "7.4"},
      {"<?php $a ?\?= 1;", "assign operator ?\?=", "7.4"},
      {"<?php class A { public int $x; }", "typed properties", "7.4"},
      {"<?php $x = 1_000;", "underscores in numeric values", "7.4"},
      {"<?php $x = 1_000.5;", "underscores in numeric values", "7.4"},
      {"<?php var_dump(\"a\" instanceof X);", "'instanceof' with literals", "7.3"},
      {"<?php f(1, );", "trailing comma", "7.3"},
      {"<?php $o->m(1, );", "trailing comma", "7.3"},
      {"<?php var_dump(isset($a, ));", "trailing comma", "7.3"},
      {"<?php unset($a, );", "trailing comma", "7.3"},
      {"<?php [$a, &$b] = $c;", "list() reference assignment", "7.3"},
      {"<?php function f(?int $x) {}", "nullable type", "7.1"},
      {"<?php try {} catch (A|B $e) {}", "multi-type catch", "7.1"},
      {"<?php class A { private const X = 1; }", "class constant visibility", "7.1"},
      {"<?php use A\\{B, C};", "group use declaration", "7.0"},
      {"<?php $x = $a <=> $b;", "operator <=>", "7.0"},
      {"<?php $x = $a ?? $b;", "operator ??", "7.0"},
      {"<?php $x = new class {};", "anonymous type", "7.0"},
      {"<?php function f(): int { return 1; }", "return type", "7.0"},
      {"<?php function g() { yield from f(); }", "yield from", "7.0"},
      {"<?php use function A\\f;", "function alias", "5.6"},
      {"<?php use const A\\X;", "constant alias", "5.6"},
      {"<?php function f(...$a) {}", "variadic paramter", "5.6"},
      {"<?php f(...$a);", "unpack paramter", "5.6"},
      {"<?php $x = 2 ** 3;", "operator **", "5.6"},
      {"<?php $x **= 3;", "assign operator **=", "5.6"},
      {"<?php class A { const X = 1 + 2; }", "constant expression", "5.6"},
      {"<?php const X = 1 + 2;", "constant expression", "5.6"},
      {"<?php function g() { yield 1; }", "yield", "5.5"},
      {"<?php try {} finally {}", "finally", "5.5"},
      {"<?php foreach ($a as list($b, $c)) {}", "list in foreach", "5.5"},
      {"<?php echo \"abc\"[0];", "string literal dereferencing", "5.5"},
      {"<?php echo [1, 2][0];", "array dereferencing", "5.5"},
  };
  return rows;
}

// Gives the last release that lacks the feature, which is where the validator has to report it.
// The step crosses major versions: "8.0" gives 7.4 and "7.0" gives 5.6.
std::pair<int, int> VersionBefore(const std::string& version) {
  static const std::map<std::string, std::pair<int, int>> before = {
      {"8.5", {8, 4}}, {"8.4", {8, 3}}, {"8.3", {8, 2}}, {"8.2", {8, 1}}, {"8.1", {8, 0}}, {"8.0", {7, 4}},
      {"7.4", {7, 3}}, {"7.3", {7, 2}}, {"7.1", {7, 0}}, {"7.0", {5, 6}}, {"5.6", {5, 5}}, {"5.5", {5, 4}}};
  // at() throws std::out_of_range for a version that is not a key, so a row with an unlisted
  // version fails the test instead of being checked against a made-up release.
  return before.at(version);
}

bool Reports(const Validated& v, const VersionRow& row) {
  // A feature entry is the text and the version joined by a bar, for example "union types|8.0".
  // Both halves must match, so the right feature with the wrong version does not count.
  for (const auto& f : v.Features())
    if (f == row.feature + "|" + row.version) return true;
  return false;
}

// Each row is checked from three sides: PHP 8.2's own verdict, the validator at 8.2, and the
// validator at the release just before the feature. The last two together pin the version at which
// the report stops.
TEST(PhpAgreementTest, VersionTableAgreesWithPhp82) {
  const auto& rows = VersionRows();
  std::vector<std::string> sources;
  for (const auto& row : rows) sources.push_back(row.code);
  auto verdicts = AskPhp(sources);
  if (verdicts.empty()) GTEST_SKIP() << "php is not installed";
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    // Text comparison orders these versions correctly because both parts are single digits; a
    // "8.10" would sort below "8.3".
    const bool newer = row.version >= "8.3";
    // PHP 8.2 compiles __PROPERTY__ as an ordinary constant name, so its verdict says nothing
    // about the feature and is not checked. The validator must still report the row.
    const bool undefinedConstant = row.feature == "property hooks";  // only an unknown constant to 8.2
    // A property default may not contain new in any PHP version, so this row is excused from
    // passing PHP although its feature dates from 8.1. The validator's feature report is still
    // checked.
    const bool refusedByAll = row.code.find("public $p = new") != std::string::npos;
    if (newer && !undefinedConstant) {
      EXPECT_FALSE(verdicts[i].Passed) << row.code << " passes PHP 8.2";
    }
    if (!newer && !refusedByAll) {
      EXPECT_TRUE(verdicts[i].Passed) << row.code << "\n" << verdicts[i].Output;
    }

    auto v82 = Validate(8, 2, row.code);
    // A snippet the parser rejects would make the feature checks below meaningless, so the parse
    // error code is ruled out first, for newer syntax too.
    for (const auto& e : v82.Errors) EXPECT_NE(e->Info().Code(), 2014) << row.code << " does not parse here";
    // Equality checks both directions: a feature newer than 8.2 must be reported, and one that 8.2
    // has must not be.
    EXPECT_EQ(Reports(v82, row), newer) << row.code;
    if (!newer) {
      // Stricter than the check above, since no other feature may be reported either.
      // Features()[0] is evaluated only when the expectation fails, which is when the list has an
      // element.
      EXPECT_TRUE(v82.Features().empty()) << row.code << " " << v82.Features()[0];
    }
    auto [major, minor] = VersionBefore(row.version);
    EXPECT_TRUE(Reports(Validate(major, minor, row.code), row)) << row.code << " under " << major << "." << minor;
  }
}

// The 8.2 validator over a file as PHP 8.2 sees it.
Validated Validate82(const FakeClassLookup& graph, const std::u16string& text, const std::u16string& path) {
  auto visitor = MakeValidator(8, 2, graph, true);
  return ValidateWith(*visitor, Platform::Utf16ToUtf8(text), path);
}

// The classes, interfaces and traits WordPress declares, by full name, as the
// project's class graph would know them.
FakeClassLookup WordPressClasses(const WordPressCorpus& corpus) {
  // Names are collected by a line scan, not by the parser under test, so a parser mistake cannot
  // hide a class from the graph.
  FakeClassLookup graph;
  // Reads a possibly qualified name starting at the given offset and stops at the first other
  // character; the result is empty if there is no name there. The cast matters because isalnum is
  // undefined for negative char values, which UTF-8 bytes can be.
  auto word = [](const std::string& line, size_t at) {
    size_t end = at;
    while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_' || line[end] == '\\'))
      ++end;
    return line.substr(at, end - at);
  };
  for (const auto& text16 : corpus.texts) {
    std::istringstream lines(Platform::Utf16ToUtf8(text16));
    // Starts empty for each file, so a namespace does not leak into the next one. After "namespace
    // A\B;" a line "class C" is stored as A\B\C.
    std::string prefix;
    for (std::string line; std::getline(lines, line);) {
      // Leading blanks are skipped so that classes declared inside an if block are found as well.
      size_t at = line.find_first_not_of(" \t");
      if (at == std::string::npos) continue;
      if (line.compare(at, 10, "namespace ") == 0) {
        prefix = word(line, at + 10);
        // A bare "namespace {" yields an empty word, which leaves the prefix empty and puts the
        // following classes in the global namespace.
        if (!prefix.empty()) prefix += "\\";
        continue;
      }
      // Moves past a modifier so that the keyword is next: for "abstract class X" the offset
      // advances by nine characters.
      for (const char* modifier : {"abstract ", "final "})
        if (line.compare(at, std::strlen(modifier), modifier) == 0) at += std::strlen(modifier);
      for (const char* keyword : {"class ", "interface ", "trait ", "enum "})
        if (line.compare(at, std::strlen(keyword), keyword) == 0) {
          const std::string name = word(line, at + std::strlen(keyword));
          // Only the name is recorded; the entry carries no class object.
          if (!name.empty()) graph.Classes[Platform::Utf8ToUtf16(prefix + name)] = nullptr;
        }
    }
  }
  // PHP's own classes that WordPress's doc comments name most.
  for (const char16_t* builtin : {u"stdClass", u"Exception", u"Throwable", u"Traversable", u"Iterator", u"ArrayAccess",
                                  u"Countable", u"IteratorAggregate", u"ArrayIterator", u"Closure", u"Generator",
                                  u"DateTime", u"DateTimeInterface", u"DateTimeImmutable", u"DateTimeZone", u"DateInterval",
                                  u"DOMDocument", u"DOMElement", u"DOMNode", u"SimpleXMLElement", u"mysqli", u"mysqli_result",
                                  u"JsonSerializable", u"Error", u"TypeError", u"InvalidArgumentException", u"ReflectionClass",
                                  u"Stringable", u"ValueError", u"SplFileInfo", u"finfo", u"CurlHandle", u"GdImage",
                                  u"Imagick", u"ImagickPixel", u"ZipArchive", u"PDO", u"Serializable", u"WeakMap",
                                  u"AllowDynamicProperties", u"ReturnTypeWillChange", u"SensitiveParameter"})
    graph.Classes[builtin] = nullptr;
  return graph;
}

TEST(PhpAgreementTest, WordPressHasNoFalseErrors) {
  const auto& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "WordPress is not installed";
  // Built from the whole corpus before the first file is validated, so a class declared in a later
  // file is already known to an earlier one.
  const FakeClassLookup graph = WordPressClasses(corpus);
  // Counts diagnostics of each code whatever their severity, for the printed summary; only
  // falseErrors decides the result.
  std::map<int32_t, int> counts;
  std::map<int32_t, std::string> samples;
  std::vector<std::string> falseErrors;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    auto v = Validate82(graph, corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]));
    for (const auto& e : v.Errors) {
      // The count is raised before the comparison, so the first three diagnostics of a code are
      // kept as samples and later ones are only counted.
      if (++counts[e->Info().Code()] <= 3)
        samples[e->Info().Code()] += "\n  " + corpus.paths[i].substr(corpus.paths[i].rfind('/') + 1) + ": " +
                                     Platform::Utf16ToUtf8(e->ToString()) + " at '" + v.Text(e->Span()) + "'";
      if (e->IsError())
        falseErrors.push_back(corpus.paths[i] + ": " + std::to_string(e->Info().Code()) + " " +
                              Platform::Utf16ToUtf8(e->ToString()) + " at " + v.Text(e->Span()));
    }
  }
  std::string summary;
  for (const auto& [code, n] : counts) summary += " " + std::to_string(code) + ":" + std::to_string(n);
  std::printf("WordPress diagnostics by code (files %zu):%s\n", corpus.paths.size(), summary.c_str());
  for (const auto& [code, text] : samples) std::printf("%d:%s\n", code, text.c_str());
  // At most 30 errors are listed, to keep a bad run readable. The expectation after it gives the
  // full number.
  for (size_t i = 0; i < falseErrors.size() && i < 30; ++i) ADD_FAILURE() << falseErrors[i];
  EXPECT_TRUE(falseErrors.empty()) << falseErrors.size() << " errors of severity 2 or 3";
}

TEST(PhpAgreementTest, WordPressNamespaceEditsMatchPhp) {
  const auto& corpus = WordPressTexts();
  if (corpus.paths.empty() || FindPhp().empty()) GTEST_SKIP() << "WordPress or php is not installed";
  // Left empty because only code 2432 is compared here, and that depends on the order of
  // statements, not on known classes.
  const FakeClassLookup graph;
  // Every 40th file, two edits each: a namespace after the first statement,
  // and a statement put before a namespace at the start.
  std::vector<std::string> sources;
  for (size_t i = 0; i < corpus.paths.size(); i += 40) {
    const std::u16string& text = corpus.texts[i];
    // The unedited file is parsed first to learn where its first statement lies. The spans index
    // the UTF-16 text, so both edits are made on that text and converted to UTF-8 afterwards.
    auto v = Validate82(graph, text, u"/wp/edit.php");
    const auto& statements = v.Unit->Ast()->Statements();
    // Without a first statement that has a real position there is no place to insert, so the file
    // adds no sources.
    if (statements.empty() || !statements[0]->Span().IsValid()) continue;
    const size_t end = static_cast<size_t>(statements[0]->Span().End());
    std::u16string after = text.substr(0, end) + u"\nnamespace N;\n" + text.substr(end);
    sources.push_back(Platform::Utf16ToUtf8(after));
    const size_t start = static_cast<size_t>(statements[0]->Span().Start);
    // Inserted at the statement, not at offset 0, which would put the code before the opening tag.
    // With "<?php f();" the start is 6 and the result opens with "<?php $quillon = 1;".
    std::u16string before = text.substr(0, start) + u"$quillon = 1;\nnamespace N;\n" + text.substr(start);
    sources.push_back(Platform::Utf16ToUtf8(before));
  }
  auto verdicts = AskPhp(sources);
  int agreed = 0, reported = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    // The message is searched for instead of using Passed, because an edited file may be refused
    // for another reason, such as a clash with a namespace it already has.
    const bool phpReports =
        verdicts[i].Output.find("Namespace declaration statement has to be the very first statement") !=
        std::string::npos;
    auto v = Validate82(graph, Platform::Utf8ToUtf16(sources[i]), u"/wp/edit.php");
    // Agreement is needed both ways: a report PHP does not make fails just like a missing one.
    EXPECT_EQ(HasCode(v, 2432), phpReports) << sources[i].substr(0, 300) << "\n" << verdicts[i].Output;
    agreed += HasCode(v, 2432) == phpReports;
    reported += phpReports;
  }
  // A statement before the namespace is refused in every edited file.
  EXPECT_GE(reported, static_cast<int>(sources.size() / 2));
  std::printf("namespace edits: %zu files edited, PHP refuses %d, agreement %d\n", sources.size(), reported, agreed);
}


// The first function or method of a tree with at least two parameters.
struct FirstSignature final : PHP::Syntax::TreeVisitor {
  // Points into the syntax tree and owns nothing, so it may be used only while the unit that was
  // walked is alive.
  const PHP::Syntax::Ast::Signature* Found = nullptr;
  // Takes the signature before descending, so an outer function wins over one nested in it. The
  // base call keeps the walk going into the body.
  void VisitFunctionDecl(PHP::Syntax::Ast::FunctionDecl& x) override { Take(x.Signature()); TreeVisitor::VisitFunctionDecl(x); }
  void VisitMethodDecl(PHP::Syntax::Ast::MethodDecl& x) override { Take(x.Signature()); TreeVisitor::VisitMethodDecl(x); }
  void Take(const PHP::Syntax::Ast::Signature& s) {
    // Once a signature is found, later ones are ignored, which makes the choice the first in
    // visiting order.
    if (Found || s.FormalParams.size() < 2) return;
    // One parameter of another node type rules out the signature, so the caller can cast the
    // parameters without testing for null.
    for (const auto* p : s.FormalParams)
      if (!dynamic_cast<const PHP::Syntax::Ast::FormalParamEx*>(p)) return;
    Found = &s;
  }
};

TEST(PhpAgreementTest, WordPressParameterEditsMatchPhp) {
  const auto& corpus = WordPressTexts();
  if (corpus.paths.empty() || FindPhp().empty()) GTEST_SKIP() << "WordPress or php is not installed";
  const FakeClassLookup graph;
  // Every 20th file with a function of two parameters: the second renamed to
  // the first's name, and the first typed ?void where nothing stands before it.
  struct Edit {
    std::string source;
    // The code the validator must give exactly when PHP refuses the source.
    int32_t code;
  };
  std::vector<Edit> edits;
  for (size_t i = 0; i < corpus.paths.size(); i += 20) {
    const std::u16string& text = corpus.texts[i];
    auto v = Validate82(graph, text, u"/wp/edit.php");
    FirstSignature finder;
    v.Unit->Ast()->VisitMe(finder);
    if (!finder.Found) continue;
    auto* first = dynamic_cast<const PHP::Syntax::Ast::FormalParamEx*>(finder.Found->FormalParams[0]);
    auto* second = dynamic_cast<const PHP::Syntax::Ast::FormalParamEx*>(finder.Found->FormalParams[1]);
    // Both casts succeed because FirstSignature accepts only signatures with two or more
    // parameters, all of this type.
    const auto a = first->NameSpan(), b = second->NameSpan();
    std::u16string renamed = text;
    // The two names may differ in length; replace handles that, and the first name is not moved
    // because it stands earlier. So ($a, $b) becomes ($a, $a).
    renamed.replace(static_cast<size_t>(b.Start), static_cast<size_t>(b.Length), text.substr(a.Start, a.Length));
    edits.push_back({Platform::Utf16ToUtf8(renamed), 1039});
    // Walks back over blanks to the character that really precedes the name, so "( $a" is seen as
    // following the parenthesis.
    size_t before = static_cast<size_t>(a.Start);
    while (before > 0 && (text[before - 1] == u' ' || text[before - 1] == u'\t' || text[before - 1] == u'\n')) --before;
    // A reference sign, an ellipsis or a modifier before the name leaves some other character
    // here, and the edit is skipped, since a type inserted at the name would land in the wrong
    // place.
    if (!first->TypeHint() && before > 0 && (text[before - 1] == u'(' || text[before - 1] == u',')) {
      std::u16string typed = text;
      typed.insert(static_cast<size_t>(a.Start), u"?void ");
      edits.push_back({Platform::Utf16ToUtf8(typed), 2418});
    }
  }
  std::vector<std::string> sources;
  for (const auto& e : edits) sources.push_back(e.source);
  auto verdicts = AskPhp(sources);
  // Fatal, because the loop below indexes the verdicts by source.
  ASSERT_EQ(verdicts.size(), sources.size());
  int refused = 0;
  for (size_t i = 0; i < edits.size(); ++i) {
    // Here the plain verdict is enough: each source carries one deliberate mistake, and its
    // refusal is taken as the answer to that.
    const bool phpReports = !verdicts[i].Passed;
    auto v = Validate82(graph, Platform::Utf8ToUtf16(edits[i].source), u"/wp/edit.php");
    EXPECT_EQ(HasCode(v, edits[i].code), phpReports) << edits[i].code << "\n" << verdicts[i].Output;
    refused += phpReports;
  }
  // Keeps the agreement from being empty: if PHP accepted nearly everything and the validator
  // stayed silent, the comparisons above would all hold.
  EXPECT_GE(refused, static_cast<int>(edits.size()) / 2);
  std::printf("parameter edits: %zu, PHP refuses %d\n", edits.size(), refused);
}

}  // namespace
}  // namespace Quillon::Testing
