#include "analysis/types/TypeRefContextExtensions.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

TypeRefMask TypeRefContextExtensions::MergeMixedAware(TypeRefContext& context, TypeRefMask a, TypeRefMask b) {
  if (a.IsAnyType() == b.IsAnyType()) return a | b;
  const TypeRefMask known = a.IsAnyType() ? b : a;
  if (known.IsVoid()) return TypeRefMask::AnyType();
  if (IsMixedOnly(context, a) && IsMixedOnly(context, b)) return TypeRefMask::AnyType();
  return context.GetMixedTypeMask() | known;
}

TypeRefMask TypeRefContextExtensions::MergeMixedAware(TypeRefContext& context, std::span<const TypeRefMask> masks) {
  TypeRefMask result = 0;
  for (TypeRefMask mask : masks) result = MergeMixedAware(context, result, mask);
  return result;
}

bool TypeRefContextExtensions::IsMixedOnly(const TypeRefContext& context, TypeRefMask mask) {
  if (mask.IsAnyType()) return true;
  return mask.IsSingleType() && context.IsMixed(mask);
}

TypeRefMask TypeRefContextExtensions::WithTypeArgs(TypeRefMask mask, TypeRefContext& context,
                                                   std::span<const TypeRefMask> typeArguments) {
  if (typeArguments.empty()) return mask;
  auto types = context.GetTypes(mask);
  if (__builtin_popcountll(types.Bits()) != 1) return mask;
  auto e = types.GetEnumerator();
  e.MoveNext();
  std::vector<TypeRefMask> arguments(typeArguments.begin(), typeArguments.end());
  return context.AddToContextMask(std::make_shared<const GenericClassTypeRef>(e.Current()->QualifiedName(), std::move(arguments)));
}

TypeRefMask TypeRefContextExtensions::GetParentTypeMask(TypeRefContext& context, const Nodes::TypeRef::ITypeContext* typeContext,
                                                        std::span<const TypeRefMask> typeArguments) {
  if (!typeContext) return TypeRefMask::AnyType();
  const TypeRefMask parent = typeContext->GetParentTypeRef(context);
  if (!parent.IsVoid() && !parent.IsAnyType() && !typeArguments.empty()) return WithTypeArgs(parent, context, typeArguments);
  // The parents of the classes that use a trait need the class graph's sub-type index,
  // which callers of this form do not give.
  return parent;
}

TypeRefMask TypeRefContextExtensions::GetStaticTypeMask(TypeRefContext& context, const Nodes::TypeRef::ITypeContext* typeContext,
                                                        const Nodes::TypeRef::ICallSiteContext* callSite,
                                                        std::span<const TypeRefMask> typeArguments) {
  if (callSite) {
    const TypeRefMask calling = callSite->GetCallingTypeRef(context, typeArguments);
    if (!calling.IsVoid() && !calling.IsAnyType()) return calling;
  }
  if (!typeContext) return TypeRefMask::AnyType();
  return typeContext->GetSelfTypeRef(context).WithIncludesSubclasses(true);
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
