#pragma once
// The project's analysis: when files must be analysed again and the analysis
// of one file or one routine. A file whose declarations changed makes every
// file stale, since others may use what it declares; a pass over the whole
// project waits until the user is idle. A file whose declarations did not
// change is analysed again alone. Routine results live on the routines' nodes
// and hold while the merged tables' Version stays.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/flow/IRoutine.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"
#include "model/project/FileNodes.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class GlobalCode;
class LambdaFunctionExpr;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsTable;
}
namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::Nodes::Project {

namespace Containers {
class ProjectContainer;
}
class ProjectTablesWithReferences;
class TableCacheContext;
}  // namespace Quillon::PHP::Nodes::Project
namespace Quillon::PHP::Nodes::Ast {
class GlobalCodeNode;
class TypeNode;
}
namespace Quillon::PHP::Nodes::Project {

using ControlFlow::Analysis::ErrorList;

// What the flow analysis and the validators report for a file.
enum class ErrorAnalysisSettings : int32_t {
  None = 0,
  // Uses of unknown types, functions and constants.
  ReportUnknown = 1,
  // The checking analysis at all; without it routines get types only.
  Diagnostics = 2,
  Reserved = 8,
  StrictTypes = 16,
  UnknownProperties = 32,
  // Parentheses that change nothing, as hints.
  UnnecessaryParentheses = 64,
  // The project's presets: normally, and while Composer packages load.
  Default = 43,
  WhilePackagesLoad = 10,
};

// Who queues and runs the analysis of a project's files.
class IProjectAnalysisDriver {
 public:
  virtual ~IProjectAnalysisDriver() = default;
  virtual int32_t WarningFlags(const Syntax::SourceUnit* file) const = 0;
  virtual void UpdateAnalysisErrors(const FileNodePtr& node, ErrorList errors) = 0;
  virtual void EnqueueNode(const FileNodePtr& node) = 0;
  // With leaveHidden the driver may leave out files whose diagnostics its
  // client does not show.
  virtual void EnqueueNodes(Sequence<FileNodePtr> nodes, bool leaveHidden) = 0;
  virtual bool IsUserIdle() const = 0;
};

class EmptyProjectAnalysisDriver final : public IProjectAnalysisDriver {
 public:
  int32_t WarningFlags(const Syntax::SourceUnit*) const override { return 0; }
  void UpdateAnalysisErrors(const FileNodePtr&, ErrorList) override {}
  void EnqueueNode(const FileNodePtr&) override {}
  void EnqueueNodes(Sequence<FileNodePtr>, bool) override {}
  bool IsUserIdle() const override { return false; }
};

// The declaration footprint of a file: names, parameter counts, base class
// and interface counts of its functions, types and methods. Bodies, comments,
// constants and properties do not enter it.
struct NodeFootPrint {
  static int32_t GetFootPrint(const IFileInfo* node);
  static int32_t GetFootPrint(const Syntax::Ast::GlobalCode* globalCode);
};

// The timer behind the project-wide pass; tests give one they drive.
class IReanalysisTimer {
 public:
  virtual ~IReanalysisTimer() = default;
  // Calls the tick first after dueTime, then every period, until disposed.
  virtual void Start(std::chrono::milliseconds dueTime, std::chrono::milliseconds period) = 0;
  virtual void Dispose() = 0;
};
using ReanalysisTimerFactory = std::function<std::shared_ptr<IReanalysisTimer>(std::function<void()> tick)>;

// The timer on the platform's timer queue.
std::shared_ptr<IReanalysisTimer> CreateQueueTimer(std::function<void()> tick);

class ProjectAnalysis : public ControlFlow::Analysis::IErrorsHandler {
 public:
  // A null project is an argument-null error naming "project".
  explicit ProjectAnalysis(Containers::ProjectContainer* project);
  ~ProjectAnalysis() override;
  ProjectAnalysis(const ProjectAnalysis&) = delete;
  ProjectAnalysis& operator=(const ProjectAnalysis&) = delete;

  ProjectTablesWithReferences& Tables() const { return *tables_; }
  const std::shared_ptr<ProjectTablesWithReferences>& SharedTables() const { return tables_; }
  IProjectAnalysisDriver& Driver() const { return *driver_; }

  // --- background re-analysis ---
  void ReanalyseAll(bool includeVendor);
  // Hands the stale files to the driver; false when none were stale.
  bool EnqueueDirty();
  bool IsVendorFile(std::u16string_view path) const;
  int32_t GetErrorAnalysisSettings(const Syntax::SourceUnit* unit) const;
  bool ReportUnknown(const Syntax::SourceUnit* unit) const;
  bool IsDirty() const { return dirty_.load() != 0; }
  bool HasTimer() const;
  void SetTimerFactory(ReanalysisTimerFactory factory) { timerFactory_ = std::move(factory); }

  // --- file and routine analysis ---
  // Analyses one file under its node's lock and hands its diagnostics to the driver.
  // A failure is logged through the project, and the file keeps its earlier
  // diagnostics.
  void AnalyseNode(const FileNodePtr& node);
  // The routine's result after analysing it on demand; flags bit 4 accepts a
  // stale existing result. Null when the analysis was refused; the context's
  // flags then carry bit 2.
  virtual std::shared_ptr<const ControlFlow::Analysis::LocalsTable> EnsureRoutineAnalysed(const ControlFlow::IRoutine& routine,
                                                                                        AnalysisContext& context, int32_t flags);
  // False when the routine was not analysed (running, too deep, failed).
  bool AnalyseRoutine(const ControlFlow::IRoutine& routine, ErrorList* diagnostics, AnalysisContext& context);
  void HandleErrors(const ControlFlow::IRoutine& routine, ErrorList errors) override;
  // The diagnostics a routine's last analysis left; empty when none.
  static ErrorList GetRoutineDiagnostics(const Syntax::Ast::LangElement& routine);
  // The return type of a closure as its caller sees it: the declared type,
  // else the @return type, else what its analysis inferred.
  TypeRef::TypeRefMask AnalyseLambda(ControlFlow::TypeRef::TypeRefContext& callerContext, const ControlFlow::IRoutine& enclosing,
                                     Syntax::Ast::LambdaFunctionExpr& lambda, AnalysisContext& context);

  // The declaration checks of one type and the syntax validators of a file:
  // seams the validation fills; unset, they report nothing.
  using TypeChecks = std::function<void(const std::shared_ptr<const Ast::TypeNode>& type, bool reportUnknown, ErrorList& diagnostics)>;
  using FileValidators = std::function<void(const Syntax::Ast::GlobalCode& file, bool reportUnknown, ErrorList& diagnostics)>;
  void SetTypeChecks(TypeChecks checks) { typeChecks_ = std::move(checks); }
  void SetValidators(FileValidators validators) { validators_ = std::move(validators); }

  void Dispose();

  // The checks of a file that failed so far, each as "check: reason"; a
  // failed check is skipped and logged the first time.
  std::vector<std::string> FailedChecks() const {
    std::lock_guard lock(failuresMutex_);
    return {failures_.begin(), failures_.end()};
  }

 private:
  void NoteFailedCheck(const char* check, const char* what, std::u16string_view path);
  void AnalyseFile(const FileNodePtr& node, const Ast::GlobalCodeNode& file);
  // One attempt at a file; false when its answers are incomplete for
  // reasons that go away (routines too deep down a chain, passes of other
  // threads), so that it must start over.
  bool AnalyseFileOnce(const FileNodePtr& node, const Ast::GlobalCodeNode& file, ErrorList& diagnostics, size_t deferredMark);
  bool AnalyseRoutineOnce(const ControlFlow::IRoutine& routine, ErrorList* diagnostics, AnalysisContext& context);
  // Analyses each routine deferred on this thread since mark as a request of
  // its own; false when there was none.
  bool SettleDeferred(size_t mark);
  void OnNodeUpdated(const FileNodePtr& node, ContainerUpdateFlags flags);
  void OnNodeRemoved(const std::u16string& path);
  void Tick();
  bool FirstPass(const std::shared_ptr<const ControlFlow::IRoutine>& routine, bool& needsSecondPass, ErrorList* diagnostics,
                 std::vector<std::shared_ptr<ControlFlow::Analysis::RoutineAnalysis>>& secondPass, AnalysisContext& context);

  Containers::ProjectContainer* project_;
  IProjectAnalysisDriver* driver_;
  EmptyProjectAnalysisDriver emptyDriver_;
  mutable std::mutex timerMutex_;  // guards timer_ (published once, taken once)
  // Held while a tick runs. The tick takes its timer away before its pass, so
  // Dispose waits on this, not on the timer, for a tick under way.
  std::mutex tickMutex_;
  std::shared_ptr<IReanalysisTimer> timer_;
  ReanalysisTimerFactory timerFactory_;
  // The footprint last seen of each path, by the path's number in the
  // project's shared store of paths, which holds one reference to each
  // number while its footprint here is not 0; 0 stands for none.
  std::mutex footprintsMutex_;
  std::shared_ptr<TableCacheContext> paths_;
  std::vector<int32_t> footprints_;
  std::shared_ptr<ProjectTablesWithReferences> tables_;
  std::atomic<int32_t> dirty_{0};
  std::atomic<int32_t> includeVendor_{0};
  std::atomic<bool> disposed_{false};
  uint64_t updatedToken_ = 0;
  uint64_t removedToken_ = 0;
  uint64_t environmentToken_ = 0;
  TypeChecks typeChecks_;
  FileValidators validators_;
  mutable std::mutex failuresMutex_;
  std::set<std::string> failures_;  // guarded by failuresMutex_
};

}  // namespace Quillon::PHP::Nodes::Project
