// The flow checks end to end: snippets through the project's analysis of one
// file, each case with the code it must (or must not) produce.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowChecksTestSupport.h"
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "syntax/Declarations.h"

namespace Quillon::Testing::FlowChecks {
namespace {

// One row of a table that RunCases walks. The rows are brace-initialised by position, so the order
// of the fields is part of every table: a row that sets options must first give a text or nullptr,
// and a row that sets a message must also give options, if only as {}. A new field belongs at the
// end with a default, or the existing rows shift.
struct Case {
  const char* what;
  std::string php;
  int32_t code;
  size_t count;          // how often the code is reported
  const char* text = nullptr;  // the source the first report covers
  Options options = {};
  const char* message = nullptr;  // the first report's message
};

// Each snippet gets an analysis of its own, and just the reports with the row's code are looked
// at. Other codes raised by the same snippet do not fail a row, so one snippet can stand in two
// rows with different codes.
void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Report report = Check(c.php, c.options);
    const auto found = report.Of(c.code);
    // EXPECT and not ASSERT, so one wrong row does not hide the rows after it. The dump shows what
    // was reported instead.
    EXPECT_EQ(found.size(), c.count) << c.what << "\n" << report.Dump();
    // front() below needs at least one report. Rows with count 0 normally leave here, so a text or
    // message in such a row is not compared.
    if (found.empty()) continue;
    if (c.text != nullptr) {
      // The comparison is with the piece of source under the span, so a row pins the exact place
      // of the report: "$a = $a" means the whole assignment, "$k" just the index.
      EXPECT_EQ(report.Text(*found.front()), c.text) << c.what;
    }
    if (c.message != nullptr) {
      // The error's text is UTF-16 while the tables hold narrow literals, so it is converted
      // before comparing.
      EXPECT_EQ(Platform::Utf16ToUtf8(found.front()->ToString()), c.message) << c.what;
    }
  }
}

// Replaces the default flags as a whole rather than adding to them, so a row using this loses
// whatever the defaults switch on beyond the given bits.
Options Flags(int32_t flags) {
  Options o;
  o.flags = flags;
  return o;
}
// The PHP version to check against, as a major and minor pair: Target(8, 1) for 8.1. Path and
// flags keep their defaults.
Options Target(int32_t major, int32_t minor) {
  Options o;
  o.target = std::make_pair(major, minor);
  return o;
}
// Sets the name the snippet is analysed under. It matters where a check depends on the kind of
// file, as the three rows with the same "echo $this->x;" show.
Options Path(const char16_t* path) {
  Options o;
  o.path = path;
  return o;
}

// Labels are judged by two separate codes, one for a second definition and one for lack of use, so
// "a: a: ;" is expected under both. The rows for 421 set one plain unused variable against the
// writes that do not count as unused: certain names, an object with a destructor, a global and a
// by-reference parameter.
TEST(FlowChecksVisitorTest, BookkeepingLabelsUnusedVariablesAndRevisitedBlocks) {
  RunCases({
      // The first walk of the loop sees an int, the later ones int|array.
      {"error of a first visit only", "<?php function f() { $a = 1; while (g()) { echo $a[0]; $a = [1]; } }", 409, 0},
      {"the two visits of a condition report once", "<?php function f($x) { if ($x instanceof Foo) { return 1; } return 2; }",
       413, 1, "Foo"},
      {"undefined label", "<?php function f() { goto a; }", 2405, 1, nullptr, {}, "Use of undefined label 'a'"},
      {"label defined twice", "<?php function f() { a: a: ; }", 2403, 1},
      {"label defined twice and never used", "<?php function f() { a: a: ; }", 411, 1},
      {"a used label", "<?php function f() { a: if (g()) goto a; }", 411, 0},
      {"an unused variable", "<?php function f() { $y = 1; }", 421, 1, "$y"},
      {"an unused $_", "<?php function f() { $_ = g(); }", 421, 0},
      {"an unused workaround", "<?php function f() { $myWorkAround = g(); }", 421, 0},
      {"a scope guard", "<?php class G { function __destruct() {} } function f() { $guard = new G(); }", 421, 0},
      {"a global written", "<?php function f() { global $g; $g = 1; }", 421, 0},
      {"a by-reference parameter", "<?php function f(&$out) { $out = 1; }", 421, 0},
  });
}

// Class hints of the parameters fill the routine's type table one by one.
std::string ManyTypes(int n) {
  // For n = 2 this gives "<?php function f(C0 $p0, C1 $p1) { return 1; }". The class names must
  // all differ, since a repeated one would not bring a new type.
  std::string php = "<?php function f(";
  // The parentheses pick the separator first; the literal is then joined to a std::string, which
  // makes the rest of the line string concatenation.
  for (int i = 0; i < n; ++i) php += (i ? ", C" : "C") + std::to_string(i) + " $p" + std::to_string(i);
  return php + ") { return 1; }";
}

// The test searches for the number of hinted classes at which 6613 first appears instead of fixing
// it, so it holds even if the number of types a table starts with changes within the searched
// range.
TEST(FlowChecksVisitorTest, TheTypeTableLimitIsReportedFromItsCapacity) {
  // How many types a table has besides the hinted classes.
  auto count = [](int n) {
    // Despite its name the lambda returns the whole report, from a fresh analysis on each call, so
    // that both the number of errors and their text can be asked for.
    const Report report = Check(ManyTypes(n), Flags(2));
    return report;
  };
  // -1 means not found yet and also ends the loop once it changes, so base is the smallest n from
  // 40 to 69 that reports the limit.
  int base = -1;
  for (int n = 40; n < 70 && base < 0; ++n)
    if (count(n).Count(6613) > 0) base = n;
  // Must stop the test here: with base still -1 the calls below would build snippets for
  // meaningless sizes.
  ASSERT_GT(base, 0) << "the limit is never reached";
  // For a base above 40 the loop has already seen this size pass. For a base of exactly 40 this is
  // the one look at 39, and it shows that the limit really begins at base.
  EXPECT_EQ(count(base - 1).Count(6613), 0u);
  // The search asked for more than zero reports; this asks for exactly one per routine.
  EXPECT_EQ(count(base).Count(6613), 1u);
  // The error comes from one report and its text from another. That works because both are made
  // from the same source, and both temporaries live until the end of the full expression.
  EXPECT_EQ(count(base).Text(*count(base).Of(6613).front()), "f");
}

// A handler that counts the hand-overs.
struct CountingHandler final : PHP::ControlFlow::Analysis::IErrorsHandler {
  // Counts calls and not errors: a hand-over of an empty list would count too. The list kept in
  // last is replaced on each call, not extended.
  int calls = 0;
  ErrorList last;
  void HandleErrors(const PHP::ControlFlow::IRoutine&, ErrorList errors) override {
    ++calls;
    last = std::move(errors);
  }
};

// Drives the two passes by hand, with a handler in place of the usual report, to see when the
// errors are handed over. The expected error is the read of $x, which the function never assigns.
TEST(FlowChecksVisitorTest, ARoutineAskingForASecondPassReportsOnlyAfterIt) {
  TestProject project;
  const std::u16string code = u"<?php function f() { static $n = 0; $n++; echo $x; }";
  Parsed file = Parse(code, u"/p/a.php", &project);
  project.UpdateNode(file.node, code, ProjectNs::ContainerUpdateFlags::None);
  // A raw pointer into the tree reached through file, so file has to stay in scope for as long as
  // the routine and its analysis are used.
  auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast()).front();
  CountingHandler handler;
  // The analysis is given the address of handler and a pointer to the project's tables, so both
  // are declared before it and outlive it.
  auto analysis = PHP::ControlFlow::Analysis::State::CreateAnalysis(PHP::ControlFlow::RoutineFactory::CreateRoutine(function),
                                                                   static_cast<const PHP::Nodes::Tables::ITables*>(&project.Analysis().Tables()), &handler, 2);
  PHP::Nodes::AnalysisContext context;
  // Starts false, so the check below proves that the first pass itself set it.
  bool second = false;
  ASSERT_TRUE(PHP::ControlFlow::Analysis::RoutineAnalysis::AnalyseRoutine(*analysis, true, second, context));
  // The second pass is run by the caller when this flag asks for it; without the flag the rest of
  // the test would have no meaning.
  ASSERT_TRUE(second);
  // The read of $x must not be handed over yet. Reporting after the first pass as well would give
  // the same error twice.
  EXPECT_EQ(handler.calls, 0);
  PHP::ControlFlow::Analysis::RoutineAnalysis::Analyse2ndPass(*analysis);
  EXPECT_EQ(handler.calls, 1);
  // front() on the next line needs an element, hence ASSERT.
  ASSERT_EQ(handler.last.size(), 1u);
  EXPECT_EQ(handler.last.front()->Info().Code(), 1412);
  // Comes after the last use of the analysis, which works on the tables of this project.
  project.Analysis().Dispose();
}

// Works on the visitor directly, without running an analysis, so the spans are free inventions and
// need not match anything in the snippet.
TEST(FlowChecksVisitorTest, AddErrorKeepsTheEarlierEqualErrorAndDropsWithoutAnElement) {
  TestProject project;
  const std::u16string code = u"<?php function f() { return 1; }";
  Parsed file = Parse(code, u"/p/a.php", &project);
  auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast()).front();
  // The routine is held as a pointer to const first and then has the const taken off for the
  // visitor's constructor. The cast shares ownership, so the routine stays alive with either
  // pointer.
  auto routine = std::const_pointer_cast<PHP::ControlFlow::IRoutine>(
      std::shared_ptr<const PHP::ControlFlow::IRoutine>(PHP::ControlFlow::RoutineFactory::CreateRoutine(function)));
  auto ctx = std::make_shared<PHP::ControlFlow::TypeRef::TypeRefContext>();
  namespace Vi = PHP::ControlFlow::Analysis::Visitors;
  Vi::CheckAnalysisVisitor visitor(ctx, Vi::LambdaFunctionExprHandler(), static_cast<const PHP::Nodes::Tables::ITables*>(&project.Analysis().Tables()),
                                   routine, nullptr, 0, nullptr, 2);
  using Err = PHP::ControlFlow::Analysis::Errors::Err;
  // No element has been set yet, so the error is dropped and null comes back. Callers have to
  // expect that null.
  EXPECT_EQ(visitor.AddError(PHP::Text::Span(1, 2), Err::UnknownClass()), nullptr);
  visitor.SetCurrentElement(function);
  // A span is a start and a length: this one covers 10 up to 15. The next one covers 12 up to 17
  // and overlaps it with the same code, so it is not kept and the call gives back the first error.
  auto first = visitor.AddError(PHP::Text::Span(10, 5), Err::UnknownClass());
  auto overlapping = visitor.AddError(PHP::Text::Span(12, 5), Err::UnknownClass());
  // The same span as the line above but another code, so it is kept as an error of its own.
  auto other = visitor.AddError(PHP::Text::Span(12, 5), Err::UnknownFunction());
  // Compares pointers: the caller gets the very object already kept, not an equal copy.
  EXPECT_EQ(first, overlapping);
  EXPECT_NE(first, other);
  ASSERT_NE(visitor.CurrentErrors(), nullptr);
  // Four calls so far, two errors kept: one was dropped for want of an element and one for its
  // overlap.
  EXPECT_EQ(visitor.CurrentErrors()->size(), 2u);
  EXPECT_TRUE(visitor.IsEnabled());
  // The same rule for an error built by the caller: 14 up to 15 lies inside the first span, so the
  // new object is discarded and the first returned.
  EXPECT_EQ(visitor.Add(std::make_shared<PHP::ControlFlow::Analysis::Errors::CommonError>(PHP::Text::Span(14, 1), Err::UnknownClass())),
            first);
  project.Analysis().Dispose();
}

TEST(FlowChecksVisitorTest, ALongBlockListDropsWhatTheScanOfEveryEarlierErrorWouldDrop) {
  // Against the rule itself (the first earlier error of the same code whose
  // span overlaps or touches), on lists long enough to be indexed: exact
  // repeats, spans that touch at either end, spans that cover several kept
  // ones, and codes that share spans.
  using Err = PHP::ControlFlow::Analysis::Errors::Err;
  using PHP::ControlFlow::Analysis::Errors::CommonError;
  const std::shared_ptr<const PHP::ControlFlow::Analysis::Errors::ErrorInfo> kinds[] = {Err::UnknownClass(), Err::UnknownFunction(),
                                                                                       Err::UnusedVariable()};
  for (uint32_t seed : {1u, 7u, 2024u}) {
    PHP::ControlFlow::Analysis::Visitors::CheckAnalysisVisitor::BlockErrorList list;
    std::vector<std::shared_ptr<CommonError>> expected;
    uint32_t state = seed;
    // A small linear congruential generator, so a failing seed and index can be repeated exactly.
    // Unsigned arithmetic wraps by definition, and the shift drops the low bits, which have short
    // periods in such a generator.
    auto next = [&](uint32_t bound) {
      state = state * 1103515245u + 12345u;
      return (state >> 8) % bound;
    };
    for (int i = 0; i < 3000; ++i) {
      // The first 1500 starts spread over 0 to 19999 and fill the list; the later ones crowd into
      // 0 to 3999, where many kept spans already lie. Start, length and kind are drawn in separate
      // steps, which keeps the sequence the same on every compiler.
      const int32_t start = static_cast<int32_t>(next(i < 1500 ? 20000 : 4000));
      // About one span in eight may be up to 299 long and so can reach over several kept ones. The
      // rest are 0 to 3 long, so empty spans are covered too.
      const int32_t length = static_cast<int32_t>(next(8) == 0 ? next(300) : next(4));
      auto error = std::make_shared<CommonError>(PHP::Text::Span(start, length), kinds[next(3)]);
      std::shared_ptr<CommonError> earlier;
      // The plain rule in its slowest form. The scan goes in order of insertion and stops at the
      // first match, which matters when a wide span equals several kept errors: the earliest one
      // has to be returned.
      for (const auto& kept : expected)
        if (kept->Equals(error.get())) {
          earlier = kept;
          break;
        }
      if (!earlier) expected.push_back(error);
      // Checks the returned object at each step and stops at the first difference, since after one
      // wrong decision the two lists differ and later mismatches say nothing new.
      ASSERT_EQ(list.Add(error), earlier ? earlier : error) << "error " << i << " of seed " << seed;
    }
    // Has to hold before std::equal, which reads as many elements from expected as the list has.
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin()));
    // Makes sure the run has kept a long list, so the comparison did not pass on a handful of
    // errors.
    EXPECT_GT(expected.size(), 100u);
    // Cleared, it keeps nothing of before.
    list.clear();
    // The returned pointer would be the same if the old entries were still there, since the error
    // equals itself. The size of 1 on the next line is what shows that the list was emptied and
    // the error really added.
    EXPECT_EQ(list.Add(expected.front()), expected.front());
    EXPECT_EQ(list.size(), 1u);
  }
}

// Pairs of near-identical snippets mark the borders of the return checks. ?int may run off its end
// without a 405 while int|null may not, and a documented void in a union excuses the missing
// return where a plain documented string does not. A "return;" in a never function gives its own
// code and not a 408 as well.
TEST(FlowChecksReturnsTest, ReturnsAndExitPaths) {
  RunCases({
      {"int returned only inside an if", "<?php function f($a): int { if ($a) { return 1; } }", 405, 1, "f"},
      {"?int", "<?php function f($a): ?int { if ($a) { return 1; } }", 405, 0},
      {"int|null asks for a value", "<?php function f($a): int|null { if ($a) { return 1; } }", 405, 1},
      {"a generator", "<?php function f($a): Generator { yield 1; return 'x'; }", 408, 0},
      {"never with return;", "<?php function f(): never { return; }", 2426, 1, "return;"},
      {"never with return: nothing else", "<?php function f(): never { return; }", 408, 0},
      {"never falling off its end", "<?php function f($a): never { if ($a) { exit(); } }", 1404, 1, "f"},
      {"an endless loop", "<?php function f() { while (true) { g(); } }", 420, 1, "f"},
      {"an endless loop in global code", "<?php while (true) { g(); }", 420, 0},
      {"an empty __toString", "<?php class A { function __toString() {} }", 435, 1, "__toString"},
      {"__toString returning an int", "<?php class A { function __toString() { return 1; } }", 435, 1, "return 1;"},
      {"a constructor returning a value", "<?php class A { function __construct() { return 1; } }", 436, 1, "return 1;"},
      {"untyped returns of int and string", "<?php function f($a) { if ($a) return 1; return 'x'; }", 408, 0},
      {"statements after return", "<?php function f() { return 1; g(); h(); }", 419, 1, "g();"},
      {"a mistyped return", "<?php function f(): int { return 'x'; }", 408, 1, "'x'",
       {}, "Return value of f() is expected to be of type int, string returned"},
      {"a mistyped method return", "<?php class A { function m(): array { return 1; } }", 408, 1, "1", {},
       "Return value of A::m() is expected to be of type array, int returned"},
      {"a documented return", "<?php /** @return string */ function f() { return []; }", 408, 1},
      {"an int for a string outside strict types", "<?php function f(): string { return 1; }", 408, 0},
      {"an int for a string under strict types", "<?php declare(strict_types=1); function f(): string { return 1; }", 408, 1},
      {"a documented nullable return", "<?php /** @return string|null */ function f() { return null; }", 408, 0},
      {"a documented void|false with return;", "<?php /** @return void|false */ function f($a) { if ($a) { return false; } return; }", 408, 0},
      {"a documented string|void ending without return", "<?php /** @return string|void */ function f($a) { if ($a) { return 'x'; } }",
       405, 0},
      {"a documented string ending without return", "<?php /** @return string */ function f($a) { if ($a) { return 'x'; } }", 405, 1},
  });
}

// Unknown classes, functions, methods and constants each have their own code. The trait rows run
// with and without the unknown-symbols flag to show that 2430 does not depend on it, unlike 413.
TEST(FlowChecksSymbolsTest, UnknownSymbolsAndTypeHints) {
  RunCases({
      {"a nullable hint of an unknown class", "<?php function f(?Foo $a) { return $a; }", 413, 1, "Foo"},
      {"the same without the unknown-symbols flag", "<?php function f(?Foo $a) { return $a; }", 413, 0, nullptr, Flags(2)},
      {"a union hint", "<?php function f(int|false $a) { return $a; }", 413, 0},
      {"an unknown return hint and its instantiation", "<?php function f(): Bar { return new Bar(); }", 413, 2, "Bar"},
      {"a trait in an intersection", "<?php trait Foo {} interface I {} function f(I&Foo $a) { return $a; }", 2430, 1, "Foo"},
      {"a trait in an intersection without the flag", "<?php trait Foo {} interface I {} function f(I&Foo $a) { return $a; }",
       2430, 1, "Foo", Flags(2)},
      {"instanceof a trait", "<?php trait T {} function f($a) { return $a instanceof T; }", 444, 1, "T"},
      {"an unknown function", "<?php function f() { return nothing_here(); }", 417, 1, "nothing_here"},
      {"a declared function", "<?php function g() {} function f() { return g(); }", 417, 0},
      {"an unknown method on $this in a trait", "<?php trait T { function m() { $this->nothing(); } }", 418, 0},
      {"an unknown method on $this in a class", "<?php class A { function m() { $this->nothing(); } }", 418, 1, "nothing"},
      {"an unknown constant", "<?php function f() { return FOO_BAR; }", 415, 1, "FOO_BAR"},
  });
  // Softened by the code's own tests.
  for (const char* php : {"<?php function f($a) { return $a instanceof Foo; }",
                          "<?php function f($a) { if ($a instanceof Foo) { return new Foo(); } }",}) {
    const Report report = Check(php);
    const auto found = report.Of(413);
    // Without this an empty result would pass, because the loop below would have nothing to check.
    ASSERT_FALSE(found.empty()) << php;
    for (const auto& e : found) EXPECT_EQ(e->Severity(), Errors::AnalysisSeverity::Hint) << php << report.Dump();
  }
  // The counterpart to the softened snippets: with no instanceof in the function the same unknown
  // class is a warning.
  const Report plain = Check("<?php function f() { return new Foo(); }");
  ASSERT_EQ(plain.Count(413), 1u);
  EXPECT_EQ(plain.Of(413).front()->Severity(), Errors::AnalysisSeverity::Warning);
  // A forgotten "self::" or "$this->", and a forgotten "$".
  const Report self = Check("<?php class A { static function bar() {} function m() { bar(); } function n() { baz(); } function baz() {} }");
  // Two reports are needed before indexing, in the order of the calls: bar() first, then baz().
  ASSERT_EQ(self.Count(417), 2u) << self.Dump();
  // The suggestion follows the declaration: bar is static and gets "self::", baz is an instance
  // method and gets "$this->".
  EXPECT_EQ(self.Of(417)[0]->Suggestion(), std::u16string(u"self::bar"));
  EXPECT_EQ(self.Of(417)[1]->Suggestion(), std::u16string(u"$this->baz"));
  const Report dollar = Check("<?php function f($FOO) { return FOO; }");
  ASSERT_EQ(dollar.Count(415), 1u);
  // The parameter has the same name as the unknown constant, and that is what the suggestion is
  // built from.
  EXPECT_EQ(dollar.Of(415).front()->Suggestion(), std::u16string(u"$FOO"));
}

TEST(FlowChecksVariablesTest, VariablesAssignmentsAndArrays) {
  RunCases({
      {"a read before assignment", "<?php function f() { echo $x; }", 1412, 1, "$x"},
      {"isset", "<?php function f() { return isset($x); }", 1412, 0},
      {"an append that makes the array", "<?php function f() { $x[] = 1; return $x; }", 1412, 0},
      // Only a variable that no path assigns is an error.
      {"assigned on one path", "<?php function f($a) { if ($a) { $x = 1; } return $x; }", 1412, 0},
      {"a closure's use of an unassigned variable", "<?php function f() { return function () use ($x) { return $x; }; }", 1412, 1},
      {"$this in a closure of a method", "<?php class A { function m() { return function () { return $this; }; } }", 2406, 0},
      {"$this in a static method", "<?php class A { static function m() { return $this; } }", 2406, 1},
      {"$this in a function", "<?php function f() { return $this; }", 2406, 1},
      {"$this in a Blade view", "<?php echo $this->x;", 437, 0, nullptr, Path(u"/p/view.blade.php")},
      {"$this in an html.php page", "<?php echo $this->x;", 437, 0, nullptr, Path(u"/p/page.html.php")},
      {"$this in index.php", "<?php echo $this->x;", 437, 1, "$this", Path(u"/p/index.php")},
      {"$this assigned", "<?php function f() { $this = 1; }", 2404, 1, "$this"},
      // Where the routine has its object only reads of $this are fine.
      {"$this assigned in a method", "<?php class A { function m() { $this = 1; } }", 2404, 1, "$this"},
      {"isset($this) in a static method", "<?php class A { static function m() { return isset($this); } }", 2406, 0},
      {"$this in a property hook", "<?php class A { public $p { get { return $this->q; } } public $q; }", 2406, 0},
      {"$GLOBALS written for 8.1", "<?php function f() { $GLOBALS = []; }", 1405, 1, "$GLOBALS", Target(8, 1)},
      {"$GLOBALS written for 8.0", "<?php function f() { $GLOBALS = []; }", 1405, 0, nullptr, Target(8, 0)},
      {"$GLOBALS item written for 8.1", "<?php function f() { $GLOBALS['a'] = 1; }", 1405, 0, nullptr, Target(8, 1)},
      {"$GLOBALS referenced for 8.1", "<?php function f() { $x = &$GLOBALS; }", 1406, 1, "$GLOBALS", Target(8, 1)},
      {"a self assignment", "<?php function f($a) { $a = $a; return $a; }", 422, 1, "$a = $a"},
      {"a compound self assignment", "<?php function f($a) { $a += $a; return $a; }", 422, 0},
      {"foreach over itself", "<?php function f($list) { foreach ($list as $list) { echo $list; } }", 6607, 1, "$list"},
      {"an array index of an array", "<?php function f() { $a = []; $k = [1]; return $a[$k]; }", 401, 1, "$k"},
      {"an index narrowed from mixed", "<?php /** @return mixed|null */ function g($k) { return $k; } function f() { $a = []; $t = g('x'); if (!$t) { return ''; } return $a[$t]; }", 401, 0},
      {"an index that may be mixed", "<?php /** @param array|mixed $k */ function f($k) { $a = []; return $a[$k]; }", 401, 0},
      {"an index of a mixed array", "<?php /** @param mixed $a */ function f($a) { $k = [1]; return $a[$k]; }", 401, 0},
      {"a null index", "<?php function f() { $a = []; return $a[null]; }", 401, 0},
      // An object receiver decides what its keys may be.
      {"a string key of an SplObjectStorage", "<?php function f(SplObjectStorage $s) { return $s['a']; }", 401, 1, "'a'"},
      {"an object key of an SplObjectStorage", "<?php function f(SplObjectStorage $s, stdClass $o) { return $s[$o]; }", 401, 0},
      {"an array key of an ArrayAccess object", "<?php interface C extends ArrayAccess {} function f(C $c) { $k = [1]; return $c[$k]; }",
       401, 0},
      {"an int used as an array", "<?php function f() { $a = 1; return $a[0]; }", 409, 1, "$a"},
      {"a string used as an array", "<?php function f() { $a = 'x'; return $a[0]; }", 409, 0},
      {"foreach over an int", "<?php function f() { $a = 1; foreach ($a as $v) { echo $v; } }", 409, 1, "$a"},
  });
  // S has a __toString, so the report on the index can offer a cast. The count is asserted first
  // because front() needs the report.
  const Report suggestion = Check("<?php class S { function __toString() { return 's'; } } function f(S $i) { $a = []; return $a[$i]; }");
  ASSERT_EQ(suggestion.Count(401), 1u) << suggestion.Dump();
  EXPECT_EQ(suggestion.Of(401).front()->Suggestion(), std::u16string(u"(string)$i"));
  const Report expression = Check("<?php class S { function __toString() { return 's'; } } function f(S $i) { $a = []; return $a[($i)]; }");
  // With the index in parentheses no cast may be offered. The loop tests just the suggestion and
  // asks nothing about how many reports there are.
  for (const auto& e : expression.Of(401)) EXPECT_FALSE(e->Suggestion().has_value());
}

// The same kind of early read gives a 1412 in a small function. Here $v0 to $v63 take the first 64
// places, $late becomes variable 65, and the read passes without a report.
TEST(FlowChecksVariablesTest, TheSixtyFifthVariableIsNeverReportedUnassigned) {
  std::string php = "<?php function f() { ";
  // For i = 0 this adds "$v0 = 0; echo $v0; ". Each variable is assigned before it is read, so
  // none of them can bring a 1412 of its own and blur the count.
  for (int i = 0; i < 64; ++i) php += "$v" + std::to_string(i) + " = " + std::to_string(i) + "; echo $v" + std::to_string(i) + "; ";
  php += "echo $late; $late = 1; }";
  EXPECT_EQ(Check(php).Count(1412), 0u);
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
