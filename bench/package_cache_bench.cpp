// WordPress read as one Composer package: parsing its files against loading
// the same package back from the package cache. Goals: loading from the
// cache takes at most a fifth of the parse, and the cache file holds at most
// 200 bytes per declaration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "model/composer/ComposerPackageProject.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "platform/Utf.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUILLON_COUNT_FROM_HERE() \
  do {                             \
    CALLGRIND_START_INSTRUMENTATION; \
    CALLGRIND_ZERO_STATS;          \
  } while (false)
#define QUILLON_COUNT_UP_TO_HERE(what) CALLGRIND_DUMP_STATS_AT(what)
#else
#define QUILLON_COUNT_FROM_HERE()
#define QUILLON_COUNT_UP_TO_HERE(what)
#endif

namespace {
using namespace Quillon::PHP;
namespace fs = std::filesystem;

const fs::path WordPress = "/usr/share/wordpress";

class Owner final : public Nodes::Project::Containers::ProjectContainer {
 public:
  ~Owner() override { Dispose(); }
  std::u16string ProjectName() const override { return u"bench"; }
  std::u16string ProjectDir() const override { return u"/nonexistent-bench-project"; }
  bool EnableFileSystemWatcher() const override { return false; }
};

struct Setup {
  fs::path cache = fs::temp_directory_path() / ("quillon-package-cache-bench-" + std::to_string(::getpid()));
  Owner owner;
  // WordPress sits in /usr/share, which plays the vendor folder.
  Composer::ComposerNodePtr node = std::make_shared<Composer::ComposerNode>(
      u"/usr/share/composer/installed.json", u"/usr/share", std::chrono::system_clock::now(),
      std::make_shared<Composer::ComposerJsonModel>());
  std::shared_ptr<Composer::PackageModel> model = [] {
    auto package = std::make_shared<Composer::PackageModel>();
    package->Name = u"wordpress/wordpress";
    package->InstallPath = u"../wordpress";
    package->Version = u"6.1.1";
    package->Dist = Composer::DistModel{u"zip"};
    return package;
  }();
  Setup() {
    fs::remove_all(cache);
    fs::create_directories(cache);
    Nodes::Builtin::LibraryNodesProvider::SetPackageCacheRoot(Quillon::Platform::Utf8ToUtf16(cache.string()));
    // The package's folder references the default books; they are read once
    // per process, not per parse, so they are read before the clock runs.
    Nodes::Builtin::ManualNodes::GetBookNodes(Nodes::Builtin::ManualNodes::DefaultStubs());
  }
  ~Setup() { fs::remove_all(cache); }
  std::shared_ptr<Composer::ComposerPackageProject> Package() { return std::make_shared<Composer::ComposerPackageProject>(&owner, node, model); }
};

// Called once a package is freed, before the next clock starts. The
// allocator sorts the small blocks freed since its last large request at
// the next one, which would be the load's first: a package's tens of
// thousands of nodes and records freed just before made that milliseconds
// of the load, work that belongs to the freeing (a start that loads its
// packages frees none before). One large request here does it (below the
// size the allocator maps on its own, so the request is served from the
// blocks to be sorted).
void SettleAllocator() {
  void* block = std::malloc(size_t(64) << 10);
  benchmark::DoNotOptimize(block);
  std::free(block);
}

// The functions marked ignored (an ignore tag, a polyfill) are parsed but
// never stored: they are counted apart, so the parsed count and the loaded
// one compare the same declarations.
int64_t Declarations(const Composer::ComposerPackageProject& package, int64_t* ignored = nullptr) {
  int64_t count = 0;
  for (const auto& function : package.Functions()) {
    if (!function) continue;
    if (Nodes::HasAnyFlag(function->Kind(), Nodes::NodeKind::IsIgnored)) {
      if (ignored) ++*ignored;
      continue;
    }
    ++count;
  }
  for (const auto& type : package.Types()) count += type != nullptr;
  for (const auto& constant : package.Constants()) count += constant != nullptr;
  return count;
}

void BM_WordPressParseAgainstCache(benchmark::State& state) {
  if (!fs::is_directory(WordPress)) {
    state.SkipWithError("/usr/share/wordpress is not installed");
    return;
  }
  Setup setup;
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  // Medians: the machine is shared, and one slow run must not decide.
  std::vector<double> parseMs, storeMs, loadMs;
  int64_t declarations = 0, ignoredDeclarations = 0, loadedDeclarations = 0, fileBytes = 0;
  auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
  for (auto _ : state) {
    fs::remove_all(setup.cache);
    fs::create_directories(setup.cache);
    auto parsed = setup.Package();
    // The parse is measured from the same settled state as the loads.
    SettleAllocator();
    auto start = std::chrono::steady_clock::now();
    parsed->ReadFiles(provider, {});
    auto parsedAt = std::chrono::steady_clock::now();
    if (!parsed->TrySerializeAstToContentModel()) {
      // Debian links wp-content to another folder; a package that reads
      // files outside its folder is never cached.
      state.SkipWithError(parsed->IsCacheableVersion() ? "the package could not be serialized" : "the package is not cacheable");
      return;
    }
    if (!provider.TryCacheStub(u"wordpress/wordpress", u"6.1.1", parsed->CachedContent().get())) {
      state.SkipWithError("the package could not be stored");
      return;
    }
    auto storedAt = std::chrono::steady_clock::now();
    ignoredDeclarations = 0;
    declarations = Declarations(*parsed, &ignoredDeclarations);
    parsed->Dispose();
    // A load stands for a later start: the parsed package is gone by then.
    parsed.reset();
    SettleAllocator();
    parseMs.push_back(ms(start, parsedAt));
    storeMs.push_back(ms(parsedAt, storedAt));

    // Several loads of the one stored file per parse: a load is short.
    for (int load = 0; load < 5; ++load) {
      auto cached = setup.Package();
      auto loadStart = std::chrono::steady_clock::now();
      if (!cached->TryGetComposerPackageFromCache(provider)) {
        state.SkipWithError("the package was not found in the cache");
        return;
      }
      loadMs.push_back(ms(loadStart, std::chrono::steady_clock::now()));
      loadedDeclarations = Declarations(*cached);
      cached->Dispose();
      cached.reset();
      SettleAllocator();
    }
    auto path = Nodes::Builtin::LibraryNodesProvider::PackageCachePath(u"wordpress/wordpress", u"6.1.1");
    fileBytes = path ? static_cast<int64_t>(fs::file_size(Quillon::Platform::Utf16ToUtf8(*path))) : 0;
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
  };
  state.counters["parse_ms"] = median(parseMs);
  state.counters["store_ms"] = median(storeMs);
  state.counters["load_ms"] = median(loadMs);
  state.counters["load_over_parse"] = median(loadMs) / median(parseMs);
  state.counters["declarations"] = static_cast<double>(declarations);
  state.counters["ignored_declarations"] = static_cast<double>(ignoredDeclarations);
  state.counters["loaded_declarations"] = static_cast<double>(loadedDeclarations);
  state.counters["cache_bytes"] = static_cast<double>(fileBytes);
  state.counters["bytes_per_declaration"] = declarations ? static_cast<double>(fileBytes) / static_cast<double>(declarations) : 0;
}
BENCHMARK(BM_WordPressParseAgainstCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The load alone, the package parsed and stored once before the clock runs.
// Under callgrind each load's instructions, on all threads, are a part of
// their own ("load"): `--benchmark_filter=Load`, with `--instr-atstart=no`
// for a quick run through the parse.
void BM_WordPressLoadFromCache(benchmark::State& state) {
  if (!fs::is_directory(WordPress)) {
    state.SkipWithError("/usr/share/wordpress is not installed");
    return;
  }
  Setup setup;
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  {
    auto parsed = setup.Package();
    parsed->ReadFiles(provider, {});
    if (!parsed->TrySerializeAstToContentModel() ||
        !provider.TryCacheStub(u"wordpress/wordpress", u"6.1.1", parsed->CachedContent().get())) {
      state.SkipWithError("the package could not be stored");
      return;
    }
    parsed->Dispose();
  }
  SettleAllocator();
  int64_t loadedDeclarations = 0;
  for (auto _ : state) {
    auto cached = setup.Package();
    QUILLON_COUNT_FROM_HERE();
    auto loadStart = std::chrono::steady_clock::now();
    if (!cached->TryGetComposerPackageFromCache(provider)) {
      state.SkipWithError("the package was not found in the cache");
      return;
    }
    QUILLON_COUNT_UP_TO_HERE("load");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count());
    loadedDeclarations = Declarations(*cached);
    cached->Dispose();
    cached.reset();
    SettleAllocator();
  }
  state.counters["loaded_declarations"] = static_cast<double>(loadedDeclarations);
}
BENCHMARK(BM_WordPressLoadFromCache)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
