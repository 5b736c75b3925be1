#include "platform/Signal.h"

#include <vector>

#include "platform/ThreadPool.h"
#include "platform/Timer.h"

namespace Quillon::Platform {

OneShotSignal::OneShotSignal() : state_(std::make_shared<State>()) {}

void OneShotSignal::Fire() {
  std::map<uint64_t, std::shared_ptr<Waiter>> waiters;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->isFired) return;
    state_->isFired = true;
    waiters.swap(state_->waiters);
    state_->fired.notify_all();
  }
  // Outside the lock: completing runs continuations, and dropping a waiter
  // unregisters its cancellation callback, which may have to wait for it.
  for (auto& [id, waiter] : waiters) waiter->target.TrySetResult(true);
}

bool OneShotSignal::IsFired() const {
  std::lock_guard lock(state_->mutex);
  return state_->isFired;
}

bool OneShotSignal::Wait(std::chrono::milliseconds timeout, const CancellationToken& token) const {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->isFired) return true;
  }
  token.ThrowIfCancellationRequested();
  State* state = state_.get();
  CancellationTokenRegistration wake = token.Register([state] {
    std::lock_guard lock(state->mutex);
    state->fired.notify_all();
  });
  ThreadPool::BlockingScope blocking;
  std::unique_lock lock(state_->mutex);
  auto done = [&] { return state_->isFired || token.IsCancellationRequested(); };
  if (timeout.count() < 0)
    state_->fired.wait(lock, done);
  else
    state_->fired.wait_for(lock, timeout, done);
  bool fired = state_->isFired;
  lock.unlock();
  wake.Dispose();
  if (!fired && token.IsCancellationRequested()) throw OperationCanceledException();
  return fired;
}

Task<bool> OneShotSignal::WaitAsync(std::chrono::milliseconds timeout, const CancellationToken& token) const {
  std::vector<std::shared_ptr<Waiter>> finished;  // destroyed outside the lock
  auto waiter = std::make_shared<Waiter>();
  uint64_t id;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->isFired) return Task<bool>::FromResult(true);
    if (token.IsCancellationRequested()) return Task<bool>::FromCanceled();
    if (timeout.count() == 0) return Task<bool>::FromResult(false);
    // Waiters cancelled earlier are dropped here, so they never pile up.
    for (auto it = state_->waiters.begin(); it != state_->waiters.end();) {
      if (it->second->target.GetTask().IsCompleted()) {
        finished.push_back(std::move(it->second));
        it = state_->waiters.erase(it);
      } else {
        ++it;
      }
    }
    id = state_->nextId++;
    state_->waiters.emplace(id, waiter);
  }
  Task<bool> result = waiter->target.GetTask();

  if (token.CanBeCanceled()) {
    // The callback only completes the task; the entry goes at the next purge,
    // the time-out or the firing, never from inside the callback itself.
    // When the signal fired meanwhile, the registration simply ends with this
    // block, after the lock (declared later) has been released.
    CancellationTokenRegistration registration =
        token.Register([target = waiter->target]() mutable { target.TrySetCanceled(); });
    std::lock_guard lock(state_->mutex);
    if (state_->waiters.count(id) != 0) waiter->registration = std::move(registration);
  }
  if (timeout.count() > 0) {
    TimerQueue::Default().Schedule(timeout, [state = state_, id] {
      std::shared_ptr<Waiter> expired;
      {
        std::lock_guard lock(state->mutex);
        auto it = state->waiters.find(id);
        if (it == state->waiters.end()) return;
        expired = std::move(it->second);
        state->waiters.erase(it);
      }
      expired->target.TrySetResult(false);
    });
  }
  return result;
}

}  // namespace Quillon::Platform
