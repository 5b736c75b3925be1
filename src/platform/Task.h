#pragma once
// Task<T>: the program's one awaitable, a shared future of a job that runs on
// the thread pool, with continuations.
//
// A task ends once, in one of three ways: with a value (RanToCompletion), with
// an error (Faulted) or cancelled (Canceled). Copies of a Task share that one
// outcome. Get waits and then returns the value or rethrows the error (a
// cancelled task throws OperationCanceledException). A blocking wait inside a
// pool thread lends the thread's place to a new one while it waits.
//
// Continuations: ContinueWith(f) calls f with the finished task, whatever its
// outcome; Then(f) calls f with the value and passes errors and cancellation
// on without calling f. Either runs f on the pool (or, when asked, on the
// thread that completes the task); a function that returns a Task gives a
// task of that task's outcome (no Task<Task<U>>).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Cancellation.h"
#include "platform/Exceptions.h"
#include "platform/ThreadPool.h"
#include "platform/Timer.h"

namespace Quillon::Platform {

enum class TaskStatus { Running, RanToCompletion, Canceled, Faulted };

// Which lane of the pool runs a job: Io for jobs that block on the outside
// world for long (a read loop, say), so they do not hold computing workers.
enum class PoolLane { Worker, Io };

// Where a continuation runs: queued on the pool, or right on the thread that
// completes the antecedent (for short bookkeeping only).
enum class ContinuationMode { Pool, Synchronous };

template <class T = void>
class Task;
template <class T = void>
class TaskCompletionSource;

namespace Detail {

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {
  using Inner = T;
};

template <class T>
using StoredValue = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
class TaskState {
 public:
  using Value = StoredValue<T>;

  TaskStatus Status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }

  bool TrySetValue(Value value) {
    return Finish([&] {
      value_.emplace(std::move(value));
      status_ = TaskStatus::RanToCompletion;
    });
  }
  bool TrySetError(std::exception_ptr error) {
    return Finish([&] {
      error_ = std::move(error);
      status_ = TaskStatus::Faulted;
    });
  }
  bool TrySetCanceled() {
    return Finish([&] { status_ = TaskStatus::Canceled; });
  }

  // Runs action once the task has ended: now, on this thread, when it has.
  void OnCompleted(std::function<void()> action) {
    {
      std::lock_guard lock(mutex_);
      if (status_ == TaskStatus::Running) {
        continuations_.push_back(std::move(action));
        return;
      }
    }
    action();
  }

  // True when the task ended before the deadline (none: wait as long as it takes).
  bool WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline, const CancellationToken& token) {
    std::unique_lock lock(mutex_);
    if (status_ != TaskStatus::Running) return true;
    CancellationTokenRegistration wakeOnCancel;
    if (token.CanBeCanceled()) {
      lock.unlock();
      wakeOnCancel = token.Register([this] {
        std::lock_guard inner(mutex_);
        done_.notify_all();
      });
      lock.lock();
    }
    ThreadPool::BlockingScope blocking;
    auto finished = [&] { return status_ != TaskStatus::Running || token.IsCancellationRequested(); };
    bool ended;
    if (deadline)
      ended = done_.wait_until(lock, *deadline, finished);
    else {
      done_.wait(lock, finished);
      ended = true;
    }
    bool completed = status_ != TaskStatus::Running;
    lock.unlock();
    wakeOnCancel.Dispose();
    if (!completed && ended) throw OperationCanceledException();
    return completed;
  }

  // Valid only once the task has ended.
  const Value& ValueRef() const { return *value_; }
  std::exception_ptr Error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }
  void Rethrow() const {
    // Called after the end: the fields no longer change.
    if (status_ == TaskStatus::Faulted) std::rethrow_exception(error_);
    if (status_ == TaskStatus::Canceled) throw OperationCanceledException("A task was canceled.");
  }

 private:
  template <class Set>
  bool Finish(Set set) {
    std::vector<std::function<void()>> continuations;
    {
      std::lock_guard lock(mutex_);
      if (status_ != TaskStatus::Running) return false;
      set();
      continuations.swap(continuations_);
      done_.notify_all();
    }
    for (auto& c : continuations) c();
    return true;
  }

  mutable std::mutex mutex_;
  std::condition_variable done_;
  TaskStatus status_ = TaskStatus::Running;
  std::optional<Value> value_;
  std::exception_ptr error_;
  std::vector<std::function<void()>> continuations_;
};

}  // namespace Detail

template <class T>
class Task {
 public:
  using ValueType = T;

  // A task without state; Valid() is false and every other call is an error.
  Task() = default;

  bool Valid() const { return state_ != nullptr; }
  TaskStatus Status() const { return State().Status(); }
  bool IsCompleted() const { return Status() != TaskStatus::Running; }
  bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
  bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
  bool IsCanceled() const { return Status() == TaskStatus::Canceled; }
  // The error of a faulted task, else null.
  std::exception_ptr Exception() const { return State().Error(); }

  // Waits for the end; rethrows the task's error, or OperationCanceledException
  // for a cancelled task.
  void Wait() const {
    State().WaitUntil(std::nullopt, CancellationToken::None());
    State().Rethrow();
  }
  // True when the task ended within the time-out (a negative time-out waits
  // without limit); does not throw the task's error. A cancelled token ends
  // the wait with OperationCanceledException.
  bool Wait(std::chrono::milliseconds timeout, const CancellationToken& token = {}) const {
    if (timeout.count() < 0) return State().WaitUntil(std::nullopt, token);
    return State().WaitUntil(std::chrono::steady_clock::now() + timeout, token);
  }
  void Wait(const CancellationToken& token) const { State().WaitUntil(std::nullopt, token); }

  // Waits, then the value (or the error, see Wait).
  decltype(auto) Get() const {
    Wait();
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(State().ValueRef());
  }
  decltype(auto) Result() const { return Get(); }

  template <class F>
  auto ContinueWith(F&& f, ContinuationMode mode = ContinuationMode::Pool) const;
  template <class F>
  auto Then(F&& f, ContinuationMode mode = ContinuationMode::Pool) const;

  // Runs f() on the pool. A token cancelled before f starts cancels the task
  // without running f; an OperationCanceledException from f cancels it too.
  template <class F>
  static auto Run(F&& f, CancellationToken token = {}, PoolLane lane = PoolLane::Worker);

  static Task FromResult(Detail::StoredValue<T> value)
    requires(!std::is_void_v<T>)
  {
    auto state = std::make_shared<Detail::TaskState<T>>();
    state->TrySetValue(std::move(value));
    return Task(std::move(state));
  }
  static Task CompletedTask()
    requires std::is_void_v<T>
  {
    auto state = std::make_shared<Detail::TaskState<T>>();
    state->TrySetValue({});
    return Task(std::move(state));
  }
  static Task FromException(std::exception_ptr error) {
    auto state = std::make_shared<Detail::TaskState<T>>();
    state->TrySetError(std::move(error));
    return Task(std::move(state));
  }
  static Task FromCanceled() {
    auto state = std::make_shared<Detail::TaskState<T>>();
    state->TrySetCanceled();
    return Task(std::move(state));
  }

  // Identity of the shared outcome.
  bool operator==(const Task& other) const { return state_ == other.state_; }

 private:
  template <class>
  friend class Task;
  template <class>
  friend class TaskCompletionSource;

  explicit Task(std::shared_ptr<Detail::TaskState<T>> state) : state_(std::move(state)) {}
  Detail::TaskState<T>& State() const {
    if (!state_) throw InvalidOperationException("The task has no state.");
    return *state_;
  }

  std::shared_ptr<Detail::TaskState<T>> state_;
};

template <class T>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(std::make_shared<Detail::TaskState<T>>()) {}

  Task<T> GetTask() const { return Task<T>(state_); }

  bool TrySetResult(Detail::StoredValue<T> value = {}) { return state_->TrySetValue(std::move(value)); }
  bool TrySetException(std::exception_ptr error) { return state_->TrySetError(std::move(error)); }
  bool TrySetCanceled() { return state_->TrySetCanceled(); }
  void SetResult(Detail::StoredValue<T> value = {}) {
    if (!TrySetResult(std::move(value))) throw InvalidOperationException("The task has already completed.");
  }
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) throw InvalidOperationException("The task has already completed.");
  }
  void SetCanceled() {
    if (!TrySetCanceled()) throw InvalidOperationException("The task has already completed.");
  }

 private:
  std::shared_ptr<Detail::TaskState<T>> state_;
};

namespace Detail {

// Completes target with the outcome of calling f(args...): its value, its
// error, or the outcome of the task it returns.
template <class R, class F, class... Args>
void CompleteWith(TaskCompletionSource<R>& target, F& f, Args&&... args) {
  using Returned = std::invoke_result_t<F&, Args...>;
  try {
    if constexpr (IsTask<Returned>::value) {
      Returned inner = f(std::forward<Args>(args)...);
      if (!inner.Valid()) throw InvalidOperationException("A continuation returned a task without state.");
      inner.ContinueWith(
          [target](const Returned& done) mutable {
            switch (done.Status()) {
              case TaskStatus::Faulted: target.TrySetException(done.Exception()); break;
              case TaskStatus::Canceled: target.TrySetCanceled(); break;
              default:
                if constexpr (std::is_void_v<R>)
                  target.TrySetResult();
                else
                  target.TrySetResult(done.Get());
            }
          },
          ContinuationMode::Synchronous);
    } else if constexpr (std::is_void_v<Returned>) {
      f(std::forward<Args>(args)...);
      target.TrySetResult();
    } else {
      target.TrySetResult(f(std::forward<Args>(args)...));
    }
  } catch (const OperationCanceledException&) {
    target.TrySetCanceled();
  } catch (...) {
    target.TrySetException(std::current_exception());
  }
}

template <class Returned>
struct UnwrapTrait {
  using type = Returned;
};
template <class U>
struct UnwrapTrait<Task<U>> {
  using type = U;
};

inline void Dispatch(ContinuationMode mode, std::function<void()> work) {
  if (mode == ContinuationMode::Synchronous)
    work();
  else
    ThreadPool::Default().QueueUserWorkItem(std::move(work));
}

}  // namespace Detail

template <class T>
template <class F>
auto Task<T>::ContinueWith(F&& f, ContinuationMode mode) const {
  using Returned = std::invoke_result_t<std::decay_t<F>&, const Task<T>&>;
  using R = typename Detail::UnwrapTrait<Returned>::type;
  TaskCompletionSource<R> target;
  // The continuation lives in this task's state, so it holds the state only
  // weakly; it runs while the completing side still holds it.
  std::weak_ptr<Detail::TaskState<T>> weak = state_;
  State().OnCompleted([target, weak, mode, f = std::forward<F>(f)]() mutable {
    Task<T> self(weak.lock());
    Detail::Dispatch(mode, [target, self, f = std::move(f)]() mutable { Detail::CompleteWith(target, f, self); });
  });
  return target.GetTask();
}

template <class T>
template <class F>
auto Task<T>::Then(F&& f, ContinuationMode mode) const {
  using Returned = std::conditional_t<std::is_void_v<T>, std::invoke_result<std::decay_t<F>&>,
                                      std::invoke_result<std::decay_t<F>&, const Detail::StoredValue<T>&>>;
  using R = typename Detail::UnwrapTrait<typename Returned::type>::type;
  TaskCompletionSource<R> target;
  std::weak_ptr<Detail::TaskState<T>> weak = state_;
  State().OnCompleted([target, weak, mode, f = std::forward<F>(f)]() mutable {
    Task<T> self(weak.lock());
    switch (self.Status()) {
      case TaskStatus::Faulted: target.TrySetException(self.Exception()); return;
      case TaskStatus::Canceled: target.TrySetCanceled(); return;
      default: break;
    }
    Detail::Dispatch(mode, [target, self, f = std::move(f)]() mutable {
      if constexpr (std::is_void_v<T>)
        Detail::CompleteWith(target, f);
      else
        Detail::CompleteWith(target, f, self.State().ValueRef());
    });
  });
  return target.GetTask();
}

template <class T>
template <class F>
auto Task<T>::Run(F&& f, CancellationToken token, PoolLane lane) {
  using Returned = std::invoke_result_t<std::decay_t<F>&>;
  using R = typename Detail::UnwrapTrait<Returned>::type;
  TaskCompletionSource<R> target;
  if (token.IsCancellationRequested()) {
    target.TrySetCanceled();
    return target.GetTask();
  }
  auto job = [target, token, f = std::forward<F>(f)]() mutable {
    if (token.IsCancellationRequested()) {
      target.TrySetCanceled();
      return;
    }
    Detail::CompleteWith(target, f);
  };
  if (lane == PoolLane::Io)
    ThreadPool::Default().QueueIoWorkItem(std::move(job));
  else
    ThreadPool::Default().QueueUserWorkItem(std::move(job));
  return target.GetTask();
}

// All values in order once every task has ended; the first error (in list
// order) wins over cancellation, which wins over values.
template <class T>
Task<std::vector<T>> WhenAll(const std::vector<Task<T>>& tasks) {
  struct Gather {
    std::mutex mutex;
    std::vector<std::optional<T>> values;
    std::vector<std::exception_ptr> errors;
    bool canceled = false;
    std::atomic<size_t> remaining;
    TaskCompletionSource<std::vector<T>> target;
  };
  auto gather = std::make_shared<Gather>();
  gather->values.resize(tasks.size());
  gather->errors.resize(tasks.size());
  gather->remaining = tasks.size();
  Task<std::vector<T>> result = gather->target.GetTask();
  if (tasks.empty()) {
    gather->target.TrySetResult({});
    return result;
  }
  for (size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].ContinueWith(
        [gather, i](const Task<T>& done) {
          {
            std::lock_guard lock(gather->mutex);
            if (done.IsFaulted())
              gather->errors[i] = done.Exception();
            else if (done.IsCanceled())
              gather->canceled = true;
            else
              gather->values[i].emplace(done.Get());
          }
          if (gather->remaining.fetch_sub(1) != 1) return;
          for (auto& e : gather->errors)
            if (e) {
              gather->target.TrySetException(e);
              return;
            }
          if (gather->canceled) {
            gather->target.TrySetCanceled();
            return;
          }
          std::vector<T> values;
          values.reserve(gather->values.size());
          for (auto& v : gather->values) values.push_back(std::move(*v));
          gather->target.TrySetResult(std::move(values));
        },
        ContinuationMode::Synchronous);
  }
  return result;
}

Task<void> WhenAll(const std::vector<Task<void>>& tasks);

// The index of the first task to end (whatever its outcome).
template <class T>
Task<size_t> WhenAny(const std::vector<Task<T>>& tasks) {
  if (tasks.empty()) throw ArgumentException("The list of tasks is empty.", "tasks");
  TaskCompletionSource<size_t> target;
  for (size_t i = 0; i < tasks.size(); ++i)
    tasks[i].ContinueWith([target, i](const Task<T>&) mutable { target.TrySetResult(i); },
                          ContinuationMode::Synchronous);
  return target.GetTask();
}

// Ends after the delay, or cancelled when the token is cancelled first.
Task<void> Delay(std::chrono::milliseconds delay, const CancellationToken& token = {});

}  // namespace Quillon::Platform
