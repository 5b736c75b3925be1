#include "analysis/flow/RoutineAnalysis.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/LambdaHelper.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefs.h"
#include "platform/Exceptions.h"
#include "syntax/AstNode.h"
#include "syntax/Declarations.h"
#include "syntax/PropertyCollection.h"
#include "syntax/SourceUnit.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis {

namespace {
std::atomic<IRoutineAnalysisObserver*> observer{nullptr};

// Woken whenever a run ends, for the callers that wait for one. Runs end on
// every thread all the time and waits are rare: the end of a run only takes
// the lock when someone waits. A waiter counts itself in waiting before it
// looks, under the lock of what it looks at, and the end of a run changes
// that under the same lock before it reads waiting: either the waiter sees
// the run ended, or the run's end sees the waiter and wakes it (the mutex
// keeps the wake from coming before the wait).
std::mutex finishedMutex;
std::condition_variable finished;
std::atomic<int32_t> waiting{0};

void WakeWaiters() {
  if (waiting.load() == 0) return;
  {
    std::lock_guard lock(finishedMutex);
  }
  finished.notify_all();
}

// Waits until done() holds; a cancellation wakes the wait as a run's end does.
template <class Done>
void WaitUntil(const Platform::CancellationToken& cancellation, Done&& done) {
  // Registered before the lock is taken: on a token already cancelled the
  // callback runs at once, here.
  Platform::CancellationTokenRegistration registration;
  if (cancellation.CanBeCanceled()) registration = cancellation.Register([] {
      {
        std::lock_guard lock(finishedMutex);
      }
      finished.notify_all();
    });
  std::unique_lock lock(finishedMutex);
  waiting.fetch_add(1);
  struct Leave {
    ~Leave() { waiting.fetch_sub(1); }
  } leave;
  while (!done()) {
    cancellation.ThrowIfCancellationRequested();
    finished.wait(lock);
  }
  cancellation.ThrowIfCancellationRequested();
}

// The routines whose pass runs now, on any thread, by address only: what a
// waiting reader looks at, without reading a tree another thread may drop.
struct RunningStripe {
  std::mutex mutex;
  std::unordered_multiset<const Syntax::Ast::LangElement*> routines;
};
std::array<RunningStripe, 16> runningStripes;
RunningStripe& RunningStripeOf(const Syntax::Ast::LangElement* routine) {
  return runningStripes[(reinterpret_cast<uintptr_t>(routine) >> 6) % runningStripes.size()];
}
void EnterRunning(const Syntax::Ast::LangElement* routine) {
  RunningStripe& stripe = RunningStripeOf(routine);
  std::lock_guard lock(stripe.mutex);
  stripe.routines.insert(routine);
}
void LeaveRunning(const Syntax::Ast::LangElement* routine) {
  {
    RunningStripe& stripe = RunningStripeOf(routine);
    std::lock_guard lock(stripe.mutex);
    if (auto found = stripe.routines.find(routine); found != stripe.routines.end()) stripe.routines.erase(found);
  }
  WakeWaiters();
}
bool IsRunningAnywhere(const Syntax::Ast::LangElement* routine) {
  RunningStripe& stripe = RunningStripeOf(routine);
  std::lock_guard lock(stripe.mutex);
  return stripe.routines.contains(routine);
}

thread_local RoutineAnalysis::RacedPasses* racedPasses = nullptr;

// The routines whose pass runs on this thread, so a wait never waits for itself.
thread_local std::unordered_set<const Syntax::Ast::LangElement*>* ownRuns = nullptr;
std::unordered_set<const Syntax::Ast::LangElement*>& OwnRuns() {
  thread_local std::unordered_set<const Syntax::Ast::LangElement*> runs;
  ownRuns = &runs;
  return runs;
}

// The passes under way on this thread, innermost last: an unsettled answer
// goes to the innermost.
thread_local std::vector<RoutineAnalysis*> activePasses;
std::atomic<uint64_t> lastRun{0};
thread_local int32_t runScopes = 0;
thread_local uint64_t currentRun = 0;
thread_local uint64_t racedAnswers = 0;
// A token of this thread for the statuses it holds.
uintptr_t ThisThread() {
  thread_local const char token = 0;
  return reinterpret_cast<uintptr_t>(&token);
}

constexpr size_t NoPass = static_cast<size_t>(-1);

// The innermost open pass of a routine on this thread; NoPass when none.
size_t OpenPassOf(const Syntax::Ast::LangElement* routine) {
  if (routine == nullptr) return NoPass;
  for (size_t i = activePasses.size(); i-- > 0;)
    if (activePasses[i]->Routine().Element() == routine) return i;
  return NoPass;
}

// The element a routine's graph is built from.
Syntax::Ast::LangElement* BodyElement(Syntax::Ast::LangElement* element) {
  using namespace Syntax::Ast;
  if (auto* f = FastCast<FunctionDecl>(element)) return f->Body();
  if (auto* m = FastCast<MethodDecl>(element)) return m->Body();
  if (auto* l = FastCast<LambdaFunctionExpr>(element)) return l->Body();
  if (auto* h = FastCast<PropertyHookDecl>(element)) return h->Body();
  return element;
}
}  // namespace

RoutineAnalysis::RoutineAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                 IErrorsHandler* errors, int32_t settings, const PHP::Nodes::Tables::ITables* wellKnownTables,
                                 Visitors::LambdaFunctionExprHandler lambdaHandler, uint8_t contextFlags)
    : routine_(std::move(routine)),
      tables_(tables),
      errors_(errors),
      settings_(settings),
      wellKnownTables_(wellKnownTables),
      contextFlags_(contextFlags) {
  if (!routine_) throw Platform::ArgumentNullException("routine");
  if (tables_ == nullptr) throw Platform::ArgumentNullException("tables");
  if (!lambdaHandler) lambdaHandler = LambdaHelper::Create(tables_, wellKnownTables_)->Handler();
  Build(std::move(lambdaHandler));
}

RoutineAnalysis::~RoutineAnalysis() {
  try {
    Release(false);
  } catch (...) {
    // A destructor must not throw.
  }
}

// The handler goes to the visitor, which keeps it for the analysis' life.
void RoutineAnalysis::Build(Visitors::LambdaFunctionExprHandler lambdaHandler) {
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
    visitor_ = std::make_unique<Visitors::CheckAnalysisVisitor>(table_->SharedTypeCtx(), std::move(lambdaHandler), tables_,
                                                                std::move(routine), nullptr, contextFlags_, errors_, settings_,
                                                                wellKnownTables_);
    return;
  }
  visitor_ = std::make_unique<Visitors::TablesAnalysisVisitor>(table_->SharedTypeCtx(), std::move(lambdaHandler), tables_,
                                                               std::move(routine), nullptr, contextFlags_, wellKnownTables_);
}

std::shared_ptr<RoutineAnalysis> State::CreateAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                                       IErrorsHandler* errors, int32_t settings,
                                                       const PHP::Nodes::Tables::ITables* wellKnownTables,
                                                       Visitors::LambdaFunctionExprHandler lambdaHandler, uint8_t contextFlags) {
  return std::make_shared<RoutineAnalysis>(std::move(routine), tables, errors, settings, wellKnownTables, std::move(lambdaHandler),
                                           contextFlags);
}

namespace {
using TypeRefPtr = TypeRef::TypeRefPtr;

// The callable types of a mask of the parent's context, in slot order.
template <class F>
void ForEachCallable(const TypeRefContext& ctx, TypeRefMask mask, F&& visit) {
  if (mask.IsVoid() || mask.IsAnyType() || !ctx.IsLambda(mask)) return;
  for (auto e = ctx.GetTypes(mask, ctx.IsLambdaMask()).GetEnumerator(); e.MoveNext();)
    if (auto* lambda = FastCast<const TypeRef::LambdaTypeRef>(e.Current().get()))
      if (!visit(*lambda)) return;
}

bool IsUntyped(TypeRefMask mask) { return mask.IsVoid() || mask.IsAnyType(); }

// The first class of a $this type that the tables know and that is not a trait.
std::optional<Syntax::QualifiedName> BoundScope(const TypeRefContext& ctx, TypeRefMask thisType, const PHP::Nodes::Tables::ITables& tables) {
  const TypeRefMask classes(thisType.Mask() & ctx.IsObjectMask().Mask() & ~ctx.IsPrimitiveMask().Mask() & ((uint64_t(1) << 62) - 1));
  for (const TypeRefPtr& type : ctx.GetTypes(classes)) {
    const Syntax::QualifiedName name = type->QualifiedName();
    if (name.Name().Value().empty()) continue;
    if (auto known = tables.GetClass(name); known && !known->IsTrait()) return name;
  }
  return std::nullopt;
}

// The routine's parameter index of a variable name; -1 when none.
int32_t ParameterIndex(const IRoutine& routine, std::u16string_view name) {
  const auto& params = routine.Signature().FormalParams;
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i] != nullptr && params[i]->VarName().Value() == name) return static_cast<int32_t>(i);
  return -1;
}
}  // namespace

void State::InitVariables(const IRoutine& routine, LocalsTable& table, LocalsState& state, const PHP::Nodes::Tables::ITables* tables,
                          const LocalsState* parentState, TypeRefMask expected) {
  auto* closure = FastCast<const LambdaRoutine>(&routine);
  if (parentState != nullptr && closure != nullptr) state.TransferConstraintsFrom(*parentState);
  const bool arrow = closure != nullptr && closure->IsArrowFunction();
  const bool inGlobalCode = closure != nullptr && closure->Parent() && closure->Parent()->Element() &&
                            closure->Parent()->Element()->AsGlobalCode() != nullptr;
  const TypeRefContext* parentCtx = parentState != nullptr ? &parentState->Common().Locals().TypeCtx() : nullptr;
  const bool callableExpected = parentCtx != nullptr && !IsUntyped(expected) && parentCtx->IsLambda(expected);
  for (int32_t i = 0; i < table.Count(); ++i) {
    const LocalVariable::VarInfo& info = table.Variables()[static_cast<size_t>(i)];
    switch (info.Kind()) {
      case VarKind::Global: {
        if (tables == nullptr) break;
        auto global = tables->GetGlobalVar(info.VarName);
        if (!global) break;
        state.SetVarInternal(i, global->GetExpectedType(table.TypeCtx(), nullptr, PHP::Nodes::Tables::ITableVar::WithoutAnalysis));
        // The routine-wide type is what the routine itself assigns.
        table.ResetVarType(i);
        break;
      }
      case VarKind::Parameter: {
        if (!callableExpected || !IsUntyped(state.VarTypes()[static_cast<size_t>(i)])) break;
        const int32_t index = ParameterIndex(routine, info.VarName);
        ForEachCallable(*parentCtx, expected, [&](const TypeRef::LambdaTypeRef& callable) {
          if (index < 0) return true;
          const TypeRefMask type = callable.GetParameterType(index);
          if (IsUntyped(type)) return true;
          const TypeRefMask mask = table.TypeCtx().AddToContext(*parentCtx, type, 0);
          state.SetVarInternal(i, mask);
          if (Syntax::Ast::FormalParam* param = routine.Signature().FormalParams[static_cast<size_t>(index)])
            param->SetProperty(InferredTypeValue{table.SharedTypeCtx(), mask});
          return false;
        });
        break;
      }
      case VarKind::This: {
        if (!callableExpected) break;
        ForEachCallable(*parentCtx, expected, [&](const TypeRef::LambdaTypeRef& callable) {
          const TypeRefMask thisType = callable.ThisType();
          if (IsUntyped(thisType)) return true;
          state.SetVarInternal(i, table.TypeCtx().AddToContext(*parentCtx, thisType, 0));
          // The closure runs bound to that class: its private and protected members are visible.
          if (closure != nullptr && tables != nullptr)
            if (auto scope = BoundScope(*parentCtx, thisType, *tables)) const_cast<LambdaRoutine*>(closure)->SetNewScope(std::move(*scope));
          return true;
        });
        break;
      }
      case VarKind::UseVariable:
      case VarKind::Local: {
        const bool captured = info.Kind() == VarKind::UseVariable || arrow;
        if (!captured) break;
        if (parentState == nullptr) {
          // Without the enclosing routine's state nothing is known of it.
          if (info.Kind() == VarKind::UseVariable) state.SetVarInternal(i, TypeRefMask::AnyType());
          break;
        }
        const int32_t index = parentState->Common().IndexOf(info.VarName);
        const LocalsTable& parentTable = parentState->Common().Locals();
        // A variable the parent never names is one it never assigned.
        TypeRefMask transferred = 0;
        if (index >= 0) {
          transferred = table.TypeCtx().AddToContext(parentTable.TypeCtx(), parentTable.VarTypes()[static_cast<size_t>(index)], 0);
          parentState->Common().SetUsed(index);
        }
        if (!state.VarTypes()[static_cast<size_t>(i)].IsVoid()) break;  // a @var type stays
        // Never assigned in the parent: global code may have it from anywhere, a function has nothing.
        if (transferred.IsVoid() && inGlobalCode) transferred = TypeRefMask::AnyType();
        state.SetVarInternal(i, transferred);
        if (info.Kind() == VarKind::UseVariable && transferred.IsVoid()) state.SetVarInitialized(i, true);
        break;
      }
      default:
        break;
    }
  }
}

bool State::HasInferredType(const Syntax::Ast::LangElement* node, std::shared_ptr<TypeRefContext>& ctx, TypeRefMask& mask) {
  ctx = nullptr;
  mask = 0;
  InferredTypeValue value;
  if (node == nullptr || !node->TryGetProperty(value) || !value.Ctx) return false;
  ctx = std::move(value.Ctx);
  mask = value.Mask;
  return true;
}

void RoutineAnalysis::SetObserver(IRoutineAnalysisObserver* value) { observer.store(value); }

void RoutineAnalysis::RemoveAnalysisStatus(const IRoutine& routine) {
  Syntax::Ast::LangElement* node = routine.Element();
  if (node == nullptr) return;
  std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(node)));
  node->RemoveProperty<RoutineAnalysisStatus>();
}

bool RoutineAnalysis::RunsOnThisThread() { return ownRuns != nullptr && !ownRuns->empty(); }

RoutineAnalysis::RunScope::RunScope() {
  if (runScopes++ == 0) currentRun = lastRun.fetch_add(1, std::memory_order_relaxed) + 1;
}

RoutineAnalysis::RunScope::~RunScope() { --runScopes; }

uint64_t RoutineAnalysis::CurrentRun() { return currentRun; }

void RoutineAnalysis::StartNewRun() {
  if (runScopes == 0) currentRun = lastRun.fetch_add(1, std::memory_order_relaxed) + 1;
}

void RoutineAnalysis::RestartRun() { currentRun = lastRun.fetch_add(1, std::memory_order_relaxed) + 1; }

bool RoutineAnalysis::IsSettledHere(const RoutineAnalysisStatus& status) {
  return !status.Running && (status.Final || status.Complete || (status.Run != 0 && status.Run == currentRun));
}

void RoutineAnalysis::NoteUnsettledAnswer(const Syntax::Ast::LangElement* callee) {
  if (activePasses.empty()) return;
  RoutineAnalysis& innermost = *activePasses.back();
  if (callee != nullptr && callee == innermost.routine_->Element()) return;
  innermost.unsettled_ = true;
}

void RoutineAnalysis::NoteOpenCallee(const Syntax::Ast::LangElement* callee) {
  if (activePasses.empty()) return;
  RoutineAnalysis& innermost = *activePasses.back();
  if (callee != nullptr && callee == innermost.routine_->Element()) return;
  const size_t at = OpenPassOf(callee);
  if (at == NoPass) {
    innermost.unsettled_ = true;
    return;
  }
  innermost.low_ = std::min(innermost.low_, at);
}

void RoutineAnalysis::NoteCycleMember(const RoutineAnalysisStatus& status) {
  if (activePasses.empty()) return;
  const size_t at = OpenPassOf(status.CycleRoot);
  if (at == NoPass) return;
  RoutineAnalysis& innermost = *activePasses.back();
  innermost.low_ = std::min(innermost.low_, at);
}

void RoutineAnalysis::BeginPass() {
  index_ = activePasses.size();
  low_ = NoPass;
  activePasses.push_back(this);
}

void RoutineAnalysis::EndPass() {
  // In a cycle when an answer went back to this pass or one below it (the
  // cycle's root is the lowest): as Tarjan's algorithm finds strongly
  // connected components, a pass that went back below itself belongs to
  // the component of the pass it went back to.
  if (low_ != NoPass && low_ <= index_ && low_ < activePasses.size()) {
    cyclic_ = true;
    cycleRoot_ = activePasses[low_]->routine_->Element();
  }
  activePasses.pop_back();
  // A closure's answers are its parent's too (the parent reads the
  // closure's result as it stands).
  if (FastCast<Syntax::Ast::LambdaFunctionExpr>(routine_->Element()) && !activePasses.empty()) {
    RoutineAnalysis& parent = *activePasses.back();
    if (Incomplete()) parent.unsettled_ = true;
    if (low_ != NoPass && low_ < index_) parent.low_ = std::min(parent.low_, low_);
  }
}

void RoutineAnalysis::NoteRunningCallee(const Syntax::Ast::LangElement& callee) {
  bool elsewhere = false;
  {
    std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(&callee)));
    RoutineAnalysisStatus status;
    if (RoutineAnalysisStatus::TryGet(callee, status)) elsewhere = NoteIfHeldElsewhere(callee, status);
  }
  if (elsewhere)
    NoteUnsettledAnswer(&callee);
  else
    NoteOpenCallee(&callee);
}

uint64_t RoutineAnalysis::RacedAnswers() { return racedAnswers; }

bool RoutineAnalysis::NoteIfHeldElsewhere(const Syntax::Ast::LangElement& routine, const RoutineAnalysisStatus& status) {
  if (!status.Running || status.Holder == ThisThread()) return false;
  ++racedAnswers;
  if (racedPasses != nullptr) {
    auto& routines = racedPasses->routines_;
    if (std::find(routines.begin(), routines.end(), &routine) == routines.end()) routines.push_back(&routine);
  }
  return true;
}

RoutineAnalysis::RacedPasses::RacedPasses() : outer_(racedPasses) { racedPasses = this; }

RoutineAnalysis::RacedPasses::~RacedPasses() {
  racedPasses = outer_;
  // What an inner collector met, the outer one met too.
  if (outer_ != nullptr)
    for (const Syntax::Ast::LangElement* routine : routines_)
      if (std::find(outer_->routines_.begin(), outer_->routines_.end(), routine) == outer_->routines_.end())
        outer_->routines_.push_back(routine);
}

void RoutineAnalysis::RacedPasses::Wait(const Platform::CancellationToken& cancellation) {
  // A reader inside an analysis must not wait (the pass it waits for may wait for its own).
  if (!routines_.empty() && !RunsOnThisThread())
    WaitUntil(cancellation, [&] {
      return std::none_of(routines_.begin(), routines_.end(), [](const Syntax::Ast::LangElement* routine) { return IsRunningAnywhere(routine); });
    });
  routines_.clear();
}

void RoutineAnalysis::WaitWhileRunning(const IRoutine& routine, const Platform::CancellationToken& cancellation) {
  Syntax::Ast::LangElement* node = routine.Element();
  if (node == nullptr || (ownRuns != nullptr && ownRuns->contains(node))) return;
  auto running = [&] {
    std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(node)));
    RoutineAnalysisStatus status;
    return RoutineAnalysisStatus::TryGet(*node, status) && status.Running;
  };
  WaitUntil(cancellation, [&] { return !running(); });
}

bool RoutineAnalysis::AnalyseRoutine(RoutineAnalysis& analysis, bool force, bool& needsSecondPass, PHP::Nodes::AnalysisContext& context,
                                     const LocalsState* parentState, TypeRefMask expected) {
  needsSecondPass = false;
  Syntax::Ast::LangElement* node = analysis.routine_->Element();
  if (node == nullptr || !analysis.graph_) return false;
  const int32_t version = analysis.tables_->Version();
  {
    // Claimed under the node's lock: of two threads exactly one sees it free.
    // That is the lock of the node's property bag (its base's address picks
    // the stripe); the element's own address would pick another stripe, and
    // two threads nesting two stripes in opposite orders deadlock.
    std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(node)));
    RoutineAnalysisStatus status;
    const bool known = RoutineAnalysisStatus::TryGet(*node, status);
    if (known && status.Running) {
      NoteIfHeldElsewhere(*node, status);
      return false;
    }
    // A status only exists after a finished pass, so a first analysis runs at any version.
    if (known && !force && status.TablesVersion == version && IsSettledHere(status) && RoutineAnalysisStatus::GetResult(*node))
      return false;
    if (context.AnalysingRoutines().contains(node)) return false;
    status.Running = true;
    status.Holder = ThisThread();
    if (!known) status.TablesVersion = static_cast<int32_t>(static_cast<uint32_t>(version) - 1u);
    RoutineAnalysisStatus::Set(*node, status);
    // The no-return bits are this analysis's from here on.
    NoReturnsFlagsProperty::ClearLocked(*node);
  }
  EnterRunning(node);
  const RunScope run;
  analysis.holdsRoutine_ = true;
  analysis.version_ = version;
  analysis.unsettled_ = false;
  analysis.cyclic_ = false;
  analysis.cycleRoot_ = nullptr;
  context.AnalysingRoutines().insert(node);
  OwnRuns().insert(node);
  analysis.BeginPass();
  analysis.visitor_->SetCallers(&context.AnalysingRoutines());
  auto leave = [&] {
    analysis.visitor_->SetCallers(nullptr);
    context.AnalysingRoutines().erase(node);
    OwnRuns().erase(node);
    analysis.EndPass();
  };
  try {
    State::InitVariables(*analysis.routine_, *analysis.table_, *analysis.initial_, analysis.tables_, parentState, expected);
    const uint64_t unsettled = RoutineAnalysisStatus::UnsettledReads();
    analysis.visitor_->AnalyseGraph(*analysis.graph_, *analysis.initial_, false);
    // What the walk read of a routine whose analysis was not settled yet may
    // read otherwise by the second pass.
    if (RoutineAnalysisStatus::UnsettledReads() != unsettled) analysis.visitor_->MarkWalkRepeated();
    needsSecondPass = analysis.visitor_->Requires2ndPass();
    if (auto* watcher = observer.load())
      watcher->FirstPass(*analysis.routine_, analysis.settings_, context, needsSecondPass, analysis.firstPass_);
    RoutineAnalysisStatus::SetResult(*node, analysis.table_);
  } catch (...) {
    leave();
    needsSecondPass = false;
    analysis.Finish({}, false);
    throw;
  }
  leave();
  if (!needsSecondPass) analysis.Finish(std::move(analysis.firstPass_), true);
  return true;
}

void RoutineAnalysis::Analyse2ndPass(RoutineAnalysis& analysis, PHP::Nodes::AnalysisContext* context) {
  Syntax::Ast::LangElement* node = analysis.routine_->Element();
  ErrorList diagnostics = std::move(analysis.firstPass_);
  const RunScope run;
  if (node) OwnRuns().insert(node);
  analysis.BeginPass();
  // Only a routine not in the chain yet is added (and taken out again).
  const bool chained = context != nullptr && node != nullptr && context->AnalysingRoutines().insert(node).second;
  if (context != nullptr) analysis.visitor_->SetCallers(&context->AnalysingRoutines());
  auto leave = [&] {
    analysis.visitor_->SetCallers(nullptr);
    if (chained) context->AnalysingRoutines().erase(node);
    if (node) OwnRuns().erase(node);
    analysis.EndPass();
  };
  try {
    if (analysis.graph_ && node) {
      // Where the first walk read nothing the store now answers otherwise,
      // walking again would find what it found.
      // Then the first walk's answers stand, settled or not; a walk's
      // answers replace them.
      if (observer.load() == nullptr && analysis.visitor_->SecondPassRepeatsFirst()) {
        analysis.visitor_->EndWithoutSecondPass(*analysis.graph_);
      } else {
        analysis.unsettled_ = false;
        analysis.visitor_->AnalyseGraph(*analysis.graph_, *analysis.initial_, true);
      }
      RoutineAnalysisStatus::SetResult(*node, analysis.table_);
    }
    if (auto* watcher = observer.load()) watcher->SecondPass(*analysis.routine_, diagnostics);
  } catch (...) {
    leave();
    analysis.Finish({}, false);
    throw;
  }
  leave();
  analysis.Finish(std::move(diagnostics), true);
}

bool RoutineAnalysis::SuggestShallowAnalysis(std::shared_ptr<RoutineAnalysis>& analysis) {
  if (!analysis || analysis->visitor_->IsShallowMode()) return false;
  const TypeRefContext& ctx = analysis->table_->TypeCtx();
  if (ctx.Count() != ShallowTypesCount) return false;
  int32_t arrays = 0, objects = 0;
  for (const TypeRef::TypeRefPtr& type : ctx.Types()) {
    if (!type) continue;
    const bool shape = FastCast<const TypeRef::ArrayTypeRefWithKeys>(type.get()) != nullptr ||
                       FastCast<const TypeRef::StructuredObjectTypeRef>(type.get()) != nullptr;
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
  if (analysis->holdsRoutine_ && old.Routine().Element()) LeaveRunning(old.Routine().Element());
  analysis->holdsRoutine_ = false;
  auto shallow = std::make_shared<RoutineAnalysis>(old.routine_, old.tables_, old.errors_, old.settings_, old.wellKnownTables_,
                                                   old.visitor_->LambdaHandler(), old.contextFlags_);
  shallow->visitor_->SetShallowMode(true);
  analysis = std::move(shallow);
  return true;
}

void RoutineAnalysis::Release(bool recordVersion) {
  if (!holdsRoutine_) return;
  holdsRoutine_ = false;
  if (Syntax::Ast::LangElement* node = routine_->Element()) {
    {
      std::lock_guard lock(Syntax::PropertyLockFor(static_cast<const Syntax::PropertyCollectionClass*>(node)));
      RoutineAnalysisStatus status;
      // A status removed meanwhile (a shallow switch) is not made again.
      if (RoutineAnalysisStatus::TryGet(*node, status)) {
        // The version is only recorded once a pass went through; a failed one leaves the routine stale.
        if (recordVersion) {
          status.TablesVersion = version_;
          status.Final = !Unsettled();
          status.Complete = !Incomplete();
          status.CycleRoot = status.Complete && !status.Final ? cycleRoot_ : nullptr;
          status.Run = currentRun;
        }
        status.Running = false;
        status.Holder = 0;
        RoutineAnalysisStatus::Set(*node, status);
      }
    }
    // Outside the node's lock: a waiter holds the wake's mutex while it
    // takes that lock to look at the status.
    LeaveRunning(node);
  }
}

void RoutineAnalysis::Finish(ErrorList diagnostics, bool recordVersion) {
  Release(recordVersion);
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
