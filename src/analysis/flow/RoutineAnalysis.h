#pragma once
// The entry to the analysis of one routine as the project's analysis drives
// it: an analysis is created per routine and run in a first pass, then, when
// the first pass asks for one, a checking pass whose diagnostics go to the
// errors handler.
//
// This form leaves what it found on the routine's node (the status with the
// tables' version, a variables table with no variables, the running flag
// while a run is under way) and reports no diagnostics of its own: the
// type-inferring and checking visitors plug in here. An observer can take
// part in each pass, which is how the order in which a project runs its
// routines is watched.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/IRoutine.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::ControlFlow::Analysis {

using ErrorList = std::vector<std::shared_ptr<Errors::CommonError>>;

// Receives a routine's diagnostics once they are final.
class IErrorsHandler {
 public:
  virtual ~IErrorsHandler() = default;
  virtual void HandleErrors(const IRoutine& routine, ErrorList errors) = 0;
};

// Takes part in the passes of every routine analysis of the process.
class IRoutineAnalysisObserver {
 public:
  virtual ~IRoutineAnalysisObserver() = default;
  // May ask for a second pass and add diagnostics of the first; the context
  // is the one the analysis runs in (the routine is in its visited set).
  virtual void FirstPass(const IRoutine& routine, int32_t settings, PHP::Nodes::AnalysisContext& context, bool& needsSecondPass,
                         ErrorList& diagnostics) = 0;
  virtual void SecondPass(const IRoutine& routine, ErrorList& diagnostics) = 0;
};

class RoutineAnalysis {
 public:
  RoutineAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables, IErrorsHandler* errors,
                  int32_t settings);

  const IRoutine& Routine() const { return *routine_; }
  const std::shared_ptr<const IRoutine>& SharedRoutine() const { return routine_; }
  int32_t Settings() const { return settings_; }

  // The first pass: false when another run of the routine is under way or the
  // routine has nothing to analyse. Stores the status (tables version,
  // running until the run ends) and the result on the routine's node.
  static bool AnalyseRoutine(RoutineAnalysis& analysis, bool isClosure, bool& needsSecondPass, PHP::Nodes::AnalysisContext& context);
  // The checking pass; ends the run and hands the diagnostics on.
  static void Analyse2ndPass(RoutineAnalysis& analysis);
  // True (with the analysis replaced) when the routine should be run again in
  // a shallow mode; this form never asks.
  static bool SuggestShallowAnalysis(std::shared_ptr<RoutineAnalysis>& analysis);

  // The process-wide observer, or null (tests).
  static void SetObserver(IRoutineAnalysisObserver* observer);

 private:
  void Finish(ErrorList diagnostics);

  std::shared_ptr<const IRoutine> routine_;
  const PHP::Nodes::Tables::ITables* tables_;
  IErrorsHandler* errors_;
  int32_t settings_;
  int32_t version_ = 0;
  ErrorList firstPass_;
};

struct State {
  // A new analysis of the routine against the tables.
  static std::shared_ptr<RoutineAnalysis> CreateAnalysis(std::shared_ptr<const IRoutine> routine, const PHP::Nodes::Tables::ITables* tables,
                                                         IErrorsHandler* errors, int32_t settings);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
