#pragma once
// Predicates and conversions over type references and masks.
#include <span>

#include "analysis/types/TypeRefs.h"

namespace Quillon::PHP::ControlFlow::TypeRef {
class TypeRefContext;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

class TypeHelpers {
 public:
  // A class type named by the generated name of an anonymous class ("class@anonymous...").
  static bool IsAnonymousType(const ITypeRef* type);
  // Key, value, send and return types of one generator's type arguments; a missing one
  // is mixed. With one argument the key is int and the argument the value.
  static void ResolveGeneratorSignature(TypeRefContext& context, std::span<const TypeRefMask> typeArguments, TypeRefMask& key,
                                        TypeRefMask& value, TypeRefMask& send, TypeRefMask& result);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
