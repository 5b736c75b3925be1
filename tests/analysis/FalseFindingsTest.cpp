// Working code gets no diagnostics: each snippet passes `php -l` and runs
// under PHP, and the flow checks, class checks and validation find nothing in
// it. Each row is a kind of code the checks once got wrong.
#include <gtest/gtest.h>

#include "FlowChecksTestSupport.h"
#include "PhpAgreement.h"

namespace Quillon::Testing::FlowChecks {
namespace {

// A description for failure messages and a complete PHP script, opening tag included, since the
// same text goes both to php and to the checks.
struct Row {
  const char* what;
  std::string php;
};

// Built once and returned by reference, so the test can go through the list more than once and
// rely on the same order and indexes.
const std::vector<Row>& Rows() {
  // Scope decides many of these rows. In a trait method $this and self mean the class using the
  // trait, so run() may call the protected attempts() and prints 42. Closure::bind, bindTo and
  // call give a closure the scope of a class and with it access to private members. A closure that
  // is not static keeps $this, so self::inst() in it is an ordinary instance call: $f and $g each
  // return 5 and m() gives 10. A new row must run without warnings, because php is asked as well.
  static const std::vector<Row> rows = {
      {"a trait method calls a protected method of the class using it",
       "<?php trait Retries { public function run(): int { return $this->attempts() * 2; } }\n"
       "class Job { use Retries; protected function attempts(): int { return 21; } }\n"
       "echo (new Job)->run();"},
      {"a trait method reads a private property and constant of the class using it",
       "<?php trait Shows { public function show(): string { return $this->name . self::SEP . static::SEP; } }\n"
       "class Tag { use Shows; private const SEP = ':'; private string $name = 'n'; }\n"
       "echo (new Tag)->show();"},
      {"a closure bound to a class scope by Closure::bind",
       "<?php final class Item { private string $key = ''; public function key(): string { return $this->key; } }\n"
       "$make = \\Closure::bind(static function (string $k): Item { $i = new Item(); $i->key = $k; return $i; }, null, Item::class);\n"
       "echo $make('k1')->key();"},
      {"a closure bound to a class scope by bindTo",
       "<?php final class Box { private int $n = 1; }\n"
       "$read = function (): int { return $this->n; };\n"
       "$bound = $read->bindTo(new Box(), Box::class);\n"
       "echo $bound();"},
      {"a closure run in an object's scope by call",
       "<?php final class Cell { private int $v = 3; }\n"
       "$peek = function (int $add): int { return $this->v + $add; };\n"
       "echo $peek->call(new Cell(), 2);"},
      {"Closure and callable parameters called with arguments",
       "<?php function twice(\\Closure $callback): int { return $callback(21); }\n"
       "function apply(callable $callback, int $x): int { return $callback($x, 1); }\n"
       "echo twice(fn(int $x): int => $x * 2), apply(fn(int $a, int $b): int => $a + $b, 2);"},
      {"self::, parent:: and $this:: calls of instance methods in closures of a method",
       "<?php class Base { public function base(): int { return 1; } }\n"
       "class Derived extends Base {\n"
       "  public function inst(): int { return 2; }\n"
       "  public function base(): int { return 3; }\n"
       "  public function m(): int {\n"
       "    $f = function (): int { return self::inst() + parent::base() + $this::inst(); };\n"
       "    $g = fn(): int => static::inst() + self::base();\n"
       "    return $f() + $g();\n"
       "  }\n"
       "}\n"
       "echo (new Derived)->m();"},
      {"@return never ending in a never-returning call through $this",
       "<?php class Halt {\n"
       "  /** @return never */\n"
       "  public function fail() { throw new \\RuntimeException('x'); }\n"
       "  /** @return never */\n"
       "  public function stop() { $this->fail(); }\n"
       "  /** @return never */\n"
       "  public function quit() { self::fail(); }\n"
       "}\n"
       "try { (new Halt)->stop(); } catch (\\RuntimeException $e) { echo 'ok'; }"},
      {"__toString without a return type and Stringable",
       "<?php class Named implements \\Stringable { public function __toString() { return 'n'; } }\n"
       "class Plain { public function __toString() { return 'p'; } }\n"
       "function show(\\Stringable $s): string { return (string) $s; }\n"
       "echo show(new Named), show(new Plain);"},
      {"an override of a method that reads func_get_args()",
       "<?php class Logger { public function log() { return count(func_get_args()); } }\n"
       "class Quiet extends Logger { public function log() { return 0; } }\n"
       "echo (new Quiet)->log(), (new Logger)->log(1, 2);"},
      {"an @method tag naming a trait's method",
       "<?php trait Greets { public function hello(): string { return 't'; } }\n"
       "/** @method string hello() */\n"
       "class Greeter { use Greets; }\n"
       "echo (new Greeter)->hello();"},
      {"a trait method overriding the one of a trait it uses",
       "<?php trait First { public function f(): string { return 'a'; } }\n"
       "trait Second { use First; public function f(): string { return 'b'; } }\n"
       "class UsesSecond { use Second; }\n"
       "echo (new UsesSecond)->f();"},
      {"a class declared in both branches of an if",
       "<?php if (PHP_VERSION_ID >= 80000) {\n"
       "  class Compat { public function a(): int { return 1; } }\n"
       "} else {\n"
       "  class Compat { public function b(): int { return 2; } public function a(): string { return 'x'; } }\n"
       "}\n"
       "echo (new Compat)->a();"},
      {"a case label that is a constant",
       "<?php const KIND = 1;\n"
       "function kind(int $k): string { switch ($k) { case KIND: return 'one'; default: return 'other'; } }\n"
       "echo kind(1);"},
      {"doc pseudo-types",
       "<?php\n"
       "/**\n"
       " * @param int-mask<1, 2, 4> $flags\n"
       " * @param int-mask-of<1|2> $more\n"
       " * @param associative-array $map\n"
       " * @param non-empty-array<string, int> $counts\n"
       " * @return positive-int\n"
       " */\n"
       "function flags(int $flags, int $more, array $map, array $counts): int { return $flags + $more + count($map) + count($counts) + 1; }\n"
       "echo flags(3, 1, ['a' => 1], ['b' => 2]);"},
  };
  return rows;
}

// Holds each row to two standards: php has to run it, which shows that the row is working code,
// and the checks have to stay silent about it.
TEST(FalseFindingsTest, WorkingCodeGetsNoDiagnostics) {
  std::vector<std::string> sources;
  // Keeps the order of Rows(), because the verdicts are matched to the rows by index below.
  for (const Row& row : Rows()) sources.push_back(row.php);
  // All scripts are handed over in one call, before the loop.
  const std::vector<PhpVerdict> runs = AskPhp(sources, PhpMode::Run);
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    // Without verdicts the comparison with php is skipped, and the checks below still run for each
    // row.
    if (!runs.empty()) {
      EXPECT_TRUE(runs[i].Passed) << row.what << ": php does not run it: " << runs[i].Output;
      // A script can run to its end and still print a warning. The rest of the output is not
      // compared, so what a row echoes does not matter as long as it does not contain this word.
      EXPECT_EQ(runs[i].Output.find("Warning"), std::string::npos) << row.what << ": " << runs[i].Output;
    }
    Options options;
    // The flags, builtins and target equal those in NeighbouringFaultsStayReported. Change them in
    // both places, or silence here and reports there no longer describe the same configuration.
    options.flags = 1 | 2 | 0x20 | 0x40;
    options.builtins = true;
    options.target = std::make_pair(8, 2);
    const Report report = Check(row.php, options);
    // Any diagnostic at all fails the row, whatever its code; the dump shows which ones were
    // reported.
    EXPECT_TRUE(report.errors.empty()) << row.what << ":\n" << report.Dump();
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks

namespace Quillon::Testing::FlowChecks {
namespace {

// Next to those rows, the faults PHP itself refuses when it runs them stay
// reported, and the access error names the member.
TEST(FalseFindingsTest, NeighbouringFaultsStayReported) {
  // A script that has to fail, the code of the diagnostic expected for it, and text its message
  // must contain.
  struct Fault {
    const char* what;
    std::string php;
    int32_t code;
    // An empty string is found at the start of any message, so such a row checks the code alone.
    const char* message;  // a part of the message, or ""
  };
  // Several faults differ from a working row above in one point. UsesSecond takes only Second,
  // whose f() replaces the one from First; C uses both traits directly, so two methods named f
  // collide. A closure may call self::inst() while it has $this, but a static closure has none.
  // The case label KIND is a declared constant, NOPE is not.
  const std::vector<Fault> faults = {
      {"two use statements bring a method and its override",
       "<?php trait First { public function f(): string { return 'a'; } }\n"
       "trait Second { use First; public function f(): string { return 'b'; } }\n"
       "class C { use First; use Second; }\n"
       "echo (new C)->f();",
       2447, ""},
      {"a static closure calls an instance method through self::",
       "<?php class K { public function inst(): int { return 1; }\n"
       "  public function m(): int { $f = static function (): int { return self::inst(); }; return $f(); } }\n"
       "echo (new K)->m();",
       1413, ""},
      {"a private method called from outside",
       "<?php class A { private function f(): int { return 1; } }\necho (new A)->f();", 1416, "'A::f()'"},
      {"an unknown constant as a case label, once",
       "<?php function kind(int $k): int { switch ($k) { case NOPE: return 1; default: return 0; } }\necho kind(1);", 415,
       "NOPE"},
      {"a private property read from outside",
       "<?php class B { private int $n = 1; }\necho (new B)->n;", 1416, "'B::$n'"},
  };
  std::vector<std::string> sources;
  for (const Fault& fault : faults) sources.push_back(fault.php);
  const std::vector<PhpVerdict> runs = AskPhp(sources, PhpMode::Run);
  for (size_t i = 0; i < faults.size(); ++i) {
    const Fault& fault = faults[i];
    if (!runs.empty()) {
      // The reverse of the test above: if php ran the script, the row would not be a fault and the
      // expected diagnostic would be wrong.
      EXPECT_FALSE(runs[i].Passed) << fault.what << ": php runs it: " << runs[i].Output;
    }
    Options options;
    options.flags = 1 | 2 | 0x20 | 0x40;
    options.builtins = true;
    options.target = std::make_pair(8, 2);
    const Report report = Check(fault.php, options);
    // Exactly one report is required, so a fault found by two checks must not appear twice. The
    // assertion also guards front() below, and when it fails the remaining faults are not looked
    // at.
    ASSERT_EQ(report.Count(fault.code), 1u) << fault.what << ":\n" << report.Dump();
    // The diagnostic's text is UTF-16; converting it allows the search for the row's narrow string
    // and the output on failure.
    const std::string message = Platform::Utf16ToUtf8(report.Of(fault.code).front()->ToString());
    // For access errors the expected part includes the class and the member, such as 'A::f()' or
    // 'B::$n', so a message that names only one of them fails.
    EXPECT_NE(message.find(fault.message), std::string::npos) << fault.what << ": " << message;
  }
}

}  // namespace
}  // namespace Quillon::Testing::FlowChecks
