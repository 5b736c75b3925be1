#pragma once
// Between the type context and the rest of the model: the mixed-aware union of
// masks used wherever types meet, and named things (reserved class names, generic
// arguments) turned into masks.
#include <cstdint>
#include <span>

#include "analysis/types/TypeRefContext.h"
#include "model/contracts/TypeTexts.h"
#include "model/contracts/Tables.h"
#include "model/contracts/TypeAliasRef.h"
#include "model/contracts/TypeContexts.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeDecl;
class AttributeElement;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow {
class IRoutine;
}
namespace Quillon::PHP::ControlFlow::Analysis::Tables {
class ITypeInheritanceGraph;
}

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
  // The parent of the type context's class, with these type arguments; in a trait
  // without @extends, the parents of the classes that use it (from the sub-type index).
  static TypeRefMask GetParentTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                       const Analysis::Tables::ITypeInheritanceGraph* subTypes,
                                       std::span<const TypeRefMask> typeArguments);
  // The @extends and @require-extends types of a trait's doc comment; -1 when none.
  static TypeRefMask ResolveTraitParentTypeMask(TypeRefContext& context, const Syntax::Ast::TypeDecl* declaration);

  // A class name, or the PHPDoc text that spelled it; no value gives 0.
  static TypeRefMask GetTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::QualifiedNameSpec& spec,
                                 const Syntax::NamingContext* naming, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                 const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // A type alias (its type), or a template parameter (a template argument entry).
  static TypeRefMask GetTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::TypeAliasRef* alias,
                                 const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // The array shape of an #[ArrayShape] attribute: plain array without arguments, the
  // keyed types of #[\JetBrains\PhpStorm\ArrayShape([...])] otherwise.
  static bool TryGetArrayShapeTypeMask(TypeRefContext& context, const IRoutine* routine,
                                       const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                                       const Syntax::Ast::AttributeElement* attribute, TypeRefMask& mask);
  // An alias imported from another class, asked of that class. An import that comes
  // back to itself, or more than 16 imports deep on this thread, gives -1.
  static TypeRefMask GetImportedTypeMask(TypeRefContext& context, const PHP::Nodes::Tables::ITables* tables,
                                         const PHP::Nodes::TypeRef::TypeAliasRef* alias, const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // The object part of a type used as a class name (new X, X::m(), instanceof X):
  // reserved names through the type context, $var through its value or type; -1
  // when no class results.
  static TypeRefMask AsObjectTypeMask(TypeRefContext& context, const Syntax::Ast::TypeRef* hint,
                                      const PHP::Nodes::TypeRef::ITypeContext* typeContext, Helpers::ClassRefGraph* graph,
                                      bool useExpressionType);
  // The calling type of the call site, else self with its subclasses.
  static TypeRefMask GetStaticTypeMask(TypeRefContext& context, const PHP::Nodes::TypeRef::ITypeContext* typeContext,
                                       const PHP::Nodes::TypeRef::ICallSiteContext* callSite, std::span<const TypeRefMask> typeArguments);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
