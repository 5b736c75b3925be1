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
#include <vector>

#include "analysis/flow/MergedTableNodes.h"
#include "model/composer/ComposerNodesCollection.h"
#include "model/config/Workspace.h"
#include "model/contracts/Projects.h"
#include "model/contracts/Providers.h"
#include "model/project/AwaitableCounter.h"
#include "model/project/FileNodes.h"
#include "model/project/FrameworksCollection.h"
#include "model/project/IProjectFolderContentService.h"
#include "model/project/ProjectAnalysis.h"
#include "model/project/ProjectTables.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/ReadMostlySharedPtr.h"
#include "platform/Task.h"

namespace Quillon::PHP::Nodes::Project::Containers {

class ProjectContainer : public virtual IProjectContainer,
                         public virtual IProjectAnalysisDriver,
                         public virtual ControlFlow::Analysis::Tables::IDynamicTables,
                         public virtual ControlFlow::Analysis::Tables::ITypeInheritanceGraph,
                         public virtual ControlFlow::Analysis::Tables::ISummaryTables,
                         public virtual IGlobalNodesCollection {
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
  // The references' array, computed on first use (EnsureReferences).
  std::vector<std::shared_ptr<const IReference>> References() const override;
  // The same array shared, not copied: a look-up that asks every reference
  // takes one reference count rather than one per reference.
  std::shared_ptr<const std::vector<std::shared_ptr<const IReference>>> ReferenceSnapshot() const;
  // Moves on after every change of the array ReferenceSnapshot gives, once
  // the new one is in place: a snapshot read after this count is never older
  // than the array the count stands for. Lets a memo check its references
  // without taking the array.
  uint64_t ReferencesGeneration() const { return referencesGeneration_.load(std::memory_order_acquire); }
  // The frameworks collection, brought up to date with the providers first.
  Nodes::Frameworks::IProjectFrameworks* Frameworks() const override;
  FrameworksCollection& FrameworkList() const { return *frameworks_; }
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
  void ReplaceDynamicProperties(const std::u16string& sourceFile, const std::u16string& routineId, ControlFlow::TypeRef::TypeRefContext& context,
                                const std::vector<std::pair<ControlFlow::Analysis::Tables::DynamicPropertyKey, TypeRef::TypeRefMask>>& properties) override {
    tables_->ReplaceDynamicProperties(sourceFile, routineId, context, properties);
  }
  std::shared_ptr<const IFieldNode> GetDynamicProperty(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key) const override {
    return tables_->GetDynamicProperty(key);
  }
  StoredType GetDynamicPropertyType(const ControlFlow::Analysis::Tables::DynamicPropertyKey& key,
                                    std::shared_ptr<const ControlFlow::TypeRef::TypeRefContext>& context,
                                    TypeRef::TypeRefMask& type) const override {
    return tables_->GetDynamicPropertyType(key, context, type);
  }
  std::vector<std::shared_ptr<const IFieldNode>> EnumerateDynamicProperties(const Syntax::QualifiedName& className) const override {
    return tables_->EnumerateDynamicProperties(className);
  }
  ProjectTables& OwnTables() const { return *tables_; }
  ProjectAnalysis& Analysis() const { return *analysis_; }
  // Replaces the analysis (a derived project's own, or a test's); the old one
  // and its tables are disposed.
  void SetAnalysis(std::unique_ptr<ProjectAnalysis> analysis);

  // Localized help texts of the built-in globals, $this and magic constants;
  // none for other names and kinds.
  std::optional<std::u16string> GetGlobalVarSummary(std::u16string_view name) const override;
  std::optional<std::u16string> GetThisVarSummary() const override;
  std::optional<std::u16string> GetPseudoConstantSummary(int32_t kind) const override;

  // IGlobalNodesCollection: the built-in nodes, the same for every project.
  // self, static and parent are new nodes bound to the declaration asked for.
  std::vector<std::shared_ptr<const IVariableNode>> AutoGlobalVars() const override;
  std::vector<std::shared_ptr<const IKeywordNode>> Keywords() const override;
  std::vector<std::shared_ptr<const IKeywordNode>> PHPDocKeywords() const override;
  std::shared_ptr<const IKeywordNode> GetSelfNode(const Syntax::Ast::TypeDecl* type) const override;
  std::shared_ptr<const IKeywordNode> GetParentNode(const Syntax::Ast::TypeDecl* type) const override;
  std::shared_ptr<const IKeywordNode> GetStaticNode(const Syntax::Ast::TypeDecl* type) const override;
  std::vector<std::shared_ptr<const IFunctionNode>> MagicFunctions() const override { return {}; }
  std::vector<std::shared_ptr<const IMethodNode>> MagicMethods() const override;

  // While a scope lives an analysis runs: files replaced or removed meanwhile
  // stay alive (a routine being analysed may hold declarations of them) and
  // are let go when the last running analysis ends.
  class RunningAnalysis {
   public:
    explicit RunningAnalysis(const ProjectContainer& project) : project_(project) { project_.running_.fetch_add(1); }
    ~RunningAnalysis() {
      if (project_.running_.fetch_sub(1) == 1) project_.ReleaseRetired();
    }
    RunningAnalysis(const RunningAnalysis&) = delete;
    RunningAnalysis& operator=(const RunningAnalysis&) = delete;

   private:
    const ProjectContainer& project_;
  };

  // Hooks of the derived projects.
  virtual bool IsOpenedInEditor(const IFileInfo&) const { return false; }
  virtual void CheckIfUpdateCompleted() {}

  // IProjectAnalysisDriver: the base only records activity.
  int32_t WarningFlags(const Syntax::SourceUnit* file) const override;
  void UpdateAnalysisErrors(const FileNodePtr&, ErrorList) override {}
  void EnqueueNode(const FileNodePtr&) override { Touch(); }
  void EnqueueNodes(Sequence<FileNodePtr>, bool) override { Touch(); }
  bool IsUserIdle() const override;

  // --- services, frameworks and references, made on first use ---
  virtual bool EnableComposerNodes() const { return false; }
  virtual bool EnableFileSystemWatcher() const { return true; }
  virtual Providers::IProjectLogger* Logger() const { return nullptr; }
  // The .editorconfig conventions of ProjectDir; null while it names no directory.
  virtual std::shared_ptr<Utils::EditorConfig::IConventionProvider> ConventionProvider() const;
  // A folder content service over ProjectDir; null without a directory, for
  // a phar archive's project and after Dispose.
  virtual std::shared_ptr<IProjectFolderContentService> ContentService() const;
  std::shared_ptr<Composer::ComposerNodesCollection> ComposerNodesCollection() const;
  // What makes a project's Composer collection: the package support installs it.
  using ComposerNodesFactory = std::function<std::shared_ptr<Composer::ComposerNodesCollection>(ProjectContainer&)>;
  static void SetComposerNodesFactory(ComposerNodesFactory factory);
  bool HasComposerPackages() const;
  // Composer package loads still pending in the process.
  virtual bool IsLoadPending() const;
  Platform::Task<bool> ComposerNodesIndexingTask() const;
  static Nodes::Helpers::AwaitableCounter& PendingComposerLoads();

  // The places of the resolvers asked for every project's frameworks, in the
  // order they are asked. The framework support fills them; an empty place
  // is skipped.
  enum class FrameworkResolverSlot : int32_t {
    WellKnownSymbols, PhpStormMeta, PhpStan, Pest, Oxid, CodeIgniter3, Aliases, WordPress, Laravel, Livewire, Blade, Count
  };
  static void SetFrameworkResolver(FrameworkResolverSlot slot, std::shared_ptr<const Nodes::Frameworks::IPhpFrameworkResolver> resolver);
  static std::vector<std::shared_ptr<const Nodes::Frameworks::IPhpFrameworkResolver>> FrameworkResolvers();
  std::vector<std::shared_ptr<Nodes::Frameworks::IProjectFrameworks>> FrameworkProviders() const;
  std::vector<std::shared_ptr<Providers::IProjectReferences>> ReferenceProviders() const;
  void EnsureReferences() const;
  // What a derived project contributes as reference sources.
  virtual std::vector<std::shared_ptr<Providers::IProjectReferences>> ResolveReferences() const { return {}; }
  Platform::HandlerList<const RefrencesChangedEventArgs&>& ReferencesChanged() const { return referencesChanged_; }
  Platform::HandlerList<>& UpdateCompleted() const { return updateCompleted_; }

  // Runs work on the pool; a failure goes to the Logger as one error line.
  Platform::Task<void> RunAsync(std::function<void(Platform::CancellationToken)> work, Platform::CancellationToken token) const;

  virtual void Dispose();
  bool IsDisposed() const { return disposed_.load(); }

 protected:
  void Touch();

 private:
  void UpdateFrameworks() const;
  void OnFrameworksChanged(const FrameworksCollectionChange& change);
  void OnReferencesChanged();
  void HookReferences(const std::vector<std::shared_ptr<const IReference>>& references, bool hook) const;
  void ReleaseProviders();

  using ReferenceArray = std::vector<std::shared_ptr<const IReference>>;
  using FrameworkProviderArray = std::vector<std::shared_ptr<Nodes::Frameworks::IProjectFrameworks>>;
  using ReferenceProviderArray = std::vector<std::shared_ptr<Providers::IProjectReferences>>;
  using SessionTable = std::vector<std::pair<FrameworkPtr, std::shared_ptr<Nodes::Frameworks::IPhpFrameworkProjectSession>>>;

  static constexpr size_t ShardCount = 8;
  // The files of a shard: an open-addressed table of the nodes, each found
  // by the path it gives, so a path is not stored twice. Beside every node
  // its path's hash (never 0, which marks a free slot), so that a probe
  // compares paths only when the hashes agree and the table grows without
  // hashing a path again. Only when a later node gave the path in another
  // letter case is the path the file was first added under kept, apart
  // (rare: searched in turn), and that is the file's key.
  class FileTable {
   public:
    // The held node of the path, or null.
    FileNodePtr* Find(std::u16string_view path, size_t hash);
    // The slot of the path, and true when it was made now (empty, for the
    // caller to fill).
    std::pair<FileNodePtr*, bool> Emplace(std::u16string_view path, size_t hash);
    // Frees the slot Find or Emplace gave.
    void Erase(FileNodePtr* slot);
    void Clear();
    size_t Size() const { return size_; }
    template <class F>
    void ForEach(F&& visit) const {
      for (size_t i = 0; i < hashes_.size(); ++i)
        if (hashes_[i] != 0) visit(nodes_[i]);
    }

   private:
    static uint32_t Stored(size_t hash) { return static_cast<uint32_t>(hash) | 1u; }
    static size_t Home(uint32_t stored, size_t capacity) {
      return static_cast<size_t>((static_cast<uint64_t>(stored) * capacity) >> 32);
    }
    size_t Next(size_t i) const { return i + 1 == hashes_.size() ? 0 : i + 1; }
    void Grow();

    std::vector<FileNodePtr> nodes_;
    std::vector<uint32_t> hashes_;
    size_t size_ = 0;
  };
  struct Shard {
    mutable std::mutex mutex;
    FileTable files;
    std::vector<std::unique_ptr<const std::u16string>> firstPaths;
    // The file's key: its first path when one is kept, else the node's own.
    std::u16string_view KeyOf(std::u16string_view path) const;
    void ForgetFirstPath(std::u16string_view path);
  };
  Shard& ShardOf(std::u16string_view path) const;
  void RaiseRemoved(const std::u16string& path, const FileNodePtr& node);
  // Keeps a replaced or removed file until no analysis runs.
  void Retire(FileNodePtr node) const;
  void ReleaseRetired() const;

  mutable std::array<Shard, ShardCount> shards_;
  std::atomic<int32_t> version_{0};
  std::atomic<bool> disposed_{false};
  mutable std::atomic<int32_t> running_{0};
  mutable std::mutex retiredMutex_;
  mutable std::vector<FileNodePtr> retired_;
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
  std::unique_ptr<FrameworksCollection> frameworks_;
  uint64_t frameworksToken_ = 0;
  mutable std::atomic<bool> frameworksCurrent_{false};
  mutable Platform::AtomicSharedPtr<const SessionTable> sessions_;
  mutable Platform::AtomicSharedPtr<const FrameworkProviderArray> frameworkProviders_;
  mutable Platform::AtomicSharedPtr<const ReferenceProviderArray> referenceProviders_;
  // Read on every look-up by every thread: read without a lock.
  mutable Platform::ReadMostlySharedPtr<const ReferenceArray> references_;
  mutable std::atomic<uint64_t> referencesGeneration_{0};  // see ReferencesGeneration
  // The tokens of the handlers hooked to the providers and references, kept
  // beside the array they belong to.
  mutable std::mutex hooksMutex_;
  mutable std::vector<std::function<void()>> providerUnhooks_;
  mutable std::vector<std::function<void()>> referenceUnhooks_;
  mutable Platform::AtomicSharedPtr<Utils::EditorConfig::IConventionProvider> conventionProvider_;
  mutable Platform::AtomicSharedPtr<IProjectFolderContentService> contentService_;
  mutable Platform::ReadMostlySharedPtr<Composer::ComposerNodesCollection> composerNodes_;
  mutable Platform::HandlerList<const RefrencesChangedEventArgs&> referencesChanged_;
  mutable Platform::HandlerList<> updateCompleted_;
  std::unique_ptr<ProjectAnalysis> analysis_;
};

}  // namespace Quillon::PHP::Nodes::Project::Containers
