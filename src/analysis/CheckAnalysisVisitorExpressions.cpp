// The checks of single expressions and statements: echo arguments, string
// concatenation, + on strings, the pipe operator, parentheses that change
// nothing, magic constants out of place, throw and catch of what is no
// exception, and new of what cannot be instantiated.
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/SemanticUtils.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Errors::Err;
using TypeRef::Helpers::TypeHelpers;

namespace {

// True for $x, false for $a->x, which is a member of another expression.
bool IsPlainLocalVariable(const Expression* e) {
  auto* variable = FastCast<const DirectVarUse>(e);
  return variable != nullptr && variable->IsMemberOf() == nullptr;
}

}  // namespace

// The any-type mask is spelled here without asking the context; other masks are printed by the
// context that created them.
std::u16string CheckAnalysisVisitor::TypeText(TypeRefMask mask) const {
  if (mask.IsAnyType()) return u"mixed";
  return TypeCtx().ToString(mask);
}

void CheckAnalysisVisitor::CheckEchoStmt(EchoStmt& x) {
  // Inline HTML is also an echo statement, but it has no arguments whose type could be wrong.
  if (FastCast<EchoStmt::HtmlCode>(&x) != nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const auto parameters = x.Parameters();
  for (size_t i = 0; i < parameters.Count(); ++i) {
    Expression* e = parameters[i];
    if (e == nullptr) continue;
    const TypeRefMask t = e->TypeMask();
    // These pass before the assignability test because echo converts numbers and null by itself,
    // even under strict types, where that test may refuse them.
    if (t.IsVoid() || ctx.IsNumber(t) || ctx.IsNull(t) || ctx.IsTypeArgument(t)) continue;
    if (TypeHelpers::IsAssignableFrom(ctx.GetStringTypeMask(), t, ctx, ClassGraph(), IsStrictMode())) continue;
    // Positions are reported from 1, so the argument at index 0 is named 1.
    AddError(e->Span(), Err::ParameterTypeMismatch(),
             {Errors::MessageArgument(DecimalText(static_cast<int64_t>(i) + 1)), Errors::MessageArgument(u"echo"),
              Errors::MessageArgument(u"string"), Errors::MessageArgument(TypeText(t))});
  }
}

void CheckAnalysisVisitor::CheckConcatExpression(ConcatEx&, Expression* operand) {
  if (operand == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  // A template type is judged by its constraint, since the concrete type is not known here.
  const TypeRefMask t = ctx.ReplaceTypeArgumentsConstraints(operand->TypeMask(), false);
  if (ctx.IsMixed(t) || ctx.IsNumber(t)) return;
  // Strict mode accepts strings and objects convertible to string; otherwise whatever PHP converts
  // implicitly passes as well.
  if (IsStrictMode()) {
    if (ctx.IsString(t) || TypeHelpers::IsObjectConvertibleToString(t, ctx, &ClassGraph())) return;
  } else if (TypeHelpers::IsImplicitConversionToString(t, ctx, &ClassGraph())) {
    return;
  }
  // An unassigned variable is reported where it is read.
  if (t.IsVoid() && IsPlainLocalVariable(operand)) return;
  // A void operand of another form, such as the property $a->b, is not covered by the exception
  // above and is reported here.
  AddError(operand->Span(), Err::TypeMismatch(), {Errors::MessageArgument(TypeText(t)), Errors::MessageArgument(u"string")});
}

TypeRefMask CheckAnalysisVisitor::VisitAssignEx(VarLikeConstructUse* target, Expression* value, Operations operation) {
  // A compound += hands the check the target as its left operand; what is
  // proposed for it must stay an assignment.
  if (operation != Operations::AssignAdd || target == nullptr) return TablesAnalysisVisitor::VisitAssignEx(target, value, operation);
  // A stack, because the value may hold another +=. The innermost target is at the back, where
  // CheckPlusOperation looks for it.
  compoundAddTargets_.push_back(target->Span());
  // Popping in a destructor keeps the stack balanced after the base visit returns, and also if it
  // throws.
  struct Pop {
    std::vector<Text::Span>& Spans;
    ~Pop() { Spans.pop_back(); }
  } pop{compoundAddTargets_};
  return TablesAnalysisVisitor::VisitAssignEx(target, value, operation);
}

// Reports + between strings in strict mode and proposes concatenation. Both spans must be valid
// and in source order, because the error is laid over the gap between them.
void CheckAnalysisVisitor::CheckPlusOperation(TypeRefMask left, Text::Span leftSpan, TypeRefMask right, Text::Span rightStart) {
  if (!IsStrictMode() || !leftSpan.IsValid() || !rightStart.IsValid() || rightStart.Start < leftSpan.End()) return;
  TypeRefContext& ctx = TypeCtx();
  if (!TypeHelpers::IsStringOnly(left, ctx) || right.IsAnyType() || !ctx.IsString(right)) return;
  // In $a += $b + $c the inner + has $b on its left, which is not the span on the stack, so it
  // gets the plain dot; the outer one matches $a and gets the assignment.
  const bool compound = !compoundAddTargets_.empty() && compoundAddTargets_.back() == leftSpan;
  // The span runs from the end of the left operand to the start of the right one, operator and
  // blanks included. Replacing it turns $a + $b into $a . $b with one space on each side.
  ErrorPtr error = AddError(Text::Span::FromBounds(leftSpan.End(), rightStart.Start), Err::WrongStringConcat());
  if (error) error->SetSuggestion(compound ? u" .= " : u" . ");
}

// Checks that the right side of the pipe can be called; the left operand plays no part in it.
void CheckAnalysisVisitor::CheckPipeOperation(Expression*, Expression* right) {
  if (right == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask mask = right->TypeMask();
  // Both masks are needed: whether the type is a template argument can be seen only before the
  // replacement, while the callable test wants the constraint.
  const TypeRefMask t = ctx.ReplaceTypeArgumentsConstraints(mask, false);
  // Nothing known (an unassigned variable) is reported where it is read.
  if (t.IsVoid() || ctx.IsTypeArgument(mask) || TypeHelpers::IsCallable(t, ctx, &ClassGraph())) return;
  AddError(right->Span(), Err::TypeMismatch(), {Errors::MessageArgument(TypeText(t)), Errors::MessageArgument(u"callable")});
}

// Reports parentheses that can go, if the check is switched on. Other encapsed forms are left
// alone.
void CheckAnalysisVisitor::HandleEncapsedExpression(EncapsedExpression& x) {
  if (!HasFlag(AnalysisCheckFlags::UnnecessaryParentheses)) return;
  if (FastCast<EncapsedExpression::ParenthesisExpression>(&x) == nullptr) return;
  // The span must have room for both parentheses, or the two one-character spans below would
  // overlap or fall outside it.
  const Text::Span span = x.Span();
  if (!span.IsValid() || span.Length < 2) return;
  // Stands in when no target is configured, since the helper takes the environment by reference.
  static const PHP::Nodes::Environments::PhpEnvironmentId unknown;
  if (!Helpers::SemanticUtils::IsUnnecessary(&x, TargetId() ? *TargetId() : unknown)) return;
  // Each parenthesis gets its own error, and both carry the whole span so that they can be
  // matched. For a span starting at 10 with length 5 they sit at 10 and 14.
  AddError(std::make_shared<Errors::UnnecessaryParenthesesError>(Text::Span::Unchecked(span.Start, 1), span));
  AddError(std::make_shared<Errors::UnnecessaryParenthesesError>(Text::Span::Unchecked(span.End() - 1, 1), span));
}

// Nothing is tested here: the caller must already know that the constant is out of place.
void CheckAnalysisVisitor::CheckPseudoConstWrongContext(PseudoConstUse& use) {
  AddError(use.Span(), Err::PseudoConstOutOfContext(),
           {Errors::MessageArgument(std::u16string(PseudoConstUse::TypeToDefaultString(use.Type())))});
}

void CheckAnalysisVisitor::CheckThrowExpression(Expression* thrown) {
  if (thrown == nullptr) return;
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask t = thrown->TypeMask();
  if (t.IsAnyType() || ctx.IsMixed(t)) return;
  // A new with a written class name is judged by its place in the class graph, and an unknown
  // class passes. Other expressions, new $class among them, need only be objects. A named class
  // that is not throwable skips the second branch and goes on to the report.
  if (auto* created = FastCast<NewEx>(thrown); created && FastCast<INamedTypeRef>(created->ClassNameRef())) {
    const auto* named = static_cast<INamedTypeRef*>(created->ClassNameRef());
    if (TypeHelpers::IsThrowableTypeOrUnknown(named->ClassName(), ClassGraph())) return;
  } else if (ctx.IsObject(t) || ctx.IsLambda(t)) {
    return;
  }
  // A value of unknown type (an unassigned variable) is reported elsewhere.
  if (t.IsVoid()) return;
  AddError(thrown->Span(), Err::NonExceptionThrown(), {Errors::MessageArgument(TypeText(t))});
}

// Expects a class the caller found not to be throwable, as that is not asked again here.
// Interfaces are let through, because a thrown exception may implement one.
void CheckAnalysisVisitor::CheckMissusedCatchVariableTypeRef(Syntax::Ast::TypeRef* type, ClassRefNode* node) {
  if (type == nullptr || node == nullptr || !node->TableType() || node->IsInterface()) return;
  ClassRefNode* unknown = nullptr;
  // If an ancestor cannot be found, it might be an exception class, so the catch is not reported.
  if (!TypeRef::Helpers::ClassRefGraphExtensions::AllExists(node, ClassGraph(), unknown)) return;
  AddError(type->Span(), Err::NonExceptionCatch(), {Errors::MessageArgument(node->QualifiedName().ToString())});
}

// Reports new of an interface, abstract class, trait or enum. A class that the graph does not
// know, or a reference without a written name such as new $class, is skipped.
void CheckAnalysisVisitor::CheckNewEx(ClassRefNode& type, Syntax::Ast::TypeRef* classReference) {
  if (classReference == nullptr || !type.TableType()) return;
  const std::optional<Syntax::QualifiedName> written = classReference->QualifiedName();
  if (!written) return;
  bool nullable = false;
  // The number selects the reserved word: 2 stands for static, 0 and 1 for self and parent.
  const bool isStatic = Helpers::SemanticUtils::IsReservedType(classReference, 2, true, nullable);
  const bool isSelfOrParent = Helpers::SemanticUtils::IsReservedType(classReference, 1, true, nullable) ||
                              Helpers::SemanticUtils::IsReservedType(classReference, 0, true, nullable);
  // Stays empty for a class that can be created. The first match below wins, so one use gives at
  // most one error. In an abstract class new static may create a concrete subclass, while new self
  // cannot; in a trait both mean the class using it.
  std::shared_ptr<const Errors::ErrorInfo> info;
  if (type.IsInterface())
    info = Err::InterfaceCreated();
  else if (type.IsAbstract() && !isStatic)
    info = Err::AbstractClassCreated();
  else if (type.IsTrait() && !isStatic && !isSelfOrParent)
    info = Err::TraitCreated();
  else if (type.IsEnum())
    info = Err::EnumCreated();
  if (info) AddError(classReference->Span(), info, {Errors::MessageArgument(written->ToString())});
}

// Reports arguments given to a class without a constructor; that none was found is for the caller
// to establish.
void CheckAnalysisVisitor::CheckNewExWithoutCtor(ClassRefNode& type, Syntax::Ast::TypeRef* classReference, const CallSignature& signature) {
  if (signature.Parameters.size() == 0 || signature.IsCallableConvert()) return;
  // `new $class(...)` and `new static(...)` create the class the value or the
  // call names at run time: the known one may be a base of it, and a
  // subclass may well declare a constructor.
  if (classReference == nullptr || !classReference->QualifiedName()) return;
  bool nullable = false;
  if (Helpers::SemanticUtils::IsReservedType(classReference, 2, true, nullable)) return;
  // A base that nothing declares (a vendor class outside the project, say) may bring the constructor.
  ClassRefNode* unknown = nullptr;
  if (!TypeRef::Helpers::ClassRefGraphExtensions::AllExists(&type, ClassGraph(), unknown)) return;
  Text::Span span = signature.Span;
  // If the list has no valid span, the error covers the first to the last argument. Both exist,
  // since an empty list has returned above.
  if (!span.IsValid()) span = Text::Span::Combine(signature.Parameters[0].Span(), signature.Parameters.back().Span());
  AddError(span, Err::NewArgsWithNoConstructor(), {Errors::MessageArgument(type.QualifiedName().ToString())});
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
