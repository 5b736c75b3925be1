#include "analysis/flow/RoutineAnalysis.h"

#include <atomic>
#include <mutex>

#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/types/TypeRefContext.h"
#include "syntax/AstNode.h"

namespace Quillon::PHP::ControlFlow::Analysis {

namespace {
std::atomic<IRoutineAnalysisObserver*> observer{nullptr};

// The running flag moves under one lock per process, so that of two threads
// starting the same routine exactly one sees it clear.
std::mutex& StatusMutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

RoutineAnalysis::RoutineAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                 IErrorsHandler* errors, int32_t settings)
    : routine_(std::move(routine)), tables_(tables), errors_(errors), settings_(settings) {}

std::shared_ptr<RoutineAnalysis> State::CreateAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                                       IErrorsHandler* errors, int32_t settings) {
  return std::make_shared<RoutineAnalysis>(std::move(routine), tables, errors, settings);
}

void RoutineAnalysis::SetObserver(IRoutineAnalysisObserver* value) { observer.store(value); }

bool RoutineAnalysis::AnalyseRoutine(RoutineAnalysis& analysis, bool isClosure, bool& needsSecondPass,
                                     PHP::Nodes::AnalysisContext& context) {
  (void)isClosure;
  needsSecondPass = false;
  Syntax::Ast::LangElement* node = analysis.routine_->Element();
  if (node == nullptr || !analysis.routine_->Body()) return false;
  analysis.version_ = analysis.tables_ ? analysis.tables_->Version() : 0;
  {
    std::lock_guard lock(StatusMutex());
    RoutineAnalysisStatus status;
    if (RoutineAnalysisStatus::TryGet(*node, status) && status.Running) return false;
    RoutineAnalysisStatus::Set(*node, {analysis.version_, true});
  }
  context.AnalysingRoutines().insert(node);
  try {
    if (auto* watcher = observer.load()) watcher->FirstPass(*analysis.routine_, analysis.settings_, context, needsSecondPass, analysis.firstPass_);
  } catch (...) {
    context.AnalysingRoutines().erase(node);
    analysis.Finish({});
    throw;
  }
  context.AnalysingRoutines().erase(node);
  RoutineAnalysisStatus::SetResult(*node, std::make_shared<const LocalsTable>(std::make_shared<TypeRef::TypeRefContext>(),
                                                                              std::vector<LocalVariable::VarInfo>()));
  if (!needsSecondPass) analysis.Finish(std::move(analysis.firstPass_));
  return true;
}

void RoutineAnalysis::Analyse2ndPass(RoutineAnalysis& analysis) {
  ErrorList diagnostics = std::move(analysis.firstPass_);
  try {
    if (auto* watcher = observer.load()) watcher->SecondPass(*analysis.routine_, diagnostics);
  } catch (...) {
    analysis.Finish({});
    throw;
  }
  analysis.Finish(std::move(diagnostics));
}

bool RoutineAnalysis::SuggestShallowAnalysis(std::shared_ptr<RoutineAnalysis>&) { return false; }

void RoutineAnalysis::Finish(ErrorList diagnostics) {
  if (Syntax::Ast::LangElement* node = routine_->Element()) {
    std::lock_guard lock(StatusMutex());
    RoutineAnalysisStatus::Set(*node, {version_, false});
  }
  if (errors_) errors_->HandleErrors(*routine_, std::move(diagnostics));
}

}  // namespace Quillon::PHP::ControlFlow::Analysis
