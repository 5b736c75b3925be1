// The table cache, the project's six caches over it, the global variables of
// parsed files and the dynamic properties.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/SemanticUtils.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "syntax/Declarations.h"
#include "model/library/ManualNodes.h"
#include "model/project/ProjectContainerSerializer.h"
#include "platform/FastCast.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "parser/ParsedFileUnit.h"

namespace Quillon::Testing {
namespace {

using ProjectNs::ContainerUpdateFlags;
using ProjectNs::FileNodePtr;
namespace Merged = PHP::ControlFlow::Analysis::Tables;
using MemberPtr = std::shared_ptr<const TestMember>;

// A cache of test members by name that records what it is asked to merge.
class RecordingCache final : public ProjectNs::ProjectTablesCache<MemberPtr, QualifiedName, QualifiedName::Hash> {
 public:
  explicit RecordingCache(ProjectNs::IProjectContainer* project) : ProjectTablesCache(project) { Initialize(); }
  mutable std::vector<std::vector<MemberPtr>> merges;
  std::unordered_map<std::u16string, std::vector<MemberPtr>> contents;

 protected:
  NodeArray GetNodes(const ProjectNs::IFileInfo& file) const override {
    auto it = contents.find(std::u16string(ProjectNs::FileNodes::GetPath(&file)));
    return it == contents.end() ? NodeArray{} : it->second;
  }
  QualifiedName GetKey(const MemberPtr& node) const override { return node->QualifiedName(); }
  MemberPtr MergeNodes(std::span<const MemberPtr> nodes) const override {
    merges.emplace_back(nodes.begin(), nodes.end());
    return nodes.front();
  }
};

MemberPtr Member(std::u16string name) { return std::make_shared<const TestMember>(std::move(name), QualifiedName()); }

TEST(TableCacheTest, FilesUpdateTheirOwnEntriesExactly) {
  TestProject project;
  RecordingCache cache(&project);

  // A never-indexed file with no nodes changes nothing.
  cache.UpdateNode(u"/p/empty.php", {});
  EXPECT_EQ(cache.ChangeCount(), 0);

  auto a1 = Member(u"f"), a2 = Member(u"f"), b = Member(u"g");
  cache.UpdateNode(u"/p/a.php", {a1, b});
  cache.UpdateNode(u"/p/b.php", {a2});
  EXPECT_EQ(cache.GetNode(QName(u"F")), a1);
  ASSERT_EQ(cache.merges.size(), 1u);
  EXPECT_EQ(cache.merges[0], (std::vector<MemberPtr>{a1, a2}));

  // Newest file first.
  EXPECT_EQ(cache.EnumerateNodes().ToVector(), (std::vector<MemberPtr>{a2, a1, b}));

  // The same path in another case is the same file; the remaining node comes
  // to MergeNodes alone (a list that shrank stays a list).
  cache.RemoveNode(u"/P/A.PHP");
  cache.merges.clear();
  EXPECT_EQ(cache.GetNode(QName(u"f")), a2);
  ASSERT_EQ(cache.merges.size(), 1u);
  EXPECT_EQ(cache.merges[0], std::vector<MemberPtr>{a2});
  EXPECT_EQ(cache.GetNode(QName(u"g")), nullptr);

  // The same node objects again: no duplicates.
  cache.UpdateNode(u"/p/b.php", {a2});
  cache.UpdateNode(u"/p/b.php", {a2});
  cache.merges.clear();
  EXPECT_EQ(cache.GetNode(QName(u"f")), a2);
  EXPECT_EQ(cache.merges[0].size(), 1u);

  // An indexed file updated with nothing loses its nodes, one change.
  const int32_t before = cache.ChangeCount();
  cache.UpdateNode(u"/p/b.php", {});
  EXPECT_EQ(cache.ChangeCount(), before + 1);
  EXPECT_EQ(cache.GetNode(QName(u"f")), nullptr);
  EXPECT_TRUE(cache.IsEmpty());
}

// Every key under one hash: the entries are told apart by their nodes' keys.
struct OneHash {
  size_t operator()(const QualifiedName&) const { return 7; }
};
class CollidingCache final : public ProjectNs::ProjectTablesCache<MemberPtr, QualifiedName, OneHash> {
 public:
  explicit CollidingCache(ProjectNs::IProjectContainer* project) : ProjectTablesCache(project) { Initialize(); }

 protected:
  NodeArray GetNodes(const ProjectNs::IFileInfo&) const override { return {}; }
  QualifiedName GetKey(const MemberPtr& node) const override { return node->QualifiedName(); }
  MemberPtr MergeNodes(std::span<const MemberPtr> nodes) const override { return nodes.back(); }
};

TEST(TableCacheTest, KeysOfOneHashAreToldApartByTheirNames) {
  TestProject project;
  CollidingCache cache(&project);
  auto f1 = Member(u"f"), g = Member(u"g"), f2 = Member(u"F"), h = Member(u"h");
  cache.UpdateNode(u"/p/a.php", {f1, g});
  cache.UpdateNode(u"/p/b.php", {h, f2});
  EXPECT_EQ(cache.GetNode(QName(u"f")), f2);  // both f, merged
  EXPECT_EQ(cache.GetNode(QName(u"G")), g);
  EXPECT_EQ(cache.GetNode(QName(u"h")), h);
  EXPECT_EQ(cache.GetNode(QName(u"x")), nullptr);

  cache.RemoveNode(u"/p/a.php");
  EXPECT_EQ(cache.GetNode(QName(u"f")), f2);
  EXPECT_EQ(cache.GetNode(QName(u"g")), nullptr);
  EXPECT_EQ(cache.GetNode(QName(u"h")), h);

  cache.UpdateNode(u"/p/b.php", {g, f1});
  EXPECT_EQ(cache.GetNode(QName(u"f")), f1);
  EXPECT_EQ(cache.GetNode(QName(u"g")), g);
  EXPECT_EQ(cache.GetNode(QName(u"h")), nullptr);
  EXPECT_EQ(cache.EnumerateNodes().ToVector(), (std::vector<MemberPtr>{g, f1}));
}

// The shared path store: numbers stay put while its table grows and paths
// go; a path is one file in any letter case, units beyond one byte or not.
TEST(TableCacheTest, PathNumbersHoldThroughGrowthAndRemoval) {
  ProjectNs::TableCacheContext context;
  std::vector<std::u16string> paths;
  for (int i = 0; i < 3000; ++i) {
    std::u16string number = Platform::Utf8ToUtf16(std::to_string(i));
    // Every fifth path holds a unit beyond one byte.
    paths.push_back(u"/p/src/folder" + number + (i % 5 == 0 ? u"/\u03A9" : u"/\u00FF") + u"file.php");
  }
  std::vector<uint32_t> ids;
  for (const auto& path : paths) ids.push_back(context.Acquire(path));
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), paths.size());
  uint32_t id = 0;
  // Upper case of both kinds: omega and y with diaeresis (whose upper case is
  // beyond one byte).
  EXPECT_TRUE(context.Find(u"/P/SRC/FOLDER10/\u03C9FILE.PHP", id));
  EXPECT_EQ(id, ids[10]);
  EXPECT_TRUE(context.Find(u"/P/SRC/FOLDER11/\u0178FILE.PHP", id));
  EXPECT_EQ(id, ids[11]);
  EXPECT_FALSE(context.Find(u"/p/src/folder11/yfile.php", id));
  EXPECT_FALSE(context.Find(u"/p/src/folder3000/\u00FFfile.php", id));

  // A second holder keeps a path through one release.
  EXPECT_EQ(context.Acquire(paths[1]), ids[1]);
  for (size_t i = 0; i < paths.size(); ++i)
    if (i % 10 != 0) context.Release(ids[i]);
  for (size_t i = 0; i < paths.size(); ++i) {
    const bool held = i % 10 == 0 || i == 1;
    EXPECT_EQ(context.Find(paths[i], id), held) << i;
    if (held) {
      EXPECT_EQ(id, ids[i]) << i;
    }
  }
  // Numbers given up are given again, and every path is found as before.
  const uint32_t again = context.Acquire(u"/p/new.php");
  EXPECT_NE(std::find(ids.begin(), ids.end(), again), ids.end());
  EXPECT_TRUE(context.Find(u"/P/NEW.php", id));
  EXPECT_EQ(id, again);
  for (size_t i = 0; i < paths.size(); i += 10) {
    EXPECT_TRUE(context.Find(paths[i], id));
    EXPECT_EQ(id, ids[i]);
  }
  context.Release(ids[1]);
  EXPECT_FALSE(context.Find(paths[1], id));
}

// A pin is a reference like any other, taken only on a path held already;
// references go one or several at a time.
TEST(TableCacheTest, PinsHoldOnlyPathsHeldAlready) {
  ProjectNs::TableCacheContext context;
  uint32_t id = 0;
  EXPECT_FALSE(context.Pin(u"/p/a.php", id));
  EXPECT_FALSE(context.Find(u"/p/a.php", id));
  const uint32_t a = context.Acquire(u"/p/a.php");
  uint32_t pinned = ~0u;
  ASSERT_TRUE(context.Pin(u"/P/A.php", pinned));
  EXPECT_EQ(pinned, a);
  ASSERT_TRUE(context.Pin(u"/p/a.php", pinned));
  EXPECT_EQ(context.Release(a, 0), nullptr);
  EXPECT_EQ(context.Release(a, 2), nullptr);
  EXPECT_TRUE(context.Find(u"/p/a.php", id));
  context.Release(a);
  EXPECT_FALSE(context.Find(u"/p/a.php", id));
}

// Names held by several files: a random run of updates and removals, each
// name's nodes compared after every step with a plain model of the map (in
// the order added, a file's old nodes out before its new ones go in), once
// with keys spread over the shards and once with every key under one hash,
// where the nodes of several names sit side by side in one shard.
template <class TCache>
void CheckAgainstModel(uint32_t seed) {
  TestProject project;
  TCache cache(&project);
  std::mt19937 random(seed);
  const std::vector<std::u16string> keys = {u"f0", u"f1", u"f2", u"f3", u"f4", u"f5"};
  std::map<std::u16string, std::vector<MemberPtr>> files;
  std::map<std::u16string, std::vector<MemberPtr>> model;  // by key
  for (int step = 0; step < 400; ++step) {
    const std::u16string path = u"/p/" + Platform::Utf8ToUtf16(std::to_string(random() % 12)) + u".php";
    std::vector<MemberPtr>& held = files[path];
    for (const MemberPtr& node : held) std::erase(model[std::u16string(node->Name())], node);
    std::vector<MemberPtr> nodes;
    if (random() % 4 == 0) {
      cache.RemoveNode(path);
    } else {
      // Now and then the file's nodes again, as the same objects.
      if (!held.empty() && random() % 5 == 0) {
        nodes = held;
      } else {
        for (uint32_t n = random() % 4; n-- > 0;) nodes.push_back(Member(keys[random() % keys.size()]));
      }
      cache.UpdateNode(path, nodes);
    }
    for (const MemberPtr& node : nodes) model[std::u16string(node->Name())].push_back(node);
    held = std::move(nodes);
    for (const auto& key : keys)
      ASSERT_EQ(cache.NodesUnder(QName(key)), model[key]) << "seed " << seed << " step " << step << " key " << Platform::Utf16ToUtf8(key);
  }
}

TEST(TableCacheTest, NamesOfSeveralFilesFollowEveryUpdateAndRemoval) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    CheckAgainstModel<RecordingCache>(seed);
    CheckAgainstModel<CollidingCache>(seed);
  }
}

// A path given with its file is that file's own text: its number keeps the
// file given last, so a replaced file is freed once every holder has moved
// on, and a path given alone is kept by the store.
TEST(TableCacheTest, PathNumbersHoldTheLatestFileOfTheirPath) {
  ProjectNs::TableCacheContext context;
  auto first = MakeFile(u"/p/a.php");
  std::weak_ptr<const ProjectNs::IFileInfo> firstSeen = first;
  FileNodePtr given = first;
  const uint32_t id = context.Acquire(first->FilePath(), given);
  EXPECT_EQ(given, nullptr);
  first.reset();
  EXPECT_FALSE(firstSeen.expired());

  // Another file of the path, in another case: the old one comes back.
  auto second = MakeFile(u"/P/A.php");
  std::weak_ptr<const ProjectNs::IFileInfo> secondSeen = second;
  given = second;
  EXPECT_EQ(context.Acquire(second->FilePath(), given), id);
  second.reset();
  EXPECT_EQ(given.get(), firstSeen.lock().get());
  given.reset();
  EXPECT_TRUE(firstSeen.expired());
  uint32_t found = 0;
  EXPECT_TRUE(context.Find(u"/p/a.PHP", found));
  EXPECT_EQ(found, id);

  // A text that is not the file's own is copied; the file is left alone.
  auto third = MakeFile(u"/p/a.php");
  given = third;
  const std::u16string copy(u"/p/a.php");
  EXPECT_EQ(context.Acquire(copy, given), id);
  EXPECT_EQ(given, third);
  EXPECT_EQ(context.Release(id), nullptr);
  EXPECT_EQ(context.Release(id), nullptr);
  EXPECT_EQ(context.Release(id).get(), secondSeen.lock().get());
  EXPECT_TRUE(secondSeen.expired());
  EXPECT_FALSE(context.Find(u"/p/a.php", found));

  // A cache holds no file of a path beyond its update.
  TestProject project;
  RecordingCache cache(&project);
  cache.contents[u"/p/b.php"] = {Member(u"f")};
  auto old = MakeFile(u"/p/b.php");
  std::weak_ptr<const ProjectNs::IFileInfo> oldSeen = old;
  project.UpdateNode(std::move(old), u"", ContainerUpdateFlags::None);
  EXPECT_FALSE(oldSeen.expired());
  project.UpdateNode(MakeFile(u"/p/b.php"), u"", ContainerUpdateFlags::None);
  EXPECT_TRUE(oldSeen.expired());
  EXPECT_NE(cache.GetNode(QName(u"f")), nullptr);
}

TEST(TableCacheTest, DictionaryNodesAreFoundNotEnumeratedAndSurviveFileEvents) {
  TestProject project;
  RecordingCache cache(&project);
  auto extra = Member(u"extra");
  cache.AddToDictionary(std::vector<MemberPtr>{extra});
  cache.UpdateNode(u"/p/a.php", {Member(u"other")});
  cache.RemoveNode(u"/p/a.php");
  EXPECT_EQ(cache.GetNode(QName(u"EXTRA")), extra);
  EXPECT_TRUE(cache.EnumerateNodes().ToVector().empty());
}

TEST(TableCacheTest, FollowsTheContainersEventsAndIndexesItsFilesAtConstruction) {
  TestProject project;
  auto file = MakeFile(u"/p/a.php");
  project.UpdateNode(file, u"", ContainerUpdateFlags::None);
  RecordingCache cache(&project);
  auto f = Member(u"f");
  cache.contents[u"/p/b.php"] = {f};
  project.UpdateNode(MakeFile(u"/p/b.php"), u"", ContainerUpdateFlags::None);
  EXPECT_EQ(cache.GetNode(QName(u"f")), f);
  project.RemoveNode(u"/p/b.php");
  EXPECT_EQ(cache.GetNode(QName(u"f")), nullptr);
  cache.Dispose();
  project.UpdateNode(MakeFile(u"/p/b.php"), u"", ContainerUpdateFlags::None);
  EXPECT_EQ(cache.GetNode(QName(u"f")), nullptr);
}

// A node of one version of a file, under a name.
struct VersionedNode {
  QualifiedName Name;
  int Version;
};
using VersionedPtr = std::shared_ptr<const VersionedNode>;

// Checks every merge it is asked for: all nodes of one version.
class VersionCheckingCache final : public ProjectNs::ProjectTablesCache<VersionedPtr, QualifiedName, QualifiedName::Hash> {
 public:
  explicit VersionCheckingCache(ProjectNs::IProjectContainer* project) : ProjectTablesCache(project) { Initialize(); }
  mutable std::atomic<int> mixedMerges{0};

 protected:
  NodeArray GetNodes(const ProjectNs::IFileInfo&) const override { return {}; }
  QualifiedName GetKey(const VersionedPtr& node) const override { return node->Name; }
  VersionedPtr MergeNodes(std::span<const VersionedPtr> nodes) const override {
    for (const VersionedPtr& node : nodes)
      if (node->Version != nodes.front()->Version || nodes.size() != 2) mixedMerges.fetch_add(1);
    return nodes.front();
  }
};

TEST(TableCacheTest, ReadersSeeAFileWhollyBeforeOrWhollyAfterItsUpdate) {
  // Each version of the file declares x twice and y once. A reader that saw
  // some version of x must find the same or a later one of y, and a merge of
  // x never holds two versions or a lone node of one.
  TestProject project;
  VersionCheckingCache cache(&project);
  auto version = [](int v) {
    return std::vector<VersionedPtr>{std::make_shared<const VersionedNode>(VersionedNode{QName(u"x"), v}),
                                     std::make_shared<const VersionedNode>(VersionedNode{QName(u"y"), v}),
                                     std::make_shared<const VersionedNode>(VersionedNode{QName(u"x"), v})};
  };
  cache.UpdateNode(u"/p/a.php", version(0));
  cache.UpdateNode(u"/p/other.php", {std::make_shared<const VersionedNode>(VersionedNode{QName(u"z"), -1})});
  constexpr int Versions = 3000;
  std::atomic<bool> stop{false};
  std::atomic<int> backwards{0}, missing{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r)
    readers.emplace_back([&] {
      while (!stop.load()) {
        VersionedPtr x = cache.GetNode(QName(u"x"));
        VersionedPtr y = cache.GetNode(QName(u"y"));
        if (!x || !y || !cache.GetNode(QName(u"z"))) {
          missing.fetch_add(1);
          continue;
        }
        if (y->Version < x->Version) backwards.fetch_add(1);
      }
    });
  for (int v = 1; v <= Versions; ++v) cache.UpdateNode(u"/p/a.php", version(v));
  stop.store(true);
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(cache.mixedMerges.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(cache.GetNode(QName(u"y"))->Version, Versions);
  EXPECT_EQ(cache.EnumerateNodes().ToVector().size(), 4u);
}

TEST(TableCacheTest, ConcurrentWritersEachFindTheirChangeOnReturn) {
  // Writers that meet at the cache's mutex are applied by whichever holds it;
  // each must still find its own file's nodes (and none of a removed file)
  // the moment its call returns, and every change is counted once. An
  // enumeration holds the mutex meanwhile without applying anything: the
  // writers that found it held must still get their turn.
  TestProject project;
  RecordingCache cache(&project);
  constexpr int Threads = 8, Rounds = 300;
  std::atomic<int> lost{0}, stale{0};
  std::atomic<bool> writing{true};
  std::thread enumerator([&] {
    while (writing.load()) cache.EnumerateNodes().ToVector();
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < Rounds; ++i) {
        std::u16string name = u"n" + std::u16string(1, char16_t(u'a' + t)) + Platform::Utf8ToUtf16(std::to_string(i));
        std::u16string path = u"/p/" + name + u".php";
        auto node = Member(name);
        cache.UpdateNode(path, {node});
        if (cache.GetNode(QName(name)) != node) lost.fetch_add(1);
        if (i % 2 == 0) {
          cache.RemoveNode(path);
          if (cache.GetNode(QName(name)) != nullptr) stale.fetch_add(1);
        }
      }
    });
  for (auto& writer : writers) writer.join();
  writing.store(false);
  enumerator.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(stale.load(), 0);
  EXPECT_EQ(cache.ChangeCount(), Threads * (Rounds + Rounds / 2));
  EXPECT_EQ(cache.EnumerateNodes().ToVector().size(), static_cast<size_t>(Threads * Rounds / 2));
}

// A cache of test members that shares its store of paths with others.
class SharedPathsCache final : public ProjectNs::ProjectTablesCache<MemberPtr, QualifiedName, QualifiedName::Hash> {
 public:
  SharedPathsCache(ProjectNs::IProjectContainer* project, std::shared_ptr<ProjectNs::TableCacheContext> context)
      : ProjectTablesCache(project, std::move(context)) {
    Initialize();
  }

 protected:
  NodeArray GetNodes(const ProjectNs::IFileInfo&) const override { return {}; }
  QualifiedName GetKey(const MemberPtr& node) const override { return node->QualifiedName(); }
  MemberPtr MergeNodes(std::span<const MemberPtr> nodes) const override { return nodes.front(); }
};

// Caches that share a store of paths skip taking out a path they keep no
// record of, though others keep one: each cache must still take out exactly
// its own, the caches beyond the store's holder bits included.
TEST(TableCacheTest, CachesSharingPathsTakeOutExactlyTheirOwnRecords) {
  TestProject project;
  auto context = std::make_shared<ProjectNs::TableCacheContext>();
  constexpr size_t Caches = 10;
  std::vector<std::unique_ptr<SharedPathsCache>> caches;
  for (size_t i = 0; i < Caches; ++i) caches.push_back(std::make_unique<SharedPathsCache>(&project, context));
  const std::u16string path = u"/p/a.php";
  // Which caches the file gives a node to at each step; then it is removed.
  const std::vector<std::string> steps = {"1010101010", "0101010101", "1100110011", "1111111111", "0000000011"};
  for (size_t step = 0; step <= steps.size(); ++step) {
    std::vector<MemberPtr> given(Caches);
    for (size_t i = 0; i < Caches; ++i) {
      if (step == steps.size()) {
        caches[i]->RemoveNode(path);
      } else if (steps[step][i] == '1') {
        given[i] = Member(u"f");
        caches[i]->UpdateNode(path, {given[i]});
      } else {
        caches[i]->UpdateNode(path, {});
      }
    }
    for (size_t i = 0; i < Caches; ++i) {
      const std::vector<MemberPtr> expected = given[i] ? std::vector<MemberPtr>{given[i]} : std::vector<MemberPtr>{};
      EXPECT_EQ(caches[i]->NodesUnder(QName(u"f")), expected) << "step " << step << " cache " << i;
    }
  }
  // No record is left, so no reference either.
  uint32_t id = 0;
  EXPECT_FALSE(context->Find(path, id));
}

TEST(ProjectTablesTest, NamesAreFoundByTheirCaseRules) {
  TestProject project;
  auto file = MakeFile(u"/p/a.php");
  auto foo = MakeFunction(u"Foo");
  auto abc = MakeFunction(u"ABC");
  file->functions = {foo};
  file->constants = {abc};
  project.UpdateNode(file, u"", ContainerUpdateFlags::None);
  for (const char16_t* name : {u"foo", u"FOO", u"\\Foo"})
    EXPECT_EQ(project.GetFunction(QualifiedName::Parse(name, false)), foo) << std::string(name, name + 4);
  EXPECT_EQ(project.GetConstant(QName(u"abc")), abc);
  EXPECT_EQ(project.GetFunction(QName(u"bar")), nullptr);
  EXPECT_TRUE(project.GetSubTypes(QName(u"Nothing")).empty());
  EXPECT_TRUE(project.GetTraitUsers(QName(u"Nothing")).empty());
}

// A changed file's old declarations are taken out of the tables by their
// names after the old tree is gone (the nodes outlive it wherever the tables
// or their readers still hold them): each node keeps its own name.
TEST(ProjectTablesTest, ReplacedDeclarationsAreTakenOutAfterTheirTreeIsFreed) {
  struct Case {
    const char16_t* before;
    const char16_t* after;
    std::vector<const char16_t*> gone, kept;
  };
  const Case cases[] = {
      {u"<?php class A {}", u"<?php class B {}", {u"A"}, {u"B"}},
      {u"<?php namespace N\\M; class A {}\nfunction f() {}\nconst K = 1;", u"<?php namespace N\\M; class B {}",
       {u"N\\M\\A", u"N\\M\\f", u"N\\M\\K"}, {u"N\\M\\B"}},
      {u"<?php class A {}\ninterface I {}\ntrait T {}", u"<?php class A extends B {}", {u"I", u"T"}, {u"A"}},
  };
  auto fileOf = [](const Parsed& parsed) {
    auto file = MakeFile(u"/p/a.php");
    auto* declarations = FastCast<const ProjectNs::IFileDeclarations>(parsed.node.get());
    file->types.assign(declarations->Types().begin(), declarations->Types().end());
    file->functions.assign(declarations->Functions().begin(), declarations->Functions().end());
    file->constants.assign(declarations->Constants().begin(), declarations->Constants().end());
    return file;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.before));
    TestProject project;
    {
      Parsed before = Parse(c.before, u"/p/a.php");
      project.UpdateNode(fileOf(before), u"", ContainerUpdateFlags::None);
    }  // the old tree is freed here; the file keeps its nodes
    Parsed after = Parse(c.after, u"/p/a.php");
    project.UpdateNode(fileOf(after), u"", ContainerUpdateFlags::None);
    for (const char16_t* name : c.gone) {
      const QualifiedName qualified = QualifiedName::Parse(name, false);
      EXPECT_EQ(project.GetClass(qualified), nullptr) << Platform::Utf16ToUtf8(name);
      EXPECT_EQ(project.GetFunction(qualified), nullptr) << Platform::Utf16ToUtf8(name);
      EXPECT_EQ(project.GetConstant(qualified), nullptr) << Platform::Utf16ToUtf8(name);
    }
    for (const char16_t* name : c.kept) EXPECT_NE(project.GetClass(QualifiedName::Parse(name, false)), nullptr) << Platform::Utf16ToUtf8(name);
  }
}

// A parsed file's functions and constants are indexed where its node keeps
// them: each found by name is the pointer the file's own arrays give, and
// the files' changes take them out again, lone declarations as well.
TEST(ProjectTablesTest, ParsedFilesFunctionsAndConstantsAreTheFilesOwnNodes) {
  struct Case {
    const char16_t* code;
    std::vector<const char16_t*> functions, constants;
  };
  const Case cases[] = {
      {u"<?php function f() {}\nfunction g() {}\nconst K = 1;\nconst L = 2;\ndefine('M', 3);", {u"f", u"g"}, {u"K", u"L", u"M"}},
      {u"<?php namespace N; function f() {}\nif (1) { function h() {} }\nconst K = 1;", {u"N\\f", u"N\\h"}, {u"N\\K"}},
      {u"<?php function only() {}", {u"only"}, {}},
      {u"<?php const ONLY = 1;", {}, {u"ONLY"}},
  };
  auto names = [](const auto& sequence) {
    std::set<std::u16string> found;
    for (const auto& node : sequence) found.emplace(node->Name());
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.code));
    TestProject project;
    Parsed file = Parse(c.code, u"/p/a.php");
    project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
    auto* declarations = FastCast<const ProjectNs::IFileDeclarations>(file.node.get());
    ASSERT_EQ(declarations->Functions().size(), c.functions.size());
    ASSERT_EQ(declarations->Constants().size(), c.constants.size());
    for (size_t i = 0; i < c.functions.size(); ++i)
      EXPECT_EQ(project.GetFunction(QualifiedName::Parse(c.functions[i], false)), declarations->Functions()[i]);
    for (size_t i = 0; i < c.constants.size(); ++i)
      EXPECT_EQ(project.GetConstant(QualifiedName::Parse(c.constants[i], false)), declarations->Constants()[i]);
    EXPECT_EQ(names(project.Functions()).size(), c.functions.size());
    EXPECT_EQ(names(project.Constants()).size(), c.constants.size());

    // A second file of the same names merges with the first; replacing the
    // first by a file of other names leaves the second's alone.
    Parsed second = Parse(c.code, u"/p/b.php");
    project.UpdateNode(second.node, u"", ContainerUpdateFlags::None);
    auto* secondDeclarations = FastCast<const ProjectNs::IFileDeclarations>(second.node.get());
    for (size_t i = 0; i < c.functions.size(); ++i) {
      const auto parts = Merged::MergedFunction::Split(project.GetFunction(QualifiedName::Parse(c.functions[i], false)));
      ASSERT_EQ(parts.size(), 2u);
      EXPECT_EQ(parts[0], declarations->Functions()[i]);
      EXPECT_EQ(parts[1], secondDeclarations->Functions()[i]);
    }
    Parsed other = Parse(u"<?php function other() {}\nconst OTHER = 1;", u"/p/a.php");
    project.UpdateNode(other.node, u"", ContainerUpdateFlags::None);
    for (size_t i = 0; i < c.functions.size(); ++i)
      EXPECT_EQ(project.GetFunction(QualifiedName::Parse(c.functions[i], false)), secondDeclarations->Functions()[i]);
    for (size_t i = 0; i < c.constants.size(); ++i)
      EXPECT_EQ(project.GetConstant(QualifiedName::Parse(c.constants[i], false)), secondDeclarations->Constants()[i]);
    EXPECT_NE(project.GetFunction(QName(u"other")), nullptr);
    EXPECT_TRUE(project.RemoveNode(u"/p/b.php"));
    for (const char16_t* name : c.functions) EXPECT_EQ(project.GetFunction(QualifiedName::Parse(name, false)), nullptr);
    for (const char16_t* name : c.constants) EXPECT_EQ(project.GetConstant(QualifiedName::Parse(name, false)), nullptr);
    EXPECT_EQ(names(project.Functions()), std::set<std::u16string>{u"other"});
    EXPECT_EQ(names(project.Constants()), std::set<std::u16string>{u"OTHER"});
  }
}

// A class declared in two files is one merged node of the tables: it
// carries an attribute when one of its declarations does, the first that
// does giving the attribute.
TEST(ProjectTablesTest, AnAttributeOfOneOfAClasssDeclarationsIsTheMergedClasss) {
  TestProject project;
  std::vector<Parsed> files;
  for (const auto& [path, code] : {std::pair<std::u16string, std::u16string>{u"/p/a.php", u"<?php class A {}"},
                                   {u"/p/b.php", u"<?php #[Marker(2)] class A {}"},
                                   {u"/p/c.php", u"<?php #[Marker(3)] class A {} class B {}"}}) {
    files.push_back(Parse(code, path, &project));
    project.UpdateNode(files.back().node, code, ContainerUpdateFlags::None);
  }
  using Quillon::PHP::ControlFlow::Analysis::Helpers::SemanticUtils;
  auto merged = project.GetClass(QName(u"A"));
  const Merged::MergedClass::Parts_t* parts = nullptr;
  ASSERT_TRUE(Merged::MergedClass::IsMerged(merged, parts));
  const PHP::Nodes::Tables::ITableType* node = merged.get();
  const PHP::Syntax::Ast::AttributeElement* found = nullptr;
  EXPECT_TRUE(SemanticUtils::ClassHasAttribute(node, QName(u"Marker"), &found));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Span().Start, files[1].unit->Ast()->Span().Start + 8);
  EXPECT_FALSE(SemanticUtils::ClassHasAttribute(node, QName(u"Other"), &found));
  EXPECT_EQ(found, nullptr);
  EXPECT_FALSE(SemanticUtils::ClassHasAttribute(project.GetClass(QName(u"B")).get(), QName(u"Marker")));
  // One declaration alone: its own attributes.
  project.RemoveNode(u"/p/a.php");
  project.RemoveNode(u"/p/b.php");
  auto single = project.GetClass(QName(u"A"));
  ASSERT_FALSE(Merged::MergedClass::IsMerged(single, parts));
  EXPECT_TRUE(SemanticUtils::ClassHasAttribute(single.get(), QName(u"Marker"), &found));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Span().Start, files[2].unit->Ast()->Span().Start + 8);
}

TEST(ProjectTablesTest, SubTypesAndMergedClasses) {
  TestProject project;
  auto b = std::make_shared<TestClass>(u"B");
  b->Extends(u"A").Implement(u"I").Implement(u"J");
  auto a1 = std::make_shared<TestClass>(u"A");
  auto first = MakeFile(u"/p/b.php");
  first->types = {b, a1};
  project.UpdateNode(first, u"", ContainerUpdateFlags::None);
  for (const char16_t* name : {u"A", u"I", u"j"}) {
    auto subTypes = project.GetSubTypes(QName(name));
    ASSERT_EQ(subTypes.size(), 1u);
    EXPECT_EQ(subTypes[0], b);
  }

  auto c = std::make_shared<TestClass>(u"C");
  c->Extends(u"A");
  auto a2 = std::make_shared<TestClass>(u"a");
  auto second = MakeFile(u"/p/c.php");
  second->types = {c, a2};
  project.UpdateNode(second, u"", ContainerUpdateFlags::None);
  // The class graph reads the same index through its contract.
  const Merged::ITypeInheritanceGraph& graph = project;
  auto subTypes = graph.GetSubTypes(QName(u"A"));
  ASSERT_EQ(subTypes.size(), 2u);
  EXPECT_EQ(subTypes[0], b);
  EXPECT_EQ(subTypes[1], c);

  const Merged::MergedClass::Parts_t* parts = nullptr;
  auto merged = project.GetClass(QName(u"A"));
  ASSERT_TRUE(Merged::MergedClass::IsMerged(merged, parts));
  EXPECT_EQ(parts->size(), 2u);
  project.RemoveNode(u"/p/b.php");
  EXPECT_EQ(project.GetClass(QName(u"A")), a2);

  // Removing every file empties every cache.
  project.RemoveNode(u"/p/c.php");
  auto& tables = project.OwnTables();
  EXPECT_TRUE(tables.Functions().IsEmpty() && tables.Types().IsEmpty() && tables.Constants().IsEmpty() &&
              tables.SubTypes().IsEmpty() && tables.TraitUsers().IsEmpty() && tables.Globals().IsEmpty());
}

TEST(ProjectTablesTest, EightWritersAndEightReadersEndInTheSerialResult) {
  TestProject project;
  constexpr int Files = 200;
  auto makeFile = [](int i, int round) {
    std::string path = "/p/f" + std::to_string(i) + ".php";
    auto file = MakeFile(std::u16string(path.begin(), path.end()));
    std::string fn = "fn" + std::to_string(i % 50);
    file->functions = {MakeFunction(std::u16string(fn.begin(), fn.end()))};
    auto type = std::make_shared<TestClass>(u"T" + std::u16string(1, char16_t(u'a' + i % 20)));
    type->Extends(u"Base");
    file->types = {type};
    (void)round;
    return file;
  };
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < 8; ++w)
    threads.emplace_back([&, w] {
      for (int round = 0; round < 5; ++round)
        for (int i = w; i < Files; i += 8) {
          project.UpdateNode(makeFile(i, round), u"", ContainerUpdateFlags::None);
          if (round == 4 && i % 3 == 0) {
            std::string path = "/p/f" + std::to_string(i) + ".php";
            project.RemoveNode(std::u16string(path.begin(), path.end()));
          }
        }
    });
  std::atomic<int64_t> reads{0};
  for (int r = 0; r < 8; ++r)
    threads.emplace_back([&, r] {
      while (!stop.load()) {
        std::string fn = "fn" + std::to_string(r);
        (void)project.GetFunction(QualifiedName::Parse(std::u16string(fn.begin(), fn.end()), false));
        (void)project.GetSubTypes(QName(u"Base"));
        for (const auto& type : project.Types()) ASSERT_NE(type, nullptr);
        reads.fetch_add(1);
      }
    });
  for (int w = 0; w < 8; ++w) threads[w].join();
  stop.store(true);
  for (size_t t = 8; t < threads.size(); ++t) threads[t].join();

  // The serial result: files with i % 3 != 0 remain, one function and one type each.
  size_t remaining = 0;
  for (int i = 0; i < Files; ++i) remaining += i % 3 != 0;
  EXPECT_EQ(project.Files().ToVector().size(), remaining);
  EXPECT_EQ(project.GetSubTypes(QName(u"Base")).size(), remaining);
  EXPECT_EQ(project.OwnTables().Functions().EnumerateNodes().ToVector().size(), remaining);
  EXPECT_NE(project.GetFunction(QName(u"fn1")), nullptr);
  EXPECT_GT(reads.load(), 0);
  // Every reference the caches and the analysis took to a path went with
  // its file: a removed file's path has no number left.
  const auto& paths = project.OwnTables().PathContext();
  for (int i = 0; i < Files; ++i) {
    std::string path = "/p/f" + std::to_string(i) + ".php";
    uint32_t id = 0;
    EXPECT_EQ(paths->Find(std::u16string(path.begin(), path.end()), id), i % 3 != 0) << path;
  }
}

// A parsed file through changes of what it declares (and so of its footprint),
// none, and back: its path keeps one number while anything holds it, and
// none once the file is removed.
TEST(ProjectTablesTest, APathsNumberLastsAsLongAsItsFile) {
  const std::u16string path = u"/p/a.php";
  const std::vector<std::u16string> versions = {
      u"<?php function f() {}", u"<?php function f() {}", u"<?php function f($x) {}\n$g = 1;", u"<?php echo 1;",
      u"<?php echo 2;", u"<?php class A {}",
  };
  TestProject project;
  const auto& paths = project.OwnTables().PathContext();
  std::vector<Parsed> kept;
  bool wasHeld = false;
  uint32_t previous = 0;
  for (const std::u16string& version : versions) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(version));
    kept.push_back(Parse(version, path));
    project.UpdateNode(kept.back().node, u"", ContainerUpdateFlags::None);
    uint32_t id = 0;
    const bool held = paths->Find(path, id);
    // A file that declares nothing holds no number.
    EXPECT_EQ(held, version.find(u"echo") == std::u16string::npos);
    if (held && wasHeld) {
      EXPECT_EQ(id, previous);
    }
    wasHeld = held;
    previous = id;
  }
  EXPECT_NE(project.GetClass(QName(u"A")), nullptr);
  EXPECT_TRUE(project.RemoveNode(path));
  uint32_t id = 0;
  EXPECT_FALSE(paths->Find(path, id));
  EXPECT_EQ(project.GetClass(QName(u"A")), nullptr);
  // Removing again, or a path never given, takes no number.
  EXPECT_FALSE(project.RemoveNode(path));
  EXPECT_FALSE(paths->Find(path, id));
}

// ---- global variables of parsed files ----

TEST(ProjectGlobalsTest, GlobalsFoundInFilesAndTheirTypes) {
  TestProject project;
  Parsed file = Parse(u"<?php $a = 1; $obj->x = 2; $$v = 3;\n"
                      u"function f() { $b = 1; $GLOBALS['c'] = 'x'; global $e; $e = 'y'; $local = 5; }\n"
                      u"global $d;\n"
                      u"$cb = function () { $inner = 1; }; $arrow = fn() => $nested = 1;\n"
                      u"class K { function m() { global $member; $member = 1; } }",
                      u"/p/a.php");
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  TypeRefContext ctx;
  // Nested closures, arrow functions and types are scopes of their own.
  EXPECT_NE(project.GetGlobalVar(u"cb"), nullptr);
  EXPECT_NE(project.GetGlobalVar(u"arrow"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"inner"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"nested"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"member"), nullptr);
  auto a = project.GetGlobalVar(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetExpectedType(ctx, nullptr, 0), ctx.GetIntTypeMask());
  auto c = project.GetGlobalVar(u"c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetExpectedType(ctx, nullptr, 0), ctx.GetStringTypeMask());
  EXPECT_NE(project.GetGlobalVar(u"e"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"b"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"local"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"x"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"A"), nullptr);

  // global $d alone has no source: mixed; with a second file assigning 2,
  // only that source remains.
  auto d = project.GetGlobalVar(u"d");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->GetExpectedType(ctx, nullptr, 0).IsAnyType());
  Parsed second = Parse(u"<?php $d = 2;", u"/p/b.php");
  project.UpdateNode(second.node, u"", ContainerUpdateFlags::None);
  auto merged = std::dynamic_pointer_cast<const ProjectNs::GlobalVarNode>(project.GetGlobalVar(u"d"));
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(std::holds_alternative<ProjectNs::GlobalVarExpression>(merged->Source()));
  EXPECT_EQ(merged->GetExpectedType(ctx, nullptr, 0), ctx.GetIntTypeMask());
}

TEST(ProjectGlobalsTest, GlobalTagsOfFreeStandingDocComments) {
  TestProject project;
  Parsed file = Parse(u"<?php\n/** @global int $e */\n/** @global string */\n$x = f();", u"/p/a.php");
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  TypeRefContext ctx;
  auto e = project.GetGlobalVar(u"e");
  ASSERT_NE(e, nullptr);
  // Parsed from the tag's text, so it carries the hint flag of documented types.
  EXPECT_EQ(e->GetExpectedType(ctx, nullptr, 0).Mask() & TypeRefMask::TypeSlotsMask, ctx.GetIntTypeMask().Mask());
  size_t globals = 0;
  for (const auto& node : project.GlobalVars()) globals += node != nullptr;
  EXPECT_EQ(globals, 2u);  // e and x; the tag without a variable gives nothing

  // Tag names ignore case; a comment that only mentions the word, or a tag
  // that only starts like it, declares nothing.
  Parsed second = Parse(u"<?php\n/** @GLOBAL int $u */\n/** Reads the global $w. @globals int $v */\nfunction g() {\n/** @Global int $y */\n}",
                        u"/p/b.php");
  project.UpdateNode(second.node, u"", ContainerUpdateFlags::None);
  EXPECT_NE(project.GetGlobalVar(u"u"), nullptr);
  EXPECT_NE(project.GetGlobalVar(u"y"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"w"), nullptr);
  EXPECT_EQ(project.GetGlobalVar(u"v"), nullptr);
}

TEST(ProjectGlobalsTest, UnsetAnywhereDropsTheFilesEarlierNodes) {
  TestProject project;
  Parsed file = Parse(u"<?php $a = 1; $k = 1; function g() { unset($a); }", u"/p/a.php");
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  EXPECT_EQ(project.GetGlobalVar(u"a"), nullptr);
  EXPECT_NE(project.GetGlobalVar(u"k"), nullptr);
}

// A global asked for after each change of the files that assign it: the
// answer follows every change, asked once or twice, and a replaced file's
// tree, freed at once, is never read again (the sanitizers see to that).
TEST(ProjectGlobalsTest, AGlobalsNodeFollowsEveryChangeOfTheFilesThatAssignIt) {
  enum class Type { None, Int, String, IntOrString };
  struct Step {
    const char16_t* path;
    const char16_t* text;  // null removes the file
    Type expected;
  };
  const Step steps[] = {
      {u"/p/a.php", u"<?php $g = 1;", Type::Int},
      {u"/p/a.php", u"<?php $g = 'x';", Type::String},
      {u"/p/a.php", u"<?php $g = 'x';", Type::String},  // the same text in a new tree
      {u"/p/b.php", u"<?php $g = 2;", Type::IntOrString},
      {u"/p/c.php", u"<?php $other = 1;", Type::IntOrString},
      {u"/p/b.php", u"<?php function f() { global $g; }", Type::String},
      {u"/p/a.php", nullptr, Type::None},
      {u"/p/b.php", u"<?php $g = 3;", Type::Int},
  };
  TestProject project;
  std::map<std::u16string, Parsed> files;
  for (const Step& step : steps) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(std::u16string(step.path) + u": " + (step.text ? step.text : u"removed")));
    if (step.text) {
      Parsed file = Parse(step.text, step.path);
      project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
      files[step.path] = std::move(file);  // the replaced tree goes here
    } else {
      EXPECT_TRUE(project.RemoveNode(step.path));
      files.erase(step.path);
    }
    for (int ask = 0; ask < 2; ++ask) {
      TypeRefContext ctx;
      auto g = project.GetGlobalVar(u"g");
      if (step.expected == Type::None) {
        EXPECT_EQ(g, nullptr);
        continue;
      }
      ASSERT_NE(g, nullptr);
      const TypeRefMask type = g->GetExpectedType(ctx, nullptr, 0);
      switch (step.expected) {
        case Type::Int: EXPECT_EQ(type, ctx.GetIntTypeMask()); break;
        case Type::String: EXPECT_EQ(type, ctx.GetStringTypeMask()); break;
        case Type::IntOrString: EXPECT_EQ(type, ctx.GetIntTypeMask() | ctx.GetStringTypeMask()); break;
        case Type::None: break;
      }
    }
  }
}

// An analysis whose every run asks for the type of a global again.
class RecursingAnalysis final : public ProjectNs::ProjectAnalysis {
 public:
  explicit RecursingAnalysis(TestProject& project) : ProjectAnalysis(&project), project_(project) {}
  int calls = 0;
  std::shared_ptr<const PHP::ControlFlow::Analysis::LocalsTable> EnsureRoutineAnalysed(const PHP::ControlFlow::IRoutine&,
                                                                                         PHP::Nodes::AnalysisContext&,
                                                                                         int32_t) override {
    ++calls;
    TypeRefContext ctx;
    EXPECT_TRUE(project_.GetGlobalVar(u"b")->GetExpectedType(ctx, nullptr, 0).IsAnyType());
    return nullptr;
  }

 private:
  TestProject& project_;
};

TEST(ProjectGlobalsTest, TypesNeedingAnAnalysisStopAtTheFourthNestedRequestAndWhileOneRuns) {
  TestProject project;
  auto analysis = std::make_unique<RecursingAnalysis>(project);
  RecursingAnalysis& fake = *analysis;
  project.SetAnalysis(std::move(analysis));
  Parsed file = Parse(u"<?php function f() { global $b; $b = g(); }", u"/p/a.php", &project);
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  TypeRefContext ctx;
  EXPECT_TRUE(project.GetGlobalVar(u"b")->GetExpectedType(ctx, nullptr, 0).IsAnyType());
  EXPECT_EQ(fake.calls, 3);

  // A routine whose analysis runs answers at once.
  auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast())[0];
  PHP::ControlFlow::RoutineAnalysisStatus::Set(*function, {project.Version(), true});
  fake.calls = 0;
  EXPECT_TRUE(project.GetGlobalVar(u"b")->GetExpectedType(ctx, nullptr, 0).IsAnyType());
  EXPECT_EQ(fake.calls, 0);
}

// ---- dynamic properties ----

// The store's type of a property, read in `caller`: void when it has none.
// Asked before the node, so that it is the one to meet a dropped file.
PHP::Nodes::TypeRef::TypeRefMask StoredTypeOf(const PHP::Nodes::Project::ProjectTables& tables, const Merged::DynamicPropertyKey& key,
                                              TypeRefContext& caller) {
  std::shared_ptr<const TypeRefContext> context;
  PHP::Nodes::TypeRef::TypeRefMask type;
  const auto answer = tables.GetDynamicPropertyType(key, context, type);
  EXPECT_NE(answer, Merged::IDynamicTables::StoredType::Unknown);
  const bool found = answer == Merged::IDynamicTables::StoredType::Found;
  auto property = tables.GetDynamicProperty(key);
  EXPECT_EQ(found, property != nullptr);
  if (!found || !property || !context) return 0;
  const auto mask = caller.AddToContext(*context, type, 0);
  EXPECT_EQ(mask, property->GetExpectedType(caller, nullptr, 0));
  return mask;
}

TEST(DynamicPropertiesTest, RoutinesKeepTheirLastTypeAndFilesAreDroppedLazily) {
  TestProject project;
  auto& tables = project.OwnTables();
  TypeRefContext ctx;
  const Merged::DynamicPropertyKey key{QName(u"Foo"), u"cache"};
  // Nothing recorded yet: marking a file records nothing.
  tables.DynamicProperties().RemoveProperties(u"/p/a.php");
  EXPECT_FALSE(tables.DynamicProperties().HasRemovedFiles());

  tables.SetDynamicProperty(key, u"/p/a.php", u"m1", ctx, ctx.GetIntTypeMask());
  tables.SetDynamicProperty(key, u"/P/A.php", u"m1", ctx, ctx.GetStringTypeMask());
  TypeRefContext caller;
  EXPECT_EQ(StoredTypeOf(tables, key, caller), caller.GetStringTypeMask());
  auto property = tables.GetDynamicProperty(key);
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->GetExpectedType(caller, nullptr, 0), caller.GetStringTypeMask());
  EXPECT_EQ(property->Kind(), PHP::Nodes::NodeKind::Field);

  tables.SetDynamicProperty(key, u"/p/b.php", u"m2", ctx, ctx.GetIntTypeMask());
  EXPECT_EQ(StoredTypeOf(tables, key, caller), caller.GetStringTypeMask() | caller.GetIntTypeMask());
  property = tables.GetDynamicProperty(key);
  EXPECT_EQ(property->GetExpectedType(caller, nullptr, 0), caller.GetStringTypeMask() | caller.GetIntTypeMask());
  EXPECT_EQ(tables.GetDynamicProperty({QName(u"foo"), u"Cache"}), nullptr);
  EXPECT_TRUE(StoredTypeOf(tables, {QName(u"foo"), u"Cache"}, caller).IsVoid());
  EXPECT_TRUE(StoredTypeOf(tables, {QName(u"Bar"), u"cache"}, caller).IsVoid());
  EXPECT_EQ(tables.EnumerateDynamicProperties(QName(u"FOO")).size(), 1u);
  EXPECT_TRUE(tables.EnumerateDynamicProperties(QName(u"Bar")).empty());

  // A file event drops that file's assignments.
  project.UpdateNode(MakeFile(u"/p/b.php"), u"", ContainerUpdateFlags::None);
  EXPECT_EQ(StoredTypeOf(tables, key, caller), caller.GetStringTypeMask());
  EXPECT_EQ(tables.GetDynamicProperty(key)->GetExpectedType(caller, nullptr, 0), caller.GetStringTypeMask());
  project.UpdateNode(MakeFile(u"/p/a.php"), u"", ContainerUpdateFlags::None);
  EXPECT_TRUE(StoredTypeOf(tables, key, caller).IsVoid());
  EXPECT_EQ(tables.GetDynamicProperty(key), nullptr);
  EXPECT_TRUE(tables.EnumerateDynamicProperties(QName(u"Foo")).empty());

  EXPECT_THROW(tables.SetDynamicProperty(key, std::nullopt, u"m", ctx, ctx.GetIntTypeMask()), Platform::ArgumentNullException);
}

TEST(DynamicPropertiesTest, ARoutinesReplacingSetRemovesOnlyWhatItAssigned) {
  TestProject project;
  auto& tables = project.OwnTables();
  TypeRefContext ctx, caller;
  const Merged::DynamicPropertyKey cache{QName(u"Foo"), u"cache"}, items{QName(u"Foo"), u"items"};
  auto type = [&](const Merged::DynamicPropertyKey& key) {
    auto property = tables.GetDynamicProperty(key);
    return property ? property->GetExpectedType(caller, nullptr, 0) : PHP::Nodes::TypeRef::TypeRefMask(0);
  };
  // One assignment set one at a time, one by a whole set, and the same
  // routine id in another file.
  tables.SetDynamicProperty(cache, u"/p/a.php", u"m", ctx, ctx.GetIntTypeMask());
  tables.ReplaceDynamicProperties(u"/p/a.php", u"m", ctx, {{items, ctx.GetStringTypeMask()}});
  EXPECT_TRUE(type(cache).IsVoid());
  EXPECT_EQ(type(items), caller.GetStringTypeMask());
  tables.ReplaceDynamicProperties(u"/p/b.php", u"m", ctx, {{items, ctx.GetBooleanTypeMask()}});
  EXPECT_EQ(type(items), caller.GetStringTypeMask() | caller.GetBooleanTypeMask());

  // Replacing with nothing removes a.php's alone; b.php's routine is still replaced later.
  tables.ReplaceDynamicProperties(u"/P/A.PHP", u"m", ctx, {});
  EXPECT_EQ(type(items), caller.GetBooleanTypeMask());
  tables.ReplaceDynamicProperties(u"/p/b.php", u"m", ctx, {{cache, ctx.GetIntTypeMask()}});
  EXPECT_TRUE(type(items).IsVoid());
  EXPECT_EQ(type(cache), caller.GetIntTypeMask());
}

}  // namespace
TEST(ProjectGlobalsTest, SuperglobalsAreTheBuiltInNodesWhateverAFileAssigns) {
  TestProject project;
  Parsed file = Parse(u"<?php $_SERVER = 5; $mine = 1;", u"/p/s.php");
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  auto server = project.Tables()->GetGlobalVar(u"_SERVER");
  ASSERT_NE(server, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<const Quillon::PHP::Nodes::Builtin::BuiltinVariableNode>(server), nullptr);
  EXPECT_NE(project.Tables()->GetGlobalVar(u"mine"), nullptr);
  // Without Composer packages the "composer" book is not asked.
  EXPECT_EQ(project.Tables()->GetClass(Quillon::PHP::Syntax::QualifiedName::Parse(u"Composer\\Autoload\\ClassLoader", false)), nullptr);
}

TEST(ProjectSerializerTest, APackageWritesItsNamedDeclarationsOnly) {
  TestProject project;
  Parsed file = Parse(u"<?php function pkg_f(int $a): mixed { return 1; }\n$o = new class {};\nclass Pkg {}\nconst PKG_C = 1;",
                      u"/p/pkg.php");
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  auto content = Quillon::PHP::Nodes::Project::ProjectContainerSerializer::Serialize(&project);
  ASSERT_TRUE(content);
  EXPECT_EQ(content->nodes_v, 18);
  ASSERT_EQ(content->Functions.size(), 1u);
  EXPECT_FALSE(content->Functions[0]->ReturnType.has_value());
  ASSERT_EQ(content->Types.size(), 1u);
  EXPECT_EQ(*content->Types[0]->Name, u"Pkg");
  EXPECT_EQ(content->Constants.size(), 1u);
  EXPECT_FALSE(content->configs.has_value());
  EXPECT_TRUE(content->ClassAliases.empty());
}

}  // namespace Quillon::Testing
