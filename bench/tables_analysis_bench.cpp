// What resolving calls, members and constants through the project's tables
// costs, PHP's built-ins among them as the server references them: every
// WordPress routine analysed on one thread by the project's driver (the table-aware analysis, closures included) and by the expression
// analysis alone, each reported beside the time it takes to parse the same
// files ("parse_multiple": the analysis time over the parse time, whose goal
// is 3 or less for the table-aware analysis). The "cpu_" figures are the same
// measured in this thread's processor time, which a loaded machine disturbs
// less than the wall clock.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "BuiltinsProject.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/PlainFlowAnalysis.h"
#include "support/TestProject.h"

namespace {

using namespace Quillon;
using Testing::Parsed;
using Benchmarks::BuiltinsProject;
namespace SA = PHP::Syntax::Ast;
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<Parsed> ParseAll(BuiltinsProject* project) {
  const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
  std::vector<Parsed> files;
  files.reserve(corpus.paths.size());
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    files.push_back(Testing::Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), project));
    if (project != nullptr) project->UpdateNode(files.back().node, u"", Testing::ProjectNs::ContainerUpdateFlags::None);
  }
  return files;
}

struct ParseTimes {
  double wall = 1e9;
  double cpu = 1e9;
};

// The best of three parses of the whole corpus, in seconds.
const ParseTimes& BestParse() {
  static const ParseTimes times = [] {
    ParseTimes best;
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuSeconds();
      std::vector<Parsed> files = ParseAll(nullptr);
      benchmark::DoNotOptimize(files.data());
      best.cpu = std::min(best.cpu, ThreadCpuSeconds() - cpuStart);
      best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
  }();
  return times;
}

double ParseSeconds() { return BestParse().wall; }

void Report(benchmark::State& state, size_t routines) {
  const double megabytes = static_cast<double>(Testing::WordPressTexts().bytes) / (1024.0 * 1024.0);
  state.counters["routines"] = static_cast<double>(routines);
  state.counters["routines_per_second"] = benchmark::Counter(static_cast<double>(routines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ms_per_MB"] =
      benchmark::Counter(megabytes / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["parse_ms"] = ParseSeconds() * 1000.0;
  state.counters["cpu_parse_ms"] = BestParse().cpu * 1000.0;
}

void ReportCpu(benchmark::State& state, double cpuTotal) {
  const double perIteration = cpuTotal / static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = perIteration * 1000.0;
  state.counters["cpu_parse_multiple"] = perIteration / BestParse().cpu;
}

// Times one iteration's work: wall time for the benchmark, this thread's
// processor time beside it.
template <class Work>
void TimeIteration(benchmark::State& state, double& total, double& cpuTotal, Work&& work) {
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  work();
  cpuTotal += ThreadCpuSeconds() - cpuStart;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  state.SetIterationTime(seconds);
  total += seconds;
}

// Each iteration analyses a freshly parsed project; only the analysis is timed.
void BM_TableAwareAnalysisOneThread(benchmark::State& state) {
  if (Testing::WordPressTexts().paths.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  ParseSeconds();
  size_t routines = 0;
  double total = 0;
  double cpuTotal = 0;
  for (auto _ : state) {
    auto project = std::make_unique<BuiltinsProject>();
    std::vector<Parsed> files = ParseAll(project.get());
    routines = 0;
    for (const Parsed& file : files)
      if (file.unit->Ast()) Testing::ForEachRoutineBody(file.unit->Ast(), [&](SA::LangElement*, SA::LangElement*) { ++routines; });
    TimeIteration(state, total, cpuTotal, [&] {
      for (const Parsed& file : files) project->Analysis().AnalyseNode(file.node);
    });
  }
  Report(state, routines);
  ReportCpu(state, cpuTotal);
  state.counters["parse_multiple"] = total / static_cast<double>(state.iterations()) / ParseSeconds();
}
BENCHMARK(BM_TableAwareAnalysisOneThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

// The same trees typed by the expression analysis without the tables (their
// declarations still give the parameters' documented types).
void BM_ExpressionAnalysisOneThread(benchmark::State& state) {
  if (Testing::WordPressTexts().paths.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  ParseSeconds();
  BuiltinsProject project;
  std::vector<Parsed> declared = ParseAll(&project);
  const auto& tables = project.Analysis().Tables();
  size_t routines = 0;
  double total = 0;
  double cpuTotal = 0;
  for (auto _ : state) {
    std::vector<Parsed> files = ParseAll(nullptr);
    routines = 0;
    TimeIteration(state, total, cpuTotal, [&] {
      for (const Parsed& file : files) routines += Testing::AnalyseWithoutTables(file.unit, tables);
    });
  }
  Report(state, routines);
  ReportCpu(state, cpuTotal);
  state.counters["parse_multiple"] = total / static_cast<double>(state.iterations()) / ParseSeconds();
}
BENCHMARK(BM_ExpressionAnalysisOneThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
