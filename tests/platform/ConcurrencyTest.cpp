/*
 * Exercises the cancellation, thread pool, task and signal classes with real threads. Cancellation
 * comes first, since tasks, delays and signal waits accept its tokens; the pool follows, then
 * tasks and their combinations, then the one-shot signal. Results are awaited through joins,
 * counters, Get or Wait. Long limits such as 10s are upper bounds for a failing run, while the
 * short sleeps give threads time to overlap or to become idle.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Cancellation.h"
#include "platform/Signal.h"
#include "platform/Task.h"
#include "platform/ThreadPool.h"

using namespace Quillon::Platform;
using namespace std::chrono_literals;

TEST(Cancellation, CallbacksRunOnTheCancellingThreadOnce) {
  CancellationTokenSource source;
  CancellationToken token = source.Token();
  EXPECT_TRUE(token.CanBeCanceled());
  EXPECT_FALSE(CancellationToken::None().CanBeCanceled());

  std::thread::id ranOn;
  int calls = 0;
  auto registration = token.Register([&] {
    ranOn = std::this_thread::get_id();
    ++calls;
  });
  std::thread::id canceller;
  // The join orders the other thread's writes before the reads below, so plain variables do here.
  std::thread([&] {
    canceller = std::this_thread::get_id();
    source.Cancel();
    source.Cancel();
  }).join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, canceller);
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_THROW(token.ThrowIfCancellationRequested(), OperationCanceledException);

  // Registering on a cancelled token runs the callback at once, here.
  bool late = false;
  token.Register([&] { late = true; });
  EXPECT_TRUE(late);
}

// Disposing of a registration removes its callback, and disposing of a source makes a later Cancel
// do nothing. Dispose may be called twice, and a token taken earlier can still be queried.
TEST(Cancellation, DisposedRegistrationAndDisposedSource) {
  CancellationTokenSource source;
  bool called = false;
  auto registration = source.Token().Register([&] { called = true; });
  registration.Dispose();
  source.Cancel();
  EXPECT_FALSE(called);

  CancellationTokenSource disposed;
  CancellationToken token = disposed.Token();
  disposed.Dispose();
  disposed.Dispose();
  EXPECT_NO_THROW(disposed.Cancel());  // swallowed
  EXPECT_FALSE(token.IsCancellationRequested());
}

TEST(Cancellation, CallbackErrorsDoNotStopTheOthers) {
  CancellationTokenSource source;
  int calls = 0;
  auto a = source.Token().Register([&] {
    ++calls;
    throw std::runtime_error("first");
  });
  auto b = source.Token().Register([&] { ++calls; });
  // Cancel runs the remaining callbacks and then rethrows the error with its own type. The count
  // is 2 whichever callback runs first.
  EXPECT_THROW(source.Cancel(), std::runtime_error);
  EXPECT_EQ(calls, 2);
}

TEST(Cancellation, LinkedAndTimedSources) {
  CancellationTokenSource parent1, parent2;
  CancellationTokenSource linked = CancellationTokenSource::CreateLinkedTokenSource({parent1.Token(), parent2.Token()});
  EXPECT_FALSE(linked.IsCancellationRequested());
  parent2.Cancel();
  // One cancelled parent is enough, and the state is visible as soon as the parent's Cancel
  // returns. It does not travel from the linked source to the other parent.
  EXPECT_TRUE(linked.IsCancellationRequested());
  EXPECT_FALSE(parent1.IsCancellationRequested());

  // Cancelling the linked source leaves the parents alone; a disposed link
  // no longer follows.
  CancellationTokenSource parent3;
  CancellationTokenSource child = CancellationTokenSource::CreateLinkedTokenSource({parent3.Token()});
  CancellationToken childToken = child.Token();
  child.Dispose();
  parent3.Cancel();
  EXPECT_FALSE(childToken.IsCancellationRequested());

  CancellationTokenSource timed;
  timed.CancelAfter(5ms);
  OneShotSignal cancelledSignal;
  auto r = timed.Token().Register([&] { cancelledSignal.Fire(); });
  EXPECT_TRUE(cancelledSignal.Wait(10s));
  EXPECT_TRUE(timed.IsCancellationRequested());

  CancellationTokenSource alreadyDone;
  alreadyDone.Cancel();
  EXPECT_TRUE(CancellationTokenSource::CreateLinkedTokenSource({alreadyDone.Token()}).IsCancellationRequested());
}

TEST(ThreadPool, RunsEverythingWithinItsMaximum) {
  ThreadPool pool(3, 2);
  int32_t workers = 0, io = 0;
  pool.GetMaxThreads(workers, io);
  EXPECT_EQ(workers, 3);
  EXPECT_EQ(io, 2);
  EXPECT_FALSE(pool.SetMaxThreads(0, 2));
  // The limit is lowered before work is queued, so the bounds checked below are 2 and 1, not the
  // constructor's 3 and 2.
  EXPECT_TRUE(pool.SetMaxThreads(2, 1));

  std::atomic<int> active{0}, peak{0}, done{0};
  for (int i = 0; i < 40; ++i) {
    pool.QueueUserWorkItem([&] {
      int now = active.fetch_add(1) + 1;
      int seen = peak.load();
      // Raises peak to now without losing a higher value from another thread. A failed exchange
      // reloads seen, so with now at 2 the loop ends once peak is 2, whoever wrote it.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(1ms);
      active.fetch_sub(1);
      // This is the job's last use of the captured locals. The pool is declared before them and
      // destroyed after them, so the test must wait for all 40 before it returns.
      done.fetch_add(1);
    });
  }
  std::atomic<bool> ioRan{false};
  // ioRan turns true only if the I/O thread counts as a pool thread, so the loop below checks this
  // while it waits.
  pool.QueueIoWorkItem([&] { ioRan = ThreadPool::IsPoolThread(); });
  while (done.load() < 40 || !ioRan.load()) std::this_thread::sleep_for(1ms);
  EXPECT_LE(peak.load(), 2);
  EXPECT_LE(pool.WorkerThreadCount(), 2);
  EXPECT_LE(pool.IoThreadCount(), 1);
  EXPECT_FALSE(ThreadPool::IsPoolThread());
}

// A burst of work arriving while one thread idles must still spread over the
// lane's maximum: four jobs that only finish together need four threads.
TEST(ThreadPool, BurstsGrowThePoolWhileThreadsIdle) {
  ThreadPool pool(4, 1);
  std::atomic<bool> warm{false};
  pool.QueueUserWorkItem([&] { warm = true; });
  while (!warm.load()) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(5ms);  // the first thread is idle again

  std::mutex mutex;
  std::condition_variable cv;
  int arrived = 0, together = 0, finished = 0;
  for (int i = 0; i < 4; ++i) {
    pool.QueueUserWorkItem([&] {
      std::unique_lock lock(mutex);
      ++arrived;
      cv.notify_all();
      // Waiting releases the mutex, which lets the other jobs arrive. With fewer than four threads
      // the early jobs time out after 10s but still count as finished, so the test ends with a low
      // together count instead of hanging.
      if (cv.wait_for(lock, 10s, [&] { return arrived == 4; })) ++together;
      ++finished;
      cv.notify_all();
    });
  }
  std::unique_lock lock(mutex);
  cv.wait(lock, [&] { return finished == 4; });
  EXPECT_EQ(together, 4);
}

TEST(Task, RunGetAndErrors) {
  Task<int> answer = Task<>::Run([] { return 6 * 7; });
  EXPECT_EQ(answer.Get(), 42);
  EXPECT_TRUE(answer.IsCompletedSuccessfully());

  Task<int> failing = Task<>::Run([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_THROW(failing.Get(), std::runtime_error);
  EXPECT_TRUE(failing.IsFaulted());
  EXPECT_NE(failing.Exception(), nullptr);

  CancellationTokenSource source;
  source.Cancel();
  std::atomic<bool> ran{false};
  // The token is already cancelled, so the task ends as cancelled without running its function.
  Task<void> never = Task<>::Run([&] { ran = true; }, source.Token());
  EXPECT_TRUE(never.IsCanceled());
  EXPECT_THROW(never.Get(), OperationCanceledException);
  EXPECT_FALSE(ran.load());

  Task<void> cancelledInside = Task<>::Run([] { throw OperationCanceledException(); });
  // A negative time waits without limit. Wait reports just that the task has ended; the
  // cancellation is thrown by Get.
  cancelledInside.Wait(-1ms);
  EXPECT_TRUE(cancelledInside.IsCanceled());

  EXPECT_EQ(Task<std::string>::FromResult("x").Get(), "x");
  EXPECT_TRUE(Task<>::Run([] { return ThreadPool::IsPoolThread(); }, {}, PoolLane::Io).Get());
  EXPECT_TRUE(Task<void>::CompletedTask().IsCompletedSuccessfully());
  EXPECT_THROW(Task<int>().Get(), InvalidOperationException);
}

TEST(Task, ContinuationsChainValuesAndPassErrorsOn) {
  Task<int> start = Task<>::Run([] { return 20; });
  // 20 becomes 21, then 42 as text.
  Task<std::string> chained = start.Then([](int v) { return v + 1; }).Then([](int v) { return std::to_string(v * 2); });
  EXPECT_EQ(chained.Get(), "42");

  // A function returning a task gives that task's outcome.
  Task<int> unwrapped = start.Then([](int v) { return Task<>::Run([v] { return v * 3; }); });
  EXPECT_EQ(unwrapped.Get(), 60);

  std::atomic<bool> called{false};
  Task<int> failed = Task<int>::FromException(std::make_exception_ptr(std::logic_error("bad")));
  // The function is skipped, and the error moves on to the new task with its type kept.
  Task<int> skipped = failed.Then([&](int v) {
    called = true;
    return v;
  });
  EXPECT_THROW(skipped.Get(), std::logic_error);
  EXPECT_FALSE(called.load());

  // ContinueWith sees every outcome.
  Task<bool> observed = failed.ContinueWith([](const Task<int>& t) { return t.IsFaulted(); });
  EXPECT_TRUE(observed.Get());
  Task<void> thenVoid = Task<void>::CompletedTask().Then([] {});
  thenVoid.Wait();
  EXPECT_TRUE(thenVoid.IsCompletedSuccessfully());
}

TEST(Task, CompletionSourceAndTimedWaits) {
  TaskCompletionSource<int> source;
  Task<int> task = source.GetTask();
  EXPECT_FALSE(task.Wait(10ms));
  CancellationTokenSource cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(10ms);
    cancel.Cancel();
  });
  // With no time limit, the token is what ends this wait. It cancels the wait and not the task,
  // which can still take its result below.
  EXPECT_THROW(task.Wait(-1ms, cancel.Token()), OperationCanceledException);
  canceller.join();
  EXPECT_TRUE(source.TrySetResult(5));
  // The first outcome stands: the Try form reports a second one with false, the Set form throws.
  EXPECT_FALSE(source.TrySetResult(6));
  EXPECT_THROW(source.SetCanceled(), InvalidOperationException);
  EXPECT_TRUE(task.Wait(0ms));
  EXPECT_EQ(task.Get(), 5);
}

TEST(Task, WhenAllAndWhenAny) {
  std::vector<Task<int>> tasks;
  for (int i = 0; i < 8; ++i) tasks.push_back(Task<>::Run([i] { return i * i; }));
  // Values follow the order of the input, not the order in which the tasks finish.
  EXPECT_EQ(WhenAll(tasks).Get(), (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
  EXPECT_TRUE(WhenAll(std::vector<Task<int>>{}).Get().empty());

  TaskCompletionSource<int> pending;
  std::vector<Task<int>> mixed{pending.GetTask(), Task<int>::FromCanceled(),
                               Task<int>::FromException(std::make_exception_ptr(std::runtime_error("e")))};
  Task<std::vector<int>> all = WhenAll(mixed);
  // Two tasks have already ended badly, but the combined task still waits for the pending one.
  EXPECT_FALSE(all.IsCompleted());
  // The answer is an index. Task 0 is pending, and the cancelled task 1 counts as ended.
  EXPECT_EQ(WhenAny(mixed).Get(), 1u);
  pending.SetResult(1);
  EXPECT_THROW(all.Get(), std::runtime_error);  // an error wins over cancellation

  std::vector<Task<void>> voids{Task<void>::CompletedTask(), Task<>::Run([] {})};
  EXPECT_NO_THROW(WhenAll(voids).Get());
  // With no tasks there can be no winner, so the call itself throws instead of returning a failed
  // task.
  EXPECT_THROW(WhenAny(std::vector<Task<int>>{}), ArgumentException);
}

// Tasks that block on tasks queued behind them, more of them than the pool
// has workers: the blocked workers lend their places, so all finish.
TEST(Task, NestedBlockingWaitsDoNotStarveThePool) {
  int32_t workers = 0, io = 0;
  ThreadPool::Default().GetMaxThreads(workers, io);
  std::vector<Task<int>> outer;
  for (int i = 0; i < workers + 4; ++i)
    outer.push_back(Task<>::Run([i] { return Task<>::Run([i] { return i; }).Get() + 1; }));
  auto all = WhenAll(outer);
  // ASSERT keeps the test from going on to Get, which would block if the pool were stuck.
  ASSERT_TRUE(all.Wait(60s));
  // The last i is workers + 3, and the outer task adds 1.
  EXPECT_EQ(all.Get().back(), workers + 4);
}

TEST(Task, DelayEndsAfterItsTimeOrOnCancellation) {
  auto start = std::chrono::steady_clock::now();
  Delay(20ms).Wait();
  // Just the lower bound is checked, as scheduling may add to the delay.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

  CancellationTokenSource source;
  Task<void> long_ = Delay(10s, source.Token());
  source.Cancel();
  // Ending within 1s of a 10s delay shows that the cancellation ended it.
  EXPECT_TRUE(long_.Wait(1s));
  EXPECT_TRUE(long_.IsCanceled());
}

TEST(OneShotSignal, FiresOnceAndWakesWaiters) {
  OneShotSignal signal;
  EXPECT_FALSE(signal.IsFired());
  EXPECT_FALSE(signal.Wait(5ms));
  Task<bool> timesOut = signal.WaitAsync(10ms);
  // Running out of time is an ordinary false result, whereas the cancelled wait at the end throws.
  EXPECT_FALSE(timesOut.Get());

  Task<bool> waiting = signal.WaitAsync(10s);
  Task<bool> unlimited = signal.WaitAsync();
  std::thread firer([&] {
    std::this_thread::sleep_for(5ms);
    signal.Fire();
  });
  EXPECT_TRUE(signal.Wait(10s));
  firer.join();
  EXPECT_TRUE(waiting.Get());
  EXPECT_TRUE(unlimited.Get());
  signal.Fire();
  EXPECT_TRUE(signal.IsFired());
  // A signal that has already fired wins over a limit of zero.
  EXPECT_TRUE(signal.WaitAsync(0ms).Get());

  OneShotSignal other;
  CancellationTokenSource source;
  Task<bool> cancelled = other.WaitAsync(10s, source.Token());
  source.Cancel();
  EXPECT_THROW(cancelled.Get(), OperationCanceledException);
  // Firing after a waiter was cancelled must cope with that waiter's task having already ended.
  other.Fire();
}

