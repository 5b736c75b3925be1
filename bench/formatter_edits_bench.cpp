// Edits from a formatted text: the lock-step comparison over the largest
// WordPress file and a copy of it whose white-space runs were changed, next
// to a plain character compare of the same two texts in the same run. The
// comparison should cost at most three plain compares and allocate nothing
// but the texts of the edits it yields.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "HeapCounting.h"
#include "features/formatter/EditHelper.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

using Quillon::PHP::Formatter::AllowCase;
using Quillon::PHP::Formatter::EditEnumerator;

namespace {

struct Texts {
  std::u16string source, formatted;
  bool ok = false;
};

// A copy with every white-space run changed: single spaces doubled, longer
// runs cut to one character, line breaks kept.
const Texts& Prepare() {
  static const Texts texts = [] {
    Texts t;
    std::string bytes =
        Quillon::Testing::ReadBytes(std::string(Quillon::Testing::kWordPressRoot) + "/wp-includes/formatting.php");
    if (bytes.empty()) return t;
    t.source = Quillon::Platform::Utf8ToUtf16(bytes);
    for (size_t i = 0; i < t.source.size();) {
      char16_t c = t.source[i];
      if (c != u' ' && c != u'\t') {
        t.formatted += c;
        ++i;
        continue;
      }
      size_t end = i;
      while (end < t.source.size() && (t.source[end] == u' ' || t.source[end] == u'\t')) ++end;
      t.formatted += end - i == 1 ? u"  " : u" ";
      i = end;
    }
    t.ok = true;
    return t;
  }();
  return texts;
}

double g_compareSeconds = 0;

void BM_PlainCompare(benchmark::State& state) {
  const Texts& t = Prepare();
  if (!t.ok) {
    state.SkipWithError("wp-includes/formatting.php is not installed");
    return;
  }
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The same two texts walked once, character against character.
    const size_t n = std::min(t.source.size(), t.formatted.size());
    size_t differing = 0;
    for (size_t i = 0; i < n; ++i) differing += t.source[i] != t.formatted[i];
    benchmark::DoNotOptimize(differing);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  g_compareSeconds = best;
}
BENCHMARK(BM_PlainCompare)->Unit(benchmark::kMicrosecond);

void BM_EnumerateEdits(benchmark::State& state) {
  const Texts& t = Prepare();
  if (!t.ok) {
    state.SkipWithError("wp-includes/formatting.php is not installed");
    return;
  }
  double best = 1e30;
  size_t edits = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    g_heapCounting = false;
    const auto start = std::chrono::steady_clock::now();
    EditEnumerator enumerator(t.formatted, t.source, AllowCase);
    edits = 0;
    while (enumerator.MoveNext()) ++edits;
    benchmark::DoNotOptimize(edits);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    g_heapCounting = true;
    const int64_t before = g_allocations.load();
    EditEnumerator counted(t.formatted, t.source, AllowCase);
    while (counted.MoveNext()) benchmark::DoNotOptimize(counted.Current());
    allocations = g_allocations.load() - before;
  }
  state.counters["edits"] = static_cast<double>(edits);
  state.counters["allocations"] = static_cast<double>(allocations);
  if (g_compareSeconds > 0) state.counters["ratio_to_compare"] = best / g_compareSeconds;
}
BENCHMARK(BM_EnumerateEdits)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
