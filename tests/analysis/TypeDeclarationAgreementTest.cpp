// The declaration checks against PHP 8.2 itself, and over WordPress loaded as
// one project with PHP's own classes: every class WordPress declares links
// when it runs, so nothing of severity 2 or 3 may be reported.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "PhpAgreement.h"
#include "analysis/errors/CommonError.h"
#include "analysis/validation/OverloadHelper.h"
#include "analysis/validation/TypeAnalysis.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"

namespace Quillon::Testing {
namespace {

namespace V = PHP::Language::Nodes::Validation;

// PHP's own classes as PHP 8.2's reflection declares them (tentative return types left out).
std::u16string BuiltInStubs() {
  // Read in binary, so that the bytes reach the UTF-8 conversion unchanged on every platform.
  std::ifstream in(std::string(QUILLON_FIXTURES_DIR) + "/builtins/link-stubs.php", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Platform::Utf8ToUtf16(text.str());
}

// Files are addressed by the order in which they were added. The project is declared before them
// because members are destroyed in reverse order, so the parsed files go first.
struct Project {
  std::unique_ptr<TestProject> project = std::make_unique<TestProject>();
  std::vector<Parsed> files;
  // Parsing alone does not make the declarations known to other files; UpdateNode does. Files are
  // therefore all added before the first Check, or a class declared in a later file would count as
  // unknown.
  void Add(const std::u16string& code, const std::u16string& path) {
    files.push_back(Parse(code, path, project.get()));
    project->UpdateNode(files.back().node, u"", ProjectNs::ContainerUpdateFlags::None);
  }
  // Reports on one file while names are resolved in the whole project. The error list and the
  // analysis are local to the call, so several threads can check different files of one project.
  V::ErrorList Check(size_t index, bool reportUnknown) const {
    V::ErrorList errors;
    V::TypeAnalysis analysis(*project, reportUnknown, &errors);
    for (const auto& type : PHP::Nodes::Ast::GlobalCodeNode::GetNode(files[index].unit->Ast())->TypeNodes()) analysis.Analyse(type);
    return errors;
  }
};

// Keeps the order and the repetitions, so comparing with an expected list also catches an error
// reported twice.
std::vector<int32_t> Codes(const V::ErrorList& errors) {
  std::vector<int32_t> codes;
  for (const auto& error : errors) codes.push_back(error->Info().Code());
  return codes;
}

// The stubs are file 0 and the code is file 1, which is the one checked. Each call has a new
// project, because the rows reuse names such as A, B and T and would otherwise see each other's
// classes.
V::ErrorList CheckOne(const std::string& code) {
  Project project;
  project.Add(BuiltInStubs(), u"/p/stubs.php");
  project.Add(Platform::Utf8ToUtf16(code), u"/p/main.php");
  return project.Check(1, true);
}

TEST(TypeDeclarationAgreementTest, LinkErrorsOfPhp82) {
  struct Row {
    std::string code;
    int32_t expected;  // 0: PHP accepts it and nothing is reported
    // Decides how PHP is asked. Lint suits errors PHP finds while compiling; Run is for those that
    // appear when the class is linked during execution.
    PhpMode mode;
  } rows[] = {
      {"<?php class A { final function f() {} } class B extends A { function f() {} }", 2440, PhpMode::Lint},
      {"<?php class A { public function f() {} } class B extends A { private function f() {} }", 2438, PhpMode::Lint},
      {"<?php class A { function f(int $a) {} } class B extends A { function f(string $a) {} }", 2439, PhpMode::Lint},
      {"<?php class A { function f(): static { return $this; } } class B extends A { function f(): self { return $this; } }", 2439,
       PhpMode::Lint},
      {"<?php final class A {} class B extends A {}", 434, PhpMode::Lint},
      {"<?php interface I {} class B extends I {}", 2413, PhpMode::Lint},
      {"<?php trait T {} class B extends T {}", 2412, PhpMode::Lint},
      {"<?php abstract class A { abstract function f(); } class B extends A {}", 2414, PhpMode::Lint},
      {"<?php class A { function f() {} function f() {} }", 1007, PhpMode::Lint},
      // Classes that implement interfaces are linked when the script runs.
      {"<?php interface I { function f(); } class C implements I {}", 2414, PhpMode::Run},
      {"<?php class A implements Countable {}", 2414, PhpMode::Run},
      {"<?php enum E implements Countable { case A; }", 2414, PhpMode::Run},
      {"<?php class A {} class B { use A; }", 2411, PhpMode::Run},
      {"<?php trait T { function f() {} } trait U { function f() {} } class C { use T, U; }", 2447, PhpMode::Run},
      // Accepted by PHP.
      {"<?php class A { function f(int $a) {} } class B extends A { function f(int $a, $b = 2, ...$c) {} }", 0, PhpMode::Lint},
      {"<?php class A { function f(int $a) {} } class B extends A { function f($a) {} }", 0, PhpMode::Lint},
      {"<?php class A { function f(): int { return 1; } } class B extends A { function f(): never { throw new Exception(); } }", 0,
       PhpMode::Lint},
      {"<?php class A implements ArrayAccess { function offsetExists($o): bool { return false; } function offsetGet($o): mixed { return 1; }"
       " function offsetSet($o, $v): void {} function offsetUnset($o): void {} }", 0, PhpMode::Lint},
      {"<?php enum E: string { case A = 'a'; } enum F { case X; }", 0, PhpMode::Run},
      {"<?php trait T { function f() {} } trait U { function f() {} } class C { use T, U { T::f insteadof U; } }", 0, PhpMode::Run},
      {"<?php class A { function __construct(int $a) {} } class B extends A { function __construct(string $s, $t) {} }", 0, PhpMode::Lint},
  };
  std::vector<std::string> lint, run;
  // One call to AskPhp handles one mode, so the rows are split in two lists, each keeping the
  // order of the table.
  for (const auto& row : rows) (row.mode == PhpMode::Lint ? lint : run).push_back(row.code);
  auto lintVerdicts = AskPhp(lint);
  if (lintVerdicts.empty()) GTEST_SKIP() << "php is not installed";
  auto runVerdicts = AskPhp(run, PhpMode::Run);
  // One cursor for each list brings the verdicts back to their rows. The first nine rows are Lint
  // and use lintVerdicts[0] to [8], the tenth takes runVerdicts[0], and the fifteenth, Lint again,
  // takes lintVerdicts[9].
  size_t li = 0, ri = 0;
  for (const auto& row : rows) {
    const PhpVerdict& verdict = row.mode == PhpMode::Lint ? lintVerdicts[li++] : runVerdicts[ri++];
    // PHP is held to the table as well as the checker, so a wrong expectation shows up here and
    // not as a fault of the checker.
    EXPECT_EQ(verdict.Passed, row.expected == 0) << row.code << "\n" << verdict.Output;
    const auto codes = Codes(CheckOne(row.code));
    if (row.expected == 0)
      EXPECT_TRUE(codes.empty()) << row.code;
    else
      EXPECT_EQ(codes, std::vector<int32_t>{row.expected}) << row.code;
  }
}

TEST(TypeDeclarationAgreementTest, WordPressClassesLinkWithoutFalseErrors) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  Project project;
  // The stubs take index 0, so corpus entry i becomes file i + 1; the reports below subtract one
  // to get back to the path.
  project.Add(BuiltInStubs(), u"/p/stubs.php");
  for (size_t i = 0; i < corpus.paths.size(); ++i) project.Add(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]));

  // Every file at once on a few threads, each thread with its own class graph.
  std::vector<V::ErrorList> results(project.files.size());
  // Starts at 1 to leave out the stubs, which are there to be looked up and not to be checked.
  std::atomic<size_t> next{1};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The atomic increment gives each index to one thread. Each result slot is thus written by a
      // single thread, and the vector was sized beforehand and does not move, so no lock is
      // needed.
      for (size_t i = next++; i < project.files.size(); i = next++) results[i] = project.Check(i, true);
    });
  // The results may be read only after the join, which makes the threads' writes visible here.
  for (auto& thread : threads) thread.join();
  // With the threads finished, each member table borrowed from the pool must have been given back.
  EXPECT_EQ(V::OverloadHelper::TablesInUse(), 0);

  // Ordered by code, so that the summary reads the same from run to run.
  std::map<int32_t, int> counts;
  std::ostringstream disagreements;
  for (size_t i = 1; i < results.size(); ++i)
    for (const auto& error : results[i]) {
      ++counts[error->Info().Code()];
      // Messages below error level are printed for information and do not fail the test; errors
      // are collected, so that one run lists every disagreement instead of the first.
      if (!error->IsError())
        std::printf("  %s: PHP%d %s\n", corpus.paths[i - 1].c_str(), error->Info().Code(), Platform::Utf16ToUtf8(error->ToString()).c_str());
      else
        disagreements << corpus.paths[i - 1] << ":" << error->Span().Start << " PHP" << error->Info().Code() << " "
                      << Platform::Utf16ToUtf8(error->ToString()) << "\n";
    }
  EXPECT_TRUE(disagreements.str().empty()) << disagreements.str();
  std::ostringstream summary;
  for (const auto& [code, count] : counts) summary << " PHP" << code << ":" << count;
  std::printf("WordPress declaration checks:%s\n", summary.str().c_str());
}

}  // namespace
}  // namespace Quillon::Testing
