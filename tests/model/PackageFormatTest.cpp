// The package symbol file: what the compact writer leaves out, what the
// lenient reader takes, and the local package cache around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "model/library/JsonRecords.h"
#include "model/library/LibraryNodeContent.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/project/ProjectContainerSerializer.h"
#include "platform/Json.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"
#include "support/CultureScope.h"

namespace {

using namespace Quillon;
using namespace Quillon::PHP;
using Nodes::Builtin::LibraryNodeContent;
using Nodes::Builtin::LibraryNodeContentContext;
using Nodes::Builtin::LibraryNodesProvider;
namespace fs = std::filesystem;

// Only the name is set, so optional fields keep their defaults and a record serializes to
// `{"n":"foo"}` unless a test adds more.
std::shared_ptr<Manual::Model::Function> FunctionRecord(std::u16string name) {
  auto f = std::make_shared<Manual::Model::Function>();
  f->Name = std::move(name);
  return f;
}

// The version is set explicitly. The expected strings below spell it out as 18, so raising
// `CurrentVersion` means updating those strings and the 18 and 19 passed to `TryGetCachedStub`.
LibraryNodeContent EmptyPackage() {
  LibraryNodeContent content;
  content.nodes_v = LibraryNodeContent::CurrentVersion;
  return content;
}

// The comparison is on the exact text, so key order is part of the format. The three lists appear
// even when empty, while framework data that was never set leaves no key at all.
TEST(PackageFormat, WithoutFrameworkDataOnlyTheVersionAndTheThreeListsAreWritten) {
  EXPECT_EQ(LibraryNodeContentContext::ToJson(EmptyPackage()), R"({"nodes_v":18,"f":[],"c":[],"t":[]})");
}

// `Cleanup` and the writer are checked together. For `foo` the return type `mixed` disappears, and
// parameter `a`, whose type and hint are both `int`, keeps only `"h":"int"`. `IsByRef` shows up as
// `"r":true` for `b` and not at all for `a`, where it has its default.
TEST(PackageFormat, DefaultsAreLeftOutAndCleanupDropsRedundantTypes) {
  auto f = FunctionRecord(u"foo");
  f->ReturnType = u"mixed";
  auto p = std::make_shared<Manual::Model::FunctionParameter>();
  p->Name = u"a";
  p->Type = u"int";
  p->TypeHint = u"int";
  auto q = std::make_shared<Manual::Model::FunctionParameter>();
  q->Name = u"b";
  q->IsByRef = true;
  f->Parameters = std::vector{p, q};
  auto bare = FunctionRecord(u"bar");
  // An engaged but empty parameter list. It has to come out like an absent one, so `bar` has no
  // `"p"` key in the expected text.
  bare->Parameters.emplace();
  bare->ReturnType = u"int";
  bare->ReturnTypeHint = u"int";
  LibraryNodeContent content = EmptyPackage();
  content.Functions = {Nodes::Project::ProjectContainerSerializer::Cleanup(f),
                       Nodes::Project::ProjectContainerSerializer::Cleanup(bare)};
  EXPECT_EQ(LibraryNodeContentContext::ToJson(content),
            R"({"nodes_v":18,"f":[{"p":[{"n":"a","h":"int"},{"n":"b","r":true}],"n":"foo"},{"h":"int","n":"bar"}],"c":[],"t":[]})");
}

TEST(PackageFormat, FrameworkDataAndQualifiedNamesTakeTheirTextForms) {
  LibraryNodeContent content = EmptyPackage();
  // `configs` is an optional map of optional strings, which gives two kinds of absence: a missing
  // map writes no key, but a present key without a value is written as `null`, as `app.debug`
  // shows.
  content.configs.emplace();
  (*content.configs)[u"app.name"] = u"Acme";
  (*content.configs)[u"app.debug"] = std::nullopt;
  Nodes::Frameworks::Blade::BladeComponentMeta component;
  component.Type = Nodes::Frameworks::Blade::BladeComponentType::ViewComponent;
  component.RawName = u"alert";
  component.ClassName = Syntax::QualifiedName::Parse(u"\\App\\View\\Alert", false);
  // Set only to show that the path stays out of the file. It is missing from the expected JSON and
  // comes back empty.
  component.FilePath = u"/never/stored.php";
  Nodes::Frameworks::Blade::BladeComponentMeta view;
  // `Type` is left at its default here, so this component has no `"type"` key, unlike the first
  // one, which writes 2.
  view.RawName = u"layout";
  view.ClassName = Syntax::QualifiedName::Parse(u"Layout", false);
  content.Components = std::vector{component, view};
  EXPECT_EQ(LibraryNodeContentContext::ToJson(content),
            R"({"nodes_v":18,"configs":{"app.name":"Acme","app.debug":null},"blade-components":[)"
            R"({"type":2,"rawname":"alert","className":"\\App\\View\\Alert"},{"rawname":"layout","className":"Layout"}],)"
            R"("f":[],"c":[],"t":[]})");

  auto back = LibraryNodeContentContext::ReadContent(LibraryNodeContentContext::ToJson(content));
  ASSERT_TRUE(back);
  // `Equals` holds although `content` still has a `FilePath` and `back` has none, so it can't be
  // used to detect a difference in that field.
  EXPECT_TRUE(LibraryNodeContentContext::Equals(*back, content));
  EXPECT_TRUE((*back->Components)[0].FilePath.empty());
  // The leading backslash is the only thing that tells a fully qualified name from a plain one in
  // the text form, so it must survive both writing and reading.
  EXPECT_TRUE((*back->Components)[0].ClassName->IsFullyQualifiedName());
}

// Comments, trailing commas and unknown keys are accepted, and an older version number is kept as
// it stands, not raised to the current one. The lower-case `attributes` key must not fill the
// `Attributes` field: keys match by exact case, and one that doesn't match is skipped like
// `unknown`.
TEST(PackageFormat, TheReaderIsLenientAndCaseSensitive) {
  auto content = LibraryNodeContentContext::ReadContent(R"({
    // written by hand
    "nodes_v": 17, /* old */
    "blade-components": [{"rawname": "x", "attributes": [{"name": "a"}],}],
    "unknown": {"deep": [1, 2]},
    "f": [{"n": "foo",},],
  })");
  ASSERT_TRUE(content);
  EXPECT_EQ(content->nodes_v, 17);
  ASSERT_EQ(content->Functions.size(), 1u);
  EXPECT_FALSE((*content->Components)[0].Attributes.has_value());

  // Leniency ends at value types and structure. A string for the version, a number for a class
  // name, `null` for a flag and an unclosed list each throw instead of falling back to a default.
  for (const char* bad : {R"({"nodes_v": "18"})", R"({"blade-components": [{"className": 5}]})", R"({"f": [{"p": [{"r": null}]}]})",
                          R"({"f": [)"})
    EXPECT_THROW(LibraryNodeContentContext::ReadContent(bad), Platform::JsonException) << bad;
}

// A package the size of a large framework: every list long enough to be read
// in pieces, texts with escapes and brackets in them.
LibraryNodeContent LargePackage() {
  LibraryNodeContent content = EmptyPackage();
  for (int i = 0; i < 3000; ++i) {
    auto f = FunctionRecord(u"acme_f" + Platform::Utf8ToUtf16(std::to_string(i)));
    auto p = std::make_shared<Manual::Model::FunctionParameter>();
    p->Name = u"a";
    // The value is `['}', "]\\", {$x}]`: closing brackets inside quotes, and backslashes right
    // before a quote. Code that looks for record boundaries by counting brackets goes wrong here
    // unless it tracks JSON strings and their escapes.
    p->InitialValue = u"['}', \"]\\\\\", {$x}]";
    // The second entry is a null pointer. Round trips are compared with `Equals`, so the reader
    // and writer must cope with a missing record in the middle of a long list.
    f->Parameters = std::vector{p, std::shared_ptr<Manual::Model::FunctionParameter>()};
    f->Uri = u"src/functions.php#" + Platform::Utf8ToUtf16(std::to_string(i));
    content.Functions.push_back(f);
    auto c = std::make_shared<Manual::Model::ConstantOrProperty>();
    c->Name = u"ACME_C" + Platform::Utf8ToUtf16(std::to_string(i));
    c->Value = u"\"{[\\u00e9]}\"";
    content.Constants.push_back(c);
  }
  for (int i = 0; i < 400; ++i) {
    auto t = std::make_shared<Manual::Model::Type>();
    t->Name = u"Acme\\T" + Platform::Utf8ToUtf16(std::to_string(i));
    t->Interfaces = std::vector<std::u16string>{u"Countable"};
    for (int m = 0; m < 4; ++m) t->Methods.push_back(FunctionRecord(u"m" + Platform::Utf8ToUtf16(std::to_string(m))));
    content.Types.push_back(t);
    // Each alias points at the type made in the same round, so `A399` leads to `Acme\T399`. A
    // later test looks up that last one.
    content.ClassAliases.push_back(std::make_shared<Manual::Model::ClassAlias>(u"A" + Platform::Utf8ToUtf16(std::to_string(i)), *t->Name));
  }
  return content;
}

// Records placed in an arena go one by one as their last pointers go, each
// in room of its own (a record larger than a block too, without ending the
// block being filled); the arena's blocks go with the last record.
TEST(PackageFormat, RecordsInAnArenaGoOneByOneAndTheArenaWithTheLast) {
  // The destructor counts into a variable owned by the test, which makes each destruction visible.
  // `Index` identifies the record, so storage handed out twice would show as a wrong number.
  struct Small {
    Small(int* gone, size_t index) : Gone(gone), Index(index) {}
    ~Small() { ++*Gone; }
    int* Gone;
    size_t Index;
  };
  // The 64 KiB of room come on top of the pointer, so the record is slightly larger than 64 KiB.
  // The fill pattern reveals any neighbour written into its storage.
  struct Big {
    explicit Big(int* gone) : Gone(gone) { Room.fill(std::byte{0x5a}); }
    ~Big() { ++*Gone; }
    int* Gone;
    std::array<std::byte, size_t(64) << 10> Room;
  };
  int gone = 0;
  auto arena = std::make_shared<Manual::Json::RecordArena>();
  // Watches the arena without owning it; a `shared_ptr` here would keep it alive and defeat the
  // last check.
  const std::weak_ptr<Manual::Json::RecordArena> watch = arena;
  std::vector<std::shared_ptr<Small>> small;
  std::shared_ptr<Big> big;
  for (size_t i = 0; i < 5000; ++i) {
    // Placed halfway, so that small records are allocated both before and after the large one.
    if (i == 2500) big = std::allocate_shared<Big>(Manual::Json::ArenaAllocator<Big>(arena), &gone);
    small.push_back(std::allocate_shared<Small>(Manual::Json::ArenaAllocator<Small>(arena), &gone, i));
  }
  // Drops the test's own reference. `allocate_shared` keeps a copy of the allocator with each
  // record, and from here on those copies alone hold the arena.
  arena.reset();
  for (size_t i = 0; i < small.size(); ++i) {
    ASSERT_EQ(small[i]->Index, i);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(small[i].get()) % alignof(Small), 0u);
  }
  EXPECT_TRUE(std::all_of(big->Room.begin(), big->Room.end(), [](std::byte b) { return b == std::byte{0x5a}; }));
  // Erasing from the front moves the later pointers down and releases exactly the first 100
  // records. The count rises to 100, then to 101 with the big record, and finally to 5000 + 1 =
  // 5001.
  small.erase(small.begin(), small.begin() + 100);
  EXPECT_EQ(gone, 100);
  big.reset();
  EXPECT_EQ(gone, 101);
  // 4900 small records are still in use, so the arena must not have gone yet.
  EXPECT_FALSE(watch.expired());
  small.clear();
  EXPECT_EQ(gone, 5001);
  EXPECT_TRUE(watch.expired());
}

TEST(PackageFormat, ALargeFileReadsAsItWasWrittenWhateverItsForm) {
  const LibraryNodeContent content = LargePackage();
  const std::string json = LibraryNodeContentContext::ToJson(content);
  // Stops here if the sample data ever shrinks to 400 KiB or less, because the cases below are
  // about lists long enough to be read in pieces.
  ASSERT_GT(json.size(), size_t(400) << 10);
  // Returns a copy of the JSON with `text` placed right behind the first occurrence of `after`,
  // which must exist: the result of `find` is used without a check.
  auto insertAt = [&json](std::string_view after, std::string_view text) {
    std::string changed = json;
    changed.insert(changed.find(after) + after.size(), text);
    return changed;
  };
  // In front of this position stand the constants' closing bracket and a comma. Cutting at `types
  // - 2` removes both, and the trailing-comma case puts `,],` in their place.
  const size_t types = json.find(R"("t":[)");
  // The lenient forms and a list given twice read as the one-pass reader reads them.
  LibraryNodeContent laterList = content;
  // A repeated list replaces the earlier one and is not appended to it. With `"f":[{"n":"only"}]`
  // at the end of the file, all 3000 functions give way to a single one; with the same short list
  // at the front, the full list that follows wins.
  laterList.Functions = {FunctionRecord(u"only")};
  struct Case {
    const char* what;
    std::string json;
    // A reference, so the large package isn't copied for each case. Both `content` and `laterList`
    // outlive the loop.
    const LibraryNodeContent& expected;
  };
  for (const Case& c : {Case{"as written", json, content}, Case{"with a byte-order mark", "\xEF\xBB\xBF" + json, content},
                        Case{"with a comment", insertAt(R"("acme_f1500"},)", "/* ] } */"), content},
                        Case{"with a trailing comma", json.substr(0, types - 2) + ",]," + json.substr(types), content},
                        Case{"with a list given twice, the later one kept", insertAt("{", R"("f":[{"n":"only"}],)"), content},
                        Case{"with a list given twice, the later one short", json.substr(0, json.size() - 1) + R"(,"f":[{"n":"only"}]})",
                             laterList}}) {
    SCOPED_TRACE(c.what);
    auto back = LibraryNodeContentContext::ReadContent(c.json);
    ASSERT_TRUE(back);
    EXPECT_TRUE(LibraryNodeContentContext::Equals(*back, c.expected));
  }

  // A fault deep in a long list is reported where its value starts in the file.
  const std::string bad = R"("n":"acme_f2900")";
  // Record 2900 of 3000 lies far into the list, so the position reported must count from the start
  // of the file and not from the start of a piece. `"n":` takes four bytes, hence the value starts
  // at `at + 4`. The replacement begins at `at`, so that offset is unchanged by it.
  std::string broken = json;
  const size_t at = broken.find(bad);
  broken.replace(at, bad.size(), R"("n":2900)");
  try {
    LibraryNodeContentContext::ReadContent(broken);
    // Without this the test would pass silently if nothing was thrown.
    ADD_FAILURE() << "a number was read as a name";
  } catch (const Platform::JsonException& e) {
    EXPECT_NE(std::string(e.what()).find("(at byte " + std::to_string(at + 4) + ")"), std::string::npos) << e.what();
  }
}

TEST(PackageFormat, PackageIdsLeaveOutANullVersion) {
  std::vector<Nodes::Builtin::StubId> ids{{u"acme/util", std::nullopt}, {u"acme/log", u"2.0"}};
  EXPECT_EQ(LibraryNodeContentContext::ToJson(ids), R"([{"name":"acme/util"},{"name":"acme/log","version":"2.0"}])");
  EXPECT_EQ(LibraryNodeContentContext::ReadStubIds(LibraryNodeContentContext::ToJson(ids)), ids);
  // JSON `null` yields no value at all, which callers can tell apart from an empty list of ids.
  EXPECT_FALSE(LibraryNodeContentContext::ReadStubIds("null").has_value());
}

TEST(PackageFormat, SerializeNeedsAProject) {
  EXPECT_THROW(Nodes::Project::ProjectContainerSerializer::Serialize(nullptr), Platform::ArgumentNullException);
}

// A cache root of its own for each test, put back afterwards.
class PackageCache : public ::testing::Test {
 protected:
  // The cache root is shared by the whole process, so the old one is remembered for `TearDown`.
  // The seed in the name may repeat between runs, therefore leftovers are deleted first. The
  // directory itself is not created, and the clearing test relies on that for its first call.
  void SetUp() override {
    saved_ = LibraryNodesProvider::PackageCacheRoot();
    root_ = fs::temp_directory_path() / ("quillon-cache-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    LibraryNodesProvider::SetPackageCacheRoot(Platform::Utf8ToUtf16(root_.string()));
  }
  void TearDown() override {
    LibraryNodesProvider::SetPackageCacheRoot(saved_);
    fs::remove_all(root_);
  }
  // Creates missing parent directories and replaces an existing file, which lets the loops below
  // reuse one path. Binary mode keeps newline translation away from the compressed bytes, and the
  // temporary stream closes at the end of the statement, so the file is complete before it is
  // read.
  void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Keeps each log line with its level, as UTF-8, so tests can check both the text and that
  // nothing was logged.
  struct Logger : Nodes::Providers::IProjectLogger {
    std::vector<std::pair<int32_t, std::string>> Lines;
    void Log(int32_t level, const std::u16string& text) override { Lines.emplace_back(level, Platform::Utf16ToUtf8(text)); }
  };

  std::u16string saved_;
  fs::path root_;
};

// A name becomes directory and file, the version goes between the file name and `.json.gz`, and an
// empty version also drops its dot: `util.json.gz`. A refused name or version gives no path at all
// instead of a cleaned-up one.
TEST_F(PackageCache, PathsFollowTheLayoutAndRefuseUnsafeNames) {
  auto path = LibraryNodesProvider::PackageCachePath(u"acme/util", u"1.2.0");
  ASSERT_TRUE(path);
  EXPECT_EQ(fs::path(Platform::Utf16ToUtf8(*path)), root_ / "acme" / "util.1.2.0.json.gz");
  EXPECT_EQ(fs::path(Platform::Utf16ToUtf8(*LibraryNodesProvider::PackageCachePath(u"acme/util", u""))),
            root_ / "acme" / "util.json.gz");
  // Covers a missing vendor or package, an upper-case letter, parent directories, a third segment,
  // a leading hyphen and a trailing dot.
  for (std::u16string_view name : std::vector<std::u16string_view>{u"acme", u"Acme/util", u"../util", u"acme/../x", u"acme/util/x", u"-acme/util", u"acme/util.",
                                   u"/util", u"acme/"})
    EXPECT_FALSE(LibraryNodesProvider::PackageCachePath(name, u"1.0")) << Platform::Utf16ToUtf8(name);
  // Versions end up in a file name too, so separators, a colon and `..` are refused. The entry
  // with the NUL needs its explicit length of 2; built from the literal alone, the view would stop
  // at the NUL and be the valid version `1`.
  for (std::u16string_view version : std::vector<std::u16string_view>{u"../../x", u"1/2", u"1\\2", u"c:x", std::u16string_view(u"1\0", 2), u".."})
    EXPECT_FALSE(LibraryNodesProvider::PackageCachePath(u"acme/util", version)) << Platform::Utf16ToUtf8(version);
  EXPECT_TRUE(LibraryNodesProvider::PackageCachePath(u"symfony/polyfill-php80", u"v1.28.0+build-2"));
}

TEST_F(PackageCache, AWrittenPackageReadsBackAsItsLibrary) {
  LibraryNodeContent content = EmptyPackage();
  content.Functions.push_back(FunctionRecord(u"acme_util"));
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/util", u"1.2.0", &content));
  // A call without content fails and must leave the file from the call above intact; the listing
  // and the read further down depend on it.
  EXPECT_FALSE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/util", u"1.2.0", static_cast<const LibraryNodeContent*>(nullptr)));
  EXPECT_FALSE(LibraryNodesProvider::Instance().TryCacheStub(u"../evil", u"1", &content));
  // Only the target is left: the temporary file was renamed over it.
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(root_ / "acme")) files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"util.1.2.0.json.gz"});

  Logger logger;
  std::shared_ptr<Nodes::Library::LibraryNode> node;
  std::shared_ptr<LibraryNodeContent> read;
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, u"/vendor/acme/util", u"acme/util", u"1.2.0", 18,
                                                                node, read));
  EXPECT_EQ(node->Name(), u"acme/util");
  EXPECT_TRUE(node->GetFunction(Syntax::QualifiedName::Parse(u"acme_util", false)));
  EXPECT_TRUE(LibraryNodeContentContext::Equals(*read, content));
  // The file carries version 18, so asking with 19 is a miss. It is a quiet one, with no log line,
  // and `node`, still set by the successful call before, has to be cleared.
  EXPECT_FALSE(LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, std::nullopt, u"acme/util", u"1.2.0", 19, node,
                                                                 read));
  EXPECT_FALSE(node);
  EXPECT_TRUE(logger.Lines.empty());
}

// What a library answers, in its order: names, parameter counts, summaries, members.
std::vector<std::u16string> Outline(const Nodes::Library::LibraryNode& library) {
  std::vector<std::u16string> lines;
  for (const auto& f : library.Functions()) {
    std::u16string summary;
    // Functions that don't offer a summary still get a line, with nothing after the count, so both
    // outlines stay aligned.
    if (auto* described = dynamic_cast<const Nodes::IHasSummary*>(f.get())) described->TryGetSummary(summary);
    lines.push_back(u"f " + f->QualifiedName().ToString() + u"/" + Platform::Utf8ToUtf16(std::to_string(f->ParamsCount())) + u" " +
                    summary);
  }
  for (const auto& t : library.Types())
    lines.push_back(u"t " + t->QualifiedName().ToString() + u"/" + Platform::Utf8ToUtf16(std::to_string(t->Methods().size())));
  for (const auto& c : library.Constants()) lines.push_back(u"c " + c->QualifiedName().ToString());
  return lines;
}

TEST_F(PackageCache, ALargePackageLoadsAsTheOnePassLoadBuildsIt) {
  LibraryNodeContent content = LargePackage();
  // Aliases signed by a function read in a later piece and in an earlier one.
  auto alias = [](std::u16string name, std::u16string target) {
    // The alias record has no parameters of its own. Any it reports later must have come from its
    // target.
    auto f = FunctionRecord(std::move(name));
    f->Alias = std::move(target);
    return f;
  };
  // `acme_late` is first in the list and names a function near its end; `acme_early` is last and
  // names the first one, in upper case, so the lookup must also ignore case. Together they need
  // targets to be resolved across pieces in both directions.
  content.Functions.insert(content.Functions.begin(), alias(u"acme_late", u"acme_f2999"));
  content.Functions.push_back(alias(u"acme_early", u"ACME_F0"));
  // The insertion above moved everything by one, so index 10 is `acme_f9`. Its summary gives the
  // outlines some text to compare.
  content.Functions[10]->Summary = Manual::Model::LocalizedString{{u"en", u"Ten."}};
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/large", u"1.0.0", &content));

  // The file is large enough to be handed over in several pieces.
  const std::string json = LibraryNodeContentContext::ToJson(content);
  size_t pieces = 0;
  bool handedOver = false;
  // The callback only counts. The full content is still returned, and `handedOver` tells whether
  // the pieces were delivered. The plain counter relies on pieces being handed over one at a time.
  auto onePass = LibraryNodeContentContext::ReadContent(
      json, [&pieces](const std::shared_ptr<const Manual::Model::Content>&) { ++pieces; }, handedOver);
  EXPECT_TRUE(handedOver);
  EXPECT_GT(pieces, 4u);
  ASSERT_TRUE(onePass);
  EXPECT_TRUE(LibraryNodeContentContext::Equals(*onePass, content));
  // The reference library is built from the complete content in one go; the one loaded from the
  // cache has to give the same outline, order included.
  auto expected = Nodes::Library::LibraryNodeFromContent::Create(*onePass, u"acme/large", u"en");

  Logger logger;
  std::shared_ptr<Nodes::Library::LibraryNode> node;
  std::shared_ptr<LibraryNodeContent> read;
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, u"/vendor/acme/large", u"acme/large", u"1.0.0", 18,
                                                                node, read));
  EXPECT_TRUE(LibraryNodeContentContext::Equals(*read, content));
  const auto lines = Outline(*node);
  EXPECT_EQ(lines, Outline(*expected));
  for (std::u16string_view name : {u"acme_late", u"acme_early"}) {
    auto signedAlias = node->GetFunction(Syntax::QualifiedName::Parse(name, false));
    ASSERT_TRUE(signedAlias);
    // The targets have parameters and the alias records have none, so a count above zero shows
    // that the signature was taken over.
    EXPECT_GT(signedAlias->ParamsCount(), 0);
  }
  EXPECT_TRUE(node->GetClass(Syntax::QualifiedName::Parse(u"A399", false)));
  EXPECT_TRUE(logger.Lines.empty());
}

TEST_F(PackageCache, BrokenFilesAreLoggedMisses) {
  std::string json = R"({"nodes_v":18,"f":[]})";
  // Valid JSON and valid gzip to start from, so that in the first case cutting the bytes in half
  // is the only thing wrong.
  auto gz = Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {std::string(gz.begin(), gz.begin() + static_cast<long>(gz.size() / 2)), "Error getting cached package acme/util@1.2.0: "},
      {"not gzip at all", "Error getting cached package acme/util@1.2.0: "},
      {"", "acme/util@1.2.0: "},
  };
  // Each broken file is a miss with exactly one line at level 1. For the empty file only the
  // package and version are checked, not the wording in front of them.
  for (const Case& c : cases) {
    WriteFile(root_ / "acme" / "util.1.2.0.json.gz", c.bytes);
    Logger logger;
    std::shared_ptr<Nodes::Library::LibraryNode> node;
    std::shared_ptr<LibraryNodeContent> read;
    EXPECT_FALSE(LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, std::nullopt, u"acme/util", u"1.2.0", 18, node,
                                                                   read));
    ASSERT_EQ(logger.Lines.size(), 1u);
    EXPECT_EQ(logger.Lines[0].first, 1);
    EXPECT_NE(logger.Lines[0].second.find(c.message), std::string::npos) << logger.Lines[0].second;
    // The line must be longer than the expected part, so that part alone isn't enough.
    EXPECT_GT(logger.Lines[0].second.size(), std::string(c.message).size());
  }
  // The gzip layer is intact here and the fault is in the JSON, where a number stands in place of
  // a list. The wording therefore changes from "getting cached" to "deserializing".
  std::string bad = "{\"nodes_v\":18,\"f\":5}";
  auto badGz = Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()));
  WriteFile(root_ / "acme" / "util.1.2.0.json.gz", std::string(badGz.begin(), badGz.end()));
  Logger logger;
  std::shared_ptr<Nodes::Library::LibraryNode> node;
  std::shared_ptr<LibraryNodeContent> read;
  EXPECT_FALSE(LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, std::nullopt, u"acme/util", u"1.2.0", 18, node, read));
  ASSERT_EQ(logger.Lines.size(), 1u);
  // `rfind` with position 0 can only match at the start, so this checks a prefix.
  EXPECT_EQ(logger.Lines[0].second.rfind("Error deserializing package acme/util@1.2.0: ", 0), 0u);
}

// Files are written in members read side by side; older files in one gzip
// member, and broken ones, read as the one pass reads them.
TEST_F(PackageCache, FilesInMembersReadAsOnePlainGzipFile) {
  const LibraryNodeContent content = LargePackage();
  const std::string json = LibraryNodeContentContext::ToJson(content);
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/util", u"1.2.0", &content));
  const fs::path file = root_ / "acme" / "util.1.2.0.json.gz";
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function.
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto members = Platform::ListGzipMembers(written);
  EXPECT_GT(members.size(), 1u);
  // Decompressing the whole file as one stream must give back the exact JSON, so the split into
  // members stays invisible to a plain gzip reader.
  const auto inflated = Platform::GzipDecompress(written);
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), json);

  // Puts the bytes in the cache file and loads them through the provider. The result is null on a
  // miss, and the return value and the content must agree on that.
  auto load = [&](const std::vector<uint8_t>& bytes, Logger& logger) {
    WriteFile(file, std::string(bytes.begin(), bytes.end()));
    std::shared_ptr<Nodes::Library::LibraryNode> node;
    std::shared_ptr<LibraryNodeContent> read;
    const bool found =
        LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, std::nullopt, u"acme/util", u"1.2.0", 18, node, read);
    EXPECT_EQ(found, read != nullptr);
    return read;
  };
  // Builds the expected log line from the error that plain decompression of the same bytes raises.
  // If nothing is raised, it returns a word that matches no log line, so the comparison fails.
  auto oneGzipMessage = [](const std::vector<uint8_t>& bytes) -> std::string {
    try {
      Platform::GzipDecompress(bytes);
    } catch (const std::exception& e) {
      return std::string("Error getting cached package acme/util@1.2.0: ") + e.what();
    }
    return "inflates";
  };
  for (const auto& bytes : {written, Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()))}) {
    Logger logger;
    auto read = load(bytes, logger);
    ASSERT_TRUE(read);
    EXPECT_TRUE(LibraryNodeContentContext::Equals(*read, content));
    EXPECT_TRUE(logger.Lines.empty());
  }
  auto damaged = written;
  // Flips bits in the middle of the second member, so the first one is still intact. XOR with a
  // nonzero value always changes the byte.
  damaged[members[1].Offset + members[1].Length / 2] ^= 0x55;
  auto wrongLength = written;
  // A gzip member ends with its uncompressed length, four bytes, lowest first. Changing the lowest
  // bit of the last byte shifts the stated length by 2^24 while the compressed data and checksum
  // stay correct.
  wrongLength[members[1].Offset + members[1].Length - 1] ^= 0x01;  // the trailer's length
  auto cut = written;
  cut.resize(members[1].Offset + members[1].Length / 2);
  for (const auto& bytes : {damaged, wrongLength, cut}) {
    Logger logger;
    EXPECT_FALSE(load(bytes, logger));
    ASSERT_EQ(logger.Lines.size(), 1u);
    // Whichever member fails, the message has to be the one a single pass would give.
    EXPECT_EQ(logger.Lines[0].second, oneGzipMessage(bytes));
  }
}

// The writer gives the records of each long list members of their own,
// labelled with the list, so each is inflated and read in one task. Files of
// the older layout, of another one, and files whose labels do not say what
// the members hold are read whole, as the one pass reads them: never by the
// labels.
TEST_F(PackageCache, MembersLabelledWithTheirListReadSideBySideAndNothingElseDoes) {
  const LibraryNodeContent content = LargePackage();
  const std::string json = LibraryNodeContentContext::ToJson(content);
  const std::vector<uint8_t> written = LibraryNodeContentContext::CompressInMembers(json);
  const auto members = Platform::ListGzipMembers(written);
  std::set<std::string> labels;
  for (const auto& member : members) labels.insert(std::string(member.Label));
  // The literals are split because a hex escape takes every hex digit that follows: `"\x01f"`
  // would be the single character 0x1F. Text outside the three lists sits in members with an empty
  // label.
  EXPECT_EQ(labels, (std::set<std::string>{"", "\x01" "f", "\x01" "c", "\x01" "t"}));
  const auto inflated = Platform::GzipDecompress(written);
  EXPECT_EQ(std::string(inflated.begin(), inflated.end()), json);
  size_t pieces = 0;
  bool handedOver = false;
  auto read = LibraryNodeContentContext::ReadMembers(
      written, [&pieces](const std::shared_ptr<const Manual::Model::Content>&) { ++pieces; }, handedOver);
  ASSERT_TRUE(read);
  EXPECT_TRUE(handedOver);
  EXPECT_GT(pieces, 6u);
  EXPECT_TRUE(LibraryNodeContentContext::Equals(*read, content));
  {
    // The records lie in their runs' arenas: one kept outlives the content
    // and the records around it, and a parameter kept outlives its function.
    std::shared_ptr<const Manual::Model::Function> kept = read->Functions[1234];
    std::shared_ptr<const Manual::Model::FunctionParameter> parameter = kept->Parameters->front();
    std::weak_ptr<const Manual::Model::Function> watch = kept;
    read.reset();
    EXPECT_EQ(kept->Name, u"acme_f1234");
    kept.reset();
    // The function must be destroyed at this point, although the parameter taken from it is still
    // held and remains readable.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(parameter->Name, u"a");
    EXPECT_EQ(parameter->InitialValue, u"['}', \"]\\\\\", {$x}]");
  }

  // Members cut from the text where given, each with its label.
  auto lay = [&json](const std::vector<std::pair<size_t, std::string>>& cuts) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < cuts.size(); ++i) {
      const size_t end = i + 1 < cuts.size() ? cuts[i + 1].first : json.size();
      Platform::AppendGzipMember(bytes, std::span(reinterpret_cast<const uint8_t*>(json.data()) + cuts[i].first, end - cuts[i].first),
                                 -1, cuts[i].second);
    }
    return bytes;
  };
  // `"f":[` is five characters long, so both offsets point at the first record of their list.
  const size_t f = json.find(R"("f":[)") + 5, c = json.find(R"("c":[)") + 5;
  // `f1500` is the comma in front of record 1500, found by searching backwards from its name. One
  // further and the comma falls to the run before; seven further and the cut is inside the record.
  // `fEnd` is the bracket that closes the list.
  const size_t f1500 = json.rfind(",{", json.find(R"("acme_f1500")")), fEnd = json.find(R"(],"c":[)");
  const std::string list = "\x01" "f";
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<size_t> old;  // the older writer's: 256 KiB each, no labels
  for (size_t at = 0; at < json.size(); at += size_t(256) << 10) old.push_back(at);
  std::vector<std::pair<size_t, std::string>> oldCuts;
  for (size_t at : old) oldCuts.emplace_back(at, "");
  const Case cases[] = {
      {"the older layout", lay(oldCuts)},
      {"one plain gzip member", Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()))},
      {"another layout", lay({{0, ""}, {f, "\x02" "f"}, {fEnd, ""}})},
      {"a run cut inside a record", lay({{0, ""}, {f, list}, {f1500 + 7, list}, {fEnd, ""}})},
      {"the comma kept at the end of a run", lay({{0, ""}, {f, list}, {f1500 + 1, list}, {fEnd, ""}})},
      {"a run labelled with another list", lay({{0, ""}, {f, "\x01" "c"}, {fEnd, ""}})},
      {"a run that is not all of its list", lay({{0, ""}, {f, list}, {f1500, ""}})},
      {"a run of another list's records", lay({{0, ""}, {c, list}, {json.find(R"(],"t":[)"), ""}})},
  };
  const fs::path file = root_ / "acme" / "util.1.2.0.json.gz";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // All cases hold the same text and differ only in cuts and labels, so a failure below comes
    // from the layout and not from lost data.
    ASSERT_EQ(Platform::GzipDecompress(k.bytes).size(), json.size());
    bool ignored = false;
    // `ReadMembers` declines such a file by returning nothing, without throwing. The provider call
    // below must still load it completely, up to the last function.
    EXPECT_FALSE(LibraryNodeContentContext::ReadMembers(k.bytes, nullptr, ignored));
    WriteFile(file, std::string(k.bytes.begin(), k.bytes.end()));
    Logger logger;
    std::shared_ptr<Nodes::Library::LibraryNode> node;
    std::shared_ptr<LibraryNodeContent> back;
    ASSERT_TRUE(
        LibraryNodesProvider::Instance().TryGetCachedStub(&logger, nullptr, std::nullopt, u"acme/util", u"1.2.0", 18, node, back));
    EXPECT_TRUE(LibraryNodeContentContext::Equals(*back, content));
    EXPECT_TRUE(node->GetFunction(Syntax::QualifiedName::Parse(u"acme_f2999", false)));
    EXPECT_TRUE(logger.Lines.empty());
  }
}

// Deletion goes by path: the files hold no real gzip data, yet two are removed. Kept are another
// extension, a file directly in the root, one a level too deep, and one under `Photos`, whose
// capital letter no valid vendor name has.
TEST_F(PackageCache, ClearingDeletesOnlyFilesOfTheCacheLayout) {
  EXPECT_EQ(LibraryNodesProvider::ClearCache(nullptr), 0);  // no root yet
  WriteFile(root_ / "acme" / "util.1.2.0.json.gz", "x");
  WriteFile(root_ / "acme" / "log.json.gz", "x");
  WriteFile(root_ / "acme" / "notes.txt", "keep");
  WriteFile(root_ / "top.json.gz", "keep");
  WriteFile(root_ / "Photos" / "album.json.gz", "keep");
  WriteFile(root_ / "acme" / "deeper" / "x.json.gz", "keep");
  Logger logger;
  EXPECT_EQ(LibraryNodesProvider::ClearCache(&logger), 2);
  EXPECT_TRUE(fs::exists(root_ / "acme" / "notes.txt"));
  EXPECT_TRUE(fs::exists(root_ / "top.json.gz"));
  EXPECT_TRUE(fs::exists(root_ / "Photos" / "album.json.gz"));
  EXPECT_TRUE(fs::exists(root_ / "acme" / "deeper" / "x.json.gz"));
  EXPECT_FALSE(fs::exists(root_ / "acme" / "log.json.gz"));
  ASSERT_FALSE(logger.Lines.empty());
  EXPECT_EQ(logger.Lines[0].first, 0);
  EXPECT_EQ(logger.Lines[0].second.rfind("Deleting ", 0), 0u);
}

// From a plain `Content` the lists are taken over. From a package `configs` comes along too, but
// `LangIds` does not.
TEST(LibraryNodesProviderTest, AddMergesListsAndPackageDataOnly) {
  LibraryNodeContent target;
  Manual::Model::Content plain;
  plain.ClassAliases.push_back(std::make_shared<Manual::Model::ClassAlias>(u"A", u"B"));
  LibraryNodesProvider::Add(target, &plain);
  EXPECT_EQ(target.ClassAliases.size(), 1u);
  LibraryNodeContent package;
  package.LangIds.emplace();
  (*package.LangIds)[u"auth.failed"] = u"These credentials do not match.";
  package.configs.emplace();
  (*package.configs)[u"k"] = u"1";
  LibraryNodesProvider::Add(target, &package);
  EXPECT_FALSE(target.LangIds.has_value());
  ASSERT_TRUE(target.configs.has_value());
  EXPECT_EQ(*(*target.configs)[u"k"], u"1");
  // A null source is accepted and adds nothing; the check is simply that the call returns.
  LibraryNodesProvider::Add(target, nullptr);
}

TEST(LibraryNodesProviderTest, TheLanguageFollowsTheDisplayCultureUntilSet) {
  Quillon::Tests::CultureScope scope;
  auto& provider = LibraryNodesProvider::Instance();
  // The provider is a single shared instance, so a language set elsewhere is cleared first, and
  // cleared again at the end for the tests that follow.
  provider.SetCurrentLanguageId(std::nullopt);
  Platform::CultureInfo::SetCurrentUICulture(Platform::CultureInfo::Get("de-DE"));
  EXPECT_EQ(provider.CurrentLanguageId(), u"de");
  // The invariant culture names no language, and the provider then answers `en`.
  Platform::CultureInfo::SetCurrentUICulture(Platform::CultureInfo::Invariant());
  EXPECT_EQ(provider.CurrentLanguageId(), u"en");
  // An explicit language takes precedence over the culture and is stored in lower case.
  provider.SetCurrentLanguageId(u"PT");
  EXPECT_EQ(provider.CurrentLanguageId(), u"pt");
  provider.SetCurrentLanguageId(std::nullopt);
}

TEST(LibraryNodesProviderTest, SpecialBooksAreNotAmongTheExtensions) {
  auto names = LibraryNodesProvider::AllReferencedExtensionsNames();
  for (std::u16string_view special : {u"wordpress", u"composer", u"php-amqp"})
    EXPECT_EQ(std::find(names.begin(), names.end(), special), names.end());
  // Also shows that the list isn't empty, in which case the checks above would pass without
  // meaning anything.
  EXPECT_NE(std::find(names.begin(), names.end(), u"default"), names.end());
}

}  // namespace
