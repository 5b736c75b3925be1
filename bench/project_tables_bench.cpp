// Indexing WordPress from memory: every file parsed on all cores, alone and
// then with each file's declarations put into one project's tables as it is
// parsed, so the second minus the first is what indexing adds. The indexing
// benchmark also reports the heap the project's tables keep per declaration
// (functions, class-likes, constants), beyond the trees themselves.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <memory>
#include <string>
#include <vector>

#include "HeapCounting.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"

namespace {

using namespace Quillon;
using PHP::Nodes::Ast::AstHelpers;
using PHP::Nodes::Ast::GlobalCodeNode;
using Testing::TestProject;
namespace ProjectNs = PHP::Nodes::Project;

struct Parsed {
  std::shared_ptr<PHP::Syntax::SourceUnit> Unit;
  std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> Factory;
  GlobalCodeNode* Node = nullptr;
};

const std::vector<std::u16string>& Paths() {
  static const std::vector<std::u16string> paths = [] {
    std::vector<std::u16string> p;
    for (const std::string& f : Testing::WordPressTexts().paths) p.push_back(Platform::Utf8ToUtf16(f));
    return p;
  }();
  return paths;
}

// The project is given to the unit for its naming and conventions; null for a bare parse.
void ParseOne(size_t i, TestProject* project, Parsed& out) {
  const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
  AstHelpers::CreateUnit(project, corpus.texts[i], Paths()[i], nullptr, PHP::Syntax::LexicalStates::INITIAL, out.Unit,
                         out.Factory);
  int32_t recovery = 0;
  dynamic_cast<PHP::Syntax::AstSourceUnit&>(*out.Unit).Parse(out.Factory.get(), nullptr, recovery);
  AstHelpers::FinalizeSourceUnitProperties(*out.Unit, project, out.Factory.get(), {});
  out.Node = out.Unit->Ast() ? GlobalCodeNode::GetNode(out.Unit->Ast()) : nullptr;
}

void Index(TestProject& project, Parsed& file) {
  if (file.Node)
    project.UpdateNode(ProjectNs::FileNodePtr(file.Unit, file.Node), u"", ProjectNs::ContainerUpdateFlags::None);
}

void BM_ParseWordPressAllCores(benchmark::State& state) {
  const size_t n = Paths().size();
  if (n == 0) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    std::vector<Parsed> files(n);
    tbb::parallel_for(size_t{0}, n, [&](size_t i) { ParseOne(i, nullptr, files[i]); });
    benchmark::DoNotOptimize(files.data());
    state.PauseTiming();
    files.clear();
    state.ResumeTiming();
  }
  state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ParseWordPressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseAndIndexWordPressAllCores(benchmark::State& state) {
  const size_t n = Paths().size();
  if (n == 0) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    auto project = std::make_unique<TestProject>();
    std::vector<Parsed> files(n);
    tbb::parallel_for(size_t{0}, n, [&](size_t i) {
      ParseOne(i, project.get(), files[i]);
      Index(*project, files[i]);
    });
    benchmark::DoNotOptimize(files.data());
    state.PauseTiming();
    project.reset();
    files.clear();
    state.ResumeTiming();
  }
  state.counters["files_per_second"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);

  // What the tables keep: the heap taken by indexing files already parsed
  // (and their nodes' member arrays already built), per declaration.
  auto project = std::make_unique<TestProject>();
  std::vector<Parsed> files(n);
  double declarations = 0;
  for (size_t i = 0; i < n; ++i) {
    ParseOne(i, project.get(), files[i]);
    if (!files[i].Node) continue;
    declarations += static_cast<double>(files[i].Node->FunctionNodes().size() + files[i].Node->TypeNodes().size() +
                                        files[i].Node->ConstantNodes().size());
  }
  const int64_t before = g_liveBytes.load();
  for (Parsed& file : files) Index(*project, file);
  const int64_t after = g_liveBytes.load();
  state.counters["declarations"] = declarations;
  state.counters["cache_bytes_per_declaration"] = static_cast<double>(after - before) / declarations;
}
BENCHMARK(BM_ParseAndIndexWordPressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
