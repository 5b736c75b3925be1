#pragma once
// The root of one project's semantic model: a node per file keyed by path, a
// version that moves when declarations change, the file events every other
// part of the model follows, and the project's own symbol tables. Abstract:
// the workspace project, a phar archive's project and a package folder's
// project supply name, directory and hooks.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "analysis/flow/MergedTableNodes.h"
#include "model/contracts/Projects.h"
#include "model/project/FileNodes.h"
#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectTables.h"

namespace Quillon::PHP::Nodes::Project::Containers {

class ProjectContainer : public virtual IProjectContainer,
                         public virtual ControlFlow::Analysis::Tables::IDynamicTables,
                         public virtual ControlFlow::Analysis::Tables::ITypeInheritanceGraph,
                         public virtual ControlFlow::Analysis::Tables::ISummaryTables {
 public:
  ProjectContainer();
  ~ProjectContainer() override;
  ProjectContainer(const ProjectContainer&) = delete;
  ProjectContainer& operator=(const ProjectContainer&) = delete;

  FileNodePtr GetNode(std::u16string_view path) const;
  // Adds or replaces the file's node and raises NodeUpdated, then FileUpdated.
  void UpdateNode(FileNodePtr node, const std::u16string* content, ContainerUpdateFlags flags);
  void UpdateNode(FileNodePtr node, const std::u16string& content, ContainerUpdateFlags flags) {
    UpdateNode(std::move(node), &content, flags);
  }
  // False, and nothing raised, for a path not in the table.
  bool RemoveNode(std::u16string_view path);
  // Removes the directory's own key and every key under it ('/' after the
  // directory); the version moves once, whether or not anything matched.
  void RemoveNodesWithinDirectory(std::u16string_view directory);

  // IProject / ITables
  int32_t Version() const override { return version_.load(); }
  std::shared_ptr<const Tables::ITables> Tables() const override;
  Sequence<FileNodePtr> Files() const override;
  std::shared_ptr<const Environments::IPhpEnvironment> Environment() const override;
  void SetEnvironment(std::shared_ptr<const Environments::IPhpEnvironment> environment);
  Platform::HandlerList<const EnvironmentChangedEventArgs&>& EnvironmentChanged() override { return environmentChanged_; }
  std::shared_ptr<void> GetService(const std::type_info& type) const override;
  std::shared_ptr<const Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Tables::ITableVar> GetGlobalVar(std::u16string_view name) const override;
  std::shared_ptr<const IFileInfo> GetFile(std::u16string_view path) const override { return GetNode(path); }
  Sequence<std::shared_ptr<const IFunctionNode>> Functions() const override;
  Sequence<std::shared_ptr<const ITypeNode>> Types() const override;
  Sequence<std::shared_ptr<const IConstantNode>> Constants() const override;
  Sequence<std::shared_ptr<const IVariableNode>> GlobalVars() const override;
  std::vector<std::shared_ptr<const IReference>> References() const override { return {}; }
  Nodes::Frameworks::IProjectFrameworks* Frameworks() const override { return nullptr; }
  IProjectSettingsStorage* Settings() const override { return settings_; }
  void SetSettings(IProjectSettingsStorage* settings) { settings_ = settings; }
  Syntax::LanguageFeatures LanguageFeatures() const override;
  NodeUpdatedHandlers& NodeUpdated() override { return nodeUpdated_; }
  NodeRemovedHandlers& NodeRemoved() override { return nodeRemoved_; }
  Platform::HandlerList<const FileUpdatedEventArgs&>& FileUpdated() { return fileUpdated_; }
  Platform::HandlerList<const FileRemovedEventArgs&>& FileRemoved() { return fileRemoved_; }
  Platform::HandlerList<>& Closed() { return closed_; }

  std::vector<std::shared_ptr<const Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const override;
  std::vector<std::shared_ptr<const Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const override;

  // Forwarded to the tables' dynamic-property store.
  void SetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                          const std::optional<std::u16string>& sourceFile, const std::optional<std::u16string>& routineId,
                          ControlFlow::TypeRef::TypeRefContext& context, TypeRef::TypeRefMask mask) override {
    tables_->SetDynamicProperty(key, sourceFile, routineId, context, mask);
  }
  std::shared_ptr<const IFieldNode> GetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key) const override {
    return tables_->GetDynamicProperty(key);
  }
  std::vector<std::shared_ptr<const IFieldNode>> EnumerateDynamicProperties(const Syntax::QualifiedName& className) const override {
    return tables_->EnumerateDynamicProperties(className);
  }
  ProjectTables& OwnTables() const { return *tables_; }
  ProjectAnalysis& Analysis() const { return *analysis_; }
  // Replaces the analysis (a derived project's own, or a test's).
  void SetAnalysis(std::unique_ptr<ProjectAnalysis> analysis) { analysis_ = std::move(analysis); }

  // Localized help texts of the built-in globals, $this and magic constants;
  // none for other names and kinds.
  std::optional<std::u16string> GetGlobalVarSummary(std::u16string_view name) const override;
  std::optional<std::u16string> GetThisVarSummary() const override;
  std::optional<std::u16string> GetPseudoConstantSummary(int32_t kind) const override;

  // Hooks of the derived projects.
  virtual bool IsOpenedInEditor(const IFileInfo&) const { return false; }
  virtual void CheckIfUpdateCompleted() {}
  virtual void EnqueueNode(const FileNodePtr&) { Touch(); }
  virtual bool IsUserIdle() const;

  virtual void Dispose();
  bool IsDisposed() const { return disposed_.load(); }

 protected:
  void Touch();

 private:
  static constexpr size_t ShardCount = 8;
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<std::u16string, FileNodePtr, FilePathComparer::Hash, FilePathComparer::Equal> files;
  };
  Shard& ShardOf(std::u16string_view path) const;
  void RaiseRemoved(const std::u16string& path, const FileNodePtr& node);

  mutable std::array<Shard, ShardCount> shards_;
  std::atomic<int32_t> version_{0};
  std::atomic<bool> disposed_{false};
  std::atomic<int64_t> idleDeadline_;
  IProjectSettingsStorage* settings_ = nullptr;
  mutable std::mutex environmentMutex_;
  std::shared_ptr<const Environments::IPhpEnvironment> environment_;
  NodeUpdatedHandlers nodeUpdated_;
  NodeRemovedHandlers nodeRemoved_;
  Platform::HandlerList<const FileUpdatedEventArgs&> fileUpdated_;
  Platform::HandlerList<const FileRemovedEventArgs&> fileRemoved_;
  Platform::HandlerList<const EnvironmentChangedEventArgs&> environmentChanged_;
  Platform::HandlerList<> closed_;
  Platform::HandlerList<>::Token environmentToken_ = 0;
  std::unique_ptr<ProjectTables> tables_;
  std::unique_ptr<ProjectAnalysis> analysis_ = std::make_unique<ProjectAnalysis>();
};

}  // namespace Quillon::PHP::Nodes::Project::Containers
