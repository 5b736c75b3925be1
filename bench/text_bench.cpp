// Throughput of the text layer on a 1 Mi-code-unit document: building the
// line-end table, converting offsets to (line, column) and back, and editing
// a snapshot. Rates count the text's UTF-16 bytes (2 per code unit).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "text/LineBreaks.h"
#include "text/TextSnap.h"
#include "text/TextTracking.h"
#include "text/TextUtils.h"

using namespace Quillon::PHP::Text;
using namespace Quillon::Text::Snapshot;

namespace {

constexpr size_t kUnits = 1 << 20;

// PHP-looking lines of varying length, mostly LF with some CR LF.
const std::u16string& Document() {
  static const std::u16string text = [] {
    std::mt19937 rng(42);
    std::u16string t;
    t.reserve(kUnits + 128);
    const std::u16string words[] = {u"$value", u"=", u"function", u"(", u")", u"{", u"}", u"return",
                                    u"array", u"'text'", u"->", u"echo", u";", u"if", u"null", u"\u00E9t\u00E9"};
    while (t.size() < kUnits) {
      int indent = static_cast<int>(rng() % 4) * 4;
      t.append(static_cast<size_t>(indent), u' ');
      int n = 1 + static_cast<int>(rng() % 12);
      for (int i = 0; i < n; ++i) {
        t += words[rng() % std::size(words)];
        t += u' ';
      }
      t += rng() % 10 == 0 ? u"\r\n" : u"\n";
    }
    t.resize(kUnits);
    return t;
  }();
  return text;
}

void BM_LineBreaksCreate(benchmark::State& state) {
  const std::u16string& text = Document();
  for (auto _ : state) {
    auto lb = LineBreaks::Create(text);
    benchmark::DoNotOptimize(lb);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_LineBreaksCreate)->Unit(benchmark::kMillisecond);

// Every offset of the text, in order, to (line, column).
void BM_OffsetToPosition(benchmark::State& state) {
  const std::u16string& text = Document();
  auto lb = LineBreaks::Create(text);
  const int32_t length = lb->TextLength();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t p = 0; p <= length; ++p) {
      int32_t line, column;
      TextUtils::GetLineColumnFromPosition(*lb, p, line, column);
      sum += line + column;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (length + 1));
}
BENCHMARK(BM_OffsetToPosition)->Unit(benchmark::kMillisecond);

// Every (line, column) of the text back to its offset.
void BM_PositionToOffset(benchmark::State& state) {
  const std::u16string& text = Document();
  auto lb = LineBreaks::Create(text);
  std::vector<std::pair<int32_t, int32_t>> positions;
  positions.reserve(text.size() + 1);
  for (int32_t p = 0; p <= lb->TextLength(); ++p) {
    int32_t line, column;
    TextUtils::GetLineColumnFromPosition(*lb, p, line, column);
    positions.emplace_back(line, column);
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (const auto& [line, column] : positions) sum += TextUtils::GetLineSpan(*lb, line).Start + column;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(positions.size()));
}
BENCHMARK(BM_PositionToOffset)->Unit(benchmark::kMillisecond);

// One keystroke-sized edit per new version, as an editor sends them; the chain
// is cut every 64 versions so memory stays bounded.
void BM_SnapshotEdit(benchmark::State& state) {
  const std::u16string& text = Document();
  static const int owner = 0;
  std::shared_ptr<ITextSnap> root = TextSnap::Create(&owner, text, 0);
  std::shared_ptr<ITextSnap> cur = root;
  std::mt19937 rng(7);
  int n = 0;
  for (auto _ : state) {
    int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(cur->TextLength() - 1));
    std::vector<TextSnapChange> changes{TextSnapChange(Span(at, 1), u"xy")};
    cur = cur->CreateNext(changes, -1);
    if (++n % 64 == 0) {
      state.PauseTiming();
      root = TextSnap::Create(&owner, std::u16string(static_cast<TextSnap&>(*cur).TextView()), 0);
      cur = root;
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
BENCHMARK(BM_SnapshotEdit)->Unit(benchmark::kMillisecond);

// Carrying a span from the first of 64 versions to the newest.
void BM_TrackSpanOver64Versions(benchmark::State& state) {
  static const int owner = 0;
  std::shared_ptr<ITextSnap> root = TextSnap::Create(&owner, Document(), 0);
  std::shared_ptr<ITextSnap> cur = root;
  std::mt19937 rng(9);
  for (int i = 0; i < 64; ++i) {
    int32_t at = static_cast<int32_t>(rng() % static_cast<uint32_t>(cur->TextLength() - 1));
    std::vector<TextSnapChange> changes{TextSnapChange(Span(at, 0), u"ab")};
    cur = cur->CreateNext(changes, -1);
  }
  Quillon::Text::Tracking::TextSnapSpan span(root, Span(500000, 10));
  for (auto _ : state) {
    auto r = Quillon::Text::Tracking::TextSnapSpanOperations::TrackSpan(span, cur, true, false);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TrackSpanOver64Versions);

}  // namespace

BENCHMARK_MAIN();
