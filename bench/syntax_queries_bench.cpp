// The elements under a position in a large real file: the query every hover,
// completion and go-to request starts with. Positions are spread over the
// whole file; each query takes the full outermost-to-innermost path.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/SyntaxQueries.h"

namespace {

using namespace Quillon::PHP::Syntax;
namespace fs = std::filesystem;

// The largest PHP file of the WordPress sources.
fs::path LargestFile() {
  fs::path best;
  uintmax_t bestSize = 0;
  const fs::path root = Quillon::Testing::kWordPressRoot;
  if (!fs::exists(root)) return best;
  for (const auto& e : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink |
                                                                  fs::directory_options::skip_permission_denied)) {
    if (!e.is_regular_file() || e.path().extension() != ".php") continue;
    if (e.file_size() > bestSize) {
      bestSize = e.file_size();
      best = e.path();
    }
  }
  return best;
}

void BM_ElementsAtPosition(benchmark::State& state) {
  static fs::path file = LargestFile();
  if (file.empty()) {
    state.SkipWithError("WordPress sources not installed");
    return;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::u16string code = Quillon::Platform::Utf8ToUtf16(text.str());
  int32_t length = static_cast<int32_t>(code.size());
  auto unit = CodeSourceUnit::ParseCode(std::move(code), u"big.php");
  Ast::GlobalCode* root = unit->Ast();
  if (!root || length <= 0) {
    state.SkipWithError("file did not parse");
    return;
  }
  int32_t position = 0;
  size_t depth = 0;
  for (auto _ : state) {
    position = (position + 7919) % length;
    size_t n = 0;
    for (Ast::LangElement* e : QueryExtensions::ElementsAtPosition(root, position)) {
      benchmark::DoNotOptimize(e);
      ++n;
    }
    depth += n;
  }
  state.counters["file_kB"] = static_cast<double>(text.str().size()) / 1024.0;
  state.counters["avg_depth"] = static_cast<double>(depth) / static_cast<double>(state.iterations());
  state.SetLabel(file.filename().string());
}
BENCHMARK(BM_ElementsAtPosition)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
