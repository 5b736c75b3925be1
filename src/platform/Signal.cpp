#include "platform/Signal.h"

#include <memory>

namespace Quillon::Platform {

Task<bool> OneShotSignal::WaitAsync(std::chrono::milliseconds timeout, const CancellationToken& token) const {
  Task<void> fired = fired_.GetTask();
  if (fired.IsCompleted()) return Task<bool>::FromResult(true);
  if (token.IsCancellationRequested()) return Task<bool>::FromCanceled();
  if (timeout.count() == 0) return Task<bool>::FromResult(false);

  TaskCompletionSource<bool> target;
  Task<bool> result = target.GetTask();
  auto registration = std::make_shared<CancellationTokenRegistration>();
  if (token.CanBeCanceled()) *registration = token.Register([target]() mutable { target.TrySetCanceled(); });
  fired.ContinueWith([target](const Task<void>&) mutable { target.TrySetResult(true); }, ContinuationMode::Synchronous);
  if (timeout.count() > 0) {
    TimerQueue::Default().Schedule(timeout, [target, registration]() mutable {
      target.TrySetResult(false);
      registration->Dispose();
    });
  } else {
    // Without a time-out the registration ends with the wait.
    result.ContinueWith([registration](const Task<bool>&) { registration->Dispose(); }, ContinuationMode::Pool);
  }
  return result;
}

}  // namespace Quillon::Platform
