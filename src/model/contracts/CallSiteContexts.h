#pragma once
// The call-site contexts of the model: one that overrides the calling type
// or the template bindings of another, one that falls back to a second
// context for bindings the first lacks, and the context of calls without a
// known receiver. Wrapping never wraps a context in itself, so wrapping
// again with the same arguments builds no chains.
#include <memory>
#include <optional>

#include "model/contracts/TypeContexts.h"

namespace Quillon::PHP::Nodes::TypeRef {

using CallSiteContextPtr = std::shared_ptr<const ICallSiteContext>;

class CallSiteContextWith final : public ICallSiteContext2 {
 public:
  // `underlying` is required (argument-null naming "underlying"); the two
  // others replace it for the calling type and for the bindings.
  CallSiteContextWith(CallSiteContextPtr underlying, CallSiteContextPtr callingType, CallSiteContextPtr binding);

  TypeRefMask GetCallingTypeRef(TypeRefContext& target, std::span<const TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& target, TypeRefMask& mask) const override;
  bool IsEmptyBinding() const override;
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override;

  const CallSiteContextPtr& Underlying() const { return underlying_; }
  // Equality is identity; the hash is that of the underlying context.
  size_t Hash() const { return std::hash<const ICallSiteContext*>()(underlying_.get()); }

 private:
  const ICallSiteContext& CallingSource() const { return callingType_ ? *callingType_ : *underlying_; }
  const ICallSiteContext& BindingSource() const { return binding_ ? *binding_ : *underlying_; }
  CallSiteContextPtr underlying_;
  CallSiteContextPtr callingType_;
  CallSiteContextPtr binding_;
};

class CallSiteContextWithFallback final : public ICallSiteContext2 {
 public:
  CallSiteContextWithFallback(CallSiteContextPtr primary, CallSiteContextPtr fallback);

  TypeRefMask GetCallingTypeRef(TypeRefContext& target, std::span<const TypeRefMask> typeArguments) const override;
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& target, TypeRefMask& mask) const override;
  bool IsEmptyBinding() const override;
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override;

 private:
  CallSiteContextPtr primary_;
  CallSiteContextPtr fallback_;
};

class EmptyCallSiteContext final : public ICallSiteContext2 {
 public:
  static const std::shared_ptr<const EmptyCallSiteContext>& Instance();

  TypeRefMask GetCallingTypeRef(TypeRefContext&, std::span<const TypeRefMask>) const override { return 0; }
  bool TryBindTemplateType(const Syntax::Name&, TypeRefContext&, TypeRefMask& mask) const override {
    mask = 0;
    return false;
  }
  bool IsEmptyBinding() const override { return true; }
  std::optional<Syntax::QualifiedName> GetCallingTypeName() const override { return std::nullopt; }
};

struct CallSiteContextExtensions {
  // `context` itself when neither override is given (or each is `context`),
  // else a CallSiteContextWith over the three.
  static CallSiteContextPtr With(const CallSiteContextPtr& context, const CallSiteContextPtr& callingType,
                                 const CallSiteContextPtr& binding);
  // `context` itself when the fallback is missing, is `context`, or binds
  // nothing; else a CallSiteContextWithFallback.
  static CallSiteContextPtr WithBindingFallback(const CallSiteContextPtr& context, const CallSiteContextPtr& fallback);
};

}  // namespace Quillon::PHP::Nodes::TypeRef
