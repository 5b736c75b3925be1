#pragma once
// Places a callback statement into a graph at a source position, so that a
// later flow analysis of the graph calls back exactly when it passes that
// position, with the state that holds there (completion, inlay hints).
#include <cstdint>
#include <deque>
#include <functional>

#include "analysis/flow/GraphVisitor.h"
#include "syntax/AstNode.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

class StatementCallbackVisitor final : public Graph::GraphVisitor {
 public:
  // A statement that only calls back, whatever visits it.
  class CallbackStmt final : public Syntax::Ast::Statement {
   public:
    CallbackStmt(int32_t position, std::function<void()> callback)
        : Statement(Text::Span(position, 0)), callback_(std::move(callback)) {}
    void VisitMe(Syntax::TreeVisitor&) override {
      if (callback_) callback_();
    }

   private:
    std::function<void()> callback_;
  };

  // Placement 1 puts the callback before the first statement that ends after
  // the position; 0 puts it after a statement that holds the position, unless
  // the position is on the right of an assignment (then before it).
  // A missing graph or callback is an argument-null error, a negative position
  // or another placement an argument error.
  static CallbackStmt* InstallCallbackAt(Graph::ControlFlowGraph* graph, Text::Span bodySpan, int32_t position,
                                         std::function<void()> callback, int32_t placement);

  StatementCallbackVisitor(Graph::ControlFlowGraph& graph, Text::Span bodySpan, int32_t position);
  CallbackStmt* InstallCallback(std::function<void()> callback, int32_t placement);
  // The span of a block's code; invalid for a block without any.
  Text::Span GetBlockSpan(const Graph::Block& block) const;

  Graph::Block* NextBlock() const { return next_; }
  Graph::Block* PreviousBlock() const { return previous_; }
  Graph::Block* ContainingBlock() const { return containing_; }
  // The block InstallCallback put the callback in.
  Graph::Block* InstalledIn() const { return installedIn_; }

  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  void VisitCFGBlockInternal(Graph::Block& block) override;
  void VisitCFGConditionalEdge(Graph::ConditionalEdge& edge) override;

 private:
  // The targets of an edge, in the order its visit gives them.
  void Follow(Graph::Edge& edge);
  void Reach(Graph::Block* block);

  int32_t position_;
  Graph::ControlFlowGraph* graph_;
  // Marks the blocks this walk has met (an edge leaves one block only, so
  // its edge is met once with it).
  Graph::FlagsTag<int32_t> visited_;
  std::deque<Graph::Edge*> pending_;
  Graph::Block* next_ = nullptr;
  Graph::Block* previous_ = nullptr;
  // Where the code of next_ and previous_ starts.
  int32_t nextStart_ = 0;
  int32_t previousStart_ = 0;
  Graph::Block* containing_ = nullptr;
  Graph::Block* installedIn_ = nullptr;
  Text::Span bodySpan_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
