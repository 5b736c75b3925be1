/*
 * Tests the background worker loop and the file system access of the language server. The loop
 * tests use workers that count their calls, which shows the cycle of waiting for work, doing a
 * step and disposing at the end, as well as what cancellation and exceptions do to it. The file
 * system tests build small trees of real files, links and pipes below a temporary directory and
 * compare listings, walks and reads with them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "frame/PhysicalFileSystem.h"
#include "frame/WorkerFactory.h"
#include "platform/Utf.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::PHP::LSP::FileSystem::DirectoryEntries;
using Quillon::PHP::LSP::Threading::IWorker;
using Quillon::Platform::CancellationToken;
using Quillon::Platform::CancellationTokenSource;
using Quillon::Platform::Task;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
namespace fs = std::filesystem;

namespace {

// Asks for a fixed number of steps and counts how often each method is called.
class CountingWorker : public IWorker, public Quillon::Platform::IDisposable {
 public:
  explicit CountingWorker(int rounds, std::chrono::milliseconds wait = std::chrono::milliseconds(0))
      : rounds_(rounds), wait_(wait) {}
  Task<bool> NextAsync(CancellationToken) override {
    ++nexts;
    // The result says whether to go on. With 3 rounds the calls give true, true, false, so
    // NextAsync runs exactly three times; with 1 round the first call already ends the loop.
    return Task<bool>::FromResult(nexts < rounds_);
  }
  Task<bool> WaitForWorkAsync() override {
    ++waits;
    // Sleeps on the calling thread and hands back a finished task afterwards, which gives a test
    // time to cancel while the loop is inside the wait.
    if (wait_.count() > 0) std::this_thread::sleep_for(wait_);
    return Task<bool>::FromResult(true);
  }
  void Dispose() override { ++disposals; }

  // Atomic because a test may read the counters while the loop is still running on another thread.
  std::atomic<int> nexts{0}, waits{0}, disposals{0};

 private:
  int rounds_;
  std::chrono::milliseconds wait_;
};

class FailingWorker : public CountingWorker {
 public:
  FailingWorker() : CountingWorker(100) {}
  // Throws from the call itself instead of returning a failed task, so the loop has to turn the
  // exception into a failure of its own task.
  Task<bool> NextAsync(CancellationToken) override { throw std::runtime_error("broken"); }
};

}  // namespace

TEST(WorkerLoopTest, RunsUntilTheWorkerIsDoneThenDisposesIt) {
  auto once = std::make_shared<CountingWorker>(1);
  Threading::WorkerFactoryExtensions::RunAsync(once).Wait();
  EXPECT_EQ(once->waits, 1);
  EXPECT_EQ(once->nexts, 1);
  EXPECT_EQ(once->disposals, 1);

  auto three = std::make_shared<CountingWorker>(3);
  Threading::WorkerFactory factory;
  factory.StartBackgroundWorker(three).Wait();
  EXPECT_EQ(three->nexts, 3);
  EXPECT_EQ(three->disposals, 1);
}

TEST(WorkerLoopTest, CancellationDuringTheWaitStopsBeforeNext) {
  // The 200 ms wait leaves room for the cancellation: the test polls until the wait has begun and
  // cancels during it. The wait still reports work, yet no step may follow.
  auto worker = std::make_shared<CountingWorker>(1000, std::chrono::milliseconds(200));
  CancellationTokenSource source;
  Task<void> loop = Threading::WorkerFactoryExtensions::RunAsync(worker, source.Token());
  while (worker->waits == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  source.Cancel();
  loop.Wait();
  EXPECT_EQ(worker->nexts, 0);
  EXPECT_EQ(worker->disposals, 1);

  // A token cancelled before the start: the loop never runs.
  auto never = std::make_shared<CountingWorker>(5);
  CancellationTokenSource cancelled;
  cancelled.Cancel();
  Threading::WorkerFactory factory;
  Task<void> task = factory.StartBackgroundWorker(never, cancelled.Token());
  // The wait is bounded so that a task that never completes fails the checks below instead of
  // hanging the run.
  task.Wait(std::chrono::milliseconds(2000));
  EXPECT_TRUE(task.IsCanceled());
  EXPECT_EQ(never->waits, 0);
}

TEST(WorkerLoopTest, AFailureFailsTheTaskAndLeavesTheWorker) {
  auto worker = std::make_shared<FailingWorker>();
  Task<void> loop = Threading::WorkerFactoryExtensions::RunAsync(worker);
  // The worker's exception comes back through Wait with its type intact. The worker is not
  // disposed in this case, unlike after a normal end or a cancellation.
  EXPECT_THROW(loop.Wait(), std::runtime_error);
  EXPECT_EQ(worker->disposals, 0);
  Threading::WorkerFactory factory;
  // A null worker is reported by the call itself, without waiting on a task.
  EXPECT_THROW(factory.StartBackgroundWorker(nullptr), Quillon::Platform::ArgumentNullException);
}

namespace {

class PhysicalFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("quillon-fs-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // The temporary stream is closed at the end of the statement, so the text is on disk when the
  // call returns. Binary mode keeps the byte counts exact.
  void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  std::u16string U(const fs::path& p) const { return Utf8ToUtf16(p.string()); }

  fs::path root_;
  FileSystem::PhysicalFileSystem fileSystem_;
};

}  // namespace

TEST_F(PhysicalFileSystemTest, ListsFilesThenDirectories) {
  fs::create_directories(root_ / "sub");
  Write(root_ / "a.php", "<?php");
  Write(root_ / "b.php", "");
  DirectoryEntries entries;
  entries.emplace_back(u"kept", true);
  // Returns the number of entries added, here 3, and appends behind what the list already holds,
  // so its size becomes 4.
  EXPECT_EQ(fileSystem_.ReadDirectory(entries, U(root_)), 3);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].first, u"kept");
  // The order among files is left to the operating system, so they are compared as a set; only
  // files before directories is fixed.
  std::set<std::u16string> files = {entries[1].first, entries[2].first};
  EXPECT_EQ(files, (std::set<std::u16string>{U(root_ / "a.php"), U(root_ / "b.php")}));
  EXPECT_TRUE(entries[1].second && entries[2].second);
  // The second member is true for files and false for directories.
  EXPECT_EQ(entries[3], std::make_pair(U(root_ / "sub"), false));

  DirectoryEntries none;
  // A missing directory counts as an empty one and raises no error.
  EXPECT_EQ(fileSystem_.ReadDirectory(none, U(root_ / "missing")), 0);
  EXPECT_TRUE(none.empty());
}

TEST_F(PhysicalFileSystemTest, LinkedDirectoriesAreListedByTargetButNeverLoop) {
  fs::create_directories(root_ / "x" / "deep");
  fs::create_directories(root_ / "y");
  Write(root_ / "x" / "deep" / "f.php", "1");
  Write(root_ / "y" / "g.php", "2");
  fs::create_directory_symlink(root_ / "y", root_ / "x" / "to-y");   // sibling links pointing at each other
  fs::create_directory_symlink(root_ / "x", root_ / "y" / "to-x");
  fs::create_directory_symlink(root_, root_ / "x" / "deep" / "up");  // a link to an ancestor
  fs::create_symlink(root_ / "nowhere", root_ / "y" / "dangling");
  ::mkfifo((root_ / "y" / "pipe").c_str(), 0600);

  DirectoryEntries entries;
  fileSystem_.ReadDirectory(entries, U(root_ / "x"));
  std::set<std::u16string> listed;
  for (auto& e : entries) listed.insert(e.first);
  // The link is listed by the canonical path of its target.
  EXPECT_TRUE(listed.count(U(fs::canonical(root_ / "y"))));

  DirectoryEntries deep;
  fileSystem_.ReadDirectory(deep, U(root_ / "x" / "deep"));
  ASSERT_EQ(deep.size(), 1u);  // the ancestor link is left out
  EXPECT_TRUE(deep[0].second);

  DirectoryEntries withPipe;
  fileSystem_.ReadDirectory(withPipe, U(root_ / "y"));
  // The pipe is neither a regular file nor a directory and must not appear in the listing.
  for (auto& e : withPipe) EXPECT_EQ(e.first.find(u"pipe"), std::u16string::npos);

  // A multiset would show a file that was visited twice. g.php can be reached through y itself and
  // through x/to-y, yet it may be counted only once, and the links back to x and the root must not
  // restart the walk.
  std::multiset<std::string> walked;
  FileSystem::WalkFiles(fileSystem_, U(root_), [&](const std::u16string& p) { walked.insert(fs::path(Utf16ToUtf8(p)).filename()); });
  EXPECT_EQ(walked, (std::multiset<std::string>{"f.php", "g.php"}));
}

TEST_F(PhysicalFileSystemTest, ReadsFilesAndPaths) {
  Write(root_ / "a.php", "<?php echo 1;");
  Write(root_ / "empty.php", "");
  auto Text = [](const Quillon::Platform::MemoryStream& m) {
    return std::string(reinterpret_cast<const char*>(m.Data()), m.Length());
  };
  Quillon::Platform::MemoryStream buffer;
  buffer.Write(std::string_view("pre"));
  // Appends to the buffer and returns its total length, not the bytes read: 3 already there plus
  // 13 from the file make 16.
  EXPECT_EQ(fileSystem_.ReadFile(U(root_ / "a.php"), buffer), 16);
  EXPECT_EQ(Text(buffer), "pre<?php echo 1;");
  Quillon::Platform::MemoryStream empty;
  // An empty file gives 0, which keeps it distinct from the -1 of a failed read.
  EXPECT_EQ(fileSystem_.ReadFile(U(root_ / "empty.php"), empty), 0);
  Quillon::Platform::MemoryStream none;
  EXPECT_EQ(fileSystem_.ReadFile(U(root_), none), -1);
  EXPECT_EQ(fileSystem_.ReadFile(U(root_ / "missing.php"), none), -1);
  ::mkfifo((root_ / "fifo").c_str(), 0600);
  EXPECT_EQ(fileSystem_.ReadFile(U(root_ / "fifo"), none), -1);  // never blocks on a pipe
  Quillon::Platform::MemoryStream viaUri;
  EXPECT_EQ(fileSystem_.ReadFile(u"file://" + U(root_ / "a.php"), viaUri), 13);

  std::u16string local;
  // Text without a URI scheme passes through unchanged, be it absolute, relative or a Windows
  // path; the drive letter's colon is not mistaken for a scheme.
  for (std::u16string plain : {u"/abs/a.php", u"rel/a.php", u"c:\\dir\\a.php"}) {
    EXPECT_TRUE(fileSystem_.TryGetLocalPath(plain, local));
    EXPECT_EQ(local, plain);
  }
  // A file URI loses its scheme and has its percent escapes decoded.
  EXPECT_TRUE(fileSystem_.TryGetLocalPath(u"file:///home/u/a%20b.php", local));
  EXPECT_EQ(local, u"/home/u/a b.php");
  EXPECT_FALSE(fileSystem_.TryGetLocalPath(u"untitled://x/y", local));
}
