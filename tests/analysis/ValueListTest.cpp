/*
 * Checks how ValueList grows, shares its array and refuses bad arguments, and then the helpers
 * used beside it: ValueUtils, ReadOnlyListExtension and StringDictionary. The list cases read
 * Count and Capacity after a step and compare array pointers to tell a shared array from a copy.
 * Range errors go through ParamOf, which turns the exception into the name of the refused
 * parameter. One case appends on the main thread while a second thread reads, and it relies on
 * capacity reserved beforehand.
 */
#include "analysis/types/ValueList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <ranges>
#include <thread>

#include "analysis/types/StringDictionary.h"
#include "platform/Exceptions.h"

namespace {

using namespace Quillon::PHP::ControlFlow::Collections;
using Quillon::Platform::ArgumentException;
using Quillon::Platform::ArgumentOutOfRangeException;
using Quillon::Platform::InvalidOperationException;
using Quillon::Platform::StringComparison;

// Runs f and returns the parameter name carried by its range exception. Other exception types pass
// through and fail the test, and a call that throws nothing gives a text that matches no
// parameter.
template <class F>
std::string ParamOf(F&& f) {
  try {
    f();
  } catch (const ArgumentOutOfRangeException& e) {
    return e.ParamName();
  }
  return "<no error>";
}

TEST(ValueListTest, ADefaultListIsEmptyAndGrowsByDoubling) {
  ValueList<int> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf(1), -1);
  EXPECT_FALSE(list.Contains(1));
  // ToArray returns a shared pointer, so this equality means identity: an empty list hands out the
  // common empty array.
  EXPECT_EQ(list.ToArray(), SharedEmptyArray<int>::Instance());
  EXPECT_EQ(list.AsReadOnly().Array(), SharedEmptyArray<int>::Instance());
  EXPECT_TRUE(list.AsSegment().empty());
  // The first add makes room for 1, the second for 2, the third for 4; the fourth still fits and
  // the fifth doubles to 8.
  std::vector<int> capacities;
  for (int i = 0; i < 5; ++i) {
    list.Add(i);
    capacities.push_back(list.Capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8}));
}

TEST(ValueListTest, AFullListHandsOutItsOwnArrayUntilItGrows) {
  ValueList<std::string> list(3);
  for (auto s : {"a", "b", "c"}) list.Add(s);
  // Three items fill the capacity of three, so there is nothing to trim and the list's own array
  // comes back.
  auto full = list.ToArray();
  EXPECT_EQ(full.get(), list.AsReadOnly().Array().get());
  list[1] = "B";
  EXPECT_EQ((*full)[1], "B") << "in-place changes show through the handed-out array";
  // The fourth item moves the list to a new array of 6, while full still holds the old three. With
  // 4 of 6 slots used, ToArray now has to copy.
  list.Add("d");
  EXPECT_EQ(list.Capacity(), 6);
  auto copy = list.ToArray();
  EXPECT_NE(copy.get(), full.get());
  EXPECT_EQ(*copy, (std::vector<std::string>{"a", "B", "c", "d"}));
  EXPECT_EQ((*full)[2], "c");
}

TEST(ValueListTest, CapacityNeverShrinks) {
  ValueList<int> list(4);
  list.Add(7);
  list.Add(8);
  // Requests up to the present capacity change nothing, even 0 and 1, which lie below the count of
  // 2.
  for (int value : {0, 1, 2, 4}) {
    list.SetCapacity(value);
    EXPECT_EQ(list.Capacity(), 4);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list[1], 8);
  }
  // A larger request is taken exactly, without rounding 9 up to a doubled size.
  list.SetCapacity(9);
  EXPECT_EQ(list.Capacity(), 9);
  EXPECT_EQ(list[0], 7);
  ValueList<int> fresh;
  fresh.SetCapacity(0);
  EXPECT_EQ(fresh.Capacity(), 0);
}

TEST(ValueListTest, OutOfRangeArgumentsAreRefusedNamingTheParameter) {
  ValueList<int> list(2);
  list.Add(1);
  EXPECT_EQ(ParamOf([] { ValueList<int> bad(-1); }), "capacity");
  EXPECT_EQ(ParamOf([&] { list.SetCapacity(-1); }), "value");
  EXPECT_EQ(ParamOf([&] { (void)list[1]; }), "index");
  EXPECT_EQ(ParamOf([&] { (void)list[-1]; }), "index");
  // Insert accepts an index equal to Count, which appends; with one item 1 is allowed and 2
  // refused. RemoveAt needs an existing item, so it refuses 1 already.
  EXPECT_EQ(ParamOf([&] { list.Insert(2, 5); }), "index");
  EXPECT_EQ(ParamOf([&] { list.RemoveAt(1); }), "index");
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], 1);
  list.Insert(1, 2);
  list.Insert(0, 0);
  EXPECT_EQ(*list.ToArray(), (std::vector<int>{0, 1, 2}));
  int removed = -1;
  list.RemoveAt(2, removed);
  EXPECT_EQ(removed, 2);
  // Removing 0 from {0, 1} leaves one item for the first Pop; the second Pop meets an empty list.
  EXPECT_TRUE(list.Remove(0));
  EXPECT_FALSE(list.Remove(9));
  EXPECT_EQ(list.Pop(), 1);
  EXPECT_THROW(list.Pop(), InvalidOperationException);
  std::vector<int> small(1);
  list.Add(1);
  list.Add(2);
  EXPECT_THROW(list.CopyTo(small, 0), ArgumentException);
  std::vector<int> target(4);
  list.CopyTo(target, 2);
  EXPECT_EQ(target, (std::vector<int>{0, 0, 1, 2}));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // The capacity began at 2 and doubled to 4 at the third item; Clear drops the items but keeps
  // the room.
  EXPECT_EQ(list.Capacity(), 4);
}

TEST(ValueListTest, SizedRangesAreAddedInOneGoOthersItemByItem) {
  ValueList<int> enumerated;
  // A filtered view cannot tell its size, so its five items go in one at a time and the capacity
  // passes 1, 2, 4 and 8.
  auto lazy = std::views::iota(0, 5) | std::views::filter([](int) { return true; });
  enumerated.AddRange(lazy);
  EXPECT_EQ(enumerated.Capacity(), 8);
  ValueList<int> sized;
  sized.AddRange(std::vector<int>{0, 1, 2, 3, 4});
  EXPECT_EQ(sized.Capacity(), 5);
  // An empty range and a null pointer both add nothing.
  sized.AddRange(std::list<int>{});
  sized.AddRange(static_cast<const std::vector<int>*>(nullptr));
  EXPECT_EQ(sized.Count(), 5);
  EXPECT_EQ(enumerated.AsSegment().size(), 5u);
}

TEST(ValueListTest, CopiesShareTheArrayUntilOneGrows) {
  ValueList<int> a(2);
  a.Add(1);
  ValueList<int> b = a;
  // This fits the shared capacity of 2, so no array is replaced; a keeps its count of 1 because
  // the count belongs to the copy.
  b.Add(2);
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(b.Count(), 2);
  // The third item forces b into a new array. Only after that does writing b[0] leave a untouched.
  b.Add(3);
  b[0] = 10;
  EXPECT_EQ(a[0], 1) << "b grew into an array of its own";
  auto e = a.GetEnumerator();
  a.Add(5);
  int seen = 0;
  while (e.MoveNext()) ++seen;
  EXPECT_EQ(seen, 1) << "an enumerator keeps the count it started with";
}

TEST(ValueListTest, AReaderThatSeesACountSeesEveryItemBelowIt) {
  constexpr int kItems = 200000;
  // Room for all items is reserved first, so the array the reader indexes is not replaced under
  // it.
  ValueList<std::shared_ptr<const int>> list(kItems);
  std::atomic<bool> done{false};
  std::atomic<int64_t> missing{0};
  std::thread reader([&] {
    int checked = 0;
    while (!done.load() || checked < list.Count()) {
      // The count is read once per pass, and the slots below it must already hold their own index.
      // A count raised before its item was stored would show up as a null or wrong entry.
      const int count = list.Count();
      for (int i = checked; i < count; ++i)
        if (!list[i] || *list[i] != i) missing.fetch_add(1);
      checked = count;
    }
  });
  for (int i = 0; i < kItems; ++i) list.Add(std::make_shared<const int>(i));
  // Set after the last Add, so the reader goes on until it has checked the final count.
  done = true;
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(list.Capacity(), kItems) << "appending into reserved capacity never replaces the array";
}

TEST(ValueUtilsTest, ExchangeCompareReportsChangesByBitsOrIdentity) {
  uint64_t mask = 5;
  EXPECT_FALSE(ValueUtils::ExchangeCompare(mask, uint64_t(5)));
  EXPECT_TRUE(ValueUtils::ExchangeCompare(mask, uint64_t(7)));
  EXPECT_EQ(mask, 7u);
  auto a = std::make_shared<const int>(1);
  auto b = std::make_shared<const int>(1);
  std::shared_ptr<const int> slot = a;
  // The result tells whether the slot changed: storing the same pointer again is no change.
  EXPECT_FALSE(ValueUtils::ExchangeCompare(slot, a));
  EXPECT_TRUE(ValueUtils::ExchangeCompare(slot, b)) << "equal values, different objects";
  EXPECT_TRUE(ValueUtils::ExchangeCompare(slot, std::shared_ptr<const int>()));
}

TEST(ReadOnlyListExtensionTest, CopiesIntoASpanOrFailsWhenItIsShort) {
  std::vector<int> source{1, 2, 3};
  std::vector<int> target(3);
  ReadOnlyListExtension::CopyTo(source, std::span<int>(target));
  EXPECT_EQ(target, source);
  std::vector<int> shortTarget(2);
  // A short span gives a different exception here than ValueList::CopyTo does.
  EXPECT_THROW(ReadOnlyListExtension::CopyTo(source, std::span<int>(shortTarget)), Quillon::Platform::IndexOutOfRangeException);
}

TEST(StringDictionaryTest, EachEntryKeepsItsOwnCaseRule) {
  StringDictionary<int> keywords;
  int value = -1;
  EXPECT_FALSE(keywords.TryGetValue(u"", value)) << "a new dictionary refuses every key";
  keywords.Add(u"int", StringComparison::OrdinalIgnoreCase, 1);
  keywords.Add(u"uint", StringComparison::Ordinal, 2);
  EXPECT_TRUE(keywords.TryGetValue(u"INT", value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(keywords.TryGetValue(u"UINT", value));
  // The failed lookup reset value from 1 to 0, so an old result does not survive a miss.
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(keywords.ContainsKey(u"uint"));
  EXPECT_THROW(keywords.Add(u"INT", StringComparison::Ordinal, 3), ArgumentException)
      << "the existing entry's ignore-case rule decides";
  EXPECT_FALSE(keywords.TryGetValue(u"integer-longer-than-any", value));

  // Added without a comparison, keys that differ only in case stay separate entries: two keywords
  // and these three make 5.
  keywords.Add(u"Abc", 10);
  keywords.Add(u"aBc", 11);
  keywords.Add(u"abC", 12);
  for (auto [key, expected] : {std::pair{u"Abc", 10}, {u"aBc", 11}, {u"abC", 12}}) {
    EXPECT_TRUE(keywords.TryGetValue(key, value));
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(keywords.Count(), 5);
  // Set replaces the value of an existing key and leaves the count at 5; for an unknown key it
  // adds an entry.
  keywords.Set(u"Abc", 20);
  EXPECT_EQ(keywords.Count(), 5);
  keywords.TryGetValue(u"Abc", value);
  EXPECT_EQ(value, 20);
  keywords.Set(u"new", 30);
  EXPECT_EQ(keywords.Count(), 6);
  EXPECT_EQ(keywords.Entries().size(), 6u);
  std::vector<std::pair<std::u16string, int>> target(6);
  keywords.CopyTo(target, 0);
  // The order of entries is left open; a key in the last of the six slots shows that the copy
  // reached the end.
  EXPECT_FALSE(target.back().first.empty());
}

}  // namespace
