// The block that holds a member array's nodes and, in its tail, the array's
// own bookkeeping, all in the allocation of its control block: every node
// and the tail lie inside the allocation and aligned, a holder in the tail
// that keeps the block ends its hold without freeing the block under a
// node still held elsewhere, and each node is destroyed exactly once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "model/ast/NodeBlock.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::Ast::NodeBlock;
using PHP::Nodes::Ast::NodeRun;

int g_live = 0;

// Two node classes of different sizes, each counting its instances.
struct Small {
  explicit Small(int value) : Value(value) { ++g_live; }
  ~Small() { --g_live; }
  int Value;
};
struct Large {
  explicit Large(int value) : Value(value) {
    if (value < 0) throw std::invalid_argument("negative");
    ++g_live;
  }
  ~Large() { --g_live; }
  alignas(16) char Bytes[40] = {};
  int Value;
};

// The bookkeeping a holder keeps in the tail: the block's owner (a hold on
// the block itself) and one pointer per node.
struct Holder {
  std::shared_ptr<const void> Owner;
  size_t Count = 0;
  const void** Items() { return reinterpret_cast<const void**>(this + 1); }
  static void Destroy(Holder* holder) {
    std::shared_ptr<const void> owner = std::move(holder->Owner);
    holder->~Holder();
  }
};

bool Aligned(const void* p, size_t align) { return reinterpret_cast<uintptr_t>(p) % align == 0; }

TEST(NodeBlockTest, TailHolderKeepsBlockUntilLastNodeGoes) {
  struct Case {
    size_t smalls;
    size_t larges;
  } cases[] = {{1, 0}, {0, 1}, {3, 2}, {17, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smalls << " small, " << c.larges << " large");
    g_live = 0;
    std::shared_ptr<const Large> kept;
    {
      auto block = NodeBlock<Small, Large>::Create({c.smalls, c.larges}, {sizeof(Holder), sizeof(const void*)});
      ASSERT_NE(block, nullptr);
      ASSERT_TRUE(Aligned(block->Tail(), __STDCPP_DEFAULT_NEW_ALIGNMENT__));
      for (size_t i = 0; i < c.smalls; ++i) block->Emplace<Small>(static_cast<int>(i));
      for (size_t i = 0; i < c.larges; ++i) block->Emplace<Large>(static_cast<int>(100 + i));
      EXPECT_EQ(g_live, static_cast<int>(c.smalls + c.larges));
      if (c.larges) {
        EXPECT_TRUE(Aligned(block->Items<Large>(), alignof(Large)));
      }

      auto* holder = ::new (block->Tail()) Holder();
      holder->Owner = block;
      for (size_t i = 0; i < c.smalls; ++i) holder->Items()[holder->Count++] = block->Items<Small>() + i;
      for (size_t i = 0; i < c.larges; ++i) holder->Items()[holder->Count++] = block->Items<Large>() + i;
      // Nodes and the tail do not overlap: every value reads back.
      for (size_t i = 0; i < c.smalls; ++i) EXPECT_EQ(block->Items<Small>()[i].Value, static_cast<int>(i));
      for (size_t i = 0; i < c.larges; ++i) EXPECT_EQ(block->Items<Large>()[i].Value, static_cast<int>(100 + i));
      EXPECT_EQ(holder->Count, c.smalls + c.larges);

      if (c.larges) {
        auto run = NodeRun<Large>::Of(block);
        EXPECT_EQ(run.Count, c.larges);
        EXPECT_EQ(run.Tail, block->Tail());
        kept = std::shared_ptr<const Large>(run.Owner, run.First() + (c.larges - 1));
      }
      block.reset();
      // The holder's hold alone keeps the nodes.
      EXPECT_EQ(g_live, static_cast<int>(c.smalls + c.larges));
      Holder::Destroy(holder);
    }
    if (kept) {
      EXPECT_EQ(g_live, static_cast<int>(c.smalls + c.larges));
      EXPECT_EQ(kept->Value, static_cast<int>(100 + c.larges - 1));
      kept.reset();
    }
    EXPECT_EQ(g_live, 0);
  }
}

TEST(NodeBlockTest, ThrowingConstructorLeavesBlockAsItWas) {
  g_live = 0;
  {
    auto block = NodeBlock<Large>::Create({2});
    block->Emplace<Large>(1);
    EXPECT_THROW(block->Emplace<Large>(-1), std::invalid_argument);
    EXPECT_EQ(block->Count<Large>(), 1u);
    block->Emplace<Large>(2);
    EXPECT_THROW(block->Emplace<Large>(3), std::length_error);
    EXPECT_EQ(block->Items<Large>()[1].Value, 2);
  }
  EXPECT_EQ(g_live, 0);
  EXPECT_EQ((NodeBlock<Small, Large>::Create({0, 0})), nullptr);
}

}  // namespace
}  // namespace Quillon::Testing
