#include "platform/Events.h"

#include <gtest/gtest.h>

#include <atomic>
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
    // Changing the list from a handler neither deadlocks nor disturbs this raise.
    list.Unsubscribe(second);
    list.Subscribe([&](int w) { calls.push_back(100 + w); });
  });
  second = list.Subscribe([&](int v) { calls.push_back(10 + v); });
  list.Invoke(1);
  EXPECT_EQ(calls, (std::vector<int>{1, 11}));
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

}  // namespace
