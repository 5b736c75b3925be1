// Doc-comment snippets, to-do notes and test discovery, each beside the bare
// work it builds on in the same run: the snippet after "/**" above a routine
// of formatting.php next to a parse of that file; the to-do notes of every
// WordPress file read from disk; discovery over 2,000 generated test files
// next to listing and parsing them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <tbb/parallel_for.h>

#include "features/docblock/PHPDocSnippet.h"
#include "features/tests/TestCaseDiscoverer.h"
#include "features/todo/ToDoProvider.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP;

namespace {

constexpr auto kFeatures = static_cast<Syntax::LanguageFeatures>(0x1FFF0);

std::u16string Formatting() {
  return Quillon::Platform::Utf8ToUtf16(Quillon::Testing::ReadBytes(std::string(Quillon::Testing::kWordPressRoot) + "/wp-includes/formatting.php"));
}

void BM_ParseFormatting(benchmark::State& state) {
  const std::u16string text = Formatting();
  if (text.empty()) return state.SkipWithError("the WordPress sources are not installed");
  for (auto _ : state) {
    Quillon::Testing::TestProject project;
    auto parsed = Quillon::Testing::Parse(text, u"/p/formatting.php", &project);
    benchmark::DoNotOptimize(parsed.unit->Ast());
  }
}
BENCHMARK(BM_ParseFormatting)->Unit(benchmark::kMillisecond);

// As the server does it: the typed line emptied, the text parsed again, the
// declaration found on the next line and its comment built with the flow
// analysis of its routine.
void BM_SnippetInFormatting(benchmark::State& state) {
  const std::u16string original = Formatting();
  if (original.empty()) return state.SkipWithError("the WordPress sources are not installed");
  const size_t at = original.find(u"\nfunction wpautop(");
  if (at == std::u16string::npos) return state.SkipWithError("wpautop not found");
  std::u16string typed = original;
  typed.insert(at + 1, u"/**\n");
  auto lines = Text::LineBreaks::Create(typed);
  int32_t line = 0;
  lines->TryGetLineAtPosition(static_cast<int32_t>(at + 1), line);
  for (auto _ : state) {
    const auto span = Text::TextUtils::GetLineSpan(*lines, line);
    std::u16string changed = typed.substr(0, static_cast<size_t>(span.Start)) + u"\n" + typed.substr(static_cast<size_t>(span.End()));
    auto changedLines = Text::LineBreaks::Create(changed);
    Quillon::Testing::TestProject project;
    auto parsed = Quillon::Testing::Parse(changed, u"/p/formatting.php", &project);
    Features::DocSnippets::DeclarationResolver resolver(Text::TextUtils::GetLineSpan(*changedLines, line + 1));
    for (auto* statement : parsed.unit->Ast()->Statements()) resolver.VisitElement(statement);
    Features::DocSnippets::PHPDocSnippet doc(&project, resolver);
    auto text = doc.BuildText({}, u"", true);
    if (!text) return state.SkipWithError("no snippet");
    benchmark::DoNotOptimize(text->data());
  }
}
BENCHMARK(BM_SnippetInFormatting)->Unit(benchmark::kMillisecond);

void BM_WorkspaceTodos(benchmark::State& state) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty()) return state.SkipWithError("the WordPress sources are not installed");
  size_t notes = 0;
  for (auto _ : state) {
    // As the server reads closed files: in parallel, each decoded only when
    // it may hold a note.
    std::vector<std::vector<Features::Todo::ToDoNote>> found(files.size());
    tbb::parallel_for(size_t(0), files.size(), [&](size_t i) {
      const std::string bytes = Quillon::Testing::ReadBytes(files[i]);
      if (!Features::Todo::ToDoProvider::MayHoldTodo(
              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
        return;
      Features::Todo::ToDoProvider::CollectToDoLocations(found[i], Quillon::Platform::Utf8ToUtf16(bytes), kFeatures);
    });
    notes = 0;
    for (const auto& slot : found) notes += slot.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.counters["notes"] = static_cast<double>(notes);
}
BENCHMARK(BM_WorkspaceTodos)->Unit(benchmark::kMillisecond);

// Removed again when the run ends.
struct GeneratedTree {
  fs::path root;
  ~GeneratedTree() {
    std::error_code error;
    fs::remove_all(root, error);
  }
};

const fs::path& GeneratedTests() {
  static const GeneratedTree tree{[] {
    fs::path dir = fs::temp_directory_path() / ("quillon-bench-tests-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (int i = 0; i < 2000; ++i) {
      const fs::path sub = dir / "tests" / ("G" + std::to_string(i % 40));
      fs::create_directories(sub);
      std::ofstream(sub / ("C" + std::to_string(i) + "Test.php"))
          << "<?php\nnamespace Tests;\nuse PHPUnit\\Framework\\TestCase;\n/** @group g */\nclass C" << i
          << "Test extends TestCase {\n  public function testOne() { $this->assertTrue(true); }\n"
             "  /** @test */\n  public function two() {}\n  private function helper() { return 1; }\n}\n";
    }
    std::ofstream(dir / "phpunit.xml") << "<phpunit><testsuites><testsuite name=\"s\"><directory>tests</directory>"
                                          "</testsuite></testsuites></phpunit>";
    return dir;
  }()};
  return tree.root;
}

void BM_ListAndParse2000(benchmark::State& state) {
  const fs::path& root = GeneratedTests();
  for (auto _ : state) {
    size_t parsed = 0;
    for (auto it = fs::recursive_directory_iterator(root / "tests"); it != fs::recursive_directory_iterator(); ++it) {
      if (!it->is_regular_file()) continue;
      auto unit = Syntax::CodeSourceUnit::ParseCode(Quillon::Platform::Utf8ToUtf16(Quillon::Testing::ReadBytes(it->path().string())),
                                                    Quillon::Platform::Utf8ToUtf16(it->path().string()), nullptr, nullptr, kFeatures);
      parsed += unit && unit->Ast() ? 1 : 0;
    }
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ListAndParse2000)->Unit(benchmark::kMillisecond);

void BM_Discover2000(benchmark::State& state) {
  const fs::path& root = GeneratedTests();
  size_t tests = 0;
  for (auto _ : state) {
    Features::Tests::TestCaseDiscoverer discoverer(Quillon::Platform::Utf8ToUtf16((root / "phpunit.xml").string()));
    // As the server runs it: each file's tree goes once its tests are listed.
    discoverer.SetKeepTrees(false);
    tests = discoverer.EnumerateTests().size();
  }
  state.counters["tests"] = static_cast<double>(tests);
}
BENCHMARK(BM_Discover2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
