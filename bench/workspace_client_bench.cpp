// The server end to end over stdio, driven by a standard LSP client library
// (bench/workspace-client.js under Node.js), on a copy of the WordPress tree:
// "initialize" to the answer of "workspace/diagnostics" with all cores, the
// peak resident memory after indexing, and didChange to publishDiagnostics on
// wp-includes/formatting.php with a 10 ms heartbeat. Beside them, in the same
// run: PHP linting the same files with as many processes, and the bare parse
// of the edited text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "parser/CodeSourceUnit.h"
#include "platform/Json.h"
#include "platform/Utf.h"

namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = "/usr/share/wordpress";
constexpr double kPauseMs = 250;
constexpr double kHeartbeatMs = 10;

// The single quotes keep spaces and shell metacharacters in a path from being split or expanded.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// std::system returns a wait status, not an exit code, so the code has to be unpacked. A command
// ended by a signal, or one that could not be started, gives -1, which callers testing for 0 treat
// like any other failure.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the command's standard output until it ends. The exit status is dropped, so a caller
// learns of a failure only from the text: it is empty when the pipe cannot be opened or nothing
// was printed.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Resolved through the running executable, so the result does not depend on the directory the
// benchmark is started from.
fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// The copy of the tree (links dereferenced) the server indexes; made once.
const fs::path& Workspace() {
  // The static initializer runs once per process, so the server benchmark and the lint benchmark
  // share one copy. A failed copy is remembered as an empty path, and both then skip.
  static const fs::path root = [] {
    fs::path copy = fs::temp_directory_path() / ("quillon-bench-wp-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    // The exit status is that of the test after the semicolon, not of cp: a few unreadable files
    // do not matter as long as index.php arrived.
    if (Shell("cp -rL " + Quote(kCorpus) + " " + Quote(copy) + " 2>/dev/null; test -f " + Quote(copy / "index.php")) != 0)
      return fs::path();
    // atexit takes a plain function, so the lambda can capture nothing and builds the path again
    // from the process id. Both spellings of the name must stay the same, or the copy is left
    // behind.
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("quillon-bench-wp-" + std::to_string(::getpid()))); });
    return copy;
  }();
  return root;
}

// The client scripts with their pinned packages; empty when npm fails.
fs::path ClientDir() {
  const fs::path source = fs::path(QUILLON_SOURCE_DIR);
  const fs::path work = BuildDir() / "e2e-node";
  fs::create_directories(work);
  // Copied on every call, so an edited script or lock file in the source tree takes effect without
  // clearing the build directory.
  for (const char* file : {"package.json", "package-lock.json"})
    fs::copy_file(source / "tests" / "e2e-node" / file, work / file, fs::copy_options::overwrite_existing);
  fs::copy_file(source / "bench" / "workspace-client.js", work / "workspace-client.js", fs::copy_options::overwrite_existing);
  // The install is skipped once the package directory exists. A changed lock file alone therefore
  // does not trigger a new install in a work directory that already has one.
  if (!fs::exists(work / "node_modules" / "vscode-jsonrpc") &&
      Shell("cd " + Quote(work) + " && npm ci --no-audit --no-fund --loglevel=error") != 0)
    return {};
  return work;
}

// Each iteration runs the client script once, and the script reports its measurements as one JSON
// object on standard output. The counters after the loop read the object of the last iteration.
void BM_ServerThroughRealClient(benchmark::State& state) {
  const fs::path& root = Workspace();
  if (root.empty()) return state.SkipWithError("the WordPress sources are not installed");
  const fs::path client = ClientDir();
  if (client.empty()) return state.SkipWithError("node or the client packages are not available");
  const fs::path server = BuildDir() / "quillon-php-ls";
  Quillon::Platform::JsonValue result;
  for (auto _ : state) {
    const std::string line = Capture("cd " + Quote(client) + " && node workspace-client.js " + Quote(server) + " " +
                                     Quote(root) + " " + Quote(root / "wp-includes" / "formatting.php") + " 40");
    // No output is parsed as "null", which is not an object, so a client that died early ends in
    // the same skip as one that printed some other JSON value.
    result = Quillon::Platform::JsonValue::Parse(line.empty() ? "null" : line);
    if (!result.IsObject()) return state.SkipWithError("the client failed");
    // The time comes from the client, so starting Node.js and the edits after indexing are not
    // counted. SetIterationTime takes seconds: 4200 ms is handed over as 4.2.
    state.SetIterationTime(result.Find("indexMs").GetDouble() / 1000);
  }
  state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
  state.counters["index_ms"] = result.Find("indexMs").GetDouble();
  state.counters["peak_rss_MiB"] = result.Find("peakKiB").GetDouble() / 1024;
  state.counters["didchange_p95_ms"] = result.Find("p95Ms").GetDouble();
  // What is left of the latency after the two fixed waits: a 95th percentile of 280 ms gives 280 -
  // 250 - 10 = 20.
  state.counters["beyond_pause_p95_ms"] = result.Find("p95Ms").GetDouble() - kPauseMs - kHeartbeatMs;
}
BENCHMARK(BM_ServerThroughRealClient)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Lints the copy that the server indexes, not the installed tree, so both work on the same files.
// The timing is by wall clock around the whole pipeline, including find and the start of the
// processes.
void BM_PhpLintSameFiles(benchmark::State& state) {
  const fs::path& root = Workspace();
  if (root.empty()) return state.SkipWithError("the WordPress sources are not installed");
  if (Shell("command -v php >/dev/null 2>&1") != 0) return state.SkipWithError("php is not installed");
  // hardware_concurrency may return 0 when the count is unknown, and xargs reads -P 0 as "as many
  // as possible"; the lower bound of 1 prevents that.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    Shell("find " + Quote(root) + " -name '*.php' -print0 | xargs -0 -n 16 -P " + std::to_string(cores) +
          " php -l >/dev/null 2>&1");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["processes"] = cores;
}
BENCHMARK(BM_PhpLintSameFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareParseOfTheEditedFile(benchmark::State& state) {
  // Read from the installed tree, so this benchmark does not need the copy.
  std::ifstream in(kCorpus / "wp-includes" / "formatting.php", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  // A file that could not be opened leaves the stream empty, so this one test covers a missing
  // file and an empty one.
  if (bytes.str().empty()) return state.SkipWithError("the WordPress sources are not installed");
  // Converted once, outside the loop: only the parse is timed.
  const std::u16string text = Quillon::Platform::Utf8ToUtf16(bytes.str());
  for (auto _ : state) {
    auto unit = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(text, u"formatting.php");
    benchmark::DoNotOptimize(unit->Ast());
  }
  // Throughput is told in bytes of the file on disk, not in the UTF-16 units the parser reads.
  state.SetBytesProcessed(static_cast<int64_t>(bytes.str().size()) * state.iterations());
}
BENCHMARK(BM_BareParseOfTheEditedFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
