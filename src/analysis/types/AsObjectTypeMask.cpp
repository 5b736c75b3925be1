// The object part of a type hint used as a class name.
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

// Takes the first branch that fits the hint: reserved names are resolved by the context, indirect
// names through the mask of what they refer to, and other hints through their ordinary mask cut
// down to its object types.
TypeRefMask TypeRefContextExtensions::AsObjectTypeMask(TypeRefContext& context, const Syntax::Ast::TypeRef* hint,
                                                       const PHP::Nodes::TypeRef::ITypeContext* typeContext, Helpers::ClassRefGraph* graph,
                                                       bool useExpressionType) {
  namespace Ast = Syntax::Ast;
  TypeRefMask result = 0;
  const auto* reserved = FastCast<const Ast::ReservedTypeRef>(hint);
  // A translated hint is judged by what was written, so a reserved word behind a translation still
  // takes the reserved branch.
  if (!reserved)
    if (auto* translated = FastCast<const Ast::TranslatedTypeRef>(hint))
      reserved = FastCast<const Ast::ReservedTypeRef>(translated->WrittenType());
  if (reserved) {
    if (reserved->Type() == Ast::ReservedTypeRef::ReservedType::Parent)
      result = GetParentTypeMask(context, typeContext, graph ? &graph->SubTypes() : nullptr, {});
    else
      result = context.GetTypeMaskOfReservedClassName(static_cast<int32_t>(reserved->Type()), typeContext, nullptr, {});
  } else if (auto* indirect = FastCast<const Ast::IndirectTypeRef>(hint)) {
    const TypeRefMask named = context.GetTypeMaskFromIndirectType(indirect, typeContext, useExpressionType);
    result = context.GetObjectsFromMask(named);
    // A class-name string may name any class.
    if (useExpressionType && !named.IsAnyType() && context.IsString(named)) {
      const TypeRefMask object = context.GetObjectTypeMask();
      // An any-type mask is merged as it is; otherwise the flag lets the object type stand for its
      // subclasses too.
      result |= object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
    }
  } else {
    result = context.GetObjectsFromMask(context.GetTypeMask(hint, typeContext, nullptr));
  }
  // A hint that yields no type counts as unknown rather than as no class.
  return result.IsVoid() ? TypeRefMask::AnyType() : result;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
