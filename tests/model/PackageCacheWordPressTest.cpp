// WordPress read as one Composer package, stored in the package cache and
// loaded back: what is stored comes back whole, and loads running side by
// side (as the packages of several workspaces do) share nothing they free.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "model/ComposerTestSupport.h"
#include "model/composer/ComposerPackageProject.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "platform/Utf.h"

namespace {
using namespace Quillon::PHP;
using namespace Quillon::Testing::ComposerTests;
namespace fs = std::filesystem;

// The tests run against an installed copy and are skipped where there is none.
const fs::path WordPress = "/usr/share/wordpress";

class Owner final : public Nodes::Project::Containers::ProjectContainer {
 public:
  // Disposing here, while this class still exists, lets virtual calls reach the overrides below;
  // from the base destructor they no longer would.
  ~Owner() override { Dispose(); }
  std::u16string ProjectName() const override { return u"owner"; }
  std::u16string ProjectDir() const override { return u"/nonexistent-owner-project"; }
  bool EnableFileSystemWatcher() const override { return false; }
};

// The order of members matters. The previous cache root is read before the constructor body
// replaces it, and the destructor body puts it back before the temporary folder, the first member,
// is destroyed last.
struct WordPressPackage {
  TempDir cache;
  std::u16string previousRoot = Nodes::Builtin::LibraryNodesProvider::PackageCacheRoot();
  Owner owner;
  // WordPress sits in /usr/share, which plays the vendor folder.
  Composer::ComposerNodePtr node = std::make_shared<Composer::ComposerNode>(
      u"/usr/share/composer/installed.json", u"/usr/share", std::chrono::system_clock::now(),
      std::make_shared<Composer::ComposerJsonModel>());
  // The install path is relative to the folder that holds installed.json: from
  // /usr/share/composer, "../wordpress" leads to /usr/share/wordpress.
  std::shared_ptr<Composer::PackageModel> model = [] {
    auto package = std::make_shared<Composer::PackageModel>();
    package->Name = u"wordpress/wordpress";
    package->InstallPath = u"../wordpress";
    package->Version = u"6.1.1";
    package->Dist = Composer::DistModel{u"zip"};
    return package;
  }();
  WordPressPackage() { Nodes::Builtin::LibraryNodesProvider::SetPackageCacheRoot(cache.U16()); }
  ~WordPressPackage() { Nodes::Builtin::LibraryNodesProvider::SetPackageCacheRoot(previousRoot); }
  // Each call makes a new project, but they share the node, the model and a plain pointer to the
  // owner, so this fixture must outlive them.
  std::shared_ptr<Composer::ComposerPackageProject> Make() {
    return std::make_shared<Composer::ComposerPackageProject>(&owner, node, model);
  }
  // Without a cache path, or when the file can't be opened, the result is an empty string.
  std::string StoredBytes() const {
    auto path = Nodes::Builtin::LibraryNodesProvider::PackageCachePath(u"wordpress/wordpress", u"6.1.1");
    std::ifstream in(Quillon::Platform::Utf16ToUtf8(path.value_or(u"")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Each declaration by kind and name, counted: duplicates count each. The
// functions marked ignored (an ignore tag, a polyfill of a function the
// references declare) are never stored; they are counted apart.
std::map<std::u16string, int> Declarations(const Composer::ComposerPackageProject& package, int* ignored = nullptr) {
  // The one-letter prefix keeps a function, a type and a constant of the same name apart.
  std::map<std::u16string, int> names;
  for (const auto& function : package.Functions()) {
    if (!function) continue;
    if (Nodes::HasAnyFlag(function->Kind(), Nodes::NodeKind::IsIgnored)) {
      // The counter is only added to, so the caller sets it to zero first.
      if (ignored) ++*ignored;
      continue;
    }
    ++names[u"f " + function->QualifiedName().ToString()];
  }
  for (const auto& type : package.Types())
    if (type) ++names[u"t " + type->QualifiedName().ToString()];
  for (const auto& constant : package.Constants())
    if (constant) ++names[u"c " + constant->QualifiedName().ToString()];
  return names;
}

TEST(PackageCacheWordPressTest, WhatIsStoredIsReadBackWholeAndTheStoreIsTheSameFromRunToRun) {
  if (!fs::is_directory(WordPress / "wp-includes")) GTEST_SKIP() << "/usr/share/wordpress is not installed";
  WordPressPackage setup;
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  std::map<std::u16string, int> parsedNames;
  std::string firstStore;
  int ignored = 0;
  size_t stored = 0;
  // Each run parses the package afresh and stores it under the same name and version. The bytes of
  // the first store are kept in memory to compare with those of the second.
  for (int run = 0; run < 2; ++run) {
    auto parsed = setup.Make();
    parsed->ReadFiles(provider, {});
    if (!parsed->TrySerializeAstToContentModel()) GTEST_SKIP() << "the package is not cacheable here";
    ASSERT_TRUE(provider.TryCacheStub(u"wordpress/wordpress", u"6.1.1", parsed->CachedContent().get()));
    if (run == 0) {
      // Names and counts are copied out before the project is disposed of, so they can be used
      // after the loop.
      parsedNames = Declarations(*parsed, &ignored);
      const auto& content = *parsed->CachedContent();
      stored = content.Functions.size() + content.Types.size() + content.Constants.size();
      firstStore = setup.StoredBytes();
    } else {
      EXPECT_TRUE(setup.StoredBytes() == firstStore) << "the second store differs from the first";
    }
    parsed->Dispose();
  }
  int total = 0;
  for (const auto& [name, count] : parsedNames) total += count;
  // The floor keeps a parse that found next to nothing from passing the comparisons below.
  ASSERT_GT(total, 4000);
  // Duplicates count on both sides and ignored functions on neither, so the two sums must match
  // exactly.
  EXPECT_EQ(static_cast<size_t>(total), stored);
  // WordPress marks its private helpers ignored; they are few.
  EXPECT_LT(ignored, total / 20);

  // Loads side by side, each freed while others still load.
  std::vector<std::map<std::u16string, int>> loaded(6);
  // Each thread writes only its own element of a vector that is never resized, so no lock is
  // needed around the results.
  std::vector<std::thread> threads;
  for (size_t t = 0; t < loaded.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        auto cached = setup.Make();
        // A miss in the first round leaves this thread's map empty, and the comparison of totals
        // after the join reports it.
        if (!cached->TryGetComposerPackageFromCache(provider)) return;
        loaded[t] = Declarations(*cached);
        cached->Dispose();
      }
    });
  // Joining comes first, because the results are read next and the threads use the fixture, which
  // ends with this test.
  for (auto& thread : threads) thread.join();
  for (const auto& names : loaded) {
    int read = 0;
    for (const auto& [name, count] : names) read += count;
    // The loop below walks the stored names only. A name that was read back but never stored shows
    // up here, in the sum.
    EXPECT_EQ(read, total);
    std::string differences;
    int shown = 0;
    for (const auto& [name, count] : parsedNames) {
      // A name is listed when it is missing or its count differs, for example stored 2, read back
      // 1. The counter is raised only for such names, which stops the list at twenty.
      auto it = names.find(name);
      if ((it == names.end() || it->second != count) && shown++ < 20)
        differences += Quillon::Platform::Utf16ToUtf8(name) + ": stored " + std::to_string(count) + ", read back " +
                       std::to_string(it == names.end() ? 0 : it->second) + "\n";
    }
    EXPECT_EQ(differences, "");
  }
}

}  // namespace
