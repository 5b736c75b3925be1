#pragma once
// The by-name index of what one project's own files declare: functions,
// types, constants and global variables, the direct sub-types and trait users
// of a name, and the properties code assigns at run time. Each index is a
// table cache that follows the container's file events by itself.
#include <memory>
#include <span>
#include <vector>

#include "analysis/flow/IDynamicTables.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "model/contracts/Tables.h"
#include "model/project/DynamicPropertySet.h"
#include "model/project/ProjectGlobalsCache.h"
#include "model/project/ProjectTablesCache.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

using Nodes::Tables::ITableConstant;
using Nodes::Tables::ITableFunction;
using Nodes::Tables::ITableType;

// A type that uses traits gives the names of the traits it uses, in order.
class ITraitUser {
 public:
  virtual ~ITraitUser() = default;
  virtual std::vector<Syntax::QualifiedName> UsedTraits() const = 0;
};

// The key rule of nodes that carry a qualified name; any other node is an
// invalid cast.
template <class TNode>
class ProjectTablesCacheByQualifiedName
    : public ProjectTablesCache<std::shared_ptr<const TNode>, Syntax::QualifiedName, Syntax::QualifiedName::Hash> {
  using Base = ProjectTablesCache<std::shared_ptr<const TNode>, Syntax::QualifiedName, Syntax::QualifiedName::Hash>;

 public:
  using Base::Base;

 protected:
  Syntax::QualifiedName GetKey(const std::shared_ptr<const TNode>& node) const override {
    auto* named = FastCast<const Nodes::Tables::ITableWithQualifiedName>(node.get());
    if (named == nullptr) throw std::bad_cast();
    return named->QualifiedName();
  }
};

class ProjectFunctionsCache final : public ProjectTablesCacheByQualifiedName<ITableFunction> {
 public:
  explicit ProjectFunctionsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);
  NodeArray GetNodes(const IFileInfo& file) const override;
  std::shared_ptr<const ITableFunction> MergeNodes(std::span<const std::shared_ptr<const ITableFunction>> nodes) const override;

 protected:
  bool BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableFunction>>& nodes) const override;
  // A parsed file's nodes, where its node keeps them.
  bool LendPlaces(const IFileInfo& file, LentPlaces& places) const override;
};

class ProjectTypesCache final : public ProjectTablesCacheByQualifiedName<ITableType> {
 public:
  explicit ProjectTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);
  NodeArray GetNodes(const IFileInfo& file) const override;
  std::shared_ptr<const ITableType> MergeNodes(std::span<const std::shared_ptr<const ITableType>> nodes) const override;

 protected:
  bool BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableType>>& nodes) const override;
};

class ProjectConstantsCache final : public ProjectTablesCacheByQualifiedName<ITableConstant> {
 public:
  explicit ProjectConstantsCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);
  NodeArray GetNodes(const IFileInfo& file) const override;
  std::shared_ptr<const ITableConstant> MergeNodes(std::span<const std::shared_ptr<const ITableConstant>> nodes) const override;

 protected:
  bool BorrowNodes(const IFileInfo& file, std::span<const std::shared_ptr<const ITableConstant>>& nodes) const override;
  // A parsed file's nodes, where its node keeps them.
  bool LendPlaces(const IFileInfo& file, LentPlaces& places) const override;
};

// One relation: the declaring types behind it and the name they extend,
// implement or use (the key). Equal only with the same name and the same
// array of types. Types points at the first of Count types and shares the
// ownership of their array: the relations of one file are items of one array
// the file's relations share, each its own; a merged relation owns its array.
struct SubType {
  std::shared_ptr<const std::shared_ptr<const ITableType>> Types;
  uint32_t Count = 0;
  Syntax::QualifiedName ParentName;
  bool operator==(const SubType& other) const {
    return Types == other.Types && Count == other.Count && ParentName == other.ParentName;
  }
  static SubType Empty();
  std::span<const std::shared_ptr<const ITableType>> TypeList() const {
    return Types ? std::span<const std::shared_ptr<const ITableType>>(Types.get(), Count) : std::span<const std::shared_ptr<const ITableType>>();
  }
};

class ProjectSubTypesCache : public ProjectTablesCache<SubType, Syntax::QualifiedName, Syntax::QualifiedName::Hash> {
 public:
  explicit ProjectSubTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);

 protected:
  struct NoInitialize {};
  ProjectSubTypesCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context, NoInitialize);
  NodeArray GetNodes(const IFileInfo& file) const override;
  // Each relation's type is the item of the file's own array, held through the file.
  NodeArray GetFileNodes(const FileNodePtr& file) const override;
  Syntax::QualifiedName GetKey(const SubType& node) const override { return node.ParentName; }
  SubType MergeNodes(std::span<const SubType> nodes) const override;
  // The names one type is related to: what it extends and implements.
  virtual void Related(const ITableType& type, std::vector<Syntax::QualifiedName>& names) const;

 private:
  std::vector<std::pair<size_t, Syntax::QualifiedName>> RelationsOf(std::span<const std::shared_ptr<const ITableType>> types) const;
};

class ProjectTraitUseCache final : public ProjectSubTypesCache {
 public:
  explicit ProjectTraitUseCache(IProjectContainer* project, std::shared_ptr<TableCacheContext> context = nullptr);

 protected:
  // The traits the type uses, in order.
  void Related(const ITableType& type, std::vector<Syntax::QualifiedName>& names) const override;
};

class ProjectTables : public virtual Nodes::Tables::ITables,
                      public virtual ControlFlow::Analysis::Tables::IDynamicTables,
                      public virtual ControlFlow::Analysis::Tables::ITypeInheritanceGraph {
 public:
  explicit ProjectTables(IProjectContainer* project);
  ~ProjectTables() override;
  ProjectTables(const ProjectTables&) = delete;
  ProjectTables& operator=(const ProjectTables&) = delete;

  int32_t Version() const override;
  std::shared_ptr<const ITableType> GetClass(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const ITableConstant> GetConstant(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Nodes::Tables::ITableVar> GetGlobalVar(std::u16string_view name) const override;
  std::shared_ptr<const IFileInfo> GetFile(std::u16string_view path) const override;

  void SetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                          const std::optional<std::u16string>& sourceFile, const std::optional<std::u16string>& routineId,
                          ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) override;
  void ReplaceDynamicProperties(const std::u16string& sourceFile, const std::u16string& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                                const std::vector<std::pair<ControlFlow::Analysis::Tables::DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) override {
    dynamicProperties_->ReplaceSource(sourceFile, routineId, context, properties);
  }
  std::shared_ptr<const IFieldNode> GetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key) const override;
  StoredType GetDynamicPropertyType(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                                    std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
                                    TypeRef::TypeRefMask& type) const override;
  std::vector<std::shared_ptr<const IFieldNode>> EnumerateDynamicProperties(const Syntax::QualifiedName& className) const override;

  // Never null: an empty array for a name nothing extends or uses.
  std::vector<std::shared_ptr<const ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const override;
  std::vector<std::shared_ptr<const ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const override;

  const ProjectFunctionsCache& Functions() const { return *functions_; }
  const ProjectTypesCache& Types() const { return *types_; }
  const ProjectConstantsCache& Constants() const { return *constants_; }
  const ProjectSubTypesCache& SubTypes() const { return *subTypes_; }
  const ProjectTraitUseCache& TraitUsers() const { return *traitUsers_; }
  const ProjectGlobalsCache& Globals() const { return *globals_; }
  // The numbers of the paths the caches hold, which others of the project
  // may share.
  const std::shared_ptr<TableCacheContext>& PathContext() const { return context_; }
  Helpers::DynamicPropertySet& DynamicProperties() const { return *dynamicProperties_; }

  // Ends every cache's subscriptions and forgets the dynamic properties.
  void Dispose();

 private:
  IProjectContainer* project_;
  std::shared_ptr<TableCacheContext> context_;
  std::unique_ptr<Helpers::DynamicPropertySet> dynamicProperties_;
  std::unique_ptr<ProjectFunctionsCache> functions_;
  std::unique_ptr<ProjectTypesCache> types_;
  std::unique_ptr<ProjectConstantsCache> constants_;
  std::unique_ptr<ProjectSubTypesCache> subTypes_;
  std::unique_ptr<ProjectTraitUseCache> traitUsers_;
  std::unique_ptr<ProjectGlobalsCache> globals_;
  Platform::HandlerList<>::Token updatedToken_ = 0;
  Platform::HandlerList<>::Token removedToken_ = 0;
  bool disposed_ = false;
};

}  // namespace Quillon::PHP::Nodes::Project
