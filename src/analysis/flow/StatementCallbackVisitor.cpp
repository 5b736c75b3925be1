#include "analysis/flow/StatementCallbackVisitor.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Graph;
using namespace Syntax::Ast;

namespace {
bool Contains(Text::Span span, int32_t position, bool endIncluded) {
  if (!span.IsValid()) return false;
  return span.Start <= position && (position < span.End() || (endIncluded && position == span.End()));
}

// The span from the first statement's start to the furthest end; invalid
// when no statement has a span. Shared by GetBlockSpan and the walk, where
// it is inlined: the walk asks it of every block it meets.
Text::Span StatementsSpan(const StatementList& list) {
  int32_t start = -1, end = -1;
  for (const Statement* s : list) {
    const Text::Span span = s->Span();
    if (!span.IsValid() || span.Start < 0) continue;
    if (start < 0) start = span.Start;
    end = std::max(end, span.End());
  }
  if (start < 0 || end < start) return Text::Span::Invalid();
  return Text::Span(start, end - start);
}

// A variable of the routine: its visit meets nothing (no throw, exit or
// closure), so the walk need not make it.
bool IsPlainVariable(const Expression* e) {
  auto* variable = FastCast<const DirectVarUse>(e);
  return variable && variable->IsMemberOf() == nullptr;
}
}  // namespace

StatementCallbackVisitor::CallbackStmt* StatementCallbackVisitor::InstallCallbackAt(
    ControlFlowGraph* graph, Text::Span bodySpan, int32_t position, std::function<void()> callback,
    int32_t placement) {
  if (!graph) throw Platform::ArgumentNullException("graph");
  if (position < 0) throw Platform::ArgumentException("The position must not be negative.", "position");
  StatementCallbackVisitor visitor(*graph, bodySpan, position);
  visitor.VisitCFG(*graph);
  return visitor.InstallCallback(std::move(callback), placement);
}

StatementCallbackVisitor::StatementCallbackVisitor(ControlFlowGraph& graph, Text::Span bodySpan, int32_t position)
    : position_(position), graph_(&graph), bodySpan_(bodySpan) {
  if (position < 0) throw Platform::ArgumentException("The position must not be negative.", "position");
}

Text::Span StatementCallbackVisitor::GetBlockSpan(const Block& block) const {
  const auto& list = block.Statements();
  if (!list.empty()) return StatementsSpan(list);
  if (block.BlockKind() == Block::Kind::Start) {
    if (bodySpan_.Start < 0) throw Platform::ArgumentOutOfRangeException("start");
    return Text::Span(bodySpan_.Start, 1);
  }
  if (block.BlockKind() == Block::Kind::Exit) return Text::Span(std::max(0, bodySpan_.End() - 1), 1);
  return Text::Span::Invalid();
}

void StatementCallbackVisitor::VisitCFG(ControlFlowGraph& graph) {
  graph_ = &graph;
  visited_ = FlagsTag<int32_t>::Allocate(graph, 1);
  GraphVisitor::VisitCFG(graph);  // the start block
  while (!pending_.empty()) {
    Edge* edge = pending_.front();
    pending_.pop_front();
    Follow(*edge);  // hands its targets to VisitCFGBlockInternal
  }
  if (!previous_) previous_ = graph.Start();
}

// The common edges lead straight to their blocks. The others visit
// expressions of their own on the way (an enumeree, a switch value, the case
// labels), where only a throw does anything: it leads to the exception exit.
// They take the visitor's path unless the graph has no throw inside an
// expression, or the enumeree is a variable.
void StatementCallbackVisitor::Follow(Edge& edge) {
  switch (edge.EdgeKind()) {
    case Edge::Kind::Simple:
    case Edge::Kind::LeaveTry: Reach(static_cast<SimpleEdge&>(edge).Target()); return;
    case Edge::Kind::Conditional: {
      auto& conditional = static_cast<ConditionalEdge&>(edge);
      Reach(conditional.TrueTarget());
      Reach(conditional.FalseTarget());
      return;
    }
    case Edge::Kind::ForeachEnumeree: {
      auto& enumeree = static_cast<ForeachEnumereeEdge&>(edge);
      if (graph_->MayThrowInExpressions() && !IsPlainVariable(enumeree.Enumeree())) break;
      Reach(enumeree.Target());
      return;
    }
    case Edge::Kind::Switch: {
      if (graph_->MayThrowInExpressions()) break;
      for (CaseBlock* c : static_cast<SwitchEdge&>(edge).CaseBlocks())
        if (c) VisitCFGBlockInternal(*c);
      return;
    }
    case Edge::Kind::ForeachMoveNext: {
      auto& moveNext = static_cast<ForeachMoveNextEdge&>(edge);
      Reach(moveNext.BodyBlock());
      Reach(moveNext.EndBlock());
      return;
    }
    default: break;
  }
  edge.Visit(*this);
}

// What a visit of the block comes to here: a case block visits its label
// first, where a throw may be.
void StatementCallbackVisitor::Reach(Block* block) {
  if (!block) return;
  if (block->BlockKind() == Block::Kind::Case && graph_->MayThrowInExpressions()) VisitBlock(block);
  else VisitCFGBlockInternal(*block);
}

void StatementCallbackVisitor::VisitCFGBlockInternal(Block& block) {
  if (visited_.GetFlagsFromTag(block) != 0) return;
  visited_.SetFlags(block, 1);
  // GetBlockSpan, with the common case (a block with statements) inline.
  const Text::Span span = block.Statements().empty() ? GetBlockSpan(block) : StatementsSpan(block.Statements());
  if (span.IsValid()) {
    const int32_t start = span.Start, end = span.End();
    if ((start <= position_ && position_ < end) || position_ == end) {
      containing_ = &block;
    } else if (end < position_) {
      if (!previous_ || previousStart_ < start) {
        previous_ = &block;
        previousStart_ = start;
      }
    } else if (position_ < start) {
      if (!next_ || start < nextStart_ || next_ == graph_->ExceptionExit()) {
        next_ = &block;
        nextStart_ = start;
      }
    }
  }
  Edge* edge = block.NextEdge();
  if (!edge) return;
  // Only a conditional edge has a condition.
  if (edge->EdgeKind() == Edge::Kind::Conditional) {
    const Expression* condition = static_cast<const ConditionalEdge&>(*edge).Condition();
    if (condition && Contains(condition->Span(), position_, true)) {
      containing_ = &block;
      return;
    }
  }
  pending_.push_back(edge);
}

void StatementCallbackVisitor::VisitCFGConditionalEdge(ConditionalEdge& edge) {
  VisitBlock(edge.TrueTarget());
  VisitBlock(edge.FalseTarget());
}

StatementCallbackVisitor::CallbackStmt* StatementCallbackVisitor::InstallCallback(std::function<void()> callback,
                                                                                 int32_t placement) {
  if (!callback) throw Platform::ArgumentNullException("callback");
  auto* stmt = graph_->Arena().New<CallbackStmt>(position_, std::move(callback));
  if (containing_ && !containing_->Statements().empty()) {
    installedIn_ = containing_;
    if (placement != 0 && placement != 1) throw Platform::ArgumentException("The placement is 0 or 1.", "placement");
    auto& list = containing_->Statements();
    for (size_t i = 0; i < list.size(); ++i) {
      Text::Span span = list[i]->Span();
      if (!span.IsValid()) continue;
      if (placement == 1) {
        if (span.End() > position_) {
          list.Insert(graph_->Arena(), i, stmt);
          return stmt;
        }
        continue;
      }
      if (span.End() <= position_) continue;
      if (span.Start > position_) {
        list.Insert(graph_->Arena(), i, stmt);
        return stmt;
      }
      // The statement holds the position: before it when the position is in
      // the value being assigned (the state before the assignment holds
      // there), after it otherwise.
      bool before = false;
      if (auto* es = FastCast<ExpressionStmt>(list[i])) {
        if (auto* assign = FastCast<AssignEx>(es->Expression())) {
          before = assign->RValue() && Contains(assign->RValue()->Span(), position_, true) &&
                   !(assign->Target() && Contains(assign->Target()->Span(), position_, true));
        }
      }
      list.Insert(graph_->Arena(), before ? i : i + 1, stmt);
      return stmt;
    }
    list.Append(graph_->Arena(), stmt);
    return stmt;
  }
  if (containing_) {
    installedIn_ = containing_;
    containing_->Statements().Append(graph_->Arena(), stmt);
    return stmt;
  }
  if (next_) {
    installedIn_ = next_;
    next_->Statements().Insert(graph_->Arena(), 0, stmt);
    return stmt;
  }
  if (!previous_) throw Platform::InvalidOperationException("No block to place the callback in.");
  installedIn_ = previous_;
  previous_->Statements().Append(graph_->Arena(), stmt);
  return stmt;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
