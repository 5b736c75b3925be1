#include "analysis/types/LambdaTypeRef.h"

#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace {

const std::shared_ptr<const std::vector<LambdaTypeRef::ParameterInfo>>& NoParameters() {
  static const Platform::NoDestructor<std::shared_ptr<const std::vector<LambdaTypeRef::ParameterInfo>>> empty{
      std::make_shared<const std::vector<LambdaTypeRef::ParameterInfo>>()};
  return empty.Get();
}

bool IsVoidOrMixed(TypeRefMask mask) { return mask.IsVoid() || mask.IsAnyType(); }

}  // namespace

LambdaTypeRef::LambdaTypeRef(const TypeRefContext* context, std::shared_ptr<const std::vector<ParameterInfo>> parameters,
                             bool returnsByRef, TypeRefMask thisType, TypeRefMask returnType)
    : context_(context),
      parameters_(parameters && !parameters->empty() ? std::move(parameters) : NoParameters()),
      returnsByRef_(returnsByRef),
      thisType_(thisType),
      returnType_(returnType) {}

std::shared_ptr<const LambdaTypeRef> LambdaTypeRef::Create(const TypeRefContext* context, TypeRefMask returnType,
                                                           TypeRefMask thisType, std::span<const ParameterDescription> parameters) {
  std::vector<ParameterInfo> list;
  list.reserve(parameters.size());
  for (size_t i = 0; i < parameters.size(); ++i) {
    const ParameterDescription& p = parameters[i];
    if (p.Name == u"this") {
      if (i == 0) {
        thisType = p.Type;
        continue;
      }
      if (IsVoidOrMixed(thisType)) thisType = p.Type;
    }
    list.push_back(ParameterInfo{static_cast<uint8_t>(p.Flags & (ParameterInfo::ByRef | ParameterInfo::Variadic)), p.HasDefault,
                                 p.Name, p.Type});
  }
  if (returnType.Mask() == 0) returnType = TypeRefMask::AnyType();
  return std::make_shared<const LambdaTypeRef>(context, std::make_shared<const std::vector<ParameterInfo>>(std::move(list)), false,
                                               thisType, returnType);
}

Syntax::QualifiedName LambdaTypeRef::QualifiedName() const { return NameUtils::SpecialNames::Closure(); }

LambdaTypeRef::ParameterInfo LambdaTypeRef::GetParameterOrDefault(int32_t index) const {
  if (index >= 0 && index < ParamsCount()) return (*parameters_)[static_cast<size_t>(index)];
  return ParameterInfo{};
}

int32_t LambdaTypeRef::RequiredParamsCount() const {
  int32_t count = 0;
  for (const ParameterInfo& p : *parameters_) {
    if (p.HasDefault || (p.Flags & ParameterInfo::Variadic) != 0) break;
    ++count;
  }
  return count;
}

TypeRefMask LambdaTypeRef::GetParameterType(int32_t index) const {
  if (index < 0) return TypeRefMask::AnyType();
  if (index < ParamsCount()) return (*parameters_)[static_cast<size_t>(index)].ParamType;
  if (!parameters_->empty() && (parameters_->back().Flags & ParameterInfo::Variadic) != 0) return parameters_->back().ParamType;
  return TypeRefMask::AnyType();
}

bool LambdaTypeRef::TryGetParamByName(std::u16string_view name, int32_t& index) const {
  for (size_t i = 0; i < parameters_->size(); ++i)
    if ((*parameters_)[i].ParamName == name) {
      index = static_cast<int32_t>(i);
      return true;
    }
  index = -1;
  return false;
}

TypeRefMask LambdaTypeRef::GetExpectedParamType(TypeRefContext& context, int32_t index) const {
  const TypeRefMask mask = GetParameterType(index);
  if (!context_) return mask;
  return context.AddToContext(*context_, mask, 0);
}

const std::u16string* LambdaTypeRef::GetParameterInitValue(int32_t index) const {
  static const std::u16string empty;
  return GetParameterOrDefault(index).HasDefault ? &empty : nullptr;
}

TypeRefPtr LambdaTypeRef::Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target,
                                   int32_t depth) const {
  if (&source == &target) return self;
  if (IsVoidOrMixed(returnType_) && IsVoidOrMixed(thisType_) && parameters_->empty()) return self;
  const TypeRefMask returnType = target.AddToContext(source, returnType_, depth + 1);
  const TypeRefMask thisType = target.AddToContext(source, thisType_, depth + 1);
  std::shared_ptr<const std::vector<ParameterInfo>> parameters = parameters_;
  bool allUntyped = true;
  for (const ParameterInfo& p : *parameters_) allUntyped &= IsVoidOrMixed(p.ParamType);
  if (!allUntyped) {
    auto copied = std::make_shared<std::vector<ParameterInfo>>(*parameters_);
    for (ParameterInfo& p : *copied) p.ParamType = target.AddToContext(source, p.ParamType, 0);
    parameters = std::move(copied);
  }
  return std::make_shared<const LambdaTypeRef>(&target, std::move(parameters), returnsByRef_, thisType, returnType);
}

bool LambdaTypeRef::Equals(const ITypeRef& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LambdaTypeRef*>(&other);
  if (!o || o->returnType_ != returnType_ || o->thisType_ != thisType_) return false;
  if (o->parameters_ == parameters_) return true;
  if (o->parameters_->size() != parameters_->size()) return false;
  for (size_t i = 0; i < parameters_->size(); ++i) {
    const ParameterInfo &a = (*parameters_)[i], &b = (*o->parameters_)[i];
    if (a.ParamName != b.ParamName || a.Flags != b.Flags || a.ParamType != b.ParamType || a.HasDefault != b.HasDefault) return false;
  }
  return true;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef
