#include "analysis/flow/RoutineAnalysis.h"

#include <atomic>
#include <mutex>

#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefs.h"
#include "platform/Exceptions.h"
#include "syntax/AstNode.h"
#include "syntax/Declarations.h"
#include "syntax/PropertyCollection.h"
#include "syntax/SourceUnit.h"

namespace Quillon::PHP::ControlFlow::Analysis {

namespace {
std::atomic<IRoutineAnalysisObserver*> observer{nullptr};

// The element a routine's graph is built from.
Syntax::Ast::LangElement* BodyElement(Syntax::Ast::LangElement* element) {
  using namespace Syntax::Ast;
  if (auto* f = dynamic_cast<FunctionDecl*>(element)) return f->Body();
  if (auto* m = dynamic_cast<MethodDecl*>(element)) return m->Body();
  if (auto* l = dynamic_cast<LambdaFunctionExpr*>(element)) return l->Body();
  if (auto* h = dynamic_cast<PropertyHookDecl*>(element)) return h->Body();
  return element;
}
}  // namespace

RoutineAnalysis::RoutineAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                 IErrorsHandler* errors, int32_t settings, const PHP::Nodes::Tables::ITables* wellKnownTables)
    : routine_(std::move(routine)), tables_(tables), errors_(errors), settings_(settings), wellKnownTables_(wellKnownTables) {
  if (!routine_) throw Platform::ArgumentNullException("routine");
  if (tables_ == nullptr) throw Platform::ArgumentNullException("tables");
  Build();
}

RoutineAnalysis::~RoutineAnalysis() = default;

void RoutineAnalysis::Build() {
  LocalsTable::Create(*routine_, tables_, {}, table_, initial_);
  Syntax::Ast::LangElement* body = routine_->Element() ? BodyElement(routine_->Element()) : nullptr;
  if (body != nullptr && routine_->Body()) {
    // The routine's holder keeps its tree alive for the analysis' life.
    std::shared_ptr<const Syntax::SourceUnit> unit(std::shared_ptr<const void>(), routine_->SourceUnit());
    graph_ = Graph::ControlFlowGraph::Build(unit, body);
  }
  std::shared_ptr<IRoutine> routine = std::const_pointer_cast<IRoutine>(routine_);
  // With someone to hand errors to and the diagnostics switch on, the walk checks.
  if (errors_ != nullptr && (settings_ & static_cast<int32_t>(Visitors::AnalysisCheckFlags::Diagnostics)) != 0) {
    visitor_ = std::make_unique<Visitors::CheckAnalysisVisitor>(table_->SharedTypeCtx(), Visitors::LambdaFunctionExprHandler(), tables_,
                                                                std::move(routine), nullptr, static_cast<uint8_t>(0), errors_, settings_,
                                                                wellKnownTables_);
    return;
  }
  visitor_ = std::make_unique<Visitors::TablesAnalysisVisitor>(table_->SharedTypeCtx(), Visitors::LambdaFunctionExprHandler(), tables_,
                                                               std::move(routine), nullptr, static_cast<uint8_t>(0), wellKnownTables_);
}

std::shared_ptr<RoutineAnalysis> State::CreateAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                                       IErrorsHandler* errors, int32_t settings,
                                                       const PHP::Nodes::Tables::ITables* wellKnownTables) {
  return std::make_shared<RoutineAnalysis>(std::move(routine), tables, errors, settings, wellKnownTables);
}

void State::InitVariables(const IRoutine& routine, LocalsTable& table, LocalsState& state, const PHP::Nodes::Tables::ITables* tables,
                          const LocalsState* parentState) {
  (void)tables;
  // Globals keep the types the table gave them: asking the project's globals
  // here would analyse other files' global code in the middle of a file's
  // ordered pass.
  auto* closure = dynamic_cast<const LambdaRoutine*>(&routine);
  if (parentState != nullptr && closure != nullptr) state.TransferConstraintsFrom(*parentState);
  const bool arrow = closure != nullptr && closure->IsArrowFunction();
  const bool inGlobalCode = closure != nullptr && closure->Parent() && closure->Parent()->Element() &&
                            closure->Parent()->Element()->AsGlobalCode() != nullptr;
  for (int32_t i = 0; i < table.Count(); ++i) {
    const LocalVariable::VarInfo& info = table.Variables()[static_cast<size_t>(i)];
    const bool captured = info.Kind() == VarKind::UseVariable || (arrow && info.Kind() == VarKind::Local);
    if (!captured) continue;
    if (parentState == nullptr) {
      // Without the enclosing routine's state nothing is known of it.
      if (info.Kind() == VarKind::UseVariable) state.SetVarInternal(i, TypeRefMask::AnyType());
      continue;
    }
    const int32_t index = parentState->Common().IndexOf(info.VarName);
    const LocalsTable& parentTable = parentState->Common().Locals();
    // A variable the parent never names is one it never assigned.
    TypeRefMask transferred = 0;
    if (index >= 0) {
      transferred = table.TypeCtx().AddToContext(parentTable.TypeCtx(), parentTable.VarTypes()[static_cast<size_t>(index)], 0);
      parentState->Common().SetUsed(index);
    }
    if (!state.VarTypes()[static_cast<size_t>(i)].IsVoid()) continue;  // a @var type stays
    // Never assigned in the parent: global code may have it from anywhere, a function has nothing.
    if (transferred.IsVoid() && inGlobalCode) transferred = TypeRefMask::AnyType();
    state.SetVarInternal(i, transferred);
    if (info.Kind() == VarKind::UseVariable && transferred.IsVoid()) state.SetVarInitialized(i, true);
  }
}

void RoutineAnalysis::SetObserver(IRoutineAnalysisObserver* value) { observer.store(value); }

void RoutineAnalysis::RemoveAnalysisStatus(const IRoutine& routine) {
  Syntax::Ast::LangElement* node = routine.Element();
  if (node == nullptr) return;
  std::lock_guard lock(Syntax::PropertyLockFor(node));
  node->RemoveProperty<RoutineAnalysisStatus>();
}

bool RoutineAnalysis::AnalyseRoutine(RoutineAnalysis& analysis, bool force, bool& needsSecondPass, PHP::Nodes::AnalysisContext& context) {
  needsSecondPass = false;
  Syntax::Ast::LangElement* node = analysis.routine_->Element();
  if (node == nullptr || !analysis.graph_) return false;
  const int32_t version = analysis.tables_->Version();
  {
    // Claimed under the node's lock: of two threads exactly one sees it free.
    std::lock_guard lock(Syntax::PropertyLockFor(node));
    RoutineAnalysisStatus status;
    const bool known = RoutineAnalysisStatus::TryGet(*node, status);
    if (known && status.Running) return false;
    // A status only exists after a finished pass, so a first analysis runs at any version.
    if (known && !force && status.TablesVersion == version && RoutineAnalysisStatus::GetResult(*node)) return false;
    if (context.AnalysingRoutines().contains(node)) return false;
    status.Running = true;
    if (!known) status.TablesVersion = static_cast<int32_t>(static_cast<uint32_t>(version) - 1u);
    RoutineAnalysisStatus::Set(*node, status);
  }
  analysis.version_ = version;
  context.AnalysingRoutines().insert(node);
  bool ok = false;
  try {
    State::InitVariables(*analysis.routine_, *analysis.table_, *analysis.initial_, analysis.tables_);
    analysis.visitor_->AnalyseGraph(*analysis.graph_, *analysis.initial_, false);
    needsSecondPass = analysis.visitor_->Requires2ndPass();
    if (auto* watcher = observer.load())
      watcher->FirstPass(*analysis.routine_, analysis.settings_, context, needsSecondPass, analysis.firstPass_);
    RoutineAnalysisStatus::SetResult(*node, analysis.table_);
    ok = true;
  } catch (...) {
    context.AnalysingRoutines().erase(node);
    needsSecondPass = false;
    analysis.Finish({}, false);
    throw;
  }
  context.AnalysingRoutines().erase(node);
  if (ok && !needsSecondPass) analysis.Finish(std::move(analysis.firstPass_), true);
  return true;
}

void RoutineAnalysis::Analyse2ndPass(RoutineAnalysis& analysis) {
  Syntax::Ast::LangElement* node = analysis.routine_->Element();
  ErrorList diagnostics = std::move(analysis.firstPass_);
  try {
    if (analysis.graph_ && node) {
      analysis.visitor_->AnalyseGraph(*analysis.graph_, *analysis.initial_, true);
      RoutineAnalysisStatus::SetResult(*node, analysis.table_);
    }
    if (auto* watcher = observer.load()) watcher->SecondPass(*analysis.routine_, diagnostics);
  } catch (...) {
    analysis.Finish({}, false);
    throw;
  }
  analysis.Finish(std::move(diagnostics), true);
}

bool RoutineAnalysis::SuggestShallowAnalysis(std::shared_ptr<RoutineAnalysis>& analysis) {
  if (!analysis || analysis->visitor_->IsShallowMode()) return false;
  const TypeRefContext& ctx = analysis->table_->TypeCtx();
  if (ctx.Count() != ShallowTypesCount) return false;
  int32_t arrays = 0, objects = 0;
  for (const TypeRef::TypeRefPtr& type : ctx.Types()) {
    if (!type) continue;
    const bool shape = dynamic_cast<const TypeRef::ArrayTypeRefWithKeys*>(type.get()) != nullptr ||
                       dynamic_cast<const TypeRef::StructuredObjectTypeRef*>(type.get()) != nullptr;
    if (!shape) continue;
    if (type->IsArray())
      ++arrays;
    else if (type->IsObject())
      ++objects;
  }
  if (arrays <= 6 || arrays <= objects) return false;
  const RoutineAnalysis& old = *analysis;
  // The status goes when the run that holds it ends; the new analysis runs whatever the version.
  RemoveAnalysisStatus(old.Routine());
  auto shallow = std::make_shared<RoutineAnalysis>(old.routine_, old.tables_, old.errors_, old.settings_, old.wellKnownTables_);
  shallow->visitor_->SetShallowMode(true);
  analysis = std::move(shallow);
  return true;
}

void RoutineAnalysis::Finish(ErrorList diagnostics, bool recordVersion) {
  if (Syntax::Ast::LangElement* node = routine_->Element()) {
    std::lock_guard lock(Syntax::PropertyLockFor(node));
    RoutineAnalysisStatus status;
    RoutineAnalysisStatus::TryGet(*node, status);
    // The version is only recorded once a pass went through; a failed one leaves the routine stale.
    if (recordVersion) status.TablesVersion = version_;
    status.Running = false;
    RoutineAnalysisStatus::Set(*node, status);
  }
  if (!errors_) return;
  // The checking visitor handed the routine's errors on at the end of its
  // final pass; what an observer added joins them.
  if (recordVersion && visitor_->IsDiagnosticsMode()) {
    if (diagnostics.empty()) return;
    ErrorList all = static_cast<const Visitors::CheckAnalysisVisitor&>(*visitor_).ReportedErrors();
    for (auto& error : diagnostics) all.push_back(std::move(error));
    errors_->HandleErrors(*routine_, std::move(all));
    return;
  }
  errors_->HandleErrors(*routine_, std::move(diagnostics));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
