#pragma once
// The blocks a flow walk still has to visit, each at most once at a time,
// taken in reverse post-order of the graph: a block comes after the blocks
// that lead to it (loops aside), and a loop's body before what follows the
// loop. In arrival order a loop's second round would send a second wave of
// states down all the code after it, and each later loop one more; in this
// order the code after a loop is walked once the loop has settled.
//
// A block the graph's edges do not lead to (one an edge made during the walk
// points to) comes after all others, in the order it arrives.
//
// The order and the waiting flag live in the blocks themselves; the graph's
// counter tells this walk's orders from an earlier walk's. A graph is walked
// by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillon::PHP::ControlFlow::Graph {
class Block;
class ControlFlowGraph;
}  // namespace Quillon::PHP::ControlFlow::Graph

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

class BlockWorklist {
 public:
  // Orders the graph's blocks; what waited before is dropped.
  void Reset(Graph::ControlFlowGraph& graph);
  // False when the block is waiting already. The block is one of the graph's
  // given to Reset.
  bool Enqueue(Graph::Block* block);
  bool TryDequeue(Graph::Block*& block);
  bool Empty() const { return waiting_ == 0; }
  void Clear();

 private:
  // Whether the running walk has given the block an order.
  bool Ordered(const Graph::Block& block) const;

  Graph::ControlFlowGraph* graph_ = nullptr;
  uint32_t first_ = 0;  // the first order of this walk
  // The orders of one walk are consecutive from first_: the blocks by their
  // order counted from first_, and a bit per order for the waiting ones, so
  // that taking the least is a scan from the lowest word that may hold a bit.
  std::vector<Graph::Block*> byOrder_;
  std::vector<uint64_t> waitingBits_;
  size_t lowestWord_ = 0;
  size_t waiting_ = 0;
  // Room for Reset's depth-first search: the blocks met but not finished,
  // each with the number of its targets not yet taken.
  std::vector<std::pair<Graph::Block*, uint32_t>> stack_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
