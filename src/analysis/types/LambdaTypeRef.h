#pragma once
// The type of a callable with a known signature: a closure, a first-class callable
// or a PHPDoc callable(int $x): string. Immutable; its masks belong to Context.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/types/TypeRefs.h"
#include "model/contracts/Nodes.h"

namespace Quillon::PHP::Syntax::Ast {
class LambdaFunctionExpr;
}
namespace Quillon::PHP::ControlFlow {
class IRoutine;
}

namespace Quillon::PHP::ControlFlow::TypeRef {

namespace Detail {
// A callable type is a type reference and a function symbol, and both contracts name
// an operation TypeArguments (the masks of generic arguments, the template parameters
// of a declaration). Each side answers through a name of its own.
class LambdaTypeArgumentMasks : public TypeRefBase {
 public:
  std::span<const TypeRefMask> TypeArguments() const final { return {}; }
};
class LambdaTemplateParameters : public virtual PHP::Nodes::IFunctionNode {
 public:
  PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const final { return {}; }
};
}  // namespace Detail

class LambdaTypeRef final : public Detail::LambdaTypeArgumentMasks,
                            public Detail::LambdaTemplateParameters,
                            public virtual PHP::Nodes::TypeRef::ICallableTypeRef {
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

 private:
  PHP::Nodes::TypeHintValue HintOf(TypeRefMask mask, PHP::Nodes::TypeSources sources) const;

 public:
  // A first parameter named "this" gives the $this type and leaves the list; a return
  // type of 0 is kept as -1.
  static std::shared_ptr<const LambdaTypeRef> Create(const TypeRefContext* context, TypeRefMask returnType, TypeRefMask thisType,
                                                     std::span<const ParameterDescription> parameters);
  // The type of f(...): the parameters of the symbol, their types at the call site.
  static std::shared_ptr<const LambdaTypeRef> CreateCallableConvert(TypeRefContext& context, TypeRefMask returnType,
                                                                    const PHP::Nodes::Tables::ITableFunction& function,
                                                                    const PHP::Nodes::TypeRef::ICallSiteContext* callSite);
  // A closure's parameters typed by its doc comment's param tags, else by their hints.
  static std::shared_ptr<const LambdaTypeRef> FromLambdaExpression(TypeRefContext& context, const IRoutine* routine,
                                                                   TypeRefMask returnType,
                                                                   const Syntax::Ast::LambdaFunctionExpr& closure);

  const TypeRefContext* Context() const { return context_; }
  const std::vector<ParameterInfo>& Parameters() const { return *parameters_; }
  // Copies share the array when no parameter type changes.
  const std::shared_ptr<const std::vector<ParameterInfo>>& SharedParameters() const { return parameters_; }
  TypeRefMask ThisType() const { return thisType_; }
  TypeRefMask ReturnType() const { return returnType_; }

  ParameterInfo GetParameterOrDefault(int32_t index) const;
  // Beyond the last parameter, the type of a variadic last one; else -1.
  TypeRefMask GetParameterType(int32_t index) const;

  // ---- the function symbol ----
  std::u16string_view Name() const override { return u"Closure"; }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  PHP::Nodes::NodeKind Kind() const override { return PHP::Nodes::NodeKind::Function; }
  // The return type copied into the asking context.
  TypeRefMask GetReturnType(TypeRefContext& context, const PHP::Nodes::TypeRef::ICallSiteContext* callSite,
                            PHP::Nodes::AnalysisContext& analysis) const override;
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return returnsByRef_; }
  PHP::Nodes::Tables::NoReturnFlags NoReturnFlags() const override { return PHP::Nodes::Tables::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return static_cast<int32_t>(parameters_->size()); }
  // Leading parameters without a default that are not variadic.
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  // The parameter's type copied into another context.
  TypeRefMask GetExpectedParamType(TypeRefContext& context, int32_t index,
                                   const PHP::Nodes::TypeRef::ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t index) const override { return (GetParameterOrDefault(index).Flags & ParameterInfo::ByRef) != 0; }
  bool IsParamVariadic(int32_t index) const override {
    return (GetParameterOrDefault(index).Flags & ParameterInfo::Variadic) != 0;
  }
  // The type as text; empty without sources, or for a void or mixed type.
  PHP::Nodes::TypeHintValue GetReturnType(PHP::Nodes::TypeSources sources) const override;
  std::optional<std::u16string> ReturnSummary() const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterName(int32_t index) const override;
  PHP::Nodes::TypeHintValue GetParameterType(int32_t index, PHP::Nodes::TypeSources sources) const override;
  std::optional<std::u16string> GetParameterSummary(int32_t) const override { return std::nullopt; }
  // "" when the parameter has a default, else none.
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override;
  bool GetParameterAttributes(int32_t, std::vector<const Syntax::Ast::AttributeElement*>&) const override { return false; }

  // ---- the type reference ----
  Syntax::QualifiedName QualifiedName() const override;
  bool IsObject() const override { return true; }
  bool IsLambda() const override { return true; }
  TypeRefMask LambdaReturnType() const override { return returnType_; }
  using Detail::LambdaTypeArgumentMasks::TypeArguments;
  TypeRefTypeCode TypeCode() const override { return TypeRefTypeCode::Callable; }
  TypeRefPtr Transfer(const TypeRefPtr& self, const TypeRefContext& source, TypeRefContext& target, int32_t depth) const override;
  // Same return and $this types and pairwise equal parameters; the context takes no part.
  bool Equals(const ITypeRef& other) const override;
  int32_t GetHashCode() const override { return returnType_.GetHashCode() ^ 0x777; }
  // Any array is accepted too: [$object, 'method'] is callable.
  bool IsAssignableFrom(TypeRefContext& context, TypeRefMask source, const Syntax::Ast::LangElement* expression,
                        Helpers::ClassRefGraph* graph, PHP::Nodes::TypeRef::TemplateBindingsSlot& bindings) const override;

 private:
  const TypeRefContext* context_;
  std::shared_ptr<const std::vector<ParameterInfo>> parameters_;
  bool returnsByRef_;
  TypeRefMask thisType_;
  TypeRefMask returnType_;

};

}  // namespace Quillon::PHP::ControlFlow::TypeRef
