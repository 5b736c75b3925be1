// The checks of names that resolve to nothing: classes in hints and in code,
// functions, methods and constants, softened where the code tests for them
// at run time.
#include "analysis/CheckAnalysisVisitor.h"
#include "analysis/errors/Err.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeHelpers.h"
#include "platform/StringComparison.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using AstTypeRef = Syntax::Ast::TypeRef;
using Errors::Err;
using TypeRef::Helpers::TypeHelpers;

namespace {

bool IsNamedClassRef(const AstTypeRef* type) {
  return FastCast<const ClassTypeRef>(type) != nullptr || FastCast<const TranslatedTypeRef>(type) != nullptr;
}

// self, static and parent, translated to the class they stand for.
bool IsReservedName(const AstTypeRef* type) {
  auto* translated = FastCast<const TranslatedTypeRef>(type);
  return translated != nullptr && FastCast<const ReservedTypeRef>(translated->WrittenType()) != nullptr;
}

const Syntax::QualifiedName* ClassNameOf(const AstTypeRef* type) {
  if (auto* named = FastCast<const INamedTypeRef>(type)) return &named->ClassName();
  return nullptr;
}

// X::class as an argument of class_exists (or of a call of that family).
bool IsClassExistsArgument(const AstTypeRef* type) {
  auto* constant = FastCast<PseudoClassConstUse>(type->ContainingElement());
  if (constant == nullptr) return false;
  auto* call = FastCast<DirectFcnCall>(constant->ContainingElement());
  if (call == nullptr || call->IsMemberOf() != nullptr) return false;
  const std::u16string_view name = call->SimpleName().Value();
  using Platform::OrdinalIgnoreCase;
  return OrdinalIgnoreCase::Equals(name, u"class_exists") || OrdinalIgnoreCase::Equals(name, u"interface_exists") ||
         OrdinalIgnoreCase::Equals(name, u"trait_exists") || OrdinalIgnoreCase::Equals(name, u"enum_exists");
}

}  // namespace

// ---- type hints ----

void CheckAnalysisVisitor::CheckSignature() {
  for (FormalParam* param : Routine().Signature().FormalParams)
    if (param != nullptr) CheckTypeHint(param->TypeHint());
  CheckTypeHint(Routine().ReturnType());
}

void CheckAnalysisVisitor::CheckTypeHint(AstTypeRef* hint) {
  if (hint == nullptr || FastCast<PrimitiveTypeRef>(hint) != nullptr) return;
  if (auto* multiple = FastCast<MultipleTypeRef>(hint)) {
    CheckMultipleType(*multiple);
    return;
  }
  CheckUnknownType(hint);
}

void CheckAnalysisVisitor::CheckMultipleType(MultipleTypeRef& hint) {
  for (AstTypeRef* member : hint.MultipleTypes()) {
    if (member == nullptr || FastCast<PrimitiveTypeRef>(member) != nullptr) continue;
    // (A&B)|null: the groups are checked as their own.
    if (auto* group = FastCast<MultipleTypeRef>(member)) {
      CheckMultipleType(*group);
      continue;
    }
    if (IsNamedClassRef(member)) CheckUnknownType(member);
  }
  if (FastCast<IntersectionTypeRef>(&hint) == nullptr) return;
  for (AstTypeRef* member : hint.MultipleTypes()) {
    const Syntax::QualifiedName* name = IsNamedClassRef(member) ? ClassNameOf(member) : nullptr;
    if (name == nullptr) continue;
    TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(*name);
    if (node != nullptr && node->TableType() && node->TableType()->IsTrait())
      AddError(member->Span(), Err::CannotBeUsedAsIntersectionType(), {member->ToString()});
  }
}

void CheckAnalysisVisitor::CheckUnknownType(AstTypeRef* hint) {
  while (auto* nullable = FastCast<NullableTypeRef>(hint)) hint = nullable->TargetType();
  if (!IsNamedClassRef(hint) || IsReservedName(hint)) return;
  const Syntax::QualifiedName* name = ClassNameOf(hint);
  if (name == nullptr) return;
  TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(*name);
  if (node != nullptr && node->TableType()) return;
  CheckUnknownTypeUse(*name, hint->Span(), hint);
}

// ---- unknown symbols in code ----

void CheckAnalysisVisitor::CheckUnknownTypeUse(const Syntax::QualifiedName& name, Text::Span span, LangElement* node) {
  auto* typeRef = FastCast<AstTypeRef>(node);
  if (!HasFlag(AnalysisCheckFlags::UnknownSymbols) || !IsNamedClassRef(typeRef) || IsReservedName(typeRef)) return;
  ErrorPtr error = AddError(std::make_shared<Errors::UnknownTypeError>(span, nullptr, name));
  if (!error) return;
  auto* instanceOf = FastCast<InstanceOfEx>(typeRef->ContainingElement());
  const bool tested = CurrentState() != nullptr && State().ClassExists(name.ToString()).has_value();
  if (tested || IsClassExistsArgument(typeRef) || (instanceOf != nullptr && instanceOf->ClassNameRef() == typeRef))
    error->SetSeverity(Errors::AnalysisSeverity::Hint);
}

bool CheckAnalysisVisitor::IsUnknownMemberWorthReporting(TypeRefMask receiver) {
  if (receiver.IsAnyType() || TypeCtx().GetObjectsFromMask(receiver).IsVoid()) return false;
  if (TypeHelpers::IsThisType(TypeCtx(), &Routine(), receiver)) {
    TypeDecl* type = Routine().TypeCtx();
    if (type == nullptr) return false;
    TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(type->QualifiedName());
    if (node == nullptr || !node->TableType()) return false;
    // A trait's members resolve in the classes that use it.
    if ((static_cast<uint16_t>(type->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Trait)) != 0) return false;
  }
  return true;
}

void CheckAnalysisVisitor::CheckUnknownFunctionCall(const Syntax::QualifiedNameRef& name, std::optional<TypeRefMask> receiver) {
  if (!HasFlag(AnalysisCheckFlags::UnknownSymbols)) return;
  const Text::Span span = name.Span;
  const Syntax::QualifiedName& called = name.QualifiedName;
  if (receiver) {
    if (!IsUnknownMemberWorthReporting(*receiver)) return;
    if (CurrentState() != nullptr && State().MethodExists(*receiver, called.Name().Value()).has_value()) return;
    AddError(span, Err::UnknownMethod(), {TypeCtx().ToString(TypeCtx().GetObjectsFromMask(*receiver)), called.Name().ToString()});
    return;
  }
  // A namespaced call falls back to the global function: a test of either
  // name counts. Most states hold no tests at all, and most calls reach here
  // (every built-in the project itself does not declare): the full name is
  // only spelt out for a state that has some.
  if (const LocalsState* state = CurrentState(); state != nullptr && state->Constraints() != nullptr &&
      !state->Constraints()->empty() &&
      (state->FunctionExists(called.ToString()).has_value() || state->FunctionExists(called.Name().Value()).has_value()))
    return;
  ErrorPtr error = AddError(std::make_shared<Errors::UnknownFunctionError>(span, Syntax::TranslatedQualifiedName(called, span)));
  if (!error) return;
  // Only a name written without a namespace may have meant a method.
  TypeDecl* type = Routine().TypeCtx();
  if (type == nullptr || called.IsFullyQualifiedName()) return;
  const std::optional<Syntax::QualifiedName>& current = Routine().NamingCtx().CurrentNamespace;
  if (!called.Namespaces().empty()) {
    // Resolved into the routine's own namespace: written without one.
    std::u16string full = called.ToString(), own = current ? current->ToString() : std::u16string();
    const size_t cut = full.rfind(u'\\');
    std::u16string_view prefix = std::u16string_view(full).substr(0, cut == std::u16string::npos ? 0 : cut), ns = own;
    while (!prefix.empty() && prefix.front() == u'\\') prefix.remove_prefix(1);
    while (!ns.empty() && ns.front() == u'\\') ns.remove_prefix(1);
    if (!Platform::OrdinalIgnoreCase::Equals(prefix, ns)) return;
  }
  if (!ownMethods_) {
    ownMethods_ = std::make_unique<std::vector<OwnMethod>>();
    for (TypeMemberDecl* member : type->Members())
      if (auto* method = FastCast<MethodDecl>(member))
        ownMethods_->push_back({method->Name().Name.Value().size(), method});
  }
  const size_t length = called.Name().Value().size();
  for (const OwnMethod& own : *ownMethods_) {
    MethodDecl* method = own.Method;
    if (own.Length != length || !Platform::OrdinalIgnoreCase::Equals(method->Name().Name.Value(), called.Name().Value())) continue;
    const bool isStatic =
        (static_cast<uint16_t>(method->Modifiers()) & static_cast<uint16_t>(Syntax::PhpMemberAttributes::Static)) != 0;
    error->SetSuggestion((isStatic ? u"self::" : u"$this->") + called.Name().ToString());
    return;
  }
}

void CheckAnalysisVisitor::CheckUnknownConstantUse(const Syntax::QualifiedName& name, Text::Span span, AstTypeRef* classRef) {
  if (!HasFlag(AnalysisCheckFlags::UnknownSymbols)) return;
  if (classRef != nullptr) {
    if (!IsNamedClassRef(classRef)) return;
    const Syntax::QualifiedName* className = ClassNameOf(classRef);
    AddError(span, Err::UnknownClassConst(), {className ? className->ToString() : classRef->ToString(), name.Name().ToString()});
    return;
  }
  if (CurrentState() != nullptr && State().ConstantExists(name.ToString()).has_value()) return;
  ErrorPtr error = AddError(span, Err::UnknownConst(), {name.ToString()});
  if (error && name.Namespaces().empty() && CurrentState() != nullptr && State().Common().IndexOf(name.Name().Value()) >= 0)
    error->SetSuggestion(u"$" + name.Name().ToString());
}

void CheckAnalysisVisitor::CheckInstanceOfEx(InstanceOfEx& x) {
  AstTypeRef* type = x.ClassNameRef();
  if (!IsNamedClassRef(type) || IsReservedName(type)) return;
  const Syntax::QualifiedName* name = ClassNameOf(type);
  if (name == nullptr) return;
  TypeRef::Helpers::ClassRefNode* node = ClassGraph().GetNode(*name);
  if (node == nullptr || !node->TableType()) {
    CheckUnknownTypeUse(*name, type->Span(), type);
    return;
  }
  if (node->TableType()->IsTrait()) AddError(type->Span(), Err::InstanceOfTrait(), {name->ToString()});
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
