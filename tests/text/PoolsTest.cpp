/*
 * Exercises a generic object pool and the list, set, stack, queue, string builder and stream
 * pools. Allocate hands over ownership of a kept object or a newly made one; Free clears the
 * object, then keeps it or destroys it when no slot is open. Reuse is proved by comparing raw
 * addresses saved before ownership moves back, and creation and destruction by counters in the
 * pooled test type. The ready-made pools are reached through static calls, so objects returned in
 * one step are met again in later ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Environment.h"
#include "text/EmptyArray.h"
#include "text/ListObjectPool.h"
#include "text/ObjectPool.h"
#include "text/ObjectPools.h"
#include "text/TextObjectPools.h"

using namespace Quillon;
using PHP::Utilities::ObjectPool;
using PHP::Utilities::ObjectPoolScope;
namespace Pools = PHP::DocComments::ObjectPool;

namespace {

// A pooled object that counts its lives and notices a second concurrent user.
struct Probe {
  // The counters are shared by all tests and never reset, so they are read through ProbeCounts.
  // They are atomic because pool threads create and destroy objects at the same time.
  static inline std::atomic<int> Created{0};
  static inline std::atomic<int> Destroyed{0};
  Probe() { Created.fetch_add(1); }
  ~Probe() { Destroyed.fetch_add(1); }
  int Value = 0;
  // Starts true so that a new object passes the same check as a recycled one.
  bool Emptied = true;
  // A nonzero value before a holder's own increment means that somebody else is using the object.
  std::atomic<int> Users{0};
};

// Takes a snapshot when it is built and reports only what changed since. Build it before the
// objects it should count.
struct ProbeCounts {
  int created0 = Probe::Created.load(), destroyed0 = Probe::Destroyed.load();
  int Created() const { return Probe::Created.load() - created0; }
  int Destroyed() const { return Probe::Destroyed.load() - destroyed0; }
};

// The clearing callback runs during Free, not Allocate. The pool is returned as a temporary and so
// is built directly in the caller's variable, without needing a move.
ObjectPool<Probe> MakeProbePool(int32_t size) {
  return ObjectPool<Probe>([] { return std::make_unique<Probe>(); }, size, [](Probe& p) {
    p.Value = 0;
    p.Emptied = true;
  });
}

}  // namespace

TEST(ObjectPool, FreeThenAllocateGivesTheSameEmptiedObject) {
  ProbeCounts counts;
  ObjectPool<Probe> pool = MakeProbePool(4);
  auto first = pool.Allocate();
  EXPECT_EQ(counts.Created(), 1);
  first->Value = 42;
  first->Emptied = false;
  // The pointer must be saved here, since first is null once it has been moved into the pool.
  Probe* address = first.get();
  pool.Free(std::move(first));
  auto again = pool.Allocate();
  EXPECT_EQ(again.get(), address);
  EXPECT_EQ(again->Value, 0);
  EXPECT_TRUE(again->Emptied);
  EXPECT_EQ(counts.Created(), 1);
}

TEST(ObjectPool, FastSlotThenArraySlotsThenFactory) {
  ObjectPool<Probe> pool = MakeProbePool(3);
  auto a = pool.Allocate();
  auto b = pool.Allocate();
  Probe* pa = a.get();
  Probe* pb = b.get();
  pool.Free(std::move(a));  // fast slot
  pool.Free(std::move(b));  // array slot 0
  // Taking follows the same order as giving back: the fast slot first, then the array.
  auto first = pool.Allocate();
  EXPECT_EQ(first.get(), pa);
  auto second = pool.Allocate();
  EXPECT_EQ(second.get(), pb);
  // Starts after a and b were made, so the one creation counted is the third allocation, made
  // because the pool had run dry.
  ProbeCounts counts;
  auto third = pool.Allocate();
  EXPECT_NE(third.get(), pa);
  EXPECT_NE(third.get(), pb);
  EXPECT_EQ(counts.Created(), 1);
}

TEST(ObjectPool, KeepsAtMostTwicePerProcessorAndReleasesTheRest) {
  const int32_t size = ObjectPool<Probe>::DefaultSize();
  EXPECT_EQ(size, 2 * Platform::Environment::ProcessorCount());
  ProbeCounts counts;
  {
    // Counts the callback's runs, which include the object that finds no slot.
    int cleared = 0;
    ObjectPool<Probe> pool([] { return std::make_unique<Probe>(); }, [&](Probe& p) {
      ++cleared;
      p.Value = 0;
    });
    std::vector<std::unique_ptr<Probe>> taken;
    // Takes one more than the pool can keep. With a size of 16 that is 17 objects, of which 16
    // stay and 1 is destroyed.
    for (int i = 0; i <= size; ++i) taken.push_back(pool.Allocate());
    for (auto& p : taken) {
      p->Value = 7;
      pool.Free(std::move(p));
    }
    // The last one was emptied too, then destroyed for want of a slot.
    EXPECT_EQ(cleared, size + 1);
    EXPECT_EQ(counts.Destroyed(), 1);
    std::set<Probe*> kept;
    // Ownership is released so that the objects stay alive together; the set then reaches the full
    // size only if no object was handed out twice.
    for (int i = 0; i < size; ++i) kept.insert(pool.Allocate().release());
    EXPECT_EQ(static_cast<int>(kept.size()), size);
    EXPECT_EQ(counts.Created(), size + 1);  // all of them came from the pool
    // Each temporary deletes its object at once. The braces matter, because with parentheses the
    // statement would declare a new variable named p.
    for (Probe* p : kept) std::unique_ptr<Probe>{p};
  }
  // Checked after the block, when the pool and whatever it held are gone.
  EXPECT_EQ(counts.Destroyed(), counts.Created());
}

TEST(ObjectPool, ErrorsOfConstructionFactoryAndFreeContract) {
  EXPECT_THROW(MakeProbePool(0), Platform::ArgumentOutOfRangeException);
  // A default-constructed factory cannot make anything, so it is refused at construction rather
  // than at the first Allocate.
  EXPECT_THROW(ObjectPool<Probe>(ObjectPool<Probe>::Factory{}, 2), Platform::ArgumentNullException);

  ObjectPool<Probe> pool = MakeProbePool(1);
  EXPECT_THROW(pool.Free(nullptr), Platform::ArgumentNullException);

  // Captured by reference, so the same pool can be seen failing first and then working: an
  // exception from the factory does not spoil it.
  bool fail = true;
  ObjectPool<Probe> failing([&]() -> std::unique_ptr<Probe> {
    if (fail) throw std::runtime_error("factory");
    return std::make_unique<Probe>();
  });
  EXPECT_THROW(failing.Allocate(), std::runtime_error);
  fail = false;
  EXPECT_NE(failing.Allocate(), nullptr);

  // A failing free contract reaches the caller and the object is not kept.
  ProbeCounts counts;
  ObjectPool<Probe> strict([] { return std::make_unique<Probe>(); }, 4, [](Probe& p) {
    if (p.Value < 0) throw std::runtime_error("free contract");
  });
  auto bad = strict.Allocate();
  bad->Value = -1;
  EXPECT_THROW(strict.Free(std::move(bad)), std::runtime_error);
  // Free had already taken ownership when the callback threw, so the object is destroyed although
  // bad is still in scope.
  EXPECT_EQ(counts.Destroyed(), 1);
  auto next = strict.Allocate();  // a new one: nothing was kept
  EXPECT_EQ(counts.Created(), 2);
}

TEST(ObjectPool, ScopeGivesItsObjectBackOnce) {
  ObjectPool<Probe> pool = MakeProbePool(4);
  Probe* obj = nullptr;
  Probe* address = nullptr;
  {
    // The scope owns the object; obj is only a plain pointer filled in for convenience.
    auto scope = Pools::ObjectPoolsExtensions::Scoped(pool, obj);
    ASSERT_NE(obj, nullptr);
    address = obj;
    obj->Value = 5;
    scope.Dispose();
    EXPECT_EQ(scope.Object(), nullptr);
    // The first Dispose cleared the scope's object, so this one has nothing to return.
    scope.Dispose();
  }  // and the destructor does nothing further
  auto a = pool.Allocate();
  // Had the object been returned twice, it could be handed out twice, and b would have the same
  // address as a.
  auto b = pool.Allocate();
  EXPECT_EQ(a.get(), address);
  EXPECT_EQ(a->Value, 0);
  EXPECT_NE(b.get(), address);
}

// Many threads take and give back through a pool smaller than their number:
// every taken object must have one user at a time, arrive emptied, and each
// object ever made must be destroyed exactly once (the sanitizers check the
// "exactly"), whether it was kept or lost a race for a slot.
TEST(ObjectPool, ConcurrentTakersAndReturnersNeverShareOrLoseAnObject) {
  ProbeCounts counts;
  std::atomic<int> violations{0};
  {
    ObjectPool<Probe> pool = MakeProbePool(4);
    // Declared after the pool and so destroyed first. Each jthread joins in its destructor, which
    // means no thread can still touch the pool when it goes away.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      // The thread number is copied because the loop variable changes while the threads run.
      threads.emplace_back([&, t] {
        std::vector<std::unique_ptr<Probe>> held;
        for (int i = 0; i < 20000; ++i) {
          auto p = pool.Allocate();
          // Covers both dangers: an object held by two threads, and one handed out without being
          // cleared.
          if (p->Users.fetch_add(1) != 0 || !p->Emptied || p->Value != 0) violations.fetch_add(1);
          // t + 1 is never 0, so thread 0 leaves a visible mark as well.
          p->Value = t + 1;
          p->Emptied = false;
          p->Users.fetch_sub(1);
          // Sometimes hold two at once so that returns race for the slots.
          if (i % 3 == 0) {
            // At i = 0 the object is kept back; at i = 1 a second one is taken and both are
            // returned in quick succession.
            held.push_back(std::move(p));
            continue;
          }
          pool.Free(std::move(p));
          while (!held.empty()) {
            pool.Free(std::move(held.back()));
            held.pop_back();
          }
        }
        for (auto& h : held) pool.Free(std::move(h));
      });
    }
  }
  EXPECT_EQ(violations.load(), 0);
  EXPECT_GT(counts.Created(), 0);
  // How many objects get made depends on timing, so only the balance between the two counts can be
  // checked.
  EXPECT_EQ(counts.Destroyed(), counts.Created());
}

TEST(PooledCollections, ListComesBackEmptyWithItsCapacity) {
  auto list = Pools::ListPool<int>::Allocate();
  for (int i = 0; i < 1000; ++i) list->push_back(i);
  // Clearing a vector keeps its storage, and this is the gain that pooling a list is meant to
  // preserve.
  size_t capacity = list->capacity();
  std::vector<int>* address = list.get();
  Pools::ListPool<int>::Free(std::move(list));
  auto again = Pools::ListPool<int>::Allocate();
  EXPECT_EQ(again.get(), address);
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(again->capacity(), capacity);
  Pools::ListPool<int>::Free(std::move(again));
  // Null is accepted here, whereas ObjectPool::Free throws on it.
  Pools::ListPool<int>::Free(nullptr);  // no list, nothing given back
}

TEST(PooledCollections, ListPoolsAreDistinctPerClass) {
  auto fromListPool = Pools::ListPool<long>::Allocate();
  std::vector<long>* address = fromListPool.get();
  Pools::ListPool<long>::Free(std::move(fromListPool));
  auto fromObjectPool = PHP::Utilities::ListObjectPool<long>::Allocate();
  // The first list is still alive inside its own pool, so its address cannot have been reused by
  // chance.
  EXPECT_NE(fromObjectPool.get(), address);
  PHP::Utilities::ListObjectPool<long>::Free(std::move(fromObjectPool));
}

TEST(PooledCollections, GetArrayAndFreeCopiesOutAndReturnsTheList) {
  auto list = Pools::ListPool<std::u16string>::Allocate();
  list->push_back(u"a");
  list->push_back(u"b");
  std::vector<std::u16string>* address = list.get();
  // The elements come back as a separate vector, while the list itself returns to the pool, as the
  // address check below shows.
  std::vector<std::u16string> array = Pools::ObjectPoolsExtensions::GetArrayAndFree(std::move(list));
  EXPECT_EQ(array, (std::vector<std::u16string>{u"a", u"b"}));

  // An empty list still goes back; the result owns no storage.
  auto same = Pools::ListPool<std::u16string>::Allocate();
  EXPECT_EQ(same.get(), address);
  EXPECT_TRUE(same->empty());
  std::vector<std::u16string> empty = Pools::ListPool<std::u16string>::GetArrayAndFree(std::move(same));
  EXPECT_TRUE(empty.empty());
  // Zero capacity shows that nothing was allocated for an empty result.
  EXPECT_EQ(empty.capacity(), 0u);
  EXPECT_EQ(Pools::ListPool<std::u16string>::Allocate().get(), address);

  EXPECT_TRUE(PHP::Utilities::ListObjectPool<int>::GetArrayAndFree(nullptr).empty());
  auto ints = PHP::Utilities::ListObjectPool<int>::Allocate();
  ints->assign({3, 1, 2});
  EXPECT_EQ(PHP::Utilities::ListObjectPool<int>::GetArrayAndFree(std::move(ints)), (std::vector<int>{3, 1, 2}));

  // vector<bool> packs its elements into bits and offers no ordinary element storage, so it gets a
  // check of its own.
  auto flags = Pools::ListPool<bool>::Allocate();
  flags->assign({true, false, true});
  EXPECT_EQ(Pools::ListPool<bool>::GetArrayAndFree(std::move(flags)), (std::vector<bool>{true, false, true}));

  EXPECT_TRUE(PHP::Syntax::EmptyArray<int>::Instance().empty());
  EXPECT_EQ(&PHP::Syntax::EmptyArray<int>::Instance(), &PHP::Syntax::EmptyArray<int>::Instance());
}

TEST(PooledCollections, SetStackAndQueuePools) {
  auto set = Pools::HashSetPool<int>::Allocate();
  set->insert({5, 6, 7});
  auto* setAddress = set.get();
  std::vector<int> items = Pools::ObjectPoolsExtensions::GetArrayAndFree(std::move(set));
  // The order of a hash set is unspecified, so the items are sorted before comparing.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<int>{5, 6, 7}));
  auto set2 = Pools::HashSetPool<int>::Allocate();
  EXPECT_EQ(set2.get(), setAddress);
  EXPECT_TRUE(set2->empty());
  Pools::HashSetPool<int>::Free(std::move(set2));

  Platform::Stack<int>* stack = nullptr;
  Platform::Stack<int>* stackAddress = nullptr;
  {
    // The scope returns the stack at the end of the block. The 1 is still on it then, so the zero
    // count below shows that it was cleared.
    auto scope = Pools::StackPool<int>::Scoped(stack);
    stackAddress = stack;
    stack->Push(1);
    stack->Push(2);
    EXPECT_EQ(stack->Pop(), 2);
  }
  auto stackAgain = Pools::StackPool<int>::Allocate();
  EXPECT_EQ(stackAgain.get(), stackAddress);
  EXPECT_EQ(stackAgain->Count(), 0u);
  EXPECT_THROW(stackAgain->Pop(), Platform::InvalidOperationException);
  Pools::StackPool<int>::Free(std::move(stackAgain));

  auto queue = Pools::QueuePool<int>::Allocate();
  queue->Enqueue(1);
  queue->Enqueue(2);
  // Returned with two elements inside, to show that it comes back empty.
  Pools::QueuePool<int>::Free(std::move(queue));
  auto queueAgain = Pools::QueuePool<int>::Allocate();
  EXPECT_TRUE(queueAgain->IsEmpty());
  Pools::QueuePool<int>::Free(std::move(queueAgain));
}

TEST(PooledCollections, QueueStaysFirstInFirstOutAcrossItsCompaction) {
  Platform::Queue<int> queue;
  int next = 0, expected = 0;
  // Interleave so that the consumed front is dropped many times while
  // elements remain behind it.
  for (int round = 0; round < 50; ++round) {
    // Each round leaves 3 elements behind, so after 50 rounds 2000 have gone in, 1850 have come
    // out and 150 wait in order.
    for (int i = 0; i < 40; ++i) queue.Enqueue(next++);
    // Stops at the first wrong element, since every later one would be off as well.
    for (int i = 0; i < 37; ++i) ASSERT_EQ(queue.Dequeue(), expected++);
  }
  EXPECT_EQ(queue.Count(), static_cast<size_t>(next - expected));
  EXPECT_EQ(queue.Peek(), expected);
  // Iterating starts at the current front and consumes nothing, so the count still matches and the
  // queue can be drained afterwards.
  std::vector<int> rest(queue.begin(), queue.end());
  ASSERT_EQ(rest.size(), queue.Count());
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i], expected + static_cast<int>(i));
  while (!queue.IsEmpty()) EXPECT_EQ(queue.Dequeue(), expected++);
  EXPECT_EQ(expected, next);
  EXPECT_THROW(queue.Dequeue(), Platform::InvalidOperationException);
}

TEST(PooledBuilders, StringBuildersAndStreams) {
  EXPECT_EQ(Pools::ObjectPoolsExtensions::GetStringAndFree(nullptr), u"");
  auto builder = Pools::ObjectPools::StringBuilderPool().Allocate();
  EXPECT_GE(builder->capacity(), 16u);
  builder->append(u"hello, world");
  auto* address = builder.get();
  EXPECT_EQ(Pools::ObjectPoolsExtensions::GetStringAndFree(std::move(builder)), u"hello, world");
  auto again = Pools::ObjectPools::StringBuilderPool().Allocate();
  EXPECT_EQ(again.get(), address);
  EXPECT_TRUE(again->empty());
  Pools::ObjectPools::StringBuilderPool().Free(std::move(again));
  // The text layer's builder pool is a separate pool.
  auto textBuilder = Text::ObjectPools::StringBuilderPool().Allocate();
  // The other builder sits in its own pool and is still alive, so different addresses mean
  // different pools.
  EXPECT_NE(textBuilder.get(), address);
  Text::ObjectPools::StringBuilderPool().Free(std::move(textBuilder));

  EXPECT_TRUE(Text::MemoryStreamPool::GetArrayAndFree(nullptr).empty());
  auto stream = Text::MemoryStreamPool::Pool().Allocate();
  stream->Write(std::string_view("abcdef"));
  // Moved away from the end so that the result below proves the whole content is copied, not just
  // the part after the position.
  stream->SetPosition(2);
  auto* streamAddress = stream.get();
  EXPECT_EQ(Text::MemoryStreamPool::GetArrayAndFree(std::move(stream)),
            (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  auto streamAgain = Text::MemoryStreamPool::Pool().Allocate();
  EXPECT_EQ(streamAgain.get(), streamAddress);
  EXPECT_EQ(streamAgain->Length(), 0u);
  EXPECT_EQ(streamAgain->Position(), 0u);
  // Length and position are reset, but the buffer for the six bytes is kept for the next user.
  EXPECT_GE(streamAgain->Capacity(), 6u);
  Text::MemoryStreamPool::Pool().Free(std::move(streamAgain));
}

TEST(MemoryStream, WritesReadsAndResizes) {
  Platform::MemoryStream s;
  s.Write(std::string_view("abc"));
  // Moving past the end does not lengthen the stream; the next write does. Here the length goes
  // from 3 to 6, with zeros at 3 and 4.
  s.SetPosition(5);
  s.WriteByte('z');  // the gap is zero-filled
  EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'z'}));
  s.SetPosition(1);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 3), 3u);
  // The length is given explicitly because the zero byte would otherwise end the string.
  EXPECT_EQ(std::string(buf, 3), std::string("bc\0", 3));
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(s.ReadByte(), 'z');
  // The end is reported as -1, which keeps it apart from the real zero byte read above.
  EXPECT_EQ(s.ReadByte(), -1);
  EXPECT_EQ(s.Read(buf, 8), 0u);
  s.SetLength(2);
  // The position was 6 and is pulled back to the new end.
  EXPECT_EQ(s.Position(), 2u);
  EXPECT_EQ(s.Length(), 2u);
}
