// WordPress through the workspace project's queues (read, parse) at several
// degrees of parallelism, with the page cache warm: the time to the end of
// indexing, files per second, and the heap the project keeps per source byte
// beside the bare syntax trees of the same files.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "parser/CodeSourceUnit.h"
#include "server/WorkspaceTestSupport.h"
#include "support/Corpus.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Testing::WorkspaceFixture;

namespace {

size_t HeapInUse() {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

bool Skip(benchmark::State& state) {
  if (!Quillon::Testing::WordPressFiles().empty()) return false;
  state.SkipWithError("WordPress is not installed");
  return true;
}

ClientUri Root() { return ClientUri::FromLocalPath(Quillon::Platform::Utf8ToUtf16(Quillon::Testing::kWordPressRoot)); }

// Argument: the degree of parallelism; 0 for the default (one per core).
void BM_IndexWordPress(benchmark::State& state) {
  if (Skip(state)) return;
  // Warm the page cache.
  const auto& corpus = Quillon::Testing::WordPressTexts();
  size_t files = 0;
  for (auto _ : state) {
    std::optional<int> degree;
    if (state.range(0) > 0) degree = static_cast<int>(state.range(0));
    WorkspaceFixture fixture(nullptr, degree);
    auto start = std::chrono::steady_clock::now();
    fixture.project->AddFolder(Root());
    if (!fixture.WaitIndexed(std::chrono::seconds(600))) state.SkipWithError("indexing did not end");
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    files = 0;
    for (const auto& node : fixture.project->Files()) {
      (void)node;
      ++files;
    }
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["files_per_s"] = benchmark::Counter(static_cast<double>(files) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate);
  state.counters["source_MB"] = static_cast<double>(corpus.bytes) / (1 << 20);
}
BENCHMARK(BM_IndexWordPress)->Arg(1)->Arg(4)->Arg(8)->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The walk alone: the part of indexing that runs on one thread.
void BM_WalkWordPress(benchmark::State& state) {
  if (Skip(state)) return;
  WorkspaceFixture fixture;
  fixture.project->AddFolder(Root());
  fixture.WaitIndexed(std::chrono::seconds(600));
  size_t files = 0;
  for (auto _ : state) {
    files = 0;
    fixture.project->EnumeratePhpFilesInFolder(Quillon::Platform::Utf8ToUtf16(Quillon::Testing::kWordPressRoot),
                                               [&](const std::u16string&) { ++files; }, false);
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_WalkWordPress)->Unit(benchmark::kMillisecond);

// What the project keeps once loaded (nodes, units, bucket; the texts of
// closed files are let go) beside the bare trees of the same texts.
void BM_BytesPerSourceByte(benchmark::State& state) {
  if (Skip(state)) return;
  const auto& corpus = Quillon::Testing::WordPressTexts();
  double projectBytes = 0, treeBytes = 0;
  for (auto _ : state) {
    {
      size_t before = HeapInUse();
      WorkspaceFixture fixture;
      fixture.project->AddFolder(Root());
      fixture.WaitIndexed(std::chrono::seconds(600));
      // Let the queues' threads settle before counting.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      projectBytes = static_cast<double>(HeapInUse() - before);
    }
    size_t before = HeapInUse();
    std::vector<std::shared_ptr<Quillon::PHP::Syntax::SourceUnit>> trees;
    trees.reserve(corpus.texts.size());
    for (size_t i = 0; i < corpus.texts.size(); ++i)
      trees.push_back(Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(corpus.texts[i], u"f.php"));
    treeBytes = static_cast<double>(HeapInUse() - before);
    benchmark::DoNotOptimize(trees.data());
  }
  double source = static_cast<double>(corpus.bytes);
  state.counters["project_per_byte"] = projectBytes / source;
  state.counters["bare_trees_per_byte"] = treeBytes / source;
  state.counters["project_over_trees"] = treeBytes > 0 ? projectBytes / treeBytes : 0;
}
BENCHMARK(BM_BytesPerSourceByte)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
