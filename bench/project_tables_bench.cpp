// Indexing WordPress from memory: every file parsed on all cores, alone and
// then with each file's declarations put into one project's tables as it is
// parsed, so the second minus the first is what indexing adds. The indexing
// benchmark also reports the heap the project's tables keep per declaration
// (functions, class-likes, constants), beyond the trees themselves.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HeapCounting.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/project/ProjectTables.h"
#include "platform/FastCast.h"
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

// Heap kept per declaration by each part of indexing, apart: the data the
// declarations build on first use when the caches ask for their names and
// relations, then each cache on its own over an empty project.
void NameOf(const void* node) = delete;
template <class T>
void NameOf(const T* node) {
  if (auto* named = FastCast<const PHP::Nodes::Tables::ITableWithQualifiedName>(node)) benchmark::DoNotOptimize(named->QualifiedName());
}

int64_t ReportBreakdown(benchmark::State& state, std::vector<Parsed>& files, double declarations) {
  auto perDeclaration = [&](int64_t bytes) { return static_cast<double>(bytes) / declarations; };
  int64_t before = g_liveBytes.load();
  for (Parsed& file : files) {
    if (!file.Node) continue;
    for (const auto& type : file.Node->Types()) {
      benchmark::DoNotOptimize(type->BaseClassName());
      benchmark::DoNotOptimize(type->Implements());
      if (auto* user = FastCast<const ProjectNs::ITraitUser>(type.get())) benchmark::DoNotOptimize(user->UsedTraits());
      NameOf(type.get());
    }
    // The caches hold a parsed file's functions and constants by their places
    // among its nodes and never ask for the file's arrays of them.
    const auto functions = file.Node->FunctionNodes();
    for (size_t i = 0; i < functions.size(); ++i) NameOf(functions.Raw(i));
    const auto constants = file.Node->ConstantNodes();
    for (size_t i = 0; i < constants.size(); ++i) NameOf(constants.Raw(i));
    benchmark::DoNotOptimize(ProjectNs::ProjectGlobalsCache::Collect(*file.Node));
  }
  const int64_t lazy = g_liveBytes.load() - before;
  state.counters["lazy_declaration_bytes"] = perDeclaration(lazy);

  TestProject scratch;
  // The caches share one store of paths, as a project's do: measured once,
  // holding each path, before the caches that then find it there.
  auto context = std::make_shared<ProjectNs::TableCacheContext>();
  std::vector<uint32_t> held;
  const int64_t pathsStart = g_liveBytes.load();
  for (Parsed& file : files) {
    if (!file.Node) continue;
    ProjectNs::FileNodePtr node(file.Unit, file.Node);
    held.push_back(context->Acquire(ProjectNs::FileNodes::GetPath(file.Node), node));
  }
  state.counters["paths_bytes"] = perDeclaration(g_liveBytes.load() - pathsStart);
  // Each file as the container's update event gives it to the cache.
  auto measure = [&](const char* name, auto& cache) {
    const int64_t start = g_liveBytes.load();
    for (Parsed& file : files)
      if (file.Node) cache.UpdateFile(ProjectNs::FileNodePtr(file.Unit, file.Node));
    state.counters[name] = perDeclaration(g_liveBytes.load() - start);
  };
  ProjectNs::ProjectFunctionsCache functions(&scratch, context);
  measure("functions_bytes", functions);
  ProjectNs::ProjectTypesCache types(&scratch, context);
  measure("types_bytes", types);
  ProjectNs::ProjectConstantsCache constants(&scratch, context);
  measure("constants_bytes", constants);
  ProjectNs::ProjectSubTypesCache subTypes(&scratch, context);
  measure("subtypes_bytes", subTypes);
  ProjectNs::ProjectTraitUseCache traitUsers(&scratch, context);
  measure("trait_users_bytes", traitUsers);
  ProjectNs::ProjectGlobalsCache globals(&scratch, context);
  measure("globals_bytes", globals);
  for (uint32_t id : held) context->Release(id);
  return lazy;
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
  const int64_t lazy = ReportBreakdown(state, files, declarations);
  const int64_t before = g_liveBytes.load();
  const auto started = std::chrono::steady_clock::now();
  for (Parsed& file : files) Index(*project, file);
  // Indexing's own cost on one thread, every file parsed already.
  state.counters["serial_index_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const int64_t after = g_liveBytes.load();
  state.counters["declarations"] = declarations;
  // What the parts above leave out: the container's table of files and
  // what the caches keep beyond their parts measured alone.
  double parts = 0;
  for (const char* part : {"paths_bytes", "functions_bytes", "types_bytes", "constants_bytes", "subtypes_bytes",
                           "trait_users_bytes", "globals_bytes"})
    parts += state.counters[part];
  state.counters["container_bytes"] = static_cast<double>(after - before) / declarations - parts;
  // With the lazy data, which the breakdown built already.
  state.counters["cache_bytes_per_declaration"] = static_cast<double>(lazy + after - before) / declarations;
}
BENCHMARK(BM_ParseAndIndexWordPressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
