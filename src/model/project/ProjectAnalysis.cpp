#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectValidation.h"

#include <array>
#include <memory>
#include <mutex>
#include <algorithm>
#include <unordered_map>

#include "analysis/PathUtils.h"
#include "analysis/errors/CommonError.h"
#include "analysis/errors/Err.h"
#include "analysis/validation/UnusedAliasAnalysis.h"
#include "analysis/flow/LambdaHelper.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "model/library/WellKnownLibraryTables.h"
#include "model/project/ProjectContainer.h"
#include "model/project/ProjectExtension.h"
#include "model/project/ProjectTables.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "model/project/WarningSuppression.h"
#include "parser/ParsedFileUnit.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Exceptions.h"
#include "platform/Timer.h"
#include "platform/Utf.h"
#include "model/contracts/Providers.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

namespace {

// The functions of the extensions code calls without selecting their books,
// for the calls the project's tables do not resolve.
const Nodes::Tables::ITables* WellKnownTables() { return &Nodes::Builtin::WellKnownLibraryTables::Instance(); }
namespace SA = Syntax::Ast;
using ControlFlow::IRoutine;
using ControlFlow::RoutineAnalysisStatus;
using ControlFlow::RoutineFactory;
using ControlFlow::Analysis::RoutineAnalysis;

constexpr int32_t NotAnalysedFlag = 2;
constexpr int32_t AcceptStaleFlag = 4;
constexpr size_t DepthWithoutResult = 32;
constexpr size_t DepthWithStaleResult = 4;
// How often a request starts over: after the routines it found too deep
// down its chain were analysed on their own, or after the passes of other
// threads it met ended. Each round settles more of them; the bound is for
// pathological cases only.
constexpr int Rounds = 64;

// The routines a request on this thread found too deep down its chain of
// nested analyses, innermost request last. A nested analysis is cut off at
// a depth (the stack is finite), but a cut answer would depend on how deep
// the chain already was when the routine was met, so the request's answers
// are incomplete; it starts over once each of them was analysed as a
// request of its own, whose result is then the same whoever asks.
thread_local std::vector<std::shared_ptr<const IRoutine>> deferredRoutines;

void Defer(SA::LangElement* node) {
  if (node == nullptr || FastCast<SA::LambdaFunctionExpr>(node)) return;
  for (const auto& routine : deferredRoutines)
    if (routine->Element() == node) return;
  if (auto routine = RoutineFactory::CreateRoutine(node)) deferredRoutines.push_back(std::move(routine));
}

// The routine's diagnostics as a property of its own type.
struct RoutineDiagnostics {
  std::shared_ptr<const ErrorList> Errors;
};

// Files are analysed one at a time each: the lock of a file's node is one of
// a fixed set of mutexes picked by a hash of the node's address. Two files
// on one stripe wait for each other for a whole file's analysis, so there
// are many stripes, each on a cache line of its own, and the hash mixes the
// high bits in (nodes of one size lie at even spacings that the low bits
// alone would fold onto a few stripes).
struct alignas(64) NodeStripe {
  std::mutex Mutex;
};
std::mutex& NodeMonitor(const void* node) {
  static std::array<NodeStripe, 1024> monitors;
  auto h = reinterpret_cast<uintptr_t>(node);
  h ^= h >> 17;
  h *= 0x9E3779B97F4A7C15ull;
  return monitors[(h >> 54) & 1023].Mutex;
}

Containers::ProjectContainer* Required(Containers::ProjectContainer* project) {
  if (project == nullptr) throw Platform::ArgumentNullException("project");
  return project;
}

bool IsConstructor(const SA::MethodDecl& method) {
  return Platform::OrdinalIgnoreCase::Equals(method.Name().Name.Value(), u"__construct");
}

class QueueTimer final : public IReanalysisTimer, public std::enable_shared_from_this<QueueTimer> {
 public:
  explicit QueueTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  void Start(std::chrono::milliseconds dueTime, std::chrono::milliseconds period) override {
    period_ = period;
    Schedule(dueTime);
  }
  // Waits for a tick running on another thread, so that its owner may go
  // once this returns; a tick may dispose its own timer.
  void Dispose() override {
    std::lock_guard firing(fireMutex_);
    std::lock_guard lock(mutex_);
    disposed_ = true;
    if (id_ != 0) Platform::TimerQueue::Default().Cancel(id_);
    id_ = 0;
  }

 private:
  void Schedule(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    if (disposed_) return;
    std::weak_ptr<QueueTimer> weak = weak_from_this();
    id_ = Platform::TimerQueue::Default().Schedule(delay, [weak] {
      if (auto self = weak.lock()) self->Fire();
    });
  }
  void Fire() {
    {
      std::lock_guard firing(fireMutex_);
      {
        std::lock_guard lock(mutex_);
        if (disposed_) return;
        id_ = 0;
      }
      tick_();
    }
    Schedule(period_);
  }

  std::function<void()> tick_;
  std::recursive_mutex fireMutex_;  // held while a tick runs; taken before mutex_
  std::mutex mutex_;                // guards id_ and disposed_
  uint64_t id_ = 0;
  bool disposed_ = false;
  std::chrono::milliseconds period_{0};
};
}  // namespace

std::shared_ptr<IReanalysisTimer> CreateQueueTimer(std::function<void()> tick) { return std::make_shared<QueueTimer>(std::move(tick)); }

// ---- footprints ----

int32_t NodeFootPrint::GetFootPrint(const IFileInfo* node) {
  auto* file = FastCast<const Ast::GlobalCodeNode>(node);
  return file ? GetFootPrint(file->GlobalCodeElement()) : 0;
}

int32_t NodeFootPrint::GetFootPrint(const SA::GlobalCode* globalCode) {
  if (globalCode == nullptr) return 0;
  uint32_t print = 0;
  for (const SA::FunctionDecl* function : Ast::AstHelpers::GetDeclaredFunctions(globalCode)) {
    print ^= static_cast<uint32_t>(function->Name().GetHashCode());
    print ^= static_cast<uint32_t>(function->Signature().FormalParams.size());
  }
  for (const SA::TypeDecl* type : Ast::AstHelpers::GetDeclaredTypes(globalCode)) {
    print ^= static_cast<uint32_t>(type->QualifiedName().GetHashCode());
    if (type->BaseClass()) print += static_cast<uint32_t>(type->BaseClass()->ClassName().GetHashCode());
    print += static_cast<uint32_t>(type->ImplementsList().size());
    for (const SA::TypeMemberDecl* member : type->Members())
      if (auto* method = FastCast<const SA::MethodDecl>(member)) {
        print ^= static_cast<uint32_t>(method->Name().Name.GetHashCode());
        print ^= static_cast<uint32_t>(method->Signature().FormalParams.size());
      }
  }
  return static_cast<int32_t>(print);
}

// ---- construction ----

ProjectAnalysis::ProjectAnalysis(Containers::ProjectContainer* project) : project_(Required(project)) {
  driver_ = FastCast<IProjectAnalysisDriver>(project_);
  if (driver_ == nullptr) driver_ = &emptyDriver_;
  timerFactory_ = CreateQueueTimer;
  paths_ = project_->OwnTables().PathContext();
  tables_ = std::make_shared<ProjectTablesWithReferences>(project_);
  typeChecks_ = ProjectValidation::TypeChecks(tables_);
  validators_ = ProjectValidation::Validators(*project_, tables_);
  updatedToken_ = project_->NodeUpdated().Subscribe(
      [this](const FileNodePtr& node, const std::u16string&, ContainerUpdateFlags flags) { OnNodeUpdated(node, flags); });
  removedToken_ = project_->NodeRemoved().Subscribe([this](const std::u16string& path) { OnNodeRemoved(path); });
  environmentToken_ = project_->EnvironmentChanged().Subscribe([this](const EnvironmentChangedEventArgs&) { ReanalyseAll(true); });
}

ProjectAnalysis::~ProjectAnalysis() {
  Dispose();
  // Unlike a project's own analysis, a replaced one goes before the project.
  project_->NodeUpdated().Unsubscribe(updatedToken_);
  project_->NodeRemoved().Unsubscribe(removedToken_);
  project_->EnvironmentChanged().Unsubscribe(environmentToken_);
  std::lock_guard lock(footprintsMutex_);
  for (uint32_t id = 0; id < footprints_.size(); ++id)
    if (footprints_[id] != 0) paths_->Release(id);
}

void ProjectAnalysis::Dispose() {
  if (disposed_.exchange(true)) return;
  std::shared_ptr<IReanalysisTimer> timer;
  {
    std::lock_guard lock(timerMutex_);
    timer = std::exchange(timer_, nullptr);
  }
  if (timer) timer->Dispose();
  // A tick that had already taken its timer may still be reading the
  // project: once it is over, none reads it any more.
  { std::lock_guard running(tickMutex_); }
  tables_->Dispose();
}

// ---- background re-analysis ----

void ProjectAnalysis::OnNodeUpdated(const FileNodePtr& node, ContainerUpdateFlags flags) {
  if (HasFlag(flags, ContainerUpdateFlags::NoChange)) {
    driver_->EnqueueNode(node);
    return;
  }
  if (HasAnyFlag(flags, ContainerUpdateFlags::Added | ContainerUpdateFlags::Updated)) {
    const std::u16string_view path = FileNodes::GetPath(node.get());
    const int32_t print = NodeFootPrint::GetFootPrint(node.get());
    int32_t stored = 0;
    // The path's number is found or made before the lock, with a reference
    // of this call's own that keeps it the path's; the lock decides how many
    // references go after it. The file the number held before this one goes
    // after the lock too.
    FileNodePtr held = node;
    uint32_t id = 0;
    uint32_t releases = 1;
    if (print != 0) {
      id = paths_->Acquire(path, held);
    } else if (!paths_->Pin(path, id)) {
      held = nullptr;
      releases = 0;  // never held: no footprint to drop
    }
    if (releases != 0) {
      std::lock_guard lock(footprintsMutex_);
      const bool known = id < footprints_.size() && footprints_[id] != 0;
      if (known) stored = footprints_[id];
      if (stored != print && print == 0) {
        footprints_[id] = 0;
        releases = 2;  // the footprint's own reference goes too
      } else if (stored != print) {
        if (!known) {
          if (id >= footprints_.size()) {
            // Grown by a quarter: the numbers are dense, the table lives as long as the project.
            if (id >= footprints_.capacity()) footprints_.reserve(std::max<size_t>(id + 1, footprints_.capacity() + footprints_.capacity() / 4 + 16));
            footprints_.resize(id + 1, 0);
          }
          releases = 0;  // this call's reference is now the footprint's
        }
        footprints_[id] = print;
      }
    }
    FileNodePtr last = paths_->Release(id, releases);
    if (stored != print) {
      ReanalyseAll(IsVendorFile(path));
    } else if (print != 0) {
      driver_->EnqueueNode(node);
      return;
    }
  }
  if (HasFlag(flags, ContainerUpdateFlags::ChangedInEditor)) driver_->EnqueueNode(node);
}

void ProjectAnalysis::OnNodeRemoved(const std::u16string& path) {
  int32_t stored = 0;
  // Pinned before the lock, as on an update.
  uint32_t id = 0;
  if (!paths_->Pin(path, id)) return;
  uint32_t releases = 1;
  {
    std::lock_guard lock(footprintsMutex_);
    if (id < footprints_.size() && footprints_[id] != 0) {
      stored = std::exchange(footprints_[id], 0);
      releases = 2;
    }
  }
  const FileNodePtr released = paths_->Release(id, releases);  // let go of after the lock
  if (stored != 0) ReanalyseAll(true);
}

bool ProjectAnalysis::HasTimer() const {
  std::lock_guard lock(timerMutex_);
  return timer_ != nullptr;
}

void ProjectAnalysis::ReanalyseAll(bool includeVendor) {
  // The latest call decides whether vendor files go along.
  includeVendor_.exchange(includeVendor ? 1 : 0);
  if (dirty_.exchange(1) != 0 || disposed_.load()) return;
  std::shared_ptr<IReanalysisTimer> timer;
  {
    std::lock_guard lock(timerMutex_);
    if (timer_) return;
    timer_ = timer = timerFactory_([this] { Tick(); });
  }
  timer->Start(std::chrono::seconds(3), std::chrono::seconds(5));
}

void ProjectAnalysis::Tick() {
  std::lock_guard running(tickMutex_);
  if (disposed_.load() || dirty_.load() == 0 || !driver_->IsUserIdle()) return;
  std::shared_ptr<IReanalysisTimer> timer;
  {
    std::lock_guard lock(timerMutex_);
    timer = std::exchange(timer_, nullptr);
  }
  if (timer) timer->Dispose();
  EnqueueDirty();
}

bool ProjectAnalysis::EnqueueDirty() {
  if (dirty_.exchange(0) == 0) return false;
  Sequence<FileNodePtr> files = project_->Files();
  if (includeVendor_.exchange(0) == 0) {
    files = Sequence<FileNodePtr>([files, this]() -> Sequence<FileNodePtr>::Cursor {
      auto it = std::make_shared<Sequence<FileNodePtr>::iterator>(files.begin());
      return [files, it, this]() -> std::optional<FileNodePtr> {
        for (; *it != files.end(); ++*it)
          if (!IsVendorFile(FileNodes::GetPath((*it)->get()))) {
            FileNodePtr file = **it;
            ++*it;
            return file;
          }
        return std::nullopt;
      };
    });
  }
  driver_->EnqueueNodes(std::move(files), true);
  return true;
}

bool ProjectAnalysis::IsVendorFile(std::u16string_view path) const {
  std::u16string directory = project_->ProjectDir();
  if (directory.empty() || !Platform::OrdinalIgnoreCase::StartsWith(path, directory)) return false;
  std::u16string_view rest = path.substr(directory.size());
  if (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
  size_t slash = rest.find(u'/');
  if (slash == std::u16string_view::npos) return false;
  std::u16string_view segment = rest.substr(0, slash);
  for (std::u16string_view tool : {u"vendor", u"node_modules", u"wp-includes", u"wp-admin"})
    if (Platform::OrdinalIgnoreCase::Equals(segment, tool)) return true;
  return false;
}

int32_t ProjectAnalysis::GetErrorAnalysisSettings(const Syntax::SourceUnit* unit) const {
  int32_t settings = driver_->WarningFlags(unit);
  if (unit && ControlFlow::PathUtils::GetFileName(unit->FilePath()) == u".phpstorm.meta.php")
    settings &= ~static_cast<int32_t>(ErrorAnalysisSettings::Diagnostics);
  if (Ast::AstHelpers::HasStrictTypes(unit)) settings |= static_cast<int32_t>(ErrorAnalysisSettings::StrictTypes);
  return settings;
}

bool ProjectAnalysis::ReportUnknown(const Syntax::SourceUnit* unit) const {
  return (driver_->WarningFlags(unit) & static_cast<int32_t>(ErrorAnalysisSettings::ReportUnknown)) != 0;
}

// ---- routine analysis ----

void ProjectAnalysis::HandleErrors(const IRoutine& routine, ErrorList errors) {
  SA::LangElement* node = routine.Element();
  if (node == nullptr) return;
  if (errors.empty())
    node->RemoveProperty<RoutineDiagnostics>();
  else
    node->SetProperty(RoutineDiagnostics{std::make_shared<const ErrorList>(std::move(errors))});
}

ErrorList ProjectAnalysis::GetRoutineDiagnostics(const SA::LangElement& routine) {
  RoutineDiagnostics stored;
  if (!routine.TryGetProperty(stored) || !stored.Errors) return {};
  return *stored.Errors;
}

namespace {
void AppendStored(ErrorList* diagnostics, const IRoutine& routine) {
  if (diagnostics == nullptr || routine.Element() == nullptr) return;
  for (auto& error : ProjectAnalysis::GetRoutineDiagnostics(*routine.Element())) diagnostics->push_back(std::move(error));
}
bool IsClosure(const IRoutine& routine) { return FastCast<const SA::LambdaFunctionExpr>(routine.Element()) != nullptr; }

// The closures a routine's analysis meets are checked when the routine's
// own checks are final, each once, from the last state the walk met it in:
// the fixed point may meet a closure on every round of a loop, and only the
// last round knows every path to it (an arrow function sees what its parent
// assigned). This handler stands between the analyses and the project: it
// passes every routine's errors on, then checks the closures met in that
// routine, whose own closures it checks in turn. During the walk a closure's
// type for its caller is the plain helper's answer.
class CheckedClosures final : public ControlFlow::Analysis::IErrorsHandler, public std::enable_shared_from_this<CheckedClosures> {
 public:
  using Handler = ControlFlow::Analysis::Visitors::LambdaFunctionExprHandler;
  using RecursionSet = ControlFlow::Analysis::Visitors::RecursionSet;
  using LocalsState = ControlFlow::Analysis::LocalsState;

  // Null without the diagnostics switch: there is nothing to check.
  static std::shared_ptr<CheckedClosures> Create(const Tables::ITables* tables, ControlFlow::Analysis::IErrorsHandler* target,
                                                 int32_t settings) {
    if ((settings & static_cast<int32_t>(ErrorAnalysisSettings::Diagnostics)) == 0) return nullptr;
    return std::make_shared<CheckedClosures>(tables, target, settings);
  }
  CheckedClosures(const Tables::ITables* tables, ControlFlow::Analysis::IErrorsHandler* target, int32_t settings)
      : tables_(tables), target_(target), settings_(settings) {}

  // The analyses' lambda handler (it keeps this object alive).
  Handler LambdaHandler() {
    std::shared_ptr<CheckedClosures> self = shared_from_this();
    return [self](TypeRef::TypeRefContext& ctx, TypeRef::TypeRefMask expected, RecursionSet* recursion, uint8_t contextFlags,
                  const IRoutine& parent, const LocalsState& parentState, SA::LambdaFunctionExpr& closure) {
      ControlFlow::Analysis::LambdaHelper& types = self->Met(expected, recursion, contextFlags, parent, parentState, closure);
      return types.HandleLambdaExpr(ctx, expected, recursion, contextFlags, parent, parentState, closure);
    };
  }

  void HandleErrors(const IRoutine& routine, ErrorList errors) override {
    target_->HandleErrors(routine, std::move(errors));
    for (Meeting& meeting : Take(routine.Element())) Check(routine, meeting);
  }

 private:
  struct Meeting {
    SA::LambdaFunctionExpr* Closure = nullptr;
    std::unique_ptr<LocalsState> State;
    TypeRef::TypeRefMask Expected;
    RecursionSet Recursion;
    uint8_t Flags = 0;
  };

  // Notes the meeting; returns the helper that gives the closure's type.
  ControlFlow::Analysis::LambdaHelper& Met(TypeRef::TypeRefMask expected, RecursionSet* recursion, uint8_t contextFlags,
                                           const IRoutine& parent, const LocalsState& parentState, SA::LambdaFunctionExpr& closure) {
    std::lock_guard lock(mutex_);
    // Most routines meet no closure: the helper is made at the first. It is
    // set once, under the lock, and never replaced.
    if (!types_) types_ = ControlFlow::Analysis::LambdaHelper::Create(tables_);
    std::vector<Meeting>& met = pending_[parent.Element()];
    auto same = std::find_if(met.begin(), met.end(), [&](const Meeting& m) { return m.Closure == &closure; });
    Meeting& meeting = same != met.end() ? *same : met.emplace_back();
    meeting.Closure = &closure;
    meeting.State = std::make_unique<LocalsState>(parentState);
    meeting.Expected = expected;
    meeting.Recursion = recursion != nullptr ? *recursion : RecursionSet();
    meeting.Flags = contextFlags;
    return *types_;
  }

  std::vector<Meeting> Take(const SA::LangElement* parent) {
    std::lock_guard lock(mutex_);
    auto found = pending_.find(parent);
    if (found == pending_.end()) return {};
    std::vector<Meeting> met = std::move(found->second);
    pending_.erase(found);
    return met;
  }

  void Check(const IRoutine& parent, Meeting& meeting) {
    // The routine object borrows the parent, whose analysis is still running.
    std::shared_ptr<IRoutine> borrowed(std::shared_ptr<IRoutine>(), const_cast<IRoutine*>(&parent));
    std::shared_ptr<const IRoutine> routine = RoutineFactory::CreateRoutine(*meeting.Closure, std::move(borrowed));
    auto analysis = ControlFlow::Analysis::State::CreateAnalysis(routine, tables_, this, settings_, WellKnownTables(), LambdaHandler(),
                                                                 meeting.Flags);
    AnalysisContext context;
    context.AnalysingRoutines() = std::move(meeting.Recursion);
    bool needsSecondPass = false;
    // Forced: the table the walk's plain analysis left must not stand in for the checks.
    if (RoutineAnalysis::AnalyseRoutine(*analysis, true, needsSecondPass, context, meeting.State.get(), meeting.Expected) &&
        needsSecondPass)
      RoutineAnalysis::Analyse2ndPass(*analysis);
  }

  const Tables::ITables* tables_;
  ControlFlow::Analysis::IErrorsHandler* target_;
  int32_t settings_;
  std::shared_ptr<ControlFlow::Analysis::LambdaHelper> types_;  // guarded by mutex_
  std::mutex mutex_;
  std::unordered_map<const SA::LangElement*, std::vector<Meeting>> pending_;
};
}  // namespace

namespace {
// The second passes ahead read what the first passes before them left (the
// properties their methods assign). Where one of those was skipped for a
// pass another thread held, or met such a callee, what they read depends on
// how far that thread got: none of them can be Final.
void MarkRacedSince(uint64_t raced, const std::vector<std::shared_ptr<RoutineAnalysis>>& secondPass) {
  if (RoutineAnalysis::RacedAnswers() == raced) return;
  for (const auto& analysis : secondPass) analysis->MarkRaced();
}
}  // namespace

bool ProjectAnalysis::FirstPass(const std::shared_ptr<const IRoutine>& routine, bool& needsSecondPass, ErrorList* diagnostics,
                                std::vector<std::shared_ptr<RoutineAnalysis>>& secondPass, AnalysisContext& context) {
  needsSecondPass = false;
  SA::LangElement* node = routine->Element();
  const bool closure = IsClosure(*routine);
  RoutineAnalysisStatus status;
  bool running = false, current = false;
  if (node && RoutineAnalysisStatus::TryGet(*node, status)) {
    running = status.Running;
    // Skipped for another thread's pass: counted, for the passes that read
    // what it leaves (see MarkRacedSince).
    if (running) RoutineAnalysis::NoteIfHeldElsewhere(*node, status);
    current = RoutineAnalysisStatus::GetResult(*node) && status.TablesVersion == tables_->Version() &&
              RoutineAnalysis::IsSettledHere(status);
  }
  if (node && !running && !(current && !closure)) {
    // A closure is checked in its parent's pass, from the state it is
    // written in; asked for alone, it is analysed for its types only (its
    // arrow function would not see what the parent assigned).
    const int32_t settings = GetErrorAnalysisSettings(routine->SourceUnit());
    std::shared_ptr<CheckedClosures> closures = closure ? nullptr : CheckedClosures::Create(tables_.get(), this, settings);
    ControlFlow::Analysis::IErrorsHandler* errors = this;
    if (closures) errors = closures.get();
    else if (closure) errors = nullptr;
    auto analysis = ControlFlow::Analysis::State::CreateAnalysis(routine, tables_.get(), errors, settings, WellKnownTables(),
                                                                 closures ? closures->LambdaHandler() : CheckedClosures::Handler());
    while (RoutineAnalysis::AnalyseRoutine(*analysis, closure, needsSecondPass, context)) {
      if (RoutineAnalysis::SuggestShallowAnalysis(analysis)) continue;
      if (needsSecondPass)
        secondPass.push_back(std::move(analysis));
      else
        AppendStored(diagnostics, *routine);
      return true;
    }
  }
  AppendStored(diagnostics, *routine);
  needsSecondPass = false;
  return false;
}

void ProjectAnalysis::AnalyseNode(const FileNodePtr& node) {
  auto* file = FastCast<const Ast::GlobalCodeNode>(node.get());
  if (file == nullptr || file->GlobalCodeElement() == nullptr) return;
  // A failed analysis hands nothing to the driver: the file keeps the
  // diagnostics of its last analysis that finished. The failure is logged
  // here, once, with the file; cancellation is no failure.
  auto fail = [&](const std::u16string& what) {
    Nodes::Helpers::ProjectExtension::LogError(project_, u"The analysis of '" + std::u16string(FileNodes::GetPath(node.get())) +
                                                      u"' failed: " + what);
  };
  try {
    AnalyseFile(node, *file);
  } catch (const Platform::OperationCanceledException&) {
    throw;
  } catch (const std::exception& error) {
    fail(Platform::Utf8ToUtf16(error.what()));
  } catch (...) {
    fail(u"an unknown error");
  }
}

void ProjectAnalysis::AnalyseFile(const FileNodePtr& node, const Ast::GlobalCodeNode& fileNode) {
  // The file's diagnostics are handed on only from an attempt whose answers
  // are the same whatever ran before and on whatever thread: an attempt that
  // met routines too deep down a chain, or passes other threads held, starts
  // over once those were analysed on their own or have ended. The waits and
  // the deferred routines' analyses happen outside the file's lock, with no
  // pass of this thread open.
  const size_t mark = deferredRoutines.size();
  for (int round = 1;; ++round) {
    ErrorList diagnostics;
    // Collects the passes of other threads the attempt met.
    RoutineAnalysis::RacedPasses raced;
    const bool complete = AnalyseFileOnce(node, fileNode, diagnostics, mark);
    const bool deferred = SettleDeferred(mark);
    if ((complete && !deferred) || round == Rounds) {
      deferredRoutines.resize(std::min(deferredRoutines.size(), mark));
      driver_->UpdateAnalysisErrors(node, std::move(diagnostics));
      return;
    }
    raced.Wait(Platform::CancellationToken::None());
    RoutineAnalysis::RestartRun();
  }
}

bool ProjectAnalysis::AnalyseFileOnce(const FileNodePtr& node, const Ast::GlobalCodeNode& fileNode, ErrorList& diagnostics,
                                      size_t deferredMark) {
  const Ast::GlobalCodeNode* file = &fileNode;
  const Containers::ProjectContainer::RunningAnalysis running(*project_);
  const RoutineAnalysis::RunScope run;
  SA::GlobalCode* globalCode = file->GlobalCodeElement();
  std::lock_guard monitor(NodeMonitor(node.get()));

  AnalysisContext context;
  std::vector<std::shared_ptr<RoutineAnalysis>> secondPass;
  bool needsSecondPass = false;
  const uint64_t raced = RoutineAnalysis::RacedAnswers();
  // One check that fails costs the file nothing but its own findings.
  auto guarded = [&](const char* check, auto&& run) {
    const size_t before = diagnostics.size();
    try {
      run();
    } catch (const Platform::OperationCanceledException&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      diagnostics.erase(diagnostics.begin() + static_cast<std::ptrdiff_t>(std::min(before, diagnostics.size())), diagnostics.end());
      NoteFailedCheck(check, error.what(), FileNodes::GetPath(node.get()));
    } catch (...) {
      diagnostics.erase(diagnostics.begin() + static_cast<std::ptrdiff_t>(std::min(before, diagnostics.size())), diagnostics.end());
      NoteFailedCheck(check, "unknown error", FileNodes::GetPath(node.get()));
    }
  };
  auto pass = [&](SA::LangElement* element) {
    guarded("flow analysis", [&] {
      std::shared_ptr<const IRoutine> routine = RoutineFactory::CreateRoutine(element);
      FirstPass(routine, needsSecondPass, &diagnostics, secondPass, context);
    });
  };

  for (SA::FunctionDecl* function : Ast::AstHelpers::GetDeclaredFunctions(globalCode)) pass(function);
  for (SA::TypeDecl* type : Ast::AstHelpers::GetDeclaredTypes(globalCode)) {
    // The constructor goes first: what it assigns to properties is known
    // to the analysis of the other methods.
    const auto kinds = static_cast<uint16_t>(Syntax::PhpMemberAttributes::Interface) | static_cast<uint16_t>(Syntax::PhpMemberAttributes::Enum);
    const bool noConstructor = (static_cast<uint16_t>(type->Modifiers()) & kinds) != 0;
    if (!noConstructor)
      for (SA::TypeMemberDecl* member : type->Members())
        if (auto* method = FastCast<SA::MethodDecl>(member); method && IsConstructor(*method)) {
          if (method->Body()) pass(method);
          break;
        }
    for (SA::TypeMemberDecl* member : type->Members()) {
      if (auto* method = FastCast<SA::MethodDecl>(member)) {
        if (method->Body() && !IsConstructor(*method)) pass(method);
      } else if (auto* property = FastCast<SA::PropertyDecl>(member)) {
        for (SA::PropertyHookDecl* hook : property->Hooks())
          if (hook->Body()) pass(hook);
      }
    }
  }
  guarded("flow analysis", [&] {
    FirstPass(RoutineFactory::CreateRoutine(*globalCode), needsSecondPass, &diagnostics, secondPass, context);
  });
  MarkRacedSince(raced, secondPass);

  for (const auto& analysis : secondPass) {
    guarded("flow analysis", [&] {
      RoutineAnalysis::Analyse2ndPass(*analysis);
      AppendStored(&diagnostics, analysis->Routine());
    });
  }
  for (SA::LambdaFunctionExpr* lambda : Ast::AstHelpers::GetLambdaExpressions(globalCode))
    for (auto& error : GetRoutineDiagnostics(*lambda)) diagnostics.push_back(std::move(error));

  const Syntax::SourceUnit* unit = globalCode->SourceUnit();
  std::vector<Suppression> suppressions;
  if (auto* lines = FastCast<const Text::ILineBreaks>(unit))
    WarningSuppression::AddSuppressedWarnings(suppressions, &Ast::AstHelpers::GetCodeComments(unit), *lines);

  const bool reportUnknown = ReportUnknown(unit);
  if (typeChecks_)
    for (const auto& type : file->TypeNodes()) guarded("class checks", [&] { typeChecks_(type, reportUnknown, diagnostics); });
  if (validators_) guarded("validation", [&] { validators_(*globalCode, reportUnknown, diagnostics); });
  // Imports that nothing in the file refers to, as hints.
  if ((GetErrorAnalysisSettings(unit) & static_cast<int32_t>(ErrorAnalysisSettings::Diagnostics)) != 0) {
    ::Quillon::PHP::Language::Nodes::Validation::UnusedAliasAnalysis aliases;
    aliases.VisitGlobalCode(*globalCode);
    for (const auto& span : aliases.Result())
      diagnostics.push_back(std::make_shared<ControlFlow::Analysis::Errors::CommonError>(span, ControlFlow::Analysis::Errors::Err::UnusedUse()));
  }

  WarningSuppression::RemoveSuppressed(diagnostics, suppressions);
  return RoutineAnalysis::RacedAnswers() == raced && deferredRoutines.size() <= deferredMark;
}

void ProjectAnalysis::NoteFailedCheck(const char* check, const char* what, std::u16string_view path) {
  std::string key = std::string(check) + ": " + what;
  {
    std::lock_guard lock(failuresMutex_);
    if (!failures_.insert(key).second) return;
  }
  if (Providers::IProjectLogger* logger = project_->Logger())
    logger->Log(1, u"Skipped the " + Platform::Utf8ToUtf16(check) + u" of '" + std::u16string(path) + u"', which failed: " +
                       Platform::Utf8ToUtf16(what));
}

bool ProjectAnalysis::SettleDeferred(size_t mark) {
  if (deferredRoutines.size() <= mark) return false;
  while (deferredRoutines.size() > mark) {
    std::shared_ptr<const IRoutine> routine = std::move(deferredRoutines.back());
    deferredRoutines.pop_back();
    AnalysisContext context;
    AnalyseRoutine(*routine, nullptr, context);
  }
  return true;
}

bool ProjectAnalysis::AnalyseRoutine(const IRoutine& routine, ErrorList* diagnostics, AnalysisContext& context) {
  // Inside a pass (or a chain) the request is one step of another.
  if (RoutineAnalysis::RunsOnThisThread() || !context.AnalysingRoutines().empty())
    return AnalyseRoutineOnce(routine, diagnostics, context);
  const size_t mark = deferredRoutines.size();
  const size_t reported = diagnostics ? diagnostics->size() : 0;
  for (int round = 1;; ++round) {
    const bool analysed = AnalyseRoutineOnce(routine, diagnostics, context);
    if (round == Rounds || !SettleDeferred(mark)) {
      deferredRoutines.resize(std::min(deferredRoutines.size(), mark));
      return analysed;
    }
    if (diagnostics) diagnostics->resize(std::min(diagnostics->size(), reported));
    context.analysisFlags &= ~static_cast<uint64_t>(NotAnalysedFlag);
    RoutineAnalysis::RestartRun();
  }
}

bool ProjectAnalysis::AnalyseRoutineOnce(const IRoutine& routine, ErrorList* diagnostics, AnalysisContext& context) {
  SA::LangElement* node = routine.Element();
  if (node == nullptr) return false;
  RoutineAnalysisStatus status;
  const bool hasStatus = RoutineAnalysisStatus::TryGet(*node, status);
  const bool hasResult = RoutineAnalysisStatus::GetResult(*node) != nullptr;
  const bool closure = IsClosure(routine);
  // A current result is only read: nothing runs that must keep replaced
  // files alive, and every call of every walk asks this, on all threads at
  // once, which would make the project's count of running analyses the one
  // cache line they all write.
  if (hasStatus && hasResult && status.TablesVersion == tables_->Version() && RoutineAnalysis::IsSettledHere(status) && !closure)
    return true;
  const Containers::ProjectContainer::RunningAnalysis running(*project_);
  const RoutineAnalysis::RunScope run;
  const size_t depth = context.AnalysingRoutines().size();
  // A stale result stands in where analysing is too deep, if it was Final;
  // an unsettled one of another run is as good as none.
  const bool reusable = hasResult && hasStatus && (status.Final || RoutineAnalysis::IsSettledHere(status));
  if (reusable) {
    if ((context.analysisFlags & AcceptStaleFlag) != 0) {
      RoutineAnalysisStatus::NoteUnsettledRead();
      return true;
    }
    if (depth > DepthWithStaleResult) {
      RoutineAnalysisStatus::NoteUnsettledRead();
      Defer(node);
      return false;
    }
  } else if (depth > DepthWithoutResult) {
    RoutineAnalysisStatus::NoteUnsettledRead();
    Defer(node);
    return false;
  }
  if (hasStatus && status.Running) {
    context.analysisFlags |= NotAnalysedFlag;
    return false;
  }
  // The routine objects are made per analysis: one borrowed from the caller
  // is wrapped without taking ownership.
  std::shared_ptr<const IRoutine> shared(std::shared_ptr<const IRoutine>(), &routine);
  std::vector<std::shared_ptr<RoutineAnalysis>> secondPass;
  bool needsSecondPass = false;
  if (!FirstPass(shared, needsSecondPass, diagnostics, secondPass, context)) {
    context.analysisFlags |= NotAnalysedFlag;
    return false;
  }
  if (needsSecondPass && routine.TypeCtx() != nullptr &&
      (FastCast<const SA::MethodDecl>(node) != nullptr || FastCast<const SA::PropertyHookDecl>(node) != nullptr)) {
    const uint64_t raced = RoutineAnalysis::RacedAnswers();
    for (SA::TypeMemberDecl* member : routine.TypeCtx()->Members())
      if (auto* method = FastCast<SA::MethodDecl>(member); method && method != node && method->Body()) {
        bool other = false;
        FirstPass(RoutineFactory::CreateRoutine(method), other, nullptr, secondPass, context);
      }
    MarkRacedSince(raced, secondPass);
  }
  for (const auto& analysis : secondPass) RoutineAnalysis::Analyse2ndPass(*analysis, &context);
  return true;
}

std::shared_ptr<const ControlFlow::Analysis::LocalsTable> ProjectAnalysis::EnsureRoutineAnalysed(const IRoutine& routine,
                                                                                               AnalysisContext& context,
                                                                                               int32_t flags) {
  context.analysisFlags |= static_cast<uint64_t>(flags);
  AnalyseRoutine(routine, nullptr, context);
  return routine.Element() ? RoutineAnalysisStatus::GetResult(*routine.Element()) : nullptr;
}

TypeRef::TypeRefMask ProjectAnalysis::AnalyseLambda(ControlFlow::TypeRef::TypeRefContext& callerContext, const IRoutine& enclosing,
                                                    SA::LambdaFunctionExpr& lambda, AnalysisContext& context) {
  TypeRef::TypeRefMask declared = TypeRef::TypeRefMask::AnyType();
  auto* types = FastCast<const TypeRef::ITypeContext>(&enclosing);
  if (lambda.ReturnType()) declared = callerContext.GetTypeMask(lambda.ReturnType(), types, nullptr);
  std::shared_ptr<IRoutine> parent(std::shared_ptr<IRoutine>(), const_cast<IRoutine*>(&enclosing));
  std::shared_ptr<ControlFlow::LambdaRoutine> routine = RoutineFactory::CreateRoutine(lambda, parent);
  if (!AnalyseRoutine(*routine, nullptr, context) || lambda.ReturnType()) return declared;
  if (auto docBlock = SA::PHPDocBlockHelper::GetDocComment(lambda))
    if (auto* returnTag = DocComments::DocCommentExtensions::GetReturn(docBlock.get()); returnTag && !DocComments::ViewOf(returnTag->TypeName()).empty())
      if (types)
        return ControlFlow::TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(callerContext, DocComments::ViewOf(returnTag->TypeName()), &enclosing.NamingCtx(), types);
  auto result = RoutineAnalysisStatus::GetResult(lambda);
  if (!result) return declared;
  return callerContext.AddToContext(result->TypeCtx(), result->ResultType(), 0);
}

}  // namespace Quillon::PHP::Nodes::Project
