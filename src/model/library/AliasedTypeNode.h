#pragma once
// A class seen under another name: a class alias of a library. Everything
// but the name is the class's own answer. A library that declares the class
// itself keeps the alias beside it with a plain pointer (a shared one would
// keep the library alive through its own node); an alias of a class found in
// other tables keeps that class alive.
#include <memory>

#include "analysis/flow/ClassWithMixins.h"
#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"

namespace Quillon::PHP::Nodes::Library {

using TypeRef::TypeRefMask;

class AliasedTypeNode final : public BaseLibraryNode,
                              public virtual IAliasedTypeNode,
                              public virtual ControlFlow::Nodes::IClassWithMixins {
 public:
  // A type of the library that owns this node.
  AliasedTypeNode(const ITypeNode* type, Syntax::QualifiedName alias, const BaseNode* owner);
  // A type of other tables; a null type is an error naming "node".
  AliasedTypeNode(std::shared_ptr<const ITypeNode> type, Syntax::QualifiedName alias, const BaseNode* owner);

  // The wrapped type, shared with what keeps it alive.
  std::shared_ptr<const ITypeNode> Type() const;
  NodePtr AliasTarget() const override { return Type(); }

  std::u16string_view Name() const override { return alias_.Name().Value(); }
  Syntax::QualifiedName QualifiedName() const override { return alias_; }
  int32_t GetHashCode() const;
  std::optional<std::u16string> Summary() const override { return type_->Summary(); }
  NodeKind Kind() const override { return type_->Kind(); }
  std::optional<std::u16string> F1HelpUrl() const override;
  std::shared_ptr<const INodeSpan> NodeSpan() const override;
  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;
  void CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const override;

  TypeRef::TypeAliasRefs TypeArguments() const override { return type_->TypeArguments(); }
  bool IsClass() const override { return type_->IsClass(); }
  bool IsFinal() const override { return type_->IsFinal(); }
  bool IsInterface() const override { return type_->IsInterface(); }
  bool IsEnum() const override { return type_->IsEnum(); }
  bool IsTrait() const override { return type_->IsTrait(); }
  bool IsAbstract() const override { return type_->IsAbstract(); }
  bool IsAnonymous() const override { return type_->IsAnonymous(); }
  TypeRef::QualifiedNameSpec BaseClassName() const override { return type_->BaseClassName(); }
  std::vector<TypeRef::QualifiedNameSpec> Implements() const override { return type_->Implements(); }
  std::vector<std::shared_ptr<const IMethodNode>> Methods() const override { return type_->Methods(); }
  std::vector<std::shared_ptr<const IFieldNode>> Fields() const override { return type_->Fields(); }
  std::vector<std::shared_ptr<const IConstantNode>> Constants() const override { return type_->Constants(); }
  std::shared_ptr<const Tables::ITableFunction> GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const override {
    return type_->GetMethod(name, visited);
  }
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::Name& name) const override {
    return type_->GetConstant(name);
  }
  std::shared_ptr<const Tables::ITableVar> GetField(const Syntax::Name& name) const override { return type_->GetField(name); }
  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override { return type_->GetSelfTypeRef(ctx); }
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override { return type_->GetParentTypeRef(ctx); }
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override {
    return type_->TryGetTypeArgument(ctx, name, callSite, mask);
  }

 private:
  const ITypeNode* type_;
  std::shared_ptr<const ITypeNode> keepAlive_;
  Syntax::QualifiedName alias_;
};

}  // namespace Quillon::PHP::Nodes::Library
