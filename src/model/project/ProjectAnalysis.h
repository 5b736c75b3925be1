#pragma once
// The project's analysis of files and routines. This form answers no routine
// result: the analysis proper (its queue, passes and background runs) grows
// here; the type queries that need a routine analysed answer unknown until
// then.
#include <cstdint>
#include <memory>

#include "analysis/flow/IRoutine.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::ControlFlow {
namespace Analysis {
class LocalsTable;
}
}

namespace Quillon::PHP::Nodes::Project {

class ProjectAnalysis {
 public:
  virtual ~ProjectAnalysis() = default;
  // The routine's result after analysing it on demand; flags bit 4 accepts a
  // stale existing result. Null when there is none.
  virtual std::shared_ptr<const ControlFlow::Analysis::LocalsTable> EnsureRoutineAnalysed(const ControlFlow::IRoutine& routine,
                                                                                AnalysisContext& context, int32_t flags) {
    (void)routine;
    (void)context;
    (void)flags;
    return nullptr;
  }
  // Runs the analysis of one file and reports its errors to the project
  // (its driver). This form reports nothing.
  virtual void AnalyseNode(const FileNodePtr& file) { (void)file; }
  // Marks every file stale for a project-wide pass (with vendor files or
  // without); this form keeps no stale state.
  virtual void ReanalyseAll(bool includeVendor) { (void)includeVendor; }
  // Hands the stale files to the project's driver; false when none are stale.
  virtual bool EnqueueDirty() { return false; }
};

}  // namespace Quillon::PHP::Nodes::Project
