#pragma once
// The process's thread pool: a lane of worker threads for computation and a
// lane of I/O threads for work that blocks on the outside world (reading
// standard input, files). Threads are made on demand up to each lane's
// maximum and then stay for the life of the pool.
//
// A worker that blocks waiting for a task (Task::Wait) lends its place to a
// fresh thread for as long as it waits, so that tasks waiting for tasks queued
// behind them cannot starve the pool.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Quillon::Platform {

class ThreadPool {
 public:
  using WorkItem = std::function<void()>;

  ThreadPool(int32_t maxWorkerThreads, int32_t maxIoThreads);
  // Waits for the queued work to finish and joins the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The process-wide pool (never destroyed); its lanes start at
  // max(processors, 4) × 2 workers and as many I/O threads until capped.
  static ThreadPool& Default();

  // Caps the lanes. Refused (false, nothing changed) for a value below 1.
  // Threads above a lowered maximum leave once they are idle.
  bool SetMaxThreads(int32_t workerThreads, int32_t ioThreads);
  void GetMaxThreads(int32_t& workerThreads, int32_t& ioThreads) const;

  void QueueUserWorkItem(WorkItem work);
  void QueueIoWorkItem(WorkItem work);

  // Whether the calling thread is one of this process's pool threads.
  static bool IsPoolThread();

  // Marks the calling pool thread as blocked for its lifetime (see above).
  class BlockingScope {
   public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

   private:
    struct Lane* lane_ = nullptr;
  };

  // The number of threads a lane has now (for diagnostics and tests).
  int32_t WorkerThreadCount() const;
  int32_t IoThreadCount() const;

 private:
  std::unique_ptr<struct Lane> workers_;
  std::unique_ptr<struct Lane> io_;
};

}  // namespace Quillon::Platform
