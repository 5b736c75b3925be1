#pragma once
// Members Eloquent gives a model at run time: a property per attribute and
// per relationship-like method, its local scopes as static methods without
// the builder parameter, and a where-method per attribute. Also the mixins
// through which a model forwards to its query builders.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "model/common/LaravelFrameworkExtensions.h"
#include "model/common/TypeNodeExtension.h"
#include "model/library/AliasedMethodNode.h"
#include "model/project/BaseNode.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Ast {
class TypeNode;
}
namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
class ClassRefNode;
}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers

namespace Quillon::PHP::Nodes::Common {

using TypeRef::TypeRefMask;

class TypeNodeEloquentExtension final : public TypeNodeExtension {
 public:
  TypeNodeEloquentExtension(const BaseNode* node, std::weak_ptr<const Tables::ITables> tables, std::unique_ptr<TypeNodeExtension> next);
  ~TypeNodeEloquentExtension() override;
  // A class with a base class, or a trait, in App\Models or below.
  static bool CreateIfAppliable(const Ast::TypeNode& node, std::unique_ptr<TypeNodeExtension>& head);
  static bool CreateIfAppliable(const BaseNode& node, const std::shared_ptr<const Tables::ITables>& tables,
                                std::unique_ptr<TypeNodeExtension>& head);
  // The methods the type itself declares.
  static std::vector<std::shared_ptr<const IMethodNode>> DeclaredMethods(const BaseNode* node);

  bool IsEloquentModel() const;
  MethodList GetMethods(int32_t flags) const override;
  FieldList GetFields(int32_t flags) const override;

 private:
  // One immutable record, so no reader pairs a version with another list.
  struct MethodCache {
    MethodList Methods;
    std::vector<std::u16string> DeclaredNames;
    std::vector<std::u16string> AttributeNames;
    int32_t Version = 0;
  };

  const BaseNode* node_;
  std::weak_ptr<const Tables::ITables> tables_;
  mutable Platform::AtomicSharedPtr<const MethodCache> cache_;
};

// An attribute or relationship property of a model.
class EloquentModelFieldNode final : public virtual IFieldNode, public virtual INodeWithSpan {
 public:
  EloquentModelFieldNode(std::u16string name, std::shared_ptr<const Tables::ITableFunction> method,
                         std::optional<std::u16string> typeText, Syntax::QualifiedName memberOf);
  std::u16string_view Name() const override { return name_.Value(); }
  std::optional<std::u16string> Summary() const override { return std::nullopt; }
  NodeKind Kind() const override { return NodeKind::Field; }
  std::optional<std::u16string> VariableKeyword() const override { return u"model"; }
  std::optional<std::u16string> InitialValue() const override { return std::nullopt; }
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::None; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override { return memberOf_; }
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  // The attribute's type, or null-able class; the related model of a relationship method.
  TypeRefMask GetExpectedType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* access, int32_t flags) const override;
  const std::shared_ptr<const Tables::ITableFunction>& Method() const { return method_; }

 private:
  Syntax::Name name_;
  std::shared_ptr<const Tables::ITableFunction> method_;
  std::optional<std::u16string> typeText_;
  Syntax::QualifiedName memberOf_;
};

// A local scope as the model offers it: static, without "scope" and without
// the builder parameter, returning the builder of the declaring model.
class EloquentScopeMethodNode final : public Library::AliasedMethodNode {
 public:
  EloquentScopeMethodNode(std::shared_ptr<const IMethodNode> method, const BaseNode* owner);
  static bool IsScopeMethod(const IMethodNode* method);
  static std::u16string AsLocalScopeName(std::u16string_view name);

  using IFunctionNode::GetReturnType;
  TypeHintValue GetReturnType(TypeSources sources) const override;
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  int32_t ParamsCount() const override;
  int32_t RequiredParamsCount() const override;
  std::optional<std::u16string> GetParameterName(int32_t index) const override { return Target()->GetParameterName(index + 1); }
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override {
    return Target()->GetParameterType(index + 1, sources);
  }
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override { return Target()->GetParameterSummary(index + 1); }
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override { return Target()->GetParameterInitValue(index + 1); }
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    return Target()->GetParameterAttributes(index + 1, attributes);
  }
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index, const TypeRef::ICallSiteContext* callSite) const override {
    return Target()->GetExpectedParamType(ctx, index + 1, callSite);
  }
  bool IsParamByRef(int32_t index) const override { return Target()->IsParamByRef(index + 1); }
  bool IsParamVariadic(int32_t index) const override { return Target()->IsParamVariadic(index + 1); }
};

// where + the attribute in camel case, with one parameter "value".
class EloquentWhereMethodNode final : public BaseNode, public virtual IMethodNode {
 public:
  // The attribute's type is not used: a where-method takes any value.
  EloquentWhereMethodNode(std::u16string_view attributeName, std::u16string_view attributeType, const BaseNode* model);

  std::u16string_view Name() const override { return name_.Value(); }
  bool TryGetSummary(std::u16string& summary) const override {
    summary.clear();
    return false;
  }
  NodeKind Kind() const override { return NodeKind::Method; }
  Syntax::QualifiedName QualifiedName() const override { return Syntax::QualifiedName(name_, {}, false); }
  Syntax::PhpMemberAttributes MemberAttributes() const override { return Syntax::PhpMemberAttributes::None; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override;
  using IFunctionNode::GetReturnType;
  TypeHintValue GetReturnType(TypeSources sources) const override;
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  std::optional<std::u16string> ReturnSummary() const override { return std::nullopt; }
  bool ReturnsStatic() const override { return true; }
  bool ReturnsByRef() const override { return false; }
  Tables::NoReturnFlags NoReturnFlags() const override { return Tables::NoReturnFlags::None; }
  int32_t ParamsCount() const override { return 1; }
  int32_t RequiredParamsCount() const override { return 1; }
  std::optional<std::u16string> GetParameterName(int32_t index) const override {
    return index == 0 ? std::optional<std::u16string>(u"value") : std::nullopt;
  }
  TypeHintValue GetParameterType(int32_t, TypeSources) const override { return {}; }
  std::optional<std::u16string> GetParameterSummary(int32_t) const override { return std::nullopt; }
  std::optional<std::u16string> GetParameterInitValue(int32_t) const override { return std::nullopt; }
  bool GetParameterAttributes(int32_t, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    attributes.clear();
    return false;
  }
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override {
    index = name == u"value" ? 0 : -1;
    return index == 0;
  }
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext&, int32_t, const TypeRef::ICallSiteContext*) const override {
    return TypeRefMask::AnyType();
  }
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }

 private:
  Syntax::Name name_;
};

struct TypeNodeMixins {
  // The classes Eloquent's model and builder forward to, with the flags the
  // member resolution reads; asked before the type's @mixin tags.
  // Whether a type of that name has mixins of the well-known kind.
  static bool HasWellKnownMixins(const Syntax::QualifiedName& typeName);
  static void CollectWellKnownMixins(const Syntax::QualifiedName& typeName, std::vector<ControlFlow::Nodes::MixinClassRefNode>& list,
                                     ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                                     ControlFlow::TypeRef::Helpers::ClassRefNode* callSite,
                                     ControlFlow::TypeRef::Helpers::ClassRefNode* resolving);
  // Appends the classes of one mixin type text read in `owner`, each bound
  // with its type arguments, with `flags`. The context is made on first use.
  static void CollectMixinsOfText(std::u16string_view text, const Syntax::NamingContext* naming, const TypeRef::ITypeContext* owner,
                                  int32_t flags, std::unique_ptr<ControlFlow::TypeRef::TypeRefContext>& ctx,
                                  std::vector<ControlFlow::Nodes::MixinClassRefNode>& list,
                                  ControlFlow::TypeRef::Helpers::ClassRefGraph& graph, ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                                  ControlFlow::TypeRef::Helpers::ClassRefNode* origin);
};

}  // namespace Quillon::PHP::Nodes::Common
