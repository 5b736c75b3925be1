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

  // The call site of a trait method called through a binding trait use: the
  // trait's template parameters are the use's arguments, everything else is
  // the wrapped call site's answer.
  class TraitMemberCallContext final : public TypeRef::ICallSiteContext2 {
   public:
    TraitMemberCallContext(const ITypeNode& traitType, std::vector<TypeRefMask> arguments, const TypeRef::TypeRefContext& argumentsContext,
                           const TypeRef::ICallSiteContext* inner)
        : traitType_(traitType), arguments_(std::move(arguments)), argumentsContext_(argumentsContext), inner_(inner) {}
    const TypeRef::ICallSiteContext* Inner() const { return inner_; }
    TypeRefMask GetCallingTypeRef(TypeRef::TypeRefContext& target, std::span<const TypeRefMask> typeArguments) const override;
    bool TryBindTemplateType(const Syntax::Name& name, TypeRef::TypeRefContext& target, TypeRefMask& mask) const override;
    bool IsEmptyBinding() const override { return arguments_.empty() && (!inner2() || inner2()->IsEmptyBinding()); }
    std::optional<Syntax::QualifiedName> GetCallingTypeName() const override {
      return inner2() ? inner2()->GetCallingTypeName() : std::nullopt;
    }

   private:
    const TypeRef::ICallSiteContext2* inner2() const;
    const ITypeNode& traitType_;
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
  TypeHintValue GetReturnType(TypeSources sources) const override { return target_->GetReturnType(sources); }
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

  std::shared_ptr<const IMethodNode> target_;
  Syntax::Name name_;
  Syntax::PhpMemberAttributes attributes_;
  Syntax::QualifiedName memberOf_;
  TraitUse traitUse_;
};

}  // namespace Quillon::PHP::Nodes::Library
