#pragma once
// What some of PHP's built-in functions and operators yield beyond their
// declared signatures, worked out by the analysis itself: results that
// depend on the arguments (microtime(true) is a float), conditions that
// narrow a variable (is_string($x)), facts recorded for the branches of a
// condition (function_exists('f')) and variables a call writes (extract).
#include <memory>
#include <string_view>

#include "analysis/flow/AnalysisVisitor.h"
#include "analysis/types/TypeRefContext.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class Expression;
class DirectFcnCall;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::Nodes::Tables {
class ITableFunction;
}
namespace Quillon::PHP::ControlFlow::Analysis::Visitors {
class TablesAnalysisVisitor;
}

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

// What the analysis does for the calls of one built-in: found by name once
// and kept by the caller, so that each call does not look the name up again.
class IntrinsicFcnEntry;

class IntrinsicFcnEvaluator {
 public:
  // Types a call of a known built-in (its arguments visited and bound) and
  // answers whether its result is decided here; false leaves the declared
  // return type to apply. `entry` is what Find gave for the function's name.
  static bool HandleFunction(Visitors::TablesAnalysisVisitor& visitor, Syntax::Ast::DirectFcnCall& call,
                             const Syntax::QualifiedNameRef& name,
                             const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& function,
                             const IntrinsicFcnEntry& entry, Visitors::ConditionBranch branch);
  // Whether the table has an entry for the name (ignoring case).
  static bool IsIntrinsic(std::u16string_view name);
  // What HandleFunction does for a global function of this name; null means
  // it would only answer false. The entry lives as long as the program.
  static const IntrinsicFcnEntry* Find(const Syntax::Name& name);
  // The number of entries of the table.
  static size_t Count();

  // `clone $e`: the objects of $e's type (with its subclasses when $e's type
  // has them), else any object.
  static TypeRefMask HandleClone(TypeRefContext& ctx, const Syntax::Ast::Expression* expression);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
