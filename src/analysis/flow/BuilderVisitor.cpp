#include "analysis/flow/BuilderVisitor.h"

#include <typeinfo>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/Err.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Graph {

using namespace Syntax::Ast;
namespace Errs = Analysis::Errors;

BuilderVisitor::BuilderVisitor(std::span<Statement* const> statements, std::unique_ptr<Syntax::SyntaxArena> arena)
    : arena_(arena ? std::move(arena) : std::make_unique<Syntax::SyntaxArena>()) {
  start_ = New<StartBlock>(*arena_);
  exit_ = New<ExitBlock>(*arena_);
  exceptionExit_ = New<ExitBlock>(*arena_);
  current_ = start_;
  VisitStatements(statements);
  Link(current_, exit_);
  current_ = exit_;
}

BuilderVisitor::~BuilderVisitor() = default;

// Known by the class alone (a missed class only misses the fetch).
void BuilderVisitor::PrefetchChildren(const Statement* statement) {
  if (!statement) return;
  const std::type_info& type = typeid(*statement);
  if (&type == &typeid(IfStmt)) {
    __builtin_prefetch(static_cast<const IfStmt*>(statement)->Conditions());
  } else if (&type == &typeid(SimpleBlockStmt) || &type == &typeid(ColonBlockStmt)) {
    __builtin_prefetch(static_cast<const BlockStmt*>(statement)->Statements().Header());
  } else if (&type == &typeid(ForeachStmt)) {
    __builtin_prefetch(static_cast<const ForeachStmt*>(statement)->Body());
  } else if (&type == &typeid(ForStmt)) {
    __builtin_prefetch(static_cast<const ForStmt*>(statement)->Body());
  } else if (&type == &typeid(WhileStmt)) {
    __builtin_prefetch(static_cast<const WhileStmt*>(statement)->Body());
  }
}

const BuilderVisitor::BreakTargetScope* BuilderVisitor::GetBreakTarget(int64_t level) const {
  if (level <= 0) level = 1;
  if (static_cast<uint64_t>(level) > breakTargets_.size()) return nullptr;
  return &breakTargets_[breakTargets_.size() - static_cast<size_t>(level)];
}

BuilderVisitor::LabelBlockState& BuilderVisitor::GetLabelBlock(std::u16string_view name) {
  auto [it, added] = labels_.try_emplace(std::u16string(name), nullptr);
  if (added) {
    LabelBlockState& state = *labelStates_.emplace_back(std::make_unique<LabelBlockState>());
    state.Label = std::u16string(name);
    state.TargetBlock = NewBlock();
    it->second = &state;
    labelList_.push_back(&state);
  }
  return *it->second;
}

void BuilderVisitor::TakeLabels(std::vector<std::unique_ptr<LabelBlockState>>& states,
                                std::vector<LabelBlockState*>& list) {
  states = std::move(labelStates_);
  list = std::move(labelList_);
  labels_.clear();
}

void BuilderVisitor::AppendExpression(Expression* expression) {
  if (expression) Append(New<ExpressionStmt>(expression->Span(), expression));
}

void BuilderVisitor::OpenDetachedBlock() {
  current_ = NewBlock();
  detached_.push_back(current_);
}

void BuilderVisitor::LeaveTo(Block* target) {
  if (!tryScopes_.empty()) New<LeaveTryEdge>(current_, target, tryScopes_.back().TryEdge, tryScopes_.back().Region);
  else Link(current_, target);
}

void BuilderVisitor::VisitGlobalCode(GlobalCode&) {
  throw Platform::InvalidOperationException("The graph builder takes the statements of a body, not a file.");
}

void BuilderVisitor::VisitBlockStmt(BlockStmt& x) { VisitStatements(x.Statements().Span()); }

void BuilderVisitor::VisitTryStmt(TryStmt& x) {
  Block* end = NewBlock();
  Block* body = NewBlock();
  const auto& clauses = x.Catches();
  Syntax::ArrayRef<CatchBlock*> catches = arena_->NewArrayFilled<CatchBlock*>(clauses.size(), [&](CatchBlock** out) {
    for (size_t i = 0; i < clauses.size(); ++i) out[i] = New<CatchBlock>(*arena_, clauses[i]);
  });
  Block* finallyBlock = x.GetFinallyItem() ? NewBlock() : nullptr;
  auto* edge = New<TryCatchEdge>(body, catches, finallyBlock);
  current_->SetNextEdge(edge);
  EnterTryCatchTarget(edge, LeaveTryEdge::TryBody);
  current_ = body;
  VisitElement(x.Body());
  New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::TryBody);
  for (size_t i = 0; i < catches.size(); ++i) {
    tryScopes_.pop_back();
    EnterTryCatchTarget(edge, LeaveTryEdge::CatchBody);
    current_ = catches[i];
    VisitElement(clauses[i]->Body());
    New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::CatchBody);
  }
  tryScopes_.pop_back();
  current_ = end;
  if (finallyBlock) {
    current_ = finallyBlock;
    VisitElement(x.GetFinallyItem()->Body());
    New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::FinallyBody);
    current_ = end;
  }
}

void BuilderVisitor::VisitExpressionStmt(ExpressionStmt& x) {
  Append(&x);
  if (x.IsThrowOrExit()) {
    LeaveTo(exceptionExit_);
    OpenDetachedBlock();
  }
}

void BuilderVisitor::VisitUnsetStmt(UnsetStmt& x) { Append(&x); }
void BuilderVisitor::VisitGlobalStmt(GlobalStmt& x) { Append(&x); }
void BuilderVisitor::VisitStaticStmt(StaticStmt& x) { Append(&x); }
void BuilderVisitor::VisitDeclareStmt(DeclareStmt& x) { Append(&x); }
void BuilderVisitor::VisitEchoStmt(EchoStmt& x) { Append(&x); }

// A doc comment that its declaration already holds is that declaration's;
// a free-standing one (an inline @var, say) stays in the flow where it stands.
void BuilderVisitor::VisitPHPDocStmt(PHPDocStmt& x) {
  const std::shared_ptr<IDocBlock>& doc = x.DocComment();
  if (doc) {
    LangElement* owner = doc->ContainingElement();
    if (owner && owner != &x && PHPDocBlockHelper::GetDocComment(*owner).get() == doc.get()) return;
  }
  Append(&x);
}

void BuilderVisitor::VisitIfStmt(IfStmt& x) {
  Block* end = NewBlock();
  for (ConditionalStmt* c = x.Conditions(); c; c = c->Next()) {
    // The branch's statement and the next branch are read next; the
    // condition by the walks that follow the build.
    __builtin_prefetch(c->Statement());
    __builtin_prefetch(c->Next());
    __builtin_prefetch(c->Condition());
    if (c->Condition()) {
      Block* falseTarget = c->Next() ? NewBlock() : end;
      Block* branch = NewBlock();
      current_->SetNextEdge(New<ConditionalEdge>(branch, falseTarget, c->Condition()));
      current_ = branch;
      VisitElement(c->Statement());
      Link(current_, end);
      current_ = falseTarget;
    } else {
      VisitElement(c->Statement());
      Link(current_, end);
      current_ = end;
    }
  }
  current_ = end;
}

void BuilderVisitor::VisitConditionalStmt(ConditionalStmt&) {
  throw Platform::InvalidOperationException("A branch of an if statement is built with its statement.");
}

void BuilderVisitor::VisitTypeDecl(TypeDecl& x) {
  if (x.IsConditional()) Append(&x);
}

void BuilderVisitor::VisitFunctionDecl(FunctionDecl& x) {
  if (x.IsConditional()) Append(&x);
}

void BuilderVisitor::VisitSwitchStmt(SwitchStmt& x) {
  const auto& items = x.SwitchItems();
  if (items.empty()) {
    // No edge, but the value is still evaluated: switch (f()) {} calls f.
    AppendExpression(x.SwitchValue());
    return;
  }
  Block* end = NewBlock();
  bool hasDefault = false;
  for (SwitchItem* item : items) hasDefault |= FastCast<DefaultItem>(item) != nullptr;
  DefaultItem* synthetic = nullptr;
  if (!hasDefault) {
    // The way taken when no case matches.
    synthetic = New<DefaultItem>(x.Span(), Syntax::ArrayRef<Statement*>());
    synthetic->SetContainingElement(&x);
  }
  Syntax::ArrayRef<CaseBlock*> cases =
      arena_->NewArrayFilled<CaseBlock*>(items.size() + (synthetic ? 1 : 0), [&](CaseBlock** out) {
        for (size_t k = 0; k < items.size(); ++k) out[k] = New<CaseBlock>(*arena_, items[k]);
        if (synthetic) out[items.size()] = New<CaseBlock>(*arena_, synthetic);
      });
  current_->SetNextEdge(New<SwitchEdge>(x.SwitchValue(), cases));
  breakTargets_.push_back({end, end});
  for (size_t k = 0; k < cases.size(); ++k) {
    current_ = cases[k];
    if (k < items.size()) VisitStatements(items[k]->Statements().Span());
    Link(current_, k + 1 < cases.size() ? cases[k + 1] : end);
  }
  breakTargets_.pop_back();
  current_ = end;
}

void BuilderVisitor::VisitJumpStmt(JumpStmt& x) {
  Append(&x);
  switch (x.Type()) {
    case JumpStmt::Types::Return:
      LeaveTo(exit_);
      break;
    case JumpStmt::Types::Break:
    case JumpStmt::Types::Continue: {
      int64_t level = 1;
      if (auto* literal = FastCast<LongIntLiteral>(x.Expression())) level = literal->Value();
      if (const BreakTargetScope* scope = GetBreakTarget(level)) {
        Link(current_, x.Type() == JumpStmt::Types::Break ? scope->BreakTarget : scope->ContinueTarget);
      } else {
        Link(current_, exceptionExit_);
        ReportBreakWrongContext(x);
      }
      break;
    }
    default:
      throw Platform::InvalidOperationException("Unknown kind of jump statement.");
  }
  OpenDetachedBlock();
}

void BuilderVisitor::ReportBreakWrongContext(JumpStmt& jump) {
  auto error = std::make_shared<Errs::CommonError>(jump.Span(), Errs::Err::BreakWrongContext());
  error->SetSuggestion(u"return;");
  errors_.push_back(std::move(error));
}

void BuilderVisitor::VisitGotoStmt(GotoStmt& x) {
  Append(&x);
  LabelBlockState& label = GetLabelBlock(x.LabelName());
  label.Flags = label.Flags | LabelBlockFlags::Used;
  label.GotoSpan = x.Span();
  Link(current_, label.TargetBlock);
  OpenDetachedBlock();
}

void BuilderVisitor::VisitLabelStmt(LabelStmt& x) {
  LabelBlockState& label = GetLabelBlock(x.Name());
  if (HasFlag(label.Flags, LabelBlockFlags::Defined)) {
    // PHP refuses the second label. Its code goes on in a block of its own:
    // going on in the first label's block would overwrite that block's edge
    // and cut off the code behind it.
    label.Flags = label.Flags | LabelBlockFlags::Redeclared;
    Block* next = NewBlock();
    Link(current_, next);
    current_ = next;
    Append(&x);
    return;
  }
  label.Flags = label.Flags | LabelBlockFlags::Defined;
  label.LabelSpan = x.Span();
  Link(current_, label.TargetBlock);
  current_ = label.TargetBlock;
  Append(&x);
}

void BuilderVisitor::VisitWhileStmt(WhileStmt& x) {
  if (x.LoopType() == WhileStmt::Do) {
    Block* end = NewBlock();
    Block* body = NewBlock();
    breakTargets_.push_back({end, body});
    Link(current_, body);
    current_ = body;
    VisitElement(x.Body());
    current_->SetNextEdge(New<ConditionalEdge>(body, end, x.CondExpr()));
    breakTargets_.pop_back();
    current_ = end;
    return;
  }
  Expression* condition = x.CondExpr();
  std::span<Expression* const> conditions = condition ? std::span<Expression* const>(&condition, 1)
                                                      : std::span<Expression* const>();
  BuildLoop({}, conditions, {}, x.Body());
}

void BuilderVisitor::VisitForStmt(ForStmt& x) {
  BuildLoop(x.InitExList().Span(), x.CondExList().Span(), x.ActionExList().Span(), x.Body());
}

void BuilderVisitor::BuildLoop(std::span<Expression* const> init, std::span<Expression* const> cond,
                               std::span<Expression* const> action, Statement* body) {
  Block* end = NewBlock();
  const bool hasCondition = !cond.empty();
  const bool hasIncrement = !action.empty();
  for (Expression* e : init) AppendExpression(e);
  Block* bodyBlock = NewBlock();
  Block* conditionBlock = hasCondition ? NewBlock() : bodyBlock;
  Block* continueBlock = hasIncrement ? NewBlock() : conditionBlock;
  breakTargets_.push_back({end, continueBlock});
  Link(current_, conditionBlock);
  current_ = conditionBlock;
  if (hasCondition) {
    for (size_t i = 0; i + 1 < cond.size(); ++i) AppendExpression(cond[i]);
    conditionBlock->SetNextEdge(New<ConditionalEdge>(bodyBlock, end, cond.back()));
    current_ = bodyBlock;
  } else {
    detached_.push_back(end);  // only a break reaches it
  }
  if (body) VisitElement(body);
  if (hasIncrement) {
    Link(current_, continueBlock);
    current_ = continueBlock;
    for (Expression* e : action) AppendExpression(e);
  }
  Link(current_, conditionBlock);
  breakTargets_.pop_back();
  current_ = end;
}

void BuilderVisitor::VisitForeachStmt(ForeachStmt& x) {
  Block* end = NewBlock();
  Block* moveNext = NewBlock();
  Block* body = NewBlock();
  auto* enumeree = New<ForeachEnumereeEdge>(current_, moveNext, x.Enumeree());
  breakTargets_.push_back({end, moveNext});
  moveNext->SetNextEdge(New<ForeachMoveNextEdge>(body, end, enumeree, x.KeyVariable(), x.ValueVariable()));
  current_ = body;
  VisitElement(x.Body());
  Link(current_, moveNext);
  breakTargets_.pop_back();
  current_ = end;
}

}  // namespace Quillon::PHP::ControlFlow::Graph
