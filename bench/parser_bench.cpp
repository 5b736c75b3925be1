// Parsing speed on the WordPress sources: every file parsed from memory into a
// syntax tree, single-threaded, with the bytes of tree made per byte of
// source. Beside it, in the same run, PHP's own parser over the same files
// timed inside one PHP process: token_get_all() with TOKEN_PARSE lexes and
// parses each file into PHP's syntax tree (and throws it away) without
// compiling or declaring anything, which is the closest in-process
// counterpart of what this parser does; plain token_get_all() is timed too,
// so its lexing share can be told apart.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Syntax;

namespace {

using Corpus = Quillon::Testing::WordPressCorpus;
const Corpus& WordPress() { return Quillon::Testing::WordPressTexts(); }

// The benchmarks leave their figures here for the summary that main prints; 0 means that the
// benchmark did not run or was skipped.
double g_ourMBps = 0;
double g_treeBytesPerByte = 0;
double g_phpParseMBps = 0;
double g_phpLexMBps = 0;

void BM_ParseWordPress(benchmark::State& state) {
  const Corpus& c = WordPress();
  if (c.texts.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  double best = 1e30;
  size_t treeBytes = 0, failed = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Reset on each pass, so the tree size and the failures describe one pass over the files, not
    // the sum of all five.
    treeBytes = 0;
    failed = 0;
    for (const auto& text : c.texts) {
      // The timed region covers making the unit as well as parsing it, and reading its arena size.
      auto unit = CodeSourceUnit::ParseCode(text, u"f.php");
      if (!unit->Ast()) ++failed;
      treeBytes += unit->Arena().BytesUsed();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds);
    state.SetIterationTime(seconds);
  }
  // Taken from the fastest pass, as the PHP script also keeps its fastest round: 10,000,000 bytes
  // in 0.5 s are 20 MB/s.
  g_ourMBps = static_cast<double>(c.bytes) / best / 1e6;
  g_treeBytesPerByte = static_cast<double>(treeBytes) / static_cast<double>(c.bytes);
  state.counters["files"] = static_cast<double>(c.texts.size());
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["tree_bytes_per_byte"] = g_treeBytesPerByte;
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}
BENCHMARK(BM_ParseWordPress)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PhpParseWordPress(benchmark::State& state) {
  const Corpus& c = WordPress();
  const std::string php = Quillon::Testing::FindPhp();
  if (c.texts.empty() || php.empty()) {
    state.SkipWithError("php or the WordPress sources are not installed");
    return;
  }
  // The process id keeps two runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("quillon-parser-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // Both streams close at the end of this block, which flushes the list and the script to disk
    // before php reads them.
    std::ofstream list(dir / "files.txt");
    for (auto& p : c.paths) list << p << "\n";
    std::ofstream script(dir / "parse.php");
    // The script reads all files before its clock starts, so disk time is left out. It keeps the
    // fastest of five rounds for each mode, but adds up failures over the rounds: one file that
    // fails to parse counts as 5.
    script << "<?php\n"
              "$codes = array_map('file_get_contents', file($argv[1], FILE_IGNORE_NEW_LINES));\n"
              "$bytes = array_sum(array_map('strlen', $codes));\n"
              "$parse = INF; $lex = INF; $failed = 0;\n"
              "for ($r = 0; $r < 5; $r++) {\n"
              "  $t = hrtime(true);\n"
              "  foreach ($codes as $code) { try { token_get_all($code, TOKEN_PARSE); } catch (ParseError $e) { $failed++; } }\n"
              "  $parse = min($parse, (hrtime(true) - $t) / 1e9);\n"
              "  $t = hrtime(true);\n"
              "  foreach ($codes as $code) token_get_all($code);\n"
              "  $lex = min($lex, (hrtime(true) - $t) / 1e9);\n"
              "}\n"
              "echo $parse, ' ', $lex, ' ', $bytes, ' ', $failed, \"\\n\";\n";
  }
  std::string cmd = "'" + php + "' -d memory_limit=-1 '" + (dir / "parse.php").string() + "' '" +
                    (dir / "files.txt").string() + "'";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    if (p) {
      char buf[4096];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    // When php prints nothing, parse stays 0 and the check below reports the failure.
    double parse = 0, lex = 0, bytes = 0, failed = 0;
    std::istringstream(out) >> parse >> lex >> bytes >> failed;
    if (parse <= 0) {
      state.SkipWithError("the PHP script failed");
      // Leaves the loop rather than the function, so the temporary folder is still removed.
      break;
    }
    // The reported time is the script's best parse round, without php's start-up or the file
    // reads; one iteration is enough because the script repeats the work itself.
    state.SetIterationTime(parse);
    g_phpParseMBps = bytes / parse / 1e6;
    g_phpLexMBps = bytes / lex / 1e6;
    state.counters["failed"] = failed;
  }
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(c.bytes) * state.iterations());
}
BENCHMARK(BM_PhpParseWordPress)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the summary can follow once the benchmarks have
// run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Both speeds are needed for the ratio, so a run filtered to one benchmark prints no summary; 40
  // against 20 MB/s prints 2.00x.
  if (g_ourMBps > 0 && g_phpParseMBps > 0) {
    std::printf(
        "parser %.1f MB/s (tree %.1f bytes per source byte); PHP token_get_all(TOKEN_PARSE) %.1f MB/s "
        "(plain token_get_all %.1f MB/s); ratio %.2fx\n",
        g_ourMBps, g_treeBytesPerByte, g_phpParseMBps, g_phpLexMBps, g_ourMBps / g_phpParseMBps);
  }
  return 0;
}
