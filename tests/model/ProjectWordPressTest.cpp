// Every file of the WordPress sources parsed and put into one project: the
// global variables its top-level code defines are indexed, and removing the
// files empties the caches again.
#include <gtest/gtest.h>

#include "analysis/types/TypeRefContext.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "parser/ParsedFileUnit.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::Ast::AstHelpers;

TEST(ProjectWordPressTest, EveryFileIsIndexedAndRemovingThemEmptiesTheCaches) {
  const WordPressCorpus& corpus = WordPressTexts();
  if (corpus.paths.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  TestProject project;
  // Pairs a unit with the factory used to parse it. The vector keeps both until the test ends, so
  // they are still alive while RemoveNode runs.
  struct Unit {
    std::shared_ptr<PHP::Syntax::SourceUnit> unit;
    std::unique_ptr<PHP::Syntax::Ast::PhpNodesFactory> factory;
  };
  std::vector<Unit> units;
  std::vector<std::u16string> paths;
  for (size_t i = 0; i < corpus.paths.size(); ++i) {
    Unit u;
    // The same string names the unit here and serves as the key for RemoveNode at the end, so it
    // is converted once and kept.
    std::u16string path = Platform::Utf8ToUtf16(corpus.paths[i]);
    AstHelpers::CreateUnit(&project, corpus.texts[i], path, nullptr, PHP::Syntax::LexicalStates::INITIAL, u.unit,
                           u.factory);
    int32_t recovery = 0;
    dynamic_cast<PHP::Syntax::AstSourceUnit&>(*u.unit).Parse(u.factory.get(), nullptr, recovery);
    AstHelpers::FinalizeSourceUnitProperties(*u.unit, &project, u.factory.get(), {});
    auto* node = PHP::Nodes::Ast::GlobalCodeNode::GetNode(u.unit->Ast());
    ASSERT_NE(node, nullptr) << corpus.paths[i];
    project.UpdateNode(ProjectNs::FileNodePtr(u.unit, node), u"", ProjectNs::ContainerUpdateFlags::None);
    paths.push_back(std::move(path));
    units.push_back(std::move(u));
  }
  // Two files stored under one key would make this count fall short of the corpus.
  EXPECT_EQ(project.Files().ToVector().size(), corpus.paths.size());

  // wp-includes/version.php: $wp_db_version = 53496; $tinymce_version = '...';
  // $wp_version is also assigned call results elsewhere, merged in.
  TypeRefContext ctx;
  auto dbVersion = project.GetGlobalVar(u"wp_db_version");
  ASSERT_NE(dbVersion, nullptr);
  // Global tags elsewhere document them too; their types carry the hint flag.
  const uint64_t slots = TypeRefMask::TypeSlotsMask;
  // Masking with the slots drops the flag bits, so int with a hint flag compares equal to plain
  // int, while int|string would still fail.
  EXPECT_EQ(dbVersion->GetExpectedType(ctx, nullptr, 0).Mask() & slots, ctx.GetIntTypeMask().Mask());
  ASSERT_NE(project.GetGlobalVar(u"tinymce_version"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"tinymce_version")->GetExpectedType(ctx, nullptr, 0).Mask() & slots,
            ctx.GetStringTypeMask().Mask());
  auto version = project.GetGlobalVar(u"wp_version");
  ASSERT_NE(version, nullptr);
  // Tests for overlap, not equality: string|int passes, int alone does not.
  EXPECT_NE(version->GetExpectedType(ctx, nullptr, 0).Mask() & ctx.GetStringTypeMask().Mask(), 0u);
  // Shows that the table has entries now, which gives the emptiness check after the removal its
  // meaning.
  EXPECT_FALSE(project.OwnTables().Globals().IsEmpty());
  size_t globals = 0;
  // The comparison adds 1 for a node and 0 for null, so null entries do not count.
  for (const auto& node : project.GlobalVars()) globals += node != nullptr;
  EXPECT_GT(globals, 100u);

  // Removal must report success for every path, so a file that cannot be found again under its own
  // path shows up here.
  for (const std::u16string& path : paths) EXPECT_TRUE(project.RemoveNode(path));
  auto& tables = project.OwnTables();
  // Removing the files has to clear what was indexed from them as well, subtypes and trait users
  // included.
  EXPECT_TRUE(tables.Functions().IsEmpty() && tables.Types().IsEmpty() && tables.Constants().IsEmpty() &&
              tables.SubTypes().IsEmpty() && tables.TraitUsers().IsEmpty() && tables.Globals().IsEmpty());
  // The name was found above; asking again shows that the earlier answer is no longer given out.
  EXPECT_EQ(project.GetGlobalVar(u"wp_version"), nullptr);
}

}  // namespace
}  // namespace Quillon::Testing
