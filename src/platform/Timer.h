#pragma once
// One thread that fires callbacks at their due time. Callbacks are handed to
// the thread pool, so a slow one never delays the others.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Quillon::Platform {

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  TimerQueue();
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  static TimerQueue& Default();

  // Returns an id for Cancel. A delay of zero or less fires as soon as the
  // timer thread gets to it.
  uint64_t Schedule(std::chrono::milliseconds delay, std::function<void()> callback);
  // False when the callback has already been handed out (or never existed).
  bool Cancel(uint64_t id);

 private:
  void Run(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::multimap<Clock::time_point, std::pair<uint64_t, std::function<void()>>> due_;
  uint64_t nextId_ = 1;
  std::jthread thread_;
};

}  // namespace Quillon::Platform
