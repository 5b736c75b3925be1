#include <gtest/gtest.h>

#include "model/composer/ComposerPackageProject.h"
#include "model/ComposerTestSupport.h"
#include "text/Names.h"

namespace {
using namespace Quillon::Testing::ComposerTests;
using Quillon::PHP::Composer::ComposerNode;
using Quillon::PHP::Composer::ComposerPackageProject;
using Quillon::PHP::Composer::PackageModel;
using Quillon::PHP::Composer::PackagesByName;
using Quillon::PHP::Syntax::QualifiedName;

std::shared_ptr<PackageModel> Package(std::u16string name, std::optional<std::u16string> version, std::optional<std::u16string> dist = u"zip",
                                      std::optional<std::u16string> installPath = std::nullopt) {
  auto package = std::make_shared<PackageModel>();
  package->Name = std::move(name);
  package->Version = std::move(version);
  if (dist) package->Dist = Quillon::PHP::Composer::DistModel{dist};
  package->InstallPath = std::move(installPath);
  return package;
}

struct Fixture {
  TempDir dir;
  FolderProject project{dir.U16()};
  std::shared_ptr<ComposerNode> node = std::make_shared<ComposerNode>(
      dir.U16("vendor/composer/installed.json"), dir.U16("vendor"), std::chrono::system_clock::now(),
      std::make_shared<Quillon::PHP::Composer::ComposerJsonModel>());
  std::shared_ptr<ComposerPackageProject> Make(std::shared_ptr<PackageModel> package) {
    return std::make_shared<ComposerPackageProject>(&project, node, std::move(package));
  }
};

QualifiedName Name(std::u16string_view text) { return QualifiedName::Parse(text, true); }

TEST(ComposerPackageProjectTest, OnlyReleasesWithAnArchiveInsideVendorAreCacheable) {
  Fixture f;
  const std::tuple<std::optional<std::u16string>, std::optional<std::u16string>, bool> cases[] = {
      {u"2.3.1", u"zip", true},          {u"2.3.1", std::nullopt, true}, {u"dev-feature-x", u"zip", false},
      {u"main", u"zip", false},          {u"dev-master", u"zip", false}, {u"1.0.0#abc", u"zip", false},
      {u"2.3.1", u"path", false},        {std::nullopt, u"zip", false},  {u"Dev-x", u"zip", true},
  };
  for (const auto& [version, dist, expected] : cases)
    EXPECT_EQ(f.Make(Package(u"acme/x", version, dist))->IsCacheableVersion(), expected) << (version ? "v" : "none");
  // A path repository outside vendor is the user's copy.
  auto outside = f.Make(Package(u"acme/local", u"2.3.1", u"zip", u"../../packages/local"));
  EXPECT_EQ(outside->PackageDir(), f.dir.U16("packages/local"));
  EXPECT_FALSE(outside->IsCacheableVersion());
  EXPECT_EQ(f.Make(Package(u"acme/x", u"1.0.0"))->PackageDir(), f.dir.U16("vendor/acme/x"));
  EXPECT_THROW(ComposerPackageProject(&f.project, nullptr, Package(u"a/b", u"1")), Quillon::Platform::ArgumentNullException);
}

TEST(ComposerPackageProjectTest, TestsNestedVendorFoldersAndFilesWithoutPhpAreLeftOut) {
  Fixture f;
  f.dir.Write("vendor/acme/x/composer.json", "{}");
  f.dir.Write("vendor/acme/x/src/A.php", "<?php namespace Acme; class A {}");
  f.dir.Write("vendor/acme/x/src/Tests/B.php", "<?php namespace Acme; class B {}");
  f.dir.Write("vendor/acme/x/lib/tests/C.php", "<?php namespace Acme; class C {}");
  f.dir.Write("vendor/acme/x/lib/d.inc", "<?php function acme_d(&$a, ...$rest) {}");
  f.dir.Write("vendor/acme/x/tests/FooTest.php", "<?php class FooTest {}");
  f.dir.Write("vendor/acme/x/src/test/BarTest.php", "<?php class BarTest {}");
  f.dir.Write("vendor/acme/x/vendor/other/y/Y.php", "<?php class Y {}");
  f.dir.Write("vendor/acme/x/src/plain.php", "class Plain {}");
  f.dir.Write("vendor/acme/x/views/v.blade.php", "<?php class Blade {} ?>");
  f.dir.Write("vendor/acme/x/README.md", "<?php class Readme {}");
  auto package = f.Make(Package(u"acme/x", u"1.0.0"));
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), {});
  for (const auto* name : {u"Acme\\A", u"Acme\\B", u"Acme\\C"}) EXPECT_NE(package->GetClass(Name(name)), nullptr) << "missing";
  for (const auto* name : {u"FooTest", u"BarTest", u"Y", u"Plain", u"Blade", u"Readme"}) EXPECT_EQ(package->GetClass(Name(name)), nullptr) << "kept";
  EXPECT_NE(package->GetFunction(Name(u"acme_d")), nullptr);
  EXPECT_GT(package->LastFileRead(), std::chrono::system_clock::now() - std::chrono::minutes(1));
}

TEST(ComposerPackageProjectTest, RequiredInstalledPackagesBecomeTheFoldersReferences) {
  Fixture f;
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A {}");
  auto dependency = f.Make(Package(u"acme/dep", u"1.0.0"));
  auto model = Package(u"acme/x", u"1.0.0");
  model->Require = {{u"php", u">=8.1"}, {u"ext-mbstring", u"*"}, {u"ACME/dep", u"^1"}, {u"acme/x", u"*"}, {u"acme/missing", u"*"}};
  auto package = f.Make(model);
  PackagesByName installed{{u"acme/dep", dependency}, {u"acme/x", package}};
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), installed);
  auto references = package->Folder()->PackageReferences();
  // Extensions and php come with the built-in library, not from here.
  ASSERT_EQ(references.size(), 1u);
  EXPECT_EQ(references[0].get(), static_cast<const Quillon::PHP::Nodes::Project::IReference*>(dependency.get()));
}

TEST(ComposerPackageProjectTest, ChangedFilesAreReadAgainAndADeletedOneLosesItsNode) {
  Fixture f;
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A {}");
  f.dir.Write("vendor/acme/x/src/B.php", "<?php class B {}");
  auto package = f.Make(Package(u"acme/x", u"1.0.0"));
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), {});
  EXPECT_FALSE(package->UpdateDirtyFiles());
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A2 {}");
  fs::remove(f.dir.Path() / "vendor/acme/x/src/B.php");
  package->OnFileChanged(u"file://" + f.dir.U16("vendor/acme/x/src/A.php"));
  package->OnFileChanged(f.dir.U16("vendor/acme/x/src/B.php"));
  EXPECT_TRUE(package->UpdateDirtyFiles());
  EXPECT_NE(package->GetClass(Name(u"A2")), nullptr);
  EXPECT_EQ(package->GetClass(Name(u"A")), nullptr);
  EXPECT_EQ(package->GetClass(Name(u"B")), nullptr);
  EXPECT_EQ(package->GetFile(f.dir.U16("vendor/acme/x/src/B.php")), nullptr);
}

}  // namespace
