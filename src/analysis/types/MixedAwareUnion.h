#pragma once
// The mixed-aware union of two masks, for the files of this folder that join
// masks in their inner loops (element types, shapes, unions of a PHPDoc
// text). TypeRefContextExtensions::MergeMixedAware is this same function for
// everyone else.
#include "analysis/types/TypeRefContext.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Detail {

// Unknown (-1) joined with a known type gives the explicit mixed entry and that
// type.
inline TypeRefMask MergeMixedAware(TypeRefContext& context, TypeRefMask a, TypeRefMask b) {
  if (a.IsAnyType() == b.IsAnyType()) return a | b;
  const TypeRefMask known = a.IsAnyType() ? b : a;
  if (known.IsVoid()) return TypeRefMask::AnyType();
  // Both mixed only: the known side is the mixed entry alone.
  if (known.IsSingleType() && (known & context.IsMixedMask()).Mask() != 0) return TypeRefMask::AnyType();
  return context.GetMixedTypeMask() | known;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Detail
