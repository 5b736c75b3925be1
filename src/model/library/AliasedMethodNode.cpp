#include "model/library/AliasedMethodNode.h"

#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/contracts/TypeAliasRef.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

// The trait's template parameters in order; local type aliases are not.
template <class F>
void ForEachTemplate(const ITypeNode& type, F&& visit) {
  size_t position = 0;
  for (const auto& alias : type.TypeArguments()) {
    auto* typed = FastCast<const TypeRef::TypeAliasRef::TypeRef>(alias.get());
    if (typed && !typed->IsTemplate()) continue;
    if (!visit(*alias, position++)) return;
  }
}

}  // namespace

AliasedMethodNode::AliasedMethodNode(std::shared_ptr<const IMethodNode> target, Syntax::Name name,
                                     Syntax::PhpMemberAttributes attributes, const BaseNode* owner, Syntax::QualifiedName memberOf)
    : BaseNode(owner), target_(std::move(target)), name_(std::move(name)), attributes_(attributes), memberOf_(std::move(memberOf)) {}

AliasedMethodNode::AliasedMethodNode(std::shared_ptr<const IMethodNode> target, Syntax::Name name,
                                     Syntax::PhpMemberAttributes attributes, const BaseNode* owner, Syntax::QualifiedName memberOf,
                                     TraitUse traitUse)
    : BaseNode(owner),
      target_(std::move(target)),
      name_(std::move(name)),
      attributes_(attributes),
      memberOf_(std::move(memberOf)),
      traitUse_(std::move(traitUse)) {}

bool AliasedMethodNode::TryGetSummary(std::u16string& summary) const {
  if (auto text = target_->Summary()) {
    summary = *text;
    return true;
  }
  return false;
}

std::optional<std::u16string> AliasedMethodNode::F1HelpUrl() const {
  auto* help = FastCast<const INodeWithHelp>(target_.get());
  return help ? help->F1HelpUrl() : std::nullopt;
}

std::shared_ptr<const INodeSpan> AliasedMethodNode::NodeSpan() const {
  auto* span = FastCast<const INodeWithSpan>(target_.get());
  return span ? span->NodeSpan() : nullptr;
}

bool AliasedMethodNode::TryGetUseArguments(TypeRef::TypeRefContext& context, const TypeRef::ICallSiteContext* callSite,
                                           std::vector<TypeRefMask>& arguments) const {
  if (!traitUse_.Binds()) return false;
  // The use's text is read in the using type: its own template parameters,
  // bound by the call site, may stand among the arguments.
  const TypeRefMask mask = ControlFlow::TypeRef::TypeRefContextExtensions::GetTypeMask(context, traitUse_.Spec, traitUse_.Naming.get(),
                                                                                      traitUse_.ContainingType, callSite);
  if (mask.IsAnyType()) return false;
  const auto types = context.GetTypes(mask);
  if (__builtin_popcountll(types.Bits()) != 1) return false;
  for (const auto& type : types) {
    auto bound = type->TypeArguments();
    arguments.assign(bound.begin(), bound.end());
  }
  return !arguments.empty();
}

TypeRefMask AliasedMethodNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                             AnalysisContext& analysis) const {
  TypeRef::TypeRefContext useContext;
  std::vector<TypeRefMask> arguments;
  if (!TryGetUseArguments(useContext, callSite, arguments)) return target_->GetReturnType(ctx, callSite, analysis);
  const TraitMemberCallContext transferred(*traitUse_.TraitType, std::move(arguments), useContext, callSite);
  return target_->GetReturnType(ctx, &transferred, analysis);
}

TypeRefMask AliasedMethodNode::GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                                    const TypeRef::ICallSiteContext* callSite) const {
  TypeRef::TypeRefContext useContext;
  std::vector<TypeRefMask> arguments;
  if (!TryGetUseArguments(useContext, callSite, arguments)) return target_->GetExpectedParamType(ctx, index, callSite);
  const TraitMemberCallContext transferred(*traitUse_.TraitType, std::move(arguments), useContext, callSite);
  return target_->GetExpectedParamType(ctx, index, &transferred);
}

// ---- the call site of a bound trait use ----

const TypeRef::ICallSiteContext2* AliasedMethodNode::TraitMemberCallContext::inner2() const {
  return FastCast<const TypeRef::ICallSiteContext2>(inner_);
}

TypeRefMask AliasedMethodNode::TraitMemberCallContext::GetCallingTypeRef(TypeRef::TypeRefContext& target,
                                                                         std::span<const TypeRefMask> typeArguments) const {
  return inner_ ? inner_->GetCallingTypeRef(target, typeArguments) : TypeRefMask::AnyType();
}

bool AliasedMethodNode::TraitMemberCallContext::TryBindTemplateType(const Syntax::Name& name, TypeRef::TypeRefContext& target,
                                                                    TypeRefMask& mask) const {
  bool bound = false;
  ForEachTemplate(traitType_, [&](const TypeRef::TypeAliasRef& alias, size_t position) {
    if (!alias.Name().Equals(name)) return true;
    if (position < arguments_.size()) {
      mask = &target == &argumentsContext_ ? arguments_[position] : target.AddToContext(argumentsContext_, arguments_[position], 0);
      bound = true;
    }
    return false;
  });
  if (bound) return true;
  if (inner_) return inner_->TryBindTemplateType(name, target, mask);
  mask = TypeRefMask(0);
  return false;
}

}  // namespace Quillon::PHP::Nodes::Library
