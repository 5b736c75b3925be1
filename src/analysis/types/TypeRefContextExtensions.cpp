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

}  // namespace Quillon::PHP::ControlFlow::TypeRef
