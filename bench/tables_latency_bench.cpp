// Look-ups in a project's tables with references: a project holding
// WordPress whose references are the root library of the default books and
// 50 synthetic package libraries. Sixteen readers ask GetClass, GetFunction
// and GetConstant, alone and then while one writer keeps updating files;
// each run reports the p50 and p99 latency of one look-up in nanoseconds.
// A second pair reads a synthetic core-sized book: inflating it alone, and
// inflating, reading and building its library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/contracts/Providers.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "parser/ParsedFileUnit.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "SyntheticBook.h"

namespace {

using namespace Quillon;
using namespace Quillon::PHP;
namespace ProjectNs = PHP::Nodes::Project;
namespace Model = PHP::Manual::Model;

// Hands out the one list it was built with: References returns a copy of the vector, whose
// elements still share the same libraries. Nothing here raises changed_, so the references stay as
// they are for the whole run.
class FixedReferences final : public Nodes::Providers::IProjectReferences {
 public:
  explicit FixedReferences(std::vector<std::shared_ptr<const ProjectNs::IReference>> references) : references_(std::move(references)) {}
  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override { return references_; }
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

 private:
  std::vector<std::shared_ptr<const ProjectNs::IReference>> references_;
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&> changed_;
};

// The project under test. ResolveReferences wraps whatever Provider holds at the time of the call,
// even null, so Provider has to be assigned before the project is used.
class BenchProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"bench"; }
  std::u16string ProjectDir() const override { return u"/usr/share/wordpress"; }
  std::shared_ptr<FixedReferences> Provider;
  std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> ResolveReferences() const override { return {Provider}; }
};

using SyntheticBooks::SyntheticBook;

struct Fixture {
  BenchProject Project;
  std::vector<Testing::ParsedFile> Files;
  std::vector<Syntax::QualifiedName> Classes, Functions, Constants;

  // Builds everything the readers and the writer use, in a fixed order: reference libraries,
  // Provider, then the corpus, then the names to look up.
  Fixture() {
    std::vector<std::shared_ptr<const ProjectNs::IReference>> references;
    std::vector<std::u16string> books = Nodes::Builtin::ManualNodes::DefaultStubs();
    references.push_back(Nodes::Builtin::LibraryNodesProvider::Instance().GetNodeForBooks(&books, u"en"));
    // The prefixes run from Pkg0 to Pkg49, so the look-up names below that begin with Pkg3, Pkg7
    // and Pkg42 fall in this range. Lowering the count to 42 or less would leave the Pkg42 name
    // without its library.
    for (int p = 0; p < 50; ++p) {
      auto content = SyntheticBook(u"Pkg" + Platform::Utf8ToUtf16(std::to_string(p)), 100, 40, 10, 50);
      references.push_back(Nodes::Library::LibraryNodeFromContent::Create(content, u"pkg", u"en"));
    }
    Project.Provider = std::make_shared<FixedReferences>(std::move(references));
    const Testing::WordPressCorpus& corpus = Testing::WordPressTexts();
    for (size_t i = 0; i < corpus.texts.size(); ++i) {
      // Each parsed file is kept even when it yields no node, because the writer goes through
      // Files again and repeats the null check itself.
      Files.push_back(Testing::ParseFile(corpus.texts[i], &Project, Platform::Utf8ToUtf16(corpus.paths[i])));
      if (auto* node = Nodes::Ast::GlobalCodeNode::GetNode(Files.back().unit->Ast()))
        Project.UpdateNode(ProjectNs::FileNodePtr(Files.back().unit, node), u"", ProjectNs::ContainerUpdateFlags::None);
    }
    // Each of the three lists mixes names from different sources and ends with one meant to be
    // found nowhere, so the cost of a miss is sampled too.
    for (auto text : {u"WP_Query", u"DateTime", u"Pkg7\\Klass3", u"wpdb", u"ArrayObject", u"NoSuchClass"})
      Classes.push_back(Syntax::QualifiedName::Parse(text, false));
    for (auto text : {u"add_action", u"strlen", u"Pkg42_function_17", u"curl_init", u"wp_insert_post", u"no_such_function"})
      Functions.push_back(Syntax::QualifiedName::Parse(text, false));
    for (auto text : {u"ABSPATH", u"PHP_EOL", u"Pkg3_CONSTANT_9", u"E_ALL", u"NO_SUCH_CONSTANT"})
      Constants.push_back(Syntax::QualifiedName::Parse(text, false));
  }
};

// Built on the first call and shared by both reader benchmarks, so the costly load happens once.
// It is never deleted, which avoids tearing the project down at exit.
Fixture& TheFixture() {
  static auto* fixture = new Fixture();
  return *fixture;
}

void RunReaders(benchmark::State& state, bool withWriter) {
  // This check must come before the fixture is used: with no files, the writer's index would be
  // taken modulo zero.
  if (Testing::WordPressTexts().texts.empty()) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  Fixture& f = TheFixture();
  // Fetched once, outside the loop; all readers go through this same object, also while the writer
  // updates the project.
  auto tables = f.Project.Tables();
  constexpr int kReaders = 16;
  constexpr int kPerReader = 20000;
  for (auto _ : state) {
    // Declared before the writer so that it is destroyed after the writer thread has been joined.
    std::atomic<bool> stop{false};
    std::jthread writer;
    if (withWriter)
      writer = std::jthread([&] {
        size_t i = 0;
        while (!stop.load()) {
          auto& file = f.Files[i++ % f.Files.size()];
          if (auto* node = Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast()))
            f.Project.UpdateNode(ProjectNs::FileNodePtr(file.unit, node), u"", ProjectNs::ContainerUpdateFlags::None);
        }
      });
    // One vector per reader, so recording a sample needs no lock.
    std::vector<std::vector<int64_t>> samples(kReaders);
    {
      // The inner block is what waits for the readers: leaving it destroys the jthreads, which
      // joins them, so the samples are complete before they are merged.
      std::vector<std::jthread> readers;
      for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
          auto& out = samples[static_cast<size_t>(r)];
          out.reserve(kPerReader);
          for (int i = 0; i < kPerReader; ++i) {
            auto start = std::chrono::steady_clock::now();
            // The kind of look-up rotates with i, and adding r makes readers start at different
            // names. With six classes, reader 0 takes i = 0, 3, 6 and so alternates between
            // entries 0 and 3, while reader 1 alternates between 1 and 4; together the readers
            // cover the list. With five constants, each reader reaches them all.
            switch (i % 3) {
              case 0: benchmark::DoNotOptimize(tables->GetClass(f.Classes[static_cast<size_t>(i + r) % f.Classes.size()])); break;
              case 1: benchmark::DoNotOptimize(tables->GetFunction(f.Functions[static_cast<size_t>(i + r) % f.Functions.size()])); break;
              default: benchmark::DoNotOptimize(tables->GetConstant(f.Constants[static_cast<size_t>(i + r) % f.Constants.size()])); break;
            }
            // The clock is read before push_back runs, so storing the sample is not part of it;
            // the switch and the clock's own cost are.
            out.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
          }
        });
    }
    // The writer watches this flag and not the jthread's stop token, so without this store the
    // join at the end of the iteration would never return.
    stop.store(true);
    std::vector<int64_t> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // 16 readers with 20000 samples each give 320000, so p50 is element 160000 and p99 element
    // 316800 of the sorted list. Each iteration overwrites both counters, so the last one is
    // reported.
    state.counters["p50_ns"] = static_cast<double>(all[all.size() / 2]);
    state.counters["p99_ns"] = static_cast<double>(all[all.size() * 99 / 100]);
  }
}

void BM_TablesReadersOnly(benchmark::State& state) { RunReaders(state, false); }
void BM_TablesReadersWithWriter(benchmark::State& state) { RunReaders(state, true); }
// Real time is used because the look-ups run on other threads, which the main thread's processor
// time would miss. That time also covers starting the threads and sorting the samples; the latency
// figures are the counters.
BENCHMARK(BM_TablesReadersOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TablesReadersWithWriter)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The compressed book is made once, on the first call, and kept for the life of the process. Both
// benchmarks call this before their loops, so making it is not timed.
const std::vector<uint8_t>& CoreSizedBook() {
  static const auto* gz = [] {
    auto content = SyntheticBook(u"core", 3000, 300, 10, 4000);
    std::string json = PHP::Manual::ContentJsonContext::ToJson(content);
    return new std::vector<uint8_t>(Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size())));
  }();
  return *gz;
}

// The baseline for the next benchmark: subtracting it leaves the cost of reading the JSON and
// building the library.
void BM_CoreBookInflateOnly(benchmark::State& state) {
  const auto& gz = CoreSizedBook();
  for (auto _ : state) benchmark::DoNotOptimize(Platform::GzipDecompress(gz));
}
void BM_CoreBookReadAndBuild(benchmark::State& state) {
  const auto& gz = CoreSizedBook();
  for (auto _ : state) {
    // As the server reads a book: inflated whole, then read from memory.
    const auto json = Platform::GzipDecompress(gz);
    // The view points into json without copying, so json has to stay alive while it is read.
    auto content = PHP::Manual::ContentJsonContext::ReadContent(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
    benchmark::DoNotOptimize(Nodes::Library::LibraryNodeFromContent::Create(*content, u"core", u"en"));
  }
}
BENCHMARK(BM_CoreBookInflateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreBookReadAndBuild)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
