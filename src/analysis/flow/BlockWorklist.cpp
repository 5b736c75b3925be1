#include "analysis/flow/BlockWorklist.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "analysis/flow/ControlFlowGraph.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using Graph::Block;

namespace {
// The order of a block the depth-first search has met but not yet finished.
constexpr uint32_t kMet = std::numeric_limits<uint32_t>::max();

// Room for a block ordered after the walk began (an edge made during the
// walk leads to it). Out of line: the common enqueue of an ordered block
// then keeps to a few registers.
[[gnu::noinline]] void MakeRoom(std::vector<Block*>& byOrder, std::vector<uint64_t>& waitingBits, size_t at) {
  if (at >= byOrder.size()) byOrder.resize(at + 1, nullptr);
  const size_t word = at / 64;
  if (word >= waitingBits.size()) waitingBits.resize(word + 1, 0);
}
}  // namespace

bool BlockWorklist::Ordered(const Block& block) const { return block.WalkOrder() >= first_; }

void BlockWorklist::Reset(Graph::ControlFlowGraph& graph) {
  Clear();
  graph_ = &graph;
  first_ = graph.WalkOrderCounter();
  // Orders up to kMet stay free for the blocks of one more walk; a graph is
  // walked a few times only, so this never comes near.
  if (first_ > kMet / 2) throw Platform::InvalidOperationException("Walk orders of the graph are used up.");
  // Depth first from the start, without recursion (a long routine is a deep
  // graph). A block's targets are taken last first, so that the first
  // target (a loop's body, a branch's true side, a try's body) ends last and
  // comes first in the reverse order.
  // The frames and the walk's bounds are kept in locals, so that the loop
  // holds them in registers instead of reloading them after each store to a
  // block. stack_ is only room here: its size is how deep the walk may go.
  const uint32_t first = first_;
  if (stack_.size() < 32) stack_.resize(32);
  std::pair<Block*, uint32_t>* bottom = stack_.data();
  std::pair<Block*, uint32_t>* top = bottom;  // one past the last frame
  std::pair<Block*, uint32_t>* end = bottom + stack_.size();
  auto push = [&](Block* block) {
    if (block == nullptr || block->WalkOrder() >= first) return;
    block->SetWalkOrder(kMet, false);
    if (top == end) [[unlikely]] {
      const size_t depth = static_cast<size_t>(top - bottom);
      stack_.resize(depth * 2);
      bottom = stack_.data();
      top = bottom + depth;
      end = bottom + stack_.size();
    }
    const Graph::Edge* edge = block->NextEdge();
    *top++ = {block, edge != nullptr ? static_cast<uint32_t>(edge->TargetCount()) : 0};
  };
  push(graph.Start());
  while (top != bottom) {
    auto& [block, left] = top[-1];
    if (left > 0) {
      push(block->NextEdge()->TargetAt(--left));
      continue;
    }
    byOrder_.push_back(block);  // post-order for now
    --top;
  }
  std::reverse(byOrder_.begin(), byOrder_.end());
  uint32_t& counter = graph.WalkOrderCounter();
  uint32_t next = counter;
  for (Block* block : byOrder_) block->SetWalkOrder(next++, false);
  counter = next;
  waitingBits_.assign(byOrder_.size() / 64 + 1, 0);
}

bool BlockWorklist::Enqueue(Block* block) {
  if (!Ordered(*block)) {
    block->SetWalkOrder(graph_->WalkOrderCounter()++, false);
  } else if (block->WalkWaiting()) {
    return false;
  }
  block->SetWalkWaiting(true);
  const size_t at = block->WalkOrder() - first_;
  // The bits cover every order of byOrder_ (Reset makes them so, MakeRoom
  // keeps them so), so one test tells whether both have room.
  if (at >= byOrder_.size()) [[unlikely]]
    MakeRoom(byOrder_, waitingBits_, at);
  byOrder_[at] = block;
  const size_t word = at / 64;
  waitingBits_[word] |= uint64_t(1) << (at % 64);
  if (word < lowestWord_) lowestWord_ = word;
  ++waiting_;
  return true;
}

bool BlockWorklist::TryDequeue(Block*& block) {
  if (waiting_ == 0) return false;
  size_t word = lowestWord_;
  while (waitingBits_[word] == 0) ++word;
  uint64_t& bits = waitingBits_[word];
  const size_t at = word * 64 + static_cast<size_t>(std::countr_zero(bits));
  bits &= bits - 1;
  lowestWord_ = word;
  --waiting_;
  block = byOrder_[at];
  block->SetWalkWaiting(false);
  return true;
}

void BlockWorklist::Clear() {
  graph_ = nullptr;
  first_ = 0;
  byOrder_.clear();
  waitingBits_.clear();
  lowestWord_ = 0;
  waiting_ = 0;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
