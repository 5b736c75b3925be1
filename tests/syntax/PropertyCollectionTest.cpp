/*
 * Exercises a property bag keyed by type or by text, whose storage form (empty, single value,
 * chain, dictionary) follows from what has been put in and taken out. The first tests drive a
 * plain bag on one thread and check its form, the order of its entries and the release of its
 * values. The later ones drive the holder class and the striped locks, partly from several
 * threads. Since the form depends on the bag's history, the steps inside a test cannot be
 * reordered freely.
 */
#include "syntax/PropertyCollection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "syntax/SyntaxArena.h"

using namespace Quillon::PHP::Syntax;
using Form = PropertyCollection::Form;

namespace {
struct Base {
  virtual ~Base() = default;
  int Tag = 0;
};
struct Derived : Base {
  Derived(int t) { Tag = t; }
};
// Each N makes a type of its own and so a key of its own, which lets a test fill a bag past the
// chain's limit without a named struct for each entry.
template <int N>
struct K {
  int Value = N;
};
}  // namespace

TEST(PropertyCollectionTest, SameTypeReplacesInSingleValueForm) {
  PropertyCollection bag;
  bag.SetProperty(std::string("a"));
  bag.SetProperty(std::string("b"));
  EXPECT_EQ(bag.CurrentForm(), Form::SingleValue);
  EXPECT_EQ(bag.Count(), 1u);
  EXPECT_EQ(bag.GetProperty<std::string>(), "b");
  auto entries = bag.Enumerable();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(*entries[0].first.Type(), typeid(std::string));
}

TEST(PropertyCollectionTest, BaseTypeKeyMakesChainAndIsFoundByType) {
  PropertyCollection bag;
  auto value = std::make_shared<Derived>(7);
  // One entry, yet a chain: the single-value form is for a value stored under its own type, and
  // here the key is the base. GetProperty goes by the key and finds nothing for Derived, while
  // GetPropertyOfType goes by the value and can also hand out a plain Base pointer.
  bag.SetProperty<std::shared_ptr<Base>>(value);
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  EXPECT_EQ(bag.GetProperty<std::shared_ptr<Derived>>(), nullptr);
  EXPECT_EQ(bag.GetProperty<std::shared_ptr<Base>>().get(), value.get());
  EXPECT_EQ(bag.GetPropertyOfType<std::shared_ptr<Base>>().get(), value.get());
  EXPECT_EQ(bag.GetPropertyOfType<Base*>(), value.get());

  // Stored under its own type it is the single value, and still found as a Base.
  PropertyCollection own;
  own.SetProperty<std::shared_ptr<Derived>>(value);
  EXPECT_EQ(own.CurrentForm(), Form::SingleValue);
  Base* asBase = nullptr;
  EXPECT_TRUE(own.TryGetPropertyOfTypeFast(asBase));
  EXPECT_EQ(asBase, value.get());
  EXPECT_EQ(own.GetPropertyOfType<std::string>(), "");
}

TEST(PropertyCollectionTest, WrongTypeUnderKeyIsInvalidCast) {
  PropertyCollection bag;
  // The call with an explicit key accepts a value of another type; the mismatch shows only when
  // the typed read casts the value.
  bag.SetProperty(PropertyKey::Of<int>(), PropertyValue::Of(std::string("x")));
  EXPECT_THROW(bag.GetProperty<int>(), std::bad_cast);
}

TEST(PropertyCollectionTest, NineKeysMakeDictionaryAndRemovalReversesOrder) {
  PropertyCollection bag;
  bag.SetProperty(K<1>{});
  bag.SetProperty(K<2>{});
  bag.SetProperty(K<3>{});
  bag.SetProperty(K<4>{});
  bag.SetProperty(K<5>{});
  bag.SetProperty(K<6>{});
  bag.SetProperty(K<7>{});
  bag.SetProperty(K<8>{});
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  auto chain = bag.Enumerable();
  EXPECT_EQ(*chain.front().first.Type(), typeid(K<8>));  // newest first
  bag.SetProperty(K<8>{});
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);  // an existing key is not a ninth
  bag.SetProperty(K<9>{});
  EXPECT_EQ(bag.CurrentForm(), Form::Dictionary);
  EXPECT_EQ(bag.Count(), 9u);
  EXPECT_EQ(bag.GetProperty<K<3>>().Value, 3);

  // The way down has another limit than the way up: eight keys made a chain before, but a
  // dictionary that falls to eight stays one and turns into a chain at seven.
  EXPECT_TRUE(bag.RemoveProperty<K<1>>());
  EXPECT_EQ(bag.CurrentForm(), Form::Dictionary);  // eight left
  // The order has to be taken now, because the next removal converts the dictionary and the
  // expected chain order is worked out from this list.
  auto dictOrder = bag.Enumerable();
  EXPECT_TRUE(bag.RemoveProperty<K<2>>());
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  auto chainOrder = bag.Enumerable();
  ASSERT_EQ(chainOrder.size(), 7u);
  // The chain holds the dictionary's entries (minus K<2>) in reverse order.
  std::vector<const std::type_info*> expected;
  for (auto it = dictOrder.rbegin(); it != dictOrder.rend(); ++it) {
    if (*it->first.Type() != typeid(K<2>)) expected.push_back(it->first.Type());
  }
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(*chainOrder[i].first.Type(), *expected[i]) << i;
}

TEST(PropertyCollectionTest, NoneValuesAbsentKeysAndRemoval) {
  PropertyCollection bag;
  EXPECT_FALSE(bag.RemoveProperty<int>());
  // A null is stored as an entry that holds none; it does not act as a removal. It has no type
  // that could stand for the key, so the bag is a chain. The look-up with Base below shows that
  // the pointer's key is that of the type it points to.
  bag.SetProperty<Base*>(nullptr);
  PropertyValue v = PropertyValue::Of(1);
  EXPECT_TRUE(bag.TryGetProperty(PropertyKey::Of<Base>(), v));
  EXPECT_TRUE(v.IsNone());
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  EXPECT_FALSE(bag.RemoveProperty<int>());
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  EXPECT_TRUE(bag.RemoveProperty<Base*>());
  EXPECT_EQ(bag.CurrentForm(), Form::Empty);

  bag.SetProperty(5);
  bag.SetProperty(PropertyKey(std::string("text key")), PropertyValue::Of(6));
  EXPECT_EQ(bag.GetProperty(PropertyKey(std::string("text key"))).As<int>(), 6);
  EXPECT_EQ(bag.GetProperty<int>(), 5);
  EXPECT_TRUE(bag.RemoveProperty(PropertyKey(std::string("text key"))));
  EXPECT_TRUE(bag.RemoveProperty<int>());
  EXPECT_TRUE(bag.IsEmpty());
}

TEST(PropertyCollectionTest, ChainOfTypeAndTextKeysFindsEachByItsOwnKind) {
  // Type keys and text keys interleaved, so that a look-up of either kind
  // passes nodes of the other before and after its own.
  PropertyCollection bag;
  // With the newest first the chain reads second, K<2>, first, K<1>, so the search for K<1> has to
  // pass both text nodes.
  bag.SetProperty(K<1>{});
  bag.SetProperty(PropertyKey(std::string("first")), PropertyValue::Of(10));
  bag.SetProperty(K<2>{});
  bag.SetProperty(PropertyKey(std::string("second")), PropertyValue::Of(20));
  ASSERT_EQ(bag.CurrentForm(), Form::Chain);
  EXPECT_EQ(bag.GetProperty<K<1>>().Value, 1);
  EXPECT_EQ(bag.GetProperty<K<2>>().Value, 2);
  // The absent rows are near misses: a text that matches the name of a key's template, the type of
  // the stored values 10 and 20, which is no key itself, and a K that was not added.
  const struct {
    PropertyKey Key;
    int Expected;  // 0: absent
  } cases[] = {
      {PropertyKey(std::string("first")), 10},
      {PropertyKey(std::string("second")), 20},
      {PropertyKey(std::string("K")), 0},
      {PropertyKey(typeid(int)), 0},
      {PropertyKey(typeid(K<3>)), 0},
  };
  for (const auto& c : cases) {
    const PropertyValue* found = bag.Find(c.Key);
    const std::string name = c.Key.Text() ? *c.Key.Text() : c.Key.Type()->name();
    if (c.Expected == 0) {
      EXPECT_EQ(found, nullptr) << name;
    } else {
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->As<int>(), c.Expected) << name;
    }
  }
}

TEST(PropertyCollectionTest, RefusedKeys) {
  PropertyCollection bag;
  // A try block instead of EXPECT_THROW, because the name of the refused parameter is checked too;
  // FAIL is reached only when nothing was thrown.
  try {
    bag.SetProperty(PropertyKey(), PropertyValue::Of(1));
    FAIL();
  } catch (const Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "key");
  }
  try {
    bag.GetProperty(PropertyKey(typeid(PropertyCollection::Dictionary)));
    FAIL();
  } catch (const Quillon::Platform::ArgumentException& e) {
    EXPECT_EQ(e.ParamName(), "key");
  }
  EXPECT_THROW(bag.SetProperty(PropertyCollection::Dictionary()), Quillon::Platform::ArgumentException);
}

// A first value placed in the holder's arena goes through every later change
// of the bag (replaced, joined by other keys, removed, the bag's end) with
// each value destroyed exactly once: a held shared pointer counts the holders.
TEST(PropertyCollectionTest, ValueInArenaIsReleasedByEveryChange) {
  struct Step {
    const char* Name;
    void (*Then)(PropertyCollection& bag);
    Form After;
  };
  const Step steps[] = {
      {"bag ends", [](PropertyCollection&) {}, Form::SingleValue},
      {"same key replaces", [](PropertyCollection& bag) { bag.SetProperty(std::make_shared<Derived>(2)); },
       Form::SingleValue},
      {"other key joins",
       [](PropertyCollection& bag) {
         bag.SetProperty(std::string("x"));
         EXPECT_EQ(bag.GetProperty<std::string>(), "x");
         EXPECT_EQ(bag.GetProperty<std::shared_ptr<Derived>>()->Tag, 1);
       },
       Form::Chain},
      {"removed", [](PropertyCollection& bag) { EXPECT_TRUE(bag.RemoveProperty<std::shared_ptr<Derived>>()); },
       Form::Empty},
      {"none under key", [](PropertyCollection& bag) { bag.SetProperty(std::shared_ptr<Derived>()); }, Form::Chain},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    auto held = std::make_shared<Derived>(1);
    {
      SyntaxArena arena;
      // Raw aligned storage and placement new let the test decide when the bag ends. Nothing runs
      // the destructor of such an object by itself, so the explicit call below is needed.
      alignas(PropertyCollection) std::byte room[sizeof(PropertyCollection)];
      auto* bag = ::new (room) PropertyCollection();
      bag->SetProperty(held, arena);
      EXPECT_EQ(held.use_count(), 2);
      EXPECT_EQ(bag->CurrentForm(), Form::SingleValue);
      EXPECT_EQ(bag->GetProperty<std::shared_ptr<Derived>>().get(), held.get());
      step.Then(*bag);
      EXPECT_EQ(bag->CurrentForm(), step.After);
      // The bag ends before its arena, as a node's does.
      bag->~PropertyCollection();
    }
    // Only the test's own reference may be left: 2 would mean a value that was not released, and a
    // second release would have dropped the count too far.
    EXPECT_EQ(held.use_count(), 1);
  }

  // A key the value is not of, or a bag that holds something, takes the heap's way.
  SyntaxArena arena;
  PropertyCollection bag;
  bag.SetProperty<std::shared_ptr<Base>>(std::make_shared<Derived>(3), arena);
  EXPECT_EQ(bag.CurrentForm(), Form::Chain);
  bag.SetProperty(std::string("y"), arena);
  EXPECT_EQ(bag.Count(), 2u);
  EXPECT_EQ(bag.GetProperty<std::shared_ptr<Base>>()->Tag, 3);
  EXPECT_EQ(bag.GetProperty<std::string>(), "y");
  EXPECT_THROW(bag.SetProperty(PropertyKey(), PropertyValue::Of(1), arena), Quillon::Platform::ArgumentNullException);
}

TEST(PropertyCollectionClassTest, ConcurrentReadersAndWritersSeeConsistentSnapshots) {
  PropertyCollectionClass holder;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      // Each round adds three keys and removes the same three, so the holder is empty again after
      // the last round, as the final check expects.
      holder.SetProperty(K<1>{});
      holder.SetProperty(std::make_shared<Derived>(i));
      holder.SetProperty(K<2>{});
      holder.RemoveProperty<K<1>>();
      holder.RemoveProperty<std::shared_ptr<Derived>>();
      holder.RemoveProperty<K<2>>();
    }
    stop = true;
  });
  size_t seen = 0;
  while (!stop) {
    // The loop runs over a copy of the entries, so the writer may change the holder meanwhile. The
    // writer stores tags from 0 up, so a negative one would point to a broken value.
    for (const auto& [key, value] : holder.PropertiesSnapshot()) {
      if (value.Is<std::shared_ptr<Derived>>()) {
        EXPECT_GE(value.As<std::shared_ptr<Derived>>()->Tag, 0);
      }
      ++seen;
    }
    auto d = holder.GetPropertyOfType<std::shared_ptr<Base>>();
    if (d) {
      EXPECT_GE(d->Tag, 0);
    }
  }
  writer.join();
  EXPECT_TRUE(holder.PropertiesSnapshot().empty());
}

// A boxed value replaced by another of its type: in whatever form the bag is,
// the new value is read, the entries keep their order, and a copy taken
// before (a snapshot shares the old box) still reads the old value.
TEST(PropertyCollectionClassTest, ReplacedBoxedValueLeavesEarlierCopiesAlone) {
  struct Case {
    const char* Name;
    // Adds entries beside the string already there: none leaves a single value, one makes two
    // entries and a chain, eight make nine and so a dictionary.
    void (*Fill)(PropertyCollectionClass& holder);
  };
  const Case cases[] = {
      {"single value", [](PropertyCollectionClass&) {}},
      {"chain", [](PropertyCollectionClass& holder) { holder.SetProperty(K<2>{}); }},
      {"dictionary",
       [](PropertyCollectionClass& holder) {
         holder.SetProperty(K<2>{});
         holder.SetProperty(K<3>{});
         holder.SetProperty(K<4>{});
         holder.SetProperty(K<5>{});
         holder.SetProperty(K<6>{});
         holder.SetProperty(K<7>{});
         holder.SetProperty(K<8>{});
         holder.SetProperty(K<9>{});
       }},
  };
  auto valueIn = [](const std::vector<PropertyEntry>& entries) {
    for (const auto& [key, value] : entries)
      if (value.Is<std::string>()) return value.As<std::string>();
    return std::string("(none)");
  };
  auto keysOf = [](const std::vector<PropertyEntry>& entries) {
    std::vector<const std::type_info*> keys;
    for (const auto& entry : entries) keys.push_back(entry.first.Type());
    return keys;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PropertyCollectionClass holder;
    holder.SetProperty(std::string("first"));
    c.Fill(holder);
    // This copy lives to the end of the round, so the last check also proves that the later
    // in-place write did not reach it.
    const auto before = holder.PropertiesSnapshot();
    holder.SetProperty(std::string("second"));
    EXPECT_EQ(valueIn(before), "first");
    EXPECT_EQ(holder.GetProperty<std::string>(), "second");
    // No copy held now: the value is replaced where it is.
    holder.SetProperty(std::string("third"));
    const auto after = holder.PropertiesSnapshot();
    EXPECT_EQ(valueIn(after), "third");
    EXPECT_EQ(keysOf(after), keysOf(before));
    EXPECT_EQ(valueIn(before), "first");
  }
}

// The stripe locks are re-entrant and exclude: threads that find one taken,
// some while its holder sleeps, each get it in turn and none is left asleep.
TEST(PropertyCollectionClassTest, StripeLockIsReentrantAndExclusive) {
  const int holder = 0;
  PropertyLock& lock = PropertyLockFor(static_cast<const void*>(&holder));
  {
    std::lock_guard outer(lock);
    // A lock that is not re-entrant could hang here, as the same thread already holds it.
    std::lock_guard inner(lock);
  }
  constexpr int Threads = 6, Rounds = 3000;
  int counter = 0;  // guarded by the lock alone
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Rounds; ++i) {
        std::lock_guard outer(lock);
        std::lock_guard inner(lock);
        // Reading and writing back are two steps, so a second thread let in between them would
        // make an increment get lost.
        const int seen = counter;
        // Holds for i = t, 500 + t and so on: 3000 / 500 gives 6 sleeps in each thread, at rounds
        // that differ from thread to thread.
        if (i % 500 == t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        counter = seen + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 6 * 3000 = 18000; a smaller count means that two threads were inside the lock at once.
  EXPECT_EQ(counter, Threads * Rounds);
}
