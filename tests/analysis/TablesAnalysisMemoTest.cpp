// The memo of a table-aware visitor: its tables live in an arena the thread
// keeps from one memo to the next, so a memo must find only its own entries
// however large the one before it grew, and two memos alive at once (a
// callee analysed inside a walk) must not share their memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "analysis/flow/TablesAnalysisMemo.h"

namespace {

using Quillon::PHP::ControlFlow::Analysis::Visitors::TablesAnalysisMemo;
using Quillon::PHP::Nodes::TypeRef::TypeRefMask;

// Keys 1..count, each with a value of its own for the seed.
void Fill(TablesAnalysisMemo& memo, uint64_t count, uint64_t seed) {
  for (uint64_t i = 1; i <= count; ++i)
    memo.StoredTypes.emplace(TablesAnalysisMemo::StoredTypeKey{nullptr, i},
                             TablesAnalysisMemo::StoredType{nullptr, TypeRefMask(i * 7 + seed)});
}

void ExpectFilled(const TablesAnalysisMemo& memo, uint64_t count, uint64_t seed) {
  ASSERT_EQ(memo.StoredTypes.size(), count);
  for (uint64_t i = 1; i <= count; ++i) {
    auto found = memo.StoredTypes.find(TablesAnalysisMemo::StoredTypeKey{nullptr, i});
    ASSERT_NE(found, memo.StoredTypes.end()) << "key " << i;
    EXPECT_EQ(found->second.Mask.Mask(), i * 7 + seed) << "key " << i;
  }
}

TEST(TablesAnalysisMemoTest, EachMemoOfAThreadFindsOnlyItsOwnEntries) {
  // Sizes that stay in the first block, grow into more, and grow past what
  // an arena keeps, one after another in both directions.
  const std::vector<uint64_t> sizes = {3, 200, 6000, 40, 6000, 6000, 1, 900};
  for (size_t round = 0; round < sizes.size(); ++round) {
    SCOPED_TRACE(round);
    auto memo = std::make_unique<TablesAnalysisMemo>();
    EXPECT_TRUE(memo->StoredTypes.empty());
    EXPECT_TRUE(memo->Functions.empty());
    EXPECT_TRUE(memo->Fields.empty());
    EXPECT_TRUE(memo->Methods.empty());
    EXPECT_TRUE(memo->Constants.empty());
    Fill(*memo, sizes[round], round * 1000);
    ExpectFilled(*memo, sizes[round], round * 1000);
  }
}

TEST(TablesAnalysisMemoTest, MemosAliveTogetherKeepApart) {
  // An outer memo, one made inside its life, and one more inside that: each
  // filled a step at a time in turn, as nested walks interleave.
  for (uint64_t count : {50u, 3000u}) {
    SCOPED_TRACE(count);
    std::vector<std::unique_ptr<TablesAnalysisMemo>> memos;
    for (int i = 0; i < 3; ++i) memos.push_back(std::make_unique<TablesAnalysisMemo>());
    for (uint64_t i = 1; i <= count; ++i)
      for (size_t m = 0; m < memos.size(); ++m)
        memos[m]->StoredTypes.emplace(TablesAnalysisMemo::StoredTypeKey{nullptr, i},
                                      TablesAnalysisMemo::StoredType{nullptr, TypeRefMask(i * 7 + m * 100000)});
    for (size_t m = 0; m < memos.size(); ++m) ExpectFilled(*memos[m], count, m * 100000);
    // The inner ones go first; the outer one still holds all it had.
    memos.pop_back();
    memos.pop_back();
    auto after = std::make_unique<TablesAnalysisMemo>();
    Fill(*after, count, 55);
    ExpectFilled(*memos[0], count, 0);
    ExpectFilled(*after, count, 55);
  }
}

}  // namespace
