#pragma once
// One installed Composer package seen as a read-only library project: its
// PHP files parsed into a private project container (ComposerPackageFolder)
// whose declarations the owning project's merged tables find through this
// reference. Package files need declarations only: they are parsed without
// diagnostics and analysed at once, not queued.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/composer/FolderComposerNodes.h"
#include "model/contracts/Frameworks.h"
#include "model/contracts/Projects.h"
#include "model/library/LibraryNodeContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/project/PharProjectContainer.h"
#include "model/project/ProjectContainer.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Composer {

// The PHP projection of a Blade template's text. The view support fills the
// hook; while it is unset, templates are left out of packages.
struct BladeBlockProjectionHelper {
  using Transform = std::function<std::u16string(const std::u16string& text)>;
  static void SetTransformBladeTemplate(Transform transform);
  // False while no projection is installed.
  static bool TransformBladeTemplate(const std::u16string& text, std::u16string& php);
};

class ComposerPackageProject;
using PackagesByName = std::map<std::u16string, std::shared_ptr<ComposerPackageProject>, Platform::OrdinalIgnoreCaseLess>;

// The private project of one package's parsed files.
class ComposerPackageFolder final : public Nodes::Project::Containers::ProjectContainer {
 public:
  ComposerPackageFolder(const ComposerPackageProject& package,
                        std::vector<std::shared_ptr<const Nodes::Project::IReference>> references);
  ~ComposerPackageFolder() override;

  std::u16string ProjectName() const override;
  std::u16string ProjectDir() const override;
  bool EnableFileSystemWatcher() const override { return false; }
  Nodes::Providers::IProjectLogger* Logger() const override;
  std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> ResolveReferences() const override;
  // Analysed at once: a package has no editor to wait for.
  void EnqueueNode(const Nodes::Project::FileNodePtr& node) override;
  void EnqueueNodes(Nodes::Sequence<Nodes::Project::FileNodePtr> nodes, bool filter) override;
  int32_t WarningFlags(const Syntax::SourceUnit*) const override { return 0; }

  // Finds vendor folders of the package's own composer.json.
  FolderComposerNodes& NestedComposer() const { return *nested_; }
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> PackageReferences() const;
  void Dispose() override;

 private:
  const ComposerPackageProject& package_;
  std::shared_ptr<Nodes::Providers::IProjectReferences> references_;
  std::unique_ptr<FolderComposerNodes> nested_;
};

class ComposerPackageProject final : public virtual Nodes::Project::IReference,
                                     public virtual Nodes::Project::IProjectFolder,
                                     public virtual ControlFlow::Analysis::Tables::ITypeInheritanceGraph,
                                     public virtual Nodes::Frameworks::ILaravelFramework,
                                     public virtual Nodes::Frameworks::Blade::IBladeComponentsProvider,
                                     public virtual Nodes::Project::IProjectWithPharFiles {
 public:
  // A .phar archive shipped in the package: its PHP entries are parsed into
  // the package's folder like its other files, and the archive's project
  // keeps them for the archive's own paths.
  class ComposerPharFile final : public Nodes::Project::Containers::PharProjectContainer {
   public:
    ComposerPharFile(ComposerPackageProject& project, const Phar::PharFile& file);
    Nodes::Project::FileNodePtr CreateNode(const std::u16string& entryPath, const std::u16string& fullPath,
                                           const std::u16string& content) override;

   private:
    ComposerPackageProject& project_;
  };

  // A missing owner, node or model is an argument-null error ("owner",
  // "composerNode", "model").
  ComposerPackageProject(Nodes::Project::Containers::ProjectContainer* owner, ComposerNodePtr composerNode,
                         std::shared_ptr<const PackageModel> model);
  ~ComposerPackageProject() override;

  // The install-path relative to vendor/composer, else vendor plus name.
  static std::u16string ResolveFullPackagePath(const ComposerNode& node, const PackageModel& package);
  static bool HasPhpFileExtension(std::u16string_view name);

  const PackageModel& Package() const { return *package_; }
  const std::u16string& PackageDir() const { return packageDir_; }
  Nodes::Project::Containers::ProjectContainer& Owner() const { return *owner_; }
  bool IsDisposed() const { return disposed_.load(); }
  std::optional<std::u16string> DistType() const;
  // Releases and branches are never cached, nor packages read from
  // outside their own folder.
  bool IsCacheableVersion() const;
  std::chrono::system_clock::time_point LastFileRead() const;
  // The package folder once the files were read; null before.
  std::shared_ptr<ComposerPackageFolder> Folder() const { return folder_.load(); }

  Nodes::Builtin::StubId AsStubId() const { return {package_->Name, package_->Version}; }
  // Loaded from the package cache: file changes are not followed any more.
  bool IsCached() const;
  // The stub read from the cache or made for storing; null otherwise.
  std::shared_ptr<Nodes::Builtin::LibraryNodeContent> CachedContent() const { return content_.load(); }
  // True when cached (now or before); never for a version that is not cached.
  bool TryGetComposerPackageFromCache(Nodes::Builtin::LibraryNodesProvider& provider);
  // Serializes the parsed folder for storing; whether a stub exists after.
  bool TrySerializeAstToContentModel();

  // From the cache when it has the package, else parses the package's PHP
  // files (16 at a time) into its folder, with the books and packages its
  // require section names.
  void ReadFiles(Nodes::Builtin::LibraryNodesProvider& provider, const PackagesByName& installed);
  // The same over the given files in place of the folder's own listing, for
  // a code base whose distribution says which files belong to it.
  void ReadFiles(Nodes::Builtin::LibraryNodesProvider& provider, const PackagesByName& installed,
                 const std::vector<std::u16string>& files);
  // Whether a PHP file was read.
  bool ReadFile(const std::u16string& path);
  // A file reported changed: read again at the next update.
  void OnFileChanged(std::u16string_view path);
  // Whether there was anything to update.
  bool UpdateDirtyFiles();
  // Included, with outside set for a file outside the package's folder.
  bool IsIncludedFile(std::u16string_view path, bool& outside) const;

  // IProjectFolder
  std::u16string ProjectName() const override { return package_->Name.value_or(u""); }
  std::u16string ProjectDir() const override { return packageDir_; }
  Nodes::Frameworks::IProjectFrameworks* Frameworks() const override { return nullptr; }
  Nodes::Project::IProjectSettingsStorage* Settings() const override { return nullptr; }

  // IReference: a package's own references stay inside its folder.
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> References() const override { return {}; }
  int32_t Version() const override;
  std::shared_ptr<const Nodes::Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Nodes::Tables::ITableFunction> GetFunction(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Nodes::Tables::ITableConstant> GetConstant(const Syntax::QualifiedName& name) const override;
  std::shared_ptr<const Nodes::Tables::ITableVar> GetGlobalVar(std::u16string_view name) const override;
  std::shared_ptr<const Nodes::Project::IFileInfo> GetFile(std::u16string_view path) const override;
  Nodes::Sequence<std::shared_ptr<const Nodes::IFunctionNode>> Functions() const override;
  Nodes::Sequence<std::shared_ptr<const Nodes::ITypeNode>> Types() const override;
  Nodes::Sequence<std::shared_ptr<const Nodes::IConstantNode>> Constants() const override;
  Nodes::Sequence<std::shared_ptr<const Nodes::IVariableNode>> GlobalVars() const override;
  std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> GetSubTypes(const Syntax::QualifiedName& name) const override;
  std::vector<std::shared_ptr<const Nodes::Tables::ITableType>> GetTraitUsers(const Syntax::QualifiedName& name) const override;

  // The archive read from the package's folder at that path, or null.
  std::shared_ptr<Nodes::Project::IPharProject> GetPharFile(std::u16string_view path) const override;

  // The Laravel data of the package: of the parsed folder's framework, or of
  // the cached stub; false and empty without any.
  bool TryResolveServiceClass(const std::u16string& service, Syntax::QualifiedName& className) const override;
  bool TryResolveServiceDefinition(const std::u16string& service, Syntax::QualifiedName& className,
                                   std::optional<std::u16string>& alias) const override;
  bool TryGetConfigValue(const std::u16string& key, const Syntax::Ast::Expression*& value) const override;
  bool TryGetModelAttributes(const std::u16string& key,
                             std::vector<std::pair<std::u16string, std::u16string>>& attributes) const override;
  std::vector<std::u16string> Services() const override;
  std::vector<std::u16string> Configs() const override;
  std::vector<std::u16string> Paths() const override;
  std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> Views() const override;
  std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> Components() const override;
  std::vector<Nodes::Frameworks::Blade::BladeComponentMeta> LivewireViews() const override;

  void Dispose();

 private:
  std::shared_ptr<const Nodes::Project::IReference> Source() const { return source_.load(); }
  // The parsed node when the text was parsed into the folder.
  Nodes::Project::FileNodePtr UpdateNode(const std::u16string& path, const std::optional<std::u16string>& text);
  bool ReadBytes(const std::u16string& path, std::vector<uint8_t>& bytes) const;
  std::optional<std::u16string> ReadText(const std::u16string& path) const;
  void ReadPharFile(const std::u16string& path);
  std::shared_ptr<const Nodes::Frameworks::ILaravelFramework> LaravelFramework() const;
  // The items each framework of the nodes source (or the source itself) of kind T gives.
  template <class T, class Item>
  std::vector<Item> Collect(std::vector<Item> (T::*getter)() const) const;
  void DecideNotCacheable();
  // The folder made the nodes source; null when cached or disposed.
  std::shared_ptr<ComposerPackageFolder> CreateFolder(Nodes::Builtin::LibraryNodesProvider& provider, const PackagesByName& installed);
  void ReadFileList(const std::vector<std::u16string>& files);
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> GetReferencesForModel(Nodes::Builtin::LibraryNodesProvider& provider,
                                                                                 const PackagesByName& installed) const;
  void LogError(const std::u16string& text) const;

  Nodes::Project::Containers::ProjectContainer* owner_;
  ComposerNodePtr composerNode_;
  std::shared_ptr<const PackageModel> package_;
  std::u16string packageDir_;
  // The library of the package's symbols: empty, then its folder.
  Platform::AtomicSharedPtr<const Nodes::Project::IReference> source_;
  Platform::AtomicSharedPtr<ComposerPackageFolder> folder_;
  Platform::AtomicSharedPtr<Nodes::Builtin::LibraryNodeContent> content_;
  std::mutex dirtyMutex_;  // guards dirty_
  std::unordered_map<std::u16string, bool> dirty_;
  std::atomic<bool> disposed_{false};
  std::atomic<bool> decided_{false};
  std::atomic<int64_t> lastFileRead_;
  using PharFiles = std::unordered_map<std::u16string, std::shared_ptr<ComposerPharFile>, Platform::OrdinalIgnoreCaseHash,
                                       Platform::OrdinalIgnoreCaseEqual>;
  mutable std::mutex pharMutex_;  // guards phars_
  std::unique_ptr<PharFiles> phars_;
};

}  // namespace Quillon::PHP::Composer
