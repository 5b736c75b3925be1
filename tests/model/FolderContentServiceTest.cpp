#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "model/project/FolderContentService.h"
#include "model/project/ProjectFolderContentServiceProvider.h"
#include "platform/Exceptions.h"
#include "platform/FileSystemWatcher.h"
#include "platform/Utf.h"

using namespace Quillon::PHP::Nodes::Project;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class TempTree {
 public:
  TempTree() {
    root_ = fs::temp_directory_path() / ("quillon-folder-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& Root() const { return root_; }
  std::u16string Root16() const { return Utf8ToUtf16(root_.string()); }
  void File(const std::string& rel, const std::string& text = "x") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  // Relative paths, sorted.
  std::vector<std::string> Relative(const std::vector<std::u16string>& paths) const {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(fs::path(Utf16ToUtf8(p)).lexically_relative(root_).string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  static inline int n_ = 0;
  fs::path root_;
};

std::vector<std::u16string> Collect(const FolderContentService& service, std::u16string_view pattern,
                                    const std::optional<std::u16string>& start = std::nullopt) {
  std::vector<std::u16string> files;
  service.EnumerateFiles([&](const std::u16string& p) { files.push_back(p); }, start, pattern, nullptr, {});
  return files;
}

// The events a service raised, with a bounded wait for one of them.
class Recorder {
 public:
  explicit Recorder(FolderContentService& service) {
    service.FileEvent().Subscribe([this](const IProjectFolderContentService&, const FolderContentChangedEventArgs& e) {
      std::lock_guard lock(mutex_);
      events_.emplace_back(e.Kind(), Utf16ToUtf8(e.FullPath()));
      arrived_.notify_all();
    });
  }
  int WaitFor(int kind, const fs::path& path, std::chrono::seconds timeout = 20s) {
    std::unique_lock lock(mutex_);
    int found = -1;
    arrived_.wait_for(lock, timeout, [&] {
      for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].first == kind && events_[i].second == path.string()) {
          found = int(i);
          return true;
        }
      return false;
    });
    return found;
  }
  std::vector<std::pair<int, std::string>> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<int, std::string>> events_;
};

}  // namespace

TEST(FolderContentService, TheWalkSkipsToolFoldersAndEntersTheRest) {
  TempTree tree;
  for (const char* rel : {"a.php", "node_modules/m/x.php", ".git/HEAD.php", ".GIT/y.php", ".vscode/s.php",
                          "$tfs_meta/t.php", ".hidden/h.php", "lib/.svn/z.php", "lib/b.php"})
    tree.File(rel);
  FolderContentService service(tree.Root16(), false);
  EXPECT_EQ(tree.Relative(Collect(service, u".php")),
            (std::vector<std::string>{".hidden/h.php", "a.php", "lib/b.php", "node_modules/m/x.php"}));
}

TEST(FolderContentService, ALinkBackToTheRootListsEachDirectoryOnce) {
  TempTree tree;
  tree.File("a.php");
  tree.File("sub/b.php");
  fs::create_directory_symlink(tree.Root(), tree.Root() / "sub" / "loop");
  fs::create_directory_symlink(tree.Root() / "sub", tree.Root() / "again");
  FolderContentService service(tree.Root16(), false);
  auto files = tree.Relative(Collect(service, u"php"));
  // "php" in the callback form is the file name php; use the lazy form for *.php.
  EXPECT_TRUE(files.empty());
  std::vector<std::u16string> lazy = service.EnumerateFiles(u"php").ToVector();
  ASSERT_EQ(lazy.size(), 2u) << Utf16ToUtf8(lazy.empty() ? u"" : lazy[0]);
  EXPECT_EQ(tree.Relative(lazy), (std::vector<std::string>{"a.php", "sub/b.php"}));
}

TEST(FolderContentService, PatternsDifferBetweenTheLazyAndTheCallbackForm) {
  TempTree tree;
  tree.File("a.php");
  tree.File("php");
  tree.File("d/php");
  tree.File("c.json");
  FolderContentService service(tree.Root16(), false);
  EXPECT_EQ(tree.Relative(service.EnumerateFiles(u"php").ToVector()), (std::vector<std::string>{"a.php"}));
  EXPECT_EQ(tree.Relative(Collect(service, u"php")), (std::vector<std::string>{"d/php", "php"}));
  EXPECT_EQ(tree.Relative(Collect(service, u"*.json")), (std::vector<std::string>{"c.json"}));
  EXPECT_EQ(tree.Relative(service.EnumerateFiles(u"").ToVector()).size(), 4u);
  EXPECT_EQ(tree.Relative(Collect(service, u"")).size(), 4u);
}

TEST(FolderContentService, TheCallbackFormStartsBelowTheRootFiltersAndStops) {
  TempTree tree;
  tree.File("a.php");
  tree.File("lib/b.php");
  tree.File("lib/c.php");
  tree.File("lib/deep/d.php");
  FolderContentService service(tree.Root16(), false);
  EXPECT_EQ(tree.Relative(Collect(service, u".php", Utf8ToUtf16((tree.Root() / "lib").string()))),
            (std::vector<std::string>{"lib/b.php", "lib/c.php", "lib/deep/d.php"}));
  EXPECT_TRUE(Collect(service, u".php", u"/somewhere/else").empty());

  std::vector<std::u16string> filtered;
  service.EnumerateFiles([&](const std::u16string& p) { filtered.push_back(p); }, std::nullopt, u".php",
                         [](const std::u16string& p) { return p.find(u"deep") != std::u16string::npos; }, {});
  EXPECT_EQ(tree.Relative(filtered), (std::vector<std::string>{"lib/deep/d.php"}));

  Quillon::Platform::CancellationTokenSource source;
  int seen = 0;
  service.EnumerateFiles([&](const std::u16string&) { if (++seen == 2) source.Cancel(); }, std::nullopt, u".php",
                         nullptr, source.Token());
  EXPECT_EQ(seen, 2);
}

TEST(FolderContentService, TheFileTestLooksAtTheFirstDirectoryBelowTheRoot) {
  FolderContentService service(std::u16string(u"/root"), false);
  const std::pair<const char16_t*, bool> cases[] = {
      {u"/root/composer.json", true}, {u"/root/.vs/settings.json", false}, {u"/root/.git/x", false},
      {u"/root/lib/.git/x", true},    {u"/root/src/a.php", true},           {u"/root", false},
      {u"/root/.GIT/y", false},       {u"/root/$tf1/a", false},             {u"/root/.github/w.yml", true},
  };
  for (const auto& [path, included] : cases) EXPECT_EQ(service.IsIncludedFile(path), included) << Utf16ToUtf8(path);
  EXPECT_FALSE(FolderContentService::IsIncludedFolder(u"/a/.DS_Store"));
  EXPECT_FALSE(FolderContentService::IsIncludedFolder(u"c:\\a\\.svn"));
  EXPECT_TRUE(FolderContentService::IsIncludedFolder(u"/a/.idea"));
}

TEST(FolderContentService, ConstructionRefusesAMissingOrEmptyPath) {
  EXPECT_THROW(FolderContentService(std::nullopt, true), Quillon::Platform::ArgumentNullException);
  try {
    FolderContentService(std::u16string(), true);
    FAIL();
  } catch (const Quillon::Platform::ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "path");
    EXPECT_NE(std::string(e.what()).find("Cannot be empty."), std::string::npos);
  }
}

TEST(FolderContentService, WatchingReportsRenamesAsRemovedThenAddedAndSkipsToolFolders) {
  TempTree tree;
  tree.File("a.php");
  tree.File(".git/x");
  tree.File(".vs/settings.json");
  FolderContentService service(tree.Root16(), true);
  Recorder events(service);
  ASSERT_NE(service.EnsureFsWatcher(), nullptr);
  EXPECT_EQ(service.EnsureFsWatcher(), service.EnsureFsWatcher());

  fs::rename(tree.Root() / "a.php", tree.Root() / "b.php");
  int removed = events.WaitFor(2, tree.Root() / "a.php");
  int added = events.WaitFor(0, tree.Root() / "b.php");
  ASSERT_GE(removed, 0);
  EXPECT_EQ(added, removed + 1);

  fs::rename(tree.Root() / ".git" / "x", tree.Root() / "x");
  int fromGit = events.WaitFor(2, tree.Root() / ".git" / "x");
  EXPECT_GE(fromGit, 0);
  EXPECT_EQ(events.WaitFor(0, tree.Root() / "x"), fromGit + 1);

  std::ofstream(tree.Root() / ".vs" / "settings.json") << "changed";
  std::ofstream(tree.Root() / "composer.json") << "{}";
  ASSERT_GE(events.WaitFor(0, tree.Root() / "composer.json"), 0);
  // A change made before the composer.json one has been delivered by now.
  for (const auto& [kind, path] : events.Events()) EXPECT_EQ(path.find("/.vs/"), std::string::npos) << path;

  fs::create_directories(tree.Root() / "src");
  std::ofstream(tree.Root() / "src" / "n.php") << "<?php";
  EXPECT_GE(events.WaitFor(0, tree.Root() / "src" / "n.php"), 0);
  fs::remove(tree.Root() / "src" / "n.php");
  EXPECT_GE(events.WaitFor(2, tree.Root() / "src" / "n.php"), 0);

  service.Dispose();
  EXPECT_EQ(service.EnsureFsWatcher(), nullptr);
  size_t before = events.Events().size();
  std::ofstream(tree.Root() / "late.php") << "late";
  EXPECT_EQ(events.WaitFor(0, tree.Root() / "late.php", 1s), -1);
  EXPECT_EQ(events.Events().size(), before);
}

TEST(FolderContentService, WithoutTheWatchFlagItNeverWatches) {
  TempTree tree;
  FolderContentService service(tree.Root16(), false);
  Recorder events(service);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(service.EnsureFsWatcher(), nullptr);
  std::ofstream(tree.Root() / "a.php") << "a";
  EXPECT_EQ(events.WaitFor(0, tree.Root() / "a.php", 1s), -1);
}

TEST(FolderContentService, AFailingSubscriberDoesNotStopTheSecondReportOfARename) {
  TempTree tree;
  tree.File("a.php");
  FolderContentService service(tree.Root16(), true);
  service.FileEvent().Subscribe([](const IProjectFolderContentService&, const FolderContentChangedEventArgs& e) {
    if (e.Kind() == 2) throw std::runtime_error("subscriber failed");
  });
  Recorder events(service);
  ASSERT_NE(service.EnsureFsWatcher(), nullptr);
  fs::rename(tree.Root() / "a.php", tree.Root() / "b.php");
  EXPECT_GE(events.WaitFor(0, tree.Root() / "b.php"), 0);
}

namespace {
struct PlainFolder : IProjectFolder {
  std::u16string dir;
  std::u16string ProjectName() const override { return u"plain"; }
  std::u16string ProjectDir() const override { return dir; }
  Quillon::PHP::Nodes::Frameworks::IProjectFrameworks* Frameworks() const override { return nullptr; }
  IProjectSettingsStorage* Settings() const override { return nullptr; }
};
}  // namespace

TEST(FolderContentService, TheProviderGivesNoneWithoutADirectoryAndANewServiceForAPlainFolder) {
  EXPECT_EQ(ProjectFolderContentServiceProvider::GetService(nullptr), nullptr);
  PlainFolder empty;
  EXPECT_EQ(ProjectFolderContentServiceProvider::GetService(&empty), nullptr);
  TempTree tree;
  PlainFolder folder;
  folder.dir = tree.Root16();
  auto service = ProjectFolderContentServiceProvider::GetService(&folder);
  ASSERT_NE(service, nullptr);
  auto* concrete = dynamic_cast<FolderContentService*>(service.get());
  ASSERT_NE(concrete, nullptr);
  EXPECT_EQ(concrete->Root(), tree.Root16());
  EXPECT_NE(concrete->EnsureFsWatcher(), nullptr);
}
