#pragma once
// A one-shot signal: it fires once and stays fired; waiters wake when it
// fires or when their time-out passes. Whoever needs a fresh signal makes a
// new one (a manual-reset event without Reset, so a firing can never be lost
// between a reset and a wait).
#include <chrono>

#include "platform/Cancellation.h"
#include "platform/Task.h"

namespace Quillon::Platform {

class OneShotSignal {
 public:
  OneShotSignal() = default;

  // Firing a fired signal does nothing.
  void Fire() { fired_.TrySetResult(); }
  bool IsFired() const { return fired_.GetTask().IsCompleted(); }

  // True when the signal fired within the time-out (negative: no limit). A
  // cancelled token ends the wait with OperationCanceledException.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1),
            const CancellationToken& token = {}) const {
    return fired_.GetTask().Wait(timeout, token);
  }

  // Completes with true when the signal fires, with false when the time-out
  // (if not negative) passes first; cancelled when the token is cancelled first.
  Task<bool> WaitAsync(std::chrono::milliseconds timeout = std::chrono::milliseconds(-1),
                       const CancellationToken& token = {}) const;

 private:
  TaskCompletionSource<void> fired_;
};

}  // namespace Quillon::Platform
