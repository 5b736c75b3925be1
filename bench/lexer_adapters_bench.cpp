// What the parser's token chain (reinterpreting and compliant lexer over the
// lexer) costs beside the bare lexer, on the WordPress sources in memory,
// single-threaded.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/CompliantLexer.h"
#include "parser/Lexer.h"
#include "parser/ReinterpretingLexer.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Syntax;

namespace {

using Corpus = Quillon::Testing::WordPressCorpus;
// Each benchmark runs every WordPress text through a lexer to its END token and reports the source
// bytes per second and the tokens per pass. BM_BareLexer gives the base line, and the chain
// benchmarks put the reinterpreting and the compliant lexer on top of the same Lexer. Comparing
// their times shows what the added layers cost, and BM_ParserChainWithValues shows what fetching
// values and positions adds. The texts are shared and loaded before the timed loops.
const Corpus& WordPress() { return Quillon::Testing::WordPressTexts(); }

void BM_BareLexer(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) return state.SkipWithError("the WordPress sources are not installed");
  size_t tokens = 0;
  for (auto _ : state) {
    for (auto& text : c.texts) {
      // A lexer covers one text only, so its construction is part of the measured cost.
      Lexer lexer(text);
      while (lexer.GetNextToken() != Tokens::END) ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
  // The count runs on over all iterations, and kAvgIterations divides it by their number: 3 passes
  // over 1,000 tokens show 1,000, not 3,000.
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareLexer)->Unit(benchmark::kMillisecond);

// The feature set is a template argument, so each registered set is its own function, and the same
// set goes to both the lexer and the reinterpreting layer.
template <LanguageFeatures Features>
void BM_ParserChain(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) return state.SkipWithError("the WordPress sources are not installed");
  size_t tokens = 0;
  for (auto _ : state) {
    for (auto& text : c.texts) {
      Lexer lexer(text, nullptr, nullptr, Features);
      ReinterpretingLexer<Lexer> reinterpreting(lexer, nullptr, Features);
      // Each layer is built on the one declared before it, so the order of these three lines is
      // also their lifetime order: the outer layers are destroyed first.
      CompliantLexer compliant(reinterpreting);
      while (compliant.GetNextToken() != Tokens::END) ++tokens;
      // Using the collected doc comments after the last token keeps them part of the observable
      // result.
      benchmark::DoNotOptimize(compliant.DocComments().Count());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kAvgIterations);
}
// The chain as the parser's engine uses it: the value and the position of
// every token it takes.
void BM_ParserChainWithValues(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) return state.SkipWithError("the WordPress sources are not installed");
  size_t tokens = 0;
  for (auto _ : state) {
    for (auto& text : c.texts) {
      Lexer lexer(text);
      ReinterpretingLexer<Lexer> reinterpreting(lexer, nullptr, LanguageFeatures::Php85Set);
      CompliantLexer compliant(reinterpreting);
      // Tokens are pulled through the provider interface rather than through the concrete type, so
      // the cost of going through it is included.
      ITokenProvider<SemanticValueType, Quillon::PHP::Text::Span>& provider = compliant;
      // One value is reused for all tokens of a text, so each assignment replaces the previous
      // token's value. Only the last one is looked at after the loop.
      SemanticValueType value;
      while (provider.GetNextToken() != Tokens::END) {
        value = provider.TokenValue();
        benchmark::DoNotOptimize(provider.TokenPosition());
        ++tokens;
      }
      benchmark::DoNotOptimize(value.Long());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
  state.counters["tokens"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kAvgIterations);
}

// The explicit names replace the template spelling in the report, and the two entries differ only
// in their feature set.
BENCHMARK(BM_ParserChain<LanguageFeatures::Php85Set>)->Name("BM_ParserChain/Php85")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserChain<LanguageFeatures::Php74Set>)->Name("BM_ParserChain/Php74")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParserChainWithValues)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
