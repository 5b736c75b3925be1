/*
 * Exercises the container helpers at their edges: null, empty and lazy inputs, unequal lengths,
 * and results that report whether something changed. Collections passed by pointer may be null,
 * and such a null mostly acts like an empty collection, while a missing predicate, unequal lengths
 * or a negative size throws.
 */
#include "analysis/types/EnumerationUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <ranges>
#include <string>
#include <unordered_map>

namespace {

using Quillon::PHP::ControlFlow::EnumerationUtils;
using Quillon::Platform::ArgumentException;
using Quillon::Platform::ArgumentNullException;
using Map = std::unordered_map<std::string, int>;

TEST(EnumerationUtilsTest, EmptinessIsOnlyClaimedWhenItIsCertain) {
  // The cast gives the null pointer an element type, which a bare nullptr could not supply to the
  // template.
  EXPECT_TRUE(EnumerationUtils::IsEmptyForSure(static_cast<const std::vector<int>*>(nullptr)));
  EXPECT_TRUE(EnumerationUtils::IsEmptyForSure(std::vector<int>{}));
  auto lazyEmpty = std::views::iota(0, 0) | std::views::filter([](int) { return true; });
  // The filtered range is empty, but that can't be known without iterating it. False therefore
  // means "not certain", not "has elements".
  EXPECT_FALSE(EnumerationUtils::IsEmptyForSure(lazyEmpty));
  EXPECT_FALSE(EnumerationUtils::IsEmptyForSure(std::vector<int>{1}));
}

TEST(EnumerationUtilsTest, ArraysAreMappedClonedAndMixed) {
  std::vector<int> values{1, 2, 3};
  EXPECT_EQ(EnumerationUtils::SelectToArray(values, [](int v) { return v * 2; }), (std::vector<int>{2, 4, 6}));
  // The extra argument is handed to the function with every element: 1 + 10 = 11, and so on.
  EXPECT_EQ(EnumerationUtils::SelectToArray(values, [](int v, int k) { return v + k; }, 10), (std::vector<int>{11, 12, 13}));
  auto lazy = std::views::iota(0, 3) | std::views::filter([](int) { return true; });
  EXPECT_EQ(EnumerationUtils::SelectToArray(lazy, [](int v) { return std::to_string(v); }),
            (std::vector<std::string>{"0", "1", "2"}));
  // A capacity of zero shows that an empty input allocates nothing.
  EXPECT_EQ(EnumerationUtils::SelectToArray(std::vector<int>{}, [](int v) { return v; }).capacity(), 0u);
  EXPECT_TRUE(EnumerationUtils::SelectToArray(static_cast<const std::vector<int>*>(nullptr), [](int v) { return v; }).empty());

  EXPECT_EQ(EnumerationUtils::CloneArray(values), values);
  // The clone lives until the end of the expression, so its storage can't coincide with that of
  // the source unless the two are shared.
  EXPECT_NE(EnumerationUtils::CloneArray(values).data(), values.data());
  // Unequal lengths throw; the longer array is not cut to fit.
  EXPECT_THROW(EnumerationUtils::MixArrays(std::vector<int>{1, 2}, std::vector<int>{1, 2, 3}, std::plus<>()), ArgumentException);
  EXPECT_TRUE(EnumerationUtils::MixArrays(std::vector<int>{}, std::vector<int>{}, std::plus<>()).empty());
  EXPECT_EQ(EnumerationUtils::MixArrays(std::vector<int>{1, 2}, std::vector<int>{10, 20}, std::plus<>()),
            (std::vector<int>{11, 22}));
  EXPECT_THROW(EnumerationUtils::NewArray<int>(-1), ArgumentException);
  EXPECT_EQ(EnumerationUtils::NewArray<int>(2).size(), 2u);

  std::vector<uint64_t> masks{1, ~0ull};
  EXPECT_TRUE(EnumerationUtils::Equals<uint64_t>(masks, std::vector<uint64_t>{1, ~0ull}));
  EXPECT_FALSE(EnumerationUtils::Equals<uint64_t>(masks, std::vector<uint64_t>{1}));
  auto shared = std::make_shared<int>(4);
  // The two arrays hold different pointers to equal integers, so equality here has to come from
  // the pointed-to values.
  std::vector<std::shared_ptr<int>> a{shared}, b{std::make_shared<int>(4)};
  EXPECT_TRUE(EnumerationUtils::ArrayValueEquals(&a, &b));
  EXPECT_FALSE(EnumerationUtils::ArrayValueEquals(&a, static_cast<decltype(&b)>(nullptr)));
}

TEST(EnumerationUtilsTest, SearchesFromEitherEnd) {
  std::vector<int> values{3, 4, 5};
  EXPECT_EQ(EnumerationUtils::IndexOf(values, [](int v) { return v > 3; }), 1);
  EXPECT_EQ(EnumerationUtils::IndexOf(values, [](int v) { return v > 9; }), -1);
  EXPECT_EQ(EnumerationUtils::FirstOrDefault(values), 3);
  EXPECT_EQ(EnumerationUtils::LastOrDefault(values), 5);
  // An empty input gives the type's default, which a caller can't tell from a real last element of
  // 0.
  EXPECT_EQ(EnumerationUtils::LastOrDefault(std::vector<int>{}), 0);
  std::function<bool(const int&)> any = [](const int&) { return true; };
  EXPECT_EQ(EnumerationUtils::LastOrDefault<int>(values, any), 5);
  // The missing predicate is reported as an argument error, before it could be called as an empty
  // std::function.
  EXPECT_THROW(EnumerationUtils::LastOrDefault<int>(values, nullptr), ArgumentNullException);
  std::vector<int> list{1};
  EnumerationUtils::AddRange(list, values);
  EXPECT_EQ(list.size(), 4u);
}

TEST(EnumerationUtilsTest, DictionariesCompareIntersectAndCopy) {
  Map empty;
  // Null and empty count as equal dictionaries.
  EXPECT_TRUE(EnumerationUtils::DictionaryEquals<Map>(nullptr, &empty));
  Map x{{"a", 1}, {"b", 2}}, y{{"a", 1}, {"b", 3}};
  EXPECT_FALSE(EnumerationUtils::DictionaryEquals(&x, &y));
  y["b"] = 2;
  EXPECT_TRUE(EnumerationUtils::DictionaryEquals(&x, &y));

  Map target{{"a", 1}, {"b", 2}};
  Map other{{"b", 0}, {"c", 0}};
  // Only the keys of the other map matter: "a" goes, and "b" keeps its own 2 although the other
  // map has 0. The result says whether anything was removed.
  EXPECT_TRUE(EnumerationUtils::IntersectWith(target, &other));
  EXPECT_EQ(target, (Map{{"b", 2}}));
  Map same{{"a", 9}, {"b", 9}};
  Map kept{{"a", 1}, {"b", 2}};
  EXPECT_FALSE(EnumerationUtils::IntersectWith(kept, &same));
  EXPECT_EQ(kept.size(), 2u);
  // Null acts as an empty map, so everything is removed and a change is reported. Repeating the
  // call on the emptied map below reports none.
  EXPECT_TRUE(EnumerationUtils::IntersectWith(kept, static_cast<const Map*>(nullptr)));
  EXPECT_TRUE(kept.empty());
  EXPECT_FALSE(EnumerationUtils::IntersectWith(kept, &same));

  std::unique_ptr<Map> copy = std::make_unique<Map>(x);
  // Copying from an empty map clears the destination but keeps the object, while a null
  // destination, as below, gets a new map.
  EnumerationUtils::CreateOrCopyFrom(copy, &empty);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->empty());
  std::unique_ptr<Map> made;
  EnumerationUtils::CreateOrCopyFrom(made, &x);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(*made, x);
  EnumerationUtils::CreateOrCopyFrom(copy, &y);
  EXPECT_EQ(*copy, y);
}

}  // namespace
