/*
 * Parses small JSON texts into ComposerJsonModel and checks the values, defaults and rules that
 * come out. The cases separate an absent key, an explicit null and malformed text, which give a
 * default or empty value, an empty value and an exception respectively. Package look-up and the
 * flattening of autoload sections into one ordered rule list are tested on the parsed model.
 */
#include <gtest/gtest.h>

#include "model/composer/ComposerJsonModel.h"

namespace {
using Quillon::PHP::Composer::ComposerJsonModel;
using Quillon::PHP::Composer::PsrRule;
using Quillon::PHP::Composer::PsrRuleKind;

TEST(ComposerJsonModelTest, ConfigDefaultsApplyToAbsentKeysAndNullStaysNull) {
  auto empty = ComposerJsonModel::Parse(R"({"config": {}})");
  ASSERT_TRUE(empty && empty->Config);
  EXPECT_EQ(empty->Config->VendorDir, u"vendor");
  EXPECT_EQ(empty->Config->BinDir, u"vendor/bin");
  // An explicit null switches the default off and leaves the value empty. A given bin-dir is taken
  // as it is, not placed below the vendor folder.
  auto nulled = ComposerJsonModel::Parse(R"({"config": {"vendor-dir": null, "bin-dir": "tools"}})");
  EXPECT_FALSE(nulled->Config->VendorDir.has_value());
  EXPECT_EQ(nulled->Config->BinDir, u"tools");
  // Defaults need a config object to live in: without the key there is no Config at all.
  EXPECT_FALSE(ComposerJsonModel::Parse("{}")->Config.has_value());
  // The JSON text null is valid and yields a null pointer, unlike an array at the top level, which
  // throws.
  EXPECT_EQ(ComposerJsonModel::Parse("null"), nullptr);
}

TEST(ComposerJsonModelTest, CommentsTrailingCommasAndAnyLetterCaseOfMemberNamesAreRead) {
  auto model = ComposerJsonModel::Parse(R"({
    // the project's own packages
    "Packages": [
      {"NAME": "acme/x", "version": "2.3.1", "dist": {"type": "zip"}, "install-path": "../acme/x",
       "require": {"php": ">=8.1", "ext-mbstring": "*",},},
    ],
    /* extra settings */
    "extra": {"bamarni-bin": {}},
  })");
  ASSERT_TRUE(model && model->Packages);
  ASSERT_EQ(model->Packages->size(), 1u);
  const auto& package = *(*model->Packages)[0];
  EXPECT_EQ(package.Name, u"acme/x");
  EXPECT_EQ(package.Dist->Type, u"zip");
  EXPECT_EQ(package.Dist->ToString(), u"\"type\": \"zip\"");
  EXPECT_EQ(package.InstallPath, u"../acme/x");
  ASSERT_EQ(package.Require.size(), 2u);
  EXPECT_EQ(package.Require[1].first, u"ext-mbstring");
  // The plugin's object is empty in the text, so the folder name is its default.
  EXPECT_EQ(model->Extra->BinPlugin->TargetDirectory, u"vendor-bin");
  std::shared_ptr<const Quillon::PHP::Composer::PackageModel> found;
  // The name is matched without regard to case, and the result is the very object in the list, not
  // a copy.
  EXPECT_TRUE(ComposerJsonModel::HasPackage(model->Packages, u"ACME/X", found));
  EXPECT_EQ(found.get(), &package);
  // The document has no dev packages. The failed look-up also clears found, which still held the
  // package from the call before.
  EXPECT_FALSE(ComposerJsonModel::HasPackage(model->PackagesDev, u"acme/x", found));
  EXPECT_EQ(found, nullptr);
}

TEST(ComposerJsonModelTest, ABareArrayIsAPackageList) {
  auto list = ComposerJsonModel::ParsePackageList(R"([{"name": "a/b", "version": "1.0.0"}, {"name": "c/d"}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->Name, u"c/d");
  EXPECT_FALSE(list[1]->Version.has_value());
  // Parse wants an object, so an array that ParsePackageList could take is refused here, as is a
  // member without a value.
  EXPECT_THROW(ComposerJsonModel::Parse("[1]"), Quillon::Platform::JsonException);
  EXPECT_THROW(ComposerJsonModel::Parse("{\"a\": }"), Quillon::Platform::JsonException);
}

TEST(ComposerJsonModelTest, AutoloadRulesInDocumentOrderWithPsr0FoldersJoined) {
  // The input mixes in entries that must give no rule: the number 5 in a folder list, the
  // classmap, and a second psr-4 key that differs from the first in case alone. The spaces around
  // tools are trimmed.
  auto model = ComposerJsonModel::Parse(R"({
    "Autoload": {
      "psr-4": {"App\\": ["src/", "lib/", 5], "Tools\\": " tools "},
      "PSR-4": {"Ignored\\": "ignored/"},
      "classmap": ["x/"],
      "psr-0": {"Foo\\Bar": "src", "Foo\\Bar\\": "src/", "Foo_": "lib", "\\Lead": "lead", "Deep\\Ns\\": ""}
    },
    "autoload-dev": {"psr-4": {"Tests\\": "tests/"}}
  })");
  std::vector<PsrRule> expected = {
      {u"App\\", u"src/", PsrRuleKind::Psr4},          {u"App\\", u"lib/", PsrRuleKind::Psr4},
      {u"Tools\\", u"tools", PsrRuleKind::Psr4},       {u"Foo\\Bar", u"src/Foo", PsrRuleKind::Psr0},
      {u"Foo\\Bar\\", u"src/Foo\\Bar", PsrRuleKind::Psr0}, {u"Foo_", u"lib", PsrRuleKind::Psr0},
      {u"\\Lead", u"lead", PsrRuleKind::Psr0},         {u"Deep\\Ns\\", u"Deep\\Ns", PsrRuleKind::Psr0},
      {u"Tests\\", u"tests/", PsrRuleKind::Psr4},
  };
  EXPECT_EQ(model->EnumeratePsrAutoloadRules(), expected);
  EXPECT_EQ(ToString(expected[0]), u"'App\\' => 'src/'");
}

}  // namespace
