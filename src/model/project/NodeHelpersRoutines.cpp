#include "analysis/flow/Routines.h"
#include "model/project/NodeHelpers.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::Nodes::Helpers {

std::shared_ptr<ControlFlow::IRoutine> NodeHelpers::GetContainingRoutine(const Syntax::Ast::LangElement* element) {
  namespace SA = Syntax::Ast;
  for (auto* e = const_cast<SA::LangElement*>(element); e; e = e->ContainingElement()) {
    if (auto* code = dynamic_cast<SA::GlobalCode*>(e)) return ControlFlow::RoutineFactory::CreateRoutine(*code);
    if (auto* lambda = dynamic_cast<SA::LambdaFunctionExpr*>(e)) return ControlFlow::RoutineFactory::CreateRoutine(*lambda);
    if (dynamic_cast<SA::FunctionDecl*>(e) || dynamic_cast<SA::MethodDecl*>(e) || dynamic_cast<SA::PropertyHookDecl*>(e))
      return ControlFlow::RoutineFactory::CreateRoutine(e);
  }
  return nullptr;
}

}  // namespace Quillon::PHP::Nodes::Helpers
