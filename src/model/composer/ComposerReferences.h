#pragma once
// Turns a project's installed-package lists into library references: one
// ComposerPackageProject per kept package, read in a background job once the
// vendor folder has been quiet for the cooldown. Every change is announced
// with ReferencesChanged, on which the project's merged tables rebuild.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "model/composer/ComposerPackageProject.h"
#include "model/contracts/Providers.h"
#include "model/library/LibraryNode.h"

namespace Quillon::PHP::Composer {

class ComposerReferences final : public Nodes::Providers::IProjectReferences, public Platform::IDisposable {
 public:
  // The references of one installed-package list.
  struct NodeReferences {
    std::vector<std::shared_ptr<ComposerPackageProject>> Packages;
    // One library for every package read from or stored into the cache.
    std::shared_ptr<Nodes::Library::LibraryNode> Merged;
    void Dispose();
  };

  // A missing project is an argument-null error naming "project".
  explicit ComposerReferences(Nodes::Project::Containers::ProjectContainer* project);
  ~ComposerReferences() override;

  // Null without a project or without its Composer collection.
  static std::shared_ptr<ComposerReferences> GetReferences(Nodes::Project::Containers::ProjectContainer* project);

  std::vector<std::shared_ptr<const Nodes::Project::IReference>> References() const override;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

  // The kept packages of a list: named, not linked from elsewhere, not
  // ignored, and installed where packages are read.
  std::vector<std::shared_ptr<ComposerPackageProject>> CreatePackages(const ComposerNodePtr& node) const;
  // The package projects of a list, empty when it has none.
  std::vector<std::shared_ptr<ComposerPackageProject>> PackagesOf(const ComposerNodePtr& node) const;
  bool IsDisposed() const { return disposed_.load(); }
  void Dispose() override;

 private:
  void OnComposerNodeChanged(const ComposerNodeChangeEventArgs& e);
  void OnVendorFileChanged(const VendorFileChangeEventArgs& e);
  bool TryRemoveComposerNode(const ComposerNodePtr& node);
  bool TryAddComposerNode(const ComposerNodePtr& node);
  void RunJob(const ComposerNodePtr& node, const std::shared_ptr<NodeReferences>& references);
  bool CooldownAndReady(const ComposerNode& node) const;
  using PackageList = std::vector<std::shared_ptr<ComposerPackageProject>>;
  int32_t InitializeFromCacheFast(const ComposerNode& node, const PackageList& packages);
  bool BackgroundInitialize(const ComposerNode& node, const PackageList& packages);
  void WaitForChangesAndCache(const ComposerNode& node, const PackageList& packages);
  int32_t Merge(const ComposerNode& node, NodeReferences& references);
  void FireChanged();
  void Log(int32_t level, const std::u16string& text) const;

  Nodes::Project::Containers::ProjectContainer* project_;
  std::shared_ptr<FolderComposerNodes> collection_;
  uint64_t nodeChangedToken_ = 0;
  uint64_t vendorFileToken_ = 0;
  mutable std::mutex mutex_;  // guards nodes_
  std::vector<std::pair<ComposerNodePtr, std::shared_ptr<NodeReferences>>> nodes_;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&> changed_;
  std::atomic<bool> disposed_{false};
  // The background jobs still running; Dispose waits for them.
  std::mutex jobsMutex_;
  std::vector<Platform::Task<void>> jobs_;
};

}  // namespace Quillon::PHP::Composer
