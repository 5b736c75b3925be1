/*
 * Collects what the checks find while the flow analysis walks a routine, then hands it over as one
 * list. During the walk, BeginBlockErrors makes a block current and AddError puts findings into
 * that block's list, which is created on the first error and shared with the block's property bag.
 * A block visited again has its list emptied first, so repeated visits do not pile up errors.
 * After the final pass the routine-wide checks write to the graph's own list, and ReportErrors
 * joins the lists and passes them to the handler. The raw pointer to the current list is valid
 * only while the property bag or the registry owns that list, so the two must be changed together.
 */
#include "analysis/CheckAnalysisVisitor.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <tuple>

#include "analysis/errors/Err.h"
#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/MergedTableNodes.h"
#include "analysis/types/TypeHelpers.h"
#include "platform/StringComparison.h"
#include "analysis/types/ClassRefGraph.h"
#include "syntax/Declarations.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::CommonError;
using Errors::Err;

// The handler is not owned and may be null; errors are then still collected, but ReportErrors does
// nothing.
CheckAnalysisVisitor::CheckAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                                           const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine,
                                           RecursionSet* recursion, uint8_t contextFlags, IErrorsHandler* errors, int32_t flags,
                                           const PHP::Nodes::Tables::ITables* wellKnownTables)
    : TablesAnalysisVisitor(std::move(ctx), std::move(lambdaHandler), tables, std::move(routine), recursion, contextFlags,
                            wellKnownTables),
      errors_(errors),
      flags_(flags) {}

CheckAnalysisVisitor::~CheckAnalysisVisitor() = default;

// An unknown version, with a major part of 0 or less, satisfies no minimum. For a target of 8.1,
// asking for 7.4 or 8.0 gives true and asking for 8.2 gives false.
bool CheckAnalysisVisitor::TargetsPhpAtLeast(int32_t major, int32_t minor) const {
  const PHP::Nodes::Environments::PhpEnvironmentId& environment = TargetEnvironment();
  if (!environment.IsPhp()) return false;
  const auto& v = environment.Version;
  if (v.Major <= 0) return false;
  return v.Major > major || (v.Major == major && v.Minor >= minor);
}

// ---- bookkeeping ----

// The holders are the analysis' own graph and its blocks, which no other
// thread sees: their bags skip the striped locks of the shared tree.
std::shared_ptr<CheckAnalysisVisitor::BlockErrorList> CheckAnalysisVisitor::GetStoredErrors(const AstNode& element) {
  return element.PropertiesNoLock().GetProperty<BlockErrors>().List;
}

// Creates no list: an element without errors stays without one until AddError needs it.
void CheckAnalysisVisitor::SetCurrentElement(AstNode* element) {
  current_ = element;
  currentList_ = nullptr;
  if (element == nullptr) return;
  if (std::shared_ptr<BlockErrorList> list = GetStoredErrors(*element)) currentList_ = list.get();
}

// The result may be an earlier error instead of the one passed in, so a caller that goes on to
// adjust the error must use the returned pointer.
CheckAnalysisVisitor::ErrorPtr CheckAnalysisVisitor::AddError(ErrorPtr error) {
  if (!error) return nullptr;
  // The slow path, taken for the first error after the element became current; later ones go
  // straight to the list.
  if (currentList_ == nullptr) {
    if (current_ == nullptr) return nullptr;
    std::shared_ptr<BlockErrorList> list = GetStoredErrors(*current_);
    if (!list) {
      list = std::make_shared<BlockErrorList>();
      current_->PropertiesNoLock().SetProperty(BlockErrors{list});
      // From now on BeginBlockErrors and ClearBlockErrors have to look into the property bags;
      // until this is set they skip the lookup.
      madeLists_ = true;
      Register(list);
    }
    currentList_ = list.get();
  }
  return currentList_->Add(std::move(error));
}

// Both go together, since the index holds positions in the vector.
void CheckAnalysisVisitor::BlockErrorList::clear() {
  errors_.clear();
  index_.clear();
}

// The error must already be stored at this position. The start is unique within its code, because
// an error on a touching span would have been dropped.
void CheckAnalysisVisitor::BlockErrorList::Index(size_t at) {
  const Errors::CommonError& error = *errors_[at];
  const int64_t start = error.Span().Start;
  index_[error.Info().Code()].emplace(start, Kept{start + error.Span().Length, at});
}

// Does not accept null; AddError filters it out before. Below 16 errors a plain search is used,
// from there on the index per code, and both must give the same answer.
CheckAnalysisVisitor::ErrorPtr CheckAnalysisVisitor::BlockErrorList::Add(ErrorPtr error) {
  if (errors_.size() < IndexFrom) {
    for (const ErrorPtr& earlier : errors_)
      if (earlier->Equals(error.get())) return earlier;
    errors_.push_back(std::move(error));
    // Happens once, when the sixteenth error arrives: the whole list is indexed, and each later
    // error indexes itself as it is added.
    if (errors_.size() == IndexFrom)
      for (size_t i = 0; i < errors_.size(); ++i) Index(i);
    return errors_.back();
  }
  // 64-bit sums, as the comparison makes them.
  const int64_t start = error->Span().Start, end = start + error->Span().Length;
  auto codes = index_.find(error->Info().Code());
  if (codes != index_.end()) {
    // The kept spans that touch [start, end] are those up to the last one
    // starting at or before end, back to the first that ends before start.
    const Spans& spans = codes->second;
    // The new span may touch several kept ones. The smallest position wins, which is the error the
    // plain search would have met first.
    size_t first = SIZE_MAX;
    // With [10, 15] and [20, 25] kept, a new [15, 18] starts the search at the span beginning at
    // 20, steps back to the one at 10 and finds that its end, 15, is not before 15: the two touch,
    // so the kept error is returned.
    for (auto it = spans.upper_bound(end); it != spans.begin();) {
      --it;
      // Spans of one code are ordered by end as well as by start, so those further back end even
      // earlier.
      if (it->second.End < start) break;
      first = std::min(first, it->second.Index);
    }
    if (first != SIZE_MAX) return errors_[first];
  }
  errors_.push_back(std::move(error));
  Index(errors_.size() - 1);
  return errors_.back();
}

CheckAnalysisVisitor::ErrorPtr CheckAnalysisVisitor::AddError(Text::Span span, const std::shared_ptr<const Errors::ErrorInfo>& info,
                                                              std::initializer_list<Errors::MessageArgument> arguments) {
  return AddError(std::make_shared<CommonError>(span, info, arguments));
}

// The set makes a second registration harmless: the list keeps its first place in the order of the
// report.
void CheckAnalysisVisitor::Register(std::shared_ptr<BlockErrorList> list) {
  if (!allLists_) allLists_ = std::make_unique<AllLists>();
  if (allLists_->Known.insert(list.get()).second) allLists_->Lists.push_back(std::move(list));
}

// Drops only this visitor's hold on the lists; those stored on the graph and its blocks live on
// there.
void CheckAnalysisVisitor::ForgetCurrent() {
  current_ = nullptr;
  currentList_ = nullptr;
  allLists_.reset();
}

// A list made in an earlier pass stays registered: a block that is walked
// again refills the same list, and one that is not walked again keeps what
// it had (a second pass starts from cleared blocks).
void CheckAnalysisVisitor::BeginBlockErrors(Graph::Block& block) {
  current_ = &block;
  currentList_ = nullptr;
  // Only this visitor's errors make lists on its graph's blocks.
  if (!madeLists_) return;
  if (std::shared_ptr<BlockErrorList> list = GetStoredErrors(block)) {
    // Emptied in place instead of replaced, so the block and the registry go on sharing one
    // object.
    list->clear();
    currentList_ = list.get();
    Register(std::move(list));
  }
}

void CheckAnalysisVisitor::ClearBlockErrors(Graph::Block& block) {
  // Cleared before the property is removed, since that may destroy the list the pointer refers to.
  // The block itself stays current, and its next error makes a new list.
  if (current_ == &block) currentList_ = nullptr;
  if (madeLists_) block.PropertiesNoLock().RemoveProperty<BlockErrors>();
}

// ---- the walk ----

void CheckAnalysisVisitor::LeaveWalk() {
  // Forgetting also drops the registry, so ReportErrors must have run by then. After a first pass
  // that a second is to follow, only the current element is let go and the registry stays.
  if (IsFinalPass()) {
    ForgetCurrent();
    return;
  }
  current_ = nullptr;
  currentList_ = nullptr;
}

void CheckAnalysisVisitor::VisitCFG(Graph::ControlFlowGraph& graph) {
  // The cleanup sits in a destructor so that it also runs when the walk throws.
  struct Leave {
    CheckAnalysisVisitor& v;
    ~Leave() { v.LeaveWalk(); }
  } leave{*this};
  // A second pass that walks collects its lists afresh.
  allLists_.reset();
  SetCurrentElement(&graph);
  if (currentList_ != nullptr) currentList_->clear();
  TablesAnalysisVisitor::VisitCFG(graph);
}

void CheckAnalysisVisitor::EndWithoutSecondPass(Graph::ControlFlowGraph& graph) {
  // The lists are forgotten only after the base call has returned or thrown, so they are still
  // there while it runs.
  struct Forget {
    CheckAnalysisVisitor& v;
    ~Forget() { v.ForgetCurrent(); }
  } forget{*this};
  TablesAnalysisVisitor::EndWithoutSecondPass(graph);
}

// The graph is made current again so that errors of the routine-wide checks do not land in the
// block visited last. ReportErrors comes at the end because it collects what those checks add.
void CheckAnalysisVisitor::EndFinalPass(Graph::ControlFlowGraph& graph) {
  TablesAnalysisVisitor::EndFinalPass(graph);
  SetCurrentElement(&graph);
  CheckSignature();
  CheckLabels(graph);
  CheckVarsUse();
  CheckRoutine();
  ReportErrors(graph);
}

void CheckAnalysisVisitor::ReportErrors(Graph::ControlFlowGraph& graph) {
  if (errors_ == nullptr) return;
  std::vector<ErrorPtr> controlFlow = graph.ControlFlowErrors();
  // Replaces the result of an earlier call, so ReportedErrors tells only the last report.
  reported_ = std::move(controlFlow);
  // A single list needs no comparison between lists: Add has already dropped its repeats.
  if (allLists_ && allLists_->Lists.size() == 1) {
    for (const ErrorPtr& error : *allLists_->Lists.front()) reported_.push_back(error);
  } else if (allLists_) {
    // One expression may be checked in two blocks (a case label is read
    // where its comparison is made and again with the case's own code): the
    // same finding at the same place is reported once.
    std::set<std::tuple<int32_t, int32_t, int32_t>> seen;
    // Seeded with the control-flow errors, so a list entry with the same code and span as one of
    // them is left out too. Across lists only an identical span counts as a repeat; one that
    // merely touches another is kept.
    for (const ErrorPtr& error : reported_) seen.emplace(error->Info().Code(), error->Span().Start, error->Span().Length);
    for (const auto& list : allLists_->Lists)
      for (const ErrorPtr& error : *list)
        if (seen.emplace(error->Info().Code(), error->Span().Start, error->Span().Length).second) reported_.push_back(error);
  }
  // An empty list removes what the routine kept from before.
  errors_->HandleErrors(Routine(), reported_);
}

// ---- routine-wide checks ----

namespace {
bool ContainsIgnoringCase(std::u16string_view text, std::u16string_view part) {
  // Written as a sum because text.size() - part.size() would wrap around for a part longer than
  // the text; here the loop just does not run.
  for (size_t i = 0; i + part.size() <= text.size(); ++i)
    if (Platform::OrdinalIgnoreCase::Equals(text.substr(i, part.size()), part)) return true;
  return false;
}
}  // namespace

// An undefined label is reported at its goto, the other findings at the label itself. A label
// declared twice that no goto uses gets two errors, redefined and unused.
void CheckAnalysisVisitor::CheckLabels(Graph::ControlFlowGraph& graph) {
  using Graph::LabelBlockFlags;
  for (const Graph::ControlFlowGraph::LabelBlockState* label : graph.Labels()) {
    if (label == nullptr) continue;
    if (!Graph::HasFlag(label->Flags, LabelBlockFlags::Defined))
      AddError(label->GotoSpan, Err::UndefinedLabel(), {label->Label});
    else if (Graph::HasFlag(label->Flags, LabelBlockFlags::Redeclared))
      AddError(label->LabelSpan, Err::LabelRedefined(), {label->Label});
    if (Graph::HasFlag(label->Flags, LabelBlockFlags::Defined) && !Graph::HasFlag(label->Flags, LabelBlockFlags::Used))
      AddError(label->LabelSpan, Err::UnusedLabel(), {label->Label});
  }
}

// Starts from the variables the flow state counts as unused and drops those whose value can matter
// elsewhere or whose name marks them as left unused on purpose. What remains is reported.
void CheckAnalysisVisitor::CheckVarsUse() {
  // Without a current state there are no locals to read.
  if (CurrentState() == nullptr) return;
  const LocalsState::CommonState& common = State().Common();
  const LocalsTable& table = common.Locals();
  const Signature& signature = Routine().Signature();
  auto* closure = FastCast<LambdaFunctionExpr>(Routine().Element());
  // The flag comes from the declaration, found by name; a name that is not among the parameters
  // counts as passed by value.
  auto byRef = [](std::u16string_view name, auto&& params) {
    for (FormalParam* p : params)
      if (p != nullptr && p->VarName().Value() == name) return p->PassedByRef();
    return false;
  };
  for (const LocalVariable::VarInfo& info : common.GetUnusedVars()) {
    const std::u16string_view name = info.VarName;
    if (common.IsIgnoredVar(name)) continue;
    const VarKind kind = info.Kind();
    if (kind == VarKind::Parameter && byRef(name, signature.FormalParams)) continue;
    if (kind == VarKind::UseVariable && closure != nullptr && byRef(name, closure->UseParams())) continue;
    // Writing a global, a static or a reference is seen elsewhere or later.
    if (kind == VarKind::Global || kind == VarKind::Static || kind == VarKind::This || kind == VarKind::ComponentData ||
        info.IsGlobalStatement() || info.IsPromotedProperty())
      continue;
    const int32_t index = common.IndexOf(name);
    if (table.IsReference(index)) continue;
    // The first two names must match exactly, while "workaround" may stand anywhere in any case,
    // as in $ieWorkaround.
    if (name == u"scope" || name == u"_" || ContainsIgnoringCase(name, u"workaround")) continue;
    // Holding such an object has an effect of its own: its destructor runs when the variable lets
    // it go.
    if (TypeRef::Helpers::TypeHelpers::HasDestructor(table.GetVarType(name), TypeCtx(), ClassGraph())) continue;
    // The stored name lacks the dollar sign, hence the extra one: for $total the name has 5
    // characters and the span covers 6. A start of 0 or less counts as no position.
    const Text::Span span = name.empty() || info.SpanStart <= 0 ? Text::Span::Invalid()
                                                                 : Text::Span(info.SpanStart, static_cast<int32_t>(name.size()) + 1);
    if (kind == VarKind::Parameter)
      AddError(std::make_shared<Errors::UnusedParameterError>(span, info.VarName));
    else
      AddError(span, Err::UnusedVariable(), {info.VarName});
  }
}

void CheckAnalysisVisitor::CheckRoutine() {
  // The limit itself is already too many: 61 types pass, 62 are reported.
  if (TypeCtx().Count() < TypeTableCapacity) return;
  AddError(RoutineNameSpan(), Err::TooManyTypesForTypeInferring(), {Routine().Name().QualifiedName.ToString()});
}

// Falls back from the name to the first three characters of the routine's element, so that a
// routine without a valid name span still has a place to report at.
Text::Span CheckAnalysisVisitor::RoutineNameSpan() const {
  const Text::Span span = Routine().Name().Span;
  if (span.IsValid()) return span;
  if (LangElement* element = Routine().Element(); element && element->Span().IsValid())
    return Text::Span(element->Span().Start, 3);
  return Text::Span::Invalid();
}

// A method with a known type is given as "Type::name"; a function or any other routine keeps its
// bare name.
std::u16string CheckAnalysisVisitor::RoutineQualifiedName() const {
  std::u16string name = Routine().Name().QualifiedName.ToString();
  if (FastCast<MethodDecl>(Routine().Element()) != nullptr && Routine().TypeCtx() != nullptr)
    return Routine().TypeCtx()->QualifiedName().ToString() + u"::" + name;
  return name;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
