// Control-flow graphs of real code: every routine body of the WordPress
// sources (global code, functions, methods, closures, arrow functions, hooks)
// becomes a graph and gets the unreachable walk, measured beside parsing the
// same files in the same run. The flow benchmark reports blocks per routine
// and the bytes a graph keeps per block (its arena: blocks, edges, statement
// lists and the nodes made for it).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "analysis/FlowTestSupport.h"
#include "analysis/flow/UnreachableBlockVisitor.h"
#include "support/Corpus.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Analysis::Visitors::UnreachableBlockVisitor;

const std::vector<std::u16string>& Texts() {
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> t;
    for (const std::string& f : Quillon::Testing::WordPressFiles()) t.push_back(U16(Quillon::Testing::ReadBytes(f)));
    return t;
  }();
  return texts;
}

struct ParsedFile {
  std::shared_ptr<CodeSourceUnit> Unit;
  std::vector<LangElement*> Bodies;
};

const std::vector<ParsedFile>& Parsed() {
  static const std::vector<ParsedFile> files = [] {
    std::vector<ParsedFile> out;
    for (const std::u16string& text : Texts()) {
      auto unit = CodeSourceUnit::ParseCode(text, u"w.php");
      if (unit->Ast()) out.push_back({unit, RoutineBodies::Of(unit->Ast())});
    }
    return out;
  }();
  return files;
}

void BM_ParseWordPress(benchmark::State& state) {
  if (Texts().empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::u16string& text : Texts()) {
      auto unit = CodeSourceUnit::ParseCode(text, u"w.php");
      benchmark::DoNotOptimize(unit->Ast());
      bytes += text.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * sizeof(char16_t)));
}
BENCHMARK(BM_ParseWordPress)->Unit(benchmark::kMillisecond);

void BM_FlowGraphsOfWordPress(benchmark::State& state) {
  const auto& files = Parsed();
  if (files.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  // The figures, from one pass outside the timing.
  double routines = 0, blocks = 0, graphBytes = 0, unreachable = 0;
  for (const ParsedFile& file : files) {
    for (LangElement* body : file.Bodies) {
      auto graph = ControlFlowGraph::Build(file.Unit, body);
      unreachable += static_cast<double>(UnreachableBlockVisitor::CollectUnreachableBlocks(graph.get()).UnreachableBlocks.size());
      routines += 1;
      graph->Arena().ForEachObject([&](Quillon::PHP::Syntax::ArenaObject* o) {
        if (dynamic_cast<Block*>(o)) blocks += 1;
      });
      // Blocks, edges, statement lists and made nodes all live in the arena.
      graphBytes += static_cast<double>(graph->Arena().BytesUsed());
    }
  }
  for (auto _ : state) {
    for (const ParsedFile& file : files) {
      for (LangElement* body : file.Bodies) {
        auto graph = ControlFlowGraph::Build(file.Unit, body);
        auto result = UnreachableBlockVisitor::CollectUnreachableBlocks(graph.get());
        benchmark::DoNotOptimize(result.ExitUnreachable);
      }
    }
  }
  state.counters["routines"] = routines;
  state.counters["blocks_per_routine"] = blocks / routines;
  state.counters["bytes_per_block"] = graphBytes / blocks;
  state.counters["unreachable_blocks"] = unreachable;
}
BENCHMARK(BM_FlowGraphsOfWordPress)->Unit(benchmark::kMillisecond);

// The graphs alone, without the walk: how the time divides.
void BM_BuildGraphsOfWordPress(benchmark::State& state) {
  const auto& files = Parsed();
  if (files.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    for (const ParsedFile& file : files) {
      for (LangElement* body : file.Bodies) benchmark::DoNotOptimize(ControlFlowGraph::Build(file.Unit, body));
    }
  }
}
BENCHMARK(BM_BuildGraphsOfWordPress)->Unit(benchmark::kMillisecond);


// The graphs of each file right after its parse, as the server builds them:
// the parse is left out of the timing, the tree is still warm. Only the graph
// work is clocked, with the steady clock: pausing the benchmark's own timer
// reads the thread's CPU clock through a system call, four times per file,
// which would add a seventh to what is measured.
void BM_FlowGraphsAfterParse(benchmark::State& state) {
  if (Texts().empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    std::chrono::steady_clock::duration graphs{};
    for (const std::u16string& text : Texts()) {
      auto unit = CodeSourceUnit::ParseCode(text, u"w.php");
      std::vector<LangElement*> bodies;
      if (unit->Ast()) bodies = RoutineBodies::Of(unit->Ast());
      auto start = std::chrono::steady_clock::now();
      for (LangElement* body : bodies) {
        auto graph = ControlFlowGraph::Build(unit, body);
        auto result = UnreachableBlockVisitor::CollectUnreachableBlocks(graph.get());
        benchmark::DoNotOptimize(result.ExitUnreachable);
      }
      graphs += std::chrono::steady_clock::now() - start;
    }
    state.SetIterationTime(std::chrono::duration<double>(graphs).count());
  }
}
BENCHMARK(BM_FlowGraphsAfterParse)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
