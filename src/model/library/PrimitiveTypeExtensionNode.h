/*
 * Two adapters implement the node interfaces by forwarding to the node they hold, changing just
 * the answers that differ when a static method is called on a value. Callers count parameters from
 * the first one after the receiver; index-taking members add one before they forward, while the
 * counts and the name lookup subtract one. The type adapter exposes methods but no fields,
 * constants or interfaces. Neither adapter changes its target after construction.
 */
#pragma once
// A class whose static methods a primitive type offers as its own (a library
// that aliases "string" to a class): a static method whose first parameter
// receives the value is seen as a method without that parameter.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/contracts/Nodes.h"

namespace Quillon::PHP::Nodes::Library {

using TypeRef::TypeRefMask;

// A member that takes a parameter index must pass it through Shift before forwarding, or it would
// describe the parameter before the one asked for. Members that don't concern parameters forward
// unchanged, apart from the attributes, where Static is removed.
class ExtensionMethodNode final : public virtual IMethodNode, public virtual IAliasedNode {
 public:
  // A null method is an error.
  explicit ExtensionMethodNode(std::shared_ptr<const IMethodNode> method);
  // Gives the real static method, so code that needs the declaration can get past the wrapper.
  NodePtr AliasTarget() const override { return method_; }
  // "(extension) " and the header without the receiver.
  std::u16string ToString() const;

  // The returned view comes from the wrapped method, which method_ keeps alive for as long as this
  // wrapper exists.
  std::u16string_view Name() const override { return method_->Name(); }
  std::optional<std::u16string> Summary() const override { return method_->Summary(); }
  NodeKind Kind() const override { return method_->Kind(); }
  Syntax::QualifiedName QualifiedName() const override { return method_->QualifiedName(); }
  Syntax::PhpMemberAttributes MemberAttributes() const override;
  Syntax::Name MemberName() const override { return method_->MemberName(); }
  // Still names the class that declares the static method, not the primitive type the method is
  // offered on.
  Syntax::QualifiedName MemberOf() const override { return method_->MemberOf(); }

  using IFunctionNode::GetReturnType;
  // Leaving out the receiver changes the parameters and not the result, so both return type
  // overloads forward as they are.
  TypeHintValue GetReturnType(TypeSources sources) const override { return method_->GetReturnType(sources); }
  std::optional<std::u16string> ReturnSummary() const override { return method_->ReturnSummary(); }
  // For a wrapped method (value, start, length), index 0 becomes 1 and yields "start". A negative
  // index stays as it is, since -1 plus one would wrongly select the receiver.
  std::optional<std::u16string> GetParameterName(int32_t index) const override { return method_->GetParameterName(Shift(index)); }
  TypeHintValue GetParameterType(int32_t index, TypeSources sources) const override {
    return method_->GetParameterType(Shift(index), sources);
  }
  std::optional<std::u16string> GetParameterSummary(int32_t index) const override { return method_->GetParameterSummary(Shift(index)); }
  std::optional<std::u16string> GetParameterInitValue(int32_t index) const override {
    return method_->GetParameterInitValue(Shift(index));
  }
  bool GetParameterAttributes(int32_t index, std::vector<const Syntax::Ast::AttributeElement*>& attributes) const override {
    return method_->GetParameterAttributes(Shift(index), attributes);
  }
  TypeRefMask GetReturnType(TypeRef::TypeRefContext& ctx, const TypeRef::ICallSiteContext* callSite,
                            AnalysisContext& analysis) const override {
    // The call site is handed on untouched; no receiver argument is added to it here.
    return method_->GetReturnType(ctx, callSite, analysis);
  }
  bool ReturnsStatic() const override { return method_->ReturnsStatic(); }
  bool ReturnsByRef() const override { return method_->ReturnsByRef(); }
  Tables::NoReturnFlags NoReturnFlags() const override { return method_->NoReturnFlags(); }
  int32_t ParamsCount() const override;
  int32_t RequiredParamsCount() const override;
  bool TryGetParamByName(std::u16string_view name, int32_t& index) const override;
  TypeRefMask GetExpectedParamType(TypeRef::TypeRefContext& ctx, int32_t index, const TypeRef::ICallSiteContext* callSite) const override {
    // The index is shifted but the call site is not, so the wrapped method gets an index in its
    // own numbering along with the caller's original call site.
    return method_->GetExpectedParamType(ctx, Shift(index), callSite);
  }
  bool IsParamByRef(int32_t index) const override { return method_->IsParamByRef(Shift(index)); }
  // Shifted like the others: when the variadic parameter is at 2 in the wrapped method, it is
  // index 1 here.
  bool IsParamVariadic(int32_t index) const override { return method_->IsParamVariadic(Shift(index)); }
  TypeRef::TypeAliasRefs TypeArguments() const override { return method_->TypeArguments(); }

 private:
  // The receiver is the first parameter.
  static int32_t Shift(int32_t index) { return index < 0 ? index : index + 1; }
  // Never null after construction. Shared ownership lets the wrapper outlive the type node it was
  // obtained from.
  std::shared_ptr<const IMethodNode> method_;
};

// Identity, naming and class flags come from the wrapped type, while the member lists are narrowed
// to what a primitive value can use. Method wrappers are built per request and not cached.
class PrimitiveTypeExtensionNode final : public virtual ITypeNode, public virtual IAliasedNode {
 public:
  // A null type is an error.
  explicit PrimitiveTypeExtensionNode(std::shared_ptr<const ITypeNode> type);
  // A type node wrapped, the types of a merged node each wrapped and merged
  // again; none for anything else.
  static std::shared_ptr<const Tables::ITableType> CreateFrom(const std::shared_ptr<const Tables::ITableType>& node);
  // Leads back to the wrapped class, whose own fields, constants and interfaces remain reachable
  // there.
  NodePtr AliasTarget() const override { return type_; }
  std::u16string ToString() const;

  std::u16string_view Name() const override { return type_->Name(); }
  std::optional<std::u16string> Summary() const override { return type_->Summary(); }
  // Type | Keyword | IsInternal.
  NodeKind Kind() const override { return static_cast<NodeKind>(2320); }
  // This is the name of the class, not of the primitive, and ToString prints it after its prefix.
  Syntax::QualifiedName QualifiedName() const override { return type_->QualifiedName(); }
  TypeRef::TypeAliasRefs TypeArguments() const override { return type_->TypeArguments(); }
  bool IsClass() const override { return type_->IsClass(); }
  bool IsFinal() const override { return type_->IsFinal(); }
  bool IsInterface() const override { return type_->IsInterface(); }
  bool IsEnum() const override { return type_->IsEnum(); }
  bool IsTrait() const override { return type_->IsTrait(); }
  bool IsAbstract() const override { return type_->IsAbstract(); }
  bool IsAnonymous() const override { return type_->IsAnonymous(); }
  TypeRef::QualifiedNameSpec BaseClassName() const override { return type_->BaseClassName(); }
  // Empty although BaseClassName still forwards, so the interfaces of the class are not presented
  // as interfaces of the primitive.
  std::vector<TypeRef::QualifiedNameSpec> Implements() const override { return {}; }
  // Static methods that have a receiver parameter.
  std::vector<std::shared_ptr<const IMethodNode>> Methods() const override;
  // Fields and Constants agree with GetField and GetConstant, which find nothing for any name;
  // keep listing and lookup in step when changing either.
  std::vector<std::shared_ptr<const IFieldNode>> Fields() const override { return {}; }
  std::vector<std::shared_ptr<const IConstantNode>> Constants() const override { return {}; }
  std::shared_ptr<const Tables::ITableFunction> GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::Name&) const override { return nullptr; }
  std::shared_ptr<const Tables::ITableVar> GetField(const Syntax::Name&) const override { return nullptr; }
  // Self and parent resolve to what the wrapped class gives, not to the primitive type.
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override { return type_->GetSelfTypeRef(ctx); }
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override { return type_->GetParentTypeRef(ctx); }
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override {
    return type_->TryGetTypeArgument(ctx, name, callSite, mask);
  }

 private:
  // Never null, as the constructor throws on null; the members above dereference it without a
  // test.
  std::shared_ptr<const ITypeNode> type_;
};

}  // namespace Quillon::PHP::Nodes::Library
