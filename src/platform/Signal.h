#pragma once
// A one-shot signal: it fires once and stays fired; waiters wake when it
// fires or when their time-out passes. Whoever needs a fresh signal makes a
// new one (a manual-reset event without Reset, so a firing can never be lost
// between a reset and a wait). A waiter that times out or is cancelled leaves
// nothing behind, so a signal that never fires can be waited on forever.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Cancellation.h"
#include "platform/Task.h"

namespace Quillon::Platform {

class OneShotSignal {
 public:
  OneShotSignal();

  // Firing a fired signal does nothing. Asynchronous waiters are completed on
  // the firing thread.
  void Fire();
  bool IsFired() const;

  // True when the signal fired within the time-out (negative: no limit). A
  // cancelled token ends the wait with OperationCanceledException.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1),
            const CancellationToken& token = {}) const;

  // Completes with true when the signal fires, with false when the time-out
  // (if not negative) passes first; cancelled when the token is cancelled first.
  Task<bool> WaitAsync(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1),
                       const CancellationToken& token = {}) const;

 private:
  struct Waiter {
    TaskCompletionSource<bool> target;
    CancellationTokenRegistration registration;
  };
  struct State {
    std::mutex mutex;  // guards all below
    std::condition_variable fired;
    bool isFired = false;
    uint64_t nextId = 1;
    std::map<uint64_t, std::shared_ptr<Waiter>> waiters;
  };
  std::shared_ptr<State> state_;
};

}  // namespace Quillon::Platform
