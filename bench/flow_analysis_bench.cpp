// The flow analysis of every WordPress routine through the project's driver,
// with PHP's built-ins as the server references them, on one thread and on
// all cores, beside parsing the same files in the same run; and the state at a caret of a 2,000-statement routine, cold (the
// first request on a fresh tree), warm (asked again) and at a caret that
// moves in the same tree; and the parse and the one-thread analysis in
// alternation, for their quotient. The analysis
// benchmarks report routines per second, time per megabyte of source and the
// heap per routine: what the analysis keeps, and its peak above what the
// parsed project already held.
#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BuiltinsProject.h"
#include "HeapCounting.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/Routines.h"
#include "model/ast/AstHelpers.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace {

using namespace Quillon;
using Testing::Parsed;
using Benchmarks::BuiltinsProject;
namespace Flow = PHP::ControlFlow;
namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::Ast::AstHelpers;

struct LoadedProject {
  std::unique_ptr<BuiltinsProject> Project = std::make_unique<BuiltinsProject>();
  std::vector<Parsed> Files;
  // Indexes of Files, longest source first.
  std::vector<size_t> BySize;
  size_t Routines = 0;
};

size_t CountRoutines(SA::GlobalCode* code) {
  size_t n = 1 + AstHelpers::GetDeclaredFunctions(code).size() + AstHelpers::GetLambdaExpressions(code).size();
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code))
    for (SA::TypeMemberDecl* member : type->Members())
      if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body()) ++n;
  return n;
}

std::unique_ptr<LoadedProject> Load() {
  const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
  auto loaded = std::make_unique<LoadedProject>();
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    loaded->Files.push_back(Testing::Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]), loaded->Project.get()));
    loaded->Project->UpdateNode(loaded->Files.back().node, u"", Testing::ProjectNs::ContainerUpdateFlags::None);
    if (loaded->Files.back().unit->Ast()) loaded->Routines += CountRoutines(loaded->Files.back().unit->Ast());
    loaded->BySize.push_back(i);
  }
  std::stable_sort(loaded->BySize.begin(), loaded->BySize.end(),
                   [&](size_t a, size_t b) { return corpus.texts[a].size() > corpus.texts[b].size(); });
  return loaded;
}

double SourceMegabytes() { return static_cast<double>(Testing::WordPressTexts().bytes) / (1024.0 * 1024.0); }

// Every file parsed on its own, each tree let go before the next: the parse
// the analysis is compared with.
void ParseAll(const Testing::WordPressCorpus& corpus) {
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    Parsed file = Testing::Parse(corpus.texts[i], Platform::Utf8ToUtf16(corpus.paths[i]));
    benchmark::DoNotOptimize(file.unit.get());
  }
}

void BM_ParseWordPress(benchmark::State& state) {
  const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    const UncountedRegion uncounted;
    ParseAll(corpus);
  }
  state.counters["ms_per_MB"] =
      benchmark::Counter(SourceMegabytes() / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseWordPress)->Unit(benchmark::kMillisecond)->Iterations(2);

void AnalyseAll(LoadedProject& loaded, bool allCores) {
  auto& analysis = loaded.Project->Analysis();
  if (allCores) {
    // Largest files first, one file a task: a long file handed out last
    // would leave every other core idle until it ends.
    tbb::parallel_for(tbb::blocked_range<size_t>(0, loaded.BySize.size(), 1),
                      [&](const tbb::blocked_range<size_t>& range) {
                        for (size_t i = range.begin(); i != range.end(); ++i) analysis.AnalyseNode(loaded.Files[loaded.BySize[i]].node);
                      },
                      tbb::simple_partitioner());
  } else {
    for (const Parsed& file : loaded.Files) analysis.AnalyseNode(file.node);
  }
}

// threads 1: in file order on this thread; 0: on all cores. The timed runs
// count no heap, so they time what the server runs; the heap figures come
// from one more run after them.
void AnalyseWordPress(benchmark::State& state, bool allCores) {
  if (Testing::WordPressTexts().paths.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  for (auto _ : state) {
    const UncountedRegion uncounted;
    state.PauseTiming();
    std::unique_ptr<LoadedProject> loaded = Load();
    state.ResumeTiming();
    AnalyseAll(*loaded, allCores);
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  // Counted as differences within this run alone, which are exact whatever
  // the uncounted runs left.
  std::unique_ptr<LoadedProject> loaded = Load();
  const size_t routines = loaded->Routines;
  const int64_t before = g_liveBytes.load();
  g_peakBytes.store(before);
  AnalyseAll(*loaded, allCores);
  const double keptPerRoutine = static_cast<double>(g_liveBytes.load() - before) / static_cast<double>(routines);
  const double peakPerRoutine = static_cast<double>(g_peakBytes.load() - before) / static_cast<double>(routines);
  loaded.reset();
  state.counters["routines"] = static_cast<double>(routines);
  state.counters["routines_per_second"] = benchmark::Counter(static_cast<double>(routines), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ms_per_MB"] =
      benchmark::Counter(SourceMegabytes() / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["kept_bytes_per_routine"] = keptPerRoutine;
  state.counters["peak_bytes_per_routine"] = peakPerRoutine;
}

void BM_AnalyseWordPressOneThread(benchmark::State& state) { AnalyseWordPress(state, false); }
BENCHMARK(BM_AnalyseWordPressOneThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
void BM_AnalyseWordPressAllCores(benchmark::State& state) { AnalyseWordPress(state, true); }
BENCHMARK(BM_AnalyseWordPressAllCores)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The parse and the one-thread analysis of the same files, alternated within
// one benchmark. On a shared host the two benchmarks above can fall into a
// calmer and a busier stretch, and their quotient then moves with the host as
// much as with the code. Each round times one parse of every file, then one
// analysis of a freshly loaded project, back to back: the median of the
// rounds' quotients and the quotient of their fastest times are the figures
// to read.
void BM_AnalysisOverParseOneThread(benchmark::State& state) {
  const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
  if (corpus.paths.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  std::vector<double> parse, analysis, ratio;
  for (auto _ : state) {
    const UncountedRegion uncounted;
    const Clock::time_point parseStart = Clock::now();
    ParseAll(corpus);
    const Clock::duration parsed = Clock::now() - parseStart;
    state.PauseTiming();
    std::unique_ptr<LoadedProject> loaded = Load();
    state.ResumeTiming();
    const Clock::time_point analysisStart = Clock::now();
    AnalyseAll(*loaded, false);
    const Clock::duration analysed = Clock::now() - analysisStart;
    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
    parse.push_back(ms(parsed));
    analysis.push_back(ms(analysed));
    ratio.push_back(ms(analysed) / ms(parsed));
  }
  std::sort(ratio.begin(), ratio.end());
  const size_t n = ratio.size();
  state.counters["parse_ms_min"] = *std::min_element(parse.begin(), parse.end());
  state.counters["analysis_ms_min"] = *std::min_element(analysis.begin(), analysis.end());
  state.counters["ratio_of_minima"] = state.counters["analysis_ms_min"] / state.counters["parse_ms_min"];
  state.counters["ratio_median"] = n % 2 ? ratio[n / 2] : (ratio[n / 2 - 1] + ratio[n / 2]) / 2;
}
BENCHMARK(BM_AnalysisOverParseOneThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A function of 2,000 statements mixing assignments, branches, loops, calls
// and array writes; the caret stands before its last statement.
std::u16string LongRoutine(int32_t& caret) {
  std::u16string code = u"<?php function long_one($a, $o) {\n  $s = ''; $n = 0; $list = [];\n";
  for (int i = 0; i < 1996; ++i) {
    const std::u16string k = Platform::Utf8ToUtf16(std::to_string(i % 50));
    switch (i % 5) {
      case 0: code += u"  $v" + k + u" = $n + " + k + u";\n"; break;
      case 1: code += u"  if ($a) { $s .= 'x" + k + u"'; } else { $n++; }\n"; break;
      case 2: code += u"  $list['k" + k + u"'] = $o->m" + k + u"($s);\n"; break;
      case 3: code += u"  foreach ($list as $key => $value) { $n += strlen($key); }\n"; break;
      default: code += u"  $o->p" + k + u" = [$n, $s];\n"; break;
    }
  }
  caret = static_cast<int32_t>(code.size());
  code += u"  return $s;\n}\n";
  return code;
}

// cold: a fresh tree each time; warm: the same caret again; moving: the
// caret steps through ten places of the routine in the same tree.
enum class Caret { Cold, Warm, Moving };

void StateAtCaret(benchmark::State& state, Caret mode) {
  int32_t caret = 0;
  const std::u16string code = LongRoutine(caret);
  std::vector<int32_t> carets;
  for (size_t at = code.find(u"\n  "); at != std::u16string::npos; at = code.find(u"\n  ", at + 1))
    carets.push_back(static_cast<int32_t>(at + 3));
  std::vector<int32_t> moving;
  for (size_t i = 1; i <= 10; ++i) moving.push_back(carets[i * (carets.size() - 1) / 10]);
  BuiltinsProject project;
  Parsed file = Testing::Parse(code, u"/bench/long.php", &project);
  project.UpdateNode(file.node, u"", Testing::ProjectNs::ContainerUpdateFlags::None);
  auto* function = AstHelpers::GetDeclaredFunctions(file.unit->Ast())[0];
  const auto* tables = &project.Analysis().Tables();
  if (mode != Caret::Cold) Flow::Analysis::State::AnalyseStateAt(nullptr, caret, Flow::RoutineFactory::CreateRoutine(function), tables, 1);
  size_t step = 0;
  for (auto _ : state) {
    if (mode == Caret::Cold) {
      state.PauseTiming();
      file = Testing::Parse(code, u"/bench/long.php", &project);
      project.UpdateNode(file.node, u"", Testing::ProjectNs::ContainerUpdateFlags::None);
      function = AstHelpers::GetDeclaredFunctions(file.unit->Ast())[0];
      state.ResumeTiming();
    }
    const int32_t at = mode == Caret::Moving ? moving[step++ % moving.size()] : caret;
    auto result = Flow::Analysis::State::AnalyseStateAt(nullptr, at, Flow::RoutineFactory::CreateRoutine(function), tables, 1);
    benchmark::DoNotOptimize(result.get());
  }
}
void BM_StateAtCaretCold(benchmark::State& state) { StateAtCaret(state, Caret::Cold); }
BENCHMARK(BM_StateAtCaretCold)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_StateAtCaretWarm(benchmark::State& state) { StateAtCaret(state, Caret::Warm); }
BENCHMARK(BM_StateAtCaretWarm)->Unit(benchmark::kMillisecond)->Iterations(20);
void BM_StateAtCaretMoving(benchmark::State& state) { StateAtCaret(state, Caret::Moving); }
BENCHMARK(BM_StateAtCaretMoving)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
