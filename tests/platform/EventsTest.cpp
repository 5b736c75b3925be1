#include "platform/Events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Quillon::Platform::HandlerList;

TEST(HandlerListTest, HandlersRunInOrderAndMayChangeTheListWhileRunning) {
  HandlerList<int> list;
  std::vector<int> calls;
  HandlerList<int>::Token second = 0;
  HandlerList<int>::Token first = list.Subscribe([&](int v) {
    calls.push_back(v);
    // Changing the list from a handler does not deadlock; the raise under
    // way calls no handler unsubscribed meanwhile, nor one subscribed.
    list.Unsubscribe(second);
    list.Subscribe([&](int w) { calls.push_back(100 + w); });
  });
  second = list.Subscribe([&](int v) { calls.push_back(10 + v); });
  list.Invoke(1);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  calls.clear();
  EXPECT_TRUE(list.Unsubscribe(first));
  EXPECT_FALSE(list.Unsubscribe(first));
  list.Invoke(2);
  EXPECT_EQ(calls, (std::vector<int>{102}));
  EXPECT_EQ(list.Count(), 1u);
}

TEST(HandlerListTest, RaisesOnOneThreadSeeWholeListsWhileAnotherSubscribes) {
  HandlerList<> list;
  std::atomic<int> calls{0};
  std::atomic<bool> stop{false};
  std::thread raiser([&] {
    while (!stop) list.Invoke();
  });
  std::vector<HandlerList<>::Token> tokens;
  for (int i = 0; i < 2000; ++i) tokens.push_back(list.Subscribe([&] { calls.fetch_add(1); }));
  for (auto token : tokens) list.Unsubscribe(token);
  stop = true;
  raiser.join();
  EXPECT_TRUE(list.Empty());
  calls = 0;
  list.Invoke();
  EXPECT_EQ(calls.load(), 0);
}

// An object unsubscribes its handler before it goes: once Unsubscribe has
// returned, no call of the handler is under way on another thread, and a
// raise that took the list before does not call it any more. A handler that
// unsubscribes itself does not wait for itself.
TEST(HandlerListTest, UnsubscribeWaitsForTheCallsUnderWayOnOtherThreads) {
  HandlerList<> list;
  std::atomic<bool> started{false}, finished{false}, lateCall{false};
  std::atomic<bool> unsubscribed{false};
  HandlerList<>::Token slow = list.Subscribe([&] {
    if (unsubscribed.load()) lateCall = true;
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    finished = true;
  });
  std::thread raiser([&] { list.Invoke(); });
  while (!started.load()) std::this_thread::yield();
  EXPECT_TRUE(list.Unsubscribe(slow));
  unsubscribed = true;
  EXPECT_TRUE(finished.load());
  raiser.join();

  // A raise that took the list before the handler went skips it.
  std::atomic<int> calls{0};
  HandlerList<>::Token gone = 0;
  std::atomic<bool> inFirst{false}, release{false};
  list.Subscribe([&] {
    inFirst = true;
    while (!release.load()) std::this_thread::yield();
  });
  gone = list.Subscribe([&] { calls.fetch_add(1); });
  std::thread second([&] { list.Invoke(); });
  while (!inFirst.load()) std::this_thread::yield();
  EXPECT_TRUE(list.Unsubscribe(gone));
  release = true;
  second.join();
  EXPECT_EQ(calls.load(), 0);
  EXPECT_FALSE(lateCall.load());

  HandlerList<> own;
  HandlerList<>::Token self = 0;
  self = own.Subscribe([&] { EXPECT_TRUE(own.Unsubscribe(self)); });
  own.Invoke();
  EXPECT_TRUE(own.Empty());
}

}  // namespace
