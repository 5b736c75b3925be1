#include "analysis/flow/UnreachableBlockVisitor.h"

#include <algorithm>
#include <cstdint>
#include <typeinfo>

#include "analysis/flow/ExpressionValue.h"
#include "platform/Exceptions.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Graph;
using Syntax::Ast::JumpStmt;

UnreachableBlockVisitor::Result UnreachableBlockVisitor::CollectUnreachableBlocks(ControlFlowGraph* graph) {
  if (!graph) throw Platform::ArgumentNullException("cfg");
  Result result;
  // The build's answer needs no visitor (nor its stacks).
  if (TryCollectFromBuild(*graph, result)) return result;
  UnreachableBlockVisitor visitor;
  visitor.VisitCFG(*graph);
  result = std::move(visitor.result_);
  visitor.Dispose();
  return result;
}

namespace {
// The statement as a return (or other jump); the class is final, so its
// identity is its type's.
JumpStmt* AsJump(Syntax::Ast::Statement* statement) {
  return statement && &typeid(*statement) == &typeid(JumpStmt) ? static_cast<JumpStmt*>(statement) : nullptr;
}

// Most often every detached block is reached, or is the empty block after a
// return or break that leads straight into reached code or an exit: then no
// block is left unreachable. Told apart from the full search, so that the
// common case is a short loop.
template <class Reached>
bool NoDetachedBlockLeft(const ControlFlowGraph& graph, Reached reached) {
  for (Block* b : graph.DetachedBlocks()) {
    if (reached(*b)) continue;
    SimpleEdge* simple = b->IsEmptyPlain() && b->NextEdge() ? b->NextEdge()->AsSimpleEdge() : nullptr;
    Block* target = simple ? simple->Target() : nullptr;
    if (!target || target == b || !(reached(*target) || target->BlockKind() == Block::Kind::Exit)) return false;
  }
  return true;
}

// A context stack that grew past this is let go rather than kept.
constexpr size_t KeptContexts = 4096;
}  // namespace

// The thread's spare context stack, taken by one walk at a time (a walk
// inside another gets a stack of its own).
UnreachableBlockVisitor::SpareStack& UnreachableBlockVisitor::Spare() {
  thread_local SpareStack spare;
  return spare;
}

UnreachableBlockVisitor::UnreachableBlockVisitor() {
  SpareStack& spare = Spare();
  if (spare.InUse) return;
  spare.InUse = true;
  ownsSpareContexts_ = true;
  contexts_.swap(spare.Contexts);
}

UnreachableBlockVisitor::~UnreachableBlockVisitor() { Dispose(); }

void UnreachableBlockVisitor::Dispose() {
  if (!ownsSpareContexts_) return;
  ownsSpareContexts_ = false;
  SpareStack& spare = Spare();
  contexts_.clear();
  if (contexts_.capacity() <= KeptContexts) contexts_.swap(spare.Contexts);
  spare.InUse = false;
}

void UnreachableBlockVisitor::VisitCFG(ControlFlowGraph& graph) {
  graph_ = &graph;
  tag_ = FlagsTag<int32_t>::Allocate(graph, 3);
  contexts_.clear();
  contexts_.push_back({0, 0, nullptr, false});
  SetFrame(0, 0);
  GraphVisitor::VisitCFG(graph);
  result_.ExitUnreachable = FlagsOf(*graph.Exit()) == 0;
  result_.ExceptionExitReachable = FlagsOf(*graph.ExceptionExit()) != 0;
  if (!result_.UnreachableBlocks.empty() || !graph.DetachedBlocks().empty())
    SkipEmptyAndReachableBlocks(graph, result_, &tag_);
}

// Without goto and finally, with no condition known and no throw inside an
// expression, the walk reaches exactly the blocks the builder marked, and
// leaves to Exit from exactly the reached blocks whose edge goes there. Every
// block is then met at most once on a path, so the depth bound is not met
// either while the graph has fewer blocks than it. The walk lists the returns
// in the order it meets them, which the build does not know: with two or more
// returns that order is found by a plain depth-first pass over the blocks.
bool UnreachableBlockVisitor::TryCollectFromBuild(ControlFlowGraph& graph, Result& result) {
  const ControlFlowGraph::BuildReach* reach = graph.BuildReachability();
  if (!reach || graph.MayThrowInExpressions() || reach->BlockCount + 2 >= static_cast<size_t>(MaxDepth))
    return false;
  // The conditions are nodes of the tree, read long ago: fetched a few ahead,
  // their misses overlap. A node's slot starts anywhere in a line, and its
  // kind (an operator's, say) lies past its head: the next line comes too.
  const auto& conditions = reach->Conditions;
  constexpr size_t Ahead = 4;
  auto prefetch = [](const void* node) {
    __builtin_prefetch(node);
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(node) + 40));
  };
  for (size_t i = 0; i < conditions.size() && i < Ahead; ++i) prefetch(conditions[i]->Condition());
  for (size_t i = 0; i < conditions.size(); ++i) {
    if (i + Ahead < conditions.size()) prefetch(conditions[i + Ahead]->Condition());
    Helpers::ValueRef value;
    if (Helpers::ExpressionValue::TryGetValue(conditions[i]->Condition(), value) &&
        Helpers::ExpressionValue::ObjectToBool(value)) {
      return false;
    }
  }
  // One allocation for the returns, however many.
  if (!reach->ExitLinks.empty()) result.Returns.reserve(reach->ExitLinks.size());
  for (Block* block : reach->ExitLinks) {
    auto* jump = block->Statements().empty() ? nullptr : AsJump(block->Statements().back());
    if (jump) result.Returns.push_back(jump);
    else result.FallsThrough = true;
  }
  if (result.Returns.size() > 1) OrderReturnsAsWalked(graph, result);
  result.ExitUnreachable = !graph.Exit()->ReachedInBuild();
  result.ExceptionExitReachable = graph.ExceptionExit()->ReachedInBuild();
  if (!graph.DetachedBlocks().empty() && !NoDetachedBlockLeft(graph, [](const Block& b) { return b.ReachedInBuild(); }))
    SkipEmptyAndReachableBlocks(graph, result, nullptr);
  return true;
}

// The blocks in the order of the walk: each taken once, where it is first
// met, the targets of its edge in the order the walk takes them (the walk
// without a finally, a known condition or a throw inside an expression). A
// block leaving to Exit by a return lists that return.
void UnreachableBlockVisitor::OrderReturnsAsWalked(ControlFlowGraph& graph, Result& result) {
  const size_t count = result.Returns.size();
  result.Returns.clear();
  const FlagsTag<int32_t> seen = FlagsTag<int32_t>::Allocate(graph, 1);
  thread_local std::vector<Block*> stack;
  stack.clear();
  stack.push_back(graph.Start());
  Block* const exit = graph.Exit();
  while (!stack.empty() && result.Returns.size() < count) {
    Block* block = stack.back();
    stack.pop_back();
    if (seen.GetFlagsFromTag(*block) != 0) continue;
    seen.SetFlags(*block, 1);
    Edge* edge = block->NextEdge();
    if (!edge) continue;
    switch (edge->EdgeKind()) {
      case Edge::Kind::Simple:
      case Edge::Kind::LeaveTry:
      case Edge::Kind::ForeachEnumeree: {
        Block* target = static_cast<SimpleEdge*>(edge)->Target();
        if (target != exit) {
          if (target) stack.push_back(target);
        } else if (!block->Statements().empty()) {
          if (auto* jump = AsJump(block->Statements().back())) result.Returns.push_back(jump);
        }
        break;
      }
      case Edge::Kind::Conditional: {
        // Taken last in, first out: the first target goes on last.
        auto* conditional = static_cast<ConditionalEdge*>(edge);
        if (Block* target = conditional->FalseTarget()) stack.push_back(target);
        if (Block* target = conditional->TrueTarget()) stack.push_back(target);
        break;
      }
      default:
        for (size_t i = edge->TargetCount(); i-- > 0;) {
          if (Block* target = edge->TargetAt(i)) stack.push_back(target);
        }
        break;
    }
  }
  constexpr size_t KeptEntries = 4096;
  if (stack.capacity() > KeptEntries) std::vector<Block*>().swap(stack);
}

int32_t UnreachableBlockVisitor::ContextFlags(uint32_t context) const {
  const ContextNode& c = contexts_[context];
  if (!c.LeaveEdge) return c.IsReturn ? CompletingReturn : Ordinary;
  int32_t flags = c.LeaveEdge->Target() == graph_->ExceptionExit() ? CompletingException : 0;
  if (c.IsReturn) flags |= CompletingReturn;
  return flags ? flags : Ordinary;
}

bool UnreachableBlockVisitor::Push(FlowContext context, uint32_t& index) {
  const ContextNode& top = contexts_[ContextIndex()];
  if (top.Size >= MaxContexts) {
    result_.Incomplete = true;
    return false;
  }
  ContextNode node{ContextIndex(), top.Size + 1, context.LeaveEdge ? context.LeaveEdge : top.LeaveEdge,
                   context.IsReturn || top.IsReturn};
  index = static_cast<uint32_t>(contexts_.size());
  contexts_.push_back(node);
  return true;
}

// A block is handled again only when the walk brings a flag it has not had.
void UnreachableBlockVisitor::VisitCFGBlockInternal(Block& block) {
  const int32_t wanted = ContextFlags(ContextIndex());
  const int32_t had = FlagsOf(block);
  if ((had & wanted) == wanted) return;
  tag_.SetFlags(block, had | wanted);
  HandleEdge(block);
}

void UnreachableBlockVisitor::HandleEdge(Block& block) {
  Edge* edge = block.NextEdge();
  if (!edge) return;
  const uint64_t saved = FrameState();
  const uint32_t depth = Depth() + 1;
  if (depth >= static_cast<uint32_t>(MaxDepth)) {
    result_.Incomplete = true;
    return;
  }
  SetFrame(ContextIndex(), depth);
  SimpleEdge* simple = edge->AsSimpleEdge();
  if (simple && simple->Target() == graph_->Exit()) HandleExit(block, *simple);
  // What VisitCFGSimpleEdge does, without the call through the edge.
  else if (edge->EdgeKind() == Edge::Kind::Simple) VisitBlock(simple->Target());
  else edge->Visit(*this);
  SetFrameState(saved);
}

void UnreachableBlockVisitor::HandleExit(Block& block, SimpleEdge& edge) {
  bool isReturn = false;
  if (!block.Statements().empty()) {
    if (auto* jump = FastCast<JumpStmt>(block.Statements().back())) {
      result_.Returns.push_back(jump);
      isReturn = true;
    }
  }
  if (!isReturn && !contexts_[ContextIndex()].IsReturn) result_.FallsThrough = true;
  uint32_t context;
  if (!Push({nullptr, isReturn}, context)) return;
  const uint64_t saved = FrameState();
  SetFrame(context, Depth());
  edge.Visit(*this);
  SetFrameState(saved);
}

void UnreachableBlockVisitor::MarkUnreachable(Block* block) {
  if (block && FlagsOf(*block) == 0) result_.UnreachableBlocks.insert(block);
}

void UnreachableBlockVisitor::VisitCFGConditionalEdge(ConditionalEdge& edge) {
  Helpers::ValueRef value;
  if (Helpers::ExpressionValue::TryGetValue(edge.Condition(), value)) {
    if (std::optional<bool> truth = Helpers::ExpressionValue::ObjectToBool(value)) {
      VisitBlock(*truth ? edge.TrueTarget() : edge.FalseTarget());
      MarkUnreachable(*truth ? edge.FalseTarget() : edge.TrueTarget());
      return;
    }
  }
  VisitForThrows(edge.Condition());
  VisitBlock(edge.TrueTarget());
  VisitBlock(edge.FalseTarget());
}

// The expressions on edges matter to this walk only for a `throw` inside them.
void UnreachableBlockVisitor::VisitForThrows(Syntax::Ast::LangElement* element) {
  if (graph_->MayThrowInExpressions()) VisitElement(element);
}

void UnreachableBlockVisitor::VisitCFGCaseBlock(CaseBlock& block) {
  VisitForThrows(block.CaseLabel());
  VisitCFGBlockInternal(block);
}

void UnreachableBlockVisitor::VisitCFGSwitchEdge(SwitchEdge& edge) {
  VisitForThrows(edge.SwitchValue());
  for (CaseBlock* c : edge.CaseBlocks()) VisitCaseBlockOf(c);
}

void UnreachableBlockVisitor::VisitCFGForeachEnumereeEdge(ForeachEnumereeEdge& edge) {
  VisitForThrows(edge.Enumeree());
  VisitBlock(edge.Target());
}

// The finally block is entered only by leaving the try statement.
void UnreachableBlockVisitor::VisitCFGTryCatchEdge(TryCatchEdge& edge) {
  VisitBlock(edge.BodyBlock());
  for (CatchBlock* c : edge.CatchBlocks()) VisitCatchBlockOf(c);
}

void UnreachableBlockVisitor::VisitCFGLeaveTryEdge(LeaveTryEdge& edge) {
  if (edge.FromRegion() == LeaveTryEdge::FinallyBody) {
    // Go on where the try statement was being left for (Exit for a return, the
    // exception exit for a throw), else after the try statement.
    LeaveTryEdge* leaving = contexts_[ContextIndex()].LeaveEdge;
    VisitBlock(leaving ? leaving->Target() : edge.Target());
    return;
  }
  if (Block* finallyBlock = edge.TryScope()->FinallyBlock()) {
    uint32_t context;
    if (!Push({&edge, false}, context)) return;
    const uint64_t saved = FrameState();
    SetFrame(context, Depth());
    VisitBlock(finallyBlock);
    SetFrameState(saved);
    return;
  }
  VisitBlock(edge.Target());
}

// An unreachable block without code stands for the first blocks with code that
// it leads into, and only blocks with code that the walk never reached remain.
// The answer does not depend on the order the blocks are looked at in, so the
// work list is a plain vector and the result set is filled once at the end:
// nearly every routine has detached blocks (after each return) and nearly
// none of them stays unreachable.
void UnreachableBlockVisitor::SkipEmptyAndReachableBlocks(ControlFlowGraph& graph, Result& result,
                                                         const FlagsTag<int32_t>* walk) {
  auto& set = result.UnreachableBlocks;
  auto isEmpty = [](const Block* b) { return b->IsEmptyPlain(); };
  auto reached = [&](const Block& b) { return walk ? walk->GetFlagsFromTag(b) != 0 : b.ReachedInBuild(); };
  // None left unreachable: the lists below are not needed.
  if (set.empty() && NoDetachedBlockLeft(graph, reached)) return;
  // The lists of the thread, kept for the next walk (nothing here runs
  // another walk, so one set per thread is enough).
  struct Scratch {
    std::vector<Block*> Queue, Kept, SeenList;
  };
  thread_local Scratch scratch;
  std::vector<Block*>& queue = scratch.Queue;
  std::vector<Block*>& kept = scratch.Kept;
  std::vector<Block*>& seenList = scratch.SeenList;
  queue.clear();
  kept.clear();
  auto sort = [&](Block* b) {
    if (isEmpty(b)) queue.push_back(b);
    else kept.push_back(b);
  };
  for (Block* b : set) sort(b);
  for (Block* b : graph.DetachedBlocks()) {
    if (set.empty() || !set.count(b)) sort(b);
  }
  set.clear();
  // Each block is looked at once, so that a cycle of empty blocks ends; a
  // short list is searched, a long one gets a hash set.
  constexpr size_t LinearSeen = 32;
  seenList.assign(queue.begin(), queue.end());
  std::unordered_set<Block*> seenSet;
  auto enqueue = [&](Block* b) {
    if (!b) return;
    if (seenSet.empty()) {
      if (std::find(seenList.begin(), seenList.end(), b) != seenList.end()) return;
      seenList.push_back(b);
      if (seenList.size() > LinearSeen) seenSet.insert(seenList.begin(), seenList.end());
    } else if (!seenSet.insert(b).second) {
      return;
    }
    queue.push_back(b);
  };
  if (seenList.size() > LinearSeen) seenSet.insert(seenList.begin(), seenList.end());
  for (size_t head = 0; head < queue.size(); ++head) {
    Block* b = queue[head];
    if (!isEmpty(b)) {
      // An exit block holds no code of the routine: an empty block leading
      // there is no reason to report it.
      if (!reached(*b) && b->BlockKind() != Block::Kind::Exit) kept.push_back(b);
      continue;
    }
    if (reached(*b)) continue;
    Edge* edge = b->NextEdge();
    if (SimpleEdge* simple = edge ? edge->AsSimpleEdge() : nullptr) {
      if (simple->Target() != b) enqueue(simple->Target());
    } else if (edge && (edge->EdgeKind() == Edge::Kind::Switch || edge->EdgeKind() == Edge::Kind::TryCatch)) {
      for (size_t i = 0; i < edge->TargetCount(); ++i) enqueue(edge->TargetAt(i));
    }
  }
  for (Block* b : kept) {
    if (b && !reached(*b)) set.insert(b);
  }
  // Lists that grew large are let go.
  constexpr size_t KeptEntries = 4096;
  for (std::vector<Block*>* list : {&queue, &kept, &seenList}) {
    if (list->capacity() > KeptEntries) std::vector<Block*>().swap(*list);
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
