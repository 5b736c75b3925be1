#include "analysis/flow/BlockWorklist.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "analysis/flow/ControlFlowGraph.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using Graph::Block;

namespace {
// The order of a block the depth-first search has met but not yet finished.
constexpr uint32_t kMet = std::numeric_limits<uint32_t>::max();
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
  auto push = [&](Block* block) {
    if (block == nullptr || Ordered(*block)) return;
    block->SetWalkOrder(kMet, false);
    stack_.emplace_back(block, 0);
  };
  push(graph.Start());
  while (!stack_.empty()) {
    auto& [block, done] = stack_.back();
    Graph::Edge* edge = block->NextEdge();
    const uint32_t count = edge != nullptr ? static_cast<uint32_t>(edge->TargetCount()) : 0;
    if (done < count) {
      Block* target = edge->TargetAt(count - 1 - done);
      ++done;
      push(target);
      continue;
    }
    postOrder_.push_back(block);
    stack_.pop_back();
  }
  uint32_t& next = graph.WalkOrderCounter();
  for (auto it = postOrder_.rbegin(); it != postOrder_.rend(); ++it) (*it)->SetWalkOrder(next++, false);
  postOrder_.clear();
}

bool BlockWorklist::Enqueue(Block* block) {
  if (!Ordered(*block)) {
    block->SetWalkOrder(graph_->WalkOrderCounter()++, false);
  } else if (block->WalkWaiting()) {
    return false;
  }
  block->SetWalkWaiting(true);
  heap_.emplace_back(block->WalkOrder(), block);
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  return true;
}

bool BlockWorklist::TryDequeue(Block*& block) {
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
  block = heap_.back().second;
  heap_.pop_back();
  block->SetWalkWaiting(false);
  return true;
}

void BlockWorklist::Clear() {
  graph_ = nullptr;
  first_ = 0;
  heap_.clear();
  stack_.clear();
  postOrder_.clear();
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
