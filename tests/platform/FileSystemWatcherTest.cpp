/*
 * Runs a FileSystemWatcher over real temporary directories and checks which events it delivers and
 * in what order. WatchedTree owns the directories and the watcher; the watcher's callback appends
 * to a list under a mutex, and the test thread waits on that list with a time-out. The list only
 * grows, so the positions returned by WaitFor stay valid and can be compared to check order. The
 * parameterised tests run once for each Mode, while the later ones set their own options.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystemWatcher.h"

using namespace Quillon::Platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A temporary tree and the events of a watcher over it. Every wait is bounded
// generously: a loaded machine makes events late, never absent.
class WatchedTree {
 public:
  WatchedTree() {
    // The process id keeps test processes running side by side apart, and the counter keeps trees
    // within one process apart. A process id can be reused, hence the removal of whatever an
    // earlier run left under the name.
    base_ = fs::temp_directory_path() / ("quillon-watch-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(base_);
    // The watched root lies one level below base_, so that Outside() is unwatched and yet on the
    // same file system, where fs::rename can move a directory across.
    root_ = base_ / "root";
    fs::create_directories(root_);
  }
  ~WatchedTree() {
    // The watcher has to go first: its callback uses mutex_, arrived_ and events_, which are
    // declared after watcher_ and would otherwise be destroyed before it.
    watcher_.reset();
    std::error_code ec;
    // The error_code overload does not throw on a failed removal; an exception leaving a
    // destructor would end the process.
    fs::remove_all(base_, ec);
  }

  // Separate from the constructor so that a test can first create entries that must exist before
  // watching begins. Any Directory set by the caller is overwritten.
  void Start(FileSystemWatcherOptions options) {
    options.Directory = root_.string();
    watcher_ = std::make_unique<FileSystemWatcher>(options, [this](const FileSystemEvent& e) {
      std::lock_guard lock(mutex_);
      events_.push_back(e);
      arrived_.notify_all();
    });
  }

  fs::path Root() const { return root_; }
  fs::path Outside() const { return base_; }
  FileSystemWatcher& Watcher() { return *watcher_; }

  // Waits until an event with this type and path (relative to the root) has
  // arrived; returns its position in the event list, or -1 on time-out.
  int WaitFor(WatcherChangeType type, const std::string& rel, std::chrono::seconds timeout = 20s) {
    std::string full = (root_ / rel).string();
    std::unique_lock lock(mutex_);
    int found = -1;
    // The predicate runs before the first wait and searches from the start of the list, so an
    // event that arrived before the call is found too. With several matches the earliest position
    // is returned.
    arrived_.wait_for(lock, timeout, [&] {
      for (size_t i = 0; i < events_.size(); ++i)
        if (events_[i].ChangeType == type && events_[i].FullPath == full) {
          found = int(i);
          return true;
        }
      return false;
    });
    return found;
  }

  // Returns a copy, so that a test can walk the events while the callback goes on appending.
  std::vector<FileSystemEvent> Events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The temporary stream is closed at the end of the statement, so the text is written out on
  // return. An existing file is truncated first.
  static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

 private:
  static inline int counter_ = 0;
  fs::path base_, root_;
  std::unique_ptr<FileSystemWatcher> watcher_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<FileSystemEvent> events_;
};

struct Mode {
  const char* name;
  bool forcePolling;
  size_t maxWatches;
};

class WatcherModes : public ::testing::TestWithParam<Mode> {
 protected:
  FileSystemWatcherOptions Options() const {
    FileSystemWatcherOptions options;
    options.ForcePolling = GetParam().forcePolling;
    options.MaxWatches = GetParam().maxWatches;
    options.PollInterval = 50ms;
    return options;
  }
};

}  // namespace

TEST_P(WatcherModes, NewDirectoryWithAFileThenRenameThenDeletionArriveInOrder) {
  WatchedTree tree;
  fs::create_directories(tree.Root() / "old");
  tree.Start(Options());

  fs::create_directories(tree.Root() / "lib" / "deep");
  WatchedTree::Write(tree.Root() / "lib" / "deep" / "a.php", "<?php");
  int dirCreated = tree.WaitFor(WatcherChangeType::Created, "lib");
  int fileCreated = tree.WaitFor(WatcherChangeType::Created, "lib/deep/a.php");
  ASSERT_GE(dirCreated, 0);
  ASSERT_GE(fileCreated, 0);
  EXPECT_LT(dirCreated, fileCreated);

  fs::rename(tree.Root() / "lib" / "deep" / "a.php", tree.Root() / "lib" / "deep" / "b.php");
  int renamed = -1;
  // Asked of the watcher rather than taken from the Mode, because a watcher that runs out of
  // watches may have changed to polling since Start.
  if (tree.Watcher().IsPolling()) {
    // Polling sees a rename as the old name gone and the new one there.
    int gone = tree.WaitFor(WatcherChangeType::Deleted, "lib/deep/a.php");
    renamed = tree.WaitFor(WatcherChangeType::Created, "lib/deep/b.php");
    ASSERT_GE(gone, 0);
  } else {
    renamed = tree.WaitFor(WatcherChangeType::Renamed, "lib/deep/b.php");
    ASSERT_GE(renamed, 0);
    EXPECT_EQ(tree.Events()[renamed].OldFullPath, (tree.Root() / "lib" / "deep" / "a.php").string());
  }
  // Also catches a time-out in the polling branch: -1 is not greater than fileCreated, which is at
  // least 0 here.
  ASSERT_GT(renamed, fileCreated);

  fs::remove(tree.Root() / "lib" / "deep" / "b.php");
  int deleted = tree.WaitFor(WatcherChangeType::Deleted, "lib/deep/b.php");
  ASSERT_GT(deleted, renamed);

  // Files in a directory that was there from the start are watched too.
  WatchedTree::Write(tree.Root() / "old" / "c.php", "<?php");
  // The creation must have been reported before the second write, or a poll could find both writes
  // as one new file and report no change.
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Created, "old/c.php"), 0);
  WatchedTree::Write(tree.Root() / "old" / "c.php", "<?php echo 1;");
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Changed, "old/c.php"), 0);
}

TEST_P(WatcherModes, ADirectoryMovedOutIsDeletedAndOneMovedInIsCreatedWithItsFiles) {
  WatchedTree tree;
  fs::create_directories(tree.Root() / "gone");
  WatchedTree::Write(tree.Root() / "gone" / "x.php", "x");
  fs::create_directories(tree.Outside() / "incoming");
  WatchedTree::Write(tree.Outside() / "incoming" / "y.php", "y");
  tree.Start(Options());

  fs::rename(tree.Root() / "gone", tree.Outside() / "gone");
  // The file still exists outside the root; its deletion has to be reported although only its
  // directory was renamed.
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Deleted, "gone/x.php"), 0);
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Deleted, "gone"), 0);

  fs::rename(tree.Outside() / "incoming", tree.Root() / "incoming");
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Created, "incoming"), 0);
  // y.php was written before the watcher started and outside its root, so this event can only come
  // from looking inside the directory that moved in.
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Created, "incoming/y.php"), 0);

  // The moved-in directory is watched like any other.
  WatchedTree::Write(tree.Root() / "incoming" / "z.php", "z");
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Created, "incoming/z.php"), 0);

  // Nothing was reported twice.
  int creations = 0;
  for (const auto& e : tree.Events())
    if (e.ChangeType == WatcherChangeType::Created && e.FullPath == (tree.Root() / "incoming" / "y.php").string())
      ++creations;
  EXPECT_EQ(creations, 1);
}

INSTANTIATE_TEST_SUITE_P(Watcher, WatcherModes,
                         ::testing::Values(Mode{"Inotify", false, 0}, Mode{"Polling", true, 0},
                                           Mode{"OutOfWatches", false, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Watcher, RunningOutOfWatchesFallsBackToPolling) {
  WatchedTree tree;
  FileSystemWatcherOptions options;
  options.MaxWatches = 1;
  options.PollInterval = 50ms;
  tree.Start(options);
  // The root alone fits within the limit of one watch. Directory "a" would need a second, so the
  // change to polling is checked only after its creation has been reported.
  EXPECT_FALSE(tree.Watcher().IsPolling());
  fs::create_directories(tree.Root() / "a");
  ASSERT_GE(tree.WaitFor(WatcherChangeType::Created, "a"), 0);
  EXPECT_TRUE(tree.Watcher().IsPolling());
  WatchedTree::Write(tree.Root() / "a" / "f.txt", "f");
  EXPECT_GE(tree.WaitFor(WatcherChangeType::Created, "a/f.txt"), 0);
}

TEST(Watcher, TheFilterAndTheNotifyFlagsChooseWhatIsReported) {
  WatchedTree tree;
  FileSystemWatcherOptions options;
  options.Filter = ".editorconfig";
  options.Notify = NotifyFilters::FileName | NotifyFilters::LastWrite;
  tree.Start(options);
  fs::create_directories(tree.Root() / "src");
  // Written before the matching file, so that a wrongly reported a.php would be likely to be in
  // the list by the time .editorconfig arrives.
  WatchedTree::Write(tree.Root() / "src" / "a.php", "a");
  WatchedTree::Write(tree.Root() / "src" / ".editorconfig", "root = true");
  ASSERT_GE(tree.WaitFor(WatcherChangeType::Created, "src/.editorconfig"), 0);
  for (const auto& e : tree.Events()) EXPECT_EQ(fs::path(e.FullPath).filename(), ".editorconfig") << e.FullPath;
}

TEST(Watcher, NoEventArrivesAfterDispose) {
  WatchedTree tree;
  FileSystemWatcherOptions options;
  tree.Start(options);
  tree.Watcher().Dispose();
  // Disposing a second time must be harmless.
  tree.Watcher().Dispose();
  WatchedTree::Write(tree.Root() / "late.txt", "late");
  // Success here means waiting out the full second, hence the shorter time-out.
  EXPECT_EQ(tree.WaitFor(WatcherChangeType::Created, "late.txt", 1s), -1);
}

TEST(Watcher, AnOverflowedQueueIsRescannedSoNothingIsLost) {
  // Hold the watcher's thread in its first event while more changes are made
  // than the kernel queues; the overflow then has to be made good by a rescan.
  long limit = 0;
  // If the file cannot be read, limit stays 0 and the test is skipped; a very large limit is
  // skipped too, as the test creates more files than that.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit <= 0 || limit > 40000) GTEST_SKIP() << "kernel queue limit " << limit;

  fs::path base = fs::temp_directory_path() / ("quillon-overflow-" + std::to_string(::getpid()));
  fs::remove_all(base);
  fs::create_directories(base / "d");
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::set<std::string> created;
  FileSystemWatcherOptions options;
  options.Directory = base.string();
  {
    FileSystemWatcher watcher(options, [&](const FileSystemEvent& e) {
      std::unique_lock lock(mutex);
      // Waiting gives up the mutex, so the test thread can take it to set release while this
      // callback is held.
      cv.wait(lock, [&] { return release; });
      if (e.ChangeType == WatcherChangeType::Created) created.insert(e.FullPath);
      cv.notify_all();
    });
    // With a limit of 16384 this makes 18384 files, and each creation raises at least one event.
    size_t files = size_t(limit) + 2000;
    std::ofstream(base / "first") << "";
    for (size_t i = 0; i < files; ++i) std::ofstream(base / "d" / ("f" + std::to_string(i)));
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
    std::unique_lock lock(mutex);
    // The extra one is "first"; "d" existed before the watcher did. As created is a set, a file
    // reported both from the queue and by the rescan counts once. The lock is released before the
    // watcher is destroyed, so a callback waiting for the mutex can still finish.
    bool all = cv.wait_for(lock, 60s, [&] { return created.size() >= files + 1; });
    EXPECT_TRUE(all) << created.size() << " of " << files + 1;
    EXPECT_TRUE(created.count((base / "d" / "f0").string()));
    EXPECT_TRUE(created.count((base / "d" / ("f" + std::to_string(files - 1))).string()));
  }
  fs::remove_all(base);
}
