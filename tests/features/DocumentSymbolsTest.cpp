// A file's outline: nesting by position, names, details and kinds, and the
// workspace-symbol filter and conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/editor/NodeUtils.h"
#include "NodeUtilsFixture.h"
#include "platform/Exceptions.h"
#include "syntax/Statements.h"

namespace {

using namespace QuillonTest;
using Quillon::PHP::Features::Editor::NodeUtils;
using Symbol = Quillon::LanguageServer::Protocol::DocumentSymbol;

// "name:kind[detail]{children}" for each symbol, in order.
std::string Outline(const std::vector<Symbol>& symbols) {
  std::string text;
  for (const auto& s : symbols) {
    // Each recursive call starts with an empty text, so the space goes only between siblings and
    // not after an opening brace.
    if (!text.empty()) text += " ";
    // The kind is printed as its number in the Language Server Protocol: 3 namespace, 5 class, 6
    // method, 8 field, 10 enum, 11 interface, 12 function, 14 constant, 23 struct.
    text += N(s.name.value_or(u"")) + ":" + std::to_string(static_cast<int>(s.kind));
    if (s.detail) text += "[" + N(*s.detail) + "]";
    // Absent children and an empty list print the same, so an outline string cannot tell them
    // apart.
    if (s.children && !s.children->empty()) text += "{" + Outline(*s.children) + "}";
  }
  return text;
}

// Walks the tree and checks the containment that the protocol asks for: the selection range lies
// inside the symbol's own range, and a child's range lies inside its parent's. Bounds may
// coincide. The top-level call passes a null parent, which skips the second check.
void ExpectWellFormed(const std::vector<Symbol>& symbols, const Symbol* parent) {
  for (const auto& s : symbols) {
    EXPECT_LE(s.range.Start, s.selectionRange.Start) << N(*s.name);
    EXPECT_LE(s.selectionRange.End, s.range.End) << N(*s.name);
    if (parent) {
      EXPECT_LE(parent->range.Start, s.range.Start) << N(*s.name);
      EXPECT_LE(s.range.End, parent->range.End) << N(*s.name);
    }
    if (s.children) ExpectWellFormed(*s.children, &s);
  }
}

// The first two cases share one source: with namespaces off, the N level disappears and class A
// moves to the top. Within a type, methods come before properties even when the source mixes them,
// as in the last case, where __construct precedes q. That case also shows a promoted constructor
// parameter listed as a property. A member without a modifier reads as public, and the anonymous
// class assigned to $x gets no entry.
TEST(DocumentSymbolsTest, OutlineNestsByPositionWithNamesDetailsAndKinds) {
  struct Case {
    const char* code;
    bool namespaces;
    const char* outline;
  } cases[] = {
      {"<?php\nnamespace N {\nclass A { function m() {} public $p; const C = 1; }\n}\n", true,
       "N:3{A:5{m():6[public] p:8[public] C:14[public]}}"},
      {"<?php\nnamespace N {\nclass A { function m() {} public $p; const C = 1; }\n}\n", false,
       "A:5{m():6[public] p:8[public] C:14[public]}"},
      {"<?php\nabstract class A {}\nfinal class B {}\ninterface I {}\ntrait T {}\nenum E { case X; }\n", true,
       "A:5[abstract] B:5[final] I:11[interface] T:23[trait] E:10[enum]{X:14[public]}"},
      // Functions are listed by position, whatever order the file declares them in.
      {"<?php\nif (true) { function late() {} }\nfunction early() {}\nconst K = 1;\n$x = new class {};\n", true,
       "late():12 early():12 K:14"},
      // The global namespace has no name.
      {"<?php\nnamespace {\nfunction g() {}\n}\n", true, "_:3{g():12}"},
      {"<?php\nclass A { private static function s() {} protected $q; function __construct(public int $r) {} }\n", true,
       "A:5{s():6[private] __construct():6[public] q:8[protected] r:8[public]}"},
  };
  for (const auto& c : cases) {
    // A new project for each case keeps the declarations of one source out of the next outline.
    NodeProject p;
    p.Add("/p/a.php", c.code);
    const auto& view = p.View("/p/a.php");
    auto symbols = NodeUtils::GetDocumentSymbols(view, c.namespaces);
    EXPECT_EQ(Outline(symbols), c.outline) << c.code;
    // The outline string holds no ranges, so they are checked separately on the same symbols.
    ExpectWellFormed(symbols, nullptr);
  }
}

// The outline cases list no variable, not even the global $x, so the node is built by hand here.
// Kind 13 is the protocol's variable.
TEST(DocumentSymbolsTest, AVariablesNameStartsWithADollar) {
  Quillon::PHP::Features::Editor::LocalVariableNode variable(u"g", nullptr, 0, nullptr, nullptr, false);
  EXPECT_EQ(N(NodeUtils::DocumentSymbolName(&variable)), "$g");
  EXPECT_EQ(static_cast<int>(NodeUtils::GetSymbolKind(&variable)), 13);
}

// Lines and characters count from zero. The class stands on the third line, so its range starts at
// 2:0. Its name follows the six characters of "class " and is eight long, which gives 2:6 to 2:14.
// For the method, two spaces, "public " and "function " put the name at 3:18.
TEST(DocumentSymbolsTest, SelectionRangeIsTheName) {
  NodeProject p;
  p.Add("/p/a.php", "<?php\n\nclass WP_Error {\n  public function get() {}\n}\n");
  auto symbols = NodeUtils::GetDocumentSymbols(p.View("/p/a.php"), true);
  // The size checks are assertions because the lines after them index into the lists.
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].selectionRange.Start.ToString(), "2:6");
  EXPECT_EQ(symbols[0].selectionRange.End.ToString(), "2:14");
  EXPECT_EQ(symbols[0].range.Start.ToString(), "2:0");
  ASSERT_TRUE(symbols[0].children && symbols[0].children->size() == 1);
  EXPECT_EQ((*symbols[0].children)[0].selectionRange.Start.ToString(), "3:18");
}

// A lower-case query letter matches either case, while an upper-case one needs the same capital.
// In getClassName, gCN finds g at 0, C at 3 and N at 8; getclassname has no capital C, so it
// fails. Letters between the matches are skipped, but order counts: "ba" finds b at 1 in "ab" and
// no a after it. An empty query matches any name.
TEST(DocumentSymbolsTest, QueryMatchesCharactersInOrderUpperCaseExactly) {
  struct Case {
    const char* name;
    const char* query;
    bool match;
  } cases[] = {
      {"getClassName", "gCN", true}, {"GetCachedName", "gCN", true}, {"getclassname", "gCN", false},
      {"fooBar", "fB", true},        {"FooBar", "fB", true},         {"foobar", "fB", false},
      {"xAyB", "ab", true},          {"anything", "", true},         {"abc", "abcd", false},
      {"get_post", "get_post", true}, {"ab", "ba", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NodeUtils::IsQueryMatch(U(c.name), U(c.query)), c.match) << c.name << " ~ " << c.query;
}

}  // namespace

namespace {

// An empty query lists functions, constants and types but no members. Text before "::" narrows
// only the types whose members are listed, so getName and NAME_MAX still appear for " foo :: name
// ", whose blanks and case do not matter. A leading dollar leaves properties alone. Methods of the
// anonymous class never show up in these results.
TEST(WorkspaceSymbolsTest, QueryFormsPickKindsAndMembers) {
  NodeProject p;
  p.Add("/p/a.php",
        "<?php\nfunction getName() {}\nconst NAME_MAX = 1;\nclass FooBox { public $name; const NAMES = 2; function name() {} }\n"
        "class Other { public $name; function name() {} }\n$x = new class { function name() {} };\n");
  // This name would match both the empty query and "name", so it would appear in the results if
  // the filter below were not applied.
  p.Add("/p/excluded/b.php", "<?php\nfunction nameHidden() {}\n");
  // The project lives in the fixture: a pointer that owns nothing.
  std::shared_ptr<const Quillon::PHP::Nodes::Project::IReference> workspace(std::shared_ptr<void>(), &p.project);
  // Returns true for a document whose symbols may be listed.
  auto keep = [](std::u16string_view uri) { return uri.find(u"/excluded/") == std::u16string_view::npos; };
  struct Case {
    const char* query;
    const char* names;
  } cases[] = {
      {"", "getName NAME_MAX FooBox Other"},
      // Functions, constants, types, then each type's methods, constants and properties.
      {"name", "getName NAME_MAX FooBox::name FooBox::NAMES FooBox::$name Other::name Other::$name"},
      {" foo :: name ", "getName NAME_MAX FooBox::name FooBox::NAMES FooBox::$name"},
      {"$name", "FooBox::$name Other::$name"},
      {"::", "getName NAME_MAX FooBox::name FooBox::NAMES FooBox::$name Other::name Other::$name"},
      {"NM", "NAME_MAX FooBox::NAMES"},
      {"Box", "FooBox"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const auto& s : NodeUtils::FindWorkspaceSymbols(workspace, &p.project, U(c.query), keep))
      names.push_back(N(s.Name.value_or(u"")));
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : " ") + name;
    // The names are compared as one string, so their order is tested along with their presence.
    EXPECT_EQ(text, c.names) << "'" << c.query << "'";
  }
}

}  // namespace

namespace {

// The lower-case o matches old, Box and open, but not fresh. Functions and types come back under
// their short names without a container; a member carries its qualified type both in its name and
// as its container. The null filter leaves no document out.
TEST(WorkspaceSymbolsTest, DeprecatedSymbolsAreTaggedAndMembersNameTheirContainer) {
  NodeProject p;
  p.Add("/p/a.php", "<?php\nnamespace App;\n/**\n * @deprecated use other\n */\nfunction old() {}\nfunction fresh() {}\n"
                    "class Box { function open() {} }\n");
  std::shared_ptr<const Quillon::PHP::Nodes::Project::IReference> workspace(std::shared_ptr<void>(), &p.project);
  auto found = NodeUtils::FindWorkspaceSymbols(workspace, &p.project, U("o"), nullptr);
  std::string text;
  for (const auto& s : found) {
    text += (text.empty() ? "" : " ") + N(s.Name.value_or(u""));
    if (s.Tags && !s.Tags->empty()) text += "[deprecated]";
    if (s.ContainerName) text += "@" + N(*s.ContainerName);
  }
  EXPECT_EQ(text, "old[deprecated] Box App\\Box::open@App\\Box");
  // The outline tags it too.
  // Types come first in the outline, then functions by position.
  auto outline = NodeUtils::GetDocumentSymbols(p.View("/p/a.php"), false);
  // With namespaces off the list is Box, old and fresh, so index 1 is the deprecated function and
  // index 2 the plain one.
  ASSERT_EQ(outline.size(), 3u);
  EXPECT_EQ(N(*outline[1].name), "old()");
  EXPECT_TRUE(outline[1].Tags && outline[1].Tags->size() == 1);
  // A symbol that is not deprecated has no tag list at all, rather than an empty one.
  EXPECT_FALSE(outline[2].Tags);
}

TEST(WorkspaceSymbolsTest, NodeAtPositionIsTheShortestElement) {
  NodeProject p;
  p.Add("/p/a.php", "<?php\n$total = strlen('abc');\n");
  const auto& view = p.View("/p/a.php");
  auto* tree = view.File->GlobalCodeElement();
  // A negative offset is an error of the caller and throws; it does not give a null node.
  EXPECT_THROW(NodeUtils::GetNodeAtPosition(tree, -1), Quillon::Platform::ArgumentOutOfRangeException);
  // The open tag and its line break take offsets 0 to 5, and "$total = strlen(" takes 6 to 21. The
  // literal therefore starts at 22 and is five long with its quotes. The call and the assignment
  // also enclose offset 23, but they are longer.
  auto* element = NodeUtils::GetNodeAtPosition(tree, 23);  // inside 'abc'
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->Span().Start, 22);
  EXPECT_EQ(element->Span().Length, 5);
}

}  // namespace
