// Test discovery over a generated tree of test files against PHP's own
// reflection of the same classes, judged by the same rules: which classes
// are test classes and which of their methods are tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "features/tests/TestCaseDiscoverer.h"
#include "platform/Utf.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Features::Tests;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;

namespace {

// A small linear congruential generator. The fixed seed below makes each run build the same tree,
// so a disagreement can be reproduced.
struct Random {
  uint32_t state;
  uint32_t Next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    // The unsigned state wraps on overflow by design of the type. The low 8 bits are dropped
    // because they repeat after short periods in such a generator. The bound must not be 0.
    return (state >> 8) % bound;
  }
};

TEST(TestDiscoveryReflectionTest, GeneratedClassesAgreeWithReflection) {
  if (std::system("command -v php >/dev/null 2>&1") != 0) GTEST_SKIP() << "PHP is not installed";
  // The process id keeps runs that overlap apart, and the removal clears what an earlier process
  // with the same id left behind.
  const fs::path root = fs::temp_directory_path() / ("quillon-reflect-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "tests");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it. The other writes here rely on the same.
  std::ofstream(root / "phpunit.xml") << "<phpunit><testsuites><testsuite name=\"s\"><directory>tests</directory>"
                                          "</testsuite></testsuites></phpunit>";
  // Every draw advances the one state, so adding, removing or reordering a draw changes everything
  // generated after it.
  Random random{12345};
  const char* kinds[] = {"class", "abstract class", "interface", "final class", "trait", "enum"};
  // "Contest" counts as a test parent because its short name contains "test", while "Base" does
  // not. The two names with a leading backslash are fully qualified, and plain "TestCase" resolves
  // through the import written into each file.
  const char* bases[] = {"\\PHPUnit\\Framework\\TestCase", "TestCase", "Contest", "Base", "", "\\PHPUnit_Framework_Test"};
  const char* visibilities[] = {"public", "protected", "private", "public static", "public"};
  // "TEST_x" checks that the prefix is compared without regard to case, and "tes" that a shorter
  // beginning is not enough.
  const char* names[] = {"testAdd", "TEST_x", "test", "compute", "itWorks", "tes", "testingMore"};
  // The script declares Contest and Base for namespaces N0 to N399, so this count and the script's
  // range must change together. A class whose parent is undeclared would stop the script at its
  // require.
  for (int file = 0; file < 400; ++file) {
    const std::string dir = "tests/D" + std::to_string(file % 7);
    fs::create_directories(root / dir);
    const std::string fileName = "F" + std::to_string(file) + "Test";
    std::string kind = kinds[random.Next(6)];
    const bool matches = random.Next(4) != 0;
    // A class qualifies when its name ends in the file's stem: "MyF5Test" matches "F5Test.php",
    // "Other5" does not.
    const std::string className = (matches ? "My" + fileName : "Other" + std::to_string(file)) + "";
    std::string base = bases[random.Next(6)];
    // True for the three kinds that contain the word "class". An interface, trait or enum gets no
    // parent, though a base has been drawn for it already.
    const bool classLike = kind.find("class") != std::string::npos;
    std::ostringstream code;
    code << "<?php\nnamespace N" << file << ";\nuse PHPUnit\\Framework\\TestCase;\nuse PHPUnit\\Framework\\Attributes\\Test;\n";
    code << kind << " " << className;
    if (classLike && !base.empty()) code << " extends " << base;
    code << " {\n";
    if (kind == "enum") code << "  case One;\n";
    const int methods = static_cast<int>(random.Next(5));
    for (int m = 0; m < methods; ++m) {
      // The index keeps the names distinct within a class even when the same word is drawn twice.
      // PHP rejects a repeated method name, and compares them without regard to case.
      const std::string name = std::string(names[random.Next(7)]) + std::to_string(m);
      // 1 marks the method by doc comment, 2 by attribute, and 0 and 3 leave it to its name alone.
      const uint32_t marker = random.Next(4);
      if (marker == 1) code << "  /** @test */\n";
      if (marker == 2) code << "  #[Test]\n";
      if (kind == "interface") {
        code << "  public function " << name << "();\n";
      } else if (kind == "abstract class" && random.Next(2) == 0) {
        // Only an abstract class may hold an abstract method, and the second draw happens for that
        // kind alone.
        code << "  abstract public function " << name << "();\n";
      } else {
        code << "  " << visibilities[random.Next(5)] << " function " << name << "() {}\n";
      }
    }
    code << "}\n";
    std::ofstream(root / dir / (fileName + ".php")) << code.str();
  }

  // Sets make the comparison independent of the order in which either side lists its tests. The
  // file name is enough as a key because it carries the file's number.
  std::set<std::string> ours;
  TestCaseDiscoverer discoverer(Utf8ToUtf16((root / "phpunit.xml").string()));
  for (const auto& test : discoverer.EnumerateTests())
    ours.insert(fs::path(Utf16ToUtf8(test.FilePath)).filename().string() + ":" + Utf16ToUtf8(test.Name));

  // The script lies beside the tests directory, not in it, so its own search for PHP files does
  // not pick it up.
  const fs::path script = root / "reflect.php";
  std::ofstream(script) << R"PHP(<?php
namespace PHPUnit\Framework { class TestCase {} }
namespace PHPUnit\Framework\Attributes { #[\Attribute] class Test {} }
namespace {
class PHPUnit_Framework_Test {}
foreach (range(0, 399) as $i) { eval("namespace N$i; class Contest {} class Base {}"); }
$it = new RecursiveIteratorIterator(new RecursiveDirectoryIterator($argv[1], FilesystemIterator::SKIP_DOTS));
$files = [];
foreach ($it as $f) if ($f->isFile() && str_ends_with($f->getFilename(), '.php')) $files[] = $f->getPathname();
sort($files);
$known = ['phpunit\framework\testcase', 'phpunit_framework_test', 'phpunit\framework\test'];
foreach ($files as $path) {
  $before = array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits());
  require $path;
  $after = array_merge(get_declared_classes(), get_declared_interfaces(), get_declared_traits());
  $stem = basename($path, '.php');
  foreach (array_diff($after, $before) as $name) {
    $class = new ReflectionClass($name);
    if ($class->isAbstract() || $class->isInterface() || $class->isEnum() || $class->isAnonymous()) continue;
    if (strcasecmp(substr($class->getShortName(), -strlen($stem)), $stem) !== 0) continue;
    $parent = $class->getParentClass();
    if (!$parent) continue;
    $short = substr(strrchr('\\' . $parent->getName(), '\\'), 1);
    if (stripos($short, 'test') === false && !in_array(strtolower($parent->getName()), $known)) continue;
    foreach ($class->getMethods() as $method) {
      if ($method->getDeclaringClass()->getName() !== $class->getName()) continue;
      if ($method->isPrivate() || $method->isProtected() || $method->isAbstract()) continue;
      $test = strncasecmp($method->getName(), 'test', 4) === 0
        || preg_match('/@test\b/', (string)$method->getDocComment())
        || array_filter($method->getAttributes(), fn ($a) => $a->getName() === 'PHPUnit\Framework\Attributes\Test');
      if ($test) echo basename($path), ':', $method->getName(), "\n";
    }
  }
}
}
)PHP";
  std::string output;
  // If the pipe cannot be opened, the output stays empty and the count check below fails.
  if (FILE* pipe = ::popen(("php '" + script.string() + "' '" + (root / "tests").string() + "'").c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  // Both sides are done with the tree by now: discovery has finished, and pclose waits for the
  // script to exit.
  fs::remove_all(root);
  std::set<std::string> theirs;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) theirs.insert(line);
  // Guards against two empty sets agreeing, as they would if the script died early and discovery
  // found nothing.
  EXPECT_GT(theirs.size(), 20u);
  EXPECT_EQ(ours, theirs);
}

}  // namespace
