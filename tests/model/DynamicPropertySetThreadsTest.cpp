// The dynamic properties store as the analyses of several threads use it at
// once: each routine replaces its own assignments while others read, and what
// is left is what every routine assigned last.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "analysis/types/TypeRefContext.h"
#include "model/project/DynamicPropertySet.h"
#include "support/InMemoryTables.h"

namespace Quillon::Testing {
namespace {

using PHP::ControlFlow::TypeRef::TypeRefContext;
using PHP::Nodes::Project::Helpers::DynamicPropertySet;
using Key = PHP::ControlFlow::Analysis::Tables::DynamicPropertyKey;
using Mask = PHP::Nodes::TypeRef::TypeRefMask;

Mask TypeOf(DynamicPropertySet& set, const Key& key) {
  TypeRefContext caller;
  auto property = set.GetProperty(key);
  return property ? property->GetExpectedType(caller, nullptr, 0) : Mask(0);
}

TEST(DynamicPropertySetThreadsTest, ReplacingRoutinesAndReadersOnManyThreadsLeaveEachRoutinesLastSet) {
  DynamicPropertySet set;
  TypeRefContext reference;
  const Mask intType = reference.GetIntTypeMask(), stringType = reference.GetStringTypeMask();
  // Keys of many classes, so that the writers meet on some shards and not on others.
  std::vector<Key> keys;
  for (int i = 0; i < 12; ++i) keys.push_back({QName(u"App\\C" + std::u16string(1, static_cast<char16_t>(u'a' + i))), u"p"});
  const Key shared{QName(u"App\\Shared"), u"cache"};

  constexpr int writers = 8, rounds = 300;
  std::atomic<bool> stop{false};
  std::atomic<int> badReads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!stop.load()) {
        // A reader sees the old or the new assignment of a routine, never another type.
        const Mask seen = TypeOf(set, shared);
        if ((seen.Mask() & ~(intType.Mask() | stringType.Mask())) != 0) badReads.fetch_add(1);
        for (const Key& key : keys) (void)set.GetProperty(key);
        (void)set.GetProperties(shared.ClassName);
      }
    });
  std::vector<std::thread> writing;
  for (int t = 0; t < writers; ++t)
    writing.emplace_back([&, t] {
      TypeRefContext ctx;
      const std::u16string file = u"/p/f" + std::u16string(1, static_cast<char16_t>(u'0' + t)) + u".php";
      for (int r = 0; r < rounds; ++r) {
        // Rounds alternate between two sets; the last round's (r odd) stays.
        std::vector<std::pair<Key, Mask>> properties;
        if (r % 2 == 1) {
          properties.emplace_back(shared, t % 2 == 0 ? ctx.GetIntTypeMask() : ctx.GetStringTypeMask());
          properties.emplace_back(keys[static_cast<size_t>(t)], ctx.GetIntTypeMask());
        } else {
          properties.emplace_back(keys[static_cast<size_t>(t + 4)], ctx.GetStringTypeMask());
        }
        set.ReplaceSource(file, u"App\\Job::run", ctx, properties);
      }
    });
  for (auto& thread : writing) thread.join();
  stop.store(true);
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(badReads.load(), 0);
  EXPECT_EQ(TypeOf(set, shared), intType | stringType);
  for (int t = 0; t < writers; ++t) EXPECT_EQ(TypeOf(set, keys[static_cast<size_t>(t)]), intType) << t;
  // Keys 8..11 were only written by the even rounds, which the last round replaced.
  for (size_t k = writers; k < keys.size(); ++k) EXPECT_TRUE(TypeOf(set, keys[k]).IsVoid()) << k;

  // Dropping the files of the string writers (odd t) leaves the int assignments alone.
  for (int t = 1; t < writers; t += 2)
    set.RemoveProperties(u"/p/f" + std::u16string(1, static_cast<char16_t>(u'0' + t)) + u".php");
  EXPECT_TRUE(set.HasRemovedFiles());
  EXPECT_EQ(TypeOf(set, shared), intType);
  EXPECT_FALSE(set.HasRemovedFiles());
  EXPECT_TRUE(TypeOf(set, keys[1]).IsVoid());
  EXPECT_EQ(TypeOf(set, keys[0]), intType);
}

}  // namespace
}  // namespace Quillon::Testing
