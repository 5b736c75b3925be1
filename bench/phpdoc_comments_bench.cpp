// Throughput of the doc-comment parser on real code: every "/** ... */" comment
// of the WordPress sources made into a doc block and parsed (summary and tags
// with their arguments). Reports comments per second (items_per_second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "phpdoc/DocBlock.h"
#include "phpdoc/text/DocBlockText.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace {

using namespace Quillon::PHP::DocComments;
using Quillon::PHP::Text::Span;

const std::vector<std::u16string>& Comments() {
  static const std::vector<std::u16string> comments = [] {
    std::vector<std::u16string> out;
    // With an error code the iterator does not throw: a missing root gives an empty list, and the
    // benchmark is then skipped.
    std::error_code ec;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(Quillon::Testing::kWordPressRoot, fs::directory_options::skip_permission_denied, ec),
         end;
         it != end; it.increment(ec)) {
      if (ec) break;
      if (!it->is_regular_file(ec) || it->path().extension() != ".php") continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream buffer;
      buffer << in.rdbuf();
      std::u16string text = Quillon::Platform::Utf8ToUtf16(buffer.str());
      for (size_t at = text.find(u"/**"); at != std::u16string::npos; at = text.find(u"/**", at + 1)) {
        size_t close = text.find(u"*/", at + 3);
        // An opening without an end finishes the scan of this file.
        if (close == std::u16string::npos) break;
        out.push_back(text.substr(at, close + 2 - at));
        at = close;
      }
    }
    // Goes to stderr, apart from the results the library prints to stdout.
    std::fprintf(stderr, "%zu doc comments\n", out.size());
    return out;
  }();
  return comments;
}

void BM_ParseAllDocComments(benchmark::State& state) {
  const auto& comments = Comments();
  if (comments.empty()) {
    state.SkipWithError("no WordPress sources");
    return;
  }
  size_t tags = 0;
  for (auto _ : state) {
    // Starts from 0 in every pass, so each pass gives the blocks the same spans.
    int32_t offset = 0;
    for (const auto& c : comments) {
      DocBlock block(Span(offset, static_cast<int32_t>(c.size())), c);
      for (auto* e = block.FirstEntry(); e; e = e->Next()) ++tags;
      benchmark::DoNotOptimize(block.HasSummary());
      offset += 7;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * comments.size()));
  // The count is used nowhere else; this keeps the compiler from dropping the walk over the
  // entries.
  benchmark::DoNotOptimize(tags);
}
BENCHMARK(BM_ParseAllDocComments)->Unit(benchmark::kMillisecond);

void BM_SummariesToMarkdown(benchmark::State& state) {
  // Summaries are extracted before the loop, so only ToMarkdown is timed. Comments without a
  // summary are left out, and the item rate is per summary.
  std::vector<DocBlockText> texts;
  for (const auto& c : Comments()) {
    DocBlock block(c);
    std::u16string summary;
    if (block.HasSummary(summary)) texts.emplace_back(std::move(summary));
  }
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(DocBlockTextExtensions::ToMarkdown(t));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_SummariesToMarkdown)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
