// Throughput of the PHPDoc type-expression parser on real code: the type texts of every
// @param, @return and @var tag in the WordPress sources, parsed with the factories of the
// doc-comment code. Reports types per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "phpdoc/parser/TypeNameHelpers.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "phpdoc/parser/TypeRefFactory.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/SyntaxArena.h"

namespace {

using namespace Quillon::PHP::DocComments;
using Quillon::PHP::Text::Span;

const char* kWordPress = Quillon::Testing::kWordPressRoot;

struct Corpus {
  std::vector<std::u16string> comments;     // every doc comment holding one of the tags
  std::vector<std::u16string_view> tails;   // from each tag's type to the end of its comment
  std::vector<std::u16string> types;        // the type texts themselves, as measured
  size_t files = 0, unparsed = 0;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

void Scan(const std::u16string& comment, Corpus& corpus) {
  static const std::u16string_view tags[] = {u"@param", u"@return", u"@var"};
  for (std::u16string_view tag : tags) {
    for (size_t at = comment.find(tag); at != std::u16string::npos; at = comment.find(tag, at + 1)) {
      size_t p = at + tag.size();
      if (p >= comment.size() || !IsBlank(comment[p])) continue;  // @params, @variable, ...
      while (p < comment.size() && IsBlank(comment[p])) ++p;
      std::u16string_view tail = std::u16string_view(comment).substr(p);
      auto span = ConsumeTypeNameHelper::Measure(tail);
      if (!span || span->Length == 0) {
        ++corpus.unparsed;
        continue;
      }
      corpus.tails.push_back(tail);
      corpus.types.emplace_back(tail.substr(0, static_cast<size_t>(span->End())));
    }
  }
}

const Corpus& GetCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(kWordPress, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file() || it->path().extension() != ".php") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++c.files;
      for (size_t start = bytes.find("/**"); start != std::string::npos; start = bytes.find("/**", start + 3)) {
        size_t end = bytes.find("*/", start + 3);
        if (end == std::string::npos) break;
        std::string_view text(bytes.data() + start, end + 2 - start);
        if (text.find("@param") == std::string_view::npos && text.find("@return") == std::string_view::npos &&
            text.find("@var") == std::string_view::npos)
          continue;
        c.comments.push_back(Quillon::Platform::Utf8ToUtf16(text));
      }
    }
    // Views into the comments are taken once the list no longer moves.
    for (const auto& comment : c.comments) Scan(comment, c);
    std::fprintf(stderr, "%zu files, %zu doc comments, %zu type texts (%zu tags without a readable type)\n", c.files,
                 c.comments.size(), c.types.size(), c.unparsed);
    return c;
  }();
  return corpus;
}

void Report(benchmark::State& state, size_t count) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// The doc tokenizer's use: how far does the type after a tag reach in its comment?
void BM_MeasureInComment(benchmark::State& state) {
  const auto& corpus = GetCorpus();
  if (corpus.tails.empty()) state.SkipWithError("the WordPress sources are not installed");
  for (auto _ : state) {
    for (auto tail : corpus.tails) {
      Span span;
      benchmark::DoNotOptimize(TypeNameParserMethods<Span, int32_t>::Parse(tail, &ConsumeTypeNameHelper::Instance(), 0, span));
      benchmark::DoNotOptimize(span);
    }
  }
  Report(state, corpus.tails.size());
}
BENCHMARK(BM_MeasureInComment);

void BM_MeasureTypeText(benchmark::State& state) {
  const auto& corpus = GetCorpus();
  if (corpus.types.empty()) state.SkipWithError("the WordPress sources are not installed");
  for (auto _ : state) {
    for (const auto& type : corpus.types) {
      Span span;
      benchmark::DoNotOptimize(TypeNameParserMethods<Span, int32_t>::Parse(type, &ConsumeTypeNameHelper::Instance(), 0, span));
      benchmark::DoNotOptimize(span);
    }
  }
  Report(state, corpus.types.size());
}
BENCHMARK(BM_MeasureTypeText);

void BM_ContainsTypeName(benchmark::State& state) {
  const auto& corpus = GetCorpus();
  if (corpus.types.empty()) state.SkipWithError("the WordPress sources are not installed");
  for (auto _ : state) {
    for (const auto& type : corpus.types) benchmark::DoNotOptimize(TypeNameParser::ContainsTypeName(type, u"void"));
  }
  Report(state, corpus.types.size());
}
BENCHMARK(BM_ContainsTypeName);

void BM_SplitTypeText(benchmark::State& state) {
  const auto& corpus = GetCorpus();
  if (corpus.types.empty()) state.SkipWithError("the WordPress sources are not installed");
  for (auto _ : state) {
    for (const auto& type : corpus.types) {
      size_t parts = 0;
      for (const auto& part : TypeNameParser::Split(type)) parts += part.size();
      benchmark::DoNotOptimize(parts);
    }
  }
  Report(state, corpus.types.size());
}
BENCHMARK(BM_SplitTypeText);

// Syntax-tree type references with names resolved in a namespace with a use alias; one
// arena per pass over the corpus, as a file's nodes share one.
void BM_TypeRefs(benchmark::State& state) {
  using namespace Quillon::PHP::Syntax;
  const auto& corpus = GetCorpus();
  if (corpus.types.empty()) state.SkipWithError("the WordPress sources are not installed");
  NamingContext naming(QualifiedName(Name(), {Name(u"App")}, true));
  naming.EnsureAliases()[Alias(AliasKind::Type, Name(u"WP_Post"))] = QualifiedName::Parse(u"Lib\\Post", true);
  for (auto _ : state) {
    SyntaxArena arena;
    for (const auto& type : corpus.types) benchmark::DoNotOptimize(TypeRefFactory::FromString(0, type, &naming, arena));
  }
  Report(state, corpus.types.size());
}
BENCHMARK(BM_TypeRefs);

}  // namespace

BENCHMARK_MAIN();
