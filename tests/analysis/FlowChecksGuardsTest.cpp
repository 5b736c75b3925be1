// Unknown symbols under the code's own run-time tests, and the checks inside
// closures and arrow functions, with PHP's built-ins known (the tests call
// class_exists and its kin as PHP declares them).
#include <gtest/gtest.h>

#include "FlowChecksTestSupport.h"
#include "analysis/flow/Routines.h"
#include "model/ast/AstHelpers.h"

namespace Quillon::Testing::FlowChecks {
namespace {

using Severity = Errors::AnalysisSeverity;

// A row whose severity is left empty has the severity of its reports unchecked, and a row whose
// text is left null has the covered source unchecked. The count is exact, so 0 means that the code
// must not be reported for the snippet.
struct Case {
  const char* what;
  const char* php;
  int32_t code;
  size_t count;
  std::optional<Severity> severity = std::nullopt;  // of every report of the code
  const char* text = nullptr;                       // the source the first report covers
};

// Runs each row as a file of its own, with nothing carried from one row to the next but the
// options. The checks are EXPECTs, so a failing row prints its name and the dump, and the rows
// after it still run.
void RunCases(const std::vector<Case>& cases) {
  Options options;
  options.builtins = true;
  for (const Case& c : cases) {
    const Report report = Check(c.php, options);
    // Only reports of the row's own code are looked at. A snippet may cause reports of other codes
    // without failing, and they show up only in the dump.
    const auto found = report.Of(c.code);
    EXPECT_EQ(found.size(), c.count) << c.what << "\n" << report.Dump();
    for (const auto& e : found) {
      if (c.severity) {
        EXPECT_EQ(e->Severity(), *c.severity) << c.what << "\n" << report.Dump();
      }
    }
    // The count above is checked without stopping, so the list may be empty here even for a row
    // that expects a report, and front() must not be called on an empty list.
    if (c.text != nullptr && !found.empty()) {
      EXPECT_EQ(report.Text(*found.front()), c.text) << c.what;
    }
  }
}

// The rows come in contrasts: the same new Foo() is a Hint inside the tested branch and a Warning
// after it ends, because code after the if is reached whether or not the class exists. With the
// negated test and an early return it is the other way round: what follows the if is reached only
// when the class exists.
TEST(FlowChecksGuardsTest, RunTimeTestsSoftenOrSilenceTheNamesTheyTest) {
  // A count of 2 for the X::class row means that Foo in the argument of class_exists is reported
  // as well as Foo in the new, and that the severity must be Hint for both. The rows on other
  // names (Bar for Foo, other_fn for my_fn) make sure that a test affects only the name it asks
  // about.
  RunCases({
      {"the built-ins themselves are known", "<?php function f($s) { return class_exists($s) && function_exists($s) ? strlen($s) : 0; }",
       417, 0},
      // A class: the report stays, as a hint.
      {"new under class_exists", "<?php function f() { if (class_exists('Foo')) { return new Foo(); } }", 413, 1, Severity::Hint, "Foo"},
      {"the X::class argument and the new", "<?php function f() { if (class_exists(Foo::class)) { return new Foo(); } }", 413, 2,
       Severity::Hint},
      {"after an early return", "<?php function f() { if (!class_exists('Foo')) { return null; } return new Foo(); }", 413, 1,
       Severity::Hint},
      {"a class constant under the test", "<?php function f() { if (class_exists('Foo')) { return Foo::BAR; } }", 413, 1, Severity::Hint},
      {"after the tested branch ends", "<?php function f() { if (class_exists('Foo')) { echo 1; } return new Foo(); }", 413, 1,
       Severity::Warning},
      {"a test of another class", "<?php function f() { if (class_exists('Bar')) { return new Foo(); } }", 413, 1, Severity::Warning},
      {"no test", "<?php function f() { return new Foo(); }", 413, 1, Severity::Warning},
      // A function, a constant or a method: nothing.
      {"a call under function_exists", "<?php function f() { if (function_exists('my_fn')) { my_fn(); } }", 417, 0},
      {"after an early return", "<?php function f() { if (!function_exists('my_fn')) { return; } my_fn(); }", 417, 0},
      {"a namespaced call falling back to the tested global",
       "<?php namespace N; function f() { if (function_exists('my_fn')) { my_fn(); } }", 417, 0},
      {"a call of another function", "<?php function f() { if (function_exists('my_fn')) { other_fn(); } }", 417, 1},
      {"a constant under defined", "<?php function f() { if (defined('MY_C')) { echo MY_C; } }", 415, 0},
      {"after the tested branch ends", "<?php function f() { if (defined('MY_C')) { echo 1; } echo MY_C; }", 415, 1},
      {"a method under method_exists", "<?php class A { function m() { if (method_exists($this, 'foo')) { $this->foo(); } } }", 418, 0},
      {"a static method under method_exists", "<?php class A { function m() { if (method_exists('A', 'foo')) { A::foo(); } } }", 418, 0},
      {"the test's outcome reaches a closure", "<?php function f() { if (function_exists('my_fn')) { return function () { my_fn(); }; } }",
       417, 0},
  });
}

// The exact count carries the test: a routine that goes through its body more than once, for a
// loop or for a second pass, must still give one report for one faulty place in a closure. Only
// the row with two closures expects 2, one for each body.
TEST(FlowChecksGuardsTest, ClosuresAndArrowFunctionsAreCheckedOnce) {
  // The rows with $w show the scoping rule of PHP: a closure sees a parent's variable only through
  // use, so $w is reported there, while an arrow function takes it from the parent by itself and
  // gets no report.
  RunCases({
      {"$this in a static closure", "<?php class A { function m() { return static function () { return $this; }; } }", 2406, 1,
       Severity::FatalError, "$this"},
      {"$this in a static arrow function", "<?php class A { function m() { return static fn() => $this; } }", 2406, 1},
      {"$this in a closure of a method", "<?php class A { function m() { return function () { return $this->m(); }; } }", 2406, 0},
      {"an unknown method on $this in a closure", "<?php class A { function m() { return function () { $this->nothing(); }; } }", 418, 1,
       std::nullopt, "nothing"},
      {"a closure reads what nothing assigns", "<?php function f() { return function () { echo $x; }; }", 1412, 1, std::nullopt, "$x"},
      {"a closure reads its use variable", "<?php function f() { $x = 1; return function () use ($x) { return $x; }; }", 1412, 0},
      {"a closure reads a parent's variable it does not use", "<?php function f() { $w = 2; return array_map(function ($v) { return $v + $w; }, [1]); }",
       1412, 1, std::nullopt, "$w"},
      {"an arrow function reads its parent's variable", "<?php function f() { $w = 2; return array_map(fn($v) => $v + $w, [1]); }", 1412,
       0},
      {"an arrow function reads what nothing assigns", "<?php function f() { return array_map(fn($v) => $v + $w, [1]); }", 1412, 1},
      // The last round of the loop knows the assignment below.
      {"an arrow function in a loop", "<?php function f($a) { while ($a) { $f = fn() => $later; $later = $f; } }", 1412, 0},
      {"an unused variable", "<?php function f() { return function () { $y = 1; }; }", 421, 1, Severity::Hint, "$y"},
      {"a declared int not always returned", "<?php function f($a) { return function () use ($a): int { if ($a) { return 1; } }; }", 405,
       1},
      {"an arrow function returning a string for int", "<?php function f() { return fn(): int => 'x'; }", 408, 1, std::nullopt, "'x'"},
      {"statements after return", "<?php function f() { return function () { return 1; g(); }; }", 419, 1, std::nullopt, "g();"},
      {"an unknown function", "<?php function f() { return function () { nothing_here(); }; }", 417, 1, std::nullopt, "nothing_here"},
      {"an unknown class in an arrow function", "<?php function f() { return fn() => new Foo(); }", 413, 1},
      {"a closure in global code", "<?php $f = function () { nothing_here(); };", 417, 1},
      {"a closure in a loop", "<?php function f($a) { foreach ($a as $v) { $g = function () { nothing_here(); }; $g($v); } }", 417, 1},
      {"a closure of a routine with a second pass", "<?php function f() { static $n = 0; $n++; return function () { nothing_here(); }; }",
       417, 1},
      {"a closure with a documented return", "<?php function f() { return /** @return int */ function () { nothing_here(); return 1; }; }",
       417, 1},
      {"a closure in a closure", "<?php function f() { return function () { return function () { nothing_here(); }; }; }", 417, 1},
      {"two closures", "<?php function f() { $a = function () { nothing_here(); }; $b = fn() => nothing_here(); return [$a, $b]; }", 417,
       2},
  });
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks

namespace Quillon::Testing::FlowChecks {
namespace {

// A closure asked for alone (to type an expression in it, say) does not see
// its parent's variables: what it would report then must not replace what
// its parent's pass found.
TEST(FlowChecksGuardsTest, AClosureAnalysedAloneKeepsTheChecksOfItsParentsPass) {
  // Declared before the parsed file, which is given its address, so the project is destroyed after
  // it.
  ChecksProject project;
  // The two lambdas play different parts. The arrow function reads $x, which only f assigns, so it
  // is clean only when seen from f. The closure calls an unknown function, which gives the one
  // report expected whatever its parent holds.
  const std::u16string code = u"<?php function f() { $x = 1; return [fn() => $x, function () { nothing_here(); }]; }";
  Parsed file = Parse(code, u"/p/src/a.php", &project);
  // The file has to be entered in the project before the first analysis below asks for it.
  project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
  // Analyses the whole file again at each call and returns the codes then held in project.last, in
  // the order reported. It is called once before and once after the closures are analysed alone.
  auto codes = [&] {
    project.Analysis().AnalyseNode(file.node);
    std::vector<int32_t> found;
    for (const auto& e : project.last) found.push_back(e->Info().Code());
    return found;
  };
  const std::vector<int32_t> first = codes();
  // The whole list is compared, so this also shows that $x in the arrow function got no 1412 in
  // the pass of its parent.
  EXPECT_EQ(first, std::vector<int32_t>{417});
  for (auto* lambda : PHP::Nodes::Ast::AstHelpers::GetLambdaExpressions(file.unit->Ast())) {
    // A new context for each closure, so that the analysis of one hands nothing to the next.
    PHP::Nodes::AnalysisContext context;
    // The routine is created from the lambda expression alone, without a pass over f. This is the
    // step that could find $x unassigned.
    EXPECT_TRUE(project.Analysis().EnsureRoutineAnalysed(*PHP::ControlFlow::RoutineFactory::CreateRoutine(*lambda), context, 0));
  }
  // Fails if the lone analysis added a 1412 for $x, dropped the 417 or made it appear twice.
  EXPECT_EQ(codes(), first);
  project.Analysis().Dispose();
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
