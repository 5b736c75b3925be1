#pragma once
// The work queues every workspace file travels through (read -> parse ->
// analysis) and the one-shot and periodic workers of the server. A queue
// takes items from any thread, and its one run loop takes them out in batches
// of up to 1024: fewer than 5 run in order on the loop's own thread, more run
// in parallel in a thread arena of the queue's degree.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/ClientUri.h"
#include "model/contracts/Projects.h"
#include "model/project/AwaitableCounter.h"
#include "platform/Cancellation.h"
#include "platform/Disposable.h"
#include "platform/FileSystem.h"
#include "platform/Threading.h"

namespace Quillon::PHP::Nodes::Project {
class ProjectAnalysis;
}

namespace Quillon::PHP::LanguageServer {

class WorkspaceProject;
using ::Quillon::LanguageServer::TextDocument::ClientUri;

// Runs batches of a queue: in order on the calling thread, or spread over a
// thread arena of a fixed degree.
class BatchRunner {
 public:
  explicit BatchRunner(int32_t degree);
  ~BatchRunner();
  BatchRunner(const BatchRunner&) = delete;
  BatchRunner& operator=(const BatchRunner&) = delete;
  int32_t Degree() const { return degree_; }
  void RunParallel(size_t count, const std::function<void(size_t)>& body);

 private:
  struct Arena;
  int32_t degree_;
  std::unique_ptr<Arena> arena_;
};

class QueueBase : public LSP::Threading::IWorker,
                  public Platform::IDisposable,
                  public std::enable_shared_from_this<QueueBase> {
 public:
  static constexpr size_t BatchSize = 1024;
  // Below this many items a batch runs in order on the loop's thread.
  static constexpr size_t ParallelThreshold = 5;
  // The pause after a wake-up, so that items enqueued meanwhile join the
  // batch. It ends early once enough items are pending to keep every thread
  // of the queue busy (StartAtOnce), or when the producer says with Flush that
  // the pending items are all there is for now: a bulk load then never waits,
  // while items trickling in still travel together.
  static constexpr std::chrono::milliseconds WakeUpDelay{100};
  // Pending items per degree of parallelism that start a batch without the pause.
  static constexpr size_t ItemsPerThreadAtOnce = 8;
  size_t StartAtOnce() const {
    return std::min(BatchSize, ItemsPerThreadAtOnce * static_cast<size_t>(DegreeOfParallelism()));
  }
  // The processor count, at least 1.
  static int32_t ProcessorCount();

  ~QueueBase() override;
  // Starts the run loop on the factory with the token.
  void Start();

  Platform::Task<bool> WaitForWorkAsync() override;
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  // The first call stops the queue: no further item runs, waiters of the
  // idle counter are cancelled. Waits for the items running at the time
  // (unless called from one of them).
  void Dispose() override;
  bool IsDisposed() const { return disposed_.load() != 0; }

  int32_t DegreeOfParallelism() const { return runner_.Degree(); }
  // Items waiting to be taken.
  size_t Count() const;
  // The items pending now start without the rest of the pause; nothing when
  // none are pending. Items enqueued after the next batch is taken wait as
  // usual.
  void Flush();
  // Items enqueued and not yet processed.
  Nodes::Helpers::AwaitableCounter& IdleCounter() { return idle_; }

 protected:
  QueueBase(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token, int32_t degree);

  // The typed queues hold their items in a vector of their own kind; the
  // base moves batches out of it under its lock.
  virtual size_t PendingSize() const = 0;
  // Moves the first n pending items out into the batch (called under the lock).
  virtual void TakeBatch(size_t n) = 0;
  virtual void InvokeBatchItem(size_t index) = 0;
  virtual void ClearBatch() = 0;
  // After each batch; `drained` when no item was pending at its end.
  virtual void AfterBatch(bool drained) {}
  // Before an append: the idle counter counts the items from now on, so that
  // a batch taking them can never lower it first.
  void Appending(size_t count);
  // After an append (called outside the lock): wakes the loop.
  void Appended();

  mutable std::mutex lock_;  // guards the pending items

 private:
  void InvokeSlow(size_t count);
  void InvokeParallel(size_t count);

  std::shared_ptr<LSP::Threading::IWorkerFactory> factory_;
  Platform::CancellationToken token_;
  Platform::CancellationTokenRegistration wakeOnCancel_;
  BatchRunner runner_;
  Nodes::Helpers::AwaitableCounter idle_;
  std::condition_variable wake_;
  bool flushed_ = false;  // under the lock: Flush since the last batch was taken
  std::atomic<int32_t> disposed_{0};
  std::atomic<int32_t> running_{0};
};

// A queue of items of one type with the processing steps of its kind.
template <class T>
class Queue : public QueueBase {
 public:
  void Enqueue(T item) {
    OnEnqueue(item);
    Appending(1);
    {
      std::lock_guard<std::mutex> guard(lock_);
      pending_.push_back(std::move(item));
    }
    Appended();
  }
  void Enqueue(std::vector<T> items) {
    if (items.empty()) return;
    for (const auto& item : items) OnEnqueue(item);
    Appending(items.size());
    {
      std::lock_guard<std::mutex> guard(lock_);
      pending_.insert(pending_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    Appended();
  }

  // Runs one item: errors of Invoke and of Finally never leave. The item
  // belongs to the batch, so Invoke may take its contents.
  void InvokeSafe(T& item) {
    if (IsDisposed()) return;
    bool succeeded = false;
    try {
      Invoke(item);
      succeeded = true;
    } catch (...) {
    }
    try {
      Finally(item, succeeded);
    } catch (...) {
    }
  }

 protected:
  using QueueBase::QueueBase;
  virtual void Invoke(T& item) = 0;
  virtual void Finally(const T& item, bool succeeded) {}
  virtual void OnEnqueue(const T& item) {}

 private:
  size_t PendingSize() const override { return pending_.size(); }
  void TakeBatch(size_t n) override {
    batch_.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.begin() + static_cast<std::ptrdiff_t>(n)));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    if (pending_.size() < static_cast<size_t>(static_cast<double>(pending_.capacity()) * 0.9)) pending_.shrink_to_fit();
  }
  void InvokeBatchItem(size_t index) override { InvokeSafe(batch_[index]); }
  void ClearBatch() override { batch_.clear(); }

  std::vector<T> pending_;
  // Owned by the run loop between TakeBatch and ClearBatch.
  std::vector<T> batch_;
};

// A file's text on its way into the project.
struct ParseItem {
  std::u16string Text;
  bool CountsForLoading = false;
  ClientUri Uri;
  // UTC ticks of reading.
  int64_t Time = 0;
  // -1 for files read from disk.
  int32_t Version = -1;
};

class ParseQueue : public Queue<ParseItem> {
 public:
  // A missing project is an ArgumentNullException naming "project"; no degree: the processor count.
  ParseQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token,
             WorkspaceProject* project, std::optional<int32_t> degree = std::nullopt);
  // Items counting for loading that are not finished.
  int32_t PendingCount() const { return pendingCount_.load(); }

 protected:
  void OnEnqueue(const ParseItem& item) override;
  void Invoke(ParseItem& item) override;
  void Finally(const ParseItem& item, bool succeeded) override;
  // The project looks at what the batch changed (open documents to check again).
  void AfterBatch(bool drained) override;

 private:
  WorkspaceProject* project_;
  std::atomic<int32_t> pendingCount_{0};
};

struct ReadItem {
  bool CountsForLoading = false;
  ClientUri Uri;
};

class ReadFileQueue : public Queue<ReadItem> {
 public:
  // Files above this size are not read: their whole text would sit in
  // memory (and a parse of it would hold a worker for long). Archives are
  // often larger and are read up to their own limit.
  static constexpr int64_t MaxFileSize = 10 << 20;
  static constexpr int64_t MaxArchiveSize = 64 << 20;

  // Twice the processor count, at most 16.
  static int32_t DefaultMaxDegreeOfParallellism(int32_t processorCount = ProcessorCount());

  // Missing arguments are ArgumentNullExceptions naming, in this order,
  // "project", "fs", "parseQueue".
  ReadFileQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, std::shared_ptr<LSP::FileSystem::IFileSystem> fs,
                Platform::CancellationToken token, std::shared_ptr<ParseQueue> parseQueue, WorkspaceProject* project,
                std::optional<int32_t> degree = std::nullopt);
  int32_t PendingCount() const { return pendingCount_.load(); }

 protected:
  void OnEnqueue(const ReadItem& item) override;
  void Invoke(ReadItem& item) override;
  void Finally(const ReadItem& item, bool succeeded) override;
  // With no file left to read, the parse queue need not wait for more.
  void AfterBatch(bool drained) override;

 private:
  std::shared_ptr<LSP::FileSystem::IFileSystem> fs_;
  std::shared_ptr<ParseQueue> parseQueue_;
  WorkspaceProject* project_;
  std::atomic<int32_t> pendingCount_{0};
};

class AnalysisQueue : public Queue<Nodes::Project::FileNodePtr> {
 public:
  // Runs the analysis of one file node.
  using Analyse = std::function<void(const Nodes::Project::FileNodePtr&)>;
  // A missing analysis is an ArgumentNullException naming "analysis".
  AnalysisQueue(std::shared_ptr<LSP::Threading::IWorkerFactory> factory, Platform::CancellationToken token,
                Analyse analysis, std::optional<int32_t> degree = std::nullopt);

 protected:
  // Parsed PHP files only; other nodes are ignored.
  void Invoke(Nodes::Project::FileNodePtr& node) override;

 private:
  Analyse analysis_;
};

// How background work that outlives a call reaches its project: under the
// shared lock the project is alive (or null once it is disposed); Dispose
// takes the lock exclusively, so it waits for the work under way.
struct ProjectLifetime {
  std::shared_mutex Lock;
  WorkspaceProject* Project = nullptr;
};

// Walks one folder once and hands its PHP files to the project.
class ProcessFolderWorker final : public LSP::Threading::IWorker {
 public:
  ProcessFolderWorker(std::shared_ptr<ProjectLifetime> lifetime, ClientUri folder, bool fromFileChange, bool logProgress);
  Platform::Task<bool> WaitForWorkAsync() override { return Platform::Task<bool>::FromResult(true); }
  // Runs the walk and lowers the project's folder counter that its creator raised.
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  void EnlistFiles(WorkspaceProject& project, const ClientUri& folder);

 private:
  std::shared_ptr<ProjectLifetime> lifetime_;
  ClientUri folder_;
  bool fromFileChange_;
  bool logProgress_;
};

// Runs one function once.
class SimpleWorker final : public LSP::Threading::IWorker {
 public:
  // A missing function is an ArgumentNullException naming "taskFunc".
  explicit SimpleWorker(std::function<Platform::Task<void>()> taskFunc);
  Platform::Task<bool> WaitForWorkAsync() override { return Platform::Task<bool>::FromResult(true); }
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;

 private:
  std::function<Platform::Task<void>()> taskFunc_;
};

// Calls an action once per interval, the first time one interval after the
// start, until disposed or cancelled.
class PeriodicWorker final : public LSP::Threading::IWorker,
                             public Platform::IDisposable,
                             public std::enable_shared_from_this<PeriodicWorker> {
 public:
  static constexpr std::chrono::milliseconds DefaultInterval{1000};
  // Starts the worker on the factory. A missing action is an
  // ArgumentNullException naming "action"; an interval that is not positive
  // is the default one (a zero interval would spin).
  static std::shared_ptr<PeriodicWorker> Start(LSP::Threading::IWorkerFactory& factory, Platform::CancellationToken token,
                                               std::chrono::milliseconds interval, std::function<void()> action);
  PeriodicWorker(std::chrono::milliseconds interval, std::function<void()> action);

  Platform::Task<bool> WaitForWorkAsync() override;
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  void Dispose() override;
  std::chrono::milliseconds Interval() const { return std::chrono::milliseconds(interval_.load()); }
  // Takes effect from the next wait; an interval that is not positive keeps
  // the current one, so the worker neither spins nor stops.
  void SetInterval(std::chrono::milliseconds interval) {
    if (interval.count() > 0) interval_.store(interval.count());
  }

 private:
  std::function<void()> action_;
  std::atomic<std::chrono::milliseconds::rep> interval_;
  std::mutex lock_;
  std::condition_variable stop_;
  std::atomic<bool> disposed_{false};
};

// Calls an action once the time it was given has come: a real timer, not a
// tick. A new time replaces the one waiting, so a pause that starts again at
// every edit is one Schedule per edit. Runs until disposed.
class TimerWorker final : public LSP::Threading::IWorker,
                          public Platform::IDisposable,
                          public std::enable_shared_from_this<TimerWorker> {
 public:
  using Clock = std::chrono::steady_clock;
  // Starts the worker on the factory. A missing action is an
  // ArgumentNullException naming "action".
  static std::shared_ptr<TimerWorker> Start(LSP::Threading::IWorkerFactory& factory, Platform::CancellationToken token,
                                            std::function<void()> action);
  explicit TimerWorker(std::function<void()> action);

  // The action runs once at `due` (at once when it has passed).
  void Schedule(Clock::time_point due);
  // Whether a time is waiting.
  bool IsScheduled() const;

  Platform::Task<bool> WaitForWorkAsync() override;
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  // No action starts after this returns, and none is under way (unless it
  // is called from the action itself).
  void Dispose() override;

 private:
  std::function<void()> action_;
  mutable std::mutex lock_;  // guards due_, fired_ and disposed_
  std::condition_variable wake_;
  std::optional<Clock::time_point> due_;
  bool fired_ = false;
  bool disposed_ = false;
  std::mutex runLock_;  // held while the action runs
  std::atomic<std::thread::id> runner_{};
};

}  // namespace Quillon::PHP::LanguageServer
