// Ordering by name and its binary search, inherited summaries, walks over
// references, and positions of text indexes.
#include <gtest/gtest.h>

#include "model/project/NodeComparerByName.h"
#include "model/project/NodeHelpers.h"
#include "support/LibraryTestNodes.h"
#include "support/ParsedModelFile.h"

#include <map>

using namespace Quillon::Testing;
using Quillon::PHP::Manual::Model::LocalizedString;
using Quillon::PHP::Nodes::LinePosition;
using Quillon::PHP::Nodes::NodeComparerByName;
using Quillon::PHP::Nodes::Helpers::NodeHelpers;

TEST(NodeComparerByName, BinarySearchFindsEveryNameThatDiffersOnlyInCase) {
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  LibType type(library.get(), u"T");
  std::vector<const Quillon::PHP::Nodes::INode*> methods;
  // Three names differ only in case, with one name on either side, so a search has to find both
  // ends of a run of equals inside the list.
  for (auto name : {u"a", u"Run", u"RUN", u"run", u"z"}) methods.push_back(type.AddMethod(name));
  const auto& ignoreCase = NodeComparerByName::OrdinalIgnoreCaseComparer();
  // The list is sorted by the comparer that the searches then use. A binary search depends on that
  // order, which puts the three spellings of run next to each other.
  std::stable_sort(methods.begin(), methods.end(), ignoreCase);
  std::span<const Quillon::PHP::Nodes::INode* const> all(methods);
  EXPECT_EQ(NodeComparerByName::BinarySearch(ignoreCase, all, u"rUn").size(), 3u);
  EXPECT_EQ(NodeComparerByName::BinarySearch(ignoreCase, all, u"absent").size(), 0u);
  EXPECT_EQ(NodeComparerByName::BinarySearch(ignoreCase, all, u"").size(), 0u);
  EXPECT_EQ(NodeComparerByName::BinarySearch(ignoreCase, all.subspan(0, 1), u"A").size(), 1u);
  // A list of one element is in order for whichever comparer is used, so the case-sensitive one
  // can search it although the full list was sorted ignoring case. It finds no A where the line
  // above did.
  EXPECT_EQ(NodeComparerByName::BinarySearch(NodeComparerByName::OrdinalComparer(), all.subspan(0, 1), u"A").size(), 0u);

  // A name that is a prefix of another sorts first: A\B comes before A\B\C. The comparison is made
  // in both directions to show that the sign turns with the arguments.
  auto ab = LibName(u"A\\B"), abc = LibName(u"A\\B\\C");
  EXPECT_LT(ignoreCase.Compare(ab, abc), 0);
  EXPECT_GT(ignoreCase.Compare(abc, ab), 0);
  EXPECT_EQ(ignoreCase.Compare(ab, LibName(u"a\\b")), 0);
  EXPECT_LT(ignoreCase.Compare(LibName(u"A\\B"), LibName(u"A\\C")), 0);

  // Compare is finer than Equals: f and F have equal names, yet the deprecated one sorts after the
  // live one. Equals and the hash code leave deprecation out, so the two must still agree with
  // each other.
  LibFunction live(library.get(), u"f"), old(library.get(), u"F");
  old.Deprecate(u"7.0");
  EXPECT_GT(ignoreCase.Compare(&old, &live), 0);
  EXPECT_LT(ignoreCase.Compare(&live, &old), 0);
  EXPECT_TRUE(ignoreCase.Equals(&old, &live));
  EXPECT_EQ(ignoreCase.GetHashCode(&old), ignoreCase.GetHashCode(&live));
}

TEST(NodeHelpers, SummariesInheritWhereTheTagAsks) {
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  auto iface = std::make_unique<LibType>(library.get(), u"I");
  iface->Interface = true;
  iface->StoreSummary(LocalizedString{{u"en", u"Interface text."}});
  iface->AddMethod(u"m")->StoreSummary(LocalizedString{{u"en", u"From I."}});
  auto child = std::make_unique<LibType>(library.get(), u"J");
  child->Interface = true;
  child->Interfaces.emplace_back(LibName(u"I"));
  auto base = std::make_unique<LibType>(library.get(), u"A");
  base->StoreSummary(LocalizedString{{u"en", u"Base text."}});
  base->AddMethod(u"m")->StoreSummary(LocalizedString{{u"en", u"Parent."}});
  auto klass = std::make_unique<LibType>(library.get(), u"B");
  klass->Base = Quillon::PHP::Nodes::TypeRef::QualifiedNameSpec(LibName(u"A"));
  LibMethod* tagged = klass->AddMethod(u"m");
  // The tag is recognised with spaces inside the braces and a capital D. Just the tag is replaced
  // and the words around it stay, so A's "Parent." gives "Before Parent. after".
  tagged->StoreSummary(LocalizedString{{u"en", u"Before { @inheritDoc } after"}});
  LibMethod* privateOne = klass->AddMethod(u"p");
  // This method is private and A has no p, so there is nothing to take a text from. The call still
  // succeeds and returns the tag as it was written.
  privateOne->Attributes = Quillon::PHP::Syntax::PhpMemberAttributes::Private;
  privateOne->StoreSummary(LocalizedString{{u"en", u"{@inheritdoc}"}});
  auto implementer = std::make_unique<LibType>(library.get(), u"C");
  implementer->Interfaces.emplace_back(LibName(u"I"));
  LibMethod* bare = implementer->AddMethod(u"m");
  // Plain pointers are taken before the owners are moved into the library. Moving a unique_ptr
  // does not move the object it owns, so they stay valid as long as the library holds the nodes.
  auto* childType = child.get();
  auto* classB = klass.get();
  auto* classC = implementer.get();
  library->SetTypes(NodeListOf(std::move(iface), std::move(child), std::move(base), std::move(klass), std::move(implementer)));
  std::shared_ptr<const TablesNs::ITables> tables = library;

  // One string receives the result of each call in turn, so each text has to be checked before the
  // next call.
  std::u16string summary;
  EXPECT_TRUE(NodeHelpers::TryResolveSummary(tagged, tables, summary));
  EXPECT_EQ(summary, u"Before Parent. after");
  EXPECT_TRUE(NodeHelpers::TryResolveSummary(privateOne, tables, summary));
  EXPECT_EQ(summary, u"{@inheritdoc}");
  EXPECT_TRUE(NodeHelpers::TryResolveSummary(bare, tables, summary));
  EXPECT_EQ(summary, u"From I.");  // methods inherit from interfaces
  EXPECT_FALSE(NodeHelpers::TryResolveSummary(classC, tables, summary));  // a class takes no interface's summary
  EXPECT_TRUE(NodeHelpers::TryResolveSummary(childType, tables, summary));
  EXPECT_EQ(summary, u"Interface text.");
  EXPECT_TRUE(NodeHelpers::TryResolveSummary(classB, tables, summary));
  EXPECT_EQ(summary, u"Base text.");
  // A null node is a caller's mistake and throws; a false result is kept for a node that has no
  // summary to offer.
  EXPECT_THROW(NodeHelpers::TryResolveSummary(nullptr, tables, summary), std::invalid_argument);
}

namespace {
// A library whose references are set by the test (held weakly, so that a
// cycle of references does not keep itself alive).
class LinkedLibrary final : public Lib::LibraryNode {
 public:
  using LibraryNode::LibraryNode;
  std::vector<std::weak_ptr<const Quillon::PHP::Nodes::Project::IReference>> Links;
  // A link whose library is gone is left out rather than returned as null. The callers' shared
  // pointers are what keep the linked libraries alive.
  std::vector<std::shared_ptr<const Quillon::PHP::Nodes::Project::IReference>> References() const override {
    std::vector<std::shared_ptr<const Quillon::PHP::Nodes::Project::IReference>> result;
    for (const auto& link : Links)
      if (auto r = link.lock()) result.push_back(std::move(r));
    return result;
  }
};
}  // namespace

TEST(NodeHelpers, ReferencesAreWalkedOnceEach) {
  auto a = std::make_shared<LinkedLibrary>(u"a", u"en");
  auto b = std::make_shared<LinkedLibrary>(u"b", u"en");
  auto c = std::make_shared<LinkedLibrary>(u"c", u"en");
  // Libraries a and b refer to each other and both refer to c. A walk that did not remember what
  // it had seen would never end, or would list c twice.
  a->Links = {b, c};
  b->Links = {a, c};
  auto walked = NodeHelpers::EnumerateReferences<Lib::LibraryNode>(a);
  // The starting library comes first and counts as part of the walk. The order a, b, c is the same
  // whether the walk goes deep or wide first.
  ASSERT_EQ(walked.size(), 3u);
  EXPECT_EQ(walked[0]->Name(), u"a");
  EXPECT_EQ(walked[1]->Name(), u"b");
  EXPECT_EQ(walked[2]->Name(), u"c");
  EXPECT_TRUE(NodeHelpers::EnumerateFiles(a).empty());  // libraries are no projects
}

TEST(NodeHelpers, PositionsOfIndexes) {
  // Lines and columns both count from zero.
  EXPECT_EQ(NodeHelpers::GetPositionFromIndex(u"ab\ncd", 0), LinePosition(0, 0));
  // A negative index gives the position -1, -1 instead of being moved to the start of the text.
  EXPECT_EQ(NodeHelpers::GetPositionFromIndex(u"ab\ncd", -1), LinePosition(-1, -1));
  // The break is at index 2 and c at index 3, so index 4 is d, the second column of the second
  // line.
  EXPECT_EQ(NodeHelpers::GetPositionFromIndex(u"ab\ncd", 4), LinePosition(1, 1));
  // A carriage return and line feed together are one line break. They take indexes 2 and 3, so
  // index 4 is c at the start of the second line.
  EXPECT_EQ(NodeHelpers::GetPositionFromIndex(u"ab\r\ncd", 4), LinePosition(1, 0));
  // The span starts at 1 and has length 3, so its end is index 4, one past its last character.
  auto range = NodeHelpers::GetRangeFromSpan(u"ab\ncd", Quillon::PHP::Text::Span(1, 3));
  EXPECT_EQ(range.Start, LinePosition(0, 1));
  EXPECT_EQ(range.End, LinePosition(1, 1));
  LinePosition position;
  EXPECT_FALSE(NodeHelpers::TryMapToSource(nullptr, 0, position));
  EXPECT_EQ(position, LinePosition(-1, -1));
}

TEST(NodeHelpers, PolyfillsOfReferencedDeclarationsAreIgnored) {
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  // The library declares str_contains and Stringable but not own_helper. That difference separates
  // the guarded declarations below.
  library->SetFunctions(NodeListOf(std::make_unique<LibFunction>(library.get(), u"str_contains")));
  library->SetTypes(NodeListOf(std::make_unique<LibType>(library.get(), u"Stringable")));
  InMemoryProject project(u"/p");
  project.ReferenceList.push_back(library);
  // The source pairs each reason to be ignored with a near miss. The mail address in the comment
  // of shouted has an @ inside a word, ahead of the real tag, and must not end the search for it.
  // In lookalike the word merely begins like the tag.
  ParsedFile file = ParseFile(
      u"<?php\n"
      u"if (!function_exists('str_contains')) { function str_contains($h, $n) {} }\n"
      u"if (!function_exists('own_helper')) { function own_helper() {} }\n"
      u"if (!interface_exists('Stringable')) { interface Stringable {} }\n"
      u"/** @ignore */ function hidden() {}\n"
      u"/**\n * Mail me at a@b.c.\n * @param int $a\n * @IGNORE later\n */ function shouted($a) {}\n"
      u"/** @ignored is no tag of its own; see @link x */ function lookalike() {}\n"
      u"function plain() {}\n",
      &project);
  std::map<std::u16string, bool> ignored;
  for (auto* f : Quillon::PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.Code()))
    ignored[std::u16string(f->Name().Value())] = NodeHelpers::IsIgnored(f);
  EXPECT_TRUE(ignored[u"str_contains"]);
  EXPECT_FALSE(ignored[u"own_helper"]);  // nothing referenced declares it
  EXPECT_TRUE(ignored[u"hidden"]);
  EXPECT_TRUE(ignored[u"shouted"]);  // a later tag, in capitals
  EXPECT_FALSE(ignored[u"lookalike"]);
  EXPECT_FALSE(ignored[u"plain"]);
  auto types = Quillon::PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(file.Code());
  ASSERT_EQ(types.size(), 1u);
  EXPECT_TRUE(NodeHelpers::IsPolyfill(types[0]));
  // With the references gone, the same node is no longer ignored. The answer follows the project's
  // current references and is not fixed when the file is parsed or first asked about.
  project.ReferenceList.clear();
  EXPECT_FALSE(NodeHelpers::IsIgnored(types[0]));
}

TEST(NodeHelpers, UnitsWithoutProjectionMapToThemselves) {
  ParsedFile file = ParseFile(u"<?php\n$a = 1;\n");
  LinePosition position;
  // The opening tag and its line break fill indexes 0 to 5, so index 8 is the blank after $a, in
  // column 2 of the second line.
  EXPECT_TRUE(NodeHelpers::TryMapToSource(file.unit.get(), 8, position));
  EXPECT_EQ(position, LinePosition(1, 2));
  Quillon::PHP::Nodes::PositionRange range;
  EXPECT_TRUE(NodeHelpers::TryMapToSource(file.unit.get(), Quillon::PHP::Text::Span(6, 2), range));
  EXPECT_EQ(range.Start, LinePosition(1, 0));
  // The text has 14 characters, so index 500 lies outside it and the mapping fails.
  EXPECT_FALSE(NodeHelpers::TryMapToSource(file.unit.get(), 500, position));

  ParsedFile functions = ParseFile(u"<?php\n\n  function f() {}\n");
  ElementNode node(nullptr, Quillon::PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(functions.Code())[0]);
  // Both start at -1, so the values checked below must come from the call.
  int32_t line = -1, column = -1;
  EXPECT_TRUE(NodeHelpers::TryGetPosition(&node, line, column));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
  std::u16string path;
  EXPECT_TRUE(NodeHelpers::TryGetFilePath(&node, path));
  EXPECT_EQ(path, u"/p/src/a.php");
  // Unlike TryResolveSummary, this call answers a null node with false and does not throw.
  EXPECT_FALSE(NodeHelpers::TryGetPosition(nullptr, line, column));
}

TEST(NodeHelpers, ListLookUps) {
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  // The first two names differ only in case, in the namespace as well as in the function's own
  // name.
  auto first = std::make_shared<LibFunction>(library.get(), u"Ns\\f");
  auto second = std::make_shared<LibFunction>(library.get(), u"NS\\F");
  auto other = std::make_shared<LibFunction>(library.get(), u"g");
  std::vector<std::shared_ptr<const LibFunction>> nodes{first, second, other};
  auto map = Quillon::PHP::Nodes::Helpers::NodeHelpersLists::ToDictionarySafe<LibFunction>(nodes);
  // Three nodes make two entries, since the keys ignore case.
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(LibName(u"ns\\f")), second);  // the later node of an equal name wins
  using Lists = Quillon::PHP::Nodes::Helpers::NodeHelpersLists;
  EXPECT_EQ(Lists::FirstOrDefault(nodes, std::u16string_view(u"F")), second);  // names compare case-sensitively
  // Both of the first two nodes match here, and the one earlier in the list is returned, whereas
  // the map above kept the later one.
  EXPECT_EQ(Lists::FirstOrDefault(nodes, LibName(u"ns\\F")), first);    // qualified names ignore case
  EXPECT_EQ(Lists::FirstOrDefault(std::vector<std::shared_ptr<const LibFunction>>(), std::u16string_view(u"g")), nullptr);
}
