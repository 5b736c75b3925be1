// The pattern checker on WordPress's patterns, each compiled without the
// cache and paired in the same run with the engine PHP compiles with; a
// pathological pattern; cache hits from one thread and from eight; and the
// bytes a full cache holds.
#include <benchmark/benchmark.h>

// Must stand before the include: pcre2.h needs the width to map names such as pcre2_compile to
// their 8-bit functions, and stops the build without it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pcre/Regex.h"
#include "support/Corpus.h"

using Quillon::Library::RegularExpressions::Regex;

namespace {

// CultureInvariant, as the validation passes it (the engine's header names
// the checker's option constants as macros).
constexpr int32_t CultureInvariant = 512;

// The distinct string literals passed as the pattern of a preg call.
const std::vector<std::string>& Patterns() {
  // Collected once, on the first call. The benchmarks call Patterns() ahead of their timed loops,
  // so running PHP is not part of any figure.
  static const std::vector<std::string> patterns = [] {
    const std::string php = Quillon::Testing::FindPhp();
    const auto files = Quillon::Testing::WordPressFiles();
    std::set<std::string> distinct;
    if (php.empty() || files.empty()) return std::vector<std::string>{};
    // With whitespace and comments filtered out, the name, the bracket and the literal sit at i,
    // i+1 and i+2. The eval turns the quoted literal into its real bytes, and hex keeps a pattern
    // holding a newline on one line of output.
    const std::string out = Quillon::Testing::RunPhpScript(
        php,
        "<?php\n"
        "$fns = ['preg_filter','preg_grep','preg_match_all','preg_match','preg_replace_callback','preg_replace','preg_split'];\n"
        "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
        "  $t = array_values(array_filter(token_get_all(file_get_contents($f)), function ($x) {\n"
        "    return !is_array($x) || !in_array($x[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT]); }));\n"
        "  for ($i = 0; $i + 2 < count($t); $i++) {\n"
        "    if (!is_array($t[$i]) || $t[$i][0] !== T_STRING || !in_array(strtolower($t[$i][1]), $fns)) continue;\n"
        "    if ($t[$i+1] !== '(' || !is_array($t[$i+2]) || $t[$i+2][0] !== T_CONSTANT_ENCAPSED_STRING) continue;\n"
        "    echo bin2hex(eval('return ' . $t[$i+2][1] . ';')), \"\\n\";\n"
        "  }\n"
        "}\n",
        files);
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      std::string bytes;
      // Two hex digits make one byte: "2f612f" is read as 2f, 61, 2f and gives "/a/". The i + 1
      // bound leaves out a lone character at the end.
      for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
      distinct.insert(std::move(bytes));
    }
    return std::vector<std::string>(distinct.begin(), distinct.end());
  }();
  return patterns;
}

// The engine's compile of the part between the delimiters, with PHP's
// options for the modifiers.
double EngineSeconds(const std::string& p) {
  const char d = p[0];
  // Bracket delimiters close with their partner; any other delimiter closes with itself.
  const char close = d == '(' ? ')' : d == '[' ? ']' : d == '{' ? '}' : d == '<' ? '>' : d;
  // Searched from the back, as the closing character may also occur inside the pattern. In
  // "{a{2}}i" the last brace is at 5, so the 4 characters from index 1, "a{2}", are compiled and
  // the modifiers start at 6.
  const size_t end = p.rfind(close);
  uint32_t options = 0;
  for (size_t m = end + 1; m < p.size(); ++m) {
    switch (p[m]) {
      case 'i': options |= PCRE2_CASELESS; break;
      case 'm': options |= PCRE2_MULTILINE; break;
      case 's': options |= PCRE2_DOTALL; break;
      case 'x': options |= PCRE2_EXTENDED; break;
      case 'u': options |= PCRE2_UTF | PCRE2_UCP; break;
      case 'U': options |= PCRE2_UNGREEDY; break;
      case 'D': options |= PCRE2_DOLLAR_ENDONLY; break;
      default: break;
    }
  }
  int error = 0;
  PCRE2_SIZE offset = 0;
  // The clock starts after the delimiters and modifiers are worked out, so the time is that of
  // pcre2_compile alone.
  const auto start = std::chrono::steady_clock::now();
  // The length is passed, so a zero byte does not end the pattern. A failed compile returns null,
  // which pcre2_code_free accepts, and its time still counts.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(p.data() + 1), end - 1, options, &error, &offset, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pcre2_code_free(code);
  return seconds;
}

// Times the constructor on the whole pattern, delimiters and modifiers included. The regex is
// destroyed before the clock is read, so its release is counted too. A rejected pattern throws,
// and the time taken to reject it is the result.
double OursSeconds(const std::string& p) {
  const auto start = std::chrono::steady_clock::now();
  try {
    Regex regex(p, CultureInvariant, false);
    benchmark::DoNotOptimize(regex.CaptureCount());
  } catch (const std::exception&) {
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WordPressPatternsWithoutCache(benchmark::State& state) {
  const auto& patterns = Patterns();
  if (patterns.empty()) {
    state.SkipWithError("WordPress or php is not installed");
    return;
  }
  // Each slot keeps the fastest of the passes, which drops delays from other work on the machine.
  // The start value is larger than any real time, so the first pass replaces it.
  std::vector<double> ours(patterns.size(), 1e30), engine(patterns.size(), 1e30);
  for (auto _ : state)
    for (size_t i = 0; i < patterns.size(); ++i) {
      ours[i] = std::min(ours[i], OursSeconds(patterns[i]));
      engine[i] = std::min(engine[i], EngineSeconds(patterns[i]));
    }
  std::vector<double> sorted = ours, ratios;
  // Ratios are formed while ours and engine still share an index; sorting is done on copies. The
  // floor of 1e-9 prevents a division by zero when the clock sees no time pass.
  for (size_t i = 0; i < patterns.size(); ++i) ratios.push_back(ours[i] / std::max(engine[i], 1e-9));
  std::sort(sorted.begin(), sorted.end());
  std::sort(ratios.begin(), ratios.end());
  std::vector<double> engineSorted = engine;
  std::sort(engineSorted.begin(), engineSorted.end());
  state.counters["patterns"] = static_cast<double>(patterns.size());
  // Rounds down and stays inside the vector for any size above zero: 200 patterns give index 198,
  // the second largest.
  state.counters["p99_us"] = sorted[sorted.size() * 99 / 100] * 1e6;
  state.counters["median_us"] = sorted[sorted.size() / 2] * 1e6;
  state.counters["engine_median_us"] = engineSorted[engineSorted.size() / 2] * 1e6;
  // The median of the ratios, not the ratio of the medians: times of 2, 3, 10 against 1, 3, 2 give
  // ratios 2, 1, 5 and so 2, where the medians would give 1.5.
  state.counters["median_ratio"] = ratios[ratios.size() / 2];
}
BENCHMARK(BM_WordPressPatternsWithoutCache)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_Pathological(benchmark::State& state) {
  // The nested counts multiply to at least 999 * 1000 = 999,000 characters from a very short
  // pattern. Whether it is accepted or rejected, the time is measured.
  for (auto _ : state) benchmark::DoNotOptimize(OursSeconds("/(?:a{1000,}){999}/"));
}
BENCHMARK(BM_Pathological)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_CacheHit(benchmark::State& state) {
  const std::string pattern = "/^[a-z0-9_\\-]+$/i";
  // Puts the pattern in the cache before timing starts, so that the loop meets only hits. With
  // eight threads, each one runs this function and warms it for itself.
  Regex warm(pattern);
  for (auto _ : state) {
    Regex regex(pattern);
    benchmark::DoNotOptimize(&regex.Code());
  }
}
BENCHMARK(BM_CacheHit)->Threads(1)->Threads(8)->UseRealTime()->Unit(benchmark::kNanosecond);

void BM_FullCacheBytes(benchmark::State& state) {
  const auto& patterns = Patterns();
  for (auto _ : state)
    for (const auto& p : patterns) try {
        // Built with the default arguments, so the pattern goes through the cache. Rejected
        // patterns are passed over.
        Regex regex(p);
      } catch (const std::exception&) {
      }
  // Both counts belong to the class and not to this benchmark, so entries left by an earlier
  // benchmark in the same process can be included.
  state.counters["entries"] = static_cast<double>(Regex::CacheCount());
  state.counters["bytes"] = static_cast<double>(Regex::CacheBytes());
}
// A single pass is enough to fill the cache.
BENCHMARK(BM_FullCacheBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
