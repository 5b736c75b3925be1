/*
 * Checks that a Sequence holds a producer and not its results, so a second enumeration starts from
 * a fresh cursor.
 */
#include "model/contracts/Sequence.h"

#include <gtest/gtest.h>

#include "model/contracts/ITypeRef.h"
#include "model/contracts/TypeContexts.h"

using Quillon::PHP::Nodes::Sequence;

namespace {

TEST(SequenceTest, EveryEnumerationRunsTheProducerAgain) {
  int starts = 0;
  Sequence<int> seq([&starts]() -> Sequence<int>::Cursor {
    ++starts;
    // The cursor copies starts into n when it is made: with n = 1 the first run yields 0, with n =
    // 2 the second yields 0 and 1.
    return [i = 0, n = starts]() mutable -> std::optional<int> {
      if (i >= n) return std::nullopt;
      return i++;
    };
  });
  EXPECT_EQ(seq.ToVector(), (std::vector<int>{0}));
  EXPECT_EQ(seq.ToVector(), (std::vector<int>{0, 1}));
  EXPECT_EQ(starts, 2);
  EXPECT_TRUE(Sequence<int>().ToVector().empty());
  auto fixed = Sequence<std::string>::FromVector({"a", "b"});
  EXPECT_EQ(fixed.ToVector(), fixed.ToVector());
  EXPECT_EQ(fixed.ToVector().size(), 2u);
}

}  // namespace
