/*
 * Keeps the PHP files of the workspace folders indexed and analysed while both the disk and the
 * editor change them. Folder walks and file changes put URIs into the read queue, which feeds the
 * parse queue; UpdateNode puts a parsed document's node into the container, and the analysis queue
 * works on the nodes. The folder and extension lists are never changed in place but replaced as a
 * whole. Timed work, that is the load status and the refresh after loading goes quiet, happens
 * only when DoEvents is called. Background tasks reach the project through a shared lifetime
 * object, which Dispose empties once the queues have stopped.
 */
#include "server/WorkspaceProject.h"

#include <cstdlib>

#include "features/PathUtils2.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/config/ConventionProviderFactory.h"
#include "model/config/EncodingDetector.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/PhpManualCollection.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "server/ServerOptions.h"
#include "text/TextObjectPools.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

using Nodes::Project::ContainerUpdateFlags;
using Platform::OrdinalIgnoreCase;
using Platform::Task;

namespace {

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Whether `path` lies in `directory` (segment by segment, letter case
// ignored); the rest of the path after it, without the separator.
bool IsSubPath(std::u16string_view directory, std::u16string_view path, std::u16string& rest) {
  while (!directory.empty() && IsSeparator(directory.back())) directory.remove_suffix(1);
  if (path.size() < directory.size()) return false;
  for (size_t i = 0; i < directory.size(); ++i) {
    char16_t a = directory[i], b = path[i];
    // The two kinds of slash are interchangeable, so C:\app and C:/app/a.php match.
    if (IsSeparator(a) && IsSeparator(b)) continue;
    if (!OrdinalIgnoreCase::Equals(std::u16string_view(&a, 1), std::u16string_view(&b, 1))) return false;
  }
  // The directory itself counts as inside, with an empty rest.
  if (path.size() == directory.size()) {
    rest.clear();
    return true;
  }
  // The match must end at a separator: for the directory /work/app, the path
  // /work/application/a.php agrees on nine characters, but an l follows, so it is not inside. The
  // directory "/" is empty after the trimming above and takes any path.
  if (!IsSeparator(path[directory.size()]) && !directory.empty()) return false;
  // /work/app and /work/app/src/a.php give src/a.php. For an empty directory nothing is skipped,
  // so the rest keeps its leading separator.
  rest = std::u16string(path.substr(directory.size() + (directory.empty() ? 0 : 1)));
  return true;
}

// The canonical form of a local path (links resolved); the path itself when
// it cannot be resolved (a file system that is not the disk).
std::string Canonical(std::u16string_view path) {
  std::string local = Platform::Utf16ToUtf8(path);
  // With a null buffer realpath allocates the result with malloc, hence free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(local.c_str(), nullptr), &std::free);
  // Trailing slashes go here too, because IsInsideFolders expects a root without one and looks for
  // the slash right after it.
  if (!resolved) {
    while (local.size() > 1 && local.back() == '/') local.pop_back();
    return local;
  }
  return std::string(resolved.get());
}

bool EndsWithIgnoreCase(std::u16string_view text, std::u16string_view suffix) {
  // The size test comes first: without it the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && OrdinalIgnoreCase::Equals(text.substr(text.size() - suffix.size()), suffix);
}

// An empty string stands for a URI without a local path; the Folder constructor tests for it.
std::u16string LocalPathOf(const ClientUri& uri) {
  std::u16string path;
  return uri.TryGetLocalPath(path) ? path : std::u16string();
}

// The problem exclusions in front of the folder's own conventions: the
// folder's .editorconfig value wins over "off".
class ResolvedConventionContext final : public Utils::EditorConfig::IConventionContext {
 public:
  ResolvedConventionContext(std::shared_ptr<const IConventionContext> base, std::shared_ptr<const IConventionContext> folder)
      : base_(std::move(base)), folder_(std::move(folder)) {}
  // Either part may be null, which counts as empty.
  bool IsEmpty() const override { return (!base_ || base_->IsEmpty()) && (!folder_ || folder_->IsEmpty()); }
  bool TryGetConvention(std::string_view name, std::string& value) const override {
    if (folder_ && folder_->TryGetConvention(name, value)) return true;
    return base_ && base_->TryGetConvention(name, value);
  }

 private:
  std::shared_ptr<const IConventionContext> base_;
  std::shared_ptr<const IConventionContext> folder_;
};

// Takes the place of the problem exclusions when GetCodeConventions is asked to leave them out, so
// its callers get a context to query and not a null pointer.
class EmptyConventionContext final : public Utils::EditorConfig::IConventionContext {
 public:
  bool IsEmpty() const override { return true; }
  bool TryGetConvention(std::string_view, std::string&) const override { return false; }
};

}  // namespace

// ---- Folder ----

WorkspaceProject::Folder::Folder(const WorkspaceProject& project, ClientUri uri)
    : project_(project), uri_(std::move(uri)), localPath_(LocalPathOf(uri_)) {
  // A folder without a local path gets no convention provider, so every use of the provider has to
  // test it for null.
  if (localPath_.empty()) return;
  try {
    // .editorconfig files are read through the project's file system; the
    // file-change handling tells the folder when one changes.
    auto fs = project.fileSystem_;
    // The reader lambda captures its own shared reference to the file system and nothing of the
    // project or the folder, so it does not depend on how long those live.
    Utils::EditorConfig::ConventionProviderFactory factory(
        nullptr, [fs](const std::string& path) -> std::optional<std::string> {
          try {
            Platform::MemoryStream stream;
            // A result of zero or less is treated like a missing file, and so is any exception
            // further down: a broken .editorconfig yields no settings but does not stop the
            // lookup.
            if (fs->ReadFile(Platform::Utf8ToUtf16(path), stream) <= 0) return std::nullopt;
            std::u16string text;
            auto bytes = stream.Content();
            // The bytes are decoded to UTF-16 by the detected encoding and then handed on as
            // UTF-8, the form the factory's reader has to return.
            Utils::FileSystem::EncodingDetector::Instance().Detect(bytes, text);
            return Platform::Utf16ToUtf8(text);
          } catch (...) {
            return std::nullopt;
          }
        });
    conventions_ = factory.CreateWorkspace(Platform::Utf16ToUtf8(localPath_));
  } catch (...) {
    // A folder whose conventions cannot be set up is still usable; it just has no provider.
    conventions_.reset();
  }
}

WorkspaceProject::Folder::~Folder() = default;

std::u16string WorkspaceProject::Folder::ProjectName() const { return project_.ProjectName(); }
Nodes::Frameworks::IProjectFrameworks* WorkspaceProject::Folder::Frameworks() const { return project_.Frameworks(); }
Nodes::Project::IProjectSettingsStorage* WorkspaceProject::Folder::Settings() const { return project_.Settings(); }

// Shuts down the provider only. The Folder object itself lives on as long as some reader holds a
// folder list that contains it.
void WorkspaceProject::Folder::Dispose() {
  if (conventions_) conventions_->Dispose();
}

// ---- construction ----

const std::vector<std::u16string>& WorkspaceProject::DefaultIgnoredFolders() {
  // Built once, on the first call, and returned by reference; the constructor seeds the exclusions
  // with it.
  static const std::vector<std::u16string> names = {u".git", u".github", u".svn", u".hg", u".DS_Store",
                                                    u".vs", u".vscode", u".vscode-server", u".history", u".idea",
                                                    u"node_modules", u".", u"..", u"$Recycle.Bin"};
  return names;
}

// The host may be null, in which case there are no open documents, no log and no options. The
// services must supply a worker factory and a file system, or construction fails with an exception
// that names the missing type.
WorkspaceProject::WorkspaceProject(std::u16string name, IWorkspaceHost* host,
                                   std::shared_ptr<Platform::ServiceContainer> services,
                                   std::vector<std::shared_ptr<const Nodes::Project::IReference>> additionalReferences,
                                   Platform::CancellationToken token)
    : name_(std::move(name)),
      host_(host),
      additionalReferences_(std::move(additionalReferences)),
      bucket_([this](const PhpSourceUnit& unit) { return IsUnitOpenInEditor(unit); },
              [this] {
                if (host_) host_->OnOpenDocumentDiagnostics();
              }),
      extensions_(std::make_shared<const std::vector<std::u16string>>(std::vector<std::u16string>{u"php", u"phtml"})),
      exclusions_(DefaultIgnoredFolders()),
      folders_(std::make_shared<const FolderList>()),
      token_(std::move(token)),
      lifetime_(std::make_shared<ProjectLifetime>()) {
  conventions_ = std::make_unique<WorkspaceConventions>(this);
  if (!services) throw Platform::ArgumentNullException("services");
  workerFactory_ = services->GetService<LSP::Threading::IWorkerFactory>();
  if (!workerFactory_)
    throw Platform::ArgumentException(
        Platform::ServiceContainer::TypeName(typeid(LSP::Threading::IWorkerFactory)) + " cannot be resolved.", "services");
  fileSystem_ = services->GetService<LSP::FileSystem::IFileSystem>();
  if (!fileSystem_)
    throw Platform::ArgumentException(
        Platform::ServiceContainer::TypeName(typeid(LSP::FileSystem::IFileSystem)) + " cannot be resolved.", "services");
  // Without a host the degree of parallelism stays unset and is passed to the three queues that
  // way.
  std::optional<int32_t> degree;
  if (host_) {
    degree = host_->Options().Parallelism();
    composer_.store(host_->Options().ComposerNodes());
  }
  // The queues are made from the end of the pipeline to its start, since the read queue needs the
  // parse queue it hands its files to.
  analysisQueue_ = std::make_shared<AnalysisQueue>(
      workerFactory_, token_, [this](const FileNodePtr& node) { Analysis().AnalyseNode(node); }, degree);
  parseQueue_ = std::make_shared<ParseQueue>(workerFactory_, token_, this, degree);
  readQueue_ = std::make_shared<ReadFileQueue>(workerFactory_, fileSystem_, token_, parseQueue_, this, degree);
  // From here on, folder workers and tasks that hold the lifetime object can find the project.
  lifetime_->Project = this;

  // The subscriptions come before the queues are started, so no node that a queue adds goes
  // unnoticed.
  NodeUpdated().Subscribe(
      [this](const FileNodePtr& node, const std::u16string&, ContainerUpdateFlags flags) { OnNodeUpdated(node, flags); });
  NodeRemoved().Subscribe([this](const std::u16string& path) { bucket_.NodeRemoved(std::u16string_view(path)); });
  // The analysis follows environment changes itself.
  conventionsToken_ = conventions_->OnChange().Subscribe([this](const auto&) { bucket_.AllDirty(); });

  // Consumers start before the queues that feed them.
  analysisQueue_->Start();
  parseQueue_->Start();
  readQueue_->Start();
}

WorkspaceProject::~WorkspaceProject() { Dispose(); }

void WorkspaceProject::Dispose() {
  // The exchange lets one call through; a later one, such as the destructor's after an explicit
  // Dispose, returns at once.
  if (disposed_.exchange(true)) return;
  folderCounter_.Dispose();
  // The queues wait for the items they are running; then no background
  // walk runs any more once the lifetime lock is ours.
  readQueue_->Dispose();
  // The queues are stopped in the direction the files travel, reading first, so a queue is not fed
  // by an earlier one after it has been disposed.
  parseQueue_->Dispose();
  analysisQueue_->Dispose();
  {
    // Taking the lock exclusively waits for the tasks that hold it shared. Walks and WaitForZero
    // test IsDisposed as they go, so they let go of it soon, and a task that starts later finds a
    // null Project and gives up.
    std::unique_lock<std::shared_mutex> guard(lifetime_->Lock);
    lifetime_->Project = nullptr;
  }
  for (const auto& folder : *folders_.load()) folder->Dispose();
  ProjectContainer::Dispose();
  additionalReferences_.clear();
}

// Milliseconds of a monotonic clock, so setting the system time does not disturb the due times
// built on it. The due fields use 0 for "nothing scheduled".
int64_t WorkspaceProject::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<void> WorkspaceProject::GetService(const std::type_info& type) const {
  // The PHP provider is answered here, ahead of whatever the container would return for this type.
  if (type == typeid(Syntax::SourceUnitProvider)) return PhpSourceUnitProvider::Instance();
  return ProjectContainer::GetService(type);
}

// The first folder with a local path, in the order the folders were added, or an empty string when
// there is none.
std::u16string WorkspaceProject::ProjectDir() const {
  auto folders = folders_.load();
  for (const auto& folder : *folders)
    if (folder->HasLocalPath()) return folder->LocalPath();
  return std::u16string();
}

// ---- logging ----

void WorkspaceProject::LogText(bool error, std::u16string_view text) const {
  if (!host_) return;
  // Logging happens inside walks and exception handlers, so a host that throws here must not end
  // the work being logged.
  try {
    host_->LogMessage(error, text);
  } catch (...) {
  }
}

void WorkspaceProject::ReportException(const std::exception& error) const {
  if (!host_) return;
  try {
    host_->ReportException(error);
  } catch (...) {
  }
}

// ---- folders ----

void WorkspaceProject::ReplaceFolders(const std::function<void(FolderList&)>& change) {
  // Copies the list, changes the copy and publishes it. The lock is for writers: without it two of
  // them could copy the same list, and the later store would drop the other's change. The callback
  // runs under this non-recursive lock, so it must not add, remove or clear folders itself.
  std::lock_guard<std::mutex> guard(foldersWriteLock_);
  auto next = std::make_shared<FolderList>(*folders_.load());
  change(*next);
  folders_.store(std::move(next));
}

// Returns false for a disposed project, an empty URI or a folder already present; the URIs are
// compared without letter case.
bool WorkspaceProject::AddFolder(const ClientUri& uri) {
  if (IsDisposed() || !uri.HasValue()) return false;
  std::shared_ptr<Folder> added;
  {
    // The test for a duplicate and the publication share one lock, or two callers could both find
    // the URI missing and add it twice.
    std::lock_guard<std::mutex> guard(foldersWriteLock_);
    auto current = folders_.load();
    for (const auto& folder : *current)
      if (OrdinalIgnoreCase::Equals(folder->Uri().ToString(), uri.ToString())) return false;
    added = std::make_shared<Folder>(*this, uri);
    if (added->ConventionProvider()) added->ConventionProvider()->OnChange().Subscribe([this](const auto&) { bucket_.AllDirty(); });
    auto next = std::make_shared<FolderList>(*current);
    next->push_back(added);
    folders_.store(std::move(next));
  }
  // Counted before the worker starts, so PendingLoadCount cannot read zero between the two steps
  // and make loading look finished.
  folderCounter_.Increment();
  // Level 3 makes OnUpdateCompleted analyse the whole project again once loading has settled.
  refreshLevel_.store(3);
  try {
    workerFactory_->StartBackgroundWorker(std::make_shared<ProcessFolderWorker>(lifetime_, uri, false, true));
  } catch (...) {
    // No worker will run for this folder, so the count is taken back here; otherwise loading would
    // stay pending and IndexingCompletedTask would wait on.
    folderCounter_.Decrement();
    throw;
  }
  return true;
}

// Walks a directory again without touching the folder list. The counter is handled as in
// AddFolder: raised before the worker starts and lowered again if the start fails.
void WorkspaceProject::WalkChangedFolder(const ClientUri& uri) {
  if (IsDisposed() || !uri.HasValue()) return;
  folderCounter_.Increment();
  try {
    workerFactory_->StartBackgroundWorker(std::make_shared<ProcessFolderWorker>(lifetime_, uri, true, false));
  } catch (...) {
    folderCounter_.Decrement();
    throw;
  }
  refreshLevel_.store(3);
}

void WorkspaceProject::RemoveFolder(const ClientUri& uri) {
  std::vector<std::shared_ptr<Folder>> removed;
  ReplaceFolders([&](FolderList& folders) {
    for (auto it = folders.begin(); it != folders.end();) {
      if (OrdinalIgnoreCase::Equals((*it)->Uri().ToString(), uri.ToString())) {
        removed.push_back(*it);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
  });
  // Done after the shorter list is published and the lock released: removing nodes triggers a new
  // analysis, which then no longer sees the folder, and other writers are not held up meanwhile.
  for (const auto& folder : removed) {
    folder->Dispose();
    if (folder->HasLocalPath()) RemoveNodesWithinDirectory(folder->LocalPath());
  }
}

void WorkspaceProject::UpdateFolders(const std::vector<ClientUri>& uris) {
  if (uris.empty()) {
    // The keys are copied first, so that nodes are not removed from the collection while it is
    // being walked.
    std::vector<std::u16string> keys;
    for (const auto& file : Files()) keys.emplace_back(Nodes::Project::FileNodes::GetPath(file.get()));
    for (const auto& key : keys) ProjectContainer::RemoveNode(key);
    return;
  }
  // AddFolder turns away folders already present, so callers can pass the full wanted list each
  // time. With folders A and B and the list B, C, this adds C, and the loop below then removes A.
  for (const auto& uri : uris) AddFolder(uri);
  // Holding this list keeps the iteration valid while RemoveFolder publishes shorter ones.
  auto folders = folders_.load();
  for (auto it = folders->rbegin(); it != folders->rend(); ++it) {
    bool kept = false;
    for (const auto& uri : uris)
      if (OrdinalIgnoreCase::Equals((*it)->Uri().ToString(), uri.ToString())) kept = true;
    if (!kept) RemoveFolder((*it)->Uri());
  }
}

void WorkspaceProject::Clear() {
  std::shared_ptr<const FolderList> old;
  {
    // The swap takes the writers' lock as well; a ReplaceFolders running at the same time could
    // otherwise store its copy of the old list over the empty one.
    std::lock_guard<std::mutex> guard(foldersWriteLock_);
    old = folders_.exchange(std::make_shared<const FolderList>());
  }
  for (const auto& folder : *old) folder->Dispose();
  std::vector<std::u16string> keys;
  for (const auto& file : Files()) keys.emplace_back(Nodes::Project::FileNodes::GetPath(file.get()));
  for (const auto& key : keys) ProjectContainer::RemoveNode(key);
}

bool WorkspaceProject::HasFolderForDocument(std::u16string_view uriOrPath, std::shared_ptr<const Folder>* folder,
                                            std::u16string* relativePath) const {
  // A text containing :// is taken for a URI and must convert to a local path; anything else is
  // used as a path as it stands.
  std::u16string path(uriOrPath);
  if (uriOrPath.find(u"://") != std::u16string_view::npos && !ClientUri(uriOrPath).TryGetLocalPath(path)) return false;
  auto folders = folders_.load();
  std::u16string rest;
  // Searched from the last added folder back, so the later one wins when folders nest: with /w
  // added first and /w/lib second, /w/lib/a.php belongs to /w/lib and its relative path is a.php.
  for (auto it = folders->rbegin(); it != folders->rend(); ++it) {
    if (!(*it)->HasLocalPath() || !IsSubPath((*it)->LocalPath(), path, rest)) continue;
    // Both out parameters are optional, and they are written only when a folder is found.
    if (folder) *folder = *it;
    if (relativePath) *relativePath = std::move(rest);
    return true;
  }
  return false;
}

bool WorkspaceProject::HasRemoteFolder() const {
  for (const auto& folder : *folders_.load())
    if (folder->Uri().ToString().rfind(u"file://", 0) != 0) return true;
  return false;
}

void WorkspaceProject::InvalidateEditorConfigFile(const ClientUri& uri) {
  std::u16string path;
  if (!uri.TryGetLocalPath(path)) return;
  // The file is invalidated as spelled and, if that differs, with forward slashes:
  // C:\app\.editorconfig is also passed as C:/app/.editorconfig, so an entry kept under either
  // spelling is dropped.
  std::u16string primary = path;
  for (auto& c : primary)
    if (c == u'\\') c = u'/';
  // Every folder with a provider is told, not just the one holding the file, since an
  // .editorconfig in a parent directory also applies to the directories below it.
  for (const auto& folder : *folders_.load()) {
    if (!folder->ConventionProvider()) continue;
    folder->ConventionProvider()->InvalidateEditorConfigFile(Platform::Utf16ToUtf8(path), false);
    if (primary != path) folder->ConventionProvider()->InvalidateEditorConfigFile(Platform::Utf16ToUtf8(primary), false);
  }
}

// ---- files ----

void WorkspaceProject::UpdateFile(const ClientUri& uri, bool countsForLoading) {
  if (IsDisposed()) return;
  // Only queued here: when this returns, the container still holds the file's former state.
  readQueue_->Enqueue(ReadItem{countsForLoading, uri});
}

// Parses the document and puts its node into the container. Returns null, leaving the container
// alone, when another version stands for the file, when it is an archive, or when parsing yields
// no unit or node.
std::shared_ptr<PhpSourceUnit> WorkspaceProject::UpdateNode(const std::shared_ptr<PhpTextDocument>& document,
                                                            std::u16string_view reason) {
  if (!document) return nullptr;
  const ClientUri uri = document->Uri();
  // The editor's version of a file wins over the disk's: asked here to spare
  // the parse, and again before the node goes in, as the editor may open the
  // file meanwhile.
  {
    // Held for the test alone: the parse below can take long and must not block others that work
    // on this file or on one sharing its lock.
    auto lock = LockFile(uri);
    if (!StandsForFile(*document)) return nullptr;
  }
  // Archives are kept in phars_, not as source nodes, so they are not parsed as PHP text.
  if (EndsWithIgnoreCase(uri.ToString(), u".phar")) return nullptr;
  document->ParseDirty(reason);
  auto unit = document->ParsedUnit();
  if (!unit) return nullptr;
  auto node = document->ParsedNodeValue();
  if (!node) return nullptr;
  // The document still holds the text its unit let go: handed on as it
  // stands, not copied (a second copy of every file while it is indexed).
  auto snapshot = document->ContentSnapshotValue();
  ::Quillon::Text::Compression::SharedChars chars =
      snapshot ? snapshot->Text() : ::Quillon::Text::Compression::SharedChars();
  std::u16string copy;
  // Whole() gives the text without a copy when it can; otherwise the characters are copied from
  // the view. The pointer leads into chars or copy, so both must live until the container's
  // UpdateNode returns.
  const std::u16string* text = chars.Whole();
  if (!text) {
    copy.assign(chars.View());
    text = &copy;
  }
  // This time the lock is held until the node is in, which makes test and insertion one step for
  // RemoveFileUnlessOpen and for other updates of the file.
  auto lock = LockFile(uri);
  if (!StandsForFile(*document)) return nullptr;
  ProjectContainer::UpdateNode(node, text, ContainerUpdateFlags::Updated);
  // A file the disk changed after loading may declare what an open document
  // uses (a function it missed): those are analysed again after the parse
  // batch, not at the next re-analysis of the whole project.
  if (!document->OwnsSnapshot() && host_ && PendingLoadCount() == 0) recheckOpenDocuments_.store(true);
  return unit;
}

// Picks one of a fixed set of locks by hash, so unrelated files may share one: with 16 locks, the
// hashes 5 and 37 both lead to lock 5. That costs a wait but no correctness. As the mutex is
// recursive, a thread can lock the same file again, or another one that falls on the same lock,
// without hanging.
std::unique_lock<std::recursive_mutex> WorkspaceProject::LockFile(const ClientUri& uri) const {
  // Hashed as the file table hashes paths, so texts it takes for one file
  // share a lock.
  const size_t hash = Nodes::Project::FilePathComparer::Hash{}(uri.ToString());
  return std::unique_lock<std::recursive_mutex>(fileLocks_[hash % fileLocks_.size()]);
}

// Tells whether this document may supply the file's node. Callers hold LockFile for the URI, or
// the answer could be outdated by the time they act on it.
bool WorkspaceProject::StandsForFile(const PhpTextDocument& document) const {
  if (!host_) return true;
  // Compared by identity: while the file is open, the one document object the host returns counts,
  // and an older object for the same URI is refused.
  if (auto open = host_->TryGetOpenDocument(document.Uri())) return open.get() == &document;
  // An editor's document no longer open: the disk holds the file again.
  if (document.OwnsSnapshot()) return false;
  // For a document read from the disk: it is refused as long as the node in the container belongs
  // to an open document.
  auto existing = GetNode(document.Uri().ToString());
  return !existing || !IsOpenedInEditor(*existing);
}

bool WorkspaceProject::RemoveFileUnlessOpen(const ClientUri& uri, bool archives) {
  bool removed;
  {
    // The tests and the removal happen under one lock, so UpdateNode cannot put in an editor's
    // version between them. The lock is released at the end of the block, before the open
    // documents are analysed again.
    auto lock = LockFile(uri);
    if (host_ && host_->TryGetOpenDocument(uri)) return false;
    if (auto existing = GetNode(uri.ToString()); existing && IsOpenedInEditor(*existing)) return false;
    removed = archives ? RemoveFile(uri) : ProjectContainer::RemoveNode(uri.ToString());
  }
  // What the file declared is gone: the open documents that used it say so.
  if (removed) RecheckOpenDocuments();
  return removed;
}

// Tries the source files first and the archives second. Source files are found by URI, archives by
// local path, which is why a URI without a path ends the search.
bool WorkspaceProject::RemoveFile(const ClientUri& uri) {
  if (ProjectContainer::RemoveNode(uri.ToString())) return true;
  std::u16string path;
  if (!uri.TryGetLocalPath(path)) return false;
  // Archives are looked up with forward slashes.
  for (auto& c : path)
    if (c == u'\\') c = u'/';
  return phars_.Remove(path);
}

void WorkspaceProject::RemoveNodesWithinDirectory(std::u16string_view path) {
  phars_.RemoveWithinDirectory(path);
  // File keys are URIs.
  ProjectContainer::RemoveNodesWithinDirectory(ClientUri::FromLocalPath(path).ToString());
  RecheckOpenDocuments();
}

// ---- discovery ----

bool WorkspaceProject::IsPhpFile(std::u16string_view path) const {
  std::u16string_view extension = Editor::PathUtils2::GetExtension(path);
  if (OrdinalIgnoreCase::Equals(extension, u"php")) return true;
  // Tested before the configured extensions, so a filter such as *.js or *.json cannot bring these
  // files into the index.
  for (std::u16string_view never : {u"js", u"css", u"json", u"png"})
    if (OrdinalIgnoreCase::Equals(extension, never)) return false;
  for (const auto& known : *extensions_.load())
    if (OrdinalIgnoreCase::Equals(extension, known)) return true;
  return false;
}

void WorkspaceProject::AddFileFilter(std::u16string_view pattern) {
  // Only patterns made of "*." and an extension are taken: *.inc adds inc, while inc or a bare
  // "*." is ignored.
  if (pattern.size() <= 2 || pattern.substr(0, 2) != u"*.") return;
  std::u16string extension(pattern.substr(2));
  auto current = extensions_.load();
  for (const auto& known : *current)
    if (known == extension) return;
  auto next = std::make_shared<std::vector<std::u16string>>(*current);
  next->push_back(std::move(extension));
  extensions_.store(std::move(next));
}

bool WorkspaceProject::IsIgnoredFileName(std::u16string_view path) const {
  std::u16string relative;
  // Exclusions are matched against the path relative to its folder. The folder's own root has an
  // empty relative path and a path outside all folders has none, so patterns exclude neither.
  if (HasFolderForDocument(path, nullptr, &relative) && !relative.empty() && exclusions_.IsExcluded(relative)) return true;
  // Compiled view templates: 32 lower-case letters or digits and ".php".
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // An editor's lock file beside the file it guards (often a dangling link).
  if (name.starts_with(u".#")) return true;
  // 36 is the 32 characters of the name plus the 4 of the extension. One capital letter or dash
  // among the first 32 makes it an ordinary file.
  if (name.size() == 36 && path.find(u"/storage/framework/views/") != std::u16string_view::npos) {
    bool compiled = true;
    for (size_t i = 0; i < 32 && compiled; ++i)
      compiled = (name[i] >= u'0' && name[i] <= u'9') || (name[i] >= u'a' && name[i] <= u'z');
    if (compiled) return true;
  }
  return false;
}

// Expects both sides in the form Canonical returns, since the comparison is exact, letter case
// included.
bool WorkspaceProject::IsInsideFolders(const std::string& canonicalPath, const std::vector<std::string>& roots) const {
  for (const auto& root : roots) {
    // Every absolute path lies below the root directory, but the slash test below would miss it:
    // in /srv the character after "/" is already s.
    if (root == "/") return true;
    if (canonicalPath == root ||
        (canonicalPath.size() > root.size() && canonicalPath.compare(0, root.size(), root) == 0 &&
         canonicalPath[root.size()] == '/'))
      return true;
  }
  return false;
}

void WorkspaceProject::EnumerateFilesInFolder(std::u16string_view directory, const FileCallback& callback,
                                              const FileFilter& filter, bool, VisitedSet& visited,
                                              const Platform::CancellationToken& token) const {
  // The roots are resolved like the directories they are compared with, once per walk; a workspace
  // folder that is itself reached through a link would otherwise look like an outside place.
  std::vector<std::string> roots;
  for (const auto& folder : *folders_.load())
    if (folder->HasLocalPath()) roots.push_back(Canonical(folder->LocalPath()));
  // Depth first with an explicit stack: a deep tree must not exhaust the
  // thread's stack. Files of a directory come before its subdirectories.
  std::vector<std::u16string> stack{std::u16string(directory)};
  LSP::FileSystem::DirectoryEntries entries;
  while (!stack.empty()) {
    if (IsDisposed() || token.IsCancellationRequested()) return;
    std::u16string current = std::move(stack.back());
    stack.pop_back();
    try {
      std::string canonical = Canonical(current);
      // Resolved paths identify a directory however it was reached, which ends cycles of links and
      // keeps a directory from being walked twice. The set belongs to the caller, who can share it
      // between several walks.
      if (!visited.insert(canonical).second) continue;
      // An ignored directory is dropped with everything below it, as its entries are never read.
      if (IsIgnoredFileName(current)) continue;
      // With no local folder there are no roots to compare with, and the walk is not restricted.
      if (!roots.empty() && !IsInsideFolders(canonical, roots)) {
        // A link out of the workspace: its code is added through the include
        // path, not by walking wherever a link points.
        LogText(false, u"Directory " + current + u" links outside the workspace folders and is not indexed.");
        continue;
      }
      entries.clear();
      fileSystem_->ReadDirectory(entries, current);
      size_t firstDirectory = stack.size();
      for (auto& [path, isFile] : entries) {
        if (token.IsCancellationRequested()) return;
        if (isFile) {
          // An empty filter accepts every file.
          if (!filter || filter(path)) callback(path);
        } else {
          stack.push_back(std::move(path));
        }
      }
      // The stack hands out its last entry first, so the new part is turned round to keep the
      // order of the listing: a, b, c pushed above x become c, b, a, and a is walked next, while x
      // waits until all three are done.
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(firstDirectory), stack.end());
    } catch (const std::exception& error) {
      // An error costs only the rest of this directory; the subdirectories already pushed and the
      // others on the stack are still walked.
      LogText(true, Platform::Utf8ToUtf16(error.what()) + u" at EnumerateFilesInFolder");
    }
  }
}

void WorkspaceProject::EnumeratePhpFilesInFolder(std::u16string_view folderPath, const FileCallback& callback,
                                                 bool fromFileChange) {
  VisitedSet visited;
  EnumerateFilesInFolder(
      folderPath, callback,
      [this](const std::u16string& path) {
        // Archives are let through separately, because IsPhpFile looks for source extensions.
        return (IsPhpFile(path) || EndsWithIgnoreCase(path, u".phar")) && !IsIgnoredFileName(path);
      },
      fromFileChange, visited, token_);
  // The files found have changed the pending counts, so listeners are due a new status.
  ScheduleLoadStatusUpdate();
}

void WorkspaceProject::EnumerateFiles(const IProjectFolderContentService::FileCallback& callback,
                                      const std::optional<std::u16string>& startDirectory, std::u16string_view pattern,
                                      const IProjectFolderContentService::FileFilter& filter,
                                      const Platform::CancellationToken& token) const {
  if (!callback) return;
  std::u16string patternText(pattern);
  auto nameFilter = [patternText](const std::u16string& path) {
    // Four forms, all without letter case: empty takes every file, .php and *.php compare the end
    // of the path, and anything else must equal the whole file name, so composer.json takes
    // /w/composer.json but not /w/my-composer.json.
    if (patternText.empty()) return true;
    if (patternText[0] == u'.') return EndsWithIgnoreCase(path, patternText);
    if (patternText[0] == u'*') return EndsWithIgnoreCase(path, std::u16string_view(patternText).substr(1));
    size_t slash = path.find_last_of(u"/\\");
    return OrdinalIgnoreCase::Equals(slash == std::u16string::npos ? std::u16string_view(path)
                                                                    : std::u16string_view(path).substr(slash + 1),
                                     patternText);
  };
  auto accept = [&](const std::u16string& path) { return nameFilter(path) && (!filter || filter(path)); };
  // Shared by all folders below, so when one folder lies inside another its files are reported
  // once.
  VisitedSet visited;
  if (startDirectory) {
    // A start directory outside the workspace folders yields nothing and raises no error.
    if (HasFolderForDocument(*startDirectory, nullptr, nullptr))
      EnumerateFilesInFolder(*startDirectory, callback, accept, false, visited, token);
    return;
  }
  for (const auto& folder : *folders_.load())
    if (folder->HasLocalPath()) EnumerateFilesInFolder(folder->LocalPath(), callback, accept, false, visited, token);
}

std::vector<std::u16string> WorkspaceProject::EnumerateFiles(std::u16string_view extension) const {
  std::u16string suffix(extension);
  // php and .php mean the same here. An empty extension becomes an empty pattern, which lists all
  // files.
  if (!suffix.empty() && suffix[0] != u'.') suffix.insert(suffix.begin(), u'.');
  std::vector<std::u16string> paths;
  EnumerateFiles([&paths](const std::u16string& path) { paths.push_back(path); }, std::nullopt, suffix, {},
                 Platform::CancellationToken());
  return paths;
}

Task<void> WorkspaceProject::SetExclude(std::vector<std::u16string> patterns) {
  // The task holds the lifetime object and not the project, since it may run after the project is
  // gone.
  auto lifetime = lifetime_;
  return Task<void>::Run([lifetime, patterns = std::move(patterns)] {
    // Held to the end of the task, so Dispose cannot complete while the exclusions are changed and
    // the folders are walked.
    std::shared_lock<std::shared_mutex> alive(lifetime->Lock);
    WorkspaceProject* self = lifetime->Project;
    if (!self) return;
    try {
      self->exclusions_.Clear();
      self->exclusions_.AddExcludes(patterns);
      std::unordered_set<std::u16string, Platform::OrdinalIgnoreCaseHash, Platform::OrdinalIgnoreCaseEqual> seen;
      for (const auto& folder : *self->folders_.load()) {
        // A folder without a local path cannot be walked (remote folders).
        if (!folder->HasLocalPath()) continue;
        self->EnumeratePhpFilesInFolder(
            folder->LocalPath(),
            [self, &seen](const std::u16string& path) {
              auto uri = ClientUri::FromLocalPath(path);
              // Files already known are not read again; only those the new patterns let in are
              // queued. If the patterns stop excluding lib and start excluding old, the files in
              // lib are queued here, and those in old are not met and drop out below.
              if (!self->GetNode(uri.ToString())) self->UpdateFile(uri, true);
              seen.insert(uri.ToString());
            },
            false);
      }
      // Collected first and removed afterwards, so that Files() is not changed during the
      // iteration.
      std::vector<std::u16string> gone;
      for (const auto& file : self->Files()) {
        std::u16string key(Nodes::Project::FileNodes::GetPath(file.get()));
        if (!seen.count(key)) gone.push_back(std::move(key));
      }
      for (const auto& key : gone) self->ProjectContainer::RemoveNode(key);
    } catch (const std::exception& error) {
      self->LogText(true, Platform::Utf8ToUtf16(error.what()) + u" at SetExcludedFolders");
    }
  });
}

// ---- analysis ----

std::shared_ptr<const PhpSourceUnit> WorkspaceProject::UnitOf(const FileNodePtr& node) const {
  // Goes from the node over its global code to the unit; null when a link is missing or the node
  // is not PHP source.
  auto* code = FastCast<const Nodes::Ast::GlobalCodeNode>(node.get());
  if (!code || !code->GlobalCodeElement()) return nullptr;
  auto* unit = FastCast<const PhpSourceUnit>(code->GlobalCodeElement()->SourceUnit());
  // The node's owner keeps its unit alive (the node is an aliasing pointer into it).
  return unit ? std::shared_ptr<const PhpSourceUnit>(node, unit) : nullptr;
}

// Decides whether a unit's problems belong to the given scope. A null unit is turned down, so
// callers can pass the result of UnitOf unchecked.
bool WorkspaceProject::ShowAnalysisErrors(int scope, const PhpSourceUnit* unit) const {
  if (!unit || scope == ScopeNone) return false;
  bool open = IsUnitOpenInEditor(*unit);
  if (scope == ScopeOpened && !open) return false;
  // Metadata files are left out in every scope, even when open.
  if (Editor::PathUtils2::IsMetadataUri(unit->Uri().ToString())) return false;
  return true;
}

void WorkspaceProject::EnqueueNode(const FileNodePtr& node) {
  Touch();
  auto unit = UnitOf(node);
  if (!ShowAnalysisErrors(ProblemsAnalysisScope(), unit.get())) {
    // An empty list is reported for a node outside the scope, and not merely nothing queued, so
    // that problems found earlier do not remain.
    UpdateAnalysisErrors(node, {});
    return;
  }
  analysisQueue_->Enqueue(node);
  // What the editor shows is analysed at once: the user waits for it, and
  // there is nothing to gather it with.
  if (unit && IsUnitOpenInEditor(*unit)) analysisQueue_->Flush();
}

void WorkspaceProject::EnqueueNodes(Nodes::Sequence<FileNodePtr> nodes, bool filter) {
  Touch();
  int scope = ProblemsAnalysisScope();
  if (scope == ScopeNone) return;
  std::vector<FileNodePtr> kept;
  // Without the filter the caller's choice is taken as it is; a scope of none still stops
  // everything above. Nodes left out are just skipped, and unlike in EnqueueNode the queue is not
  // flushed.
  for (const auto& node : nodes)
    if (!filter || ShowAnalysisErrors(scope, UnitOf(node).get())) kept.push_back(node);
  analysisQueue_->Enqueue(std::move(kept));
}

void WorkspaceProject::EnqueueOpenedDocuments(const Nodes::Project::IFileInfo* except) {
  if (!host_) return;
  int scope = ProblemsAnalysisScope();
  std::vector<FileNodePtr> nodes;
  for (const auto& document : host_->OpenDocuments()) {
    if (!document) continue;
    auto node = GetNode(document->Uri().ToString());
    // An open document that has no node yet is skipped. The excepted node is recognised by
    // address.
    if (node && node.get() != except && ShowAnalysisErrors(scope, UnitOf(node).get())) nodes.push_back(std::move(node));
  }
  if (nodes.empty()) return;
  analysisQueue_->Enqueue(std::move(nodes));
  // One flush after all nodes are in, so the open documents go through as a batch.
  analysisQueue_->Flush();
}

void WorkspaceProject::RecheckOpenDocuments(const Nodes::Project::IFileInfo* except) {
  // While loading, the end of loading analyses everything again anyway.
  if (IsDisposed() || !host_ || PendingLoadCount() > 0) return;
  EnqueueOpenedDocuments(except);
}

void WorkspaceProject::AfterParseBatch() {
  // The exchange turns any number of changed files in a batch into a single recheck, and a file
  // that sets the flag later leads to another one.
  if (recheckOpenDocuments_.exchange(false)) RecheckOpenDocuments();
}

bool WorkspaceProject::IsUserIdle() const {
  // Up to seven waiting analyses still count as idle; the eighth does not, and neither does any
  // pending load.
  return ProjectContainer::IsUserIdle() && analysisQueue_->Count() <= 7 && !IsLoadPending();
}

void WorkspaceProject::UpdateAnalysisErrors(const FileNodePtr& node, ErrorList errors) {
  auto unit = UnitOf(node);
  if (!unit) return;
  // Unused imports, hints and unreferenced members join here with their workers.
  bucket_.UpdateAnalysisErrors(errors, unit);
}

void WorkspaceProject::SetProblemsAnalysisScope(int scope) {
  // Setting the scope it already has does nothing, which spares a full analysis.
  if (scope_.exchange(scope) == scope) return;
  // The workspace scope hides no file that a narrower one showed. For the others, files now out of
  // scope get an empty problem list before the new analysis begins.
  if (scope != ScopeWorkspace) {
    for (const auto& node : Files()) {
      auto unit = UnitOf(node);
      if (unit && !ShowAnalysisErrors(scope, unit.get())) bucket_.UpdateAnalysisErrors({}, unit);
    }
  }
  Analysis().ReanalyseAll(true);
}

void WorkspaceProject::WaitForZero(Nodes::Helpers::AwaitableCounter& counter) const {
  // Polled with a time-out: a counter disposed meanwhile would never complete.
  for (;;) {
    // Tested in each round, so disposal or cancellation ends the wait after about 200 ms at most,
    // with an exception and not as if the counter had reached zero. Dispose relies on this to get
    // the lifetime lock from waiting tasks.
    if (IsDisposed() || token_.IsCancellationRequested()) throw Platform::OperationCanceledException();
    auto task = counter.AwaitZero();
    if (task.Wait(std::chrono::milliseconds(200)) && task.IsCompletedSuccessfully()) return;
  }
}

Task<void> WorkspaceProject::IndexingCompletedTask() {
  auto lifetime = lifetime_;
  return Task<void>::Run([lifetime] {
    std::shared_lock<std::shared_mutex> alive(lifetime->Lock);
    WorkspaceProject* self = lifetime->Project;
    if (!self) throw Platform::OperationCanceledException();
    // The references start the loading of the installed packages.
    self->EnsureReferences();
    // Twice: a parse may add work to a queue already passed.
    for (int pass = 0; pass < 2; ++pass) {
      // The waits follow the path of a file: walking finds it, reading loads it, parsing completes
      // it. In another order, a queue could be found empty before the earlier stage had filled it.
      self->WaitForZero(self->folderCounter_);
      self->WaitForZero(self->readQueue_->IdleCounter());
      self->WaitForZero(self->parseQueue_->IdleCounter());
      if (self->EnableComposerNodes()) self->WaitForZero(PendingComposerLoads());
    }
  });
}

Task<void> WorkspaceProject::AnalysisCompletedTask() {
  auto lifetime = lifetime_;
  return IndexingCompletedTask().Then([lifetime] {
    // Taken anew, because the indexing task has released its own hold; the project may have been
    // disposed in between, and then the task is cancelled.
    std::shared_lock<std::shared_mutex> alive(lifetime->Lock);
    WorkspaceProject* self = lifetime->Project;
    if (!self) throw Platform::OperationCanceledException();
    // Queued before the wait, since an idle queue says nothing about files that are dirty but not
    // yet queued.
    self->Analysis().EnqueueDirty();
    self->WaitForZero(self->analysisQueue_->IdleCounter());
  });
}

// ---- load status ----

int32_t WorkspaceProject::PendingLoadCount() const {
  return parseQueue_->PendingCount() + readQueue_->PendingCount() + folderCounter_.Count();
}

// Sets the time only when none is set, so a burst of requests gives one update a second after the
// first: calls at 5000 and 5600 ms both lead to the one due at 6000.
void WorkspaceProject::ScheduleLoadStatusUpdate() {
  int64_t expected = 0;
  loadStatusDue_.compare_exchange_strong(expected, NowMs() + 1000);
}

void WorkspaceProject::FireLoadStatusUpdate() {
  // Held while the listeners run, so they see the figures of one moment. A listener must therefore
  // not call back into this method or DoEvents on the same thread.
  std::lock_guard<std::mutex> guard(loadStatusLock_);
  int32_t pending = PendingLoadCount();
  loadStatus_.IsLoadPending = IsLoadPending();
  loadStatus_.PendingAnalysis = static_cast<int32_t>(analysisQueue_->Count());
  loadStatus_.PendingParse = pending;
  int32_t files = 0;
  for (const auto& file : Files()) {
    (void)file;
    ++files;
  }
  // Pending work is added to the files already indexed. It includes folders still being walked, so
  // the total is an estimate that settles as loading ends.
  loadStatus_.TotalFiles = files + pending;
  loadStatusUpdate_.Invoke(loadStatus_);
}

void WorkspaceProject::DoEvents() {
  int64_t due = loadStatusDue_.load();
  if (due != 0) {
    // The exchange lets just one caller fire the update when several threads find it due.
    if (NowMs() >= due && loadStatusDue_.compare_exchange_strong(due, 0)) FireLoadStatusUpdate();
  } else {
    // With nothing scheduled, the current state is compared with the one last published. The heavy
    // flag comes from that older state, so after more than 100 waiting analyses one more update
    // follows when the queue has drained.
    bool lastPending, heavy;
    {
      std::lock_guard<std::mutex> guard(loadStatusLock_);
      lastPending = loadStatus_.IsLoadPending;
      heavy = loadStatus_.PendingAnalysis > 100;
    }
    if (IsLoadPending() != lastPending || heavy || analysisQueue_->Count() > 100) {
      refreshLevel_.store(3);
      ScheduleLoadStatusUpdate();
    }
  }
  CheckIfUpdateCompleted();
}

void WorkspaceProject::UpdateLazy(int level) {
  // Only ever raises the level: a failed exchange reloads current, and the loop ends once the
  // stored level is as high as the wanted one. A request for 2 thus does not weaken a pending 3.
  int current = refreshLevel_.load();
  while (level > current && !refreshLevel_.compare_exchange_weak(current, level)) {
  }
  // Each call moves the time on, unlike in ScheduleLoadStatusUpdate: calls at 1000 and 1700 ms
  // give 2700, so the refresh waits for a quiet second.
  lazyUpdateDue_.store(NowMs() + 1000);
}

void WorkspaceProject::CheckIfUpdateCompleted() {
  if (IsDisposed()) return;
  // While anything loads, each call pushes the refresh a further second away. IsLoadPending adds
  // the Composer packages, which the count does not contain.
  if (PendingLoadCount() + (IsLoadPending() ? 1 : 0) > 0) {
    UpdateLazy(3);
    return;
  }
  int64_t due = lazyUpdateDue_.load();
  // Zero means nobody asked. The exchange fails if another thread took the refresh or UpdateLazy
  // moved the time meanwhile; in the latter case it waits for the new time.
  if (due == 0 || NowMs() < due || !lazyUpdateDue_.compare_exchange_strong(due, 0)) return;
  OnUpdateCompleted();
  UpdateCompleted().Invoke();
}

void WorkspaceProject::OnUpdateCompleted() {
  // Level 3 follows loading and folder changes and analyses everything, level 2 follows an edit
  // and covers the files in the bucket, and the rest covers just the open documents.
  switch (refreshLevel_.load()) {
    case 3:
      if (host_) host_->OnProjectRefreshed(3);
      refreshLevel_.store(1);
      Analysis().ReanalyseAll(false);
      break;
    case 2: {
      if (host_) host_->OnProjectRefreshed(2);
      refreshLevel_.store(1);
      if (bucket_.IsEmpty()) break;
      std::vector<FileNodePtr> nodes;
      // A file that has left the container since has no node and is skipped.
      for (const auto& uri : bucket_.Uris())
        if (auto node = GetNode(uri.ToString())) nodes.push_back(std::move(node));
      EnqueueNodes(Nodes::Sequence<FileNodePtr>::FromVector(std::move(nodes)), false);
      break;
    }
    default: EnqueueOpenedDocuments(); break;
  }
}

void WorkspaceProject::OnNodeUpdated(const FileNodePtr&, ContainerUpdateFlags flags) {
  // Only edits that leave the file free of errors ask for the wider refresh; while a statement is
  // half typed, the other files are left alone.
  if (Nodes::HasFlag(flags, ContainerUpdateFlags::ChangedInEditor) && !Nodes::HasFlag(flags, ContainerUpdateFlags::ContainsErrors))
    UpdateLazy(2);
}

// ---- questions ----

Syntax::LanguageFeatures WorkspaceProject::LanguageFeatures() const {
  ShortOpenTagMode mode = host_ ? host_->ShortOpenTags() : ShortOpenTagMode::Auto;
  // Bit 0 stands for short open tags and is set unless the host says False, so the result is
  // 0x1fff1 or 0x1fff0. The Auto mode sets it too, and GuessLanguageFeatures may take it back for
  // a given text.
  uint32_t features = 0x1fff0u | (mode != ShortOpenTagMode::False ? 1u : 0u);
  return static_cast<Syntax::LanguageFeatures>(features);
}

Syntax::LanguageFeatures WorkspaceProject::GuessLanguageFeatures(std::u16string_view text) const {
  auto features = static_cast<uint32_t>(LanguageFeatures());
  ShortOpenTagMode mode = host_ ? host_->ShortOpenTags() : ShortOpenTagMode::Auto;
  // In Auto mode an XML declaration within the first 64 characters turns short tags off, because
  // its "<?" would otherwise open PHP code. A mode set outright is not second-guessed.
  if ((features & 1u) && mode == ShortOpenTagMode::Auto &&
      text.substr(0, std::min<size_t>(64, text.size())).find(u"<?xml") != std::u16string_view::npos)
    features &= ~1u;
  return static_cast<Syntax::LanguageFeatures>(features);
}

int32_t WorkspaceProject::WarningFlags(const Syntax::SourceUnit* file) const {
  // 43 has the bits 1, 2, 8 and 32, and 10 has only 2 and 8, so 1 and 32 are held back while
  // loading. A loaded local project with the file open gives 43 + 64 = 107, and the same file
  // during loading gives 10 + 64 = 74.
  int32_t flags = IsLoadPending() ? 10 : 43;
  // Bit 1 also needs folders, all of them with file URIs: a loaded project with a remote folder
  // gives 42.
  if (HasRemoteFolder() || folders_.load()->empty()) flags &= ~1;
  auto* unit = FastCast<const PhpSourceUnit>(file);
  if (unit && IsUnitOpenInEditor(*unit)) flags |= 0x40;
  return flags;
}

bool WorkspaceProject::IsLoadPending() const {
  // Composer loads count only while Composer nodes are enabled; otherwise they could keep the
  // project pending for packages it does not use.
  return PendingLoadCount() > 0 || (EnableComposerNodes() && ProjectContainer::IsLoadPending());
}

// Null when there is no collection or it is of another type, so callers have to test it.
std::shared_ptr<Composer::FolderComposerNodes> WorkspaceProject::ComposerFolders() const {
  return FastPointerCast<Composer::FolderComposerNodes>(ComposerNodesCollection());
}

bool WorkspaceProject::IsComposerVendorFile(const ClientUri& uri) const {
  auto composer = ComposerFolders();
  if (!composer) return false;
  std::u16string path;
  if (!uri.TryGetLocalPath(path)) return false;
  std::u16string installedJsonPath, vendorDir;
  return composer->IsVendorFile(path, installedJsonPath, vendorDir);
}

// The pointer does not own the project: it is built over an empty shared_ptr, so holding it keeps
// nothing alive, and it must not be used after the project is destroyed.
std::shared_ptr<Nodes::Project::IProjectFolderContentService> WorkspaceProject::ContentService() const {
  // Owned by whoever owns the project.
  return std::shared_ptr<Nodes::Project::IProjectFolderContentService>(
      std::shared_ptr<void>(), const_cast<WorkspaceProject*>(this));
}

namespace {

// The projects a workspace project was given to reference.
class AdditionalReferences final : public Nodes::Providers::IProjectReferences {
 public:
  explicit AdditionalReferences(std::vector<std::shared_ptr<const Nodes::Project::IReference>> references)
      : references_(std::move(references)) {}
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> References() const override { return references_; }
  // The references are fixed at construction, so nothing in this class raises the event.
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

 private:
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> references_;
  Platform::HandlerList<const Nodes::Project::RefrencesChangedEventArgs&> changed_;
};

}  // namespace

std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> WorkspaceProject::ResolveReferences() const {
  // PHP's built-ins first: the server's selected manual books.
  std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> providers{
      std::make_shared<PhpManualReferences>(const_cast<WorkspaceProject*>(this))};
  // The provider gets its own copy of the list, so Dispose clearing the member does not empty a
  // provider already handed out.
  if (!additionalReferences_.empty()) providers.push_back(std::make_shared<AdditionalReferences>(additionalReferences_));
  return providers;
}

WorkspacePharFile WorkspaceProject::GetPharFile(std::u16string_view path) const {
  // The project's own archives win over those of references, which are then asked in order until
  // one has the path. When none has it, an empty WorkspacePharFile is returned.
  if (auto own = phars_.TryGet(path)) return WorkspacePharFile(std::move(own));
  auto references = ReferenceSnapshot();
  for (const auto& reference : *references)
    if (const auto* holder = FastCast<const Nodes::Project::IProjectWithPharFiles>(reference.get()))
      if (auto phar = holder->GetPharFile(path)) return WorkspacePharFile(std::move(phar));
  return WorkspacePharFile();
}

bool WorkspaceProject::IsUnitOpenInEditor(const PhpSourceUnit& unit) const {
  if (!host_) return false;
  auto document = unit.Document();
  // Only a document that owns its snapshot is an editor's; one read from the disk ends here, even
  // if the same file is open.
  if (!document || !document->OwnsSnapshot()) return false;
  auto open = host_->TryGetOpenDocument(document->Uri());
  // The same object is required: a unit left over from an earlier document for this URI no longer
  // counts as open.
  return open && open.get() == document.get();
}

bool WorkspaceProject::IsOpenedInEditor(const Nodes::Project::IFileInfo& node) const {
  // The same path as in UnitOf, but from a plain reference, so no shared pointer to the unit is
  // made.
  auto* code = FastCast<const Nodes::Ast::GlobalCodeNode>(&node);
  if (!code || !code->GlobalCodeElement()) return false;
  auto* unit = FastCast<const PhpSourceUnit>(code->GlobalCodeElement()->SourceUnit());
  return unit && IsUnitOpenInEditor(*unit);
}

std::shared_ptr<const Utils::EditorConfig::IConventionContext> WorkspaceProject::GetCodeConventions(
    const ClientUri& uri, bool withoutProblemExclusions) const {
  std::shared_ptr<const Utils::EditorConfig::IConventionContext> base;
  if (withoutProblemExclusions)
    base = std::make_shared<EmptyConventionContext>();
  else
    base = std::make_shared<WorkspaceConventions::FileContext>(*conventions_, uri.ToString());
  std::shared_ptr<const Folder> folder;
  std::u16string path;
  // The folder's .editorconfig takes part only if the file lies in a folder, has a local path and
  // the folder has a provider. Otherwise the base alone is returned, which is never null.
  if (HasFolderForDocument(uri.ToString(), &folder, nullptr) && uri.TryGetLocalPath(path) && folder->ConventionProvider()) {
    auto context = std::make_shared<Utils::EditorConfig::FileContext>(folder->ConventionProvider(), Platform::Utf16ToUtf8(path));
    return std::make_shared<ResolvedConventionContext>(std::move(base), std::move(context));
  }
  return base;
}

}  // namespace Quillon::PHP::LanguageServer
