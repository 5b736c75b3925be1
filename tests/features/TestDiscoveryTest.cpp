// Test discovery over small fixture trees: how a PHPUnit configuration
// selects directories and files, which classes and methods are tests, their
// groups, Pest calls, links and loops in the tree, and a configuration that
// tries to read other files through entities.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "features/tests/TestCaseDiscoverer.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "text/Names.h"

using namespace Quillon::PHP::Features::Tests;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
namespace fs = std::filesystem;

namespace {

// A temporary directory that lives as long as the object. A copy would remove the directory while
// the original still uses it, so pass it by reference.
struct Tree {
  fs::path root;
  Tree() {
    static int counter = 0;
    // The process id separates test runs, and the counter separates trees within one process.
    root = fs::temp_directory_path() / ("quillon-tests-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Tree() {
    std::error_code error;
    // The overload with an error code does not throw on a failed removal. An exception leaving a
    // destructor would end the whole test program.
    fs::remove_all(root, error);
  }
  // Missing parent directories are created, and an existing file is replaced, which lets a test
  // rewrite its configuration between calls. Binary mode keeps the line ends as given.
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  std::u16string Path(const std::string& relative) const { return Utf8ToUtf16((root / relative).string()); }
};

// The attributes are pasted straight after the element name, so they must begin with a space, as
// in " bootstrap=\"vendor/autoload.php\"".
std::string Config(const std::string& suites, const std::string& attributes = "") {
  return "<?xml version=\"1.0\"?>\n<phpunit" + attributes + ">\n<testsuites>\n" + suites + "\n</testsuites>\n</phpunit>\n";
}

// The class holds one test, testIt, so each file found adds one entry per suite to an expected
// list.
std::string TestClass(const std::string& name) {
  return "<?php\nuse PHPUnit\\Framework\\TestCase;\nclass " + name + " extends TestCase {\n  public function testIt() {}\n}\n";
}

class PestDiscoverer final : public TestCaseDiscoverer {
 public:
  using TestCaseDiscoverer::TestCaseDiscoverer;

 protected:
  bool SupportsPest() const override { return true; }
};

// "suite:file-relative-to-root:name" for each test and suite.
std::vector<std::string> Discover(const Tree& tree, const std::string& config, bool pest = false,
                                  std::vector<std::string>* log = nullptr) {
  // The sink keeps the pointer by value. Without a log the messages are dropped, and the flag
  // passed with each message is ignored either way.
  DiscoveryLog sink = [log](bool, const std::u16string& text) {
    if (log) log->push_back(Utf16ToUtf8(text));
  };
  // Both branches must have the same type, so the Pest one is wrapped in a pointer to the base
  // class explicitly.
  std::unique_ptr<TestCaseDiscoverer> discoverer =
      pest ? std::unique_ptr<TestCaseDiscoverer>(new PestDiscoverer(tree.Path(config), sink))
           : std::make_unique<TestCaseDiscoverer>(tree.Path(config), sink);
  std::vector<std::string> found;
  const std::string root = tree.root.string() + "/";
  for (const auto& test : discoverer->EnumerateTests()) {
    std::string file = Utf16ToUtf8(test.FilePath);
    // Searching backwards from position 0 tests only for a prefix. A path below the root loses it,
    // such as "<root>/tests/ATest.php" becoming "tests/ATest.php". Any other path stays whole and
    // would show up as a mismatch.
    if (file.rfind(root, 0) == 0) file = file.substr(root.size());
    // A test that belongs to two suites yields two entries, one after the other. A suite without a
    // name is written as "?".
    for (const auto* suite : test.Suites)
      found.push_back(Utf16ToUtf8(suite->Name.value_or(u"?")) + ":" + file + ":" + Utf16ToUtf8(test.Name));
  }
  return found;
}

using List = std::vector<std::string>;

TEST(TestDiscoveryTest, ConfigurationsThatSelectNothing) {
  Tree tree;
  tree.Write("tests/ATest.php", TestClass("ATest"));
  EXPECT_EQ(Discover(tree, "missing.xml"), List{});
  std::vector<std::string> log;
  // The elements are never closed, so the file is not well-formed XML. That has to yield no tests
  // and exactly one log message.
  tree.Write("bad.xml", "<phpunit><testsuites>");
  EXPECT_EQ(Discover(tree, "bad.xml", false, &log), List{});
  EXPECT_EQ(log.size(), 1u);
  // A suite with neither files nor directories is no suite.
  tree.Write("empty.xml", Config(R"(<testsuite name="s"></testsuite>)"));
  EXPECT_EQ(Discover(tree, "empty.xml"), List{});
  // A .dist configuration whose bootstrap is missing lists nothing; the same
  // content under another name is read normally.
  const std::string dist = Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)", " bootstrap=\"vendor/autoload.php\"");
  // Both files hold the same bytes and name a bootstrap that is not there, so the file name alone
  // accounts for the different results below.
  tree.Write("phpunit.xml.dist", dist);
  tree.Write("phpunit.xml", dist);
  EXPECT_EQ(Discover(tree, "phpunit.xml.dist"), List{});
  EXPECT_EQ(Discover(tree, "phpunit.xml"), List{"s:tests/ATest.php:testIt"});
}

TEST(TestDiscoveryTest, DirectoryAndFileEntries) {
  Tree tree;
  tree.Write("tests/ATest.php", TestClass("ATest"));
  tree.Write("tests/Unit/BTest.php", TestClass("BTest"));
  tree.Write("tests/Unit/Deep/CTest.php", TestClass("CTest"));
  tree.Write("tests/Unit/helper.inc", TestClass("helper"));
  struct Case {
    const char* entries;
    List expected;
  };
  const Case cases[] = {
      {"<directory>tests</directory>", {"s:tests/ATest.php:testIt", "s:tests/Unit/BTest.php:testIt", "s:tests/Unit/Deep/CTest.php:testIt"}},
      {"<directory>./tests/</directory>", {"s:tests/ATest.php:testIt", "s:tests/Unit/BTest.php:testIt", "s:tests/Unit/Deep/CTest.php:testIt"}},
      {"<directory>/tests</directory>", {"s:tests/ATest.php:testIt", "s:tests/Unit/BTest.php:testIt", "s:tests/Unit/Deep/CTest.php:testIt"}},
      {"<directory>\ntests\n</directory>", {}},
      {"<directory>tests/*</directory>", {"s:tests/Unit/BTest.php:testIt", "s:tests/Unit/Deep/CTest.php:testIt"}},
      {"<directory>te*/Unit</directory>", {}},
      {"<directory suffix=\"BTest.php\">tests</directory>", {"s:tests/Unit/BTest.php:testIt"}},
      {"<directory prefix=\"c\">tests</directory>", {"s:tests/Unit/Deep/CTest.php:testIt"}},
      {"<directory>missing</directory>", {}},
      {"<file>\n  tests/Unit/BTest.php\n</file>", {"s:tests/Unit/BTest.php:testIt"}},
      {"<file>tests/*.php</file>", {}},
      {"<file>tests/Unit/helper.inc</file>", {}},
      {"<x:directory xmlns:x=\"urn:x\">tests</x:directory>", {}},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same configuration, and Discover builds a new discoverer for it, so
    // no case sees the results of the one before.
    tree.Write("phpunit.xml", Config(std::string("<testsuite name=\"s\">") + c.entries + "</testsuite>"));
    EXPECT_EQ(Discover(tree, "phpunit.xml"), c.expected) << c.entries;
  }
}

TEST(TestDiscoveryTest, LinksAreFollowedAndLoopsWalkedOnce) {
  Tree tree;
  tree.Write("elsewhere/LinkedTest.php", TestClass("LinkedTest"));
  tree.Write("tests/OwnTest.php", TestClass("OwnTest"));
  // The links come after the writes because their parent directories must exist. "loop" points
  // back at the directory that contains it, so a walk that did not remember visited directories
  // would go down tests/loop/loop and on.
  fs::create_directory_symlink(tree.root / "elsewhere", tree.root / "tests" / "linked");
  fs::create_directory_symlink(tree.root / "tests", tree.root / "tests" / "loop");
  fs::create_directory_symlink(tree.root / "tests", tree.root / "alias");
  tree.Write("phpunit.xml", Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)"));
  // A linked file is reported by the path through the link, tests/linked, not by its real place
  // under elsewhere. OwnTest appears once although the loop leads to it again.
  EXPECT_EQ(Discover(tree, "phpunit.xml"), (List{"s:tests/OwnTest.php:testIt", "s:tests/linked/LinkedTest.php:testIt"}));
  // A configured link is searched at its target.
  tree.Write("alias.xml", Config(R"(<testsuite name="s"><directory>alias</directory></testsuite>)"));
  // The results keep the configured spelling, alias, rather than the directory it points to.
  EXPECT_EQ(Discover(tree, "alias.xml"), (List{"s:alias/OwnTest.php:testIt", "s:alias/linked/LinkedTest.php:testIt"}));
  // With two suites, a file reached through a link outside both matches none.
  tree.Write("two.xml", Config(R"(<testsuite name="a"><directory>tests</directory></testsuite>)"
                               R"(<testsuite name="b"><directory>tests</directory></testsuite>)"));
  EXPECT_EQ(Discover(tree, "two.xml"), (List{"a:tests/OwnTest.php:testIt", "b:tests/OwnTest.php:testIt",
                                              "a:tests/linked/LinkedTest.php:testIt", "b:tests/linked/LinkedTest.php:testIt"}));
}

TEST(TestDiscoveryTest, AnUnlistableDirectoryIsSkippedWithALogLine) {
  Tree tree;
  tree.Write("tests/ATest.php", TestClass("ATest"));
  tree.Write("tests/locked/BTest.php", TestClass("BTest"));
  tree.Write("phpunit.xml", Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)"));
  // From here until the permissions are restored nothing may return early: the tree's destructor
  // ignores errors and would leave the locked directory behind.
  fs::permissions(tree.root / "tests" / "locked", fs::perms::none);
  std::error_code error;
  // A privileged user can list the directory despite its permissions. A refused listing gives an
  // end iterator with the error set, which makes both sides false. An empty but readable directory
  // would still count as listable, because no error is set.
  const bool listable = fs::directory_iterator(tree.root / "tests" / "locked", error) != fs::directory_iterator() || !error;
  std::vector<std::string> log;
  const auto found = Discover(tree, "phpunit.xml", false, &log);
  // Restored before the skip and the assertions, since both can leave the test.
  fs::permissions(tree.root / "tests" / "locked", fs::perms::owner_all);
  if (listable) GTEST_SKIP() << "permissions do not apply to this user";
  EXPECT_EQ(found, List{"s:tests/ATest.php:testIt"});
  // The message is read by index below, so a missing one must end the test here.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("cannot be listed"), std::string::npos) << log[0];
}

TEST(TestDiscoveryTest, TestClassesAndMethods) {
  Tree tree;
  // Five of the seven methods qualify: by the name's prefix, static or not, by @test, by the
  // attribute and by @scenario. compute has no marker, and testHidden is protected, which its
  // prefix does not make up for.
  tree.Write("tests/CalculatorTest.php", R"(<?php
namespace App;
use PHPUnit\Framework\TestCase;
use PHPUnit\Framework\Attributes\Test;
class CalculatorTest extends TestCase {
  public function testAdd() {}
  public static function test() {}
  public function compute() {}
  /** @test */
  public function itAdds() {}
  #[Test]
  public function checksSum() {}
  protected function testHidden() {}
  /** @scenario */
  public function scenarioOne() {}
}
)");
  // Nothing from this file is expected: it holds an abstract class, an interface and a class whose
  // name does not end in the file's.
  tree.Write("tests/Other.php", R"(<?php
abstract class AbstractTest extends \PHPUnit\Framework\TestCase { public function testA() {} }
interface IfaceTest { public function testB(); }
class Calculator extends \PHPUnit\Framework\TestCase { public function testC() {} }
)");
  // Neither Contest nor BaseCase is declared in the tree, so the parent's name has to decide.
  // "Contest" contains "test" and counts, "BaseCase" does not, and OrderTest is left out.
  tree.Write("tests/ContestTest.php", "<?php class ContestTest extends Contest { public function testD() {} }\n");
  tree.Write("tests/OrderTest.php", "<?php class OrderTest extends BaseCase { public function testE() {} }\n");
  tree.Write("phpunit.xml", Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)"));
  EXPECT_EQ(Discover(tree, "phpunit.xml"),
            (List{"s:tests/CalculatorTest.php:testAdd", "s:tests/CalculatorTest.php:test", "s:tests/CalculatorTest.php:itAdds",
                  "s:tests/CalculatorTest.php:checksSum", "s:tests/CalculatorTest.php:scenarioOne", "s:tests/ContestTest.php:testD"}));
}

TEST(TestDiscoveryTest, GroupsLinesAndClassNames) {
  Tree tree;
  tree.Write("tests/DbTest.php", R"(<?php
use PHPUnit\Framework\Attributes\Group;
use PHPUnit\Framework\Attributes\Small;
/** @group slow */
class DbTest extends \PHPUnit\Framework\TestCase {
  #[Group('db'), Small]
  public function testQuery() {}
  /** @large */
  public function testBig() {}
}
)");
  tree.Write("phpunit.xml", Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)"));
  TestCaseDiscoverer discoverer(tree.Path("phpunit.xml"));
  auto tests = discoverer.EnumerateTests();
  ASSERT_EQ(tests.size(), 2u);
  // The method's own groups come first and the class's follow, so "slow" is last in both lists.
  // The size markers, whether attribute or doc tag, count as groups as well.
  EXPECT_EQ(tests[0].Groups, (std::vector<std::u16string>{u"db", u"small", u"slow"}));
  EXPECT_EQ(tests[1].Groups, (std::vector<std::u16string>{u"large", u"slow"}));
  EXPECT_EQ(tests[0].Line, 7);
  ASSERT_NE(tests[0].Container, nullptr);
  EXPECT_EQ(Utf16ToUtf8(tests[0].Container->QualifiedName().ToString()), "DbTest");
  // Trees let go file by file: what a client is told stays.
  TestCaseDiscoverer light(tree.Path("phpunit.xml"));
  // Has to be set before the tests are enumerated, as the files are read there.
  light.SetKeepTrees(false);
  auto kept = light.EnumerateTests();
  ASSERT_EQ(kept.size(), 2u);
  // The pointers into the syntax tree are null in this mode, so code that handles such tests has
  // to use the class name, file path, groups and line instead.
  EXPECT_EQ(kept[0].Container, nullptr);
  EXPECT_EQ(kept[0].Method, nullptr);
  EXPECT_EQ(Utf16ToUtf8(kept[0].ClassName.ToString()), "DbTest");
  EXPECT_EQ(kept[0].ClassFilePath, tree.Path("tests/DbTest.php"));
  // Compared with the run that kept its trees, so both modes must give the same groups and lines.
  EXPECT_EQ(kept[1].Groups, tests[1].Groups);
  EXPECT_EQ(kept[1].Line, tests[1].Line);
}

TEST(TestDiscoveryTest, PestCalls) {
  Tree tree;
  // A call counts when it has a closure or a call chained to it, so 'waits' is a test and 'waits
  // alone' is not. A method call on an object, the callable form it(...) and a call inside a
  // function body are not tests either.
  tree.Write("tests/Feature/LoginTest.php", R"(<?php
test('sum', function () {});
it('adds', fn () => true);
it('waits')->skip();
it('waits alone');
$this->it('member', function () {});
it(...);
describe('math', function () {
  it('adds', function () {});
  describe('inner', function () { test('deep', function () {}); });
});
function helper() { it('hidden', function () {}); }
)");
  // A file with a PHPUnit class is read as a PHPUnit file, so the Pest call after the class is
  // expected to be ignored.
  tree.Write("tests/MixedTest.php", R"(<?php
class MixedTest extends \PHPUnit\Framework\TestCase { public function testOne() {} }
it('ignored', function () {});
)");
  tree.Write("phpunit.xml", Config(R"(<testsuite name="s"><directory>tests</directory></testsuite>)"));
  // Tests from it() get the prefix "it ", those from test() do not. A describe block puts its name
  // in front, and for nested blocks only the innermost shows: 'deep' carries `inner`, not `math`.
  // MixedTest comes first because a directory's own files precede those of its subdirectories.
  EXPECT_EQ(Discover(tree, "phpunit.xml", true),
            (List{"s:tests/MixedTest.php:testOne", "s:tests/Feature/LoginTest.php:sum", "s:tests/Feature/LoginTest.php:it adds", "s:tests/Feature/LoginTest.php:it waits",
                  "s:tests/Feature/LoginTest.php:`math` \xE2\x86\x92 it adds", "s:tests/Feature/LoginTest.php:`inner` \xE2\x86\x92 deep"}));
  // Without Pest the calls are no tests.
  EXPECT_EQ(Discover(tree, "phpunit.xml"), (List{"s:tests/MixedTest.php:testOne"}));
  PestDiscoverer discoverer(tree.Path("phpunit.xml"));
  auto tests = discoverer.EnumerateTests();
  ASSERT_FALSE(tests.empty());
  // The checks below use fixed positions: 0 is the PHPUnit test, 1 is 'sum' and 3 is 'waits'.
  ASSERT_EQ(tests.size(), 6u);
  // A Pest file has no class of its own, so a name is formed from its path below the
  // configuration's directory. For the PHPUnit test this name is empty.
  EXPECT_EQ(Utf16ToUtf8(tests[1].FileClassName.ToString()), "tests\\Feature\\LoginTest");
  EXPECT_TRUE(tests[0].FileClassName.ToString().empty());
  // 'waits' was given no closure, so there is no function to point to. 'sum' has one.
  EXPECT_EQ(tests[3].Method, nullptr);
  EXPECT_NE(tests[1].Method, nullptr);
  EXPECT_EQ(tests[1].Line, 2);
}

TEST(TestDiscoveryTest, EntitiesReadNoFile) {
  Tree tree;
  // The content is the name of a directory that exists, so an expanded entity would show as a path
  // ending in tests rather than go unnoticed.
  tree.Write("secret.txt", "tests");
  tree.Write("tests/ATest.php", TestClass("ATest"));
  tree.Write("phpunit.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE phpunit [<!ENTITY x SYSTEM \"file://" + (tree.root / "secret.txt").string() +
                                "\"><!ENTITY y SYSTEM \"http://127.0.0.1:9/x\">]>\n<phpunit><testsuites><testsuite name=\"s\">"
                                "<directory>&x;</directory><file>&y;</file></testsuite></testsuites></phpunit>\n");
  // The entity stays unexpanded: the directory text is empty, which names
  // the configuration's own directory, never the secret's content.
  std::optional<std::u16string> bootstrap;
  // Calls the parser directly, because the path it stored shows what became of the entity, which a
  // list of tests would not.
  auto suites = PhpUnitParser::GetTestSuites(tree.Path("phpunit.xml"), bootstrap);
  ASSERT_EQ(suites.size(), 1u);
  ASSERT_EQ(suites[0].Directories.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(suites[0].Directories[0].Path), tree.root.string());
}

}  // namespace
