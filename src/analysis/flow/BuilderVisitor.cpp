#include "analysis/flow/BuilderVisitor.h"

#include <algorithm>
#include <cstdint>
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
    : BuilderVisitor(arena ? std::move(arena) : std::make_unique<Syntax::SyntaxArena>()) {
  Build(statements);
}

BuilderVisitor::BuilderVisitor(std::unique_ptr<Syntax::SyntaxArena> arena) : arena_(std::move(arena)) {
  start_ = NewBlockOf<StartBlock>(*arena_);
  exit_ = NewBlockOf<ExitBlock>(*arena_);
  exceptionExit_ = NewBlockOf<ExitBlock>(*arena_);
  start_->SetReachedInBuild();
  current_ = start_;
}

void BuilderVisitor::Build(std::span<Statement* const> statements) {
  VisitStatements(statements);
  Link(current_, exit_);
  MoveTo(exit_);
  PlaceStatements();
  detached_ = ToArena(lists_.Lists.Detached);
  reachedConditions_ = ToArena(lists_.Lists.Conditions);
  exitLinks_ = ToArena(lists_.Lists.ExitLinks);
}

BuilderVisitor::~BuilderVisitor() = default;

void BuilderVisitor::PlaceStatements() {
  if (pending_.empty()) return;
  auto* room = static_cast<Statement**>(arena_->AllocateUnmanaged(pending_.size() * sizeof(Statement*)));
  std::copy(pending_.begin(), pending_.end(), room);
  for (const StatementRun& run : lists_.Lists.Runs) {
    StatementList& list = run.Owner->Statements();
    if (list.empty()) {
      list.Adopt(room + run.Begin, run.End - run.Begin);
    } else {
      // A block entered again (the end of a try after its finally).
      for (uint32_t i = run.Begin; i < run.End; ++i) list.Append(*arena_, room[i]);
    }
  }
}

namespace {
// The helpers that fetch ahead are inlined by force: a function that does
// nothing but read and prefetch counts for the optimiser as one without
// effect, and a call to it is dropped as dead.
#define PREFETCH_HELPER [[gnu::always_inline]] inline

// A node the builder reads soon: its slot starts anywhere in a line, so the
// fields read past its head (an if's branches, a block's list, a jump's kind,
// at offsets up to 47) are half the time on the next line, which is fetched
// as well.
PREFETCH_HELPER void PrefetchNode(const void* node) {
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(node) + 40));
}

// The body of a loop, known by its class alone (a missed class only misses
// the fetch).
PREFETCH_HELPER const Statement* LoopBody(const Statement* statement, const std::type_info& type) {
  if (&type == &typeid(ForeachStmt)) return static_cast<const ForeachStmt*>(statement)->Body();
  if (&type == &typeid(ForStmt)) return static_cast<const ForStmt*>(statement)->Body();
  if (&type == &typeid(WhileStmt)) return static_cast<const WhileStmt*>(statement)->Body();
  return nullptr;
}

// What a statement fetched a few turns before points to: an if's first
// branch, a block's statement list, a loop's body, a doc comment's block.
PREFETCH_HELPER void PrefetchChildren(const Statement* statement) {
  if (!statement) return;
  const std::type_info& type = typeid(*statement);
  // The commonest statements point to nothing the builder reads next.
  if (&type == &typeid(ExpressionStmt) || &type == &typeid(JumpStmt)) return;
  if (&type == &typeid(IfStmt)) {
    PrefetchNode(static_cast<const IfStmt*>(statement)->Conditions());
  } else if (&type == &typeid(SimpleBlockStmt) || &type == &typeid(ColonBlockStmt)) {
    __builtin_prefetch(static_cast<const BlockStmt*>(statement)->Statements().Header());
  } else if (const Statement* body = LoopBody(statement, type)) {
    PrefetchNode(body);
  } else if (&type == &typeid(PHPDocStmt)) {
    // The doc block, asked for the declaration that holds it: a heap object
    // apart from the tree.
    PrefetchNode(static_cast<const PHPDocStmt*>(statement)->DocComment().get());
  }
}

// One statement of a list. The commonest are taken without the visitor's
// double dispatch. An if goes on counting the walk's depth: its branches are
// visited as elements, one level for each level of nesting.
[[gnu::always_inline]] inline void VisitListed(BuilderVisitor& builder, Statement* statement) {
  if (!statement) return;
  const std::type_info& type = typeid(*statement);
  if (&type == &typeid(ExpressionStmt)) builder.VisitExpressionStmt(*static_cast<ExpressionStmt*>(statement));
  else if (&type == &typeid(JumpStmt)) builder.VisitJumpStmt(*static_cast<JumpStmt*>(statement));
  else if (&type == &typeid(IfStmt)) builder.VisitIfStmt(*static_cast<IfStmt*>(statement));
  else builder.VisitElement(statement);
}

#undef PREFETCH_HELPER
}  // namespace

void BuilderVisitor::VisitStatements(std::span<Statement* const> statements) {
  // How far ahead each stage runs: the node, then what it points to (read
  // from the node fetched a few turns before).
  constexpr size_t Ahead = 8, ChildrenAhead = 3;
  const size_t count = statements.size();
  for (size_t i = 1; i < count && i <= Ahead; ++i) PrefetchNode(statements[i]);
  for (size_t i = 1; i < count && i < ChildrenAhead; ++i) PrefetchChildren(statements[i]);
  for (size_t i = 0; i < count; ++i) {
    if (i + Ahead < count) PrefetchNode(statements[i + Ahead]);
    if (i + ChildrenAhead < count) PrefetchChildren(statements[i + ChildrenAhead]);
    VisitListed(*this, statements[i]);
  }
}

const BuilderVisitor::BreakTargetScope* BuilderVisitor::GetBreakTarget(int64_t level) const {
  if (level <= 0) level = 1;
  if (static_cast<uint64_t>(level) > breakTargets_.size()) return nullptr;
  return &breakTargets_[breakTargets_.size() - static_cast<size_t>(level)];
}

BuilderVisitor::LabelBlockState& BuilderVisitor::GetLabelBlock(std::u16string_view name) {
  if (!labels_) labels_ = std::make_unique<std::unordered_map<std::u16string, LabelBlockState*>>();
  auto [it, added] = labels_->try_emplace(std::u16string(name), nullptr);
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
  if (!labels_) return;
  states = std::move(labelStates_);
  list = std::move(labelList_);
  labels_.reset();
}

void BuilderVisitor::AppendExpression(Expression* expression) {
  if (expression) Append(New<ExpressionStmt>(expression->Span(), expression));
}

void BuilderVisitor::OpenDetachedBlock() {
  MoveTo(NewBlock());
  lists_.Lists.Detached.push_back(current_);
}

void BuilderVisitor::LeaveTo(Block* target) {
  if (tryScopes_.empty()) return Link(current_, target);
  New<LeaveTryEdge>(current_, target, tryScopes_.back().TryEdge, tryScopes_.back().Region);
  NoteSimpleEdge(current_, target);
}

void BuilderVisitor::VisitGlobalCode(GlobalCode&) {
  throw Platform::InvalidOperationException("The graph builder takes the statements of a body, not a file.");
}

// Most blocks of a branch or a loop hold one statement: it needs no fetching
// ahead.
void BuilderVisitor::VisitBlockStmt(BlockStmt& x) {
  const auto& statements = x.Statements();
  if (statements.size() == 1) VisitListed(*this, statements[0]);
  else VisitStatements(statements.Span());
}

void BuilderVisitor::VisitTryStmt(TryStmt& x) {
  Block* end = NewBlock();
  Block* body = NewBlock();
  const auto& clauses = x.Catches();
  Syntax::ArrayRef<CatchBlock*> catches = arena_->NewArrayFilled<CatchBlock*>(clauses.size(), [&](CatchBlock** out) {
    for (size_t i = 0; i < clauses.size(); ++i) out[i] = NewBlockOf<CatchBlock>(*arena_, clauses[i]);
  });
  Block* finallyBlock = x.GetFinallyItem() ? NewBlock() : nullptr;
  auto* edge = New<TryCatchEdge>(body, catches, finallyBlock);
  current_->SetNextEdge(edge);
  // A finally is entered from every way out of the try, with what it
  // completes: only the walk follows that.
  if (finallyBlock) reachKnown_ = false;
  Reaches(current_, body);
  for (CatchBlock* c : catches) Reaches(current_, c);
  EnterTryCatchTarget(edge, LeaveTryEdge::TryBody);
  MoveTo(body);
  VisitElement(x.Body());
  New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::TryBody);
  NoteSimpleEdge(current_, end);
  for (size_t i = 0; i < catches.size(); ++i) {
    tryScopes_.pop_back();
    EnterTryCatchTarget(edge, LeaveTryEdge::CatchBody);
    MoveTo(catches[i]);
    VisitElement(clauses[i]->Body());
    New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::CatchBody);
    NoteSimpleEdge(current_, end);
  }
  tryScopes_.pop_back();
  MoveTo(end);
  if (finallyBlock) {
    MoveTo(finallyBlock);
    VisitElement(x.GetFinallyItem()->Body());
    New<LeaveTryEdge>(current_, end, edge, LeaveTryEdge::FinallyBody);
    NoteSimpleEdge(current_, end);
    MoveTo(end);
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
    PrefetchNode(c->Statement());
    PrefetchNode(c->Next());
    PrefetchNode(c->Condition());
    if (c->Condition()) {
      Block* falseTarget = c->Next() ? NewBlock() : end;
      Block* branch = NewBlock();
      auto* edge = New<ConditionalEdge>(branch, falseTarget, c->Condition());
      current_->SetNextEdge(edge);
      NoteConditionalEdge(current_, edge, branch, falseTarget);
      MoveTo(branch);
      VisitElement(c->Statement());
      Link(current_, end);
      MoveTo(falseTarget);
    } else {
      VisitElement(c->Statement());
      Link(current_, end);
      MoveTo(end);
    }
  }
  MoveTo(end);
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
  for (SwitchItem* item : items) {
    hasDefault |= FastCast<DefaultItem>(item) != nullptr;
    // Each case's statements are read in turn below.
    __builtin_prefetch(item->Statements().Header());
  }
  DefaultItem* synthetic = nullptr;
  if (!hasDefault) {
    // The way taken when no case matches.
    synthetic = New<DefaultItem>(x.Span(), Syntax::ArrayRef<Statement*>());
    synthetic->SetContainingElement(&x);
  }
  Syntax::ArrayRef<CaseBlock*> cases =
      arena_->NewArrayFilled<CaseBlock*>(items.size() + (synthetic ? 1 : 0), [&](CaseBlock** out) {
        for (size_t k = 0; k < items.size(); ++k) out[k] = NewBlockOf<CaseBlock>(*arena_, items[k]);
        if (synthetic) out[items.size()] = NewBlockOf<CaseBlock>(*arena_, synthetic);
      });
  current_->SetNextEdge(New<SwitchEdge>(x.SwitchValue(), cases));
  for (CaseBlock* c : cases) Reaches(current_, c);
  breakTargets_.push_back({end, end});
  for (size_t k = 0; k < cases.size(); ++k) {
    MoveTo(cases[k]);
    if (k < items.size()) VisitStatements(items[k]->Statements().Span());
    Link(current_, k + 1 < cases.size() ? cases[k + 1] : end);
  }
  breakTargets_.pop_back();
  MoveTo(end);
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
      auto* literal = FastCast<LongIntLiteral>(x.Expression());
      if (literal) level = literal->Value();
      const bool notPositive = literal && level < 1;
      if (notPositive) ReportBreakLevel(x, level);
      if (const BreakTargetScope* scope = GetBreakTarget(level)) {
        Link(current_, x.Type() == JumpStmt::Types::Break ? scope->BreakTarget : scope->ContinueTarget);
      } else {
        Link(current_, exceptionExit_);
        // A level below one is reported above, and only once.
        if (!notPositive && breakTargets_.empty()) ReportBreakWrongContext(x);
        if (!notPositive && !breakTargets_.empty()) ReportBreakLevel(x, level);
      }
      break;
    }
    default:
      throw Platform::InvalidOperationException("Unknown kind of jump statement.");
  }
  OpenDetachedBlock();
}

namespace {
const char16_t* JumpKeyword(const JumpStmt& jump) { return jump.Type() == JumpStmt::Types::Break ? u"break" : u"continue"; }
}  // namespace

void BuilderVisitor::ReportBreakWrongContext(JumpStmt& jump) {
  auto error = std::make_shared<Errs::CommonError>(jump.Span(), Errs::Err::BreakWrongContext(),
                                                   std::initializer_list<Errs::MessageArgument>{JumpKeyword(jump)});
  error->SetSuggestion(u"return;");
  errors_.push_back(std::move(error));
}

// A level below one, or more levels than the loops and switches around the
// jump: PHP refuses both when it compiles the file.
void BuilderVisitor::ReportBreakLevel(JumpStmt& jump, int64_t level) {
  if (level >= 1)
    errors_.push_back(std::make_shared<Errs::CommonError>(jump.Span(), Errs::Err::BreakTooManyLevels(),
                                                          std::initializer_list<Errs::MessageArgument>{JumpKeyword(jump), level}));
  else
    errors_.push_back(std::make_shared<Errs::CommonError>(jump.Span(), Errs::Err::BreakLevelNotPositive(),
                                                          std::initializer_list<Errs::MessageArgument>{JumpKeyword(jump)}));
}

void BuilderVisitor::VisitGotoStmt(GotoStmt& x) {
  // A label may be entered by an edge made after its block was left.
  reachKnown_ = false;
  Append(&x);
  LabelBlockState& label = GetLabelBlock(x.LabelName());
  label.Flags = label.Flags | LabelBlockFlags::Used;
  label.GotoSpan = x.Span();
  Link(current_, label.TargetBlock);
  OpenDetachedBlock();
}

void BuilderVisitor::VisitLabelStmt(LabelStmt& x) {
  reachKnown_ = false;
  LabelBlockState& label = GetLabelBlock(x.Name());
  if (HasFlag(label.Flags, LabelBlockFlags::Defined)) {
    // PHP refuses the second label. Its code goes on in a block of its own:
    // going on in the first label's block would overwrite that block's edge
    // and cut off the code behind it.
    label.Flags = label.Flags | LabelBlockFlags::Redeclared;
    Block* next = NewBlock();
    Link(current_, next);
    MoveTo(next);
    Append(&x);
    return;
  }
  label.Flags = label.Flags | LabelBlockFlags::Defined;
  label.LabelSpan = x.Span();
  Link(current_, label.TargetBlock);
  MoveTo(label.TargetBlock);
  Append(&x);
}

void BuilderVisitor::VisitWhileStmt(WhileStmt& x) {
  if (x.LoopType() == WhileStmt::Do) {
    Block* end = NewBlock();
    Block* body = NewBlock();
    breakTargets_.push_back({end, body});
    Link(current_, body);
    MoveTo(body);
    VisitElement(x.Body());
    auto* edge = New<ConditionalEdge>(body, end, x.CondExpr());
    current_->SetNextEdge(edge);
    NoteConditionalEdge(current_, edge, body, end);
    breakTargets_.pop_back();
    MoveTo(end);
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
  MoveTo(conditionBlock);
  if (hasCondition) {
    for (size_t i = 0; i + 1 < cond.size(); ++i) AppendExpression(cond[i]);
    auto* edge = New<ConditionalEdge>(bodyBlock, end, cond.back());
    conditionBlock->SetNextEdge(edge);
    NoteConditionalEdge(conditionBlock, edge, bodyBlock, end);
    MoveTo(bodyBlock);
  } else {
    lists_.Lists.Detached.push_back(end);  // only a break reaches it
  }
  if (body) VisitElement(body);
  if (hasIncrement) {
    Link(current_, continueBlock);
    MoveTo(continueBlock);
    for (Expression* e : action) AppendExpression(e);
  }
  Link(current_, conditionBlock);
  breakTargets_.pop_back();
  MoveTo(end);
}

void BuilderVisitor::VisitForeachStmt(ForeachStmt& x) {
  Block* end = NewBlock();
  Block* moveNext = NewBlock();
  Block* body = NewBlock();
  auto* enumeree = New<ForeachEnumereeEdge>(current_, moveNext, x.Enumeree());
  NoteSimpleEdge(current_, moveNext);
  breakTargets_.push_back({end, moveNext});
  moveNext->SetNextEdge(New<ForeachMoveNextEdge>(body, end, enumeree, x.KeyVariable(), x.ValueVariable()));
  Reaches(moveNext, body);
  Reaches(moveNext, end);
  MoveTo(body);
  VisitElement(x.Body());
  Link(current_, moveNext);
  breakTargets_.pop_back();
  MoveTo(end);
}

}  // namespace Quillon::PHP::ControlFlow::Graph
