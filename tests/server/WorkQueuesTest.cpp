/*
 * Tests the language server's work queues, its periodic and timer workers, and the way a project
 * reads and parses files through those queues. The queue tests start no worker: they enqueue items
 * and call NextAsync or WaitForWorkAsync themselves, so batches run when the test asks. The worker
 * tests use the real factory and judge by elapsed time, with sleeps chosen to fall clearly between
 * two events. The file tests put contents in an in-memory file system, pass URIs to UpdateFile,
 * and must call WaitIndexed before they look at nodes, errors or log lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "model/ast/GlobalCodeNode.h"
#include "server/PhpSourceUnit.h"
#include "server/WorkQueues.h"
#include "WorkspaceTestSupport.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Platform::Task;
using Quillon::Platform::Utf8ToUtf16;
using Quillon::Testing::WorkspaceFixture;

namespace {

// Starts nothing: the test drives the queue's loop itself.
class ManualFactory final : public Quillon::PHP::LSP::Threading::IWorkerFactory {
 public:
  Task<void> StartBackgroundWorker(std::shared_ptr<Quillon::PHP::LSP::Threading::IWorker>,
                                   Quillon::Platform::CancellationToken) override {
    // A completed task lets the caller go on as if a worker had started, while no thread ever
    // calls the queue's loop.
    return Task<void>::CompletedTask();
  }
};

// Records which items ran, on which threads, and how many calls of Invoke overlapped at the peak.
// The order and thread lists are guarded by the mutex, the two counters are atomic, so a test may
// read the results from its own thread.
class RecordingQueue final : public Queue<int> {
 public:
  explicit RecordingQueue(int32_t degree) : Queue(std::make_shared<ManualFactory>(), {}, degree) {}

  // Returns a copy made under the lock, so the caller can sort or compare it while the queue goes
  // on.
  std::vector<int> Order() {
    std::lock_guard<std::mutex> guard(lock);
    return order;
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> guard(lock);
    return threads;
  }
  std::atomic<int> maxInFlight{0};

 protected:
  // May run on several threads at once when the degree is above 1. It counts itself in, raises the
  // recorded peak if needed, lingers, records the item and counts itself out.
  void Invoke(int& item) override {
    int now = ++inFlight;
    int seen = maxInFlight.load();
    // Raises the peak without a lock. With now 3 and seen 2 the exchange writes 3; if another
    // thread wrote 4 first, the exchange fails, loads 4 into seen, and the loop ends because 3 is
    // not greater.
    while (now > seen && !maxInFlight.compare_exchange_weak(seen, now)) {
    }
    // Stretches the call so that parallel calls overlap and the peak can rise above 1. It stays
    // outside the mutex, since sleeping under the lock would make the calls take turns.
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    {
      std::lock_guard<std::mutex> guard(lock);
      order.push_back(item);
      threads.insert(std::this_thread::get_id());
    }
    --inFlight;
  }

 private:
  std::mutex lock;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<int> inFlight{0};
};

// The upper end is left out: Range(0, 3) gives 0, 1, 2, and an upper end not above the lower one
// gives an empty list.
std::vector<int> Range(int from, int to) {
  std::vector<int> values;
  for (int i = from; i < to; ++i) values.push_back(i);
  return values;
}

// Runs the same items with four threads and with one: batch sizes and counters must agree, while
// order across a large batch is promised just for one thread.
TEST(WorkQueuesTest, SmallBatchesRunInOrderLargeOnesInBatchesOf1024) {
  for (int degree : {4, 1}) {
    SCOPED_TRACE(degree);
    RecordingQueue queue(degree);
    queue.Enqueue(Range(0, 3));
    EXPECT_TRUE(queue.NextAsync({}).Get());
    EXPECT_EQ(queue.Order(), Range(0, 3));
    // Three items are too few to spread out: even with degree 4 they run in order on the thread
    // that called NextAsync.
    EXPECT_EQ(queue.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});

    queue.Enqueue(Range(3, 2003));
    // The idle counter covers items that are enqueued but not yet run. The first three are done,
    // so it shows the 2000 new ones alone.
    EXPECT_EQ(queue.IdleCounter().Count(), 2000);
    EXPECT_TRUE(queue.NextAsync({}).Get());
    // One call takes at most one batch: 1024 of the 2000 items run, 2000 - 1024 = 976 stay queued,
    // and the second call takes those.
    EXPECT_EQ(queue.Order().size(), 3u + 1024u);
    EXPECT_EQ(queue.Count(), 976u);
    EXPECT_EQ(queue.IdleCounter().Count(), 976);
    EXPECT_TRUE(queue.NextAsync({}).Get());
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(queue.IdleCounter().Count(), 0);
    auto order = queue.Order();
    ASSERT_EQ(order.size(), 2003u);
    if (degree == 1) {
      EXPECT_EQ(order, Range(0, 2003));
      EXPECT_EQ(queue.maxInFlight.load(), 1);
    } else {
      // Four threads finish in no fixed order, so the recorded items are sorted first; equality
      // with the full range then shows that no item was lost or run twice.
      EXPECT_GT(queue.maxInFlight.load(), 1);
      EXPECT_LE(queue.maxInFlight.load(), degree);
      std::sort(order.begin(), order.end());
      EXPECT_EQ(order, Range(0, 2003));
    }
  }
}

// The pause after a wake-up lets a trickle of items travel as one batch;
// enough items for every thread, or a Flush by the producer, start it at once.
TEST(WorkQueuesTest, ThePauseAfterAWakeUpEndsEarlyForEnoughItemsOrAFlush) {
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  // What the producer does around its first item. AddLater sends a second item during the pause,
  // FlushFirst flushes while the queue is still empty, and FillBatch enqueues as many items as
  // StartAtOnce asks for.
  enum class Then { Nothing, AddLater, Flush, FlushFirst, FillBatch };
  // How long a wait takes from the first enqueue, and what is pending at its end.
  auto wait = [](RecordingQueue& queue, Then then) {
    // Atomic because the producer reads it while the waiter runs. The end time is a plain
    // variable, which works because it is read after the join.
    std::atomic<bool> woke{false};
    Clock::time_point end;
    std::thread waiter([&] {
      EXPECT_TRUE(queue.WaitForWorkAsync().Get());
      end = Clock::now();
      woke = true;
    });
    std::this_thread::sleep_for(milliseconds(20));  // the waiter is asleep before the first item
    if (then == Then::FlushFirst) queue.Flush();    // nothing pending: no effect
    auto start = Clock::now();
    if (then == Then::FillBatch) {
      queue.Enqueue(Range(0, static_cast<int>(queue.StartAtOnce())));
    } else {
      queue.Enqueue(1);
    }
    if (then == Then::Flush) queue.Flush();
    if (then == Then::AddLater) {
      // At 30 ms the waiter must still be pausing, so this case depends on WakeUpDelay being
      // clearly longer than that.
      std::this_thread::sleep_for(milliseconds(30));
      EXPECT_FALSE(woke.load());
      queue.Enqueue(2);
    }
    waiter.join();
    // The waiter has taken nothing, it was merely told that there is work, so the count still
    // holds what was enqueued: 2 for AddLater, 1 for a single item.
    return std::make_pair(end - start, queue.Count());
  };
  for (Then then : {Then::Nothing, Then::AddLater, Then::FlushFirst}) {
    RecordingQueue queue(4);
    auto [took, pending] = wait(queue, then);
    // A lower bound alone: a slow machine can lengthen the pause but not shorten it, so one try is
    // enough here.
    EXPECT_GE(took, QueueBase::WakeUpDelay);
    EXPECT_EQ(pending, then == Then::AddLater ? 2u : 1u);
  }
  // Early ends, told by time: a loaded machine may delay a wake-up, so one
  // of three tries is enough.
  for (Then then : {Then::Flush, Then::FillBatch}) {
    bool early = false;
    for (int attempt = 0; attempt < 3 && !early; ++attempt) {
      RecordingQueue queue(4);
      auto [took, pending] = wait(queue, then);
      EXPECT_EQ(pending, then == Then::FillBatch ? queue.StartAtOnce() : 1u);
      // Half the delay leaves a wide gap between a start that skipped the pause and one that
      // waited it out.
      early = took < QueueBase::WakeUpDelay / 2;
    }
    EXPECT_TRUE(early) << (then == Then::Flush ? "flush" : "enough items");
  }
  // Enough is a few items per thread, never more than a batch.
  EXPECT_EQ(RecordingQueue(4).StartAtOnce(), 4 * QueueBase::ItemsPerThreadAtOnce);
  EXPECT_EQ(RecordingQueue(1).StartAtOnce(), QueueBase::ItemsPerThreadAtOnce);
  // 1000 threads times the items per thread would exceed a batch, so the result is capped at
  // BatchSize.
  EXPECT_EQ(RecordingQueue(1000).StartAtOnce(), QueueBase::BatchSize);
  // A flush covers the items pending at the time: once they are taken, the
  // next item waits out its pause again.
  RecordingQueue queue(4);
  queue.Enqueue(1);
  queue.Flush();
  // Takes the flushed item on this thread, which leaves the queue empty before the next wait is
  // measured.
  EXPECT_TRUE(queue.NextAsync({}).Get());
  auto [took, pending] = wait(queue, Then::Nothing);
  EXPECT_GE(took, QueueBase::WakeUpDelay);
  EXPECT_EQ(pending, 1u);
}

TEST(WorkQueuesTest, ADisposedQueueRunsNothingAndASecondDisposeDoesNothing) {
  RecordingQueue queue(4);
  queue.Enqueue(1);
  // Taken while one item is pending, so the task is still open when the queue is disposed. Dispose
  // has to cancel it, or whoever waits for zero would wait forever.
  auto zero = queue.IdleCounter().AwaitZero();
  queue.Dispose();
  EXPECT_TRUE(zero.IsCanceled());
  queue.Dispose();
  // False tells a worker's loop to stop. The item enqueued before the disposal is dropped, as the
  // empty order below shows.
  EXPECT_FALSE(queue.WaitForWorkAsync().Get());
  EXPECT_FALSE(queue.NextAsync({}).Get());
  EXPECT_TRUE(queue.Order().empty());
}

TEST(WorkQueuesTest, DegreesOfParallelism) {
  // Reading gets twice as many threads as there are processors, up to 16: 4 processors give 8,
  // while 12 would give 24 and are cut to 16.
  const std::pair<int32_t, int32_t> cases[] = {{1, 2}, {4, 8}, {8, 16}, {12, 16}};
  for (auto [processors, degree] : cases) EXPECT_EQ(ReadFileQueue::DefaultMaxDegreeOfParallellism(processors), degree);
  WorkspaceFixture defaults;
  EXPECT_EQ(defaults.project->ParseQueueValue().DegreeOfParallelism(), QueueBase::ProcessorCount());
  EXPECT_EQ(defaults.project->ReadQueue().DegreeOfParallelism(), ReadFileQueue::DefaultMaxDegreeOfParallellism());
  // A degree of 1 given to the fixture must reach the parse, read and analysis queues alike.
  WorkspaceFixture one(nullptr, 1);
  EXPECT_EQ(one.project->ParseQueueValue().DegreeOfParallelism(), 1);
  EXPECT_EQ(one.project->ReadQueue().DegreeOfParallelism(), 1);
  EXPECT_EQ(one.project->AnalysisQueueValue().DegreeOfParallelism(), 1);
}

// The interval is 1000 ms. Disposing at about 1500 ms falls between the first call at 1000 and the
// second, which would be due at 2000.
TEST(WorkQueuesTest, APeriodicWorkerFirstActsAfterOneInterval) {
  Quillon::PHP::LanguageServer::Threading::WorkerFactory factory;
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> calls;
  auto start = std::chrono::steady_clock::now();
  auto worker = PeriodicWorker::Start(factory, {}, std::chrono::milliseconds(1000), [&] {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::chrono::steady_clock::now());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  worker->Dispose();
  size_t count;
  {
    std::lock_guard<std::mutex> guard(lock);
    count = calls.size();
    ASSERT_EQ(count, 1u);
    auto first = std::chrono::duration_cast<std::chrono::milliseconds>(calls[0] - start).count();
    // The range allows 50 ms of timer inaccuracy below the interval and 400 ms of scheduling delay
    // above it.
    EXPECT_GE(first, 950);
    EXPECT_LE(first, 1400);
  }
  // Waits until about 2700 ms after the start, past the time of a second call, so an unchanged
  // count shows that disposal stopped the worker.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(calls.size(), count);
  EXPECT_THROW(PeriodicWorker(std::chrono::milliseconds(1), nullptr), Quillon::Platform::ArgumentNullException);
  // A zero interval is replaced by the default one, whereas a missing action is refused with an
  // exception.
  EXPECT_EQ(PeriodicWorker(std::chrono::milliseconds(0), [] {}).Interval(), PeriodicWorker::DefaultInterval);
}

TEST(WorkQueuesTest, ATimerActsOnceAtItsLatestTimeAndNotAfterDisposal) {
  Quillon::PHP::LanguageServer::Threading::WorkerFactory factory;
  std::mutex lock;
  std::vector<std::chrono::steady_clock::time_point> calls;
  auto worker = TimerWorker::Start(factory, {}, [&] {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(std::chrono::steady_clock::now());
  });
  // A later time replaces the waiting one: one call, at the last.
  const auto start = std::chrono::steady_clock::now();
  worker->Schedule(start + std::chrono::milliseconds(100));
  worker->Schedule(start + std::chrono::milliseconds(300));
  // 700 ms is well past both times. Had the second Schedule added a time instead of replacing the
  // first, there would be two calls by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GE(calls[0] - start, std::chrono::milliseconds(300));
  }
  EXPECT_FALSE(worker->IsScheduled());
  // Disposed with a time waiting: it never comes.
  worker->Schedule(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
  worker->Dispose();
  // Three times the scheduled 100 ms, so a call that survived the disposal would have been
  // recorded.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_THROW(TimerWorker(nullptr), Quillon::Platform::ArgumentNullException);
}

// Fails on each item it is given, so what the test sees is the surrounding queue's handling of an
// exception.
class ThrowingParseQueue final : public ParseQueue {
 public:
  using ParseQueue::ParseQueue;

 protected:
  void Invoke(ParseItem&) override { throw std::runtime_error("broken"); }
};

TEST(WorkQueuesTest, AFailingParseIsLoggedAndStillCounted) {
  WorkspaceFixture fixture;
  ThrowingParseQueue queue(std::make_shared<ManualFactory>(), {}, fixture.project.get(), 1);
  queue.Enqueue(ParseItem{u"<?php", true, ClientUri(u"file:///w/x.php"), 0, -1});
  EXPECT_EQ(queue.PendingCount(), 1);
  // The exception must not leave the item counted as pending, because code that waits for the
  // count to reach zero would then never go on.
  queue.NextAsync({}).Get();
  EXPECT_EQ(queue.PendingCount(), 0);
  EXPECT_TRUE(fixture.host.Logged(u"File file:///w/x.php could not be parsed due to exception.", true));
}

// Files kept in memory; a file set to none cannot be read.
class MemoryFileSystem final : public Quillon::PHP::LSP::FileSystem::IFileSystem {
 public:
  // Adds or replaces a file. A claimed size of zero or more is reported instead of the real one,
  // which lets a few bytes pass for a huge file; -1 means the real size.
  void Set(const std::u16string& path, std::optional<std::string> bytes, int64_t claimedSize = -1) {
    std::lock_guard<std::mutex> guard(lock_);
    files_[path] = {std::move(bytes), claimedSize};
  }
  // Lists nothing, so a walk finds no files here and the test has to name each one through
  // UpdateFile.
  int ReadDirectory(Quillon::PHP::LSP::FileSystem::DirectoryEntries&, std::u16string_view) override { return 0; }
  int64_t ReadFile(std::u16string_view path, Quillon::Platform::MemoryStream& target) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = files_.find(std::u16string(path));
    // An unknown path and a file set to none give the same answer, -1, and leave the target
    // untouched.
    if (it == files_.end() || !it->second.bytes) return -1;
    target.Write(*it->second.bytes);
    return static_cast<int64_t>(target.Length());
  }
  int64_t GetFileSize(std::u16string_view path) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = files_.find(std::u16string(path));
    if (it == files_.end()) return -1;
    // The claimed size comes first, even for a file whose content is none; without one, such a
    // file reports -1 like a missing file.
    if (it->second.claimedSize >= 0) return it->second.claimedSize;
    return it->second.bytes ? static_cast<int64_t>(it->second.bytes->size()) : -1;
  }
  bool TryGetLocalPath(std::u16string_view path, std::u16string& localPath) override {
    localPath = std::u16string(path);
    return true;
  }

 private:
  struct File {
    std::optional<std::string> bytes;
    int64_t claimedSize;
  };
  std::mutex lock_;
  std::map<std::u16string, File> files_;
};

// Appends the number with its lowest byte first: 0x10000 becomes the bytes 00 00 01 00.
void U32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

// An archive of one stored entry.
std::string PharBytes(const std::string& name, const std::string& content) {
  std::string body;
  U32(body, 1);
  body += char(0x11);
  body += char(0x10);
  U32(body, 0x10000);
  U32(body, 0);  // alias
  U32(body, 0);  // metadata
  U32(body, uint32_t(name.size()));
  body += name;
  // The content's length goes in twice, as the full size and as the stored size, because the entry
  // is not compressed.
  U32(body, uint32_t(content.size()));
  U32(body, 0);
  U32(body, uint32_t(content.size()));
  U32(body, 0);
  U32(body, 0);
  U32(body, 0);
  std::string out = "<?php __HALT_COMPILER(); ?>\r\n";
  // The manifest's length stands between the stub and the manifest. For the name a.php it is 18 +
  // 4 + 5 + 24 = 51 bytes; the content's length does not change it.
  U32(out, uint32_t(body.size()));
  return out + body + content;
}

// Answers false both for a file without an error record and for one whose parser slot is missing
// or empty.
bool HasSyntaxErrors(WorkspaceFixture& fixture, const ClientUri& uri) {
  auto file = fixture.project->Bucket().TryGet(uri);
  return file && file->Get(FileErrors::Parser) && file->Get(FileErrors::Parser)->HasErrors();
}

TEST(WorkQueuesTest, FilesAreReadParsedAndRefusedAsTheirContentSays) {
  auto fs = std::make_shared<MemoryFileSystem>();
  WorkspaceFixture fixture(fs);
  auto& project = *fixture.project;
  const ClientUri broken(u"file:///w/broken.php"), gone(u"file:///w/gone.php"), archive(u"file:///w/x.PHAR"),
      huge(u"file:///w/huge.php"), empty(u"file:///w/empty.php");
  fs->Set(u"/w/broken.php", "<?php function f( {");
  fs->Set(u"/w/gone.php", "<?php function g() {}");
  fs->Set(u"/w/x.PHAR", PharBytes("a.php", "<?php a();"));
  // Five bytes that claim one byte more than the limit, so the refusal is tested without a large
  // file.
  fs->Set(u"/w/huge.php", "<?php", ReadFileQueue::MaxFileSize + 1);
  fs->Set(u"/w/empty.php", "");
  for (const auto& uri : {broken, gone, archive, huge, empty}) project.UpdateFile(uri, true);
  ASSERT_TRUE(fixture.WaitIndexed());
  EXPECT_EQ(project.PendingLoadCount(), 0);

  // Kept to compare with the node after the file is emptied, which must be a new one.
  auto brokenNode = project.GetNode(broken.ToString());
  ASSERT_NE(brokenNode, nullptr);
  EXPECT_TRUE(HasSyntaxErrors(fixture, broken));
  ASSERT_NE(project.GetNode(gone.ToString()), nullptr);
  // An archive, whatever the letter case of its extension; no file node.
  auto phar = project.GetPharFile(u"/w/x.PHAR").Own();
  ASSERT_NE(phar, nullptr);
  EXPECT_EQ(phar->File().GetManifest().Entries().size(), 1u);
  // Its entries are read by their phar:// paths; the archive's own path is its stub.
  EXPECT_EQ(project.GetPharFile(u"/w/x.phar").GetPharEntryContent(u"phar:///w/x.phar/a.php"), u"<?php a();");
  EXPECT_EQ(project.GetPharFile(u"/w/x.phar").GetPharEntryContent(u"/w/x.PHAR"), u"<?php __HALT_COMPILER(); ?>\r\n");
  EXPECT_EQ(project.GetPharFile(u"/w/x.phar").GetPharEntryContent(u"phar:///w/x.phar/b.php"), std::nullopt);
  EXPECT_EQ(project.GetNode(archive.ToString()), nullptr);
  EXPECT_TRUE(fixture.host.Logged(u"Parsing phar file /w/x.PHAR ...", false));
  // Too large to read: named in the log, not in the project.
  EXPECT_EQ(project.GetNode(huge.ToString()), nullptr);
  EXPECT_TRUE(fixture.host.Logged(u"File /w/huge.php is not read"));
  // A new empty file costs no parse.
  EXPECT_EQ(project.GetNode(empty.ToString()), nullptr);

  // Emptied: the node becomes an empty file's, and its errors go.
  fs->Set(u"/w/broken.php", "");
  // Unreadable: removed and logged, without the read's own text.
  fs->Set(u"/w/gone.php", std::nullopt);
  project.UpdateFile(broken, true);
  project.UpdateFile(gone, true);
  ASSERT_TRUE(fixture.WaitIndexed());
  auto emptied = project.GetNode(broken.ToString());
  ASSERT_NE(emptied, nullptr);
  EXPECT_NE(emptied, brokenNode);
  EXPECT_FALSE(HasSyntaxErrors(fixture, broken));
  EXPECT_EQ(project.GetNode(gone.ToString()), nullptr);
  EXPECT_TRUE(fixture.host.Logged(u"File file:///w/gone.php could not be read.", true));
  EXPECT_FALSE(fixture.host.Logged(u"File '"));
  // Files that were refused, empty or unreadable must be counted off as well, so both queues end
  // at zero.
  EXPECT_EQ(project.ParseQueueValue().PendingCount(), 0);
  EXPECT_EQ(project.ReadQueue().PendingCount(), 0);
}

// The folder cannot be walked, but its count must still be taken back: a folder counter above zero
// makes the project report a pending load.
TEST(WorkQueuesTest, AFolderWithoutLocalPathLeavesTheCounterAtZero) {
  WorkspaceFixture fixture;
  ASSERT_TRUE(fixture.project->AddFolder(ClientUri(u"vsls://host/remote")));
  ASSERT_TRUE(fixture.WaitIndexed(std::chrono::seconds(10)));
  EXPECT_EQ(fixture.project->FolderCounter().Count(), 0);
  EXPECT_EQ(fixture.project->PendingLoadCount(), 0);
  EXPECT_TRUE(fixture.project->HasRemoteFolder());
}

}  // namespace
