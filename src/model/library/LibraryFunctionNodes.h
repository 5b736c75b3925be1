#pragma once
// Functions and methods read from a stub record: parameters with their
// documented and native types, the expected argument and return types, the
// documentation texts, and the one-line pseudo-code of the declaration.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/flow/FlowThroughBehavior.h"
#include "model/common/FlowTroughBehavior.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"

namespace Quillon::PHP::Nodes::Library {

using TypeRef::TypeRefMask;

class LibraryFunctionNodeBase : public BaseLibraryNode,
                                public virtual IFunctionNode,
                                public virtual INodeWithThrows,
                                public virtual INodeWithPHPAttributes,
                                public Common::IFlowContextNode,
                                public virtual TypeRef::ITypeContext {
 public:
  struct ParameterNode {
    enum : uint8_t { ByRef = 1, Variadic = 2 };
    std::u16string Name;
    // Documented type and native hint, normalized; empty when missing.
    std::u16string Type;
    std::u16string TypeHint;
    // The default as PHP source; none for a required parameter.
    std::optional<std::u16string> InitialValue;
    uint8_t Flags = 0;
    bool IsByRef() const { return (Flags & ByRef) != 0; }
    bool IsVariadic() const { return (Flags & Variadic) != 0; }
    // The documented type, else the native hint.
    const std::u16string& TypeText() const { return Type.empty() ? TypeHint : Type; }
  };

  // "?T" becomes "T|null"; handles that replaced resources keep "resource"
  // among their types so code written for both still checks.
  static std::optional<std::u16string> NormalizeTypeName(std::optional<std::u16string_view> text);

  const std::vector<ParameterNode>& Parameters() const { return parameters_; }
  const std::u16string& ReturnTypeText() const { return returnType_; }
  const std::u16string& ReturnTypeHintText() const { return returnTypeHint_; }

  // IFunctionNode
  using IFunctionNode::GetReturnType;
  TypeHintValue GetReturnType(TypeSources sources) const override;
  std::optional<std::u16string> ReturnSummary() const override;
  std::optional<std::u16string> GetParameterName(int32_t index) const override;
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override;
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override;
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override;
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override;

  // The "#[" annotations of the stub record; the "@" ones are the doc tags
  // the flow analysis reads (asserts, @global, self-out).
  std::vector<const Syntax::Ast::AttributeElement*> PHPAttributes() const override;
  Syntax::Ast::IDocEntry* Entries() const override { return annotations_ ? annotations_->Entries.get() : nullptr; }
  const Syntax::NamingContext* Naming() const override { return nullptr; }
  bool PostFlow(const ControlFlow::IRoutine& caller, TypeRef::TypeRefContext& context, const TypeRef::ICallSiteContext* callSite,
                std::vector<ControlFlow::PostFlowAssertion>& assertions) const override;

  // ITableFunction
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override;
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  Tables::NoReturnFlags NoReturnFlags() const override;
  int32_t ParamsCount() const override { return static_cast<int32_t>(parameters_.size()); }
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index,
                                   const TypeRef::ICallSiteContext* callSite) const override;
  bool IsParamByRef(int32_t index) const override;
  bool IsParamVariadic(int32_t index) const override;
  // Whether GetExpectedParamType at `index` depends on the context alone, so
  // that every call site in one context gets the same mask: the texts it
  // reads name keywords only.
  bool ExpectedParamTypeReadsContextOnly(int32_t index) const;
  TypeRef::TypeAliasRefs TypeArguments() const override { return typeArguments_; }

  Sequence<ThrownException> Exceptions() const override;

  // ITypeContext: a function knows no self or parent.
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext&) const override { return TypeRefMask::AnyType(); }
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext&) const override { return TypeRefMask::AnyType(); }
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;

  // "Library: " and the header with declared types and brackets.
  virtual std::u16string ToString() const;
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;

 protected:
  LibraryFunctionNodeBase(const BaseNode* owner) : BaseLibraryNode(owner) {}
  // Everything but the name, which the subclass reads first.
  void Read(const Manual::Model::Function& record);
  // Parameters without type text: none for functions.
  virtual TypeRefMask GetExpectedParamTypeFallback(TypeRef::TypeRefContext&, int32_t, const TypeRef::ICallSiteContext*) const {
    return TypeRefMask::AnyType();
  }

 private:
  // Only records with annotations have them.
  struct Annotations {
    std::shared_ptr<Syntax::Ast::IDocEntry> Entries;
    Common::SerializableModelExtensions::AttributeGroups Attributes;
    std::vector<std::pair<int32_t, Common::SerializableModelExtensions::AttributeGroups>> ParameterAttributes;
  };
  Annotations& EnsureAnnotations();

  std::unique_ptr<Annotations> annotations_;
  std::u16string returnType_;
  std::u16string returnTypeHint_;
  std::vector<ParameterNode> parameters_;
  std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>> typeArguments_;
};

class LibraryFunctionNode final : public LibraryFunctionNodeBase {
 public:
  LibraryFunctionNode(const Manual::Model::Function& record, const BaseNode* owner);
  // A built-in whose summary is a localized text, read when asked.
  LibraryFunctionNode(const Manual::Model::Function& record, const BaseNode* owner, std::function<std::u16string()> summary)
      : LibraryFunctionNode(record, owner) {
    if (summary) StoreSummaryGetter(std::move(summary));
  }
  std::u16string_view Name() const override { return name_.Name().Value(); }
  NodeKind Kind() const override { return NodeKind::Function; }
  Syntax::QualifiedName QualifiedName() const override { return name_; }

 private:
  Syntax::QualifiedName name_;
};

class LibraryMethodNode : public LibraryFunctionNodeBase, public virtual IMethodNode {
 public:
  // A PhpDocLibraryMethodNode for a record from a doc-comment tag.
  static std::unique_ptr<LibraryMethodNode> Create(const Manual::Model::Function& record, const BaseNode* owner);
  LibraryMethodNode(const Manual::Model::Function& record, const BaseNode* owner);

  std::u16string_view Name() const override { return name_.Value(); }
  NodeKind Kind() const override { return kind_; }
  Syntax::QualifiedName QualifiedName() const override;
  std::optional<std::u16string> Summary() const override;
  bool ReturnsStatic() const override { return ReturnTypeHintText() == u"static" || ReturnTypeText() == u"static"; }

  Syntax::PhpMemberAttributes MemberAttributes() const override { return attributes_; }
  Syntax::Name MemberName() const override { return name_; }
  Syntax::QualifiedName MemberOf() const override;

  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;

 protected:
  TypeRefMask GetExpectedParamTypeFallback(TypeRef::TypeRefContext& ctx, int32_t index,
                                           const TypeRef::ICallSiteContext* callSite) const override;

 private:
  const TypeRef::ITypeContext* DeclaringContext() const;

  Syntax::Name name_;
  NodeKind kind_ = NodeKind::Method;
  Syntax::PhpMemberAttributes attributes_ = Syntax::PhpMemberAttributes::None;
};

// A method the stub knows only from a doc-comment tag.
class PhpDocLibraryMethodNode final : public LibraryMethodNode {
 public:
  using LibraryMethodNode::LibraryMethodNode;
  std::u16string ToString() const override;
};

}  // namespace Quillon::PHP::Nodes::Library
