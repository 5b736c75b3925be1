/*
 * Combines call-site contexts by delegation: the wrappers hold other contexts and pass each
 * question to one of them, or to the second when the first has no answer. The emptiness test and
 * the calling type's name belong to ICallSiteContext2, so they are reached by a cast, and a
 * context without that interface counts as not empty and nameless. The extension functions build a
 * wrapper just when it could change an answer, and otherwise return the context they were given.
 */
#include "model/contracts/CallSiteContexts.h"

#include "platform/Exceptions.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::TypeRef {

CallSiteContextWith::CallSiteContextWith(CallSiteContextPtr underlying, CallSiteContextPtr callingType,
                                         CallSiteContextPtr binding)
    : underlying_(std::move(underlying)), callingType_(std::move(callingType)), binding_(std::move(binding)) {
  // Tests the member because the parameter has been moved from. The other two may be null; their
  // questions then go to underlying_.
  if (!underlying_) throw Platform::ArgumentNullException("underlying");
}

TypeRefMask CallSiteContextWith::GetCallingTypeRef(TypeRefContext& target,
                                                   std::span<const TypeRefMask> typeArguments) const {
  return CallingSource().GetCallingTypeRef(target, typeArguments);
}

bool CallSiteContextWith::TryBindTemplateType(const Syntax::Name& name, TypeRefContext& target,
                                              TypeRefMask& mask) const {
  return BindingSource().TryBindTemplateType(name, target, mask);
}

bool CallSiteContextWith::IsEmptyBinding() const {
  // Asks the source of the bindings alone; an overriding calling type has no influence here.
  const auto* second = FastCast<const ICallSiteContext2>(&BindingSource());
  return second != nullptr && second->IsEmptyBinding();
}

std::optional<Syntax::QualifiedName> CallSiteContextWith::GetCallingTypeName() const {
  const auto* second = FastCast<const ICallSiteContext2>(&CallingSource());
  return second != nullptr ? second->GetCallingTypeName() : std::nullopt;
}

CallSiteContextWithFallback::CallSiteContextWithFallback(CallSiteContextPtr primary, CallSiteContextPtr fallback)
    : primary_(std::move(primary)), fallback_(std::move(fallback)) {
  if (!primary_) throw Platform::ArgumentNullException("primary");
  if (!fallback_) throw Platform::ArgumentNullException("fallback");
}

TypeRefMask CallSiteContextWithFallback::GetCallingTypeRef(TypeRefContext& target,
                                                           std::span<const TypeRefMask> typeArguments) const {
  // The fallback is not consulted for the type itself, although GetCallingTypeName below does turn
  // to it.
  return primary_->GetCallingTypeRef(target, typeArguments);
}

bool CallSiteContextWithFallback::TryBindTemplateType(const Syntax::Name& name, TypeRefContext& target,
                                                      TypeRefMask& mask) const {
  if (primary_->TryBindTemplateType(name, target, mask)) return true;
  // Overwrites whatever the primary's failed attempt left in mask.
  return fallback_->TryBindTemplateType(name, target, mask);
}

bool CallSiteContextWithFallback::IsEmptyBinding() const {
  const auto* primary = FastCast<const ICallSiteContext2>(primary_.get());
  const auto* fallback = FastCast<const ICallSiteContext2>(fallback_.get());
  // Both must report empty, since a binding from either one would be found by TryBindTemplateType.
  return primary != nullptr && fallback != nullptr && primary->IsEmptyBinding() && fallback->IsEmptyBinding();
}

std::optional<Syntax::QualifiedName> CallSiteContextWithFallback::GetCallingTypeName() const {
  if (const auto* primary = FastCast<const ICallSiteContext2>(primary_.get())) {
    if (auto name = primary->GetCallingTypeName()) return name;
  }
  if (const auto* fallback = FastCast<const ICallSiteContext2>(fallback_.get()))
    return fallback->GetCallingTypeName();
  return std::nullopt;
}

const std::shared_ptr<const EmptyCallSiteContext>& EmptyCallSiteContext::Instance() {
  static const std::shared_ptr<const EmptyCallSiteContext> instance = std::make_shared<EmptyCallSiteContext>();
  return instance;
}

CallSiteContextPtr CallSiteContextExtensions::With(const CallSiteContextPtr& context,
                                                   const CallSiteContextPtr& callingType,
                                                   const CallSiteContextPtr& binding) {
  // Contexts are compared by pointer. With(c, c, null) returns c, while With(c, t, null) builds a
  // wrapper that takes the calling type from t and the bindings from c. A null context together
  // with an override makes the constructor throw.
  const bool sameCalling = !callingType || callingType == context;
  const bool sameBinding = !binding || binding == context;
  if (sameCalling && sameBinding) return context;
  return std::make_shared<CallSiteContextWith>(context, callingType, binding);
}

CallSiteContextPtr CallSiteContextExtensions::WithBindingFallback(const CallSiteContextPtr& context,
                                                                  const CallSiteContextPtr& fallback) {
  if (!fallback || fallback == context) return context;
  // A fallback that does not implement ICallSiteContext2 cannot report that it is empty, so it is
  // wrapped.
  if (const auto* second = FastCast<const ICallSiteContext2>(fallback.get()); second && second->IsEmptyBinding())
    return context;
  return std::make_shared<CallSiteContextWithFallback>(context, fallback);
}

}  // namespace Quillon::PHP::Nodes::TypeRef
