// The table-aware visitor's typing of what the syntax alone decides about
// calls, closures, generators and returns: first-class callables are
// closures, a closure's captured references ask for a second pass, yields
// feed the generator's key and value types, a trait method returning $this
// returns its own class.
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/LambdaTypeRef.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticUtils.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

TypeRefMask TablesAnalysisVisitor::DefaultCallableConvertType() { return ClassNameMask(Syntax::QualifiedName::Parse(u"Closure", true)); }

void TablesAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) { VisitLambdaFunctionExpr(x, TypeRefMask::AnyType()); }

void TablesAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x, TypeRefMask expected) {
  // The body is a routine of its own; here the closure only captures.
  AnalysisVisitor::VisitLambdaFunctionExpr(x);
  for (FormalParam* use : x.UseParams()) {
    if (use == nullptr) continue;
    const std::u16string_view name = use->VarName().Value();
    if (use->PassedByRef()) {
      SetRequires2ndPass(true);
      State().SetVarRef(name);
    }
    State().SetVarUsed(name);
  }
  const TypeRefMask returns = HandleLambdaReturnType(x, expected);
  auto lambda = TypeRef::LambdaTypeRef::FromLambdaExpression(TypeCtx(), &Routine(), returns, x);
  const int32_t index = lambda ? TypeCtx().AddToContext(lambda) : -1;
  x.SetTypeMask(index >= 0 && index < 62 ? (uint64_t(1) << index) : TypeRefMask::AnyType().Mask());
}

TypeRefMask TablesAnalysisVisitor::HandleLambdaReturnType(LambdaFunctionExpr& x, TypeRefMask expected) {
  if (!lambdaHandler_) return ExpressionAnalysisVisitor::HandleLambdaReturnType(x, expected);
  return lambdaHandler_(TypeCtx(), expected, recursion_, contextFlags_, Routine(), State(), x);
}

void TablesAnalysisVisitor::VisitYieldEx(YieldEx& x) {
  ExpressionAnalysisVisitor::VisitYieldEx(x);
  if (x.ValueExpr() != nullptr)
    State().Common().Locals().FlowThroughYield(x.KeyExpr() ? TypeRefMask(x.KeyExpr()->TypeMask()) : TypeRefMask(0),
                                               x.ValueExpr()->TypeMask());
}

void TablesAnalysisVisitor::VisitYieldFromEx(YieldFromEx& x) {
  ExpressionAnalysisVisitor::VisitYieldFromEx(x);
  const TypeRefMask operand = x.ValueExpr() ? TypeRefMask(x.ValueExpr()->TypeMask()) : TypeRefMask::AnyType();
  State().Common().Locals().FlowThroughYield(0, TypeCtx().GetElementType(operand, 0, nullptr));
}

void TablesAnalysisVisitor::VisitJumpStmt(JumpStmt& x) {
  Expression* e = x.Expression();
  if (e == nullptr) return;
  VisitElement(e);
  if (x.Type() != JumpStmt::Types::Return) return;
  TypeRefMask w = e->TypeMask();
  TypeDecl* type = Routine().TypeCtx();
  if (!w.IsVoid() && !w.IsAnyType() && type != nullptr &&
      (static_cast<uint16_t>(type->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0) {
    const TypeRefMask own = ClassNameMask(type->QualifiedName());
    if (!own.IsAnyType() && (w.Mask() & own.Mask()) == own.Mask()) {
      if (auto* method = dynamic_cast<MethodDecl*>(Routine().Element())) Syntax::ReturnsStaticTag::Set(*method);
      const TypeRefMask object = TypeCtx().GetObjectTypeMask();
      w = object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
    }
  }
  // A variable never assigned still returns something.
  if (w.IsVoid() && dynamic_cast<VariableUse*>(e) != nullptr) w = TypeRefMask::AnyType();
  State().Common().Locals().FlowThroughReturn(w);
}

void TablesAnalysisVisitor::VisitIncludingEx(IncludingEx& x) {
  ExpressionAnalysisVisitor::VisitIncludingEx(x);
  // The included code runs in this scope and may read and write any variable.
  State().FlowThroughEval();
  HandleIncludeResult(x);
}

void TablesAnalysisVisitor::VisitExitEx(ExitEx& x) {
  ExpressionAnalysisVisitor::VisitExitEx(x);
  x.SetTypeMask(TypeCtx().GetNullTypeMask().Mask());
  // The routine may end the script.
  if (Syntax::Ast::LangElement* declaration = Routine().Element()) NoReturnsFlagsProperty::Add(*declaration, 4);
}

void TablesAnalysisVisitor::VisitShellEx(ShellEx& x) {
  ExpressionAnalysisVisitor::VisitShellEx(x);
  x.SetTypeMask((TypeCtx().GetStringTypeMask() | TypeCtx().GetNullTypeMask()).Mask());
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
