#pragma once
// Finds the blocks of a routine that no path from the start reaches, and how
// the routine can end: normally, by an exception or exit, by falling off its
// end, and through which return statements.
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "analysis/flow/GraphVisitor.h"

namespace Quillon::PHP::Syntax::Ast {
class JumpStmt;
}

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

class UnreachableBlockVisitor final : public Graph::GraphVisitor {
 public:
  // How the walk reached a block (the bits of its tag for this walk).
  enum ReachFlags : int32_t { Ordinary = 1, CompletingReturn = 2, CompletingException = 4 };

  // The context in which a finally block is being completed.
  struct FlowContext {
    Graph::LeaveTryEdge* LeaveEdge;
    bool IsReturn;
  };

  struct Result {
    std::unordered_set<Graph::Block*> UnreachableBlocks;
    bool ExitUnreachable = false;
    bool ExceptionExitReachable = false;
    bool FallsThrough = false;
    // The walk stopped at one of its bounds; the results are partial.
    bool Incomplete = false;
    std::vector<Syntax::Ast::JumpStmt*> Returns;
  };

  // Nesting of edges along one path, and of finally blocks being completed,
  // beyond which the walk stops and reports itself incomplete.
  static constexpr int32_t MaxDepth = 10240;
  static constexpr int32_t MaxContexts = 64;

  // A missing graph is an argument-null error ("cfg"). Where the build's own
  // reckoning holds (see ControlFlowGraph::BuildReachability) it is read
  // instead of walking: the same answer, without the walk.
  static Result CollectUnreachableBlocks(Graph::ControlFlowGraph* graph);
  // The answer of a walk run by VisitCFG.
  Result TakeResult() { return std::move(result_); }

  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  void VisitCFGBlockInternal(Graph::Block& block) override;
  void VisitCFGConditionalEdge(Graph::ConditionalEdge& edge) override;
  void VisitCFGCaseBlock(Graph::CaseBlock& block) override;
  void VisitCFGSwitchEdge(Graph::SwitchEdge& edge) override;
  void VisitCFGForeachEnumereeEdge(Graph::ForeachEnumereeEdge& edge) override;
  void VisitCFGTryCatchEdge(Graph::TryCatchEdge& edge) override;
  void VisitCFGLeaveTryEdge(Graph::LeaveTryEdge& edge) override;
  UnreachableBlockVisitor();
  ~UnreachableBlockVisitor() override;
  // Gives the context stack back (once; later calls do nothing).
  void Dispose();

 private:
  void VisitForThrows(Syntax::Ast::LangElement* element);
  // The context stack as a tree of pushes: every path keeps its own stack,
  // named by the index of its top.
  struct ContextNode {
    uint32_t Parent;
    int32_t Size;
    Graph::LeaveTryEdge* LeaveEdge;  // the topmost leave edge of the stack
    bool IsReturn;                   // some context of the stack has the return marker
  };
  uint32_t ContextIndex() const { return static_cast<uint32_t>(FrameState()); }
  uint32_t Depth() const { return static_cast<uint32_t>(FrameState() >> 32); }
  void SetFrame(uint32_t context, uint32_t depth) { SetFrameState(uint64_t{depth} << 32 | context); }
  int32_t ContextFlags(uint32_t context) const;
  // False (and Incomplete) when the stack is full.
  bool Push(FlowContext context, uint32_t& index);
  void HandleEdge(Graph::Block& block);
  void HandleExit(Graph::Block& block, Graph::SimpleEdge& edge);
  void MarkUnreachable(Graph::Block* block);
  // From the build's reckoning, without a visitor; false (and `result`
  // untouched) when it does not hold for this graph.
  static bool TryCollectFromBuild(Graph::ControlFlowGraph& graph, Result& result);
  // Puts the returns the build listed in the order the walk meets them.
  static void OrderReturnsAsWalked(Graph::ControlFlowGraph& graph, Result& result);
  // Reached: by the walk whose tag is `walk`, or by the build when none.
  static void SkipEmptyAndReachableBlocks(Graph::ControlFlowGraph& graph, Result& result,
                                          const Graph::FlagsTag<int32_t>* walk);
  int32_t FlagsOf(const Graph::Block& block) const { return tag_.GetFlagsFromTag(block); }

  Graph::ControlFlowGraph* graph_ = nullptr;
  struct SpareStack {
    std::vector<ContextNode> Contexts;
    bool InUse = false;
  };
  static SpareStack& Spare();
  std::vector<ContextNode> contexts_;
  bool ownsSpareContexts_ = false;
  Graph::FlagsTag<int32_t> tag_;
  Result result_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
