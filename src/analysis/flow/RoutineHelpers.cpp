#include "analysis/flow/RoutineHelpers.h"

#include "syntax/Declarations.h"

namespace Quillon::PHP::ControlFlow {

bool RoutineHelpers::HasThisVariable(const IRoutine& routine) {
  const Syntax::Ast::LangElement* element = routine.Element();
  if (auto* method = dynamic_cast<const Syntax::Ast::MethodDecl*>(element))
    return (static_cast<uint16_t>(method->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) == 0;
  return dynamic_cast<const Syntax::Ast::PropertyHookDecl*>(element) || dynamic_cast<const Syntax::Ast::LambdaFunctionExpr*>(element);
}

}  // namespace Quillon::PHP::ControlFlow
