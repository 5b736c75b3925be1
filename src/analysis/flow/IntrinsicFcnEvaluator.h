#pragma once
// What some of PHP's built-in functions and operators yield beyond their
// declared signatures, worked out by the analysis itself.
#include "analysis/types/TypeRefContext.h"

namespace Quillon::PHP::Syntax::Ast {
class Expression;
}

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

class IntrinsicFcnEvaluator {
 public:
  // `clone $e`: the objects of $e's type (with its subclasses when $e's type
  // has them), else any object.
  static TypeRefMask HandleClone(TypeRefContext& ctx, const Syntax::Ast::Expression* expression);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
