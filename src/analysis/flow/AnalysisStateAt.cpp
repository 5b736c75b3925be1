// The flow state at a caret, for completion: its own table, graph and
// visitor, a callback statement at the position that joins every state the
// analysis brings there.
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/LambdaHelper.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/flow/StatementCallbackVisitor.h"
#include "platform/Exceptions.h"
#include "syntax/AstNode.h"
#include "syntax/Declarations.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

namespace {
Syntax::Ast::LangElement* BodyOf(Syntax::Ast::LangElement* element) {
  using namespace Syntax::Ast;
  if (auto* f = FastCast<FunctionDecl>(element)) return f->Body();
  if (auto* m = FastCast<MethodDecl>(element)) return m->Body();
  if (auto* l = FastCast<LambdaFunctionExpr>(element)) return l->Body();
  if (auto* h = FastCast<PropertyHookDecl>(element)) return h->Body();
  return element;
}

// Every variable with the type it takes anywhere in the routine.
std::unique_ptr<LocalsState> Snapshot(const LocalsState& initial, const LocalsTable& table) {
  auto state = std::make_unique<LocalsState>(initial);
  for (int32_t i = 0; i < table.Count(); ++i) {
    state->SetVarInternal(i, table.VarTypes()[static_cast<size_t>(i)]);
    state->SetVarInitialized(i, true);
  }
  return state;
}
}  // namespace

std::unique_ptr<LocalsState> State::AnalyseStateAt(Syntax::Ast::Expression* expr, int32_t position, std::shared_ptr<const IRoutine> routine,
                                                   const PHP::Nodes::Tables::ITables* tables, int32_t placement,
                                                   Visitors::LambdaFunctionExprHandler lambdaHandler,
                                                   const PHP::Nodes::Tables::ITables* wellKnownTables,
                                                   const Platform::CancellationToken& cancellation) {
  if (!routine) throw Platform::ArgumentNullException("routine");
  if (tables == nullptr) throw Platform::ArgumentNullException("tables");
  Syntax::Ast::LangElement* element = routine->Element();

  // A closure's state starts from its parent's at the closure, with the
  // callable type the parent expects there.
  std::unique_ptr<LocalsState> parentState;
  TypeRefMask expected = 0;
  if (auto* closure = FastCast<const LambdaRoutine>(routine.get()); closure && closure->Parent()) {
    auto* node = FastCast<Syntax::Ast::LambdaFunctionExpr>(element);
    auto helper = LambdaHelper::Create(tables, wellKnownTables);
    std::shared_ptr<TypeRefContext> expectedCtx;
    TypeRefMask expectedInParent = 0;
    helper->OnHandleLambdaExpr([&](LambdaHelper&, TypeRefContext& ctx, Syntax::Ast::LambdaFunctionExpr& met, TypeRefMask type) {
      if (&met != node || expectedCtx || type.IsVoid() || type.IsAnyType()) return;
      expectedCtx = std::make_shared<TypeRefContext>();
      expectedInParent = expectedCtx->AddToContext(ctx, type, 0);
    });
    parentState = AnalyseStateAt(node, position, closure->Parent(), tables, 1, helper->Handler(), wellKnownTables, cancellation);
    if (expectedCtx && parentState) expected = parentState->Common().Locals().TypeCtx().AddToContext(*expectedCtx, expectedInParent, 0);
  }

  std::shared_ptr<LocalsTable> table;
  std::unique_ptr<LocalsState> initial;
  Syntax::Ast::Expression* extra[] = {expr};
  LocalsTable::Create(*routine, tables, expr ? std::span<Syntax::Ast::Expression* const>(extra) : std::span<Syntax::Ast::Expression* const>(),
                      table, initial);
  Syntax::Ast::LangElement* body = element ? BodyOf(element) : nullptr;
  if (body == nullptr || !routine->Body()) return initial;

  // The expressions' masks and the stored table are the routine's: a pass of
  // another thread is let finish first rather than typed over.
  RoutineAnalysis::WaitWhileRunning(*routine, cancellation);

  std::shared_ptr<const Syntax::SourceUnit> unit(std::shared_ptr<const void>(), routine->SourceUnit());
  auto graph = Graph::ControlFlowGraph::Build(unit, body);
  if (!lambdaHandler) lambdaHandler = LambdaHelper::Create(tables, wellKnownTables)->Handler();
  Visitors::RecursionSet recursion{element};
  Visitors::TablesAnalysisVisitor visitor(table->SharedTypeCtx(), std::move(lambdaHandler), tables, std::const_pointer_cast<IRoutine>(routine),
                                          &recursion, static_cast<uint8_t>(4), wellKnownTables);
  std::unique_ptr<LocalsState> captured;
  auto capture = [&] {
    if (visitor.CurrentState() == nullptr) return;
    captured = captured ? std::make_unique<LocalsState>(*captured, visitor.State()) : std::make_unique<LocalsState>(visitor.State());
  };
  Visitors::StatementCallbackVisitor::InstallCallbackAt(graph.get(), routine->BodySpan(), position, capture, placement);
  InitVariables(*routine, *table, *initial, tables, parentState.get(), expected);

  auto settle = [&] {
    visitor.SetCurrentState(captured ? std::make_unique<LocalsState>(*captured) : Snapshot(*initial, *table));
    if (expr != nullptr) visitor.VisitElement(expr);
  };
  visitor.AnalyseGraph(*graph, *initial, false);
  settle();
  if (visitor.Requires2ndPass()) {
    cancellation.ThrowIfCancellationRequested();
    captured.reset();
    visitor.AnalyseGraph(*graph, *initial, true);
    settle();
  }
  RoutineAnalysisStatus::SetResult(*element, table);
  return std::make_unique<LocalsState>(visitor.State());
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
