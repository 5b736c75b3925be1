// Parsing the WordPress sources into syntax trees, single-threaded, from texts
// already in memory, side by side with PHP's own front end over the same files
// in the same run.
//
// BM_ParseWordPress: every file through CodeSourceUnit (lexer, parser, node
// factory, tree in the unit's arena). Building the units (copying the texts in)
// and destroying the trees are outside the timed region (manual time).
// bytes_per_second counts UTF-8 source bytes; tree_bytes_per_source_byte is
// the arena memory the nodes, arrays and texts take (used, and reserved from
// the system).
//
// BM_PhpCompile: one php process per iteration; a small script times, with
// hrtime() around the loop only, opcache_compile_file() of every file (with
// opcache.enable_cli=1 and the optimizer off), which is what "php -l" does
// for a file - lex, parse into an AST, compile to opcodes - plus storing the
// result in opcache's shared memory.
// BM_PhpParse: token_get_all(..., TOKEN_PARSE) over the texts already read
// into memory: PHP's lexer and parser building its AST (and the token array
// the function returns), without the compile stage.
// Both report the PHP time as manual time, so bytes_per_second compares
// directly; ours_over_php is our throughput over PHP's.
// BM_PairedWithPhpCompile: our pass and PHP's compile pass taken in turn;
// ours_over_php is the median over the pairs (min and max beside it), the
// figure to trust on a machine whose speed drifts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "parser/CodeSourceUnit.h"
#include "support/Corpus.h"
#include "syntax/NodesFactory.h"
#include "syntax/SyntaxErrors.h"

namespace {

using namespace Quillon::PHP::Syntax;
namespace fs = std::filesystem;

using Corpus = Quillon::Testing::WordPressCorpus;
const Corpus& WordPress() { return Quillon::Testing::WordPressTexts(); }

class CountingSink final : public Quillon::PHP::Errors::IErrorSink<Quillon::PHP::Text::Span> {
 public:
  void Error(const Quillon::PHP::Text::Span&, const Quillon::PHP::Errors::ErrorInfo& info,
             std::span<const std::u16string>) override {
    if (info.Id == Quillon::PHP::Errors::FatalErrors::SyntaxError.Id) ++SyntaxErrors;
  }
  size_t SyntaxErrors = 0;
};

double ourBytesPerSecond = 0;

struct OurPass {
  double Seconds = 0;
  size_t Used = 0, Reserved = 0, SyntaxErrors = 0, NoTree = 0;
};

// One parse of every file, timed around the parse calls only; the units are
// made before and destroyed after.
OurPass ParseAllOnce(const Corpus& corpus) {
  std::vector<std::shared_ptr<CodeSourceUnit>> units;
  std::vector<std::unique_ptr<Ast::BasicNodesFactory>> factories;
  units.reserve(corpus.texts.size());
  for (size_t i = 0; i < corpus.texts.size(); ++i) {
    units.push_back(std::make_shared<CodeSourceUnit>(corpus.texts[i], u"wp.php", LanguageFeatures::Php84Set));
    factories.push_back(std::make_unique<Ast::BasicNodesFactory>(units.back()));
  }
  CountingSink sink;
  OurPass pass;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < units.size(); ++i) units[i]->Parse(factories[i].get(), &sink);
  pass.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& u : units) {
    pass.Used += u->Arena().BytesUsed();
    pass.Reserved += u->Arena().BytesReserved();
    pass.NoTree += u->Ast() == nullptr;
  }
  pass.SyntaxErrors = sink.SyntaxErrors;
  return pass;
}

void BM_ParseWordPress(benchmark::State& state) {
  const Corpus& corpus = WordPress();
  if (corpus.texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  size_t used = 0, reserved = 0, syntaxErrors = 0, noTree = 0;
  double seconds = 0;
  for (auto _ : state) {
    const OurPass pass = ParseAllOnce(corpus);
    state.SetIterationTime(pass.Seconds);
    seconds += pass.Seconds;
    used = pass.Used;
    reserved = pass.Reserved;
    noTree = pass.NoTree;
    syntaxErrors = pass.SyntaxErrors;
  }
  const double bytes = static_cast<double>(corpus.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.bytes));
  ourBytesPerSecond = bytes * static_cast<double>(state.iterations()) / seconds;
  state.counters["files"] = static_cast<double>(corpus.texts.size());
  state.counters["MB_per_s"] = ourBytesPerSecond / 1e6;
  state.counters["tree_bytes_per_source_byte"] = static_cast<double>(used) / bytes;
  state.counters["tree_reserved_per_source_byte"] = static_cast<double>(reserved) / bytes;
  state.counters["syntax_errors"] = static_cast<double>(syntaxErrors);
  state.counters["files_without_tree"] = static_cast<double>(noTree);
}
BENCHMARK(BM_ParseWordPress)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// argv[1]: the list of files, argv[2]: "compile" or "parse". Prints the bytes
// and the seconds of the timed loop.
constexpr const char* PhpScript = R"PHP(<?php
$files = file($argv[1], FILE_IGNORE_NEW_LINES);
$bytes = 0;
if ($argv[2] === 'compile') {
    if (!function_exists('opcache_compile_file')) { echo "no opcache\n"; exit(1); }
    foreach ($files as $f) $bytes += filesize($f);
    $t = hrtime(true);
    foreach ($files as $f) @opcache_compile_file($f);
    $dt = (hrtime(true) - $t) / 1e9;
} else {
    if (!function_exists('token_get_all')) { echo "no tokenizer\n"; exit(1); }
    $texts = [];
    foreach ($files as $f) { $texts[] = file_get_contents($f); $bytes += strlen(end($texts)); }
    $t = hrtime(true);
    foreach ($texts as $code) { try { token_get_all($code, TOKEN_PARSE); } catch (CompileError $e) {} }
    $dt = (hrtime(true) - $t) / 1e9;
}
printf("%d %.9f\n", $bytes, $dt);
)PHP";

// Runs the PHP script over the corpus, one php process per run; the script
// and the list of files live in a directory of their own while it exists.
class PhpRunner {
 public:
  explicit PhpRunner(const Corpus& corpus)
      : work_(fs::temp_directory_path() / ("parser-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(work_);
    std::ofstream(work_ / "bench.php", std::ios::binary) << PhpScript;
    std::ofstream list(work_ / "files.txt", std::ios::binary);
    for (const auto& p : corpus.paths) list << p << '\n';
  }
  ~PhpRunner() {
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }
  PhpRunner(const PhpRunner&) = delete;
  PhpRunner& operator=(const PhpRunner&) = delete;

  static bool Available(const Corpus& corpus) {
    return !corpus.texts.empty() && std::system("php -v >/dev/null 2>&1") == 0;
  }
  // PHP's own time for one pass in `mode` ("compile" or "parse"); 0 when php
  // gave no timing.
  double Seconds(const char* mode) const {
    const std::string command =
        "php -d opcache.enable_cli=1 -d opcache.optimization_level=0 -d opcache.memory_consumption=1024 "
        "-d opcache.interned_strings_buffer=64 -d opcache.max_accelerated_files=100000 -d opcache.file_cache= "
        "-d opcache.jit=disable -d memory_limit=-1 -d display_errors=0 '" +
        (work_ / "bench.php").string() + "' '" + (work_ / "files.txt").string() + "' " + mode + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    long long bytes = 0;
    double seconds = 0;
    const int fields = pipe ? std::fscanf(pipe, "%lld %lf", &bytes, &seconds) : 0;
    if (pipe) pclose(pipe);
    return fields == 2 && seconds > 0 ? seconds : 0;
  }

 private:
  fs::path work_;
};

void RunPhp(benchmark::State& state, const char* mode) {
  const Corpus& corpus = WordPress();
  if (!PhpRunner::Available(corpus)) {
    state.SkipWithError("php-cli or the WordPress sources are not installed");
    return;
  }
  const PhpRunner php(corpus);
  double totalSeconds = 0;
  for (auto _ : state) {
    const double seconds = php.Seconds(mode);
    if (seconds <= 0) {
      state.SkipWithError("php did not report a timing");
      break;
    }
    state.SetIterationTime(seconds);
    totalSeconds += seconds;
  }
  if (totalSeconds <= 0) return;
  double phpBytesPerSecond = static_cast<double>(corpus.bytes) * static_cast<double>(state.iterations()) / totalSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.bytes));
  state.counters["MB_per_s"] = phpBytesPerSecond / 1e6;
  if (ourBytesPerSecond > 0) state.counters["ours_over_php"] = ourBytesPerSecond / phpBytesPerSecond;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Our pass and PHP's compile pass in turn, each pair within moments of each
// other, so that a machine whose speed drifts between benchmarks still gives
// a fair ratio: ours_over_php is the median of the ratios of the pairs.
void BM_PairedWithPhpCompile(benchmark::State& state) {
  const Corpus& corpus = WordPress();
  if (!PhpRunner::Available(corpus)) {
    state.SkipWithError("php-cli or the WordPress sources are not installed");
    return;
  }
  const PhpRunner php(corpus);
  std::vector<double> ratios, ours, theirs;
  for (auto _ : state) {
    const OurPass pass = ParseAllOnce(corpus);
    const double phpSeconds = php.Seconds("compile");
    if (phpSeconds <= 0 || pass.Seconds <= 0) {
      state.SkipWithError("php did not report a timing");
      break;
    }
    state.SetIterationTime(pass.Seconds);
    ours.push_back(pass.Seconds);
    theirs.push_back(phpSeconds);
    ratios.push_back(phpSeconds / pass.Seconds);
  }
  if (ratios.empty()) return;
  const double bytes = static_cast<double>(corpus.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(corpus.bytes));
  state.counters["ours_MB_per_s_median"] = bytes / Median(ours) / 1e6;
  state.counters["php_MB_per_s_median"] = bytes / Median(theirs) / 1e6;
  state.counters["ours_over_php"] = Median(ratios);
  state.counters["ours_over_php_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ours_over_php_max"] = *std::max_element(ratios.begin(), ratios.end());
}

void BM_PhpCompile(benchmark::State& state) { RunPhp(state, "compile"); }
void BM_PhpParse(benchmark::State& state) { RunPhp(state, "parse"); }
BENCHMARK(BM_PhpCompile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PhpParse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_PairedWithPhpCompile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
