/*
 * Holds pending callbacks in a map ordered by due time, shared under one mutex by callers and the
 * timer thread. Schedule adds an entry and wakes the thread; Run sleeps until the earliest one is
 * due, then moves what is due to the thread pool. Cancel finds only entries still in the map.
 */
#include "platform/Timer.h"

#include <vector>

#include "platform/NoDestructor.h"
#include "platform/ThreadPool.h"

namespace Quillon::Platform {

// thread_ is declared last, so the mutex, map and counter that Run uses exist before it starts.
TimerQueue::TimerQueue() : thread_([this](std::stop_token stop) { Run(stop); }) {}

TimerQueue::~TimerQueue() {
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

TimerQueue& TimerQueue::Default() {
  static NoDestructor<TimerQueue> timers;
  return timers.Get();
}

uint64_t TimerQueue::Schedule(std::chrono::milliseconds delay, std::function<void()> callback) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    due_.emplace(Clock::now() + delay, std::pair{id, std::move(callback)});
  }
  wake_.notify_all();
  return id;
}

bool TimerQueue::Cancel(uint64_t id) {
  std::function<void()> removed;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  for (auto it = due_.begin(); it != due_.end(); ++it) {
    if (it->second.first == id) {
      removed = std::move(it->second.second);
      due_.erase(it);
      return true;
    }
  }
  return false;
}

void TimerQueue::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (due_.empty()) {
      wake_.wait(lock, stop, [this] { return !due_.empty(); });
      continue;
    }
    auto next = due_.begin()->first;
    if (Clock::now() < next) {
      // Wakes early only for a stop or an earlier entry: while waiting for 500 ms, one due at 200
      // ms ends the wait, one at 900 ms does not.
      wake_.wait_until(lock, stop, next, [this, next] { return !due_.empty() && due_.begin()->first < next; });
      continue;
    }
    std::vector<std::function<void()>> fire;
    auto now = Clock::now();
    while (!due_.empty() && due_.begin()->first <= now) {
      fire.push_back(std::move(due_.begin()->second.second));
      due_.erase(due_.begin());
    }
    // Queueing and destroying callbacks happen unlocked, so Schedule and Cancel are not held up
    // meanwhile.
    lock.unlock();
    for (auto& callback : fire) ThreadPool::Default().QueueUserWorkItem(std::move(callback));
    fire.clear();
    lock.lock();
  }
}

}  // namespace Quillon::Platform
