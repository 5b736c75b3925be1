#pragma once
// The Composer collection of a project over its folders on disk; the model
// reaches it as its ComposerNodesCollection. It records the composer.json
// files of the project's folders with their vendor and bin folders and
// autoload rules, and one ComposerNode per loaded vendor/composer/
// installed.json. It answers whether a path lies in a vendor folder, which
// autoload rule governs a file, whether a path is one of Composer's temporary
// download folders, and whether a file change is a package change rather
// than a change of the user's code; it follows file changes and tells the
// Composer references through its two events.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "model/composer/ComposerJsonModel.h"
#include "model/composer/ComposerNodesCollection.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Events.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes::Project {
class IProjectFolder;
class FolderContentChangedEventArgs;
class IProjectFolderContentService;
namespace Containers {
class ProjectContainer;
}
}  // namespace Quillon::PHP::Nodes::Project

namespace Quillon::PHP::Composer {

// One loaded installed.json.
class ComposerNode {
 public:
  // A missing vendor folder or model is an argument-null error ("vendorpath",
  // "installed").
  ComposerNode(std::u16string installedJsonPath, std::optional<std::u16string> vendorDir,
               std::chrono::system_clock::time_point lastWriteTimeUtc, std::shared_ptr<const ComposerJsonModel> installed);

  const std::u16string& InstalledJsonPath() const { return installedJsonPath_; }
  const std::u16string& VendorDir() const { return vendorDir_; }
  const std::shared_ptr<const ComposerJsonModel>& Installed() const { return installed_; }
  std::chrono::system_clock::time_point LastWriteTimeUtc() const { return lastWriteTimeUtc_; }
  // Set once and never cleared: background work on the node stops.
  bool IsDisposed() const { return disposed_.load(); }
  void Dispose() { disposed_.store(true); }

 private:
  std::u16string installedJsonPath_;
  std::u16string vendorDir_;
  std::shared_ptr<const ComposerJsonModel> installed_;
  std::chrono::system_clock::time_point lastWriteTimeUtc_;
  std::atomic<bool> disposed_{false};
};
using ComposerNodePtr = std::shared_ptr<ComposerNode>;

// Added: only New; removed: only Old; replaced: both; a forced refresh: the
// same node as both.
struct ComposerNodeChangeEventArgs {
  ComposerNodePtr Old;
  ComposerNodePtr New;
};

struct VendorFileChangeEventArgs {
  ComposerNodePtr Node;
  // As the change was reported: a path or a file URI.
  std::u16string PathOrUri;
};

class FolderComposerNodes final : public ComposerNodesCollection {
 public:
  // One composer.json's directory as read.
  struct ComposerJsonNode {
    std::shared_ptr<const ComposerJsonModel> Model;
    std::u16string VendorDir;
    std::u16string BinDir;
    std::u16string ComposerJsonPath;
    std::u16string InstalledJsonPath;
    std::vector<PsrRule> PsrRules;
  };

  using NodeChangedHandlers = Platform::HandlerList<const FolderComposerNodes&, const ComposerNodeChangeEventArgs&>;
  using VendorFileHandlers = Platform::HandlerList<const FolderComposerNodes&, const VendorFileChangeEventArgs&>;

  // A missing project is an argument-null error naming "project".
  explicit FolderComposerNodes(Nodes::Project::Containers::ProjectContainer* project);
  ~FolderComposerNodes() override;
  FolderComposerNodes(const FolderComposerNodes&) = delete;
  FolderComposerNodes& operator=(const FolderComposerNodes&) = delete;

  Nodes::Project::Containers::ProjectContainer& Project() const { return *project_; }

  void Initialize() override;
  bool HasLoadedPackages() const override { return !Nodes().empty(); }
  bool TryGetPsrRule(const std::u16string& fileUri, std::u16string& directory, PsrRule& rule) const override;
  void Dispose() override;

  // True when the path is a vendor file this collection takes care of, so the
  // caller leaves it out of the user's code.
  bool TryHandle(std::u16string_view pathOrUri, bool isFileEvent);
  bool IsVendorFile(std::u16string_view path, std::u16string& installedJsonPath, std::u16string& vendorDir);
  bool IsVendorFile(std::u16string_view root, std::u16string_view path, std::u16string& installedJsonPath,
                    std::u16string& vendorDir);
  // vendor/composer/<eight lower-case hex digits>: Composer's download folders.
  static bool IsComposerCachePath(std::u16string_view path);
  // Whether a package in that folder is read as a package: inside the vendor
  // folder, or outside every folder of the project.
  static bool IsInstallPathIgnored(const Nodes::Project::IProjectFolder& project, std::u16string_view vendorDir,
                                   std::u16string_view packageDir);
  static bool IsPackageIgnored(std::u16string_view vendorPart, std::u16string_view namePart);

  // Off with the remote check, the local package cache cleared, and every
  // list announced again.
  void ForceRefresh();

  std::vector<ComposerNodePtr> Nodes() const;
  std::chrono::system_clock::time_point LastVendorChange() const;
  // The entry of a directory, when its composer.json was read.
  std::shared_ptr<const ComposerJsonNode> GetComposerJson(std::u16string_view directory) const;

  NodeChangedHandlers& OnComposerNodeChanged() { return nodeChanged_; }
  VendorFileHandlers& OnVendorFileChanged() { return vendorFileChanged_; }

  // Reads a composer.json or installed.json: false (no model) for a missing
  // file, a JSON null or a file that stays unreadable over three attempts.
  bool TryParseJson(const std::u16string& path, std::shared_ptr<const ComposerJsonModel>& model) const;

 private:
  struct PathLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const { return Platform::OrdinalIgnoreCase::Compare(a, b) < 0; }
  };
  using DirectoryTable = std::map<std::u16string, std::shared_ptr<const ComposerJsonNode>, PathLess>;

  void FileEvent(const Nodes::Project::FolderContentChangedEventArgs& e);
  bool GetOrUpdateComposerJson(const std::u16string& directory, bool force, std::shared_ptr<const ComposerJsonNode>& entry);
  std::shared_ptr<const ComposerJsonNode> Discover(std::u16string_view root, std::u16string_view relative);
  void HandleInstalledJsonChanged(const std::u16string& installedJsonPath, const std::u16string& vendorDir);
  std::vector<std::u16string> RootDirs() const;
  void SetLastVendorChange(std::chrono::system_clock::time_point time);
  void LogError(const std::u16string& text) const;

  Nodes::Project::Containers::ProjectContainer* project_;
  // The collection's lock: reading composer.json files into the table and
  // every change of the node list.
  std::mutex mutex_;
  mutable std::shared_mutex tableMutex_;  // guards directories_ only
  DirectoryTable directories_;
  NodeChangedHandlers nodeChanged_;
  VendorFileHandlers vendorFileChanged_;
  Platform::AtomicSharedPtr<const std::vector<ComposerNodePtr>> nodes_;
  std::atomic<int64_t> lastVendorChange_;
  std::atomic<bool> disposed_{false};
  // Where Initialize subscribed FileEvent, to unsubscribe on Dispose.
  std::shared_ptr<Nodes::Project::IProjectFolderContentService> contentService_;
  uint64_t fileEventToken_ = 0;
};

}  // namespace Quillon::PHP::Composer
