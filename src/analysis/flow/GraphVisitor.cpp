/*
 * Walks a control-flow graph with an explicit stack of pending blocks in place of recursion.
 * VisitCFG notes the exception exit and requests the start block; that first request starts Drain,
 * which pops a block and runs the operation for its kind: its statements, then its outgoing edge.
 * Edge operations visit their expressions at once but only request their target blocks, which
 * Drain takes up after the operation has returned. The stack's memory is borrowed from a
 * per-thread spare in the constructor and given back in the destructor, so a visitor has to be
 * destroyed on the thread that made it.
 */
#include "analysis/flow/GraphVisitor.h"

#include <algorithm>

#include "analysis/flow/StatementCallbackVisitor.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Graph {

using namespace Syntax::Ast;
using Analysis::Visitors::StatementCallbackVisitor;

namespace {
bool IsCallback(const Statement* s) { return FastCast<const StatementCallbackVisitor::CallbackStmt>(s) != nullptr; }
}  // namespace

namespace {
// Lists that grew past this many entries are let go rather than kept.
constexpr size_t KeptListEntries = 4096;
}  // namespace

struct GraphVisitor::SpareLists {
  std::vector<Pending> Stack;
  bool InUse = false;
};

GraphVisitor::SpareLists& GraphVisitor::Spare() {
  thread_local SpareLists spare;
  return spare;
}

// A walk started inside another one on the same thread gets a stack of its own.
GraphVisitor::GraphVisitor() {
  SpareLists& spare = Spare();
  if (spare.InUse) return;
  spare.InUse = true;
  ownsSpare_ = true;
  stack_.swap(spare.Stack);
}

GraphVisitor::~GraphVisitor() {
  if (!ownsSpare_) return;
  SpareLists& spare = Spare();
  stack_.clear();
  // A buffer too large to keep is freed with the visitor; the spare then still holds the empty
  // vector the constructor swapped in, and the next walk allocates afresh.
  if (stack_.capacity() <= KeptListEntries) stack_.swap(spare.Stack);
  spare.InUse = false;
}

void GraphVisitor::VisitExitEx(ExitEx& x) { VisitElement(x.ResultExpr()); }

void GraphVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  if (auto* doc = FastCast<PHPDocStmt>(PreviousStatement())) {
    if (const std::shared_ptr<IDocBlock>& block = doc->DocComment()) {
      IDocBlock* raw = block.get();
      x.SetProperty(Syntax::PropertyKey(typeid(*raw)), Syntax::PropertyValue::Of(block));
    }
  }
}

void GraphVisitor::VisitThrowEx(ThrowEx& x) {
  VisitElement(x.GetExpression());
  VisitCFGThrowEdge(x);
}

void GraphVisitor::VisitCFG(ControlFlowGraph& graph) {
  // Set before the walk starts, since a throw in the very first block already asks for it.
  exceptionExit_ = graph.ExceptionExit();
  VisitBlock(graph.Start());
}

void GraphVisitor::VisitCFGBlockInternal(Block& block) {
  VisitCFGBlockStatements(block);
  if (Edge* edge = block.NextEdge()) edge->Visit(*this);
}

void GraphVisitor::VisitCFGBlock(Block& block) { VisitCFGBlockInternal(block); }
void GraphVisitor::VisitCFGCatchBlock(CatchBlock& block) { VisitCFGBlockInternal(block); }
void GraphVisitor::VisitCFGCaseBlock(CaseBlock& block) {
  VisitElement(block.CaseLabel());
  VisitCFGBlockInternal(block);
}

void GraphVisitor::VisitCFGSimpleEdge(SimpleEdge& edge) { VisitBlock(edge.Target()); }

void GraphVisitor::VisitCFGConditionalEdge(ConditionalEdge& edge) {
  VisitElement(edge.Condition());
  VisitBlock(edge.TrueTarget());
  VisitBlock(edge.FalseTarget());
}

void GraphVisitor::VisitCFGTryCatchEdge(TryCatchEdge& edge) {
  VisitBlock(edge.BodyBlock());
  for (CatchBlock* c : edge.CatchBlocks()) VisitCatchBlockOf(c);
  if (edge.FinallyBlock()) VisitBlock(edge.FinallyBlock());
}

void GraphVisitor::VisitCFGLeaveTryEdge(LeaveTryEdge& edge) { VisitBlock(edge.Target()); }

void GraphVisitor::VisitCFGForeachEnumereeEdge(ForeachEnumereeEdge& edge) {
  VisitElement(edge.Enumeree());
  VisitBlock(edge.Target());
}

void GraphVisitor::VisitCFGForeachMoveNextEdge(ForeachMoveNextEdge& edge) {
  VisitBlock(edge.BodyBlock());
  VisitBlock(edge.EndBlock());
}

void GraphVisitor::VisitCFGSwitchEdge(SwitchEdge& edge) {
  VisitElement(edge.SwitchValue());
  for (CaseBlock* c : edge.CaseBlocks()) VisitCaseBlockOf(c);
}

void GraphVisitor::VisitCFGThrowEdge(ThrowEx&) {
  // Requested while the block's statements are still being visited, so by default the exception
  // exit comes before the targets of the block's own edge.
  if (exceptionExit_) VisitBlock(exceptionExit_);
}

void GraphVisitor::VisitCFGBlockStatements(Block& block) {
  currentBlock_ = &block;
  // The size and the element are read anew in each round, because a visit may insert statements
  // and move the list's storage.
  for (size_t i = 0; i < block.Statements().size(); ++i) {
    statementIndex_ = static_cast<int32_t>(i);
    VisitElement(block.Statements()[i]);
  }
  // Labels, conditions and other edge expressions are visited after this reset, so
  // CurrentStatement and its neighbours answer null for them.
  currentBlock_ = nullptr;
  statementIndex_ = -1;
}

Statement* GraphVisitor::NextStatement() const {
  if (!currentBlock_) return nullptr;
  const auto& list = currentBlock_->Statements();
  for (size_t i = static_cast<size_t>(statementIndex_ + 1); i < list.size(); ++i) {
    if (!IsCallback(list[i])) return list[i];
  }
  return nullptr;
}

Statement* GraphVisitor::CurrentStatement() const {
  if (!currentBlock_ || statementIndex_ < 0) return nullptr;
  const auto& list = currentBlock_->Statements();
  return static_cast<size_t>(statementIndex_) < list.size() ? list[static_cast<size_t>(statementIndex_)] : nullptr;
}

Statement* GraphVisitor::PreviousStatement() const {
  if (!currentBlock_ || statementIndex_ <= 0) return nullptr;
  const auto& list = currentBlock_->Statements();
  for (int32_t i = statementIndex_ - 1; i >= 0; --i) {
    if (!IsCallback(list[static_cast<size_t>(i)])) return list[static_cast<size_t>(i)];
  }
  return nullptr;
}

void GraphVisitor::VisitBlock(Block* block) { Request(block, Pending::Visit); }
void GraphVisitor::VisitCatchBlockOf(CatchBlock* block) { Request(block, Pending::Catch); }
void GraphVisitor::VisitCaseBlockOf(CaseBlock* block) { Request(block, Pending::Case); }

void GraphVisitor::Request(Block* block, Pending::Kind kind) {
  if (!block) return;
  // The frame state is copied at the moment of the request: a subclass may set one value, request
  // a target, then set another for the next target.
  stack_.push_back({block, frameState_, kind});
  if (!draining_) Drain();
}

void GraphVisitor::Drain() {
  // Runs on an exception too. Without it draining_ would stay true, and later requests would pile
  // up on the stack without being visited.
  struct Scope {
    GraphVisitor& v;
    uint64_t state;
    ~Scope() {
      v.draining_ = false;
      v.stack_.clear();
      v.frameState_ = state;
    }
  } scope{*this, frameState_};
  draining_ = true;
  while (!stack_.empty()) {
    Pending p = stack_.back();
    stack_.pop_back();
    // Each operation starts from the state its request carried, whatever the operations before it
    // left behind.
    frameState_ = p.State;
    // The requests of the operation go on the stack in the order made; turned
    // around, the first made is taken next.
    const size_t base = stack_.size();
    switch (p.What) {
      case Pending::Visit:
        // Block::Visit by the block's kind, without the call through it.
        switch (p.Target->BlockKind()) {
          case Block::Kind::Catch: VisitCFGCatchBlock(static_cast<CatchBlock&>(*p.Target)); break;
          case Block::Kind::Case: VisitCFGCaseBlock(static_cast<CaseBlock&>(*p.Target)); break;
          default: VisitCFGBlock(*p.Target); break;
        }
        break;
      case Pending::Catch: VisitCFGCatchBlock(static_cast<CatchBlock&>(*p.Target)); break;
      case Pending::Case: VisitCFGCaseBlock(static_cast<CaseBlock&>(*p.Target)); break;
    }
    // If an operation requests A and then B, the stack ends in A, B and is turned to B, A. A is
    // popped first, and what A requests lands above B, so B waits until all of that is done.
    if (stack_.size() - base > 1) std::reverse(stack_.begin() + static_cast<std::ptrdiff_t>(base), stack_.end());
  }
}

}  // namespace Quillon::PHP::ControlFlow::Graph
