// The PHP regions of every WordPress file, from the open and close tags a
// parse records, next to bare lexing of the same files in the same run; and
// the exclusion test of a path against twenty search-exclude patterns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "features/editor/ExcludeCollection.h"
#include "features/editor/PhpArtifactsProvider.h"
#include "parser/Lexer.h"
#include "support/Corpus.h"
#include "text/LineBreaks.h"

using Quillon::PHP::Features::Editor::PhpArtifactsProvider;
using Quillon::PHP::Syntax::Lexer;
using Quillon::PHP::Syntax::Tokens;

namespace {

// Seconds of the fastest lexing pass, left here by BM_LexWordPress for BM_ArtifactsOfWordPress to
// divide by. It stays 0 when the lexing benchmark did not run, for instance when a filter left it
// out.
double g_lexSeconds = 0;
double g_artifactSeconds = 0;

// Both vectors run parallel to the corpus texts: entry i of each belongs to text i, so a file
// without tags still needs its empty entry in blocks.
struct Prepared {
  std::vector<std::shared_ptr<const Quillon::PHP::Text::LineBreaks>> lines;
  // What a parse records of each file: its open and close tags.
  std::vector<std::vector<std::pair<Quillon::PHP::Text::Span, Quillon::PHP::Text::Span>>> blocks;
};

// Built once, on the first call, and shared by later ones. It lexes the whole corpus, so callers
// must fetch it before their timed loop.
const Prepared& Prepare() {
  static const Prepared prepared = [] {
    Prepared p;
    for (const auto& text : Quillon::Testing::WordPressTexts().texts) {
      p.lines.push_back(Quillon::PHP::Text::LineBreaks::Create(text));
      auto& blocks = p.blocks.emplace_back();
      Lexer lexer(text);
      // An invalid span means that no open tag is waiting for its close tag.
      Quillon::PHP::Text::Span open = Quillon::PHP::Text::Span::Invalid();
      for (Tokens kind; (kind = lexer.GetNextToken()) != Tokens::END;) {
        if (kind == Tokens::T_OPEN_TAG || kind == Tokens::T_OPEN_TAG_WITH_ECHO) open = lexer.TokenPosition();
        // A close tag with no open tag before it makes no pair.
        if (kind == Tokens::T_CLOSE_TAG && open.IsValid()) {
          blocks.emplace_back(open, lexer.TokenPosition());
          open = Quillon::PHP::Text::Span::Invalid();
        }
      }
      // A file may end while still in PHP. Its last block then gets an empty close span at the end
      // of the text: for 120 code units, start 120 and length 0.
      if (open.IsValid()) blocks.emplace_back(open, Quillon::PHP::Text::Span(static_cast<int32_t>(text.size()), 0));
    }
    return p;
  }();
  return prepared;
}

void BM_LexWordPress(benchmark::State& state) {
  const auto& texts = Quillon::Testing::WordPressTexts().texts;
  if (texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  // Higher than any real pass, so the first pass always replaces it.
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    size_t tokens = 0;
    for (const auto& text : texts) {
      Lexer lexer(text);
      while (lexer.GetNextToken() != Tokens::END) ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The library may call this function several times while it settles the iteration count; the
  // value of the last call stands.
  g_lexSeconds = best;
}
// Registered ahead of BM_ArtifactsOfWordPress because benchmarks run in registration order by
// default, and that one reads g_lexSeconds.
BENCHMARK(BM_LexWordPress)->Unit(benchmark::kMillisecond);

void BM_ArtifactsOfWordPress(benchmark::State& state) {
  const auto& texts = Quillon::Testing::WordPressTexts().texts;
  if (texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  const Prepared& p = Prepare();
  double best = 1e30;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    size_t count = 0;
    std::vector<PhpArtifactsProvider::Region> regions;
    for (size_t i = 0; i < texts.size(); ++i) {
      // The vector is reused to keep its capacity, but must be emptied for each file, since the
      // spans are positions in one text only.
      regions.clear();
      for (const auto& [open, close] : p.blocks[i])
        PhpArtifactsProvider::Add(regions, PhpArtifactsProvider::Language::PHP, open, close, texts[i]);
      count += PhpArtifactsProvider::ToArtifacts(regions, texts[i], *p.lines[i]).size();
    }
    benchmark::DoNotOptimize(count);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  g_artifactSeconds = best;
  // With 0.02 s for the regions and 0.5 s for lexing the ratio is 0.04. Without a lexing time the
  // counter is left out rather than divided by zero.
  if (g_lexSeconds > 0) state.counters["ratio_to_lexing"] = g_artifactSeconds / g_lexSeconds;
}
BENCHMARK(BM_ArtifactsOfWordPress)->Unit(benchmark::kMillisecond);

void BM_IsExcludedTwentyPatterns(benchmark::State& state) {
  Quillon::PHP::Editor::ExcludeCollection exclusions;
  exclusions.AddExcludes({u"**/node_modules", u"**/bower_components", u"**/*.code-search", u"**/vendor/**/tests",
                          u"build/**/tmp", u"**/*.min.js", u"cache/*", u"**/.phpunit.cache", u"dist/{a,b}/gen",
                          u"**/storage/framework", u"logs/*.log", u"tmp", u"**/coverage", u"docs/api/**",
                          u"file[0-9].php", u"**/*.generated.php", u"public/build", u"var/cache/**", u"**/.idea",
                          u"out/**/*.map"});
  const std::vector<std::u16string> paths = {u"wp-includes/class-wp-query.php", u"wp-admin/includes/plugin.php",
                                             u"wp-content/themes/twentytwenty/inc/template-tags.php",
                                             u"src/vendor/lib/tests/a.php", u"wp-includes/js/jquery/jquery.min.js"};
  size_t i = 0, excluded = 0;
  for (auto _ : state) {
    // The paths take turns, the sixth iteration testing the first again, so the reported time is
    // an average over the five.
    excluded += exclusions.IsExcluded(paths[i++ % paths.size()]);
    benchmark::DoNotOptimize(excluded);
  }
}
BENCHMARK(BM_IsExcludedTwentyPatterns);

}  // namespace

BENCHMARK_MAIN();
