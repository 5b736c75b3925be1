#include <gtest/gtest.h>

#include "model/composer/FolderComposerNodes.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/ComposerTestSupport.h"

namespace {
using namespace Quillon::Testing::ComposerTests;
using Quillon::PHP::Composer::ComposerNodeChangeEventArgs;
using Quillon::PHP::Composer::FolderComposerNodes;
using Quillon::PHP::Composer::PsrRule;
using Quillon::PHP::Composer::VendorFileChangeEventArgs;

constexpr const char* InstalledJson = R"({"packages": [{"name": "acme/x", "version": "1.0.0", "install-path": "../acme/x"}]})";

struct Fixture {
  TempDir dir;
  std::unique_ptr<FolderProject> project;
  std::shared_ptr<FolderComposerNodes> collection;
  std::vector<ComposerNodeChangeEventArgs> changes;
  std::vector<VendorFileChangeEventArgs> vendorFiles;

  void Open() {
    project = std::make_unique<FolderProject>(dir.U16());
    collection = std::make_shared<FolderComposerNodes>(project.get());
    collection->OnComposerNodeChanged().Subscribe([this](const FolderComposerNodes&, const ComposerNodeChangeEventArgs& e) { changes.push_back(e); });
    collection->OnVendorFileChanged().Subscribe([this](const FolderComposerNodes&, const VendorFileChangeEventArgs& e) { vendorFiles.push_back(e); });
    collection->Initialize();
  }
  bool IsVendor(const std::string& relative) {
    std::u16string installed, vendor;
    return collection->IsVendorFile(dir.U16(relative), installed, vendor);
  }
};

TEST(FolderComposerNodesTest, TheVendorDirOfTheConfigDecidesWhatIsAVendorFile) {
  Fixture f;
  f.dir.Write("composer.json", R"({"config": {"vendor-dir": "lib"}})");
  f.dir.Write("lib/acme/x/src/A.php", "<?php");
  f.dir.Write("vendor/acme/x/src/A.php", "<?php");
  f.Open();
  EXPECT_TRUE(f.IsVendor("lib/acme/x/src/A.php"));
  EXPECT_FALSE(f.IsVendor("vendor/acme/x/src/A.php"));
  // A null vendor-dir is the default folder.
  f.dir.Write("composer.json", R"({"config": {"vendor-dir": null}})");
  f.collection->TryHandle(f.dir.U16("composer.json"), true);
  EXPECT_TRUE(f.IsVendor("vendor/acme/x/src/A.php"));
  EXPECT_FALSE(f.IsVendor("lib/acme/x/src/A.php"));
}

TEST(FolderComposerNodesTest, DiscoverySearchesTheRootAndFourLevelsBelowIt) {
  Fixture four;
  four.dir.Write("a/b/c/d/composer.json", "{}");
  four.Open();
  EXPECT_TRUE(four.IsVendor("a/b/c/d/vendor/p/q/F.php"));
  Fixture five;
  five.dir.Write("a/b/c/d/e/composer.json", "{}");
  five.Open();
  EXPECT_FALSE(five.IsVendor("a/b/c/d/e/vendor/p/F.php"));
}

TEST(FolderComposerNodesTest, LoaderFilesAreTheUsersAndInstalledJsonReloadsTheList) {
  Fixture f;
  f.dir.Write("composer.json", "{}");
  f.Open();
  EXPECT_TRUE(f.collection->Nodes().empty());
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/composer/autoload_real.php"), true));
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/composer/installed.php"), true));
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/.phpstorm.meta.php"), true));
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/_laravel_idea/x.php"), true));
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("src/A.php"), true));
  f.dir.Write("vendor/composer/installed.json", InstalledJson);
  EXPECT_TRUE(f.collection->TryHandle(u"file://" + f.dir.U16("vendor/composer/installed.json"), true));
  ASSERT_EQ(f.collection->Nodes().size(), 1u);
  ASSERT_EQ(f.changes.size(), 1u);
  EXPECT_EQ(f.changes[0].Old, nullptr);
  EXPECT_EQ(f.changes[0].New, f.collection->Nodes()[0]);
  EXPECT_GT(f.collection->LastVendorChange(), std::chrono::system_clock::now() - std::chrono::seconds(10));
  // Any other vendor file is a package file, passed on as it was reported.
  EXPECT_TRUE(f.collection->TryHandle(f.dir.U16("vendor/acme/x/src/A.php"), true));
  ASSERT_EQ(f.vendorFiles.size(), 2u);
  EXPECT_EQ(f.vendorFiles[1].PathOrUri, f.dir.U16("vendor/acme/x/src/A.php"));
  EXPECT_EQ(f.vendorFiles[1].Node, f.collection->Nodes()[0]);
}

TEST(FolderComposerNodesTest, TheRootsListIsLoadedOnInitializeAndABareArrayIsItsPackages) {
  Fixture f;
  f.dir.Write("composer.json", "{}");
  f.dir.Write("vendor/composer/installed.json", R"([{"name": "old/form", "version": "1.0.0"}])");
  f.Open();
  ASSERT_EQ(f.collection->Nodes().size(), 1u);
  const auto& packages = f.collection->Nodes()[0]->Installed()->Packages;
  ASSERT_TRUE(packages && packages->size() == 1);
  EXPECT_EQ((*packages)[0]->Name, u"old/form");
  EXPECT_TRUE(f.collection->HasLoadedPackages());
}

TEST(FolderComposerNodesTest, AnInstalledJsonTouchedWithoutANewerTimeRaisesNothing) {
  Fixture f;
  f.dir.Write("composer.json", "{}");
  f.dir.Write("vendor/composer/installed.json", InstalledJson);
  f.Open();
  ASSERT_EQ(f.changes.size(), 1u);
  auto first = f.collection->Nodes()[0];
  const auto path = f.dir.Path() / "vendor/composer/installed.json";
  const auto time = fs::last_write_time(path);
  f.dir.Write("vendor/composer/installed.json", R"({"packages": []})");
  fs::last_write_time(path, time);
  f.collection->TryHandle(f.dir.U16("vendor/composer/installed.json"), true);
  EXPECT_EQ(f.changes.size(), 1u);
  fs::last_write_time(path, time + std::chrono::seconds(5));
  f.collection->TryHandle(f.dir.U16("vendor/composer/installed.json"), true);
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes[1].Old, first);
  EXPECT_TRUE(first->IsDisposed());
  EXPECT_TRUE(f.changes[1].New->Installed()->Packages->empty());
  fs::remove(path);
  f.collection->TryHandle(f.dir.U16("vendor/composer/installed.json"), true);
  ASSERT_EQ(f.changes.size(), 3u);
  EXPECT_EQ(f.changes[2].New, nullptr);
  EXPECT_TRUE(f.collection->Nodes().empty());
}

TEST(FolderComposerNodesTest, FilesOfALinkedPackageAreTheUsers) {
  Fixture f;
  f.dir.Write("composer.json", "{}");
  f.dir.Write("elsewhere/tools/src/T.php", "<?php");
  f.dir.Write("vendor/acme/real/src/R.php", "<?php");
  fs::create_symlink(f.dir.Path() / "elsewhere/tools", f.dir.Path() / "vendor/acme/tools");
  f.Open();
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/acme/tools/src/T.php"), true));
  EXPECT_TRUE(f.collection->TryHandle(f.dir.U16("vendor/acme/real/src/R.php"), true));
}

TEST(FolderComposerNodesTest, ComposerCachePathsAreEightLowerCaseHexDigits) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"/p/vendor/composer/0a1b2c3d/src/x.php", true}, {u"C:\\p\\vendor\\composer\\1f2e3d4c", true},
      {u"/p/vendor/composer/0A1B2C3D/x.php", false},    {u"/p/vendor/composer/0a1b2c3/x.php", false},
      {u"/p/vendor/composer/0a1b2c3g/x.php", false},    {u"/p/Vendor/composer/0a1b2c3d/x.php", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(FolderComposerNodes::IsComposerCachePath(path), expected) << Quillon::Platform::Utf16ToUtf8(path);
}

TEST(FolderComposerNodesTest, TheNearestComposerJsonDecidesThePsrRuleEvenWithoutRules) {
  Fixture f;
  f.dir.Write("composer.json", R"({"autoload": {"psr-4": {"App\\": "src/"}}, "autoload-dev": {"psr-4": {"Tests\\": "tests/"}}})");
  f.dir.Write("src/Sub/composer.json", "{}");
  f.Open();
  f.IsVendor("src/A.php");  // discovers the root's composer.json
  std::u16string directory;
  PsrRule rule;
  ASSERT_TRUE(f.collection->TryGetPsrRule(u"file://" + f.dir.U16("src/Models/User.php"), directory, rule));
  EXPECT_EQ(directory, f.dir.U16());
  EXPECT_EQ(rule.Prefix, u"App\\");
  ASSERT_TRUE(f.collection->TryGetPsrRule(f.dir.U16("tests/UserTest.php"), directory, rule));
  EXPECT_EQ(rule.Prefix, u"Tests\\");
  EXPECT_FALSE(f.collection->TryGetPsrRule(f.dir.U16("bin/tool.php"), directory, rule));
  ASSERT_TRUE(f.collection->TryGetPsrRule(f.dir.U16("src/Sub/Thing.php"), directory, rule));
  // Once the nested composer.json is registered it shadows the root's rule.
  f.collection->TryHandle(f.dir.U16("src/Sub/composer.json"), true);
  EXPECT_FALSE(f.collection->TryGetPsrRule(f.dir.U16("src/Sub/Thing.php"), directory, rule));
  // Deleting it removes the entry again.
  fs::remove(f.dir.Path() / "src/Sub/composer.json");
  f.collection->TryHandle(f.dir.U16("src/Sub/composer.json"), true);
  EXPECT_TRUE(f.collection->TryGetPsrRule(f.dir.U16("src/Sub/Thing.php"), directory, rule));
}

TEST(FolderComposerNodesTest, AnUnreadableComposerJsonIsLoggedAndGivesNoEntry) {
  Fixture f;
  f.dir.Write("composer.json", "{\"config\": ");
  f.Open();
  EXPECT_FALSE(f.IsVendor("vendor/a/b/c.php"));
  EXPECT_EQ(f.collection->GetComposerJson(f.dir.U16()), nullptr);
  EXPECT_TRUE(f.project->logger.Contains(u"Parsing '" + f.dir.U16("composer.json") + u"' errored: ", 1));
}

TEST(FolderComposerNodesTest, ForceRefreshAnnouncesEveryListAgainAndTurnsTheOnlineCheckOff) {
  Fixture f;
  f.dir.Write("composer.json", "{}");
  f.dir.Write("vendor/composer/installed.json", InstalledJson);
  f.Open();
  f.collection->ForceRefresh();
  ASSERT_EQ(f.changes.size(), 2u);
  EXPECT_EQ(f.changes[1].Old, f.changes[1].New);
  EXPECT_FALSE(Quillon::PHP::Composer::ComposerReferencesSetup::Online.load());
  Quillon::PHP::Composer::ComposerReferencesSetup::Online.store(true);
  f.collection->Dispose();
  EXPECT_TRUE(f.changes[1].New->IsDisposed());
  EXPECT_FALSE(f.collection->TryHandle(f.dir.U16("vendor/a/b/c.php"), true));
}

TEST(FolderComposerNodesTest, InstallPathsInsideTheUsersFoldersButOutsideVendorAreNotRead) {
  Fixture f;
  f.Open();
  const std::u16string vendor = f.dir.U16("vendor");
  EXPECT_TRUE(FolderComposerNodes::IsInstallPathIgnored(*f.project, vendor, f.dir.U16("vendor/a/b")));
  EXPECT_FALSE(FolderComposerNodes::IsInstallPathIgnored(*f.project, vendor, f.dir.U16("packages/a")));
  EXPECT_TRUE(FolderComposerNodes::IsInstallPathIgnored(*f.project, vendor, u"/somewhere/else/a"));
  EXPECT_TRUE(FolderComposerNodes::IsPackageIgnored(u"phpstan", u"php-8-stubs"));
  EXPECT_FALSE(FolderComposerNodes::IsPackageIgnored(u"PHPStan", u"php-8-stubs"));
}

}  // namespace
