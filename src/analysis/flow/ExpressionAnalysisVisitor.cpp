// Variables, assignments, statements and the least handling of calls and
// members (whose types the table-aware subclass gives).
#include "analysis/flow/ExpressionAnalysisVisitor.h"

#include <vector>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/RoutineHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Helpers::AstUtils;

namespace {
// Known length: the comparison at every variable use counts no characters.
constexpr std::u16string_view ThisName = u"this";
}  // namespace
using Helpers::ExpressionValue;
using Helpers::ValueRef;
using TypeRef::TypeRefContextExtensions;

ExpressionAnalysisVisitor::ExpressionAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, std::shared_ptr<IRoutine> routine)
    : AnalysisVisitor(std::move(ctx)), routine_(std::move(routine)) {
  if (!routine_) throw Platform::ArgumentNullException("routine");
}

const PHP::Nodes::TypeRef::ITypeContext* ExpressionAnalysisVisitor::RoutineTypeContext() const {
  return FastCast<const PHP::Nodes::TypeRef::ITypeContext>(routine_.get());
}

DirectVarUse* ExpressionAnalysisVisitor::MadeVariable(LangElement* owner, std::u16string_view name, Text::Span span,
                                                      Expression* memberOf) {
  auto it = madeVariables_.find(owner);
  if (it != madeVariables_.end() && it->second->VarName().Value() == name) return it->second;
  DirectVarUse* made = DirectVarUse::Create(CurrentGraph()->Arena(), span, Syntax::VariableName(name), memberOf);
  madeVariables_[owner] = made;
  return made;
}

TypeRefMask ExpressionAnalysisVisitor::ClassNameMask(const Syntax::QualifiedName& name) {
  if (name.IsReservedClassName())
    return TypeCtx().GetTypeMaskOfReservedClassName(name.Name(), RoutineTypeContext(), nullptr, {});
  return TypeCtx().AddToContextMask(TypeCtx().CreateClassTypeRef(name, {}));
}

// ---- access forms ----

TypeRefMask ExpressionAnalysisVisitor::VisitWithAccess(Expression* expression, Access access) {
  if (!expression) return 0;
  switch (expression->Operation()) {
    case Operations::List:
      if (auto* list = FastCast<ArrayEx>(expression)) {
        VisitListEx(*list, access);
        return list->TypeMask();
      }
      break;
    case Operations::DirectVarUse:
      VisitDirectVarUse(static_cast<DirectVarUse&>(*expression), access, ConditionBranch::AnyResult);
      return expression->TypeMask();
    case Operations::IndirectVarUse:
      VisitIndirectVarUse(static_cast<IndirectVarUse&>(*expression), access);
      return expression->TypeMask();
    case Operations::DirectStaticFieldUse:
      VisitDirectStFldUse(static_cast<DirectStFldUse&>(*expression), access);
      return expression->TypeMask();
    case Operations::IndirectStaticFieldUse:
      VisitIndirectStFldUse(static_cast<IndirectStFldUse&>(*expression), access);
      return expression->TypeMask();
    case Operations::ItemUse:
      VisitItemUse(static_cast<ItemUse&>(*expression), access);
      return expression->TypeMask();
    case Operations::DirectCall:
      VisitDirectFcnCall(static_cast<DirectFcnCall&>(*expression), ConditionBranch::AnyResult, access);
      return expression->TypeMask();
    case Operations::DirectStaticCall:
      VisitDirectStMtdCall(static_cast<DirectStMtdCall&>(*expression), ConditionBranch::AnyResult, access);
      return expression->TypeMask();
    case Operations::Parenthesis:
      if (auto* x = FastCast<EncapsedExpression>(expression)) {
        VisitEncapsedExpression(*x, access);
        return x->TypeMask();
      }
      break;
    default: break;
  }
  VisitElement(expression);
  CheckCannotPassByRef(expression, access);
  return expression->TypeMask();
}

void ExpressionAnalysisVisitor::VisitOperand(Expression* expression) {
  if (!expression) return;
  // A literal visits no child, and a variable's object is visited by the
  // access forms anyway: the nesting VisitElement counts is not needed here.
  switch (expression->Operation()) {
    case Operations::StringLiteral: VisitStringLiteral(static_cast<StringLiteral&>(*expression)); return;
    case Operations::LongIntLiteral: VisitLongIntLiteral(static_cast<LongIntLiteral&>(*expression)); return;
    case Operations::DirectVarUse:
      VisitDirectVarUse(static_cast<DirectVarUse&>(*expression), Access::Read(), ConditionBranch::AnyResult);
      return;
    default: VisitElement(expression); return;
  }
}

void ExpressionAnalysisVisitor::VisitEncapsedExpression(EncapsedExpression& x, Access access) {
  Expression* inner = x.GetExpression();
  if (access.Flags == Access::ReadFlag && !FastCast<EncapsedExpression::StringEncapsedExpression>(&x)) {
    VisitEncapsedExpression(x, ConditionBranch::AnyResult);
    return;
  }
  VisitWithAccess(inner, access);
  HandleEncapsedExpression(x);
  x.SetTypeMask(inner ? inner->TypeMask() : 0);
}

bool ExpressionAnalysisVisitor::HandleVarLikeConstructUse(VarLikeConstructUse& construct) {
  if (!construct.IsMemberOf() || !construct.IsNullSafe()) return false;
  construct.SetTypeMask((TypeRefMask(construct.TypeMask()) | TypeCtx().GetNullTypeMask()).Mask());
  return true;
}

TypeRefMask ExpressionAnalysisVisitor::MemberOfTypeRefMask(Expression* object) {
  if (!object) return TypeRefMask::AnyType();
  const TypeDecl* type = routine_->TypeCtx();
  if (type && Syntax::HasFlag(type->Modifiers(), Syntax::PhpMemberAttributes::Trait) && Helpers::AstUtils::IsThisVariable(object))
    return ClassNameMask(type->QualifiedName());
  const TypeRefMask mask = object->TypeMask();
  return mask | TypeCtx().TypeArgumentsConstraints(mask, true);
}

// ---- variables ----

void ExpressionAnalysisVisitor::VisitDirectVarUse(DirectVarUse& x, Access access, ConditionBranch) {
  if (Expression* object = x.IsMemberOf()) {
    VisitWithAccess(object, Access::ReadKeepingCheck(access));
    TypeRefMask type = HandleFieldUse(x, MemberOfTypeRefMask(object), access);
    // An annotation ("@var Foo $this->bar") types the reads after it; a
    // property is no plain variable, so only a state that holds expression
    // types can know one.
    TypeRefMask annotated;
    const LocalsState::ExpressionTypeMap* types = State().ExpressionTypes();
    if (!access.IsWrite() && types && !types->empty() && State().TryGetExpressionType(&x, annotated)) type = annotated;
    x.SetTypeMask(type.Mask());
    HandleVarLikeConstructUse(x);
    return;
  }
  x.SetTypeMask(HandleLocalVarUse(x, access).Mask());
}

TypeRefMask ExpressionAnalysisVisitor::HandleLocalVarUseInGeneral(DirectVarUse& variable, const Access& access,
                                                                  int32_t index) {
  const std::u16string_view name = variable.VarName().Value();
  LocalsState& state = State();
  LocalsState::CommonState& common = state.Common();
  KeepLocalIndex(variable, common, index);
  if (access.IsWrite()) {
    state.SetVarInternal(index, access.Mask);
    return access.Mask;
  }
  const bool markUsed = !(access.IsEnsureArray() && !access.IsCheck());
  TypeRefMask type;
  if (index >= 0) {
    // A variable of the routine, GetVarTypeAt's common case in place.
    if (markUsed) common.SetUsed(index);
    type = state.VarTypes()[static_cast<size_t>(index)];
  } else {
    type = state.GetVarTypeAt(index, name, markUsed);
  }
  if (access.IsEnsureArray()) type = HandleLocalVarEnsureArray(index, type, access.Mask);
  else if (access.IsReadByRef()) State().SetVarRef(index);
  if (name == ThisName && (type.Mask() == 0 || type.IsAnyType()) && RoutineHelpers::HasThisVariable(*routine_)) {
    if (auto* context = RoutineTypeContext()) return context->GetSelfTypeRef(TypeCtx());
  }
  return type;
}

void ExpressionAnalysisVisitor::VisitIndirectVarUse(IndirectVarUse& use, Access access) {
  Expression* nameEx = use.VarNameEx();
  if (auto* enclosed = FastCast<EncapsedExpression>(nameEx);
      enclosed && !FastCast<EncapsedExpression::StringEncapsedExpression>(enclosed)) {
    nameEx = enclosed->GetExpression();
  }
  std::u16string text;
  if (nameEx && Syntax::SemanticEqualityExtensions::IsStringLiteral(nameEx, text) && !text.empty()) {
    DirectVarUse* variable = MadeVariable(&use, text, use.Span(), use.IsMemberOf());
    VisitDirectVarUse(*variable, access, ConditionBranch::AnyResult);
    use.SetTypeMask(variable->TypeMask());
  } else {
    VisitWithAccess(use.IsMemberOf(), Access::ReadKeepingCheck(access));
    VisitElement(nameEx);
    use.SetTypeMask(TypeRefMask::AnyType().Mask());
    // $$name = ... may define any variable (a property of an object, none).
    if (access.IsWrite() && !use.IsMemberOf()) {
      const int32_t n = State().Common().Locals().Count();
      for (int32_t i = 0; i < n && i < LocalsTable::TrackedVariables; ++i) State().SetVarInitialized(i, true);
    }
  }
  HandleVarLikeConstructUse(use);
}

void ExpressionAnalysisVisitor::VisitDirectStFldUse(DirectStFldUse& use, Access access) {
  VisitElement(use.TargetType());
  use.SetTypeMask(HandleFieldUse(use, access).Mask());
}

void ExpressionAnalysisVisitor::VisitIndirectStFldUse(IndirectStFldUse& use, Access) {
  VisitElement(use.TargetType());
  VisitElement(use.FieldNameExpr());
  use.SetTypeMask(TypeRefMask::AnyType().Mask());
}

// ---- assignments ----

void ExpressionAnalysisVisitor::VisitValueAssignEx(ValueAssignEx& x) {
  x.SetTypeMask(VisitAssignEx(x.Target(), x.RValue(), x.Operation()).Mask());
}

void ExpressionAnalysisVisitor::VisitRefAssignEx(RefAssignEx& x) {
  x.SetTypeMask(VisitAssignEx(x.Target(), x.RValue(), Operations::AssignRef).Mask());
  DirectVarUse* target = AstUtils::PlainVariable(x.Target());
  DirectVarUse* value = AstUtils::PlainVariable(x.RValue());
  if (target && value) {
    State().SetVarRef(State().Common().IndexOf(target->VarName()));
    State().SetVarRef(State().Common().IndexOf(value->VarName()));
  }
}

TypeRefMask ExpressionAnalysisVisitor::VisitAssignEx(VarLikeConstructUse* target, Expression* value, Operations operation) {
  if (operation == Operations::AssignCoalesce) {
    VisitWithAccess(target, Access::Check());  // $a ??= 1 tests $a
  } else if (operation != Operations::AssignValue && operation != Operations::AssignRef) {
    VisitWithAccess(target, Access::Read());
  }
  VisitWithAccess(value, operation == Operations::AssignRef ? Access::ReadByRef() : Access::Read());
  const TypeRefMask valueMask = value ? TypeRefMask(value->TypeMask()) : TypeRefMask(0);
  TypeRefMask type = valueMask | TypeCtx().TypeArgumentsConstraints(valueMask, true);
  TypeRefMask documented;
  if (IsTableAware() && TryGetDocumentedType(target, documented)) {
    target->SetTypeMask(documented.Mask());
    type = documented;
  }
  // Only a plain assignment to a plain variable keeps the value: for any
  // other the value object (a new one for a string literal) is not made.
  const bool keepsValue = value && (operation == Operations::AssignValue || operation == Operations::AssignRef) &&
                          AstUtils::PlainVariable(target) != nullptr;
  // Mostly nothing is known: the shared unknown object is then handed on as it is, not copied.
  ValueRef known;
  const ValueRef& kept = keepsValue && ExpressionValue::TryGetValue(value, known) ? known : ExpressionValue::Unknown();
  return HandleAssignmentOperation(target, type, value ? value->Span() : Text::Span::Invalid(), operation, kept);
}

// A doc comment typing the assigned variable: at the target itself, at the
// statement holding the assignment (which must name the variable unless the
// assignment is the whole statement), or at the if statement around it.
bool ExpressionAnalysisVisitor::TryGetDocumentedType(VarLikeConstructUse* target, TypeRefMask& type) {
  std::optional<Syntax::VariableName> name = Helpers::AstUtils::VariableNameOrDefault(target);
  if (TryGetTypeFromDocBlock(target, name, false, type)) return true;
  Statement* statement = nullptr;
  for (LangElement* e = target->ContainingElement(); e && !statement; e = e->ContainingElement()) statement = e->AsStatement();
  if (!statement) return false;
  auto* expressionStmt = FastCast<ExpressionStmt>(statement);
  const bool whole = expressionStmt && expressionStmt->Expression() == target->ContainingElement();
  if (TryGetTypeFromDocBlock(statement, name, !whole, type)) return true;
  // The statement itself (an expression statement is none) or the one right around it.
  if (!expressionStmt) {
    if (auto* ifStmt = FastCast<IfStmt>(statement)) return TryGetTypeFromDocBlock(ifStmt, name, true, type);
  }
  for (LangElement* e = statement->ContainingElement(); e; e = e->ContainingElement()) {
    if (auto* ifStmt = FastCast<IfStmt>(e)) return TryGetTypeFromDocBlock(ifStmt, name, true, type);
    if (e->AsStatement()) break;
  }
  return false;
}

TypeRefMask ExpressionAnalysisVisitor::HandleAssignmentOperation(Expression* target, TypeRefMask right, Text::Span valueSpan,
                                                                 Operations operation, const ValueRef& value) {
  if (!target) return right;
  // A plain assignment keeps the value and reads nothing of the target.
  if (operation == Operations::AssignValue || operation == Operations::AssignRef)
    return HandleAssignment(target, right.Mask() == 0 ? TypeRefMask::AnyType() : right, valueSpan, value);
  const TypeRefMask t = target->TypeMask();
  const Text::Span targetSpan = target->Span();
  TypeRefMask type;
  switch (operation) {
    case Operations::AssignAdd:
      CheckPlusOperation(t, targetSpan, right, valueSpan);
      type = HandlePlusOperator(t, targetSpan, right, valueSpan);
      break;
    case Operations::AssignSub:
    case Operations::AssignMul: type = GetNumberOperationType(t, right); break;
    case Operations::AssignPow:
    case Operations::AssignDiv: type = GetDivisionOperationType(t, right); break;
    case Operations::AssignMod:
    case Operations::AssignShiftLeft:
    case Operations::AssignShiftRight: type = TypeCtx().GetIntTypeMask(); break;
    case Operations::AssignAnd:
    case Operations::AssignOr:
    case Operations::AssignXor: type = GetBitOperationType(t, right); break;
    case Operations::AssignAppend:
    case Operations::AssignPrepend: type = TypeCtx().GetStringTypeMask(); break;
    case Operations::AssignCoalesce:
      type = TypeRefContextExtensions::MergeMixedAware(TypeCtx(), TypeCtx().WithoutNull(t), right);
      break;
    default: type = right; break;
  }
  return HandleAssignment(target, type, valueSpan, ExpressionValue::Unknown());
}

TypeRefMask ExpressionAnalysisVisitor::HandleAssignment(Expression* target, TypeRefMask type, Text::Span valueSpan,
                                                        const ValueRef& value) {
  if (!target) return type;
  State().RemoveExpressionType(target, true);
  VisitWithAccess(target, Access::Write(type, valueSpan));
  if (DirectVarUse* variable = AstUtils::PlainVariable(target)) {
    // The unknown value removes what was stored; it is not copied for that.
    if (ExpressionValue::IsUnknown(value)) ExpressionValue::RemoveValue(target);
    else ExpressionValue::SetValue(target, value);
    // The write just visited looked the variable up and kept its index.
    State().SetVarValueInternal(LocalIndexOf(*variable), value);
  }
  target->SetTypeMask(type.Mask());
  return type;
}

// ---- statements ----

void ExpressionAnalysisVisitor::VisitGlobalStmt(GlobalStmt& x) {
  for (SimpleVarUse* use : x.VarList()) {
    DirectVarUse* variable = AstUtils::PlainVariable(use);
    if (!variable) continue;
    const TypeRefMask type = HandleGlobalVar(variable->VarName().Value(), variable->NameSpan());
    const int32_t index = State().Common().IndexOf(variable->VarName());
    State().SetVarInternal(index, type);
    State().SetVarRef(index);
    State().Common().ClearUsed(index);  // the statement itself is no use
    variable->SetTypeMask(type.Mask());
  }
}

void ExpressionAnalysisVisitor::VisitStaticVarDecl(StaticVarDecl& x) {
  RequireSecondPassWalk();
  const std::u16string_view name = x.VarName().Value();
  if (SecondPass()) {
    SetVar(name, State().Common().Locals().GetVarType(name));
    return;
  }
  if (Expression* initializer = x.Initializer()) {
    DirectVarUse* variable = MadeVariable(&x, name, x.NameSpan(), nullptr);
    VisitAssignEx(variable, initializer, Operations::AssignValue);
  }
}

void ExpressionAnalysisVisitor::VisitUnsetStmt(UnsetStmt& x) {
  for (Expression* e : x.VarList()) {
    VisitWithAccess(e, Access::Check());
    if (DirectVarUse* variable = AstUtils::PlainVariable(e)) {
      State().SetVarInternal(State().Common().IndexOf(variable->VarName()), 0);
    } else {
      State().RemoveExpressionType(e, true);
    }
  }
}

void ExpressionAnalysisVisitor::VisitEchoStmt(EchoStmt& x) {
  AnalysisVisitor::VisitEchoStmt(x);
  CheckEchoStmt(x);
}

void ExpressionAnalysisVisitor::VisitJumpStmt(JumpStmt& x) {
  Expression* e = x.Expression();
  if (!e) return;
  VisitElement(e);
  if (x.Type() == JumpStmt::Types::Return) State().Common().Locals().FlowThroughReturn(e->TypeMask());
}

void ExpressionAnalysisVisitor::VisitActualParam(const ActualParam& x) { VisitElement(x.GetExpression()); }

TypeRefMask ExpressionAnalysisVisitor::HandleCatchVariableTypeRef(Syntax::Ast::TypeRef* type) {
  return TypeCtx().GetTypeMask(type, RoutineTypeContext(), nullptr);
}

TypeRefMask ExpressionAnalysisVisitor::HandleForeachEnumeree(Expression* enumeree) {
  return TypeCtx().GetElementType(enumeree ? TypeRefMask(enumeree->TypeMask()) : TypeRefMask::AnyType(), 0, nullptr);
}

// ---- calls, members and constants: mixed until the tables answer ----

namespace {
// The calls of a fluent chain, innermost last; lists are kept per thread for reuse.
std::vector<std::vector<DirectFcnCall*>>& SpareChainLists() {
  thread_local std::vector<std::vector<DirectFcnCall*>> spare;
  return spare;
}
std::vector<DirectFcnCall*> TakeChainList() {
  auto& spare = SpareChainLists();
  if (spare.empty()) return {};
  std::vector<DirectFcnCall*> list = std::move(spare.back());
  spare.pop_back();
  return list;
}
void GiveBackChainList(std::vector<DirectFcnCall*>&& list) {
  auto& spare = SpareChainLists();
  list.clear();
  if (spare.size() < 8 && list.capacity() <= 4096) spare.push_back(std::move(list));
}
DirectFcnCall* MethodCallOf(Expression* e) {
  auto* call = FastCast<DirectFcnCall>(e);
  return call != nullptr && call->IsMemberOf() != nullptr ? call : nullptr;
}
}  // namespace

void ExpressionAnalysisVisitor::VisitDirectFcnCall(DirectFcnCall& x, ConditionBranch branch, Access access) {
  if (Expression* object = x.IsMemberOf()) {
    if (MethodCallOf(object) == nullptr) {
      VisitWithAccess(object, Access::ReadKeepingCheck(access));
    } else {
      // $a->b()->c()->d(): walked with a list rather than recursion, however
      // long the chain, and typed innermost first.
      std::vector<DirectFcnCall*> chain = TakeChainList();
      Expression* root = object;
      for (DirectFcnCall* call; (call = MethodCallOf(root)) != nullptr; root = call->IsMemberOf()) chain.push_back(call);
      try {
        VisitWithAccess(root, Access::Read());
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
          DirectFcnCall& call = **it;
          VisitCallSignature(call.CallSignature());
          call.SetTypeMask(HandleFunctionCall(call, ConditionBranch::AnyResult, Access::Read()).Mask());
          HandleVarLikeConstructUse(call);
        }
      } catch (...) {
        GiveBackChainList(std::move(chain));
        throw;
      }
      GiveBackChainList(std::move(chain));
    }
  }
  VisitCallSignature(x.CallSignature());
  x.SetTypeMask(HandleFunctionCall(x, branch, access).Mask());
  HandleVarLikeConstructUse(x);
}

void ExpressionAnalysisVisitor::VisitDirectStMtdCall(DirectStMtdCall& x, ConditionBranch branch, Access access) {
  VisitElement(x.TargetType());
  VisitCallSignature(x.CallSignature());
  x.SetTypeMask(HandleFunctionCall(x, branch, access).Mask());
}

void ExpressionAnalysisVisitor::VisitIndirectFcnCall(IndirectFcnCall& x) {
  if (Expression* object = x.IsMemberOf()) VisitWithAccess(object, Access::Read());
  VisitElement(x.NameExpr());
  VisitCallSignature(x.CallSignature());
  x.SetTypeMask(HandleIndirectFunctionCall(x).Mask());
  HandleVarLikeConstructUse(x);
}

void ExpressionAnalysisVisitor::VisitIndirectStMtdCall(IndirectStMtdCall& x) {
  VisitElement(x.TargetType());
  VisitElement(x.MethodNameExpr());
  VisitCallSignature(x.CallSignature());
  x.SetTypeMask(HandleIndirectFunctionCall(x).Mask());
}

void ExpressionAnalysisVisitor::VisitNewEx(NewEx& x) {
  VisitElement(x.ClassNameRef());
  VisitCallSignature(x.CallSignature());
  x.SetTypeMask(HandleNewEx(x).Mask());
}

void ExpressionAnalysisVisitor::VisitLambdaFunctionExpr(LambdaFunctionExpr& x) {
  AnalysisVisitor::VisitLambdaFunctionExpr(x);
  x.SetTypeMask(HandleLambdaReturnType(x, TypeRefMask::AnyType()).Mask());
}

void ExpressionAnalysisVisitor::VisitYieldEx(YieldEx& x) {
  flags_ |= HasYieldFlag;
  VisitElement(x.KeyExpr());
  VisitElement(x.ValueExpr());
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitYieldFromEx(YieldFromEx& x) {
  flags_ |= HasYieldFlag;
  VisitElement(x.ValueExpr());
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitIncludingEx(IncludingEx& x) {
  VisitElement(x.Target());
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitEvalEx(EvalEx& x) {
  VisitElement(x.Code());
  State().FlowThroughEval();  // the code may read and write any variable
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitExitEx(ExitEx& x) {
  VisitElement(x.ResultExpr());
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitShellEx(ShellEx& x) {
  VisitElement(x.Command());
  x.SetTypeMask(TypeRefMask::AnyType().Mask());
}

void ExpressionAnalysisVisitor::VisitDirectClassConstUse(DirectClassConstUse& x) {
  VisitElement(x.TargetType());
  x.SetTypeMask(HandleClassConstant(x).Mask());
}

void ExpressionAnalysisVisitor::VisitIndirectClassConstUse(IndirectClassConstUse& x) {
  AnalysisVisitor::VisitIndirectClassConstUse(x);
  x.SetTypeMask(HandleClassConstant(x).Mask());
}

void ExpressionAnalysisVisitor::VisitPseudoClassConstUse(PseudoClassConstUse& x) {
  VisitElement(x.TargetType());
  x.SetTypeMask(HandlePseudoClassConstUse(x).Mask());
}

void ExpressionAnalysisVisitor::VisitPseudoConstUse(PseudoConstUse& x) { x.SetTypeMask(HandlePseudoConstUse(x).Mask()); }

TypeRefMask ExpressionAnalysisVisitor::HandleGlobalConstant(GlobalConstUse&) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandlePseudoClassConstUse(PseudoClassConstUse&) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleClassConstant(ClassConstUse&) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleFunctionCall(DirectFcnCall&, ConditionBranch, Access) {
  return TypeRefMask::AnyType();
}
TypeRefMask ExpressionAnalysisVisitor::HandleFunctionCall(DirectStMtdCall&, ConditionBranch, Access) {
  return TypeRefMask::AnyType();
}
TypeRefMask ExpressionAnalysisVisitor::HandleIndirectFunctionCall(IndirectFcnCall&) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleIndirectFunctionCall(IndirectStMtdCall&) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleLambdaReturnType(LambdaFunctionExpr&, TypeRefMask) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleFieldUse(DirectVarUse&, TypeRefMask, Access) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleFieldUse(DirectStFldUse&, Access) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandleGlobalVar(std::u16string_view, Text::Span) { return TypeRefMask::AnyType(); }
TypeRefMask ExpressionAnalysisVisitor::HandlePseudoConstUse(PseudoConstUse&) { return TypeRefMask::AnyType(); }

// An object of the named class (new static: of the routine's late static class).
TypeRefMask ExpressionAnalysisVisitor::HandleNewEx(NewEx& x) {
  const TypeRefMask mask =
      TypeRefContextExtensions::AsObjectTypeMask(TypeCtx(), x.ClassNameRef(), RoutineTypeContext(), nullptr, true);
  return mask.IsVoid() ? TypeRefMask::AnyType() : mask;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
