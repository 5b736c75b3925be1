#pragma once
// The contexts through which type names are resolved: the element that
// supplies self, parent and template parameters (ITypeContext), the call
// site that supplies the calling type and template bindings
// (ICallSiteContext), and the type table that turns a syntax-tree hint into
// a mask (ITypeRefContext).
//
// Masks in and out are always relative to the TypeRefContext passed in;
// resolving may add entries to it, which is why it is passed mutable.
// Contexts passed as arguments are borrowed for the call (a pointer, null
// where a context is optional); a context kept beyond the call is a
// std::shared_ptr.
#include <optional>
#include <span>

#include "model/contracts/ITypeRef.h"
#include "model/contracts/TypeRefMask.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
}

namespace Quillon::PHP::Nodes::TypeRef {

class ICallSiteContext;

class ITypeContext {
 public:
  virtual ~ITypeContext() = default;
  // The mask of `self`; mixed (-1) when unknown.
  virtual TypeRefMask GetSelfTypeRef(TypeRefContext& ctx) const = 0;
  virtual TypeRefMask GetParentTypeRef(TypeRefContext& ctx) const = 0;
  // The mask of the template parameter or type alias of that name visible
  // from the element (the name carries its case-insensitive hash).
  virtual bool TryGetTypeArgument(TypeRefContext& ctx, const Syntax::Name& name, const ICallSiteContext* callSite,
                                  TypeRefMask& mask) const = 0;
};

class ICallSiteContext {
 public:
  virtual ~ICallSiteContext() = default;
  // The type the member is called on, in `target`; `typeArguments` are the
  // explicit type-argument masks of the calling type (empty when none).
  virtual TypeRefMask GetCallingTypeRef(TypeRefContext& target, std::span<const TypeRefMask> typeArguments) const = 0;
  // The mask bound at the call site to the template parameter `name`,
  // copied into `target`. False leaves 0 in `mask`.
  virtual bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& target, TypeRefMask& mask) const = 0;
};

class ICallSiteContext2 : public virtual ICallSiteContext {
 public:
  // The call site binds no template parameter.
  virtual bool IsEmptyBinding() const = 0;
  // The calling type's name, when known.
  virtual std::optional<Syntax::QualifiedName> GetCallingTypeName() const = 0;
};

class ITypeRefContext {
 public:
  virtual ~ITypeRefContext() = default;
  virtual TypeRefMask GetTypeMask(const Syntax::Ast::TypeRef* hint, const ITypeContext* typeCtx,
                                  const ICallSiteContext* callSite) = 0;
};

}  // namespace Quillon::PHP::Nodes::TypeRef
