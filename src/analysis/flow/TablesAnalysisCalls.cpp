// The table-aware visitor's typing of calls, closures, generators and
// returns: first-class callables are closures, a closure's captured
// references ask for a second pass and take what its body assigns, yields
// feed the generator's key and value types and give back what the caller
// sends, a trait method returning $this returns its own class.
#include "analysis/flow/ExpectedRoutineDocType.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "model/contracts/INode.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticUtils.h"
#include "syntax/Statements.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using TypeRef::TypeRefContextExtensions;

TypeRefMask TablesAnalysisVisitor::DefaultCallableConvertType() { return ClassNameMask(Syntax::QualifiedName::Parse(u"Closure", true)); }

void TablesAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) { VisitLambdaFunctionExpr(x, TypeRefMask::AnyType()); }

void TablesAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x, TypeRefMask expected) {
  // The body is a routine of its own; here the closure only captures. Its
  // analysis reads the tables by itself, so a walk that met one is repeated.
  MarkWalkRepeated();
  AnalysisVisitor::VisitLambdaFunctionExpr(x);
  for (FormalParam* use : x.UseParams()) {
    if (use == nullptr) continue;
    const std::u16string_view name = use->VarName().Value();
    if (use->PassedByRef()) {
      RequireSecondPassWalk();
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
  const TypeRefMask result = lambdaHandler_ ? lambdaHandler_(TypeCtx(), expected, recursion_, contextFlags_, Routine(), State(), x)
                                            : ExpressionAnalysisVisitor::HandleLambdaReturnType(x, expected);
  FlowBackCapturedVariables(x);
  return result;
}

void TablesAnalysisVisitor::FlowBackCapturedVariables(LambdaFunctionExpr& x) {
  // The closure may run before the next statement: what its body assigns to
  // a variable it shares with this routine is that variable's type from here.
  const bool closure = FastCast<ArrowFunctionExpr>(&x) == nullptr;
  std::shared_ptr<const LocalsTable> table;
  for (FormalParam* use : x.UseParams()) {
    if (use == nullptr || (closure && !use->PassedByRef())) continue;
    const std::u16string_view name = use->VarName().Value();
    const int32_t index = State().Common().IndexOf(name);
    if (index < 0) continue;
    if (!table && !(table = RoutineAnalysisStatus::GetResult(x))) return;
    TypeRefMask mask = TypeCtx().AddToContext(table->TypeCtx(), table->GetVarType(name), 0);
    const TypeRefMask current = State().GetVarType(name);
    if (current.IsVoid()) {
      // Captured before it was assigned, the variable starts as null.
      if (!mask.IsAnyType()) mask = mask | TypeCtx().GetNullTypeMask();
    } else {
      // The closure may not have run, and its table, made at the first visit,
      // does not know what the variable gained since (around a loop).
      mask = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), current, mask);
    }
    State().SetVarInternal(index, mask);
  }
}

void TablesAnalysisVisitor::VisitYieldEx(YieldEx& x) {
  ExpressionAnalysisVisitor::VisitYieldEx(x);
  if (x.ValueExpr() != nullptr)
    State().Common().Locals().FlowThroughYield(x.KeyExpr() ? TypeRefMask(x.KeyExpr()->TypeMask()) : TypeRefMask(0),
                                               x.ValueExpr()->TypeMask());
  const TypeRefMask sent = YieldResultType(x);
  if (!sent.IsVoid()) x.SetTypeMask(sent.Mask());
}

TypeRefMask TablesAnalysisVisitor::YieldResultType(YieldEx& x) {
  TypeRefMask result = 0;
  // A yielded object whose class documents what yielding it gives back (a
  // promise resumed with its value): the last such class of the mask wins.
  if (Expression* value = x.ValueExpr()) {
    for (const auto& type : TypeCtx().GetTypes(ClassTypesOf(value->TypeMask()))) {
      if (type->IsLambda()) continue;
      ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
      if (node == nullptr) continue;
      node = node->Bind(ClassGraph(), TypeCtx(), type->TypeArguments());
      TypeRef::Helpers::ClassRefGraph::BaseTypesEnumerator walk(node, ClassGraph().NextGeneration());
      for (ClassRefNode* current = node; current; current = walk.MoveNext() ? walk.Current() : nullptr) {
        const TypeRefMask documented = DocumentedYieldType(*current);
        if (documented.IsVoid()) continue;
        result = documented;
        break;
      }
    }
  }
  if (!result.IsVoid() && !result.IsAnyType()) return result;
  // Otherwise what the caller sends: the third argument of the generator the
  // routine's @return names.
  const std::optional<ExpectedRoutineDocType> doc = RoutineHelpers::GetRoutineDocType(Routine(), tables_, 2);
  TypeRefMask returns = 0;
  if (!doc || !doc->TryResolveReturnType(TypeCtx(), returns) || returns.IsVoid() || returns.IsAnyType() || !TypeCtx().IsObject(returns))
    return result;
  TypeRefMask key, yielded, send, returned;
  TypeRef::Helpers::TypeHelpers::ResolveGeneratorSignature(TypeCtx(), returns, key, yielded, send, returned);
  return send.IsVoid() || send.IsAnyType() ? result : send;
}

TypeRefMask TablesAnalysisVisitor::DocumentedYieldType(ClassRefNode& node) {
  const auto* declared = FastCast<const PHP::Nodes::INodeWithElement>(node.TableType().get());
  const LangElement* element = declared ? declared->Element() : nullptr;
  std::shared_ptr<IDocBlock> doc = element ? PHPDocBlockHelper::GetDocComment(*element) : nullptr;
  if (!doc) return 0;
  for (DocComments::IDocEntry* e = doc->FirstEntry(); e; e = e->Next()) {
    auto* tag = FastCast<DocComments::YieldTag>(e);
    if (tag == nullptr || DocComments::ViewOf(tag->TypeName()).empty()) continue;
    const Syntax::NamingContext* naming = DocComments::DocCommentExtensions::GetNamingContext(doc->ContainingElement());
    const TypeRefMask mask =
        TypeRef::Helpers::TypeRefMaskParser::GetTypeMask(TypeCtx(), DocComments::ViewOf(tag->TypeName()), naming, &node, &node);
    if (!mask.IsVoid()) return mask;
  }
  return 0;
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
  const bool inTrait =
      type != nullptr && (static_cast<uint16_t>(type->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0;
  // A trait has no self type, so $this is mixed there; returned, it is the
  // object of whatever class uses the trait.
  if (inTrait && w.IsAnyType())
    if (auto* variable = FastCast<DirectVarUse>(e); variable && !variable->IsMemberOf() && variable->VarName().Value() == u"this")
      w = ClassNameMask(type->QualifiedName());
  if (!w.IsVoid() && !w.IsAnyType() && inTrait) {
    const TypeRefMask own = ClassNameMask(type->QualifiedName());
    if (!own.IsAnyType() && (w.Mask() & own.Mask()) == own.Mask()) {
      if (auto* method = FastCast<MethodDecl>(Routine().Element())) Syntax::ReturnsStaticTag::Set(*method);
      const TypeRefMask object = TypeCtx().GetObjectTypeMask();
      w = object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
    }
  }
  // A variable never assigned still returns something.
  if (w.IsVoid() && FastCast<VariableUse>(e) != nullptr) w = TypeRefMask::AnyType();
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
