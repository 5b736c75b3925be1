// The parts of a project made on first use: its conventions, folder content
// service and Composer collection, its frameworks and its references, and
// the runner of its background work. Each is published once with a
// compare-and-set; a losing instance is released without being used.
#include <array>
#include <filesystem>

#include "model/composer/ComposerReferences.h"
#include "model/composer/FolderComposerNodes.h"
#include "model/config/ConventionProviderFactory.h"
#include "model/project/DeclarationsStamp.h"
#include "model/project/FolderContentService.h"
#include "model/project/ProjectContainer.h"
#include "platform/Disposable.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project::Containers {

namespace {
using Nodes::Frameworks::IPhpFrameworkResolver;
using Nodes::Frameworks::IProjectFrameworks;

// One registry serves the whole process. The mutex guards both fields, and readers copy what they
// need under it and call it after release, so a resolver or factory may come back to the registry
// without deadlocking.
struct Registry {
  std::mutex mutex;
  std::array<std::shared_ptr<const IPhpFrameworkResolver>, static_cast<size_t>(ProjectContainer::FrameworkResolverSlot::Count)> resolvers;
  ProjectContainer::ComposerNodesFactory composerFactory;
};
// Created on the first call and deliberately left undeleted, so it stays usable while other static
// objects are being destroyed.
Registry& TheRegistry() {
  static Registry* registry = new Registry();
  return *registry;
}

// Dispose needs a non-const object while the lists may hold const ones, hence the cast. An object
// that is not an IDisposable is simply left to its last shared_ptr.
template <class T>
void DisposeIfDisposable(const std::shared_ptr<T>& object) {
  if (auto* disposable = FastCast<Platform::IDisposable>(const_cast<std::remove_const_t<T>*>(object.get()))) disposable->Dispose();
}

// A framework that brings symbols of its own: an IReference that is not a
// provider of frameworks itself.
std::shared_ptr<const IReference> ReferenceOf(const FrameworkPtr& framework) {
  // EnsureReferences adds providers that are references in a loop of its own; letting one through
  // here as well could list it twice.
  if (FastCast<const IProjectFrameworks>(framework.get()) != nullptr) return nullptr;
  return FastPointerCast<const IReference>(framework);
}

// Compares pointers, not contents: two objects describing the same package count as different
// references.
bool Contains(const std::vector<std::shared_ptr<const IReference>>& list, const std::shared_ptr<const IReference>& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

// Null when the project is disposed, has no directory or the directory does not exist. None of
// these results is stored, so a later call tries again, for example once the directory has been
// created.
std::shared_ptr<Utils::EditorConfig::IConventionProvider> ProjectContainer::ConventionProvider() const {
  if (auto existing = conventionProvider_.load()) return existing;
  if (disposed_.load()) return nullptr;
  std::u16string directory = ProjectDir();
  if (directory.empty()) return nullptr;
  std::string root = Platform::Utf16ToUtf8(directory);
  // With the error_code overload a path that cannot be examined gives false instead of throwing.
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) return nullptr;
  Utils::EditorConfig::ConventionProviderFactory factory;
  std::shared_ptr<Utils::EditorConfig::Workspace> workspace = factory.CreateWorkspace(root);
  std::shared_ptr<Utils::EditorConfig::IConventionProvider> expected;
  // On failure the exchange writes the stored pointer into expected, so expected is then the
  // winner's workspace and the one built here can be disposed.
  if (!conventionProvider_.compare_exchange_strong(expected, workspace)) {
    workspace->Dispose();
    return expected;
  }
  // Reached only by the winner. Hooking before the exchange would put a watcher on a workspace
  // that may be thrown away.
  factory.TryHookWatcher(workspace);
  return workspace;
}

// A phar project gets null whatever its directory, as does a disposed one or one without a
// directory.
std::shared_ptr<IProjectFolderContentService> ProjectContainer::ContentService() const {
  if (auto existing = contentService_.load()) return existing;
  if (disposed_.load() || FastCast<const IPharProject>(this) != nullptr) return nullptr;
  std::u16string directory = ProjectDir();
  if (directory.empty()) return nullptr;
  // A losing instance has no watcher yet: the watch starts on first use.
  std::shared_ptr<IProjectFolderContentService> service = std::make_shared<FolderContentService>(directory, EnableFileSystemWatcher());
  std::shared_ptr<IProjectFolderContentService> expected;
  if (!contentService_.compare_exchange_strong(expected, service)) return expected;
  return service;
}

// Affects only collections made from now on; a project that has published its collection keeps it.
// An empty function brings back the FolderComposerNodes default.
void ProjectContainer::SetComposerNodesFactory(ComposerNodesFactory factory) {
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().composerFactory = std::move(factory);
}

std::shared_ptr<Composer::ComposerNodesCollection> ProjectContainer::ComposerNodesCollection() const {
  if (auto existing = composerNodes_.load()) return existing;
  if (!EnableComposerNodes() || disposed_.load()) return nullptr;
  ComposerNodesFactory factory;
  {
    // The factory is copied out so that it runs without the lock; a factory that called
    // SetComposerNodesFactory would otherwise block on the mutex its own thread holds.
    std::lock_guard lock(TheRegistry().mutex);
    factory = TheRegistry().composerFactory;
  }
  ProjectContainer& self = const_cast<ProjectContainer&>(*this);
  std::shared_ptr<Composer::ComposerNodesCollection> collection =
      factory ? factory(self) : std::make_shared<Composer::FolderComposerNodes>(&self);
  // A factory may decline with null. Nothing is stored then, so the next call asks it again.
  if (!collection) return nullptr;
  std::shared_ptr<Composer::ComposerNodesCollection> expected;
  if (!composerNodes_.compare_exchange_strong(expected, collection)) {
    collection->Dispose();
    return expected;
  }
  // Only the published instance is initialised, so a losing one starts no work. Code run by
  // Initialize that asks the project for its collection gets this instance instead of building a
  // second.
  collection->Initialize();
  return collection;
}

// Reads the slot without filling it: asking never creates the collection, and the answer is false
// until something else has.
bool ProjectContainer::HasComposerPackages() const {
  auto collection = composerNodes_.load();
  return collection && collection->HasLoadedPackages();
}

// One counter is shared by all projects, so a project that follows Composer also reports a pending
// load while only another project is loading.
Nodes::Helpers::AwaitableCounter& ProjectContainer::PendingComposerLoads() {
  static Nodes::Helpers::AwaitableCounter* counter = new Nodes::Helpers::AwaitableCounter();
  return *counter;
}

bool ProjectContainer::IsLoadPending() const { return EnableComposerNodes() && PendingComposerLoads().Count() > 0; }

// A project that does not follow Composer gets a finished task, so it never waits for the loads of
// others.
Platform::Task<bool> ProjectContainer::ComposerNodesIndexingTask() const {
  if (!EnableComposerNodes()) return Platform::Task<bool>::FromResult(true);
  return PendingComposerLoads().AwaitZero();
}

// The slot is used as an array index, so Count, the array's size, is already out of range. A null
// resolver empties the slot. Projects that have built their provider list do not notice the
// change.
void ProjectContainer::SetFrameworkResolver(FrameworkResolverSlot slot, std::shared_ptr<const IPhpFrameworkResolver> resolver) {
  if (slot < FrameworkResolverSlot::WellKnownSymbols || slot >= FrameworkResolverSlot::Count)
    throw Platform::ArgumentOutOfRangeException("slot");
  std::lock_guard lock(TheRegistry().mutex);
  TheRegistry().resolvers[static_cast<size_t>(slot)] = std::move(resolver);
}

// Returns a copy in slot order with empty slots left out, so the order of the enum decides the
// order of providers and of the frameworks gathered from them.
std::vector<std::shared_ptr<const IPhpFrameworkResolver>> ProjectContainer::FrameworkResolvers() {
  std::lock_guard lock(TheRegistry().mutex);
  std::vector<std::shared_ptr<const IPhpFrameworkResolver>> result;
  for (const auto& resolver : TheRegistry().resolvers)
    if (resolver) result.push_back(resolver);
  return result;
}

std::vector<std::shared_ptr<IProjectFrameworks>> ProjectContainer::FrameworkProviders() const {
  if (auto existing = frameworkProviders_.load()) return *existing;
  if (disposed_.load()) return {};
  auto providers = std::make_shared<FrameworkProviderArray>();
  for (const auto& resolver : FrameworkResolvers())
    if (auto provider = resolver->ResolveFrameworks(const_cast<ProjectContainer&>(*this))) providers->push_back(std::move(provider));
  std::shared_ptr<const FrameworkProviderArray> expected;
  // Two threads may both run the resolvers. The loser disposes its own providers, which were never
  // subscribed to, and returns the winner's list.
  if (!frameworkProviders_.compare_exchange_strong(expected, providers)) {
    for (const auto& provider : *providers) DisposeIfDisposable(provider);
    return *expected;
  }
  std::lock_guard lock(hooksMutex_);
  for (const auto& provider : *providers) {
    // The handler only lowers a flag; the frameworks are gathered again at the next Frameworks()
    // call. It captures a bare this, so the subscription has to be undone before the project goes
    // away.
    auto token = provider->FrameworksChanged().Subscribe([this](const Nodes::Frameworks::FrameworksChangedEventArgs&) {
      frameworksCurrent_.store(false);
    });
    // The closure holds the provider by shared_ptr, which keeps the event alive until it has been
    // unsubscribed from.
    providerUnhooks_.push_back([provider, token] { provider->FrameworksChanged().Unsubscribe(token); });
  }
  return *providers;
}

// The flag is tested again under the fill lock because another thread may have completed the fill
// while this one waited.
void ProjectContainer::UpdateFrameworks() const {
  if (frameworksCurrent_.load()) return;
  std::lock_guard lock(frameworks_->FillLock());
  if (frameworksCurrent_.load() || disposed_.load()) return;
  std::vector<FrameworkPtr> all;
  for (const auto& provider : FrameworkProviders())
    for (auto& framework : provider->Frameworks()) all.push_back(std::move(framework));
  // The flag is raised after the fill, so a thread that takes the early return above finds the
  // collection already filled.
  frameworks_->SetTo(all);
  frameworksCurrent_.store(true);
}

Nodes::Frameworks::IProjectFrameworks* ProjectContainer::Frameworks() const {
  UpdateFrameworks();
  return frameworks_.get();
}

// Applies a change of the framework collection to the sessions and the reference list. Both are
// edited as copies and then swapped in, so readers holding an old snapshot are undisturbed. With
// references A and B, removing B and adding C publishes A, C once, with one event.
void ProjectContainer::OnFrameworksChanged(const FrameworksCollectionChange& change) {
  using Actions = FrameworksCollectionChange::Actions;
  if (change.Action == Actions::Move) return;
  if (change.Action == Actions::Reset) {
    // The empty table goes in before the old sessions are disposed, so later readers do not pick
    // up a disposed one. It is an empty table rather than null because the copy below dereferences
    // the pointer unchecked.
    auto old = sessions_.exchange(std::make_shared<const SessionTable>());
    if (old)
      for (const auto& [framework, session] : *old)
        if (session) session->Dispose();
    return;
  }
  auto sessions = std::make_shared<SessionTable>(*sessions_.load());
  // A null start means the references have not been built yet. They are then left alone here,
  // since EnsureReferences reads the current frameworks when it builds them.
  std::shared_ptr<const ReferenceArray> start = references_.load();
  std::vector<std::shared_ptr<const IReference>> references = start ? *start : ReferenceArray();
  bool changed = false;
  for (const FrameworkPtr& removed : change.OldItems) {
    for (auto it = sessions->begin(); it != sessions->end(); ++it)
      if (it->first == removed) {
        if (it->second) it->second->Dispose();
        // The erase invalidates the iterator, so the loop must stop here.
        sessions->erase(it);
        break;
      }
    if (auto reference = ReferenceOf(removed); reference && start && Contains(references, reference)) {
      std::erase(references, reference);
      changed = true;
    }
  }
  for (const FrameworkPtr& added : change.NewItems)
    if (auto reference = ReferenceOf(added); reference && start && !Contains(references, reference)) {
      references.push_back(reference);
      changed = true;
    }
  sessions_.store(std::move(sessions));
  if (!changed) return;
  std::shared_ptr<const ReferenceArray> expected = start;
  // Succeeds only if the list is still the one copied from. If OnReferencesChanged has cleared it
  // meanwhile, the edited copy is dropped and the next EnsureReferences builds a fresh list.
  if (references_.compare_exchange_strong(expected, std::make_shared<const ReferenceArray>(std::move(references)))) {
    // The generation and the stamp move before the event, so handlers already see the new values.
    referencesGeneration_.fetch_add(1, std::memory_order_acq_rel);
    DeclarationsStamp::Advance();
    referencesChanged_.Invoke(RefrencesChangedEventArgs(this));
  }
}

std::vector<std::shared_ptr<Providers::IProjectReferences>> ProjectContainer::ReferenceProviders() const {
  if (auto existing = referenceProviders_.load()) return *existing;
  if (disposed_.load()) return {};
  auto providers = std::make_shared<ReferenceProviderArray>();
  for (auto& provider : ResolveReferences())
    if (provider) providers->push_back(std::move(provider));
  // The installed Composer packages, when the project follows them.
  if (EnableComposerNodes())
    if (auto composer = Composer::ComposerReferences::GetReferences(const_cast<ProjectContainer*>(this))) providers->push_back(std::move(composer));
  std::shared_ptr<const ReferenceProviderArray> expected;
  if (!referenceProviders_.compare_exchange_strong(expected, providers)) {
    for (const auto& provider : *providers) DisposeIfDisposable(provider);
    return *expected;
  }
  std::lock_guard lock(hooksMutex_);
  for (const auto& provider : *providers) {
    // Unlike a framework change, which waits for the next query, this one drops the reference list
    // at once.
    auto token = provider->ReferencesChanged().Subscribe(
        [this](const RefrencesChangedEventArgs&) { const_cast<ProjectContainer*>(this)->OnReferencesChanged(); });
    providerUnhooks_.push_back([provider, token] { provider->ReferencesChanged().Unsubscribe(token); });
  }
  return *providers;
}

// Builds the list without a lock, in a fixed order: the providers' references, then framework
// providers that are references themselves, then frameworks with symbols of their own. After
// disposal the list stays null.
void ProjectContainer::EnsureReferences() const {
  if (references_.load() || disposed_.load()) return;
  auto referenceProviders = ReferenceProviders();
  auto frameworkProviders = FrameworkProviders();
  auto references = std::make_shared<ReferenceArray>();
  references->reserve(referenceProviders.size() + frameworkProviders.size());
  for (const auto& provider : referenceProviders)
    for (auto& reference : provider->References())
      if (reference) references->push_back(std::move(reference));
  for (const auto& provider : frameworkProviders)
    if (auto reference = FastPointerCast<const IReference>(provider)) references->push_back(std::move(reference));
  // Takes the collection as it stands, without UpdateFrameworks; frameworks arriving later are
  // handled by OnFrameworksChanged.
  for (const FrameworkPtr& framework : frameworks_->Frameworks())
    if (auto reference = ReferenceOf(framework)) references->push_back(std::move(reference));
  std::shared_ptr<const ReferenceArray> expected;
  if (references_.compare_exchange_strong(expected, references)) {
    referencesGeneration_.fetch_add(1, std::memory_order_acq_rel);
    // Only the thread whose list was published subscribes; otherwise each referenced project would
    // be hooked twice.
    HookReferences(*references, true);
  }
}

// When unhooking, the references argument is not read, because the stored closures know their
// targets. That is why ReleaseProviders can pass an empty list.
void ProjectContainer::HookReferences(const ReferenceArray& references, bool hook) const {
  std::lock_guard lock(hooksMutex_);
  if (!hook) {
    for (auto& unhook : referenceUnhooks_) unhook();
    referenceUnhooks_.clear();
    return;
  }
  for (const auto& reference : references)
    if (auto* container = FastCast<const ProjectContainer>(reference.get())) {
      auto token = container->UpdateCompleted().Subscribe([this] { const_cast<ProjectContainer*>(this)->CheckIfUpdateCompleted(); });
      // The container pointer is a bare view of reference; capturing reference too keeps it alive
      // until the unsubscribe.
      referenceUnhooks_.push_back([reference, container, token] { container->UpdateCompleted().Unsubscribe(token); });
    }
}

// Clears the list instead of patching it, and the next query rebuilds it. The exchange hands the
// old list to one caller only, so several provider events with no query in between cause a single
// notification.
void ProjectContainer::OnReferencesChanged() {
  std::shared_ptr<const ReferenceArray> old = references_.exchange(nullptr);
  if (!old) return;
  referencesGeneration_.fetch_add(1, std::memory_order_acq_rel);
  HookReferences(*old, false);
  DeclarationsStamp::Advance();
  referencesChanged_.Invoke(RefrencesChangedEventArgs(this));
}

// Shares the published list without copying it. The list can still be null after EnsureReferences,
// when the project is disposed or the list was just cleared; one shared empty list then stands in,
// so callers need no null check.
std::shared_ptr<const std::vector<std::shared_ptr<const IReference>>> ProjectContainer::ReferenceSnapshot() const {
  auto references = references_.load();
  if (!references) {
    EnsureReferences();
    references = references_.load();
  }
  if (references) return references;
  static const auto* empty = new std::shared_ptr<const ReferenceArray>(std::make_shared<const ReferenceArray>());
  return *empty;
}

std::vector<std::shared_ptr<const IReference>> ProjectContainer::References() const {
  EnsureReferences();
  auto references = references_.load();
  return references ? *references : ReferenceArray();
}

// Subscriptions are undone before the providers are disposed, so a provider raising its event from
// Dispose does not reach the project. Unless disposed_ is already set, the next query builds new
// providers.
void ProjectContainer::ReleaseProviders() {
  std::vector<std::function<void()>> unhooks;
  {
    std::lock_guard lock(hooksMutex_);
    unhooks.swap(providerUnhooks_);
  }
  for (auto& unhook : unhooks) unhook();
  if (auto providers = referenceProviders_.exchange(nullptr))
    for (const auto& provider : *providers) DisposeIfDisposable(provider);
  if (auto providers = frameworkProviders_.exchange(nullptr))
    for (const auto& provider : *providers) DisposeIfDisposable(provider);
  HookReferences({}, false);
  references_.store(nullptr);
  referencesGeneration_.fetch_add(1, std::memory_order_acq_rel);
}

// Missing work or a token already cancelled gives a completed task, not a cancelled one.
Platform::Task<void> ProjectContainer::RunAsync(std::function<void(Platform::CancellationToken)> work,
                                                Platform::CancellationToken token) const {
  if (!work || token.IsCancellationRequested()) return Platform::Task<void>::CompletedTask();
  // Fetched now as a plain pointer, so the continuation needs no access to the project; the logger
  // must outlive the work.
  Providers::IProjectLogger* logger = Logger();
  return Platform::Task<void>::Run([work = std::move(work), token] { work(token); }, token)
      .ContinueWith([logger](const Platform::Task<void>& done) {
        if (!done.IsFaulted() || logger == nullptr) return;
        try {
          // Rethrowing is the way to reach the message inside an exception_ptr. The catches end it
          // here, so callers learn of failed work from the log, not from the returned task.
          std::rethrow_exception(done.Exception());
        } catch (const std::exception& error) {
          logger->Log(1, Platform::Utf8ToUtf16(error.what()));
        } catch (...) {
          logger->Log(1, u"Unknown error.");
        }
      });
}

}  // namespace Quillon::PHP::Nodes::Project::Containers
