// Method look-up through the class graph on WordPress: every (class, method)
// pair PHP's reflection lists, first with empty member caches (a new graph per
// pass), then again on a warm graph; beside them PHP's method_exists over the
// same pairs, timed inside the php processes that load the classes; and all
// methods of each class with its ancestors.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <sstream>

#include "analysis/types/ClassRefGraph.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/InMemoryProject.h"
#include "support/InMemoryWordPress.h"
#include "support/WordPressReflection.h"

namespace {

using namespace Quillon;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefNode;

// Each child times method_exists over its file's pairs, 100 rounds, in nanoseconds.
const std::string kScript = Testing::WordPressReflectionScript(R"PHP($pairs = [];
foreach ($map as $name => $f) {
  if ($f !== $file) continue;
  if (!class_exists($name, false) && !interface_exists($name, false)) continue;
  $r = new ReflectionClass($name);
  if ($r->getFileName() !== $file) continue;
  foreach ($r->getMethods() as $m) { $pairs[] = [$r->getName(), $m->name]; $out .= "M {$r->getName()} {$m->name}\n"; }
}
if ($pairs) {
  $t = hrtime(true);
  for ($round = 0; $round < 100; $round++) foreach ($pairs as [$c, $m]) method_exists($c, $m);
  $out .= "T " . (hrtime(true) - $t) . " " . (100 * count($pairs)) . "\n";
}
)PHP");

// The units are held here next to the project, so they live as long as the graphs that FreshGraph
// builds over the project's tables.
struct Corpus {
  Testing::InMemoryProject project{u"/usr/share/wordpress"};
  std::vector<std::shared_ptr<PHP::Syntax::SourceUnit>> units;
  std::vector<std::pair<PHP::Syntax::QualifiedName, PHP::Syntax::Name>> pairs;
  std::vector<PHP::Syntax::QualifiedName> classes;
  double phpNanosPerCall = 0;

  Corpus() {
    units = Testing::LoadWordPressTypes(project);
    const auto& corpus = Testing::WordPressTexts();
    const std::string php = Testing::FindPhp();
    // Without php both lists stay empty, and that is what each benchmark tests before it skips.
    if (php.empty()) return;
    std::istringstream lines(Testing::RunPhpScript(php, kScript, corpus.paths));
    double nanos = 0, calls = 0;
    // A line "M Foo bar" adds one pair; a line "T 5000000 200000" adds 5000000 ns and 200000
    // calls, 25 ns a call. Lines with another tag are passed over.
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string tag, a, b;
      words >> tag >> a >> b;
      if (tag == "M") {
        pairs.emplace_back(PHP::Syntax::QualifiedName::Parse(Platform::Utf8ToUtf16(a), true), PHP::Syntax::Name(Platform::Utf8ToUtf16(b)));
        // Only neighbours are compared, which is enough because the script prints all methods of a
        // class in one run.
        if (classes.empty() || !classes.back().Equals(pairs.back().first)) classes.push_back(pairs.back().first);
      } else if (tag == "T") {
        // Times and calls are summed apart, so a child with many pairs weighs more: 1000 ns for
        // 100 calls and 9000 ns for 300 give 10000 / 400 = 25 ns, not the mean of 10 and 30.
        nanos += std::stod(a);
        calls += std::stod(b);
      }
    }
    phpNanosPerCall = calls > 0 ? nanos / calls : 0;
  }
  std::shared_ptr<ClassRefGraph> FreshGraph() const { return std::make_shared<ClassRefGraph>(project.Tables()); }
};

const Corpus& Data() {
  // Built on the first call and then shared; each benchmark calls Data() before its loop, so
  // loading and the php runs stay out of the timing.
  static const Corpus corpus;
  return corpus;
}

void Report(benchmark::State& state, size_t perPass) {
  state.counters["pairs"] = static_cast<double>(perPass);
  // The rate divides the look-ups by the elapsed seconds and the invert flag turns that round:
  // 1000 pairs over 10 passes in 0.002 s give 2e-7, seconds per look-up.
  state.counters["ns_per_lookup"] = benchmark::Counter(static_cast<double>(perPass) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["php_method_exists_ns"] = Data().phpNanosPerCall;
}

void BM_FirstLookups(benchmark::State& state) {
  const Corpus& data = Data();
  if (data.pairs.empty()) return state.SkipWithError("WordPress or php is not installed");
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = data.FreshGraph();
    state.ResumeTiming();
    for (const auto& [type, method] : data.pairs) benchmark::DoNotOptimize(graph->GetNode(type)->GetMethod(method, false, *graph));
    state.PauseTiming();
    // Freed while the clock is stopped; left to the end of the scope, the graph's destruction
    // would be timed.
    graph.reset();
    state.ResumeTiming();
  }
  Report(state, data.pairs.size());
}
BENCHMARK(BM_FirstLookups)->Unit(benchmark::kMillisecond);

void BM_RepeatedLookups(benchmark::State& state) {
  const Corpus& data = Data();
  if (data.pairs.empty()) return state.SkipWithError("WordPress or php is not installed");
  auto graph = data.FreshGraph();
  // One untimed pass over the same pairs fills the caches, so the first timed pass already finds
  // them warm.
  for (const auto& [type, method] : data.pairs) graph->GetNode(type)->GetMethod(method, false, *graph);
  for (auto _ : state)
    for (const auto& [type, method] : data.pairs) benchmark::DoNotOptimize(graph->GetNode(type)->GetMethod(method, false, *graph));
  Report(state, data.pairs.size());
}
BENCHMARK(BM_RepeatedLookups)->Unit(benchmark::kMillisecond);

// All methods of one class and its ancestors; the median over the classes is the figure.
void BM_ClassMembers(benchmark::State& state) {
  const Corpus& data = Data();
  if (data.classes.empty()) return state.SkipWithError("WordPress or php is not installed");
  auto graph = data.FreshGraph();
  std::vector<double> perClass(data.classes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < data.classes.size(); ++i) {
      // The clock starts before GetNode, so finding the node counts towards the class's time as
      // well as the walk.
      const auto start = std::chrono::steady_clock::now();
      size_t count = 0;
      ClassRefNode* node = graph->GetNode(data.classes[i]);
      for (ClassRefGraph::BaseTypesEnumerator walk(node, graph->NextGeneration()); walk.Current(); walk.MoveNext())
        if (auto* type = dynamic_cast<const PHP::Nodes::ITypeNodeEx*>(walk.Current()->TableType().get()))
          count += type->GetMethods(nullptr, static_cast<PHP::Nodes::MemberSources>(15)).size();
      benchmark::DoNotOptimize(count);
      // Each pass overwrites the slot, so the figures come from the last one.
      perClass[i] = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
  }
  std::sort(perClass.begin(), perClass.end());
  state.counters["classes"] = static_cast<double>(perClass.size());
  // With an even count this is the upper of the two middle values: of 4 classes, the third
  // smallest. The list is not empty here, since the benchmark skips without classes.
  state.counters["median_us_per_class"] = perClass[perClass.size() / 2];
}
BENCHMARK(BM_ClassMembers)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
