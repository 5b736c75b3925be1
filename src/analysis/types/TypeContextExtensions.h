#pragma once
// Type contexts for places that have only a syntax element.
#include "model/contracts/TypeContexts.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

class TypeContextExtensions {
 public:
  // The context of code outside any class: no self, no parent, no template parameters.
  class EmptyGlobalTypeContext final : public Nodes::TypeRef::ITypeContext {
   public:
    static const EmptyGlobalTypeContext& Instance();
    Nodes::TypeRef::TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
    Nodes::TypeRef::TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
    bool TryGetTypeArgument(TypeRefContext&, const Syntax::Name&, const Nodes::TypeRef::ICallSiteContext*,
                            Nodes::TypeRef::TypeRefMask& mask) const override {
      mask = 0;
      return false;
    }
  };

  // No call site, or one that binds nothing.
  static bool IsEmptyBinding(const Nodes::TypeRef::ICallSiteContext* callSite) {
    if (!callSite) return true;
    auto* second = dynamic_cast<const Nodes::TypeRef::ICallSiteContext2*>(callSite);
    return second && second->IsEmptyBinding();
  }
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
