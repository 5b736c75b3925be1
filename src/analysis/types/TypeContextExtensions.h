#pragma once
// Type contexts for places that have only a syntax element.
#include <atomic>
#include <memory>
#include <vector>

#include "model/contracts/TypeAliasRef.h"
#include "model/contracts/TypeContexts.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {
class LangElement;
class TypeDecl;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::TypeRef {

class TypeContextExtensions {
 public:
  // The context of code outside any class: no self, no parent, no template parameters.
  class EmptyGlobalTypeContext final : public PHP::Nodes::TypeRef::ITypeContext {
   public:
    static const EmptyGlobalTypeContext& Instance();
    PHP::Nodes::TypeRef::TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
    PHP::Nodes::TypeRef::TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
    bool TryGetTypeArgument(TypeRefContext&, const Syntax::Name&, const PHP::Nodes::TypeRef::ICallSiteContext*,
                            PHP::Nodes::TypeRef::TypeRefMask& mask) const override {
      mask = 0;
      return false;
    }
  };

  // Answers self, parent and template parameters from the class declaration that
  // contains the element and from the doc comments around it.
  class TypeContext final : public PHP::Nodes::TypeRef::ITypeContext {
   public:
    // A missing element names "context".
    explicit TypeContext(const Syntax::Ast::LangElement* element);
    ~TypeContext() override;
    TypeContext(const TypeContext&) = delete;
    TypeContext& operator=(const TypeContext&) = delete;

    const Syntax::Ast::LangElement* Element() const { return element_; }
    const Syntax::Ast::TypeDecl* ContainingType() const { return type_; }

    // -1 outside a class and in a trait; a class declared under a reserved name
    // (self, parent, static) gives -1 too rather than asking itself again.
    PHP::Nodes::TypeRef::TypeRefMask GetSelfTypeRef(TypeRefContext& context) const override;
    // From @extends when the doc comment has one (keeping generic arguments), else the
    // base class; an @extends that comes back to this same question gives -1.
    PHP::Nodes::TypeRef::TypeRefMask GetParentTypeRef(TypeRefContext& context) const override;
    bool TryGetTypeArgument(TypeRefContext& context, const Syntax::Name& name, const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                            PHP::Nodes::TypeRef::TypeRefMask& mask) const override;

   private:
    using Aliases = std::vector<std::shared_ptr<const PHP::Nodes::TypeRef::TypeAliasRef>>;
    const Aliases& TypeArgs() const;
    Aliases CollectTypeArgs() const;

    const Syntax::Ast::LangElement* element_;
    const Syntax::Ast::TypeDecl* type_;
    // Published once with a compare-exchange; a list collected concurrently and lost is freed.
    mutable std::atomic<const Aliases*> aliases_{nullptr};
  };

  // No call site, or one that binds nothing.
  static bool IsEmptyBinding(const PHP::Nodes::TypeRef::ICallSiteContext* callSite) {
    if (!callSite) return true;
    auto* second = FastCast<const PHP::Nodes::TypeRef::ICallSiteContext2>(callSite);
    return second && second->IsEmptyBinding();
  }
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
