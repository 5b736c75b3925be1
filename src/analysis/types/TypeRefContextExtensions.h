#pragma once
// Between the type context and the rest of the model: the mixed-aware union of
// masks used wherever types meet, and named things (reserved class names, generic
// arguments) turned into masks.
#include <cstdint>
#include <span>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/TypeContexts.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

class TypeRefContextExtensions {
 public:
  // The union of two masks; unknown (-1) joined with a known type gives the explicit
  // mixed entry and that type, so that the known part is not lost.
  static TypeRefMask MergeMixedAware(TypeRefContext& context, TypeRefMask a, TypeRefMask b);
  static TypeRefMask MergeMixedAware(TypeRefContext& context, std::span<const TypeRefMask> masks);
  // -1, or the explicit mixed entry alone.
  static bool IsMixedOnly(const TypeRefContext& context, TypeRefMask mask);
  // The single class of the mask with these type arguments; the mask unchanged
  // without arguments or when it is not exactly one entry.
  static TypeRefMask WithTypeArgs(TypeRefMask mask, TypeRefContext& context, std::span<const TypeRefMask> typeArguments);
  // The parent of the type context's class, with these type arguments.
  static TypeRefMask GetParentTypeMask(TypeRefContext& context, const Nodes::TypeRef::ITypeContext* typeContext,
                                       std::span<const TypeRefMask> typeArguments);
  // The calling type of the call site, else self with its subclasses.
  static TypeRefMask GetStaticTypeMask(TypeRefContext& context, const Nodes::TypeRef::ITypeContext* typeContext,
                                       const Nodes::TypeRef::ICallSiteContext* callSite, std::span<const TypeRefMask> typeArguments);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
