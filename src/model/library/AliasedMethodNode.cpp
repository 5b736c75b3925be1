/*
 * Answers for a method seen under another name or owner by asking the target, and for a trait's
 * method first puts the question in terms of the using class. Declared hints get the stored type
 * context attached. Type inference instead goes through WithTransferredCallSite, which resolves
 * the trait use's arguments in a temporary type context and wraps the caller's call site. Through
 * that wrapper a template name is looked up among the use's arguments first and in the original
 * call site after that.
 */
#include "model/library/AliasedMethodNode.h"

#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "model/contracts/TypeAliasRef.h"
#include "analysis/types/TypeRefs.h"
#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Library {

namespace {

// The trait's template parameters in order; local type aliases are not.
template <class F>
void ForEachTemplate(const ITypeNode& type, F&& visit) {
  // Counts template parameters only, so positions line up with the arguments of a trait use. For a
  // template T, a local alias and a template U, the visitor gets T at 0 and U at 1. It returns
  // false to stop the walk.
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
      traitUse_(std::move(traitUse)) {
  // The context holds plain pointers to the trait and the target, which traitUse_ and target_ keep
  // alive for as long as this node lives. Testing both types first matters because the context's
  // constructor throws on null.
  if (traitUse_.ContainingType && traitUse_.TraitType) typeContext_.emplace(traitUse_.ContainingType, traitUse_.TraitType.get(), target_.get());
}

TypeHintValue AliasedMethodNode::GetReturnType(TypeSources sources) const {
  TypeHintValue value = target_->GetReturnType(sources);
  // A value with neither hint nor type text has no names to read in another class, so it goes back
  // as it came.
  if (typeContext_ && (value.Hint || value.TypeText)) return value.With(&*typeContext_, std::nullopt);
  return value;
}

// On false `summary` keeps whatever the caller had in it.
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
  // Arguments can be taken only from a single known type. "Tr<Foo>" yields one type and the
  // argument list {Foo}; a text that resolves to a union sets several bits and binds nothing.
  if (mask.IsAnyType()) return false;
  const auto types = context.GetTypes(mask);
  if (__builtin_popcountll(types.Bits()) != 1) return false;
  // Runs once, as exactly one bit is set; assign replaces the earlier content of `arguments`.
  for (const auto& type : types) {
    auto bound = type->TypeArguments();
    arguments.assign(bound.begin(), bound.end());
  }
  return !arguments.empty();
}

// A trait's method is called as the using type sees it: self and parent are
// the user's, and the trait's templates take the use's arguments.
template <class F>
auto AliasedMethodNode::WithTransferredCallSite(const TypeRef::ICallSiteContext* callSite, F&& call) const {
  // Without a using type and a trait there is nothing to translate, and the target sees the
  // caller's own call site.
  if (!typeContext_) return call(callSite);
  // The argument masks have a meaning only together with this context, and `transferred` keeps a
  // reference to it. Both are locals, so the call site handed to `call` is valid only until `call`
  // returns.
  TypeRef::TypeRefContext useContext;
  std::vector<TypeRefMask> arguments;
  // The result can be ignored: on false `arguments` is still empty, and every template lookup then
  // falls through to the caller's call site.
  TryGetUseArguments(useContext, callSite, arguments);
  const TraitMemberCallContext transferred(traitUse_.ContainingType, traitUse_.TraitType.get(), target_.get(), std::move(arguments),
                                           useContext, callSite);
  return call(&transferred);
}

TypeRefMask AliasedMethodNode::GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                                             AnalysisContext& analysis) const {
  // The answer is built in the caller's `ctx`; the temporary context serves only to hold the use's
  // arguments.
  return WithTransferredCallSite(callSite, [&](const TypeRef::ICallSiteContext* site) { return target_->GetReturnType(ctx, site, analysis); });
}

TypeRefMask AliasedMethodNode::GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                                    const TypeRef::ICallSiteContext* callSite) const {
  return WithTransferredCallSite(callSite,
                                 [&](const TypeRef::ICallSiteContext* site) { return target_->GetExpectedParamType(ctx, index, site); });
}

// ---- a trait method's types in the using class ----

AliasedMethodNode::TraitMemberTypeContext::TraitMemberTypeContext(const ITypeNode* containingType, const ITypeNode* traitType,
                                                                  const IMethodNode* traitMethod)
    : containingType_(containingType), traitType_(traitType), traitMethod_(traitMethod) {
  // The accessors return references made from these pointers without a test, so null has to be
  // stopped here, for the derived call context too.
  if (!containingType_) throw Platform::ArgumentNullException("containingType");
  if (!traitType_) throw Platform::ArgumentNullException("traitTypeNode");
  if (!traitMethod_) throw Platform::ArgumentNullException("trait_methodNode");
}

bool AliasedMethodNode::TraitMemberTypeContext::TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name,
                                                                   const TypeRef::ICallSiteContext* callSite, TypeRefMask& mask) const {
  // A method that reads its own names knows its templates, then its trait's.
  if (auto* own = FastCast<const TypeRef::ITypeContext>(traitMethod_)) return own->TryGetTypeArgument(ctx, name, callSite, mask);
  // The method's own templates come before the trait's, so a method template T hides a trait
  // template T. Local type aliases are skipped even when their name matches.
  for (const auto& alias : traitMethod_->TypeArguments()) {
    auto* typed = FastCast<const TypeRef::TypeAliasRef::TypeRef>(alias.get());
    if ((typed && !typed->IsTemplate()) || !alias->Name().Equals(name)) continue;
    // The mask names the template itself, not a bound type; binding is left to the call site.
    mask = ctx.AddToContextMask(std::make_shared<const ControlFlow::TypeRef::TemplateArgumentTypeRef>(alias->Name()));
    return true;
  }
  return traitType_->TryGetTypeArgument(ctx, name, callSite, mask);
}

// ---- the call site of a bound trait use ----

const TypeRef::ICallSiteContext2* AliasedMethodNode::TraitMemberCallContext::inner2() const {
  return FastCast<const TypeRef::ICallSiteContext2>(inner_);
}

TypeRefMask AliasedMethodNode::TraitMemberCallContext::GetCallingTypeRef(TypeRef::TypeRefContext& target,
                                                                         std::span<const TypeRefMask> typeArguments) const {
  // With no call site to ask, nothing is known about the caller, hence any type.
  return inner_ ? inner_->GetCallingTypeRef(target, typeArguments) : TypeRefMask::AnyType();
}

bool AliasedMethodNode::TraitMemberCallContext::TryBindTemplateType(const Syntax::Name& name, TypeRef::TypeRefContext& target,
                                                                    TypeRefMask& mask) const {
  bool bound = false;
  ForEachTemplate(TraitType(), [&](const TypeRef::TypeAliasRef& alias, size_t position) {
    if (!alias.Name().Equals(name)) return true;
    // A use may give fewer arguments than the trait has templates. With templates T and U and the
    // use "Tr<Foo>", T at 0 is bound to Foo, while U at 1 is out of range and is left to the
    // wrapped call site.
    if (position < arguments_.size()) {
      // A mask's bits index the types of its own context. The argument can be copied as it is only
      // when the target is that same context; otherwise its types have to be added to the target,
      // or the bits would point at unrelated types.
      mask = &target == &argumentsContext_ ? arguments_[position] : target.AddToContext(argumentsContext_, arguments_[position], 0);
      bound = true;
    }
    return false;
  });
  if (bound) return true;
  if (inner_) return inner_->TryBindTemplateType(name, target, mask);
  // A failed lookup leaves an empty mask, so the caller never reads a stale one.
  mask = TypeRefMask(0);
  return false;
}

}  // namespace Quillon::PHP::Nodes::Library
