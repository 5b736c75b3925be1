#include "analysis/flow/IntrinsicFcnEvaluator.h"

#include "syntax/AstNode.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

TypeRefMask IntrinsicFcnEvaluator::HandleClone(TypeRefContext& ctx, const Syntax::Ast::Expression* expression) {
  const TypeRefMask mask = expression ? TypeRefMask(expression->TypeMask()) : TypeRefMask::AnyType();
  TypeRefMask result = ctx.GetObjectsFromMask(mask);
  if (result.IsVoid() || result.IsAnyType()) {
    const TypeRefMask object = ctx.GetObjectTypeMask();
    result = object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
  }
  if (mask.IncludesSubclasses() && !result.IsAnyType()) result = result.WithIncludesSubclasses(true);
  return result;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
