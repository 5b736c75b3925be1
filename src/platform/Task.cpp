/*
 * Joins tasks that carry no value and makes tasks that end by timer. Both functions hand out the
 * task of a completion source without waiting for it; continuations, the timer or the token end
 * it, and the first outcome set is the one that stays.
 */
#include "platform/Task.h"

namespace Quillon::Platform {

Task<void> WhenAll(const std::vector<Task<void>>& tasks) {
  struct Gather {
    std::mutex mutex;
    std::vector<std::exception_ptr> errors;
    bool canceled = false;
    std::atomic<size_t> remaining;
    TaskCompletionSource<void> target;
  };
  auto gather = std::make_shared<Gather>();
  gather->errors.resize(tasks.size());
  gather->remaining = tasks.size();
  Task<void> result = gather->target.GetTask();
  if (tasks.empty()) {
    // No continuation would ever run for an empty list, so the task ends here.
    gather->target.TrySetResult();
    return result;
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].ContinueWith(
        [gather, i](const Task<void>& done) {
          {
            std::lock_guard lock(gather->mutex);
            if (done.IsFaulted())
              gather->errors[i] = done.Exception();
            else if (done.IsCanceled())
              gather->canceled = true;
          }
          // fetch_sub returns the count before the decrement, so for three tasks the continuations
          // see 3, 2 and 1, and only the last goes on. By then each outcome is recorded, so the
          // errors are read without the mutex.
          if (gather->remaining.fetch_sub(1) != 1) return;
          for (auto& e : gather->errors)
            if (e) {
              gather->target.TrySetException(e);
              return;
            }
          if (gather->canceled)
            gather->target.TrySetCanceled();
          else
            gather->target.TrySetResult();
        },
        ContinuationMode::Synchronous);
  }
  return result;
}

Task<void> Delay(std::chrono::milliseconds delay, const CancellationToken& token) {
  if (token.IsCancellationRequested()) return Task<void>::FromCanceled();
  TaskCompletionSource<void> target;
  Task<void> result = target.GetTask();
  if (delay.count() <= 0) {
    target.TrySetResult();
    return result;
  }
  // The registration lives with the timer entry, which fires (and drops it)
  // at the due time even when the token has cancelled the delay earlier.
  auto registration = std::make_shared<CancellationTokenRegistration>();
  if (token.CanBeCanceled()) *registration = token.Register([target]() mutable { target.TrySetCanceled(); });
  // After a cancellation the timer's TrySetResult finds the task ended and changes nothing.
  TimerQueue::Default().Schedule(delay, [target, registration]() mutable {
    target.TrySetResult();
    registration->Dispose();
  });
  return result;
}

}  // namespace Quillon::Platform
