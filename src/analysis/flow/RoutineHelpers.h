#pragma once
// Questions about a routine that several parts of the analysis ask.
#include "analysis/flow/IRoutine.h"

namespace Quillon::PHP::ControlFlow {

struct RoutineHelpers {
  // A method that is not static, a property hook, and any closure or arrow
  // function (a static closure too: it may still be bound).
  static bool HasThisVariable(const IRoutine& routine);
};

}  // namespace Quillon::PHP::ControlFlow
