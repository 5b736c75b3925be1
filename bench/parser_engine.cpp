// Throughput of the LALR engine over the PHP tables: the WordPress sources are
// lexed once up front, then their token streams are replayed through the
// engine with actions that build nothing, so the figure is the engine's own
// cost (table lookups, stack traffic, value copies).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "parser/Lexer.h"
#include "parser/PhpParserTables.h"
#include "parser/ShiftReduceParser.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace {

using namespace Quillon::PHP::Syntax;
using Quillon::PHP::Text::Span;

// What the engine asks of a provider for one token. The fields are held by value, so a stream can
// be replayed over and over after the lexer that made it is gone.
struct Recorded {
  Tokens Kind;
  SemanticValueType Value;
  Span Position;
};

// Serves one recorded stream to the engine, once: the cursor only moves forward, so each parse
// takes a new Replay. It borrows the vector, which must outlive it and stay unchanged while
// current_ points into it.
class Replay final : public ITokenProvider<SemanticValueType, Span> {
 public:
  explicit Replay(const std::vector<Recorded>& tokens) : tokens_(tokens) {}
  Tokens GetNextToken() override {
    if (next_ >= tokens_.size()) {
      // With current_ null, TokenValue and TokenPosition give an empty value and Span(), the same
      // answers as before the first token. Further calls keep returning END.
      current_ = nullptr;
      return Tokens::END;
    }
    current_ = &tokens_[next_++];
    return current_->Kind;
  }
  // The result is a reference, so the case without a token needs a member to refer to; a temporary
  // would dangle.
  const SemanticValueType& TokenValue() const override { return current_ ? current_->Value : empty_; }
  Span TokenPosition() const override { return current_ ? current_->Position : Span(); }
  std::u16string_view TokenTextSpan() const override { return {}; }
  TokenSourceSlice TokenSource() const override { return {}; }
  std::shared_ptr<IDocBlock> DocComment() const override { return nullptr; }
  // Errors are counted apart from Parse's result, because a grammar with error rules can recover
  // and still accept the input. The benchmark checks both.
  void ReportError(std::span<const std::u16string>) override { ++errors; }
  int errors = 0;

 private:
  const std::vector<Recorded>& tokens_;
  size_t next_ = 0;
  const Recorded* current_ = nullptr;
  SemanticValueType empty_{};
};

// Passes itself to the base as a template argument, and the friend line lets the base call the
// protected overrides through this type.
class BenchParser final : public ShiftReduceParser<SemanticValueType, Span, BenchParser> {
  friend class ShiftReduceParser<SemanticValueType, Span, BenchParser>;

 public:
  BenchParser() : ShiftReduceParser(&PhpGrammar::Tables(), Span::Invalid()) {}
  bool Run(Replay& tokens) {
    // One parser runs every stream in turn, so its state is reset before the provider for the next
    // stream is set.
    Initialize();
    SetTokenProvider(&tokens);
    return Parse();
  }

 protected:
  void DoAction(int32_t rule) override {
    // These numbers are positions in the rules of PhpGrammar::Tables(). If a change to the grammar
    // renumbers the rules, this list must change with it, or yyerrok() runs on the wrong
    // reductions.
    if (rule == 149 || rule == 162 || rule == 165 || rule == 579 || rule == 581) yyerrok();
  }
  // The result also covers whatever lies between the two: a first span at 3 of length 4 and a last
  // at 8 of length 2 give 3 to 10.
  Span CombinePositions(const Span& first, const Span& last) override { return Span::FromBounds(first.Start, last.End()); }
  std::u16string TerminalToString(int32_t) override { return {}; }
};

// Returns one token stream per source text and adds the size of each text to sourceBytes, which
// the caller must set to zero first.
std::vector<std::vector<Recorded>> LoadStreams(size_t& sourceBytes) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path root = Quillon::Testing::kWordPressRoot;
  if (std::filesystem::exists(root)) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::follow_directory_symlink)) {
      if (e.is_regular_file() && e.path().extension() == ".php") files.push_back(e.path());
    }
  }
  // Directory iteration has no specified order; sorting makes each run replay the files in the
  // same sequence.
  std::sort(files.begin(), files.end());
  std::vector<std::u16string> texts;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    // Counted before the conversion, so the reported throughput is in bytes of the UTF-8 source.
    sourceBytes += s.str().size();
    texts.push_back(Quillon::Platform::Utf8ToUtf16(s.str()));
  }
  // Also reached when the root exists but holds no .php file.
  if (texts.empty()) {
    // No WordPress: a generated file of ordinary statements.
    std::string code = "<?php\n";
    for (int i = 0; i < 20000; ++i) {
      code += "function f" + std::to_string(i) + "($a, $b = [1, 2]) { if ($a > $b) { return $a->x[$i] + f($b); } echo \"v\"; }\n";
    }
    sourceBytes += code.size();
    texts.push_back(Quillon::Platform::Utf8ToUtf16(code));
  }
  std::vector<std::vector<Recorded>> streams;
  for (const auto& text : texts) {
    Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, Lexer::LexicalStates::INITIAL);
    std::vector<Recorded> tokens;
    // END stops the loop and is not stored; Replay supplies it when the vector runs out.
    for (Tokens t; (t = lexer.GetNextToken()) != Tokens::END;) {
      switch (t) {
        case Tokens::T_WHITESPACE:
        case Tokens::T_COMMENT:
        case Tokens::T_DOC_COMMENT:
        case Tokens::T_OPEN_TAG:
          // Goes on with the for loop, so the token is never recorded; a break would only leave
          // the switch and reach the push_back.
          continue;
        case Tokens::T_OPEN_TAG_WITH_ECHO:
          // The grammar is given tags as statements: "<?= $x ?>" is recorded as T_ECHO, the
          // variable and T_SEMI, just like "echo $x;". The changed token keeps its own value and
          // position.
          t = Tokens::T_ECHO;
          break;
        case Tokens::T_CLOSE_TAG:
          t = Tokens::T_SEMI;
          break;
        default:
          break;
      }
      tokens.push_back({t, lexer.TokenValue(), lexer.TokenPosition()});
    }
    streams.push_back(std::move(tokens));
  }
  return streams;
}

void BM_ParseRecordedTokens(benchmark::State& state) {
  size_t sourceBytes = 0;
  // Filled on the first call and shared by all three registrations. Later calls skip LoadStreams
  // and leave their local sourceBytes at 0, which is why the total is kept in a static too, and
  // must be taken after this line.
  static const auto streams = LoadStreams(sourceBytes);
  static const size_t bytes = sourceBytes;
  size_t tokens = 0;
  for (const auto& s : streams) tokens += s.size();
  BenchParser parser;
  int failures = 0;
  for (auto _ : state) {
    for (const auto& stream : streams) {
      Replay replay(stream);
      if (!parser.Run(replay) || replay.errors != 0) ++failures;
    }
  }
  // One failure in any pass voids the result, since a parse that stops early would look fast.
  if (failures != 0) state.SkipWithError("a file did not parse");
  // The count is for one pass; the library multiplies it by the iterations and divides by the
  // time. With 1,000,000 tokens, 5 passes in 2 seconds report 2,500,000 per second.
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseRecordedTokens)->Unit(benchmark::kMillisecond);
// Fixed counts, for comparing the instructions and cycles of two builds under
// perf stat: the difference between the two runs is 20 passes of the engine
// alone, without the lexing done up front.
BENCHMARK(BM_ParseRecordedTokens)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseRecordedTokens)->Unit(benchmark::kMillisecond)->Iterations(25);

}  // namespace

BENCHMARK_MAIN();
