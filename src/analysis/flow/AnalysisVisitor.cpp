/*
 * Runs a routine's states through its graph until no block's entry state grows any more.
 * AnalyseGraph puts the initial state on the start block and in current_, then VisitCFG drains the
 * worklist: a visited block copies its entry state into current_, its statements change that copy,
 * and its edge passes it to TraverseToBlock, which stores, merges or parks it. Edges that lead
 * several ways save current_ first, so that one way's narrowing doesn't reach another. Entry
 * states made by the walk live as long as the graph's arena, so RevisitBlock can walk a single
 * block again after the analysis.
 */
#include "analysis/flow/AnalysisVisitor.h"


#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/TypeHelpers.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"
#include "text/ObjectPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using namespace Graph;
using Helpers::ExpressionValue;

namespace {

// The worklists of all walks of the process: a walk takes one and gives it back emptied.
Utilities::ObjectPool<Helpers::BlockWorklist>& Worklists() {
  static Utilities::ObjectPool<Helpers::BlockWorklist> pool([] { return std::make_unique<Helpers::BlockWorklist>(); },
                                                            [](Helpers::BlockWorklist& queue) { queue.Clear(); });
  return pool;
}

// The states a walk keeps on a graph's blocks: it makes one for every block
// it reaches and keeps them all till the graph goes, so they live in the
// graph's arena, each with a link to the one made before it. The list's
// keeper is an object of that arena, found from the start block: the arena
// ends it with its other objects, before the memory goes, and it ends the
// states. A state taken off its block lives on here till then; a block only
// points at its state.
struct KeptState {
  // Null for the first state made on the graph, which ends the keeper's loop.
  KeptState* Before;
  LocalsState State;
  KeptState(KeptState* before, const LocalsState& state, Syntax::SyntaxArena& arena)
      : Before(before), State(state, arena) {}
};

struct KeptStates {
  KeptState* Last = nullptr;
};

// The states sit in raw arena memory, so their destructors are called by hand here and nothing is
// freed. They end newest first, and each link is read before the object holding it is destroyed.
struct KeptStatesKeeper final : Syntax::ArenaObject {
  KeptStates States;
  ~KeptStatesKeeper() override {
    for (KeptState* kept = States.Last; kept != nullptr;) {
      KeptState* before = kept->Before;
      kept->~KeptState();
      kept = before;
    }
  }
};

// The bag holds only a plain pointer; the keeper it points into belongs to the arena. A second
// pass over the same graph therefore finds the first pass's list and adds to it.
KeptStates& FindOrMakeKeptStates(ControlFlowGraph& graph) {
  auto& bag = graph.Start()->PropertiesNoLock();
  KeptStates* states = nullptr;
  if (!bag.IsEmpty() && bag.TryGetProperty(states) && states != nullptr) return *states;
  states = &graph.Arena().New<KeptStatesKeeper>()->States;
  bag.SetProperty(states, graph.Arena());
  return *states;
}

// The list of the graph a walk on this thread is under way on, for the states
// it makes block by block; a walk of a closure's graph inside it has its own.
struct WalkedGraph {
  ControlFlowGraph* Graph = nullptr;
  // Null until the walk makes its first state; KeptStatesOf then fills it in.
  KeptStates* States = nullptr;
};
thread_local WalkedGraph walked;

// The member initializer saves the outer walk before the constructor body replaces it, so a nested
// walk puts the outer one back when it ends, also by an exception. A copy would restore it a
// second time, hence no copying.
struct WalkedGraphScope {
  WalkedGraph outer = walked;
  explicit WalkedGraphScope(ControlFlowGraph& graph) { walked = WalkedGraph{&graph, nullptr}; }
  ~WalkedGraphScope() { walked = outer; }
  WalkedGraphScope(const WalkedGraphScope&) = delete;
  WalkedGraphScope& operator=(const WalkedGraphScope&) = delete;
};

// The property look-up is made once per walk and then answered from the thread's record. A call
// outside a walk, such as AnalyseGraph's for the start state, goes to the bag and records nothing.
KeptStates& KeptStatesOf(ControlFlowGraph& graph) {
  if (walked.Graph == &graph && walked.States != nullptr) return *walked.States;
  KeptStates& states = FindOrMakeKeptStates(graph);
  if (walked.Graph == &graph) walked.States = &states;
  return states;
}

// Copies the state into the graph's arena; the returned pointer stays good until the arena ends
// its objects.
LocalsState* NewBlockState(ControlFlowGraph& graph, const LocalsState& state) {
  KeptStates& states = KeptStatesOf(graph);
  static_assert(alignof(KeptState) <= alignof(void*));
  void* room = graph.Arena().AllocateUnmanaged(sizeof(KeptState));
  // Last changes only once the copy is complete, so if the copy throws the list still ends at the
  // state before it.
  states.Last = ::new (room) KeptState(states.Last, state, graph.Arena());
  return &states.Last->State;
}

}  // namespace

AnalysisVisitor::AnalysisVisitor(std::shared_ptr<TypeRefContext> ctx) : typeCtx_(std::move(ctx)) {
  // The member is tested, not the parameter, which has been moved from by now.
  if (!typeCtx_) throw Platform::ArgumentNullException("ctx");
}

AnalysisVisitor::~AnalysisVisitor() {
  // A finished walk has already handed its worklist back through WalkScope, so this is usually
  // null.
  if (worklist_) Worklists().Free(std::move(worklist_));
}

// ---- block states ----

// A graph is built for one analysis and walked by its thread alone, so its
// blocks' states skip the striped locks that guard the shared tree's bags.
// The states the walk makes belong to the graph's list (see NewBlockState),
// one given here to the block's bag; the block points at it for the walk's
// look-ups, which come for every edge and every visit.
LocalsState* AnalysisVisitor::GetBlockState(const Block& block) { return block.EntryState(); }

// The bag owns the state and the block keeps a bare pointer to it, so the pointer is read before
// the move empties the parameter.
void AnalysisVisitor::SetBlockState(ControlFlowGraph& graph, Block& block, std::shared_ptr<LocalsState> state) {
  LocalsState* entry = state.get();
  block.PropertiesNoLock().SetProperty<std::shared_ptr<LocalsState>>(std::move(state), graph.Arena());
  block.SetEntryState(entry);
}

// A state made by the walk stays with the graph's others; one given from
// outside (a parked block's) is in the bag.
bool AnalysisVisitor::RemoveBlockState(Block& block) {
  // Read before the pointer is cleared: the answer tells ClearStateVisitor whether to go on past
  // this block.
  const bool had = block.EntryState() != nullptr;
  block.SetEntryState(nullptr);
  auto& bag = block.PropertiesNoLock();
  if (!bag.IsEmpty()) bag.RemoveProperty<std::shared_ptr<LocalsState>>();
  return had;
}

// ---- running ----

void AnalysisVisitor::AnalyseGraph(ControlFlowGraph& graph, const LocalsState& initial, bool secondPass) {
  // Clearing has to come before the start block gets its new state, or it would take that state
  // off again. Without it, the second pass would find the first pass's entry states, and a block
  // whose state didn't grow wouldn't be queued.
  if (secondPass) {
    OnSecondPass();
    initial.Common().Locals().StartSecondPass();
    ClearStateVisitor clear(this);
    clear.GraphVisitor::VisitCFG(graph);
  }
  graph.Start()->SetEntryState(NewBlockState(graph, initial));
  // VisitCFG finds current_ filled and skips its own fallback, which is for a walk started without
  // AnalyseGraph.
  LocalsState::CreateOrCopyFrom(current_, initial);
  VisitCFG(graph);
}

// Runs on an exception too, so a cancelled or failed walk leaves no parked blocks of its graph for
// the next one.
AnalysisVisitor::WalkScope::~WalkScope() {
  if (visitor.worklist_) Worklists().Free(std::move(visitor.worklist_));
  visitor.parked_.clear();
}

void AnalysisVisitor::VisitCFG(ControlFlowGraph& graph) {
  if (graph_ != &graph) foreachDocTypes_.clear();  // noted by edges of another graph
  graph_ = &graph;
  SetExceptionExitTarget(graph.ExceptionExit());
  unreachableMode_ = false;
  // Only a visitor that has never held a state gets here; it needs an entry state on the start
  // block.
  if (!current_) {
    LocalsState* start = GetBlockState(*graph.Start());
    if (!start) throw Platform::InvalidOperationException("Block does not have initial state.");
    current_ = std::make_unique<LocalsState>(*start);
  }
  worklist_ = Worklists().Allocate();
  WalkScope scope{*this};
  WalkedGraphScope walking(graph);
  worklist_->Reset(graph);
  worklist_->Enqueue(graph.Start());
  // Goes round at most twice: first for the reachable blocks, then, if a parked block was
  // released, once more in unreachable mode. Blocks are no longer parked in that mode, so there is
  // nothing left for a third round.
  for (;;) {
    Block* block = nullptr;
    while (worklist_->TryDequeue(block)) block->Visit(*this);
    if (unreachableMode_ || !ReleaseParkedBlocks()) break;
    unreachableMode_ = true;
  }
}

void AnalysisVisitor::RevisitBlock(ControlFlowGraph& graph, Block& block) {
  // A block without an entry state was never reached, and VisitCFGBlockInit would throw on it.
  if (!GetBlockState(block)) return;
  graph_ = &graph;
  SetExceptionExitTarget(graph.ExceptionExit());
  // The other blocks keep the states and edges the analysis left: at the
  // fixed point a visit of a reachable block passes on nothing new, and a
  // block reached only once the reachable ones were done never passed its
  // state on at all.
  struct Revisiting {
    // Bound by reference so that the flag drops even when the visit throws; left up, it would make
    // the next analysis pass no state on.
    bool& flag;
    ~Revisiting() { flag = false; }
  } scope{revisiting_};
  // With the flag up, TraverseToBlock returns before it touches the worklist, which was given back
  // when the analysis ended.
  revisiting_ = true;
  block.Visit(*this);
}

bool AnalysisVisitor::ReleaseParkedBlocks() {
  for (auto& [block, state] : parked_) {
    // A reachable edge got to this block after it was parked, so its parked state is dropped.
    if (GetBlockState(*block)) continue;
    SetBlockState(*graph_, *block, std::shared_ptr<LocalsState>(std::move(state)));
    worklist_->Enqueue(block);
  }
  parked_.clear();
  // The worklist was drained before this call, so anything in it now is a block just released.
  return !worklist_->Empty();
}

void AnalysisVisitor::TraverseToBlock(const LocalsState& state, Block* block, bool unreachable) {
  // A null block is allowed, so callers can pass a missing finally block or exit without testing
  // for it.
  if (!block || revisiting_) return;
  LocalsState* entry = GetBlockState(*block);
  if (!entry) {
    // For `if (false) { A } B`, A is parked while B gets its state at once. When the worklist is
    // empty A is walked, and its edge to B finds an entry state there and changes nothing.
    if (unreachable && !unreachableMode_) {
      for (auto& [parkedBlock, parkedState] : parked_) {
        if (parkedBlock == block) {
          // A second untaken edge to the same block joins its state to the parked one, so the
          // block is still parked only once.
          parkedState->MergeFrom(state);
          return;
        }
      }
      parked_.emplace_back(block, std::make_unique<LocalsState>(state));
      return;
    }
    // In unreachable mode the unreachable argument no longer matters: a block without a state is
    // queued directly.
    block->SetEntryState(NewBlockState(*graph_, state));
    worklist_->Enqueue(block);
    return;
  }
  // Dead code must not widen the states of live blocks. It also means a loop inside dead code is
  // walked once and not to a fixed point.
  if (unreachable || unreachableMode_) return;
  // This is what ends the walk: a loop's back edge that adds nothing to the head's entry state
  // doesn't queue it again.
  if (entry->MergeFrom(state)) worklist_->Enqueue(block);
}

// The entry is copied, not used in place: statements change current_, while the entry must stay as
// it is for later merges and visits.
void AnalysisVisitor::VisitCFGBlockInit(Block& block) {
  LocalsState* entry = GetBlockState(block);
  if (!entry) throw Platform::InvalidOperationException("Block does not have initial state.");
  LocalsState::CreateOrCopyFrom(current_, *entry);
}

void AnalysisVisitor::TryChangeEdgeFromCurrentStatement(Block* block) {
  Block* current = CurrentBlock();
  // The edge is replaced only from the block's last statement; an earlier one is followed by more
  // of the block.
  if (!current || !block || revisiting_ || NextStatement() != nullptr) return;
  graph_->ReplaceNextEdge(*current, block);
}

// Moving the spare out leaves null behind, so a nested save gets an object of its own and can't
// overwrite this one.
std::unique_ptr<LocalsState> AnalysisVisitor::TakeSaved() {
  std::unique_ptr<LocalsState> saved = std::move(spare_);
  LocalsState::CreateOrCopyFrom(saved, *current_);
  return saved;
}

// Replaces a spare that a nested save gave back meanwhile. When an exception skips this call, the
// next TakeSaved simply makes a new object.
void AnalysisVisitor::GiveBackSaved(std::unique_ptr<LocalsState> saved) { spare_ = std::move(saved); }

int32_t AnalysisVisitor::LookUpLocalIndex(const DirectVarUse& use) {
  const LocalsState::CommonState& common = current_->Common();
  const int32_t index = common.IndexOf(use.VarName());
  KeepLocalIndex(use, common, index);
  return index;
}

// ---- blocks ----

void AnalysisVisitor::VisitBlockCommon(Block& block) {
  // A block in a loop may be visited several times, so its errors start afresh at each visit and
  // not just once per walk.
  BeginBlockErrors(block);
  VisitCFGBlockInit(block);
}

// The edge is fetched after the statements because the last of them may have replaced it through
// TryChangeEdgeFromCurrentStatement. A block without an edge ends the flow.
void AnalysisVisitor::FinishBlock(Block& block) {
  VisitCFGBlockStatements(block);
  if (Edge* edge = block.NextEdge()) edge->Visit(*this);
}

void AnalysisVisitor::VisitCFGBlock(Block& block) {
  VisitBlockCommon(block);
  FinishBlock(block);
}

void AnalysisVisitor::VisitCFGCatchBlock(CatchBlock& block) {
  VisitBlockCommon(block);
  // Null for a catch that names no variable. The type is set before the statements run, and the
  // variable counts as used even if the body never reads it.
  if (DirectVarUse* variable = block.Variable()) {
    const TypeRefMask type = HandleCatchVariableTypeRef(block.TypeRef());
    variable->SetTypeMask(type.Mask());
    SetVar(variable->VarName().Value(), type);
    current_->SetVarUsed(variable->VarName().Value());
  }
  FinishBlock(block);
}

void AnalysisVisitor::VisitCFGCaseBlock(CaseBlock& block) {
  VisitBlockCommon(block);
  VisitElement(block.CaseLabel());
  FinishBlock(block);
}

// ---- edges ----

void AnalysisVisitor::VisitCFGSimpleEdge(SimpleEdge& edge) { TraverseToBlock(*current_, edge.Target(), false); }

// Each outcome is walked from the same saved state, and the condition's value is read after each
// visit. For `while (true)` the value is true, so the body is reachable and the false target is
// passed on as unreachable; with no known value both are reachable.
void AnalysisVisitor::VisitCFGConditionalEdge(ConditionalEdge& edge) {
  Expression* condition = edge.Condition();
  auto truth = [condition]() -> std::optional<bool> {
    Helpers::ValueRef value;
    if (!ExpressionValue::TryGetValue(condition, value)) return std::nullopt;
    return ExpressionValue::ObjectToBool(value);
  };
  std::unique_ptr<LocalsState> saved = TakeSaved();
  VisitCondition(condition, ConditionBranch::ToTrue);
  std::optional<bool> value = truth();
  TraverseToBlock(*current_, edge.TrueTarget(), value.has_value() && !*value);
  // Nothing reads the saved state after this, so it needn't survive as it must in the switch edge.
  LocalsState::TakeOver(current_, saved);
  VisitCondition(condition, ConditionBranch::ToFalse);
  value = truth();
  TraverseToBlock(*current_, edge.FalseTarget(), value.has_value() && *value);
  GiveBackSaved(std::move(saved));
}

// An exception may come before the body's first statement has taken effect, so the catch and
// finally blocks start with the state from before the try.
void AnalysisVisitor::VisitCFGTryCatchEdge(TryCatchEdge& edge) {
  TraverseToBlock(*current_, edge.BodyBlock(), false);
  for (CatchBlock* c : edge.CatchBlocks()) TraverseToBlock(*current_, c, false);
  TraverseToBlock(*current_, edge.FinallyBlock(), false);
}

// The other half of the try's states: with `$a = 1; try { $a = 'x'; } catch ...` the try edge
// brings the catch an int and this edge a string. Leaving a catch passes the state to finally and
// the target, leaving finally to the target alone.
void AnalysisVisitor::VisitCFGLeaveTryEdge(LeaveTryEdge& edge) {
  TryCatchEdge* scope = edge.TryScope();
  if (edge.FromRegion() == LeaveTryEdge::TryBody) {
    for (CatchBlock* c : scope->CatchBlocks()) TraverseToBlock(*current_, c, false);
  }
  if (edge.FromRegion() != LeaveTryEdge::FinallyBody) TraverseToBlock(*current_, scope->FinallyBlock(), false);
  TraverseToBlock(*current_, edge.Target(), false);
}

void AnalysisVisitor::VisitCFGForeachEnumereeEdge(ForeachEnumereeEdge& edge) {
  // Walked before the loop's variables are set; the move-next edge reads the type mask from this
  // same expression.
  VisitElement(edge.Enumeree());
  TraverseToBlock(*current_, edge.Target(), false);
}

// The saved state, without this step's key and value, goes to the end block, since the loop may
// end without another element. The body gets the state with both assigned.
void AnalysisVisitor::VisitCFGForeachMoveNextEdge(ForeachMoveNextEdge& edge) {
  std::unique_ptr<LocalsState> saved = TakeSaved();
  Expression* enumeree = edge.EnumereeEdge() ? edge.EnumereeEdge()->Enumeree() : nullptr;
  const TypeRefMask element = ForeachElementType(enumeree);
  // A zero mask means the element type is not known, so the value may be anything.
  const TypeRefMask valueType = element.Mask() == 0 ? TypeRefMask::AnyType() : element;

  ForeachVar* key = edge.KeyVariable();
  auto* keyVariable = key ? FastCast<DirectVarUse>(key->Target()) : nullptr;
  if (keyVariable && keyVariable->IsMemberOf() == nullptr) {
    TypeRefMask type = TypeRefMask::AnyType();
    // A doc type at the variable comes first, then one noted for this foreach, then a generator's
    // key type, and last any type.
    if ((!IsTableAware() || !TryGetTypeFromDocBlock(keyVariable, keyVariable->VarName(), false, type)) &&
        !TryGetForeachDocType(edge.EnumereeEdge(), keyVariable->VarName().Value(), type)) {
      TypeRefMask k, v, s, r;
      type = enumeree && TypeRef::Helpers::TypeHelpers::ResolveGeneratorSignature(TypeCtx(), enumeree->TypeMask(), k, v, s, r)
                 ? k
                 : TypeRefMask::AnyType();
    }
    SetVar(keyVariable->VarName().Value(), type);
    keyVariable->SetTypeMask(type.Mask());
  }
  if (ForeachVar* value = edge.ValueVariable()) {
    if (auto* list = FastCast<ArrayEx>(value->Target())) {
      VisitListEx(*list, Access::Write(valueType, Text::Span::Invalid()));
    } else if (auto* variable = FastCast<DirectVarUse>(value->Target()); variable && !variable->IsMemberOf()) {
      TypeRefMask type = valueType;
      // A failed look-up can still overwrite type, as the default TryGetTypeFromDocBlock does with
      // any type, so the fallback sets it again.
      if ((!IsTableAware() || !TryGetTypeFromDocBlock(variable, variable->VarName(), false, type)) &&
          !TryGetForeachDocType(edge.EnumereeEdge(), variable->VarName().Value(), type))
        type = valueType;
      SetVar(variable->VarName().Value(), type);
      if (value->IsAlias()) current_->SetVarRef(variable->VarName().Value());
      variable->SetTypeMask(type.Mask());
      // PHP has no foreach that names a key alone, so a value written beside a key counts as used
      // even if the body ignores it.
      if (keyVariable) current_->SetVarUsed(variable->VarName().Value());
    } else if (value->Target()) {
      AssignForeachValue(value->Target(), valueType);  // a property or an item
    }
  }
  // A known void element type means there is nothing to iterate, so the body is parked. A zero
  // mask is tested first because it is unknown, not empty.
  TraverseToBlock(*current_, edge.BodyBlock(), element.Mask() != 0 && element.IsVoid());
  TraverseToBlock(*saved, edge.EndBlock(), false);
  GiveBackSaved(std::move(saved));
}

// The state is saved after the switch value, so its effects reach every case, and it is restored
// per case so that one label's narrowing doesn't leak into the next. In `switch (true) { case $x
// instanceof Foo: }` the label acts as a condition; a case without a label gets the state
// unnarrowed.
void AnalysisVisitor::VisitCFGSwitchEdge(SwitchEdge& edge) {
  VisitElement(edge.SwitchValue());
  std::unique_ptr<LocalsState> saved = TakeSaved();
  const bool onTrue = Syntax::SemanticEqualityExtensions::IsTrueConstant(edge.SwitchValue());
  for (CaseBlock* c : edge.CaseBlocks()) {
    current_->CopyFrom(*saved);
    if (Expression* label = c->CaseLabel()) {
      if (onTrue) VisitCondition(label, ConditionBranch::ToTrue);
      else VisitElement(label);
    }
    TraverseToBlock(*current_, c, false);
  }
  GiveBackSaved(std::move(saved));
}

void AnalysisVisitor::VisitCFGThrowEdge(ThrowEx&) { TraverseToBlock(*current_, ExceptionExitTarget(), false); }

// ---- conditions ----

bool AnalysisVisitor::VisitCondition(Expression* expression, ConditionBranch branch) {
  if (!expression) return false;
  // No outcome to narrow to, so this is an ordinary visit and the answer is false.
  if (branch == ConditionBranch::AnyResult) {
    VisitElement(expression);
    return false;
  }
  switch (expression->Operation()) {
    case Operations::DirectCall:
      // A call on an object, `$o->f()`, isn't narrowed and falls through to the plain visit at the
      // end.
      if (auto* call = FastCast<DirectFcnCall>(expression); call && !call->IsMemberOf()) {
        VisitDirectFcnCall(*call, branch, Access::Read());
        return true;
      }
      break;
    case Operations::DirectStaticCall:
      if (auto* call = FastCast<DirectStMtdCall>(expression)) {
        VisitDirectStMtdCall(*call, branch, Access::Read());
        return true;
      }
      break;
    case Operations::InstanceOf: {
      auto& x = static_cast<InstanceOfEx&>(*expression);
      VisitInstanceOfEx(x, branch);
      // The branch-aware form doesn't run the check itself, so both this path and the plain
      // VisitInstanceOfEx call it.
      CheckInstanceOf(x);
      return true;
    }
    case Operations::Isset: VisitIssetEx(static_cast<IssetEx&>(*expression), branch); return true;
    case Operations::Empty: VisitEmptyEx(static_cast<EmptyEx&>(*expression), branch); return true;
    case Operations::Parenthesis:
      if (auto* x = FastCast<EncapsedExpression>(expression)) {
        VisitEncapsedExpression(*x, branch);
        return true;
      }
      break;
    case Operations::DirectVarUse:
      if (auto* x = FastCast<DirectVarUse>(expression)) {
        VisitDirectVarUse(*x, Access::Read(), branch);
        return true;
      }
      break;
    // Comparisons, logical operators and negation have many operation codes, so they are told
    // apart by class here.
    default:
      if (auto* x = FastCast<BinaryEx>(expression)) {
        VisitBinaryEx(*x, branch);
        return true;
      }
      if (auto* x = FastCast<UnaryEx>(expression)) {
        VisitUnaryEx(*x, branch);
        return true;
      }
      break;
  }
  VisitElement(expression);
  return false;
}

// ---- tree visits and defaults ----

void AnalysisVisitor::VisitEncapsedExpression(EncapsedExpression& x) { VisitEncapsedExpression(x, ConditionBranch::AnyResult); }
// The plain visits pass on to the branch-aware forms with AnyResult, so a subclass overrides one
// form and serves both.
void AnalysisVisitor::VisitDirectVarUse(DirectVarUse& x) { VisitDirectVarUse(x, Access::Read(), ConditionBranch::AnyResult); }
void AnalysisVisitor::VisitDirectFcnCall(DirectFcnCall& x) { VisitDirectFcnCall(x, ConditionBranch::AnyResult, Access::Read()); }
void AnalysisVisitor::VisitDirectStMtdCall(DirectStMtdCall& x) {
  VisitDirectStMtdCall(x, ConditionBranch::AnyResult, Access::Read());
}
void AnalysisVisitor::VisitInstanceOfEx(InstanceOfEx& x) {
  VisitInstanceOfEx(x, ConditionBranch::AnyResult);
  CheckInstanceOf(x);
}

void AnalysisVisitor::VisitBinaryEx(BinaryEx& x, ConditionBranch) {
  VisitElement(x.Left());
  VisitElement(x.Right());
}
// The base class is named on purpose: the plain override calls this form, so an unqualified call
// would recurse without end.
void AnalysisVisitor::VisitUnaryEx(UnaryEx& x, ConditionBranch) { GraphVisitor::VisitUnaryEx(x); }
void AnalysisVisitor::VisitInstanceOfEx(InstanceOfEx& x, ConditionBranch) { GraphVisitor::VisitInstanceOfEx(x); }
void AnalysisVisitor::VisitDirectFcnCall(DirectFcnCall& x, ConditionBranch, Access) { GraphVisitor::VisitDirectFcnCall(x); }
void AnalysisVisitor::VisitIssetEx(IssetEx& x, ConditionBranch) { GraphVisitor::VisitIssetEx(x); }
void AnalysisVisitor::VisitEmptyEx(EmptyEx& x, ConditionBranch) { GraphVisitor::VisitEmptyEx(x); }
void AnalysisVisitor::VisitListEx(ArrayEx&, Access) {}
TypeRefMask AnalysisVisitor::HandleCatchVariableTypeRef(Syntax::Ast::TypeRef*) { return TypeRefMask::AnyType(); }
// The target's own parts are still walked, but the value's type is dropped unless a subclass uses
// it.
void AnalysisVisitor::AssignForeachValue(Expression* target, TypeRefMask) { VisitElement(target); }

void AnalysisVisitor::NoteForeachDocTypes(const ForeachEnumereeEdge* edge, std::vector<ForeachDocType> types) {
  // Old entries go first, so a block visited again doesn't pile up duplicates, and an empty list
  // just removes what the edge had.
  std::erase_if(foreachDocTypes_, [edge](const ForeachDocType& t) { return t.Edge == edge; });
  for (ForeachDocType& t : types) foreachDocTypes_.push_back(std::move(t));
}

// Leaves type untouched when nothing matches.
bool AnalysisVisitor::TryGetForeachDocType(const ForeachEnumereeEdge* edge, std::u16string_view name, TypeRefMask& type) const {
  if (edge == nullptr) return false;
  for (const ForeachDocType& t : foreachDocTypes_)
    if (t.Edge == edge && t.Name == name) {
      type = t.Type;
      return true;
    }
  return false;
}

bool AnalysisVisitor::TryGetTypeFromDocBlock(LangElement*, const std::optional<Syntax::VariableName>&, bool, TypeRefMask& type) {
  type = TypeRefMask::AnyType();
  return false;
}

void AnalysisVisitor::VisitCallSignature(const CallSignature& signature) {
  for (const ActualParam& p : signature.Parameters) VisitElement(p.GetExpression());
}

// ---- clearing ----

void ClearStateVisitor::VisitCFGBlockInternal(Block& block) {
  // Errors are dropped even on a block that has no state.
  if (owner_) owner_->ClearBlockErrors(block);
  // Removing the state also marks the block as done: a loop leading back here finds none and
  // stops, so the clearing ends.
  if (!AnalysisVisitor::RemoveBlockState(block)) return;
  if (Edge* edge = block.NextEdge()) edge->Visit(*this);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
