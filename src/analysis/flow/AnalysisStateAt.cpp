// The flow state at a caret, for completion: its own table, graph and
// visitor, a callback statement at the position that joins every state the
// analysis brings there. The walk is kept on the routine's node, so that the
// next caret in the same tree, while the tables and the routine's stored
// result are still the ones it made, walks only its own block again.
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

#include <algorithm>
#include <mutex>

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

using Visitors::StatementCallbackVisitor;

// One walk of a routine for a caret: the graph with the entry state the fixed
// point left on each block, the visitor in the mode of its last pass, the
// table and the initial state. At the fixed point a block's entry state is
// the one its last visit started from, and every earlier entry is part of it,
// so the state of that visit at a caret holds the states of all the earlier
// ones: walking the caret's block once more from its entry gives what the
// whole analysis gives there.
struct CaretWalk {
  std::mutex Mutex;
  const PHP::Nodes::Tables::ITables* Tables = nullptr;
  const PHP::Nodes::Tables::ITables* WellKnown = nullptr;
  const Syntax::Ast::Expression* Expr = nullptr;
  int32_t Version = 0;
  std::shared_ptr<LocalsTable> Table;
  std::unique_ptr<LocalsState> Initial;
  std::shared_ptr<Graph::ControlFlowGraph> Graph;
  Visitors::RecursionSet Recursion;
  std::unique_ptr<Visitors::TablesAnalysisVisitor> Visitor;
  // The join of every state the callback met since it was installed.
  std::unique_ptr<LocalsState> Captured;

  void Capture() {
    if (Visitor->CurrentState() == nullptr) return;
    Captured = Captured ? std::make_unique<LocalsState>(*Captured, Visitor->State()) : std::make_unique<LocalsState>(Visitor->State());
  }
  // Puts the callback at the position; the block it went into, or null.
  Graph::Block* Install(Text::Span bodySpan, int32_t position, int32_t placement, StatementCallbackVisitor::CallbackStmt*& stmt) {
    StatementCallbackVisitor placer(*Graph, bodySpan, position);
    placer.VisitCFG(*Graph);
    Captured.reset();
    stmt = placer.InstallCallback([this] { Capture(); }, placement);
    return placer.InstalledIn();
  }
  // The graph is left as it was built, for the next caret.
  static void Uninstall(Graph::Block* block, StatementCallbackVisitor::CallbackStmt* stmt) {
    if (block == nullptr) return;
    auto& list = block->Statements();
    if (auto at = std::find(list.begin(), list.end(), stmt); at != list.end()) list.Erase(at);
  }
  // The state completion shows: the captured one, or where the analysis never
  // came every variable with its routine-wide type; expr typed in it.
  std::unique_ptr<LocalsState> Settle(Syntax::Ast::Expression* expr) {
    Visitor->SetCurrentState(Captured ? std::make_unique<LocalsState>(*Captured) : Snapshot(*Initial, *Table));
    if (expr != nullptr) Visitor->VisitElement(expr);
    return std::make_unique<LocalsState>(Visitor->State());
  }
  void Release() {
    Captured.reset();
    Visitor.reset();
    Graph.reset();
    Initial.reset();
    Table.reset();
  }
};

struct CaretWalkProperty {
  std::shared_ptr<CaretWalk> Walk;
};

// Only the latest walk keeps its graph: a caret moves within one routine at a
// time, and a long routine's block states are not small.
std::mutex latestMutex;
std::weak_ptr<CaretWalk> latest;

void KeepAsLatest(Syntax::Ast::LangElement& element, const std::shared_ptr<CaretWalk>& walk) {
  element.SetProperty(CaretWalkProperty{walk});
  std::shared_ptr<CaretWalk> previous;
  {
    std::lock_guard lock(latestMutex);
    previous = latest.lock();
    latest = walk;
  }
  if (previous && previous != walk) {
    std::lock_guard lock(previous->Mutex);
    previous->Release();
  }
}

// The answer from the walk a former request left, or null when that walk no
// longer stands for the routine's analysis.
std::unique_ptr<LocalsState> FromKeptWalk(Syntax::Ast::Expression* expr, int32_t position, const IRoutine& routine,
                                          const PHP::Nodes::Tables::ITables* tables, int32_t placement,
                                          const PHP::Nodes::Tables::ITables* wellKnownTables,
                                          const Platform::CancellationToken& cancellation) {
  Syntax::Ast::LangElement* element = routine.Element();
  CaretWalkProperty kept;
  if (!element->TryGetProperty(kept) || !kept.Walk) return nullptr;
  CaretWalk& walk = *kept.Walk;
  std::lock_guard lock(walk.Mutex);
  // The table includes expr's variables, and the types hold for one version of the tables.
  if (!walk.Visitor || walk.Tables != tables || walk.WellKnown != wellKnownTables || walk.Expr != expr ||
      walk.Version != tables->Version())
    return nullptr;
  RoutineAnalysis::WaitWhileRunning(routine, cancellation);
  // Another analysis since has typed the tree in a context of its own.
  if (RoutineAnalysisStatus::GetResult(*element) != walk.Table) return nullptr;
  StatementCallbackVisitor::CallbackStmt* stmt = nullptr;
  Graph::Block* block = walk.Install(routine.BodySpan(), position, placement, stmt);
  try {
    if (block != nullptr) walk.Visitor->RevisitBlock(*walk.Graph, *block);
  } catch (...) {
    CaretWalk::Uninstall(block, stmt);
    walk.Release();
    throw;
  }
  CaretWalk::Uninstall(block, stmt);
  return walk.Settle(expr);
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
  auto* closure = FastCast<const LambdaRoutine>(routine.get());
  if (closure && closure->Parent()) {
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

  Syntax::Ast::LangElement* body = element ? BodyOf(element) : nullptr;
  // A walk is kept for the callers that leave closures to the default
  // handler, outside closures (whose start depends on the parent's walk).
  const bool keep = body != nullptr && routine->Body() && !lambdaHandler && !closure;
  if (keep)
    if (auto answer = FromKeptWalk(expr, position, *routine, tables, placement, wellKnownTables, cancellation)) return answer;

  auto walk = std::make_shared<CaretWalk>();
  walk->Tables = tables;
  walk->WellKnown = wellKnownTables;
  walk->Expr = expr;
  walk->Version = tables->Version();
  Syntax::Ast::Expression* extra[] = {expr};
  LocalsTable::Create(*routine, tables, expr ? std::span<Syntax::Ast::Expression* const>(extra) : std::span<Syntax::Ast::Expression* const>(),
                      walk->Table, walk->Initial);
  if (body == nullptr || !routine->Body()) return std::move(walk->Initial);

  // The expressions' masks and the stored table are the routine's: a pass of
  // another thread is let finish first rather than typed over.
  RoutineAnalysis::WaitWhileRunning(*routine, cancellation);

  std::shared_ptr<const Syntax::SourceUnit> unit(std::shared_ptr<const void>(), routine->SourceUnit());
  walk->Graph = Graph::ControlFlowGraph::Build(unit, body);
  if (!lambdaHandler) lambdaHandler = LambdaHelper::Create(tables, wellKnownTables)->Handler();
  walk->Recursion = Visitors::RecursionSet{element};
  walk->Visitor = std::make_unique<Visitors::TablesAnalysisVisitor>(walk->Table->SharedTypeCtx(), std::move(lambdaHandler), tables,
                                                                    std::const_pointer_cast<IRoutine>(routine), &walk->Recursion,
                                                                    static_cast<uint8_t>(4), wellKnownTables);
  StatementCallbackVisitor::CallbackStmt* stmt = nullptr;
  Graph::Block* block = walk->Install(routine->BodySpan(), position, placement, stmt);
  InitVariables(*routine, *walk->Table, *walk->Initial, tables, parentState.get(), expected);

  Visitors::TablesAnalysisVisitor& visitor = *walk->Visitor;
  visitor.AnalyseGraph(*walk->Graph, *walk->Initial, false);
  std::unique_ptr<LocalsState> state = walk->Settle(expr);
  if (visitor.Requires2ndPass()) {
    cancellation.ThrowIfCancellationRequested();
    walk->Captured.reset();
    visitor.AnalyseGraph(*walk->Graph, *walk->Initial, true);
    state = walk->Settle(expr);
  }
  RoutineAnalysisStatus::SetResult(*element, walk->Table);
  if (keep) {
    CaretWalk::Uninstall(block, stmt);
    walk->Captured.reset();
    KeepAsLatest(*element, walk);
  }
  return state;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
