#pragma once
// The type of a callable with a known signature: a closure, a first-class callable
// or a PHPDoc callable(int $x): string. Immutable; its masks belong to Context.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/types/TypeRefs.h"

namespace Quillon::PHP::ControlFlow::TypeRef {

class LambdaTypeRef final : public TypeRefBase {
 public:
  struct ParameterInfo {
    enum : uint8_t { ByRef = 1, Variadic = 4 };
    uint8_t Flags = 0;
    bool HasDefault = false;
    std::u16string ParamName;  // without the $
    TypeRefMask ParamType = 0;
  };
  // What a factory describes of one parameter.
  struct ParameterDescription {
    std::u16string Name;
    uint8_t Flags = 0;
    bool HasDefault = false;
    TypeRefMask Type = 0;
  };

  LambdaTypeRef(const TypeRefContext* context, std::shared_ptr<const std::vector<ParameterInfo>> parameters, bool returnsByRef,
                TypeRefMask thisType, TypeRefMask returnType);

  // A first parameter named "this" gives the $this type and leaves the list; a return
  // type of 0 is kept as -1.
  static std::shared_ptr<const LambdaTypeRef> Create(const TypeRefContext* context, TypeRefMask returnType, TypeRefMask thisType,
                                                     std::span<const ParameterDescription> parameters);

  const TypeRefContext* Context() const { return context_; }
  const std::vector<ParameterInfo>& Parameters() const { return *parameters_; }
  // Copies share the array when no parameter type changes.
  const std::shared_ptr<const std::vector<ParameterInfo>>& SharedParameters() const { return parameters_; }
  bool ReturnsByRef() const { return returnsByRef_; }
  TypeRefMask ThisType() const { return thisType_; }
  TypeRefMask ReturnType() const { return returnType_; }

  ParameterInfo GetParameterOrDefault(int32_t index) const;
  int32_t ParamsCount() const { return static_cast<int32_t>(parameters_->size()); }
  // Leading parameters without a default that are not variadic.
  int32_t RequiredParamsCount() const;
  std::u16string GetParameterName(int32_t index) const { return GetParameterOrDefault(index).ParamName; }
  bool IsParamByRef(int32_t index) const { return (GetParameterOrDefault(index).Flags & ParameterInfo::ByRef) != 0; }
  bool IsParamVariadic(int32_t index) const { return (GetParameterOrDefault(index).Flags & ParameterInfo::Variadic) != 0; }
  // Beyond the last parameter, the type of a variadic last one; else -1.
  TypeRefMask GetParameterType(int32_t index) const;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const;
  // The parameter's type copied into another context.
  TypeRefMask GetExpectedParamType(TypeRefContext& context, int32_t index) const;
  // "" when the parameter has a default, else none.
  const std::u16string* GetParameterInitValue(int32_t index) const;

  Syntax::QualifiedName QualifiedName() const override;
  bool IsObject() const override { return true; }
  bool IsLambda() const override { return true; }
  TypeRefMask LambdaReturnType() const override { return returnType_; }
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::Callable; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  // Same return and $this types and pairwise equal parameters; the context takes no part.
  bool Equals(const ITypeRef& other) const override;
  int32_t GetHashCode() const override { return returnType_.GetHashCode() ^ 0x777; }

 private:
  const TypeRefContext* context_;
  std::shared_ptr<const std::vector<ParameterInfo>> parameters_;
  bool returnsByRef_;
  TypeRefMask thisType_;
  TypeRefMask returnType_;

};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
