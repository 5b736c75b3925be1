#include "analysis/flow/BlockWorklist.h"

#include <algorithm>
#include <functional>

#include "analysis/flow/ControlFlowGraph.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using Graph::Block;

void BlockWorklist::Reset(const Graph::ControlFlowGraph& graph) {
  Clear();
  // Depth first from the start, without recursion (a long routine is a deep
  // graph). A block's targets are taken last first, so that the first
  // target (a loop's body, a branch's true side, a try's body) ends last and
  // comes first in the reverse order.
  auto push = [&](Block* block) {
    if (block == nullptr || !slots_.try_emplace(block).second) return;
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
  for (auto it = postOrder_.rbegin(); it != postOrder_.rend(); ++it) slots_[*it].Order = next_++;
  postOrder_.clear();
}

BlockWorklist::Slot& BlockWorklist::SlotOf(Block* block) {
  auto [it, added] = slots_.try_emplace(block);
  if (added) it->second.Order = next_++;
  return it->second;
}

bool BlockWorklist::Enqueue(Block* block) {
  Slot& slot = SlotOf(block);
  if (slot.Waiting) return false;
  slot.Waiting = true;
  heap_.emplace_back(slot.Order, block);
  std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
  return true;
}

bool BlockWorklist::TryDequeue(Block*& block) {
  if (heap_.empty()) return false;
  std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
  block = heap_.back().second;
  heap_.pop_back();
  slots_[block].Waiting = false;
  return true;
}

void BlockWorklist::Clear() {
  slots_.clear();
  heap_.clear();
  stack_.clear();
  postOrder_.clear();
  next_ = 0;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
