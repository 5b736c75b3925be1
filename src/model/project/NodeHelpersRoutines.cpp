#include "analysis/flow/Routines.h"
#include "model/project/NodeHelpers.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Helpers {

std::shared_ptr<ControlFlow::IRoutine> NodeHelpers::GetContainingRoutine(const Syntax::Ast::LangElement* element) {
  namespace SA = Syntax::Ast;
  for (auto* e = const_cast<SA::LangElement*>(element); e; e = e->ContainingElement()) {
    if (SA::GlobalCode* code = e->AsGlobalCode()) return ControlFlow::RoutineFactory::CreateRoutine(*code);
    // Every routine below is a function declaration: one test passes over
    // the expressions and statements on the way up.
    if (!FastCast<SA::IFunctionDeclaration>(e)) continue;
    if (auto* lambda = FastCast<SA::LambdaFunctionExpr>(e)) return ControlFlow::RoutineFactory::CreateRoutine(*lambda);
    if (FastCast<SA::FunctionDecl>(e) || FastCast<SA::MethodDecl>(e) || FastCast<SA::PropertyHookDecl>(e))
      return ControlFlow::RoutineFactory::CreateRoutine(e);
  }
  return nullptr;
}

}  // namespace Quillon::PHP::Nodes::Helpers
