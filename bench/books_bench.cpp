// Cold reading of the embedded manual books: the core book alone and the 60
// books the server loads by default, on all cores and on one, beside only
// inflating the same books; and the library the provider builds of them
// (GetNodeForBooks: read in parallel, merged, made into nodes). Reports the
// memory the read records or the library keep (retained) and the most held
// while reading (peak), counted by the global allocation functions below.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "platform/Zlib.h"
#include "SyntheticBook.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
// Only the rows that report memory count it: on many threads every count
// is a write to the same two words, which the server never pays.
std::atomic<bool> g_counting{false};

void* Track(void* p) {
  if (!p) throw std::bad_alloc();
  if (!g_counting.load(std::memory_order_relaxed)) return p;
  int64_t size = static_cast<int64_t>(malloc_usable_size(p));
  int64_t live = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void Untrack(void* p) {
  if (!p) return;
  if (g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(size_t n) { return Track(std::malloc(n ? n : 1)); }
void* operator new[](size_t n) { return Track(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Untrack(p); }
void operator delete[](void* p) noexcept { Untrack(p); }
void operator delete(void* p, size_t) noexcept { Untrack(p); }
void operator delete[](void* p, size_t) noexcept { Untrack(p); }

namespace {

using Quillon::PHP::Manual::ManualProvider;
using Quillon::PHP::Manual::Model::Content;

// The books a server loads when its settings name none.
constexpr std::u16string_view kDefaultBooks[] = {
    u"default", u"bc", u"ctype", u"mail", u"fpm", u"apache", u"dba", u"calendar", u"curl", u"dom",
    u"exif", u"ffi", u"fileinfo", u"filesystem", u"filter", u"ftp", u"gettext", u"hash", u"hrtime", u"iconv",
    u"image", u"imap", u"info", u"intl", u"json", u"ldap", u"libxml", u"mbstring", u"mcrypt", u"mysql",
    u"mysqli", u"network", u"openssl", u"password", u"pcre", u"pdo", u"pdo-mysql", u"phar", u"random", u"readline",
    u"reflection", u"spl", u"session", u"simplexml", u"soap", u"sockets", u"sodium", u"sqlite3", u"sqlsrv", u"stream",
    u"tokenizer", u"url", u"uri", u"xlswriter", u"xml", u"xmlreader", u"xmlwriter", u"xsl", u"zip", u"zlib"};
static_assert(std::size(kDefaultBooks) == 60);

int Threads(const benchmark::State& state) {
  return state.range(0) == 0 ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                             : static_cast<int>(state.range(0));
}

// Runs work(i) for every index below count on the given number of threads.
template <class Work>
void ForEach(size_t count, int threads, Work work) {
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
}

size_t InflateOnly(std::u16string_view book) {
  auto stream = ManualProvider::GetManualJsonStream(book);
  static thread_local std::vector<uint8_t> buffer(1 << 16);
  size_t total = 0;
  for (size_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;) total += n;
  return total;
}

void Report(benchmark::State& state, int64_t retained, int64_t peak, size_t jsonBytes) {
  state.counters["retained_MB"] = static_cast<double>(retained) / (1 << 20);
  state.counters["peak_MB"] = static_cast<double>(peak) / (1 << 20);
  state.counters["json_MB"] = static_cast<double>(jsonBytes) / (1 << 20);
}

// Times load() (what it returns is what the books keep) and counts the
// memory it keeps and the most it held; the result is released untimed.
template <class Load>
void TimeLoads(benchmark::State& state, std::span<const std::u16string_view> books, Load load) {
  size_t jsonBytes = 0;
  for (auto book : books) jsonBytes += InflateOnly(book);
  g_counting.store(true);
  int64_t retained = 0, peak = 0;
  for (auto _ : state) {
    int64_t before = g_live.load();
    g_peak.store(before);
    auto kept = load();
    retained = g_live.load() - before;
    peak = g_peak.load() - before;
    benchmark::DoNotOptimize(kept);
    state.PauseTiming();
    kept = {};
    state.ResumeTiming();
  }
  g_counting.store(false);
  Report(state, retained, peak, jsonBytes);
}

void LoadBooks(benchmark::State& state, std::span<const std::u16string_view> books) {
  int threads = Threads(state);
  TimeLoads(state, books, [&] {
    std::vector<std::shared_ptr<Content>> read(books.size());
    ForEach(books.size(), threads, [&](size_t i) { read[i] = ManualProvider::GetManual(books[i]); });
    return read;
  });
}

void InflateBooks(benchmark::State& state, std::span<const std::u16string_view> books) {
  int threads = Threads(state);
  for (auto _ : state) {
    std::atomic<size_t> total{0};
    ForEach(books.size(), threads, [&](size_t i) { total += InflateOnly(books[i]); });
    benchmark::DoNotOptimize(total.load());
  }
}

// The provider reads the books on the thread pool; one core is a pool of one.
void NodeForBooks(benchmark::State& state, std::span<const std::u16string_view> books) {
  std::optional<tbb::global_control> oneCore;
  if (state.range(0) == 1) oneCore.emplace(tbb::global_control::max_allowed_parallelism, 1);
  const std::vector<std::u16string> names(books.begin(), books.end());
  auto& provider = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance();
  TimeLoads(state, books, [&] { return provider.GetNodeForBooks(&names, u"en"); });
}

const std::u16string_view kCore[] = {u"default"};

void BM_LoadCoreBook(benchmark::State& state) { LoadBooks(state, kCore); }
void BM_InflateCoreBook(benchmark::State& state) { InflateBooks(state, kCore); }
void BM_LoadDefaultBooks(benchmark::State& state) { LoadBooks(state, kDefaultBooks); }
void BM_InflateDefaultBooks(benchmark::State& state) { InflateBooks(state, kDefaultBooks); }
void BM_NodeForCoreBook(benchmark::State& state) { NodeForBooks(state, kCore); }
void BM_NodeForDefaultBooks(benchmark::State& state) { NodeForBooks(state, kDefaultBooks); }
// The library of the default books with every node made (all enumerated):
// what the library holds at most.
void BM_NodeForDefaultBooksAllMade(benchmark::State& state) {
  const std::vector<std::u16string> names(std::begin(kDefaultBooks), std::end(kDefaultBooks));
  auto& provider = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance();
  TimeLoads(state, kDefaultBooks, [&] {
    auto library = provider.GetNodeForBooks(&names, u"en");
    size_t nodes = 0;
    for (const auto& f : library->Functions()) nodes += f != nullptr;
    for (const auto& t : library->Types()) nodes += t->Methods().size();
    for (const auto& c : library->Constants()) nodes += c != nullptr;
    benchmark::DoNotOptimize(nodes);
    return library;
  });
}

// A made-up book the size of the core one (3,000 functions, 300 classes of
// ten methods, 4,000 constants): inflating it alone, reading its records
// (as the server does, and by the streaming reader),
// building its library from records read beforehand (the records and the
// library released untimed), both together (all released in the time), and
// the build followed by the first look-ups of a function, a class and a method.
const std::vector<uint8_t>& CoreSizedBook() {
  static const auto* gz = [] {
    auto content = SyntheticBooks::SyntheticBook(u"core", 3000, 300, 10, 4000);
    std::string json = Quillon::PHP::Manual::ContentJsonContext::ToJson(content);
    return new std::vector<uint8_t>(Quillon::Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
  }();
  return *gz;
}

// As the server reads a book: inflated whole into text of its stated
// length and read from memory, its chunks read while the rest inflates.
std::shared_ptr<Content> ReadCoreSized() { return ManualProvider::ReadManual(CoreSizedBook()); }
// By the streaming reader while it is inflated, which takes what the other does not.
std::shared_ptr<Content> ReadCoreSizedStreamed() {
  Quillon::Platform::InflateStream stream(Quillon::Platform::ZlibFormat::Gzip, std::span(CoreSizedBook()));
  return Quillon::PHP::Manual::ContentJsonContext::ReadContent(
      [&](char* buffer, size_t count) { return stream.Read(reinterpret_cast<uint8_t*>(buffer), count); });
}

using Quillon::PHP::Nodes::Library::LibraryNodeFromContent;

void BM_CoreSizedInflate(benchmark::State& state) {
  size_t inflated = 0;
  for (auto _ : state) {
    auto json = Quillon::Platform::GzipDecompress(CoreSizedBook());
    inflated = json.size();
    benchmark::DoNotOptimize(json);
  }
  // How far the book shrinks: the inflating time follows it.
  state.counters["json_MB"] = static_cast<double>(inflated) / (1 << 20);
  state.counters["ratio"] = static_cast<double>(inflated) / static_cast<double>(CoreSizedBook().size());
}
void BM_CoreSizedRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadCoreSized());
}
void BM_CoreSizedReadStreamed(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadCoreSizedStreamed());
}
void BM_CoreSizedBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto content = ReadCoreSized();
    state.ResumeTiming();
    auto library = LibraryNodeFromContent::Create(*content, u"core", u"en");
    benchmark::DoNotOptimize(library);
    state.PauseTiming();
    content.reset();
    library.reset();
    state.ResumeTiming();
  }
}
void BM_CoreSizedReadAndBuild(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LibraryNodeFromContent::Create(*ReadCoreSized(), u"core", u"en"));
}
void BM_CoreSizedBuildAndFirstLookUps(benchmark::State& state) {
  const auto function = Quillon::PHP::Syntax::QualifiedName::Parse(u"core_function_1500", false);
  const auto klass = Quillon::PHP::Syntax::QualifiedName::Parse(u"core\\Klass150", false);
  const auto method = Quillon::PHP::Syntax::Name(u"method7");
  for (auto _ : state) {
    state.PauseTiming();
    auto content = ReadCoreSized();
    state.ResumeTiming();
    auto library = LibraryNodeFromContent::Create(*content, u"core", u"en");
    benchmark::DoNotOptimize(library->GetFunction(function));
    auto type = library->GetClass(klass);
    benchmark::DoNotOptimize(type ? type->GetMethod(method, nullptr) : nullptr);
    state.PauseTiming();
    content.reset();
    library.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CoreSizedInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreSizedRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreSizedReadStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreSizedBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreSizedReadAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreSizedBuildAndFirstLookUps)->Unit(benchmark::kMillisecond);

// Argument: threads, 0 for every core.
BENCHMARK(BM_LoadCoreBook)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateCoreBook)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDefaultBooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InflateDefaultBooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeForCoreBook)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeForDefaultBooks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NodeForDefaultBooksAllMade)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
