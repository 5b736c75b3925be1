// Where nodes and elements are declared, and the file sets of the search scopes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "features/editor/NodeUtils.h"
#include "model/ast/FunctionNodes.h"
#include "NodeUtilsFixture.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;

// Lines and columns count from zero. The name "first" follows the nine characters of "function "
// on the third line, hence 2:9-2:14, while the whole declaration runs to just behind its closing
// brace, 4:1.
TEST(NodeLocationsTest, NamesWholeDeclarationsAndElements) {
  NodeProject p;
  p.Add("/p/src/a.php", "<?php\n\nfunction first() {\n  return 1;\n}\n");
  const auto& view = p.View("/p/src/a.php");
  auto functions = view.File->FunctionNodes();
  ASSERT_EQ(functions.size(), 1u);
  auto name = NodeUtils::ToLocation(functions[0].get(), true);
  auto whole = NodeUtils::ToLocation(functions[0].get(), false);
  EXPECT_EQ(N(name.Uri.value_or(u"")), "file:///p/src/a.php");
  EXPECT_EQ(name.Range.Start.ToString() + "-" + name.Range.End.ToString(), "2:9-2:14");
  EXPECT_EQ(whole.Range.Start.ToString() + "-" + whole.Range.End.ToString(), "2:0-4:1");
  NodeUtils::Location element;
  ASSERT_TRUE(NodeUtils::TryGetLocation(functions[0]->Element(), element));
  EXPECT_EQ(element.Range.Start.ToString() + "-" + element.Range.End.ToString(), "2:0-4:1");
  EXPECT_FALSE(NodeUtils::TryGetLocation(nullptr, element));
  // No node, no place.
  EXPECT_FALSE(NodeUtils::ToLocation(nullptr, true).Uri);
  // A span of the document itself.
  auto here = NodeUtils::ToLocation(view, Quillon::PHP::Text::Span(7, 8));
  // The text "<?php" and two line breaks take offsets 0 to 6, so offset 7 with length 8 covers the
  // word "function".
  EXPECT_EQ(here.Range.Start.ToString() + "-" + here.Range.End.ToString(), "2:0-2:8");
  EXPECT_EQ(NodeUtils::ToLocation(view, Quillon::PHP::Text::Span::Invalid()).Range, NodeUtils::Range());
}

TEST(NodeLocationsTest, SearchScopesChooseTheFiles) {
  NodeProject p;
  p.Add("/p/a.php", "<?php\n");
  p.Add("/p/b.php", "<?php\n");
  // An aliasing pointer with an empty owner: it points at the fixture's project without owning it,
  // so nothing is deleted twice. The fixture must outlive it.
  std::shared_ptr<const Quillon::PHP::Nodes::Project::IProject> project(std::shared_ptr<void>(), &p.project);
  auto file = std::shared_ptr<const Quillon::PHP::Nodes::Project::IFileInfo>(p.View("/p/a.php").File);
  // Scope 1 is the given file and is empty without one, and scope 2 is both project files. Scopes
  // 3 and 4 are checked by a lower bound only, 4 even with no project as its first argument. An
  // unknown scope such as 7 gives no files.
  EXPECT_EQ(NodeUtils::GetFiles(project, file, 1, project).size(), 1u);
  EXPECT_TRUE(NodeUtils::GetFiles(project, nullptr, 1, project).empty());
  EXPECT_EQ(NodeUtils::GetFiles(project, file, 2, project).size(), 2u);
  EXPECT_GE(NodeUtils::GetFiles(project, file, 3, project).size(), 2u);
  EXPECT_GE(NodeUtils::GetFiles(nullptr, file, 4, project).size(), 2u);
  EXPECT_TRUE(NodeUtils::GetFiles(project, file, 7, project).empty());
}

}  // namespace
