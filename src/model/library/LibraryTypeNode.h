#pragma once
// A class, interface, trait or enum read from a stub record: its members
// sorted once by name and searched with a binary search, the members its
// used traits bring in, template parameters and local type aliases, and its
// PHP pseudo-code.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/flow/ClassWithMixins.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/common/TypeNodeExtension.h"
#include "model/contracts/Nodes.h"
#include "model/library/BaseLibraryNode.h"
#include "model/library/LibraryConstantNodes.h"
#include "model/library/LibraryFunctionNodes.h"
#include "model/library/LibraryNode.h"
#include "model/project/TraitHelpers.h"

namespace Quillon::PHP::Syntax::Ast {
class TraitsUse;
}

namespace Quillon::PHP::Nodes::Library {

class LibraryTypeNode final : public BaseLibraryNode,
                              public virtual ITypeNode,
                              public virtual ITypeNodeEx,
                              public virtual Tables::ITableTypeWithTraits,
                              public virtual Tables::ITableTypeWithFacade,
                              public virtual ControlFlow::Nodes::IClassWithMixins,
                              public virtual INodeWithPHPAttributes,
                              public virtual ITraitUsesSource {
 public:
  // Which members GetMethods and the like collect.
  enum MemberFlags : int32_t { Own = 1, DocComment = 2, Traits = 4, Extensions = 8, All = 15 };

  LibraryTypeNode(const Manual::Model::Type& record, const BaseNode* owner);
  ~LibraryTypeNode() override;

  std::u16string_view Name() const override { return name_.Name().Value(); }
  NodeKind Kind() const override { return NodeKind::Type; }
  // "Library: " and the type's header.
  std::u16string ToString() const;

  Syntax::QualifiedName QualifiedName() const override { return name_; }
  TypeRef::TypeAliasRefs TypeArguments() const override { return typeArguments_; }
  bool IsClass() const override;
  bool IsInterface() const override { return Has(Syntax::PhpMemberAttributes::Interface); }
  bool IsEnum() const override { return Has(Syntax::PhpMemberAttributes::Enum); }
  bool IsTrait() const override { return Has(Syntax::PhpMemberAttributes::Trait); }
  bool IsFinal() const override { return Has(Syntax::PhpMemberAttributes::Final); }
  bool IsAbstract() const override { return Has(Syntax::PhpMemberAttributes::Abstract); }
  bool IsAnonymous() const override { return false; }
  Syntax::PhpMemberAttributes MemberAttributes() const { return attributes_; }
  TypeRef::QualifiedNameSpec BaseClassName() const override { return baseClass_; }
  std::vector<TypeRef::QualifiedNameSpec> Implements() const override { return implements_; }

  std::shared_ptr<const Tables::ITableFunction> GetMethod(const Syntax::Name& name, Tables::VisitedTypes* visited) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::Name& name) const override;
  std::shared_ptr<const Tables::ITableVar> GetField(const Syntax::Name& name) const override;
  std::vector<std::shared_ptr<const IMethodNode>> GetMethods(Tables::VisitedTypes* visited, int32_t flags) const;
  std::vector<std::shared_ptr<const IFieldNode>> GetFields(Tables::VisitedTypes* visited, int32_t flags) const;
  std::vector<std::shared_ptr<const IConstantNode>> GetConstants(Tables::VisitedTypes* visited, int32_t flags) const;
  std::vector<std::shared_ptr<const IMethodNode>> GetMethods(Tables::VisitedTypes* visited, MemberSources sources) const override {
    return GetMethods(visited, static_cast<int32_t>(sources));
  }
  std::vector<std::shared_ptr<const IFieldNode>> GetFields(Tables::VisitedTypes* visited, MemberSources sources) const override {
    return GetFields(visited, static_cast<int32_t>(sources));
  }
  std::vector<std::shared_ptr<const IConstantNode>> GetConstants(Tables::VisitedTypes* visited, MemberSources sources) const override {
    return GetConstants(visited, static_cast<int32_t>(sources));
  }
  std::vector<std::shared_ptr<const IMethodNode>> Methods() const override { return GetMethods(nullptr, All); }
  std::vector<std::shared_ptr<const IFieldNode>> Fields() const override { return GetFields(nullptr, All); }
  std::vector<std::shared_ptr<const IConstantNode>> Constants() const override { return GetConstants(nullptr, All); }

  // The parsed trait uses (empty when the type uses none); the elements live
  // as long as this node.
  std::span<Syntax::Ast::TraitsUse* const> TraitUses() const;
  const Helpers::TraitHelpers::UseTableSlot& TraitUseTable() const { return traitUseTable_; }
  std::vector<Syntax::QualifiedName> UsedTraitNames() const override;
  const std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>>& TypeAliases() const { return typeAliases_; }
  const std::u16string& MixinsText() const { return mixins_; }
  const Library::LibraryNode* OwningLibrary() const { return library_; }
  // The members PHP or a framework gives the type (enum, facade, Eloquent
  // model); null when none applies.
  const Common::TypeNodeExtension* ExtensionChain() const { return extensions_.get(); }

  // The well-known mixins of the type, then those of its @mixin text.
  void CollectMixins(std::vector<ControlFlow::Nodes::MixinClassRefNode>& list, ControlFlow::TypeRef::Helpers::ClassRefGraph& graph,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* reached,
                     ControlFlow::TypeRef::Helpers::ClassRefNode* origin) const override;
  bool MayHaveMixins() const override;
  bool TryGetFacadeAccessor(std::u16string& accessor, Syntax::QualifiedName& className) const override;
  std::vector<const Syntax::Ast::AttributeElement*> PHPAttributes() const override;

  TypeRefMask GetSelfTypeRef(TypeRef::TypeRefContext& ctx) const override;
  TypeRefMask GetParentTypeRef(TypeRef::TypeRefContext& ctx) const override;
  bool TryGetTypeArgument(TypeRef::TypeRefContext& ctx, const Syntax::Name& name, const TypeRef::ICallSiteContext* callSite,
                          TypeRefMask& mask) const override;

  void GenerateCode(std::vector<std::u16string>& lines, const BaseLibraryNode* target, int32_t& lineIndex) const override;

 private:
  bool Has(Syntax::PhpMemberAttributes flag) const {
    return (static_cast<uint16_t>(attributes_) & static_cast<uint16_t>(flag)) != 0;
  }
  template <class T>
  std::shared_ptr<const T> Share(const T* node) const;

  Syntax::PhpMemberAttributes attributes_;
  // One bit per method name (of its hash): a name the type does not declare
  // is mostly told without reading the keys.
  uint64_t methodFilter_ = 0;
  static uint64_t MethodFilterBit(int32_t hash) { return uint64_t(1) << ((static_cast<uint32_t>(hash) * 0x9E3779B1u) >> 26); }
  // Sorted by name: methods ignoring case, properties and constants exactly.
  std::vector<std::unique_ptr<LibraryMethodNode>> methods_;
  // The methods by the case-insensitive hash of their names (equal names
  // stay together, in name order): a look-up compares integers in one small
  // array and reads one name, not a node and its name per probe.
  struct MethodKey {
    int32_t Hash;
    Syntax::Name Name;
    const LibraryMethodNode* Node;
  };
  std::vector<MethodKey> methodKeys_;
  std::vector<std::unique_ptr<LibraryFieldNode>> fields_;
  std::vector<std::unique_ptr<LibraryClassConstantNode>> constants_;
  std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>> typeArguments_;
  std::vector<std::shared_ptr<const TypeRef::TypeAliasRef>> typeAliases_;
  std::vector<TypeRef::QualifiedNameSpec> implements_;
  Syntax::QualifiedName name_;
  TypeRef::QualifiedNameSpec baseClass_;
  std::u16string mixins_;
  std::shared_ptr<const std::vector<Syntax::Ast::TraitsUse*>> traitUses_;
  Helpers::TraitHelpers::UseTableSlot traitUseTable_;
  Common::SerializableModelExtensions::AttributeGroups phpAttributes_;
  std::unique_ptr<Common::TypeNodeExtension> extensions_;
  // Found once: members are handed out as pointers that keep it alive.
  const Library::LibraryNode* library_ = nullptr;
};

}  // namespace Quillon::PHP::Nodes::Library
