// PHPDoc type text to masks over the real code of WordPress: every type text of the
// @param, @return, @var, @property and @global tags, one type table per doc comment
// (as the analysis makes one per routine), side by side in the same run with the
// parser's measuring factory over the same texts. Reports texts per second
// (items_per_second); the ratio of the two is the cost of building the masks.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "phpdoc/parser/TypeNameHelpers.h"
#include "phpdoc/parser/TypeNameParserMethods.h"
#include "support/DocTypeTexts.h"

namespace {

using namespace Quillon::PHP;
using ControlFlow::TypeRef::TypeContextExtensions;
using ControlFlow::TypeRef::TypeRefContext;
using ControlFlow::TypeRef::Helpers::TypeRefMaskParser;

const Quillon::Testing::DocTypeTexts& Texts() {
  static const Quillon::Testing::DocTypeTexts texts = [] {
    auto t = Quillon::Testing::CollectWordPressDocTypeTexts();
    size_t count = 0;
    for (const auto& c : t.Comments) count += c.Texts.size();
    std::fprintf(stderr, "%zu doc comments, %zu type texts\n", t.Comments.size(), count);
    return t;
  }();
  return texts;
}

size_t TextCount() {
  size_t count = 0;
  for (const auto& c : Texts().Comments) count += c.Texts.size();
  return count;
}

void BM_MeasureTypeTexts(benchmark::State& state) {
  const auto& texts = Texts();
  if (texts.Comments.empty()) state.SkipWithError("no WordPress sources");
  for (auto _ : state) {
    for (const auto& comment : texts.Comments)
      for (const auto& t : comment.Texts) {
        Text::Span span;
        benchmark::DoNotOptimize(DocComments::TypeNameParserMethods<Text::Span, int32_t>::Parse(
            t.Text, &DocComments::ConsumeTypeNameHelper::Instance(), 0, span));
        benchmark::DoNotOptimize(span);
      }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * TextCount()));
}
BENCHMARK(BM_MeasureTypeTexts);

void BM_TypeMasks(benchmark::State& state) {
  const auto& texts = Texts();
  if (texts.Comments.empty()) state.SkipWithError("no WordPress sources");
  const auto& global = TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  for (auto _ : state) {
    for (const auto& comment : texts.Comments) {
      TypeRefContext context;
      for (const auto& t : comment.Texts)
        benchmark::DoNotOptimize(TypeRefMaskParser::GetTypeMask(context, t.Text, comment.Naming.get(), &global));
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * TextCount()));
}
BENCHMARK(BM_TypeMasks);

}  // namespace

BENCHMARK_MAIN();
