#include "platform/ThreadPool.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/Environment.h"
#include "platform/NoDestructor.h"

namespace Quillon::Platform {

namespace {
// The pool's threads run the analysis, whose walks over deep code go as deep
// as their own limits allow: the stack is of this size wherever the
// platform's default is smaller. Only the pages used are ever backed.
constexpr size_t WorkerStackBytes = size_t(64) << 20;

// A joinable thread made with that stack size (std::thread takes none).
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t current = 0;
    if (pthread_attr_getstacksize(&attr, &current) == 0 && current < WorkerStackBytes)
      pthread_attr_setstacksize(&attr, WorkerStackBytes);
    const int rc = pthread_create(&handle_, &attr, &Start, owned.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
    owned.release();  // the thread owns it now
    joinable_ = true;
  }
  WorkerThread(WorkerThread&& other) noexcept : handle_(other.handle_), joinable_(std::exchange(other.joinable_, false)) {}
  WorkerThread& operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
      join();
      handle_ = other.handle_;
      joinable_ = std::exchange(other.joinable_, false);
    }
    return *this;
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  ~WorkerThread() { join(); }
  void join() {
    if (!joinable_) return;
    pthread_join(handle_, nullptr);
    joinable_ = false;
  }
  bool Is(pthread_t thread) const { return joinable_ && pthread_equal(handle_, thread) != 0; }

 private:
  static void* Start(void* p) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(p));
    (*body)();
    return nullptr;
  }
  pthread_t handle_{};
  bool joinable_ = false;
};
}  // namespace

// One lane: a queue and the threads that drain it, all under one lock.
struct Lane {
  mutable std::mutex mutex;
  std::condition_variable ready;
  std::deque<ThreadPool::WorkItem> queue;
  std::vector<WorkerThread> threads;
  std::vector<pthread_t> finished;  // threads that left and wait to be joined
  int32_t maximum = 1;
  int32_t running = 0;   // threads alive
  int32_t idle = 0;      // threads waiting for work
  int32_t blocked = 0;   // threads inside a BlockingScope
  bool stopping = false;

  void Queue(ThreadPool::WorkItem work);
  // Starts a thread; the lock is held. Threads that have left are collected
  // here so the list does not grow with every thread ever made.
  void Spawn(std::vector<WorkerThread>& reaped);
  void Reap(std::vector<WorkerThread>& reaped);
  void Run();
  void Stop();
};

namespace {
thread_local Lane* currentLane = nullptr;
}

void Lane::Queue(ThreadPool::WorkItem work) {
  std::unique_lock lock(mutex);
  queue.push_back(std::move(work));
  // Wake an idle thread when there is one. Idle threads only count as taken
  // once they wake, so in a burst the queue outgrows them: then grow within
  // the maximum too, which blocked threads do not count against.
  const bool wake = idle > 0;
  std::vector<WorkerThread> reaped;
  if (queue.size() > static_cast<size_t>(idle) && running - blocked < maximum && !stopping) Spawn(reaped);
  lock.unlock();
  if (wake) ready.notify_one();
  for (auto& t : reaped) t.join();
}

void Lane::Reap(std::vector<WorkerThread>& reaped) {
  for (auto id : finished) {
    auto it = std::find_if(threads.begin(), threads.end(), [id](const WorkerThread& t) { return t.Is(id); });
    if (it != threads.end()) {
      reaped.push_back(std::move(*it));
      threads.erase(it);
    }
  }
  finished.clear();
}

void Lane::Spawn(std::vector<WorkerThread>& reaped) {
  Reap(reaped);
  ++running;
  threads.emplace_back([this] { Run(); });
}

void Lane::Run() {
  currentLane = this;
  std::unique_lock lock(mutex);
  for (;;) {
    if (running - blocked > maximum && !stopping) break;  // the lane was capped lower
    if (queue.empty()) {
      if (stopping) break;
      if (!finished.empty()) {
        // Join threads that left the lane before going idle ourselves.
        std::vector<WorkerThread> reaped;
        Reap(reaped);
        lock.unlock();
        reaped.clear();
        lock.lock();
        continue;
      }
      ++idle;
      ready.wait(lock, [this] { return !queue.empty() || stopping || running - blocked > maximum; });
      --idle;
      continue;
    }
    ThreadPool::WorkItem work = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    try {
      work();
    } catch (...) {
      // A work item's failure belongs to the task that wraps it; a bare work
      // item that throws is dropped rather than taking the process down.
    }
    work = nullptr;
    lock.lock();
  }
  --running;
  if (!stopping) finished.push_back(pthread_self());
  currentLane = nullptr;
}

void Lane::Stop() {
  std::vector<WorkerThread> toJoin;
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  ready.notify_all();
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (threads.empty()) break;
      toJoin.swap(threads);
    }
    for (auto& t : toJoin) t.join();
    toJoin.clear();
  }
}

ThreadPool::ThreadPool(int32_t maxWorkerThreads, int32_t maxIoThreads)
    : workers_(std::make_unique<Lane>()), io_(std::make_unique<Lane>()) {
  workers_->maximum = std::max(1, maxWorkerThreads);
  io_->maximum = std::max(1, maxIoThreads);
}

ThreadPool::~ThreadPool() {
  workers_->Stop();
  io_->Stop();
}

ThreadPool& ThreadPool::Default() {
  static NoDestructor<ThreadPool> pool(std::max(Environment::ProcessorCount(), 4) * 2,
                                       std::max(Environment::ProcessorCount(), 4) * 2);
  return pool.Get();
}

bool ThreadPool::SetMaxThreads(int32_t workerThreads, int32_t ioThreads) {
  if (workerThreads < 1 || ioThreads < 1) return false;
  for (auto [lane, value] : {std::pair{workers_.get(), workerThreads}, std::pair{io_.get(), ioThreads}}) {
    {
      std::lock_guard lock(lane->mutex);
      lane->maximum = value;
    }
    lane->ready.notify_all();
  }
  return true;
}

void ThreadPool::GetMaxThreads(int32_t& workerThreads, int32_t& ioThreads) const {
  {
    std::lock_guard lock(workers_->mutex);
    workerThreads = workers_->maximum;
  }
  std::lock_guard lock(io_->mutex);
  ioThreads = io_->maximum;
}

void ThreadPool::QueueUserWorkItem(WorkItem work) { workers_->Queue(std::move(work)); }
void ThreadPool::QueueIoWorkItem(WorkItem work) { io_->Queue(std::move(work)); }

bool ThreadPool::IsPoolThread() { return currentLane != nullptr; }

int32_t ThreadPool::WorkerThreadCount() const {
  std::lock_guard lock(workers_->mutex);
  return workers_->running;
}
int32_t ThreadPool::IoThreadCount() const {
  std::lock_guard lock(io_->mutex);
  return io_->running;
}

ThreadPool::BlockingScope::BlockingScope() : lane_(currentLane) {
  if (lane_ == nullptr) return;
  std::vector<WorkerThread> reaped;
  {
    std::lock_guard lock(lane_->mutex);
    ++lane_->blocked;
    // Queued work that no thread is free for gets a new thread at once.
    if (!lane_->queue.empty() && lane_->idle == 0 && !lane_->stopping) lane_->Spawn(reaped);
  }
  for (auto& t : reaped) t.join();
}

ThreadPool::BlockingScope::~BlockingScope() {
  if (lane_ == nullptr) return;
  std::lock_guard lock(lane_->mutex);
  --lane_->blocked;
}

}  // namespace Quillon::Platform
