// The type hierarchy's items: the type or typed variable at a caret, and the
// supertypes and subtypes an item's data leads back to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;
using Item = NodeUtils::TypeHierarchyItem;

// Square reaches Shape and Named only through Base, Circle implements Shape itself, and Helper is
// tied to Base by nothing but the doc comment. The expected lists below rely on these links, so a
// type added here changes them.
const char* kTypes =
    "<?php\nnamespace Shapes;\ninterface Shape {}\ninterface Named {}\ntrait Tags {}\n"
    "/** @mixin Helper */\nabstract class Base implements Shape, Named { use Tags; }\nclass Helper {}\n\nfinal class Square extends Base {}\nclass Circle implements Shape { use Tags; }\n";

// Flattens a result to one string, so a mismatch prints the whole list: a class Base becomes
// "Base:5". A missing list reads "<null>" and an empty one reads "", which keeps the two outcomes
// apart.
std::string Names(const std::optional<std::vector<Item>>& items) {
  if (!items) return "<null>";
  std::string text;
  for (const auto& item : *items) {
    if (!text.empty()) text += " ";
    text += N(item.Name.value_or(u"")) + ":" + std::to_string(static_cast<int>(item.Kind));
  }
  return text;
}

// The name is a fixed "x" that matches no type in the fixture, so a correct answer can only have
// come from the data.
Item Data(const char* data, int kind = 5) {
  Item item;
  item.Name = u"x";
  item.Kind = static_cast<NodeUtils::SymbolKind>(kind);
  item.Data = U(data);
  return item;
}

TEST(TypeHierarchyTest, TheTypeOrTypedVariableAtTheCaret) {
  struct Case {
    const char* code;
    const char* name;
    int kind;
    const char* data;
  } cases[] = {
      {"<?php\nnamespace Shapes;\nfinal class Squ¦are {}\n", "Square", 5, "Shapes\\Square"},
      {"<?php\nnamespace Shapes;\ninterface Sh¦ape {}\n", "Shape", 11, "Shapes\\Shape"},
      {"<?php\nnamespace Shapes;\nfunction f(Square $s) { return $¦s; }\n", nullptr, 19, "Shapes\\Square"},
      {"<?php\nnamespace Shapes;\nfunction f(Square|Circle $s) { return $¦s; }\n", nullptr, 19, "Shapes\\Circle|Shapes\\Square"},
      {"<?php\nnamespace Shapes;\necho 1 + ¦2;\n", "<none>", 0, ""},
  };
  for (const auto& c : cases) {
    // A new project for each case keeps one case's /p/a.php out of the next one's lookups.
    NodeProject p;
    p.Add("/p/types.php", kTypes);
    int32_t caret = p.Add("/p/a.php", c.code);
    Item item;
    bool found = NodeUtils::ResolveTypeHierarchyAt(p.View("/p/a.php"), p.PositionOf("/p/a.php", caret), item);
    // The null name is replaced by "" first, because building a std::string from a null pointer is
    // undefined.
    if (std::string(c.name ? c.name : "") == "<none>") {
      EXPECT_FALSE(found) << c.code;
      continue;
    }
    // Ends the test when nothing was found, before the item's name is dereferenced below.
    ASSERT_TRUE(found) << c.code;
    if (c.name) {
      EXPECT_EQ(N(*item.Name), c.name) << c.code;
    }
    EXPECT_EQ(static_cast<int>(item.Kind), c.kind) << c.code;
    EXPECT_EQ(N(item.Data.value_or(u"")), c.data) << c.code;
  }
}

// Only direct links count: Shape lists Base and Circle but not Square, which is two steps away.
// The trait relation shows from one side only, since Tags has Base as a subtype while Base does
// not list Tags among its supertypes.
TEST(TypeHierarchyTest, SupertypesAndSubtypesFromTheItemsData) {
  NodeProject p;
  p.Add("/p/types.php", kTypes);
  auto& project = p.project;
  struct Case {
    Item item;
    const char* supertypes;
    const char* subtypes;
  } cases[] = {
      {Data("Shapes\\Square"), "Base:5", ""},
      {Data("Shapes\\Base"), "Shape:11 Named:11 Shapes\\Helper:5", "Shapes\\Square:5"},
      {Data("Shapes\\Shape", 11), "", "Shapes\\Base:5 Shapes\\Circle:5"},
      {Data("Shapes\\Tags", 23), "", "Shapes\\Base:5 Shapes\\Circle:5"},
      // A union names each of its types; one that is no class is an entry of its own.
      {Data("Shapes\\Square|Shapes\\Circle|int", 19), "Square:5 Circle:5 int:23", "<any>"},
      {Data("No\\Such"), "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Names(NodeUtils::GetSupertypes(project, c.item)), c.supertypes) << N(*c.item.Data);
    // "<any>" leaves the subtypes of the union unchecked.
    if (std::string(c.subtypes) != "<any>") {
      EXPECT_EQ(Names(NodeUtils::GetSubtypes(project, c.item)), c.subtypes) << N(*c.item.Data);
    }
  }
  // Data this server did not write.
  Item foreign;
  // With a name but no data the answer is no list at all, even though a class Square exists. Data
  // that names an unknown type, as in the No\Such case, gives an empty list instead.
  foreign.Name = u"Square";
  EXPECT_EQ(Names(NodeUtils::GetSupertypes(project, foreign)), "<null>");
  EXPECT_EQ(Names(NodeUtils::GetSubtypes(project, foreign)), "<null>");
}

}  // namespace
