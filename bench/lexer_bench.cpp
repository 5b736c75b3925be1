// Lexing speed on the WordPress sources, in memory and single-threaded, next to
// PHP's own PhpToken::tokenize() over the same files timed inside one PHP process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "parser/Lexer.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Syntax;

namespace {

using Corpus = Quillon::Testing::WordPressCorpus;
// Three benchmarks work on the same files: the bare lexer, the lexer asked for each token's value,
// and PHP's tokenizer in a child process. Each leaves its speed in a global in MB/s, and main
// prints the summary and the ratios from these after all benchmarks have run. A global still at 0
// means that its benchmark was filtered out or skipped, and main then leaves out the lines that
// need it. The two lexer benchmarks time each round themselves, because the library's own figure
// is a mean.
const Corpus& WordPress() { return Quillon::Testing::WordPressTexts(); }

double g_ourMBps = 0;
double g_phpMBps = 0;

void BM_LexWordPress(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  size_t tokens = 0;
  int64_t rounds = 0;
  // Starts far above any real round, so the first round always replaces it.
  double best = 1e30;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (auto& text : c.texts) {
      Lexer lexer(text);
      while (lexer.GetNextToken() != Tokens::END) ++tokens;
    }
    // Only whole passes over all the texts are compared, so best is the time of one complete round
    // and not a sum of the best times per file.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    ++rounds;
  }
  // The best round, as the PHP side reports its best of five.
  g_ourMBps = static_cast<double>(c.bytes) / best / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
  // Every round lexes the same texts, so the division gives the token count of a single pass.
  state.counters["tokens"] = static_cast<double>(tokens) / rounds;
}
BENCHMARK(BM_LexWordPress)->Unit(benchmark::kMillisecond);

double g_withValuesMBps = 0;

// The same, asking for every token's value and every doc comment's block, as the
// parser does.
void BM_LexWordPressWithValues(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  size_t withObject = 0;
  double best = 1e30;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (auto& text : c.texts) {
      Lexer lexer(text);
      for (Tokens t; (t = lexer.GetNextToken()) != Tokens::END;) {
        if (lexer.TokenValue().Object()) ++withObject;
        // The doc comment block is asked for only at a doc comment token, thanks to the short
        // circuit. Such a token can raise the count twice, once for its value and once for its
        // block; the count serves only to keep the calls from being optimized away.
        if (t == Tokens::T_DOC_COMMENT && lexer.DocComment()) ++withObject;
      }
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  g_withValuesMBps = static_cast<double>(c.bytes) / best / 1e6;
  benchmark::DoNotOptimize(withObject);
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}
BENCHMARK(BM_LexWordPressWithValues)->Unit(benchmark::kMillisecond);

// Runs PhpToken::tokenize() over the files inside one PHP process (reading the
// files first, so only tokenizing is timed) and reports the best of five rounds.
void BM_PhpTokenizeWordPress(benchmark::State& state) {
  const Corpus& c = WordPress();
  const std::string php = Quillon::Testing::FindPhp();
  if (c.texts.empty() || php.empty()) {
    state.SkipWithError("php or the WordPress sources are not installed");
    return;
  }
  // The process id in the name keeps two runs at the same time from writing to each other's files.
  fs::path dir = fs::temp_directory_path() / ("quillon-lexer-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // Both streams live in this inner block, so they are flushed and closed before PHP is started
    // and reads the files.
    std::ofstream list(dir / "files.txt");
    for (auto& p : c.paths) list << p << "\n";
    std::ofstream script(dir / "tokenize.php");
    script << "<?php\n"
              "$codes = array_map('file_get_contents', file($argv[1], FILE_IGNORE_NEW_LINES));\n"
              "$bytes = array_sum(array_map('strlen', $codes));\n"
              "$best = INF;\n"
              "for ($r = 0; $r < 5; $r++) {\n"
              "  $t = hrtime(true);\n"
              "  $n = 0;\n"
              "  foreach ($codes as $code) $n += count(PhpToken::tokenize($code));\n"
              "  $best = min($best, (hrtime(true) - $t) / 1e9);\n"
              "}\n"
              "echo $best, ' ', $bytes, ' ', $n, \"\\n\";\n";
  }
  // The memory limit is lifted because the script holds the contents of all files at once. The
  // file list goes in as an argument, which the script reads as $argv[1].
  std::string cmd = "'" + php + "' -d memory_limit=-1 '" + (dir / "tokenize.php").string() + "' '" +
                    (dir / "files.txt").string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p) {
      char buf[4096];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    double seconds = 0, bytes = 0, tokens = 0;
    // The script prints seconds, bytes and tokens in that order. If PHP could not be started or
    // printed something else first, the extraction fails and seconds stays at 0, which the next
    // test catches.
    std::istringstream(out) >> seconds >> bytes >> tokens;
    if (seconds <= 0) {
      state.SkipWithError("the PHP script failed");
      // Leaves the loop rather than the function, so the temporary directory is still removed
      // below.
      break;
    }
    // Reports the time the script measured itself, which leaves out starting PHP and reading the
    // files.
    state.SetIterationTime(seconds);
    g_phpMBps = bytes / seconds / 1e6;
    state.counters["tokens"] = tokens;
  }
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}
// One iteration is enough, as the script already runs five rounds and returns the best.
BENCHMARK(BM_PhpTokenizeWordPress)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of using BENCHMARK_MAIN, because the summary can be printed only once every
// benchmark has filled in its global.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The best rounds tell changes apart on a loaded machine better than the means.
  const double mb = static_cast<double>(WordPress().bytes) / 1e6;
  if (g_ourMBps > 0) std::printf("best round: bare lexer %.1f ms\n", mb / g_ourMBps * 1e3);
  if (g_withValuesMBps > 0) std::printf("best round: every value asked %.1f ms\n", mb / g_withValuesMBps * 1e3);
  // The ratio needs both sides. Above 1 the lexer is the faster one, so 300 MB/s against 100 MB/s
  // prints 3.00x.
  if (g_ourMBps > 0 && g_phpMBps > 0) {
    std::printf("lexer %.1f MB/s, PHP PhpToken::tokenize %.1f MB/s, ratio %.2fx\n", g_ourMBps, g_phpMBps,
                g_ourMBps / g_phpMBps);
    if (g_withValuesMBps > 0)
      std::printf("lexer asked for every value %.1f MB/s, ratio %.2fx\n", g_withValuesMBps, g_withValuesMBps / g_phpMBps);
  }
  return 0;
}
