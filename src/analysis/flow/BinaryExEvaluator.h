#pragma once
// What a binary expression whose operands were just typed tells: its constant
// value when the operands decide it, and, for a comparison walked for one
// outcome, the narrowed types and values of the compared variables.
#include <optional>

#include "analysis/flow/AnalysisVisitor.h"
#include "analysis/flow/ExpressionValue.h"

namespace Quillon::PHP::Syntax::Ast {
class BinaryEx;
}

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

class BinaryExEvaluator {
 public:
  // Unknown when the operands do not decide it; loose equality is never folded to false.
  static ValueRef Evaluate(TypeRefContext& ctx, LocalsState& state, Syntax::Ast::BinaryEx& node);
  // Whether Evaluate can tell a value for the operator at all.
  static bool MayTellValue(Syntax::Ast::Operations operation);
  // Narrows for ToTrue or ToFalse; only the equality operators narrow.
  static void UpdateState(TypeRefContext& ctx, LocalsState& state, Syntax::Ast::BinaryEx& node,
                          Visitors::ConditionBranch branch);
  // The truth of a && b and a || b when the values tell it.
  static std::optional<bool> EvaluateAnd(const ValueRef& left, const ValueRef& right);
  static std::optional<bool> EvaluateOr(const ValueRef& left, const ValueRef& right);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
