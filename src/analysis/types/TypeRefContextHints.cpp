// The masks of syntax-tree type hints.
#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

using PHP::Nodes::TypeRef::ICallSiteContext;
using PHP::Nodes::TypeRef::ITypeContext;
namespace Ast = Syntax::Ast;

namespace {

// Guards the look-up of reserved names, which throws for a name other than self, parent or static.
// A name with a namespace is an ordinary class even if its last part is one of these words.
bool IsReserved(const Syntax::QualifiedName& name) { return name.IsSimpleName() && name.Name().IsReservedClassName(); }

}  // namespace

// Tries the kinds of hint one after the other and calls itself for the parts of nullable and union
// hints, with the same contexts. A missing hint gives -1, unlike a written void, which gives 0.
TypeRefMask TypeRefContext::GetTypeMask(const Ast::TypeRef* hint, const ITypeContext* typeContext, const ICallSiteContext* callSite) {
  if (!hint) return TypeRefMask::AnyType();
  if (auto* primitive = FastCast<const Ast::PrimitiveTypeRef>(hint)) {
    using P = Ast::PrimitiveTypeRef::PrimitiveType;
    switch (primitive->Type()) {
      case P::Int: return GetIntTypeMask();
      case P::Float: return GetDoubleTypeMask();
      case P::String: return GetStringTypeMask();
      // The masks have no separate entry for true or false here, so both widen to bool.
      case P::Bool:
      case P::True:
      case P::False: return GetBooleanTypeMask();
      case P::Array: return GetArrayTypeMask();
      case P::Callable: return GetCallableTypeMask();
      // Neither leaves a value behind, so they add nothing to a union.
      case P::Void:
      case P::Never: return 0;
      case P::Iterable:
        // Iterable has no entry of its own; it is the union of the array entry and the Traversable
        // class.
        return GetArrayTypeMask() | AddToContextMask(CreateClassTypeRef(NameUtils::SpecialNames::Traversable(), {}));
      case P::Object: return GetObjectTypeMask().WithIncludesSubclasses(true);
      case P::Mixed: return TypeRefMask::AnyType();
      case P::Null: return GetNullTypeMask();
    }
    // Reached only by a primitive kind without a case above, so a new enum value needs a case of
    // its own.
    throw Platform::ArgumentException(Platform::Utf16ToUtf8(hint->ToString()), "hint");
  }
  const Syntax::QualifiedName* className = nullptr;
  // Declared outside the branch because className may point to it until the look-up below.
  Syntax::QualifiedName anonymousName;
  if (auto* named = FastCast<const Ast::INamedTypeRef>(hint)) {
    className = &named->ClassName();
  } else if (auto* anonymous = FastCast<const Ast::AnonymousTypeRef>(hint)) {
    if (anonymous->TypeDeclaration()) anonymousName = anonymous->TypeDeclaration()->QualifiedName();
    className = &anonymousName;
  }
  if (className) {
    if (IsReserved(*className)) return GetTypeMaskOfReservedClassName(className->Name(), typeContext, nullptr, {});
    return GetClassTypeMask(*className);
  }
  if (auto* reserved = FastCast<const Ast::ReservedTypeRef>(hint)) {
    // One object can be both type context and call site. Asking for this lets static find the
    // calling type when the caller passed no call site.
    if (!callSite) callSite = FastCast<const ICallSiteContext>(typeContext);
    // The enum's numeric values must agree with the codes of the int32_t overload below: 0 parent,
    // 1 self, 2 static.
    return GetTypeMaskOfReservedClassName(static_cast<int32_t>(reserved->Type()), typeContext, callSite, {});
  }
  if (auto* multiple = FastCast<const Ast::MultipleTypeRef>(hint)) return GetTypeMaskFromUnion(multiple, typeContext, callSite);
  // For ?Foo this is Foo|null; a target of -1 stays -1, as all its bits are set already.
  if (auto* nullable = FastCast<const Ast::NullableTypeRef>(hint))
    return GetTypeMask(nullable->TargetType(), typeContext, callSite) | GetNullTypeMask();
  if (auto* indirect = FastCast<const Ast::IndirectTypeRef>(hint)) return GetTypeMaskFromIndirectType(indirect, typeContext, false);
  return TypeRefMask::AnyType();
}

// A plain union, without the explicit mixed entry that MergeMixedAware adds: one member of -1
// makes the whole hint -1. The hint must not be null.
TypeRefMask TypeRefContext::GetTypeMaskFromUnion(const Ast::MultipleTypeRef* hint, const ITypeContext* typeContext,
                                                 const ICallSiteContext* callSite) {
  TypeRefMask result = 0;
  for (Ast::TypeRef* member : hint->MultipleTypes()) result |= GetTypeMask(member, typeContext, callSite);
  return result;
}

TypeRefMask TypeRefContext::GetTypeMaskFromIndirectType(const Ast::IndirectTypeRef* hint, const ITypeContext* typeContext,
                                                        bool useExpressionType) {
  Ast::Expression* expression = hint ? hint->ClassNameVar() : nullptr;
  // A variable that is a member of something else is left out, since its name is then that of a
  // property: $a->this is not $this.
  if (auto* variable = FastCast<const Ast::DirectVarUse>(expression); variable && !variable->IsMemberOf()) {
    if (variable->VarName().Value() == u"this")
      return typeContext ? typeContext->GetSelfTypeRef(*this).WithIncludesSubclasses(true) : TypeRefMask::AnyType();
    Analysis::Helpers::ValueRef value;
    // Uses a string value known from analysis: after $c = 'App\Foo', new $c gives the class
    // App\Foo.
    if (Analysis::Helpers::ExpressionValue::TryGetValue(expression, value) && value &&
        value->GetKind() == Analysis::Helpers::ConstantValue::Kind::String && !value->StringValue().empty()) {
      // Parsed as fully qualified because PHP resolves class names held in strings without the
      // current namespace or use aliases.
      const Syntax::QualifiedName name = Syntax::QualifiedName::Parse(value->StringValue(), true);
      if (IsReserved(name)) return GetTypeMaskOfReservedClassName(name.Name(), typeContext, nullptr, {});
      return GetClassTypeMask(name);
    }
  }
  if (!useExpressionType || !expression) return TypeRefMask::AnyType();
  TypeRefMask running = expression->TypeMask();
  // A string entry may carry the class it names, as class-string<Foo> does; that class then
  // replaces the whole mask instead of joining it. The entries are taken from the mask as it was
  // before the loop, so the assignment does not change what is visited.
  for (auto e = GetTypes(running, IsStringMask()).GetEnumerator(); e.MoveNext();)
    if (auto* kind = FastCast<const StringTypeRef>(e.Current().get())) running = kind->OfType();
  return running.IsVoid() ? TypeRefMask::AnyType() : running;
}

TypeRefMask TypeRefContext::GetTypeMaskOfReservedClassName(const Syntax::Name& name, const ITypeContext* typeContext,
                                                           const ICallSiteContext* callSite,
                                                           std::span<const TypeRefMask> typeArguments) {
  if (name.IsSelfClassName()) {
    // A call site that is itself a type context takes precedence over typeContext in deciding
    // which class self means.
    const ITypeContext* self = FastCast<const ITypeContext>(callSite);
    if (!self) self = typeContext;
    if (!self) return TypeRefMask::AnyType();
    return TypeRefContextExtensions::WithTypeArgs(self->GetSelfTypeRef(*this), *this, typeArguments);
  }
  // Without a sub-type index, GetParentTypeMask answers only from the type context and does not
  // look at a trait's doc comment or its users.
  if (name.IsParentClassName()) return TypeRefContextExtensions::GetParentTypeMask(*this, typeContext, nullptr, typeArguments);
  if (name.IsStaticClassName()) return TypeRefContextExtensions::GetStaticTypeMask(*this, typeContext, callSite, typeArguments);
  // Callers must test the name first, as IsReserved does; an ordinary class name ends here.
  throw Platform::ArgumentException("'" + Platform::Utf16ToUtf8(name.Value()) + "' is not self, parent or static.", "name");
}

TypeRefMask TypeRefContext::GetTypeMaskOfReservedClassName(int32_t code, const ITypeContext* typeContext,
                                                           const ICallSiteContext* callSite,
                                                           std::span<const TypeRefMask> typeArguments) {
  switch (code) {
    case 0: return TypeRefContextExtensions::GetParentTypeMask(*this, typeContext, nullptr, typeArguments);
    // Self comes from the type context alone here; the overload by name asks the call site first.
    case 1:
      if (!typeContext) return TypeRefMask::AnyType();
      return TypeRefContextExtensions::WithTypeArgs(typeContext->GetSelfTypeRef(*this), *this, typeArguments);
    case 2: return TypeRefContextExtensions::GetStaticTypeMask(*this, typeContext, callSite, typeArguments);
    default: throw Platform::ArgumentException("No reserved class name has the code " + std::to_string(code) + ".", "code");
  }
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
