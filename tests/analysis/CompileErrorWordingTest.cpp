// Compile-time errors of an open document as PHP words them: each input is
// analysed as the server analyses a file (flow checks, class checks,
// validation) and the report is compared with the code, severity, line and
// message expected, and, where php is installed, with what `php -l` says.
#include <gtest/gtest.h>

#include "FlowChecksTestSupport.h"
#include "PhpAgreement.h"

namespace Quillon::Testing::FlowChecks {
namespace {

int32_t LineOf(const std::u16string& text, int32_t offset) {
  int32_t line = 1;
  for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); ++i)
    if (text[static_cast<size_t>(i)] == u'\n') ++line;
  return line;
}

// One source that must produce exactly one report of the given code. The line counts from one, and
// the message is the complete text with names and numbers filled in.
struct Row {
  std::string php;
  int32_t code;
  int32_t line;
  std::string message;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"<?php\nfunction f($a) {\n  unset($a[]);\n}\n", 2428, 3, "Cannot use [] for unsetting"},
      {"<?php\nfunction f($a) {\n  return $a[];\n}\n", 2428, 3, "Cannot use [] for reading"},
      {"<?php\nfunction f() {\n  continue 2;\n}\n", 2434, 3, "'continue' not in the 'loop' or 'switch' context"},
      {"<?php\nfunction f() {\n  break;\n}\n", 2434, 3, "'break' not in the 'loop' or 'switch' context"},
      {"<?php\nfunction f() {\n  while (1) {\n    break 2;\n  }\n}\n", 2449, 4, "Cannot 'break' 2 levels"},
      {"<?php\nfunction f($a) {\n  foreach ($a as $x) {\n    switch ($x) {\n      default:\n        continue 3;\n    }\n  }\n}\n",
       2449, 6, "Cannot 'continue' 3 levels"},
      {"<?php\nfunction f() {\n  while (1) {\n    break 0;\n  }\n}\n", 2450, 4, "'break' operator accepts only positive integers"},
      {"<?php\n\nfunction f(): static {}\n", 2454, 3, "Cannot use \"static\" when no class scope is active"},
      {"<?php\nfunction f(\n  ...$a,\n  $b\n) {}\n", 2451, 2, "Only the last parameter can be variadic"},
      {"<?php\nfunction f($x) {\n  return match ($x) {\n    default => 1,\n    default => 2,\n  };\n}\n", 2452, 5,
       "Match expressions may only contain one default arm"},
      {"<?php\nfunction f($x) {\n  switch ($x) {\n    default:\n      break;\n    default:\n      break;\n  }\n}\n", 2453, 6,
       "Switch statements may only contain one default clause"},
      {"<?php\necho 1;\ndeclare(strict_types=1);\n", 2455, 3, "strict_types declaration must be the very first statement in the script"},
      {"<?php\nfunction f($a) {\n  $a?->b = 1;\n}\n", 2456, 3, "Can't use nullsafe operator in write context"},
      {"<?php\nfunction f($a) {\n  unset($a?->b);\n}\n", 2456, 3, "Can't use nullsafe operator in write context"},
      {"<?php\nfunction f($a) {\n  $a?->b->c[0] = 1;\n}\n", 2456, 3, "Can't use nullsafe operator in write context"},
      {"<?php\nfunction f(int $x = []) {}\n", 2457, 2, "Cannot use array as default value for parameter $x of type int"},
      {"<?php\nfunction f(string $x = [1]) {}\n", 2457, 2, "Cannot use array as default value for parameter $x of type string"},
      {"<?php\nnamespace N;\n\ndeclare(strict_types=1);\n", 2455, 4,
       "strict_types declaration must be the very first statement in the script"},
      {"<?php\nfunction f(): void {\n  return 1;\n}\n", 2458, 3, "A void function must not return a value"},
      {"<?php\nfunction f($a): void {\n  if ($a) return;\n  return null;\n}\n", 2458, 4,
       "A void function must not return a value (did you mean \"return;\" instead of \"return null;\"?)"},
      {"<?php\n$f = function (): void {\n  return 1;\n};\n", 2458, 3, "A void function must not return a value"},
      {"<?php\nfunction f(): int {\n  return;\n}\n", 2459, 3, "A function with return type must return a value"},
      {"<?php\nclass A {\n  function f(): static {\n    return;\n  }\n}\n", 2459, 4,
       "A function with return type must return a value"},
      {"<?php\nfunction f(): ?int {\n  return;\n}\n", 2459, 3,
       "A function with return type must return a value (did you mean \"return null;\" instead of \"return;\"?)"},
      {"<?php\nfunction f(): int|null {\n  return;\n}\n", 2459, 3,
       "A function with return type must return a value (did you mean \"return null;\" instead of \"return;\"?)"},
      {"<?php\n$a = [1, , 2];\n", 2460, 2, "Cannot use empty array elements in arrays"},
      {"<?php\nfinal abstract class A {}\n", 2461, 2, "Cannot use the final modifier on an abstract class"},
      {"<?php\nabstract\nfinal class A {}\n", 2461, 3, "Cannot use the final modifier on an abstract class"},
      {"<?php\nf(array(1, , 2));\n", 2460, 2, "Cannot use empty array elements in arrays"},
      {"<?php\n$a = [1, 2, , ];\n", 2460, 2, "Cannot use empty array elements in arrays"},
      {"<?php\n$a = [\n  1,\n  ,\n  2];\n", 2460, 3, "Cannot use empty array elements in arrays"},
      {"<?php\n$a = 1;\n[] = $a;\n", 2462, 3, "Cannot use empty list"},
      {"<?php\n$a = 1;\nlist() = $a;\n", 2462, 3, "Cannot use empty list"},
      {"<?php\n$a = [];\n[$x, []] = $a;\n", 2462, 3, "Cannot use empty list"},
      {"<?php\n$a = [];\n['k'] = $a;\n", 2463, 3, "Assignments can only happen to writable values"},
      {"<?php\n$a = [];\n[1 => A] = $a;\n", 2463, 3, "Assignments can only happen to writable values"},
      {"<?php\n$a = [];\n[$b . 'x'] = $a;\n", 2463, 3, "Assignments can only happen to writable values"},
      {"<?php\nforeach ([1] as $this) {}\n", 2404, 2, "Cannot re-assign $this"},
      {"<?php\nforeach ([1] as $this => $v) {}\n", 2404, 2, "Cannot re-assign $this"},
      {"<?php\nfunction f() {\n  global $this;\n}\n", 2464, 3, "Cannot use $this as global variable"},
      {"<?php\n$f = function () use ($this) {};\n", 2464, 2, "Cannot use $this as lexical variable"},
      {"<?php\nfunction f() {\n  static $this;\n}\n", 2464, 3, "Cannot use $this as static variable"},
      {"<?php\nfunction f($this) {}\n", 2464, 2, "Cannot use $this as parameter"},
      {"<?php\n$g = fn($this) => 1;\n", 2464, 2, "Cannot use $this as parameter"},
      {"<?php\nunset($this);\n", 2465, 2, "Cannot unset $this"},
      {"<?php\nclass A {\n  function __toString(): int { return 1; }\n}\n", 2466, 3,
       "A::__toString(): Return type must be string when declared"},
      {"<?php\nnamespace N;\ninterface I {\n  function __toString(): ?string;\n}\n", 2466, 4,
       "N\\I::__toString(): Return type must be string when declared"},
  };
  return rows;
}

TEST(CompileErrorWordingTest, ReportedWithPhpsWordsAtPhpsLine) {
  Options options;
  // The report is made for PHP 8.2, whatever version of php is installed.
  options.target = std::make_pair(8, 2);
  std::vector<std::string> sources;
  for (const Row& row : Rows()) sources.push_back(row.php);
  // All sources are sent at once and the verdicts come back in the same order, so one index serves
  // both lists. The list is empty when there is no php to ask, and the comparisons with it are
  // then skipped.
  const std::vector<PhpVerdict> verdicts = AskPhp(sources);
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    const Report report = Check(row.php, options);
    const auto found = report.Of(row.code);
    // An assertion and not an expectation, because the lines after it read the first entry. A
    // second report of the same code for one mistake would fail here as well.
    ASSERT_EQ(found.size(), 1u) << row.php << "\n" << report.Dump();
    EXPECT_EQ(found[0]->Severity(), Errors::AnalysisSeverity::FatalError) << row.php;
    // The span holds an offset into the analysed text, so the line is counted in the report's own
    // copy of it.
    EXPECT_EQ(LineOf(report.code, found[0]->Span().Start), row.line) << row.php;
    EXPECT_EQ(Platform::Utf16ToUtf8(found[0]->ToString()), row.message) << row.php;
    if (!verdicts.empty()) {
      EXPECT_FALSE(verdicts[i].Passed) << row.php;
      // PHP follows its message with " in " and the file name. Searching for both together makes
      // sure that the message ends where expected and is not just the start of a longer one.
      EXPECT_NE(verdicts[i].Output.find(row.message + " in "), std::string::npos) << row.php << verdicts[i].Output;
      EXPECT_NE(verdicts[i].Output.find("on line " + std::to_string(row.line)), std::string::npos)
          << row.php << verdicts[i].Output;
    }
  }
}

// Jumps and lists PHP takes: none of the reports above.
TEST(CompileErrorWordingTest, CodePhpTakesGetsNone) {
  // Many of these are close neighbours of the rows above. "break 2" in a switch inside a while
  // uses exactly the two levels there are. A gap is allowed when a list is taken apart, though not
  // when an array is built. Another declare may stand before strict_types, and a doc comment may
  // too. The return type of __toString is compared ignoring case.
  const std::vector<std::string> fine = {
      "<?php function f($a) { while (1) { switch ($a) { default: break 2; } } }",
      "<?php function f($a) { foreach ($a as $x) { foreach ($x as $y) { continue 2; } } }",
      "<?php function f($a) { do { break 1; } while ($a); }",
      "<?php function f($a, ...$rest) {} function g($a, ...$rest,) {} $h = fn(...$a) => $a;",
      "<?php class A { function f(): static { return $this; } } $g = function (): static { return $this; };",
      "<?php function f($x) { switch ($x) { case 1: default: break; } return match ($x) { 1, 2 => 0, default => 1 }; }",
      "<?php function f($a) { unset($a[0]); $a[] = 1; return $a; }",
      "<?php function f($a) { $x = $a?->b; $a->b?->c(); $a->b = $a?->c; $a[$a?->k] = 1; return $x; }",
      "<?php function f(array $a = [], ?array $b = [], iterable $c = [], $d = [], mixed $e = [], int|array $g = []) {}",
      "<?php /** The file. */ declare(ticks=1); declare(strict_types=1); namespace N; function f() {}",
      "<?php function f($a): void { if ($a) return; } function g(): iterable { yield 1; return; } function h() { return; }",
      "<?php function f(): \\Generator { yield 1; return; } $g = function (): ?int { return null; };",
      "<?php [$a, , $b] = [1, 2, 3]; list(, $c) = [1, 2]; $g = [1, 2,];",
      "<?php abstract class A { final function f() {} abstract function g(); } final class B extends A { function g() {} }",
      "<?php [$d, [, $e]] = [1, [2, 3]]; list($a, list(, $b)) = [1, [2, 3]];",
      "<?php foreach ([[1, 2]] as [, $f]) {} foreach ([[1, [2]]] as $k => [$g, [, $h]]) {}",
      "<?php $a = []; [$a->b, $a::$c, $a[0], [$d]] = $a; ['k' => $e, 'l' => [$f]] = $a; [&$r] = $a; list($x, list(, $y)) = $a;",
      "<?php function f() { static $a = 1 + 2, $b = PHP_INT_MAX, $c = [1, 'k' => 2]; global $g; unset($g); }",
      "<?php class S { function __toString(): string { return ''; } } class T { function __TOSTRING(): String { return ''; } }",
      "<?php class U { function f() { $g = function () use (&$x) { return $this; }; unset($this->p); } }",
      "<?php class B {} $b = new B; $c = &$b; const X = 1 + 2; const Y = X . 'y';",
  };
  const std::vector<PhpVerdict> verdicts = AskPhp(fine);
  Options options;
  options.target = std::make_pair(8, 2);
  for (size_t i = 0; i < fine.size(); ++i) {
    if (!verdicts.empty()) {
      // Checks the samples themselves: if php refuses one, the sample is wrong and not the
      // analysis.
      EXPECT_TRUE(verdicts[i].Passed) << fine[i] << "\n" << verdicts[i].Output;
    }
    const Report report = Check(fine[i], options);
    // Only errors are ruled out. Reports of lower severity may appear, since code that PHP accepts
    // can still deserve a warning.
    for (const auto& e : report.errors) EXPECT_FALSE(e->IsError()) << fine[i] << "\n" << report.Dump();
  }
}

// Errors whose words are the catalogue's own (constant expressions, the
// constructs of a later version) or the parser's: the code and line only,
// for the PHP version configured; PHP refuses each where php is installed.
TEST(CompileErrorWordingTest, ByVersionAtPhpsLine) {
  struct VersionRow {
    std::string php;
    // Major and minor version of PHP that the source is analysed for.
    std::pair<int32_t, int32_t> target;
    int32_t code;  // 0: none of the codes below
    int32_t line;
  };
  // Most sources appear twice, so that the version alone changes the outcome. A static variable
  // initialised from another variable is an error for 8.2 and accepted for 8.3, property hooks are
  // accepted for 8.4, and assigning new by reference is accepted for 5.6 but not for 8.2.
  const std::vector<VersionRow> rows = {
      {"<?php\nconst X = $a;\n", {8, 2}, 2446, 2},
      {"<?php\nfunction f($b) {\n  static $a = $b;\n}\n", {8, 2}, 2446, 3},
      {"<?php\nfunction f($b) {\n  static $a = $b;\n}\n", {8, 3}, 0, 0},
      {"<?php\nclass A {\n  public int $x { get => 1; }\n}\n", {8, 2}, 6401, 3},
      {"<?php\nclass A {\n  public int $x { get => 1; }\n}\n", {8, 4}, 0, 0},
      {"<?php\nclass B {}\n$a = &new B;\n", {8, 2}, 2014, 3},
      {"<?php\nclass B {}\n$a = &new B;\n", {5, 6}, 0, 0},
  };
  std::vector<std::string> sources;
  for (const auto& row : rows) sources.push_back(row.php);
  const std::vector<PhpVerdict> verdicts = AskPhp(sources);
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    Options options;
    // The target changes from row to row, so the options are built anew inside the loop.
    options.target = row.target;
    const Report report = Check(row.php, options);
    if (row.code == 0) {
      // All three codes are checked and not just the one from the paired row, so the accepted
      // version may not swap one of these errors for another.
      for (int32_t code : {2446, 6401, 2014}) EXPECT_EQ(report.Count(code), 0u) << row.php << "\n" << report.Dump();
      continue;
    }
    const auto found = report.Of(row.code);
    // Guards the access to the first entry below and shows that the construct is reported once.
    ASSERT_EQ(found.size(), 1u) << row.php << "\n" << report.Dump();
    EXPECT_EQ(LineOf(report.code, found[0]->Span().Start), row.line) << row.php;
    // The installed php has a version of its own, so its verdict is compared only for rows that
    // target 8.2. Rows for other targets depend on the analysis alone.
    if (!verdicts.empty() && row.target == std::make_pair(8, 2)) {
      EXPECT_FALSE(verdicts[i].Passed) << row.php;
      EXPECT_NE(verdicts[i].Output.find("on line " + std::to_string(row.line)), std::string::npos)
          << row.php << verdicts[i].Output;
    }
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks

namespace Quillon::Testing::FlowChecks {
namespace {

// An anonymous class is named as PHP names it, without the path and offset
// its generated name carries.
TEST(CompileErrorWordingTest, AnAnonymousClassIsClassAtAnonymous) {
  // The if has no else, so one path through f reaches the end without a value and gives the report
  // whose text holds the class name. The call to rand() keeps the condition from being a constant.
  const Report report = Check("<?php\n$x = new class {\n  function f(): int { if (rand()) { return 1; } }\n};\n");
  const auto found = report.Of(405);
  ASSERT_EQ(found.size(), 1u) << report.Dump();
  // The whole message is compared, so a path or an offset left in the class name would fail the
  // test.
  EXPECT_EQ(Platform::Utf16ToUtf8(found[0]->ToString()), "'class@anonymous::f': not all code paths return a value");
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
