/*
 * Recognises anonymous classes by their generated name and spreads a generator's type arguments
 * over key, value, send and result.
 */
#include "analysis/types/TypeHelpers.h"

#include "analysis/types/TypeRefContext.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

bool TypeHelpers::IsAnonymousType(const ITypeRef* type) {
  auto* classType = FastCast<const ClassTypeRef>(type);
  // The generated name has no namespace, so a qualified name is ruled out before the prefix is
  // compared.
  if (!classType || !classType->QualifiedName().IsSimpleName()) return false;
  return classType->QualifiedName().Name().Value().starts_with(u"class@anonymous");
}

void TypeHelpers::ResolveGeneratorSignature(TypeRefContext& context, std::span<const TypeRefMask> typeArguments, TypeRefMask& key,
                                            TypeRefMask& value, TypeRefMask& send, TypeRefMask& result) {
  key = value = send = result = TypeRefMask::AnyType();
  // Generator<User> gives an int key and User values, while Generator<int, User> takes the key
  // from the first argument; send and result stay mixed in both.
  if (typeArguments.size() == 1) {
    key = context.GetIntTypeMask();
    value = typeArguments[0];
    return;
  }
  if (typeArguments.size() > 0) key = typeArguments[0];
  if (typeArguments.size() > 1) value = typeArguments[1];
  if (typeArguments.size() > 2) send = typeArguments[2];
  if (typeArguments.size() > 3) result = typeArguments[3];
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
