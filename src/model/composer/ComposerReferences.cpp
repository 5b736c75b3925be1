// The background job of an installed-package list: wait until the vendor
// folder has been quiet for the cooldown, then read every kept package. The
// job is cancelled cooperatively: each loop looks at the node's and the
// references' disposed flags.
#include "model/composer/ComposerReferences.h"

#include <cstdio>
#include <filesystem>
#include <ios>
#include <thread>

#include <tbb/parallel_for.h>

#include "analysis/PathUtils.h"
#include "model/common/SerializableModelExtensions.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/composer/RemoteCacheCheck.h"
#include "platform/Exceptions.h"
#include "platform/PoolEdges.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Composer {

namespace {
using ControlFlow::PathUtils;
using Platform::StringComparison;

// Hours are not wrapped into days, the other parts are: 3723004 ms gives 1 hour, 62 % 60 = 2
// minutes, 3723 % 60 = 3 seconds and 4 ms, printed as 01:02:03.004.
std::u16string Elapsed(std::chrono::steady_clock::duration duration) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return Platform::Utf8ToUtf16(text);
}

// The package's content with each declaration's address made relative to
// the vendor folder. The records are those of the package's own library too,
// which other threads may be reading: the ones whose address changes are
// copied, never changed in place.
template <class R>
void PrefixCopies(std::vector<std::shared_ptr<R>>& records, std::u16string_view prefix) {
  for (auto& record : records) {
    // Records without an address, and those whose address starts with '#', keep pointing at the
    // shared original.
    if (!record || !record->Uri || record->Uri->empty() || record->Uri->front() == u'#') continue;
    auto copy = std::make_shared<R>(*record);
    Nodes::Common::SerializableModelExtensions::PrefixModelUri(copy.get(), prefix);
    record = std::move(copy);
  }
}
std::shared_ptr<const Manual::Model::Content> WithPrefixedUris(const Nodes::Builtin::LibraryNodeContent& content,
                                                               std::u16string_view prefix) {
  // Copying the content copies its lists of shared pointers, so at first both contents point at
  // the same records; PrefixCopies then swaps single entries in this copy's lists only.
  auto copy = std::make_shared<Nodes::Builtin::LibraryNodeContent>(content);
  PrefixCopies(copy->Functions, prefix);
  PrefixCopies(copy->Types, prefix);
  PrefixCopies(copy->Constants, prefix);
  return copy;
}

// Decrements the counter once, however often it is called.
class Release {
 public:
  // The counter goes up on construction and no destructor brings it down again, so whoever creates
  // one must call it on every way out, exceptions included.
  Release() { Nodes::Project::Containers::ProjectContainer::PendingComposerLoads().Increment(); }
  void operator()() {
    // The exchange lets the first caller alone through, which matters because a job and its
    // continuation both call the same object, possibly from different threads.
    if (!done_.exchange(true)) Nodes::Project::Containers::ProjectContainer::PendingComposerLoads().Decrement();
  }

 private:
  std::atomic<bool> done_{false};
};
}  // namespace

void ComposerReferences::NodeReferences::Dispose() {
  for (const auto& package : Packages) {
    // Caught per package, so one that fails to dispose does not keep the rest from being disposed.
    try {
      package->Dispose();
    } catch (...) {
    }
  }
  // The list itself stays as it is: a job that is still running reads it,
  // and every package in it now reports itself disposed.
}

ComposerReferences::ComposerReferences(Nodes::Project::Containers::ProjectContainer* project) : project_(project) {
  if (project == nullptr) throw Platform::ArgumentNullException("project");
  // With another kind of collection this stays null and the object simply has no references;
  // nothing is subscribed, and Dispose skips the unsubscribing.
  collection_ = FastPointerCast<FolderComposerNodes>(project->ComposerNodesCollection());
  if (!collection_) return;
  nodeChangedToken_ = collection_->OnComposerNodeChanged().Subscribe(
      [this](const FolderComposerNodes&, const ComposerNodeChangeEventArgs& e) { OnComposerNodeChanged(e); });
  vendorFileToken_ = collection_->OnVendorFileChanged().Subscribe(
      [this](const FolderComposerNodes&, const VendorFileChangeEventArgs& e) { OnVendorFileChanged(e); });
  // Subscribing comes before this walk, so a list that appears in between is not missed. One that
  // arrives both ways does no harm: TryAddComposerNode refuses a node it already knows, and
  // passing the node as old and new removes it before adding it again.
  for (const auto& node : collection_->Nodes()) OnComposerNodeChanged({node, node});
}

ComposerReferences::~ComposerReferences() { Dispose(); }

std::shared_ptr<ComposerReferences> ComposerReferences::GetReferences(Nodes::Project::Containers::ProjectContainer* project) {
  if (project == nullptr || !FastPointerCast<FolderComposerNodes>(project->ComposerNodesCollection())) return nullptr;
  return std::make_shared<ComposerReferences>(project);
}

std::vector<std::shared_ptr<const Nodes::Project::IReference>> ComposerReferences::References() const {
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> all;
  // The result is a snapshot taken under the lock. Merge replaces Packages and Merged under this
  // same lock, so a package folded into the merged library is not listed a second time by itself.
  std::lock_guard lock(mutex_);
  for (const auto& [node, references] : nodes_) {
    for (const auto& package : references->Packages) all.push_back(package);
    if (references->Merged) all.push_back(references->Merged);
  }
  return all;
}

std::vector<std::shared_ptr<ComposerPackageProject>> ComposerReferences::PackagesOf(const ComposerNodePtr& node) const {
  // Lists are matched by pointer, not by path. The caller gets its own copy of the vector and can
  // loop over it without holding the lock.
  std::lock_guard lock(mutex_);
  for (const auto& [known, references] : nodes_)
    if (known == node) return references->Packages;
  return {};
}

void ComposerReferences::Log(int32_t level, const std::u16string& text) const {
  if (auto* logger = project_->Logger()) logger->Log(level, text);
}

void ComposerReferences::FireChanged() {
  // Call this without holding mutex_: a handler that asks for References() would lock it again. A
  // handler's exception ends up in the log, so it cannot end the background job that raised the
  // event.
  if (disposed_.load() || changed_.Empty()) return;
  try {
    changed_.Invoke(Nodes::Project::RefrencesChangedEventArgs(project_));
  } catch (const std::exception& error) {
    Log(1, u"Updating references error: " + Platform::Utf8ToUtf16(error.what()));
  }
}

void ComposerReferences::OnComposerNodeChanged(const ComposerNodeChangeEventArgs& e) {
  // Removal has to come first. A forced refresh passes the same node as old and new, and
  // TryAddComposerNode turns down a node that is still listed, so nothing would be read again in
  // the other order.
  bool changed = TryRemoveComposerNode(e.Old);
  // Holds the pending counter up while the node is being added. A job started inside takes its own
  // count before this one is given back, so the counter does not drop to zero between the two.
  Release release;
  try {
    // The call stands left of the || so that it runs even when the removal has already set
    // changed.
    changed = TryAddComposerNode(e.New) || changed;
  } catch (...) {
    release();
    throw;
  }
  release();
  if (changed) FireChanged();
}

void ComposerReferences::OnVendorFileChanged(const VendorFileChangeEventArgs& e) {
  const std::u16string path = PathUtils::TrimFileScheme(e.PathOrUri);
  // The first package whose folder contains the path gets the change and the search ends. Packages
  // already folded into Merged are no longer in this list, so their files match nothing here.
  for (const auto& package : PackagesOf(e.Node))
    if (PathUtils::IsSubPath(package->PackageDir(), path, StringComparison::OrdinalIgnoreCase)) {
      package->OnFileChanged(path);
      return;
    }
}

bool ComposerReferences::TryRemoveComposerNode(const ComposerNodePtr& node) {
  if (!node) return false;
  std::shared_ptr<NodeReferences> removed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = nodes_.begin(); it != nodes_.end(); ++it)
      if (it->first == node) {
        removed = it->second;
        nodes_.erase(it);
        break;
      }
  }
  if (!removed) return false;
  // Disposed after the lock is released, so no package code runs under mutex_. A job still holding
  // these packages sees them as disposed.
  removed->Dispose();
  return true;
}

std::vector<std::shared_ptr<ComposerPackageProject>> ComposerReferences::CreatePackages(const ComposerNodePtr& node) const {
  std::vector<std::shared_ptr<ComposerPackageProject>> packages;
  packages.reserve(64);
  const auto& installed = node->Installed();
  // Regular packages come before the development ones. The order carries weight later: when a name
  // occurs twice, BackgroundInitialize keeps the first entry, so the regular package wins.
  for (const auto* list : {&installed->Packages, &installed->PackagesDev}) {
    if (!*list) continue;
    for (const auto& package : **list) {
      if (!package->Name || package->Name->find_first_not_of(u" \t\r\n") == std::u16string::npos) continue;
      const std::u16string folder = ComposerPackageProject::ResolveFullPackagePath(*node, *package);
      const std::u16string& name = *package->Name;
      // Splits at the first slash: acme/tools gives acme and tools, while a plain tools gives an
      // empty vendor part and tools as the name.
      const size_t slash = name.find(u'/');
      const std::u16string_view vendorPart = slash == std::u16string::npos ? std::u16string_view() : std::u16string_view(name).substr(0, slash);
      const std::u16string_view namePart = slash == std::u16string::npos ? std::u16string_view(name) : std::u16string_view(name).substr(slash + 1);
      std::u16string target;
      // The last test is negated on purpose of its meaning: IsInstallPathIgnored is true for a
      // folder under the vendor directory or outside every project root, and those are the
      // packages kept. One installed inside a root but outside the vendor directory is skipped, as
      // are linked packages.
      if (PathUtils::TryResolveLinkTarget(folder, target) || FolderComposerNodes::IsPackageIgnored(vendorPart, namePart) ||
          !FolderComposerNodes::IsInstallPathIgnored(*project_, node->VendorDir(), folder))
        continue;
      packages.push_back(std::make_shared<ComposerPackageProject>(project_, node, package));
    }
  }
  return packages;
}

bool ComposerReferences::TryAddComposerNode(const ComposerNodePtr& node) {
  if (!node || !node->Installed() || disposed_.load()) return false;
  auto references = std::make_shared<NodeReferences>();
  // Built before the lock is taken, because resolving links touches the disk and readers of the
  // list should not wait for that.
  references->Packages = CreatePackages(node);
  {
    std::lock_guard lock(mutex_);
    // Another thread may have added the same node while the packages were being created. Its entry
    // stays, and the packages made here are disposed unused.
    for (const auto& [known, existing] : nodes_)
      if (known == node) {
        references->Dispose();
        return false;
      }
    nodes_.emplace_back(node, references);
  }
  // A list without kept packages is still registered and counts as a change, but there is nothing
  // for a job to read.
  if (references->Packages.empty()) return true;
  auto release = std::make_shared<Release>();
  // The job holds the references weakly. If the node is removed before the job starts and nobody
  // else keeps them, lock() gives null and the job does nothing but release the counter.
  std::weak_ptr<NodeReferences> weak = references;
  auto task = project_->RunAsync(
      [this, node, weak, release](Platform::CancellationToken) {
        if (auto references = weak.lock()) RunJob(node, references);
        (*release)();
      },
      {});
  // Whatever way the job ends, the counter is released.
  task = task.ContinueWith([release](const Platform::Task<void>&) { (*release)(); });
  // The job captures this as a raw pointer, so its task must be stored here for Dispose to wait on
  // before the object goes away.
  std::lock_guard lock(jobsMutex_);
  jobs_.push_back(std::move(task));
  return true;
}

bool ComposerReferences::CooldownAndReady(const ComposerNode& node) const {
  while (!disposed_.load() && !node.IsDisposed()) {
    // Each new vendor change moves the deadline. With a cooldown of 2000 ms, a change at 10.0 s
    // lets the job go on at 12.0 s, but another at 11.5 s moves that to 13.5 s. If no change was
    // ever recorded the stored time is the earliest possible one and the test passes at once.
    // False means disposed, never a timeout.
    if (ComposerReferencesSetup::Now() >= collection_->LastVendorChange() + ComposerReferencesSetup::Cooldown.load()) return true;
    std::this_thread::sleep_for(ComposerReferencesSetup::CooldownPoll.load());
  }
  return false;
}

void ComposerReferences::RunJob(const ComposerNodePtr& node, const std::shared_ptr<NodeReferences>& references) {
  if (node->IsDisposed()) return;
  PackageList packages;
  {
    // The passes work on this copy without the lock, so References() and PackagesOf() stay
    // responsive during long reads.
    std::lock_guard lock(mutex_);
    packages = references->Packages;
  }
  try {
    // Runs before the cooldown, since cached packages do not depend on the files being quiet. A
    // failure is only logged: whatever was not loaded is read from its files below.
    InitializeFromCacheFast(*node, packages);
  } catch (const std::exception& error) {
    Log(1, u"Processing packages from cache errored: " + Platform::Utf8ToUtf16(error.what()));
  }
  if (!CooldownAndReady(*node)) return;
  bool someNotCached = false;
  try {
    // This pass announces the packages it has read by itself, so they are usable before the
    // storing pass, which can wait for minutes. The second event, after Merge, follows only if
    // something was folded.
    someNotCached = BackgroundInitialize(*node, packages);
    if (someNotCached) WaitForChangesAndCache(*node, packages);
  } catch (const std::exception& error) {
    Log(1, u"Processing packages errored: " + Platform::Utf8ToUtf16(error.what()));
  }
  if (!node->IsDisposed() && !disposed_.load() && Merge(*node, *references) > 0) FireChanged();
}

int32_t ComposerReferences::InitializeFromCacheFast(const ComposerNode& node, const PackageList& packages) {
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  int32_t total = 0;
  // The second sweep happens only when the remote check was asked and gave no value. Packages that
  // report themselves cached are skipped in it.
  for (int sweep = 0; sweep < 2; ++sweep) {
    const auto start = std::chrono::steady_clock::now();
    // Each package's file is read and made a library on its own, so the
    // packages load side by side; what is missing is listed in the order of
    // the installed packages all the same.
    std::atomic<int32_t> loaded{0};
    // One char per package, because the parallel tasks write neighbouring elements. A vector<bool>
    // packs several flags into one byte, and those writes would race.
    std::vector<char> absent(packages.size(), 0);
    const Platform::ForkJoinEdges edges;
    tbb::parallel_for(size_t(0), packages.size(), [&](size_t i) {
      const Platform::ForkJoinEdges::Task task(edges);
      const auto& package = packages[i];
      // Leaves only this package's task; the others make the same test for themselves, which is
      // how a cancelled job runs out quickly.
      if (disposed_.load() || node.IsDisposed() || package->IsCached()) return;
      if (package->TryGetComposerPackageFromCache(provider)) loaded.fetch_add(1);
      else if (package->IsCacheableVersion()) absent[i] = 1;
    });
    edges.Joined();
    const int32_t count = loaded.load();
    std::vector<Nodes::Builtin::StubId> missing;
    for (size_t i = 0; i < packages.size(); ++i)
      if (absent[i]) missing.push_back(packages[i]->AsStubId());
    total += count;
    if (count > 0 && !node.IsDisposed())
      Log(0, u"Loaded " + Platform::Utf8ToUtf16(std::to_string(count)) + u" package(s) from cache in " +
                 Elapsed(std::chrono::steady_clock::now() - start) + u".");
    // The remote check is asked after the first sweep at most, and only for missing packages of a
    // cacheable version. After a forced refresh Online is off and the loop ends here.
    if (sweep > 0 || !ComposerReferencesSetup::Online.load() || missing.empty() || node.IsDisposed()) break;
    // Only a null answer makes the local cache worth a second look.
    if (CacheWebApi::Instance().CheckAsync(u"packages", std::move(missing), {}).Get().has_value()) break;
  }
  return total;
}

bool ComposerReferences::BackgroundInitialize(const ComposerNode& node, const PackageList& packages) {
  const auto start = std::chrono::steady_clock::now();
  Log(0, u"Processing packages in " + node.InstalledJsonPath() + u" ...");
  // Two packages whose names differ only in case: the first is kept, so the
  // pass still reads and stores everything else.
  PackagesByName byName;
  // The name table is completed before any package is read, because ReadFiles receives it and may
  // be handed names from further down the list. Only the table drops a duplicate; the loop below
  // still visits both entries.
  for (const auto& package : packages)
    if (!byName.emplace(package->ProjectName(), package).second)
      Log(0, u"Package '" + package->ProjectName() + u"' is listed twice; the first entry is used.");
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  bool someNotCached = false;
  for (const auto& package : packages) {
    if (disposed_.load() || node.IsDisposed()) break;
    try {
      package->ReadFiles(provider, byName);
      // Reached only when ReadFiles did not throw. The flag tells RunJob whether the storing pass
      // is worth starting.
      if (!package->IsCached()) someNotCached = true;
    } catch (const std::ios_base::failure& error) {
      // File errors are noted at level 0, anything else at level 1. Both file error types derive
      // from std::exception, so their handlers must stand before the general one.
      Log(0, u"Note, while reading composer packages, the following error occured: " + Platform::Utf8ToUtf16(error.what()));
    } catch (const std::filesystem::filesystem_error& error) {
      Log(0, u"Note, while reading composer packages, the following error occured: " + Platform::Utf8ToUtf16(error.what()));
    } catch (const std::exception& error) {
      Log(1, Platform::Utf8ToUtf16(error.what()));
    }
  }
  if (disposed_.load() || node.IsDisposed()) {
    Log(0, u"Processing cancelled.");
  } else {
    FireChanged();
    Log(0, u"Processing done in " + Elapsed(std::chrono::steady_clock::now() - start) + u".");
  }
  return someNotCached;
}

void ComposerReferences::WaitForChangesAndCache(const ComposerNode& node, const PackageList& packages) {
  auto stopped = [&] { return disposed_.load() || node.IsDisposed(); };
  // Repeats until a full round finds no uncached package changing. Every round waits for the
  // cooldown first, so a running update of the vendor folder holds up the storing.
  while (CooldownAndReady(node) && !packages.empty()) {
    bool changing = false;
    for (const auto& package : packages) {
      if (stopped()) break;
      if (package->IsCached()) continue;
      const bool updated = package->UpdateDirtyFiles();
      // With a quiet period of 60 s, a package read 30 s ago still counts as changing and one read
      // exactly 60 s ago does not. The loop goes on to the remaining packages either way, so each
      // of them gets its dirty files updated.
      if (updated || package->LastFileRead() > ComposerReferencesSetup::Now() - ComposerReferencesSetup::QuietPeriod.load()) changing = true;
    }
    if (!changing) break;
    std::this_thread::sleep_for(ComposerReferencesSetup::StorePoll.load());
  }
  auto& provider = Nodes::Builtin::LibraryNodesProvider::Instance();
  for (const auto& package : packages) {
    if (stopped()) return;
    // The node is looked at again after serializing, which can take a while, so that nothing is
    // stored for a list that was replaced meanwhile.
    if (!package->TrySerializeAstToContentModel() || node.IsDisposed()) continue;
    const std::u16string name = package->ProjectName(), version = package->Package().Version.value_or(u"");
    Log(0, u"Storing package " + name + u"@" + version + u" cache ...");
    provider.TryCacheStub(name, version, package->CachedContent().get());
  }
}

int32_t ComposerReferences::Merge(const ComposerNode& node, NodeReferences& references) {
  PackageList packages;
  {
    std::lock_guard lock(mutex_);
    packages = references.Packages;
  }
  std::vector<std::shared_ptr<const Manual::Model::Content>> models;
  PackageList rest;
  for (const auto& package : packages) {
    // Fetched before the package is disposed below. A package without cached content goes to rest
    // and remains a reference of its own.
    auto content = package->CachedContent();
    if (!content) {
      rest.push_back(package);
      continue;
    }
    package->Dispose();
    // For the vendor folder /p/vendor and a package in /p/vendor/acme/lib this becomes acme/lib,
    // the prefix its addresses need in a library rooted at the vendor folder. A package elsewhere
    // goes in unchanged.
    std::u16string relative;
    if (PathUtils::IsSubPath(node.VendorDir(), package->PackageDir(), relative, StringComparison::OrdinalIgnoreCase) && !relative.empty())
      models.push_back(WithPrefixedUris(*content, relative));
    else
      models.push_back(content);
  }
  // Nothing to fold: Packages and an earlier Merged are left alone, and the zero keeps RunJob from
  // raising an event.
  if (models.empty()) return 0;
  auto merged = Nodes::Builtin::LibraryNodesProvider::Instance().Merge(models, node.InstalledJsonPath(), node.VendorDir(), project_->Tables());
  // The library was built without the lock; only the swap of both fields is guarded, so a reader
  // never sees one new and the other old.
  std::lock_guard lock(mutex_);
  references.Merged = std::move(merged);
  references.Packages = std::move(rest);
  return static_cast<int32_t>(models.size());
}

void ComposerReferences::Dispose() {
  // The first caller does the work; a later one, such as the destructor after an explicit Dispose,
  // returns at once.
  if (disposed_.exchange(true)) return;
  if (collection_) {
    // Unsubscribed before the list is emptied, so that no new event brings nodes in afterwards.
    collection_->OnComposerNodeChanged().Unsubscribe(nodeChangedToken_);
    collection_->OnVendorFileChanged().Unsubscribe(vendorFileToken_);
  }
  std::vector<std::pair<ComposerNodePtr, std::shared_ptr<NodeReferences>>> nodes;
  {
    std::lock_guard lock(mutex_);
    nodes.swap(nodes_);
  }
  for (auto& [node, references] : nodes) references->Dispose();
  // The jobs capture this object: they end soon once everything is disposed.
  std::vector<Platform::Task<void>> jobs;
  {
    std::lock_guard lock(jobsMutex_);
    jobs.swap(jobs_);
  }
  for (auto& job : jobs) {
    // Wait may rethrow what a job threw. It must not leave here, because the destructor calls
    // Dispose, and one failed job must not stop the waiting for the others.
    try {
      job.Wait();
    } catch (...) {
    }
  }
}

}  // namespace Quillon::PHP::Composer
