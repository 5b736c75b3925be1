/*
 * Exercises the conversion, iteration, comparison and joining helpers for sequences, mostly on
 * small int vectors. Several checks compare addresses, buffer pointers or capacity instead of
 * contents, because equal contents alone cannot tell a reused array from a copy. Missing input is
 * passed as a typed null pointer or an empty optional, and the expected result differs by helper:
 * an empty array, inequality with an empty array, or an exception naming the parameter. Each test
 * builds its own data, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "text/CollectionUtils.h"

using namespace Quillon::PHP::Syntax;
using Quillon::Platform::ArgumentNullException;

namespace {
struct Node {
  // The virtual destructor makes Node polymorphic, which a checked downcast to Statement needs in
  // order to tell it from Expression at run time.
  virtual ~Node() = default;
};
struct Statement : Node {};
struct Expression : Node {};

struct Name {
  std::string Text;
  bool operator==(const Name& other) const { return Text == other.Text; }
};

// A bare nullptr carries no element type, so template deduction needs this typed null.
const std::vector<int>* NoInts = nullptr;
}  // namespace

TEST(ListUtils, AsArrayTakesArraysAsTheyAreAndCopiesOtherSequences) {
  std::vector<int> array{1, 2, 3};
  EXPECT_EQ(&ListUtils::AsArray(array), &array);
  EXPECT_EQ(&ListUtils::AsArray(&array), &array);

  std::vector<int> moved{4, 5};
  // Read before the move: finding the same pointer in the result shows that the buffer was handed
  // over, not copied.
  const int* storage = moved.data();
  std::vector<int> taken = ListUtils::AsArray(std::move(moved));
  EXPECT_EQ(taken.data(), storage);

  std::list<int> list{7, 8, 9};
  EXPECT_EQ(ListUtils::AsArray(list), (std::vector<int>{7, 8, 9}));
  std::set<int> set{3, 1};
  EXPECT_EQ(ListUtils::AsArray(&set), (std::vector<int>{1, 3}));
  // A filter view has no size() and can be iterated only when non-const, so the elements must be
  // gathered without a count known up front.
  auto odd = std::views::iota(0, 6) | std::views::filter([](int i) { return i % 2 == 1; });
  EXPECT_EQ(ListUtils::AsArray(odd), (std::vector<int>{1, 3, 5}));

  // Missing and empty inputs: the shared empty array, or an array without storage.
  EXPECT_EQ(&ListUtils::AsArray(NoInts), &EmptyArray<int>::Instance());
  EXPECT_EQ(&ListUtils::CastToArray(NoInts), &EmptyArray<int>::Instance());
  const std::list<int>* noList = nullptr;
  EXPECT_TRUE(ListUtils::AsArray(noList).empty());
  std::vector<int> fromEmpty = ListUtils::AsArray(std::list<int>{});
  EXPECT_EQ(fromEmpty.capacity(), 0u);
}

TEST(ListUtils, CastToArrayChecksEveryElement) {
  Statement s1, s2;
  Expression e;
  // The null in the middle must come through the cast as null and keep its position.
  std::vector<Node*> nodes{&s1, nullptr, &s2};
  std::vector<Statement*> statements = ListUtils::CastToArray<Statement*>(nodes);
  EXPECT_EQ(statements, (std::vector<Statement*>{&s1, nullptr, &s2}));

  // One Expression among the elements fails the whole call; it is neither skipped nor turned into
  // null.
  std::vector<Node*> mixed{&s1, &e};
  EXPECT_THROW(ListUtils::CastToArray<Statement*>(mixed), std::bad_cast);

  std::list<std::shared_ptr<Node>> shared{std::make_shared<Statement>()};
  auto sharedStatements = ListUtils::CastToArray<std::shared_ptr<Statement>>(shared);
  ASSERT_EQ(sharedStatements.size(), 1u);
  // Comparing shared pointers compares addresses, so the cast result must point to the same object
  // as the source.
  EXPECT_EQ(sharedStatements[0], shared.front());
  std::list<std::shared_ptr<Node>> sharedMixed{std::make_shared<Expression>()};
  EXPECT_THROW(ListUtils::CastToArray<std::shared_ptr<Statement>>(sharedMixed), std::bad_cast);

  // Already of the target type: the same array.
  EXPECT_EQ(&ListUtils::CastToArray(statements), &statements);
  EXPECT_EQ(ListUtils::CastToArray<Statement*>(std::vector<Node*>{}).capacity(), 0u);
}

TEST(ListUtils, ForeachRereadsTheCountBeforeEveryStep) {
  std::vector<int> appended{1, 2};
  std::vector<int> visited;
  ListUtils::Foreach(appended, [&](int item) {
    visited.push_back(item);
    // Growing the vector may move its storage, which would invalidate iterators held across the
    // callback. The size goes from 2 to 3 during the first step, so 3 is visited as well.
    if (item == 1) appended.push_back(3);
  });
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));

  std::vector<int> cleared{1, 2};
  visited.clear();
  ListUtils::Foreach(cleared, [&](int item) {
    visited.push_back(item);
    // After the first step the size is 0, so the loop ends and 2 is never visited.
    cleared.clear();
  });
  EXPECT_EQ(visited, (std::vector<int>{1}));
}

TEST(CollectionUtils, ForeachStopsAtAFailingActionAndAddOverwrites) {
  std::list<int> sequence{1, 2, 3};
  std::vector<int> visited;
  EXPECT_THROW(CollectionUtils::Foreach(sequence,
                                        [&](int item) {
                                          // Recorded before the throw, so 2 appears in the result
                                          // while 3 does not.
                                          visited.push_back(item);
                                          if (item == 2) throw std::runtime_error("stop");
                                        }),
               std::runtime_error);
  EXPECT_EQ(visited, (std::vector<int>{1, 2}));

  std::unordered_map<std::string, int> target{{"a", 1}, {"b", 2}};
  // "b" replaces the existing 2 with 20, and of the two "c" entries the later one, 30, wins.
  std::vector<std::pair<std::string, int>> source{{"b", 20}, {"c", 3}, {"c", 30}};
  CollectionUtils::Add(target, source);
  EXPECT_EQ(target, (std::unordered_map<std::string, int>{{"a", 1}, {"b", 20}, {"c", 30}}));
}

TEST(ArrayUtils, EqualsComparesElementByElement) {
  std::vector<int> empty1, empty2, ab{1, 2}, ab2{1, 2}, ac{1, 3}, abc{1, 2, 3};
  struct Case {
    const std::vector<int>* x;
    const std::vector<int>* y;
    bool equal;
  } cases[] = {
      {nullptr, nullptr, true}, {nullptr, &empty1, false}, {&empty1, nullptr, false}, {&empty1, &empty2, true},
      {&ab, &ab, true},         {&ab, &ab2, true},         {&ab, &ac, false},       {&ab, &abc, false},
  };
  // Null equals only null, not an empty array, and {1, 2} differs from {1, 2, 3} although it is a
  // prefix of it.
  for (const auto& c : cases) EXPECT_EQ(ArrayUtils::Equals(c.x, c.y), c.equal);

  // Pointer elements: both null is equal, one null is not, else the pointees decide.
  auto n1 = std::make_shared<Name>(Name{"x"});
  // A separate object with the same Text as n1, so equality here cannot come from comparing
  // addresses.
  auto n2 = std::make_shared<Name>(Name{"x"});
  auto n3 = std::make_shared<Name>(Name{"y"});
  using Names = std::vector<std::shared_ptr<Name>>;
  EXPECT_TRUE(ArrayUtils::Equals(Names{nullptr, n1}, Names{nullptr, n2}));
  EXPECT_FALSE(ArrayUtils::Equals(Names{nullptr, n1}, Names{n1, n1}));
  EXPECT_FALSE(ArrayUtils::Equals(Names{n1}, Names{n3}));

  std::optional<std::vector<int>> none, some{std::vector<int>{1, 2}};
  EXPECT_TRUE(ArrayUtils::Equals(none, none));
  EXPECT_FALSE(ArrayUtils::Equals(none, some));
  EXPECT_TRUE(ArrayUtils::Equals(some, std::optional<std::vector<int>>{ab}));
}

TEST(ArrayUtils, ConcatMakesANewArrayAndNamesAMissingArgument) {
  std::vector<int> x{1, 2}, empty;
  std::vector<int> joined = ArrayUtils::Concat(&x, &empty);
  EXPECT_EQ(joined, x);
  // Even with nothing to append, the result has its own buffer, so changing it leaves x untouched.
  EXPECT_NE(joined.data(), x.data());
  EXPECT_EQ(ArrayUtils::Concat(x, std::vector<int>{3}), (std::vector<int>{1, 2, 3}));

  auto paramOf = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const ArgumentNullException& e) {
      return e.ParamName();
    }
    return "";
  };
  // With both arrays missing, the first one is reported.
  EXPECT_EQ(paramOf([&] { ArrayUtils::Concat(NoInts, NoInts); }), "x");
  EXPECT_EQ(paramOf([&] { ArrayUtils::Concat(NoInts, &x); }), "x");
  EXPECT_EQ(paramOf([&] { ArrayUtils::Concat(&x, NoInts); }), "y");

  // Unlike the two-array form, appending a single element treats a missing array as empty.
  EXPECT_EQ(ArrayUtils::Concat(NoInts, 5), (std::vector<int>{5}));
  EXPECT_EQ(ArrayUtils::Concat(&empty, 5), (std::vector<int>{5}));
  EXPECT_EQ(ArrayUtils::Concat(x, 5), (std::vector<int>{1, 2, 5}));
}
