#pragma once
// A method seen under another name, visibility or owner: a trait's method as
// the using class sees it after "as" rules, or a method that a facade or
// another extension re-exposes. Everything else is the target's answer.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Nodes.h"
#include "model/contracts/TypeTexts.h"
#include "model/project/BaseNode.h"
#include "text/Names.h"

namespace Quillon::PHP::Nodes::Library {

using TypeRef::TypeRefMask;

class AliasedMethodNode : public BaseNode, public virtual IMethodNode, public virtual IAliasedNode {
 public:
  // A trait's method as one trait use brings it in: the using type, the
  // trait, and the use's type text ("Tr<Foo>" of `@use Tr<Foo>`) whose
  // arguments bind the trait's template parameters.
  struct TraitUse {
    // Lives as long as the node's owner.
    const ITypeNode* ContainingType = nullptr;
    std::shared_ptr<const ITypeNode> TraitType;
    TypeRef::QualifiedNameSpec Spec;
    std::shared_ptr<const Syntax::NamingContext> Naming;
    // The use gives the trait's templates arguments.
    bool Binds() const { return ContainingType && TraitType && Spec.Spec && !Spec.Spec->empty(); }
  };

  // A trait method's types read in the class that uses the trait: self and
  // parent are the using class's, template names the method's own, then the
  // trait's. The three nodes must outlive the context.
  class TraitMemberTypeContext : public virtual TypeRef::ITypeContext {
   public:
    // All three are required ("containingType", "traitTypeNode", "trait_methodNode").
    TraitMemberTypeContext(const ITypeNode* containingType, const ITypeNode* traitType, const IMethodNode* traitMethod);
    const ITypeNode& ContainingType() const { return *containingType_; }
    const ITypeNode& TraitType() const { return *traitType_; }
    const IMethodNode& TraitMethod() const { return *traitMethod_; }

    TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override { return containingType_->GetSelfTypeRef(ctx); }
    TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override { return containingType_->GetParentTypeRef(ctx); }
    bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                            TypeRefMask& mask) const override;

   private:
    const ITypeNode* containingType_;
    const ITypeNode* traitType_;
    const IMethodNode* traitMethod_;
  };

  // The call site of a trait method called through a binding trait use: the
  // trait's template parameters are the use's arguments, self and parent the
  // using class's, everything else is the wrapped call site's answer.
  class TraitMemberCallContext final : public TraitMemberTypeContext, public TypeRef::ICallSiteContext2 {
   public:
    TraitMemberCallContext(const ITypeNode* containingType, const ITypeNode* traitType, const IMethodNode* traitMethod,
                           std::vector<TypeRefMask> arguments, const TypeRef::TypeRefContext& argumentsContext,
                           const TypeRef::ICallSiteContext* inner)
        : TraitMemberTypeContext(containingType, traitType, traitMethod),
          arguments_(std::move(arguments)),
          argumentsContext_(argumentsContext),
          inner_(inner) {}
    const TypeRef::ICallSiteContext* Inner() const { return inner_; }
    TypeRefMask GetCallingTypeRef(TypeRef::TypeRefContext& target, std::span<const TypeRefMask> typeArguments) const override;
    bool TryBindTemplateType(const Syntax::Name& name, TypeRef::TypeRefContext& target, TypeRefMask& mask) const override;
    bool IsEmptyBinding() const override { return arguments_.empty() && (!inner2() || inner2()->IsEmptyBinding()); }
    std::optional<Syntax::QualifiedName> GetCallingTypeName() const override {
      return inner2() ? inner2()->GetCallingTypeName() : std::nullopt;
    }

   private:
    const TypeRef::ICallSiteContext2* inner2() const;
    std::vector<TypeRefMask> arguments_;
    const TypeRef::TypeRefContext& argumentsContext_;
    const TypeRef::ICallSiteContext* inner_;
  };

  // name: the name it is seen under; attributes: the member attributes it
  // is seen with; owner: the type that sees it.
  AliasedMethodNode(std::shared_ptr<const IMethodNode> target, Syntax::Name name, Syntax::PhpMemberAttributes attributes,
                    const BaseNode* owner, Syntax::QualifiedName memberOf);
  AliasedMethodNode(std::shared_ptr<const IMethodNode> target, Syntax::Name name, Syntax::PhpMemberAttributes attributes,
                    const BaseNode* owner, Syntax::QualifiedName memberOf, TraitUse traitUse);
  const TraitUse& TraitUseOf() const { return traitUse_; }

  const std::shared_ptr<const IMethodNode>& Target() const { return target_; }
  NodePtr AliasTarget() const override { return target_; }

  std::u16string_view Name() const override { return name_.Value(); }
  NodeKind Kind() const override { return target_->Kind(); }
  bool TryGetSummary(std::u16string& summary) const override;
  std::optional<std::u16string> Summary() const override { return target_->Summary(); }
  std::optional<std::u16string> F1HelpUrl() const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(name_, {}, false); }

  Syntax::PhpMemberAttributes MemberAttributes() const override { return attributes_; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override { return memberOf_; }

  using IFunctionNode::GetReturnType;
  // A trait method's hint is read in the using class (see TraitMemberTypeContext).
  TypeHintValue GetReturnType(TypeSources sources) const override;
  std::optional<std::u16string> ReturnSummary() const override { return target_->ReturnSummary(); }
  std::optional<std::u16string> GetParameterName(int32_t index) const override { return target_->GetParameterName(index); }
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override {
    return target_->GetParameterType(index, sources);
  }
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override { return target_->GetParameterSummary(index); }
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override {
    return target_->GetParameterInitValue(index);
  }
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    return target_->GetParameterAttributes(index, attributes);
  }
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  bool ReturnsStatic() const override { return target_->ReturnsStatic(); }
  bool ReturnsByRef() const override { return target_->ReturnsByRef(); }
  Tables::NoReturnFlags NoReturnFlags() const override { return target_->NoReturnFlags(); }
  int32_t ParamsCount() const override { return target_->ParamsCount(); }
  int32_t RequiredParamsCount() const override { return target_->RequiredParamsCount(); }
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override { return target_->TryGetParamByName(name, index); }
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index, const TypeRef::ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t index) const override { return target_->IsParamByRef(index); }
  bool IsParamVariadic(int32_t index) const override { return target_->IsParamVariadic(index); }
  TypeRef::TypeAliasRefs TypeArguments() const override { return target_->TypeArguments(); }

 private:
  // The use's arguments for the trait's template parameters, in `context`;
  // false when the use binds none.
  bool TryGetUseArguments(TypeRef::TypeRefContext& context, const TypeRef::ICallSiteContext* callSite,
                          std::vector<TypeRefMask>& arguments) const;
  template <class F>
  auto WithTransferredCallSite(const TypeRef::ICallSiteContext* callSite, F&& call) const;

  std::shared_ptr<const IMethodNode> target_;
  Syntax::Name name_;
  Syntax::PhpMemberAttributes attributes_;
  Syntax::QualifiedName memberOf_;
  TraitUse traitUse_;
  // Made when both the using type and the trait are known.
  std::optional<TraitMemberTypeContext> typeContext_;
};

}  // namespace Quillon::PHP::Nodes::Library
