// The library node base: texts, addresses, names, compatibility; the
// library's tables; locations and pseudo-code files.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "model/library/LibraryNode.h"
#include "model/project/NodeComparerByName.h"
#include "platform/Utf.h"
#include "support/InMemoryTables.h"
#include "support/LibraryTestNodes.h"

using namespace Quillon::Testing;
using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::Manual::Model::CompatibilityInfo;
using Quillon::PHP::Manual::Model::LocalizedString;
using Quillon::PHP::Manual::Model::OrderedDictionary;
using Quillon::PHP::Nodes::PlatformCheckResult;
using Quillon::PHP::Nodes::Environments::PhpEnvironmentId;
using Quillon::PHP::Nodes::Environments::Version;

namespace {

std::shared_ptr<LibraryNode> Library(std::u16string language = u"en") { return LibraryNode::Create(u"lib", language); }

// Runs one record against a PHP version. TryCreate can answer null, as it does for a lone
// replacement below, and its result goes to Check unexamined. The message and replacement that
// Check takes as outputs are dropped here.
PlatformCheckResult Check(const CompatibilityInfo& info, int major, int minor, std::optional<Version>* version = nullptr) {
  auto record = LibraryNodeCompatibility::TryCreate(&info, nullptr);
  PhpEnvironmentId env;
  env.Version = Version(major, minor);
  std::optional<Version> v;
  std::optional<std::u16string> message, replacement;
  auto result = LibraryNodeCompatibility::Check(record.get(), env, v, message, replacement);
  if (version) *version = v;
  return result;
}

CompatibilityInfo Info(std::optional<std::u16string> range, std::optional<std::u16string> deprecated = std::nullopt,
                       std::optional<std::u16string> message = std::nullopt) {
  CompatibilityInfo info;
  info.AvailableVersionRange = std::move(range);
  info.DeprecatedFrom = std::move(deprecated);
  info.Message = std::move(message);
  return info;
}

}  // namespace

TEST(LibraryNodeBase, AddressesKeepTheirLineAfterTheHash) {
  auto library = Library();
  struct Case { std::u16string_view stored, address; int32_t line; } cases[] = {
      {u"function.strlen#12", u"function.strlen", 12}, {u"a#", u"a", 0}, {u"a#ab", u"a", 0},
      {u"a# +7 ", u"a", 7}, {u"class.x", u"class.x", 0},
  };
  for (const auto& c : cases) {
    LibFunction f(library.get(), u"f");
    f.StoreUri(c.stored);
    std::u16string address;
    int32_t line = -1;
    EXPECT_TRUE(f.TryGetUri(address, line));
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(line, c.line);
  }
  library->FreeStringTable();
  LibFunction late(library.get(), u"f");
  late.StoreUri(u"function.late#3");
  std::u16string address;
  int32_t line = 0;
  EXPECT_FALSE(late.TryGetUri(address, line));  // the pool is frozen once the library is built
  EXPECT_EQ(line, 3);
}

TEST(LibraryNodeBase, TextsComeInTheLibrarysLanguage) {
  auto german = Library(u"de");
  LibFunction f(german.get(), u"f");
  // A text in the library's own language wins even when it is empty. English stands in only when
  // that language is missing, as in the next step, and language codes match in any letter case.
  f.StoreSummary(LocalizedString{{u"en", u"English"}, {u"de", u""}});
  std::u16string summary;
  EXPECT_FALSE(f.TryGetSummary(summary));  // an empty German text does not fall back
  f.StoreSummary(LocalizedString{{u"en", u"English"}});
  EXPECT_TRUE(f.TryGetSummary(summary));
  EXPECT_EQ(summary, u"English");
  f.StoreSummary(LocalizedString{{u"DE", u"Deutsch"}});
  EXPECT_TRUE(f.TryGetSummary(summary));
  EXPECT_EQ(summary, u"Deutsch");  // the later text shadows the earlier

  auto english = Library(u"en");
  LibFunction g(english.get(), u"g");
  g.StoreSummary(LocalizedString{{u"EN", u"Upper"}});
  EXPECT_EQ(g.Summary(), u"Upper");
  // C names an exception without a text and is left out. The rest come back in reverse order of
  // storing: A then B goes in, B then A comes out.
  g.StoreThrows(OrderedDictionary<std::u16string, std::optional<LocalizedString>>{
      {u"A", LocalizedString{{u"en", u"a"}}}, {u"C", std::nullopt}, {u"B", LocalizedString{{u"en", u"b"}}}});
  auto thrown = BaseLibraryNode::ResolveThrows(&g);
  ASSERT_EQ(thrown.size(), 2u);
  EXPECT_EQ(thrown[0].first, u"B");
  EXPECT_EQ(thrown[1].first, u"A");
  g.StoreSeeAlso(u"https://example.org/x");
  EXPECT_EQ(g.SeeAlso(), u"https://example.org/x");
  EXPECT_EQ(g.F1HelpUrl(), u"https://example.org/x");  // an absolute see-also is the help address

  LibFunction orphan(nullptr, u"o");
  orphan.StoreSummary(LocalizedString{{u"en", u"x"}});
  EXPECT_FALSE(orphan.TryGetSummary(summary));  // no library, no language
  std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITables> tables;
  EXPECT_FALSE(BaseLibraryNode::TryGetTables(&orphan, tables));
  EXPECT_TRUE(BaseLibraryNode::TryGetTables(&g, tables));
  EXPECT_EQ(tables.get(), static_cast<const Quillon::PHP::Nodes::Tables::ITables*>(english.get()));
}

TEST(LibraryNodeBase, SpecialMethodNamesAreShared) {
  auto library = Library();
  LibFunction f(library.get(), u"f");
  // Some special names are folded to one lower-case spelling, but not every name with two
  // underscores: __Invoke keeps its case. Comparing interned texts exactly is therefore no
  // substitute for a comparison that ignores case.
  EXPECT_EQ(f.InternName(u"__ToString").Value(), u"__tostring");
  EXPECT_EQ(f.InternName(u"__CONSTRUCT").Value(), u"__construct");
  EXPECT_EQ(f.InternName(u"__Invoke").Value(), u"__Invoke");
  EXPECT_EQ(f.InternName(u"_Get").Value(), u"_Get");
  EXPECT_TRUE(f.InternName(u"").IsEmpty());
}

TEST(LibraryCompatibility, TargetsAgainstRangesAndDeprecations) {
  // The end of a range belongs to it, and a part left out matches anything: 4-5 covers 5.6, since
  // the end names no minor version. A single version is both start and end, so 5.6 is over at 7.0.
  // The version handed back is the limit that was crossed: the start for NotAvailable, the end for
  // Removed, with a missing minor given as 0. A range that cannot be read restricts nothing, and
  // neither does any range when the target's major version is 0.
  struct Case {
    CompatibilityInfo info;
    int major, minor;
    PlatformCheckResult result;
    std::optional<Version> version;
  } cases[] = {
      {Info(u"7.4-*"), 7, 3, PlatformCheckResult::NotAvailable, Version(7, 4)},
      {Info(u"7.4-*"), 8, 0, PlatformCheckResult::None, std::nullopt},
      {Info(u"7.4-"), 9, 9, PlatformCheckResult::None, std::nullopt},
      {Info(u"4-5"), 5, 6, PlatformCheckResult::None, std::nullopt},
      {Info(u"4-5"), 8, 1, PlatformCheckResult::Removed, Version(5, 0)},
      {Info(u"5.6"), 7, 0, PlatformCheckResult::Removed, Version(5, 6)},
      {Info(std::nullopt, u"8.1"), 8, 1, PlatformCheckResult::DeprecatedSince, Version(8, 1)},
      {Info(std::nullopt, u"8.1"), 8, 0, PlatformCheckResult::None, std::nullopt},
      {Info(std::nullopt, u"*", u"use y"), 7, 0, PlatformCheckResult::Deprecated, std::nullopt},
      {Info(std::nullopt, u"*"), 7, 0, PlatformCheckResult::DeprecatedSince, std::nullopt},
      {Info(u"PECL x 1.0"), 5, 0, PlatformCheckResult::None, std::nullopt},
      {Info(u"7.4-*"), 0, 5, PlatformCheckResult::None, std::nullopt},
      {Info(u"7.4-*"), 0, 0, PlatformCheckResult::None, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Version> version;
    EXPECT_EQ(Check(c.info, c.major, c.minor, &version), c.result)
        << c.major << "." << c.minor << " " << Quillon::Platform::Utf16ToUtf8(c.info.AvailableVersionRange.value_or(u""));
    // A deprecation of * has no starting version, so the two rows with it expect none; there the
    // presence of a message decides between Deprecated and DeprecatedSince.
    EXPECT_EQ(version, c.version);
  }
  CompatibilityInfo replacementOnly;
  replacementOnly.Replacement = u"other";
  EXPECT_EQ(LibraryNodeCompatibility::TryCreate(&replacementOnly, nullptr), nullptr);
  auto library = Library();
  LibFunction f(library.get(), u"f");
  f.SetRecord(replacementOnly);
  EXPECT_EQ(f.Compatibility(), LibraryNodeCompatibility::Any());
  // An open end is stored as a negative major version, so it must be tested for before the number
  // is compared.
  EXPECT_TRUE(LibraryNodeCompatibility::VersionRange::Parse(u"7.4-").To.Major < 0);
  // A prefix that names no minor version leaves it out of the comparison, so 8 equals 8.4.
  EXPECT_EQ(LibraryNodeCompatibility::VersionPrefix::Parse(u"8").CompareTo(8, 4), 0);
}

TEST(LibraryTables, LookUpsByNameWithMergesAndOrder) {
  auto library = Library();
  auto live = std::make_unique<LibFunction>(library.get(), u"f");
  auto old = std::make_unique<LibFunction>(library.get(), u"F");
  old->Deprecate(u"8.0");
  // Plain pointers are taken before the list takes over the nodes; they must not be used once the
  // library is released below.
  const LibFunction* liveNode = live.get();
  auto single = std::make_unique<LibFunction>(library.get(), u"Ns\\g");
  const LibFunction* singleNode = single.get();
  library->SetFunctions(NodeListOf(std::move(old), std::move(live), std::move(single)));
  EXPECT_EQ(library->FunctionNodes()[0], liveNode);  // the deprecated one sorts after
  EXPECT_EQ(library->FunctionNodes()[1]->Compatibility()->IsDeprecated(), true);
  auto g = library->GetFunction(LibName(u"ns\\G"));
  EXPECT_EQ(dynamic_cast<const LibFunction*>(g.get()), singleNode);
  auto merged = library->GetFunction(LibName(u"f"));
  // One declaration is answered with the node itself, as for g, but two give a merged node of
  // another class. Callers have to work through the interface and not cast down to the declaring
  // type.
  ASSERT_TRUE(merged);
  EXPECT_EQ(dynamic_cast<const LibFunction*>(merged.get()), nullptr);
  EXPECT_EQ(library->GetFunction(LibName(u"h")), nullptr);

  library->SetTypes(NodeListOf(std::make_unique<LibType>(library.get(), u"C"), std::make_unique<LibType>(library.get(), u"C")));
  auto c = library->GetClass(LibName(u"c"));
  ASSERT_TRUE(c);
  EXPECT_EQ(dynamic_cast<const LibType*>(c.get()), nullptr);  // two declarations answer as one merged node

  library->SetGlobalVars(NodeListOf(std::make_unique<LibVar>(library.get(), u"Var")));
  // Variable look-ups ignore case here, unlike PHP, where $Var and $var are two variables.
  EXPECT_TRUE(library->GetGlobalVar(u"VAR"));
  EXPECT_TRUE(library->GetGlobalVar(u"var"));
  EXPECT_FALSE(library->GetGlobalVar(u"other"));

  std::weak_ptr<LibraryNode> weak = library;
  // This drops the test's own reference, which leaves g, merged and c as holders. The library has
  // to be gone once the last of them is released, so no node may be part of a reference cycle with
  // it.
  library.reset();
  EXPECT_FALSE(weak.expired());  // a node handed out keeps its library
  g.reset();
  merged.reset();
  c.reset();
  EXPECT_TRUE(weak.expired());
}

// The name index is built once, by whichever thread asks first, and a list
// set after a look-up is what the next look-up finds.
TEST(LibraryTables, TheIndexIsBuiltOnceAndFollowsANewList) {
  auto library = Library();
  library->SetFunctions(NodeListOf(std::make_unique<LibFunction>(library.get(), u"a"), std::make_unique<LibFunction>(library.get(), u"b")));
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  // The first look-ups race for an index not built yet. The lambda captures the library and the
  // counter by reference, so the threads have to be joined before the list is replaced or the test
  // returns.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] { found += library->GetFunction(LibName(u"B")) != nullptr; });
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), 8);
  auto before = library->GetFunction(LibName(u"a"));
  library->SetFunctions(NodeListOf(std::make_unique<LibFunction>(library.get(), u"c")));
  EXPECT_FALSE(library->GetFunction(LibName(u"a")));
  EXPECT_FALSE(library->GetFunction(LibName(u"b")));
  EXPECT_TRUE(library->GetFunction(LibName(u"c")));
  EXPECT_TRUE(library->GetFunction(Quillon::PHP::Syntax::QualifiedName::Parse(u"C", false)));  // not fully qualified
  EXPECT_TRUE(before);
}

TEST(LibraryTables, ClassAliasesResolveOneHopPerThread) {
  // The library has no Bar of its own, so the alias target is found through the tables passed in
  // here.
  auto tables = std::make_shared<InMemoryTables>();
  tables->Add(u"Bar");
  auto library = LibraryNode::Create(u"lib", u"en", nullptr, tables);
  library->SetClassAliases({{LibName(u"Foo"), LibName(u"Bar")}});
  auto foo = library->GetClass(LibName(u"foo"));
  ASSERT_TRUE(foo);
  EXPECT_TRUE(foo->QualifiedName().Equals(LibName(u"Bar")));

  auto cyclic = Library();
  // A look-up of A leads to B and back to A, and S leads to itself. Such rings have to end with no
  // result, not in endless recursion.
  cyclic->SetClassAliases({{LibName(u"A"), LibName(u"B")}, {LibName(u"B"), LibName(u"A")}, {LibName(u"S"), LibName(u"S")}});
  EXPECT_EQ(cyclic->GetClass(LibName(u"A")), nullptr);
  EXPECT_EQ(cyclic->GetClass(LibName(u"B")), nullptr);
  EXPECT_EQ(cyclic->GetClass(LibName(u"S")), nullptr);

  library->SetTypes(NodeListOf(std::make_unique<LibType>(library.get(), u"Own")));
  library->Dispose();
  EXPECT_EQ(library->GetClass(LibName(u"Foo")), nullptr);  // a disposed library resolves no alias
  EXPECT_TRUE(library->GetClass(LibName(u"Own")));
  library->Dispose();
}

TEST(LibraryTables, NamespacesShareOneArrayAndVersionsCount) {
  auto library = Library();
  LibFunction f(library.get(), u"f");
  auto first = f.Intern(LibName(u"App\\Models\\User"));
  // The first spelling of a namespace is the one kept: App\Models comes back for app\models, while
  // the last part, Post, keeps its own spelling. Code that needs the namespace as written cannot
  // take it from an interned name.
  auto second = f.Intern(LibName(u"app\\models\\Post"));
  ASSERT_EQ(second.Namespaces().size(), 2u);
  EXPECT_EQ(second.Namespaces()[0].Value(), u"App");
  EXPECT_EQ(second.Namespaces()[1].Value(), u"Models");
  EXPECT_EQ(second.Name().Value(), u"Post");
  auto next = Library();
  // Versions count up as libraries are made, so no other library may be created between the two in
  // this test.
  EXPECT_EQ(next->Version(), library->Version() + 1);
  // The empty library is made before any other.
  EXPECT_EQ(LibraryNode::Empty()->Version(), 100);
  EXPECT_EQ(LibraryNode::Empty()->Name(), u"(empty)");
  EXPECT_GT(library->Version(), 100);
}

TEST(LibraryTables, SubTypesAndTraitUsers) {
  auto library = Library();
  // A extends Base and B implements it; GetSubTypes reports both kinds in one list. Using a trait
  // is no subtyping and is looked up separately.
  auto a = std::make_unique<LibType>(library.get(), u"A");
  a->Base = Quillon::PHP::Nodes::TypeRef::QualifiedNameSpec(LibName(u"Base"));
  a->Traits.push_back(LibName(u"T"));
  auto b = std::make_unique<LibType>(library.get(), u"B");
  b->Interfaces.emplace_back(LibName(u"Base"));
  library->SetTypes(NodeListOf(std::move(a), std::move(b)));
  EXPECT_EQ(library->GetSubTypes(LibName(u"base")).size(), 2u);
  EXPECT_TRUE(library->GetSubTypes(LibName(u"none")).empty());
  auto users = library->GetTraitUsers(LibName(u"T"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_TRUE(users[0]->QualifiedName().Equals(LibName(u"A")));
}

class LibraryLocations : public ::testing::Test {
 protected:
  // The process id and the test name keep parallel runs apart. The override has to be in place
  // before a test asks for a span, as that may write files.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quillon-metadata-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()) / "$Metadata$";
    LibraryNodeSpan::SetMetadataFolderForTesting(folder_);
  }
  // The override is held outside the fixture, so it is cleared here for the tests that follow.
  // Removing the parent takes away the folder made for this test, not just $Metadata$ in it.
  void TearDown() override {
    LibraryNodeSpan::SetMetadataFolderForTesting(std::nullopt);
    std::filesystem::remove_all(folder_.parent_path());
  }
  std::filesystem::path folder_;
};

TEST_F(LibraryLocations, PackageNodesPointIntoThePackage) {
  auto library = LibraryNode::Create(u"acme/util", u"en", std::make_shared<ComposerNodesLocation>(u"/p/vendor/acme/util"));
  auto type = std::make_unique<LibType>(library.get(), u"Util");
  type->StoreUri(u"src/Util.php#42");
  LibMethod* method = type->AddMethod(u"run");
  auto phar = std::make_unique<LibFunction>(library.get(), u"tool");
  phar->StoreUri(u"lib/tool.phar/src/A.php#3");
  auto escape = std::make_unique<LibFunction>(library.get(), u"escape");
  escape->StoreUri(u"../../etc/passwd#1");
  auto span = type->NodeSpan();
  ASSERT_TRUE(span);
  EXPECT_FALSE(span->IsPseudoCode());
  EXPECT_EQ(span->FileName(), u"/p/vendor/acme/util/src/Util.php");
  EXPECT_EQ(span->Position(), Quillon::PHP::Nodes::LinePosition(42, 0));
  auto methodSpan = method->NodeSpan();
  EXPECT_EQ(methodSpan->FileName(), u"/p/vendor/acme/util/src/Util.php");
  EXPECT_EQ(methodSpan->Position(), Quillon::PHP::Nodes::LinePosition(0, 0));
  // An archive in the middle of the path turns the whole into a phar stream address; the third
  // slash is the start of the absolute path.
  EXPECT_EQ(phar->NodeSpan()->FileName(), u"phar:///p/vendor/acme/util/lib/tool.phar/src/A.php");
  EXPECT_EQ(phar->NodeSpan()->Position().Line, 3);
  EXPECT_TRUE(escape->NodeSpan()->IsPseudoCode());  // an address leaving the package is not followed

  DefaultLibraryNodeLocation defaults;
  std::u16string address;
  LibFunction relative(library.get(), u"strlen");
  relative.StoreUri(u"function.strlen");
  EXPECT_FALSE(defaults.TryGetHelpUri(&relative, address));
  LibFunction absolute(library.get(), u"x");
  absolute.StoreUri(u"https://www.php.net/x");
  EXPECT_TRUE(defaults.TryGetHelpUri(&absolute, address));
  EXPECT_EQ(address, u"https://www.php.net/x");
  EXPECT_EQ(defaults.GetNodeSpan(&absolute), nullptr);
}

TEST_F(LibraryLocations, PseudoCodeFilesAreWrittenOnceIntoAPrivateFolder) {
  // The slash becomes $ and the colon a dot, which leaves one folder name with no path separator.
  // Distinct library names must stay distinct, or two packages would share a folder; "a b" and
  // "a%20b" are a pair that escaping the blank alone would merge.
  EXPECT_TRUE(LibraryNodeSpan::FolderName(u"vendor/package:1.0").ends_with(u"$package.1.0"));
  EXPECT_EQ(LibraryNodeSpan::FolderName(u"x"), LibraryNodeSpan::FolderName(u"x"));  // stable across runs
  EXPECT_NE(LibraryNodeSpan::FolderName(u"a b"), LibraryNodeSpan::FolderName(u"a%20b"));
  EXPECT_EQ(LibraryNodeSpan::FolderName(u"../x").find(u'/'), std::u16string::npos);

  auto library = LibraryNode::Create(u"vendor/package:1.0", u"en");
  LibType type(library.get(), u"Ns\\Klass");
  type.AddMethod(u"first");
  LibMethod* method = type.AddMethod(u"second");
  LibraryNodeSpan span(method);
  auto file = span.FileName();
  ASSERT_TRUE(file);
  std::filesystem::path path(Quillon::Platform::Utf16ToUtf8(*file));
  EXPECT_EQ(path.filename(), "Ns.Klass.php");
  EXPECT_EQ(span.Position(), Quillon::PHP::Nodes::LinePosition(5, 1));  // the method's header, after the tab
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "\xEF\xBB\xBF<?php // Generated code\n\nclass Klass\n{\n\tpublic function first() {}\n\tpublic function second() {}\n}");
  struct stat folderStat {};
  ASSERT_EQ(::lstat(path.parent_path().c_str(), &folderStat), 0);
  EXPECT_EQ(folderStat.st_mode & 0777, 0700u);

  struct stat before {}, after {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  LibraryNodeSpan again(&type);
  EXPECT_EQ(again.FileName(), file);
  EXPECT_EQ(again.Position(), Quillon::PHP::Nodes::LinePosition(2, 0));
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // unchanged text: not written again
  // The temporary stream is closed at the end of the statement, so the new text is written out
  // before the next span looks at the file.
  std::ofstream(path, std::ios::binary) << "changed";
  LibraryNodeSpan third(&type);
  // Called for its effect: a file whose text differs from the generated one is written anew.
  third.FileName();
  std::ifstream reread(path, std::ios::binary);
  std::string fresh((std::istreambuf_iterator<char>(reread)), std::istreambuf_iterator<char>());
  EXPECT_EQ(fresh, text);
}
