// Inlay hints of snippets analysed by a project that references PHP's
// built-ins, shown the way an editor shows them: each label written into the
// code at its place; and the expressions a stopped debugger shows inline.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "features/inlay/InlayHintProvider.h"
#include "features/inlay/InlayHintsResolver.h"
#include "features/inlay/InlineValuesResolver.h"
#include "model/contracts/Environments.h"
#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "model/project/ProjectAnalysis.h"
#include "platform/Cancellation.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/TestEnvironments.h"
#include "support/TestProject.h"
#include "syntax/Statements.h"

namespace Quillon::Testing {
namespace {

namespace Inlay = PHP::CodeSense::InlayHints;
using Inlay::InlayHintValue;
using PHP::CodeSense::DebugInlines::InlineValuesResolver;

class HintsProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  ~HintsProject() override { Dispose(); }
  std::u16string ProjectName() const override { return u"hints"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  // The library reference makes built-ins such as strlen known, together with the parameter names
  // the hints show.
  std::vector<std::shared_ptr<PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override {
    return {std::make_shared<LibraryReferences>()};
  }
};

// One snippet, parsed and analysed in a project of its own. The project is declared before the
// file and so is destroyed after it, as the file was parsed against it.
struct Hinted {
  HintsProject project;
  Parsed file;
  std::u16string code;

  explicit Hinted(const std::string& text, std::optional<std::pair<int, int>> version = std::nullopt)
      : code(Platform::Utf8ToUtf16("<?php " + text)) {
    // The PHP version is set before the file is parsed and added to the project, so that both
    // steps come after it.
    if (version) project.SetEnvironment(std::make_shared<TargetEnvironment>(version->first, version->second));
    file = Parse(code, u"/p/a.php", &project);
    project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
  }

  Inlay::InlayHintsResolver::Project Inputs() {
    Inlay::InlayHintsResolver::Project inputs;
    inputs.Tables = project.Tables();
    inputs.Environment = project.Environment();
    // Routines are analysed on demand, when the resolver asks for one. The lambda holds this, so
    // the inputs must not be used after the Hinted is gone.
    inputs.Analyse = [this](const PHP::ControlFlow::IRoutine& routine) {
      PHP::Nodes::AnalysisContext context;
      return project.Analysis().EnsureRoutineAnalysed(routine, context, 4);
    };
    return inputs;
  }

  std::vector<InlayHintValue> Hints(int32_t features, std::optional<PHP::Text::Span> range = std::nullopt,
                                    const Platform::CancellationToken& token = Platform::CancellationToken::None()) {
    auto* ast = const_cast<PHP::Syntax::Ast::GlobalCode*>(file.unit->Ast());
    return Inlay::InlayHintsResolver::Resolve(ast, Inputs(), range.value_or(PHP::Text::Span(0, static_cast<int32_t>(code.size()))),
                                              features, token);
  }

  // The code after "<?php " with every label written in at its place.
  std::string Shown(int32_t features, std::optional<PHP::Text::Span> range = std::nullopt) {
    // Copies the code up to each hint and then adds the label. Hints must come in rising order of
    // position: a smaller one after a larger would make position - at wrap round, as both are
    // unsigned. For "$x = 5;" the hint stands at 8, so the result is "<?php $x", then ": int",
    // then " = 5;".
    std::u16string shown;
    size_t at = 0;
    for (const auto& hint : Hints(features, range)) {
      const size_t position = static_cast<size_t>(hint.Position);
      shown += code.substr(at, position - at) + hint.Label;
      at = position;
    }
    shown += code.substr(at);
    // Cuts off the 6 characters of "<?php ", which are still intact because the labels stand
    // behind them.
    return Platform::Utf16ToUtf8(shown.substr(6));
  }
};

constexpr int32_t kNames = Inlay::ParameterNames;

TEST(InlayHintsTest, ParameterNamesStandBeforeThePositionalArgumentsTheCalleeNames) {
  // An argument beyond the last parameter gets nothing, like $d in g($a, $c, $d).
  // SuppressNameMatchingValue drops "a: " before $a because the names agree, while $c keeps "b: ".
  // A receiver of unknown type, as in $d->m(1), gives no hint. With both kinds selected the name
  // comes before the "&", as in r(v: &$y). Literals get no "&" even where the parameter is a
  // reference.
  struct Case {
    const char* code;
    int32_t features;
    const char* shown;
  } cases[] = {
      {"function f($s) { return strlen($s); }", kNames, "function f($s) { return strlen(string: $s); }"},
      {"strlen('x');", Inlay::ParameterTooltips, "strlen('x');"},
      // A spread argument ends them; named arguments get none.
      {"function g($a, $b, $c) {} g(1, ...$x, 3);", kNames, "function g($a, $b, $c) {} g(a: 1, ...$x, 3);"},
      {"function g($a, $b, $c) {} g(1, c: 2);", kNames, "function g($a, $b, $c) {} g(a: 1, c: 2);"},
      {"function g($a, $b) {} $h = g(...);", kNames, "function g($a, $b) {} $h = g(...);"},
      {"function g($a, $b) {} g($a, $c, $d);", kNames, "function g($a, $b) {} g(a: $a, b: $c, $d);"},
      {"function g($a, $b) {} g($a, $c);", kNames | Inlay::SuppressNameMatchingValue, "function g($a, $b) {} g($a, b: $c);"},
      // Methods through the object's type, static methods, constructors.
      {"class C { function __construct($x) {} function m($p) {} static function s($q) {} } $o = new C(1); $o->m(2); C::s(3);",
       kNames,
       "class C { function __construct($x) {} function m($p) {} static function s($q) {} } $o = new C(x: 1); $o->m(p: 2); C::s(q: 3);"},
      {"class C { function m($p) {} } function k(C $c, $d) { $c->m($d); $d->m(1); }", kNames,
       "class C { function m($p) {} } function k(C $c, $d) { $c->m(p: $d); $d->m(1); }"},
      {"class A { function __construct($name) {} } class B extends A { function __construct() { parent::__construct('b'); self::make(1); } "
       "static function make($size) {} }",
       kNames,
       "class A { function __construct($name) {} } class B extends A { function __construct() { parent::__construct(name: 'b'); self::make(size: 1); } "
       "static function make($size) {} }"},
      // An item of an array gets its hint before the array.
      {"function g($a) {} g($rows[0]['id']);", kNames, "function g($a) {} g(a: $rows[0]['id']);"},
      // By reference: "&" only before variables the callee takes by reference.
      {"function r(&$v, $w) {} r($y, $z); r(1, 2);", Inlay::ByReference, "function r(&$v, $w) {} r(&$y, $z); r(1, 2);"},
      {"function r(&$v) {} r($y);", kNames | Inlay::ByReference, "function r(&$v) {} r(v: &$y);"},
      // A closure called through its variable; an attribute's constructor.
      {"$f = function ($a) {}; $f(1);", kNames, "$f = function ($a) {}; $f(a: 1);"},
      {"#[Attribute] class Route { function __construct($path) {} } #[Route('/x')] function f() {}", kNames,
       "#[Attribute] class Route { function __construct($path) {} } #[Route(path: '/x')] function f() {}"},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh project, since several declare g with different parameters.
    Hinted hinted(c.code);
    EXPECT_EQ(hinted.Shown(c.features), c.shown) << c.code;
  }
}

TEST(InlayHintsTest, TypesOfReturnsClosureParametersAndAssignments) {
  // A return type already written gets no hint, and neither does a constructor. A body that
  // returns nothing shows void, one that only throws shows never, and a documented $this shows
  // static. The closure passed to each2 takes int for $x from the callable(int) in the PHPDoc.
  // Destructured $a and $b stay bare, while $c shows array. Long types are cut: 10 + 1 + 10 + 1 +
  // 6 = 28 characters of the class names stay before the "...".
  struct Case {
    const char* code;
    int32_t features;
    const char* shown;
  } cases[] = {
      {"function h() { return 1; }", Inlay::FunctionReturnType, "function h(): int { return 1; }"},
      {"function h(): int { return 1; }", Inlay::FunctionReturnType, "function h(): int { return 1; }"},
      {"function h() { }", Inlay::FunctionReturnType, "function h(): void { }"},
      {"namespace N; function g() { yield 1; }", Inlay::FunctionReturnType, "namespace N; function g(): \\Generator { yield 1; }"},
      {"class C { function __construct() {} function m() { return 'a'; } }", Inlay::FunctionReturnType,
       "class C { function __construct() {} function m(): string { return 'a'; } }"},
      // Closures and named routines are told apart.
      {"$f = function () { return 1.5; };", Inlay::LambdaReturnType, "$f = function (): float { return 1.5; };"},
      {"$f = function () { return 1.5; };", Inlay::FunctionReturnType, "$f = function () { return 1.5; };"},
      {"class C { /** @return $this */ function me() { return $this; } }", Inlay::FunctionReturnType,
       "class C { /** @return $this */ function me(): static { return $this; } }"},
      {"function fail() { throw new Exception('x'); }", Inlay::FunctionReturnType,
       "function fail(): never { throw new Exception('x'); }"},
      {"/** @param callable(int): void $f */ function each2(callable $f) {} each2(function ($x) {});", Inlay::LambdaParameterTypes,
       "/** @param callable(int): void $f */ function each2(callable $f) {} each2(function (int $x) {});"},
      {"class P { public $full { get { return 'a'; } } }", Inlay::PropertyTypeFromGetHook,
       "class P { public string $full { get { return 'a'; } } }"},
      {"function f() { $x = 1;\n/** @psalm-trace $x */\n}", Inlay::TraceTypes, "function f() { $x = 1;\n/** @psalm-trace $x: int */\n}"},
      {"$x = 5;", Inlay::VariableTypes, "$x: int = 5;"},
      {"$x = 5;", Inlay::VariableTypes | Inlay::SuppressVariableFromLiteral, "$x = 5;"},
      {"function f() { return [1]; } [$a, $b] = f(); $c = f();", Inlay::VariableTypes,
       "function f() { return [1]; } [$a, $b] = f(); $c: array = f();"},
      // Only statements: an assignment inside an expression gets none.
      {"if ($y = strlen('a')) {}", Inlay::VariableTypes, "if ($y = strlen('a')) {}"},
      {"class AAAAAAAAAA {} class BBBBBBBBBB {} class CCCCCCCCCC {} class DDDDDDDDDD {}\n"
       "$v = rand() ? new AAAAAAAAAA : (rand() ? new BBBBBBBBBB : (rand() ? new CCCCCCCCCC : new DDDDDDDDDD));",
       Inlay::VariableTypes,
       "class AAAAAAAAAA {} class BBBBBBBBBB {} class CCCCCCCCCC {} class DDDDDDDDDD {}\n"
       "$v: AAAAAAAAAA|BBBBBBBBBB|CCCCCC... = rand() ? new AAAAAAAAAA : (rand() ? new BBBBBBBBBB : (rand() ? new CCCCCCCCCC : new DDDDDDDDDD));"},
  };
  for (const auto& c : cases) {
    Hinted hinted(c.code);
    EXPECT_EQ(hinted.Shown(c.features), c.shown) << c.code;
  }
}

TEST(InlayHintsTest, NothingWithoutASelectingBitARangeOrAfterCancellation) {
  Hinted hinted("function f($s) { return strlen($s); } $x = 5;");
  // These two bits select no kind of hint by themselves, so nothing comes back although the code
  // has both a call and an assignment.
  EXPECT_TRUE(hinted.Hints(Inlay::ParameterTooltips | Inlay::SuppressNameMatchingValue).empty());
  EXPECT_TRUE(hinted.Hints(kNames, PHP::Text::Span(10, 0)).empty());
  // Only what intersects the range: the assignment, not the call.
  const auto assignment = static_cast<int32_t>(hinted.code.find(u"$x"));
  // The second number is a length: "$x = 5;" has 7 characters. Parameter names are selected too,
  // so the hint of the strlen call would show up if the range were ignored.
  const auto inRange = hinted.Hints(kNames | Inlay::VariableTypes, PHP::Text::Span(assignment, 7));
  ASSERT_EQ(inRange.size(), 1u);
  EXPECT_EQ(Platform::Utf16ToUtf8(inRange[0].Label), ": int");
  EXPECT_EQ(inRange[0].Kind, Inlay::VariableTypes);

  Platform::CancellationTokenSource source;
  // Cancelled before Resolve starts, which must give an empty list and not an exception.
  source.Cancel();
  EXPECT_TRUE(hinted.Hints(kNames, std::nullopt, source.Token()).empty());
}

TEST(InlayHintsTest, ProtocolKindsAndInsertEditsFollowTheHintAndThePhpVersion) {
  // In the Language Server Protocol 1 marks a type hint and 2 a parameter hint; VariableTypes and
  // LambdaReturnType give 0, which is neither.
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::FunctionReturnType), 1);
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::TraceTypes), 1);
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::ParameterNames), 2);
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::ByReference), 2);
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::VariableTypes), 0);
  EXPECT_EQ(Inlay::InlayHintProvider::GetKind(Inlay::LambdaReturnType), 0);

  TargetEnvironment php74(7, 4), php80(8, 0);
  // Inserting a parameter name makes the argument a named one, which PHP accepts only from 8.0.
  // With no environment to ask, the insert is allowed.
  EXPECT_FALSE(Inlay::InlayHintProvider::AllowInsert(Inlay::ParameterNames, &php74));
  EXPECT_TRUE(Inlay::InlayHintProvider::AllowInsert(Inlay::ParameterNames, &php80));
  EXPECT_TRUE(Inlay::InlayHintProvider::AllowInsert(Inlay::ParameterNames, nullptr));
  // Labels of these kinds cannot be inserted even under 8.0: "$x: int = 5;" is not PHP, and
  // neither is an "&" before an argument of a call.
  for (int32_t kind : {Inlay::ByReference, Inlay::VariableTypes, Inlay::TraceTypes})
    EXPECT_FALSE(Inlay::InlayHintProvider::AllowInsert(kind, &php80)) << kind;
  EXPECT_TRUE(Inlay::InlayHintProvider::AllowInsert(Inlay::FunctionReturnType, &php74));

  // PHP 7 writes a nullable type the way its hints do.
  Hinted php7("function h($a) { return $a ? 1 : null; }", std::make_pair(7, 4));
  EXPECT_EQ(php7.Shown(Inlay::FunctionReturnType), "function h($a): ?int { return $a ? 1 : null; }");
  // The same body under 8.1 shows the union int|null, a syntax PHP has had since 8.0.
  Hinted php8("function h($a) { return $a ? 1 : null; }", std::make_pair(8, 1));
  EXPECT_EQ(php8.Shown(Inlay::FunctionReturnType), "function h($a): int|null { return $a ? 1 : null; }");
}

// The expressions reported for a 0-based line of "<?php\n" + code.
std::vector<std::string> Inline(const std::string& text, int32_t line) {
  const std::u16string code = Platform::Utf8ToUtf16("<?php\n" + text);
  auto file = ParseFile(code, nullptr, u"/p/a.php");
  PHP::Text::Span span = PHP::Text::Span::Invalid();
  int32_t start = 0;
  for (int32_t n = 0; n <= line; ++n) {
    const size_t end = code.find(u'\n', static_cast<size_t>(start));
    const int32_t stop = end == std::u16string::npos ? static_cast<int32_t>(code.size()) : static_cast<int32_t>(end);
    if (n == line) span = PHP::Text::Span(start, stop - start);
    start = stop + 1;
  }
  std::vector<std::string> found;
  auto* ast = const_cast<PHP::Syntax::Ast::GlobalCode*>(file.unit->Ast());
  for (const auto& value : InlineValuesResolver::Resolve(ast, span, code)) {
    const std::string expression = Platform::Utf16ToUtf8(value.Expression);
    // Every value's span covers its written text.
    const std::string written = Platform::Utf16ToUtf8(code.substr(static_cast<size_t>(value.Span.Start), static_cast<size_t>(value.Span.Length)));
    // An expression that differs from its source text gets " at " and that text added. No expected
    // list contains this, so a span that misses its expression fails the comparison.
    found.push_back(written == expression ? expression : expression + " at " + written);
  }
  return found;
}

using Values = std::vector<std::string>;

TEST(InlineValuesTest, TheStoppedStatementItsPredecessorsAndTheParameters) {
  const std::string method =
      "class Cart {\n"                                       // 1
      "  function total($price, $qty, $unused) {\n"           // 2
      "    $total = $price * $qty;\n"                         // 3
      "    $this->sum = $total + $this->rate;\n"              // 4
      "    return $this;\n"                                   // 5
      "  }\n"                                                 // 6
      "}\n";
  // Parameters come first, $unused included, then what the stopped line reads. $total is not
  // listed, as this line only assigns it.
  EXPECT_EQ(Inline(method, 3), (Values{"$price", "$qty", "$unused", "$price", "$qty"}));
  // On the next line the previous statement shows what it assigned.
  EXPECT_EQ(Inline(method, 4), (Values{"$price", "$qty", "$unused", "$total", "$price", "$qty", "$total", "$this->rate"}));
  // $this alone is never reported, property fetches only on the stopped
  // statement; statements after the line are never examined.
  EXPECT_EQ(Inline(method, 5), (Values{"$price", "$qty", "$unused", "$total", "$price", "$qty", "$total"}));
}

TEST(InlineValuesTest, ItemsLoopsCatchesClosuresAndGlobalCode) {
  // An item with a literal key is reported whole, as $a['k']; with a variable key the index and
  // the array come apart, $i and then $a. The first two entries are what the earlier statements
  // assigned.
  EXPECT_EQ(Inline("$a = [];\n$i = 0;\necho $a['k'] . $a[$i];\n", 3), (Values{"$a", "$i", "$a['k']", "$i", "$a"}));
  // $k and the first $row come from the loop's header and the second $row from the echo; $rows
  // appears once, as the parameter.
  EXPECT_EQ(Inline("function f($rows) {\n  foreach ($rows as $k => $row) {\n    echo $row;\n  }\n}\n", 3),
            (Values{"$rows", "$k", "$row", "$row"}));
  // The call g() has nothing to show, so the loop's counter stands alone.
  EXPECT_EQ(Inline("function f() {\n  for ($i = 0; $i < 3; $i++) {\n    g();\n  }\n}\n", 3), (Values{"$i"}));
  // A caught exception is shown throughout its clause's body.
  EXPECT_EQ(Inline("try {\n  f();\n} catch (Exception $e) {\n  log($e->getMessage());\n}\n", 4), (Values{"$e"}));
  // A closure whose body holds the line is the scope, its own parameters with it.
  EXPECT_EQ(Inline("function outer($o) {\n  $c = function ($p) use ($o) {\n    return $p + $o;\n  };\n}\n", 3),
            (Values{"$p", "$o", "$p", "$o"}));
  EXPECT_EQ(Inline("$x = 1;\nif ($x > 0) {\n  echo $x;\n}\n", 2), (Values{"$x"}));
}

}  // namespace
}  // namespace Quillon::Testing
