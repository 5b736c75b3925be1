#pragma once
// The base of the walks over a control-flow graph. The default descent goes
// from the start block through every edge to its targets, in a fixed order,
// keeping no set of visited blocks: a subclass stops where it has been.
//
// Visiting a block does not nest calls: the walk keeps its pending blocks on a
// stack of its own, so that a routine of many thousand blocks walks in constant
// call depth. An operation's requests run after it returns, each with all that
// it leads to before the next (the order of a depth-first descent). A subclass
// that must carry something along a path (a context, a depth) keeps it in the
// frame state, which each request takes with it.
#include <cstdint>
#include <vector>

#include "analysis/flow/ControlFlowGraph.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::PHP::ControlFlow::Graph {

class GraphVisitor : public Syntax::TreeVisitor {
 public:
  GraphVisitor();
  ~GraphVisitor() override;
  GraphVisitor(const GraphVisitor&) = delete;
  GraphVisitor& operator=(const GraphVisitor&) = delete;

  // A graph walk never enters nested declarations or closure bodies.
  void VisitTypeDecl(Syntax::Ast::TypeDecl& x) override {}
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override {}
  void VisitConstDeclList(Syntax::Ast::ConstDeclList& x) override {}
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override {}
  void VisitExitEx(Syntax::Ast::ExitEx& x) override;
  // Not entered; a doc comment just before the statement becomes the closure's.
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  void VisitThrowEx(Syntax::Ast::ThrowEx& x) override;

  virtual void VisitCFG(ControlFlowGraph& graph);
  virtual void VisitCFGBlockInternal(Block& block);
  virtual void VisitCFGBlock(Block& block);
  virtual void VisitCFGCatchBlock(CatchBlock& block);
  virtual void VisitCFGCaseBlock(CaseBlock& block);
  virtual void VisitCFGSimpleEdge(SimpleEdge& edge);
  virtual void VisitCFGConditionalEdge(ConditionalEdge& edge);
  virtual void VisitCFGTryCatchEdge(TryCatchEdge& edge);
  virtual void VisitCFGLeaveTryEdge(LeaveTryEdge& edge);
  virtual void VisitCFGForeachEnumereeEdge(ForeachEnumereeEdge& edge);
  virtual void VisitCFGForeachMoveNextEdge(ForeachMoveNextEdge& edge);
  virtual void VisitCFGSwitchEdge(SwitchEdge& edge);
  virtual void VisitCFGThrowEdge(Syntax::Ast::ThrowEx& x);

  // Visits the block's statements in order; statements inserted meanwhile are seen.
  void VisitCFGBlockStatements(Block& block);
  // The statement after / before the current one that is no callback; none
  // outside a block.
  Syntax::Ast::Statement* NextStatement() const;
  // The statement being visited; null between statements.
  Syntax::Ast::Statement* CurrentStatement() const;
  Syntax::Ast::Statement* PreviousStatement() const;
  Block* CurrentBlock() const { return currentBlock_; }
  int32_t CurrentStatementIndex() const { return statementIndex_; }
  Block* ExceptionExitTarget() const { return exceptionExit_; }

  // To visit a block: its Visit (the block, catch or case operation).
  void VisitBlock(Block* block);

 protected:
  void SetExceptionExitTarget(Block* block) { exceptionExit_ = block; }
  // Requests of the three block operations directly.
  void VisitCatchBlockOf(CatchBlock* block);
  void VisitCaseBlockOf(CaseBlock* block);
  uint64_t FrameState() const { return frameState_; }
  void SetFrameState(uint64_t state) { frameState_ = state; }

 private:
  struct Pending {
    enum Kind : uint8_t { Visit, Catch, Case };
    Block* Target;
    uint64_t State;
    Kind What;
  };
  // The stack of a walk is kept per thread from one walk to the next, so that
  // a walk of a small routine allocates nothing for it.
  struct SpareLists;
  static SpareLists& Spare();
  bool ownsSpare_ = false;
  void Request(Block* block, Pending::Kind kind);
  void Drain();

  Block* currentBlock_ = nullptr;
  Block* exceptionExit_ = nullptr;
  int32_t statementIndex_ = -1;
  uint64_t frameState_ = 0;
  bool draining_ = false;
  std::vector<Pending> stack_;
};

}  // namespace Quillon::PHP::ControlFlow::Graph
