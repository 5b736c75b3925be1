#pragma once
// The server's project: every workspace folder the client names, the PHP
// files found in them, fed through the read, parse and analysis queues, the
// per-file diagnostics in the error bucket and the counts of loading. It
// reaches its server only through a narrow host (log, telemetry, open
// documents, options), so it also runs alone, without one.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "features/editor/ExcludeCollection.h"
#include "frame/ClientUri.h"
#include "model/config/Workspace.h"
#include "model/composer/FolderComposerNodes.h"
#include "model/contracts/Providers.h"
#include "model/project/AwaitableCounter.h"
#include "model/project/IProjectFolderContentService.h"
#include "model/project/ProjectContainer.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/ServiceContainer.h"
#include "platform/Task.h"
#include "platform/Threading.h"
#include "server/ErrorBucket.h"
#include "server/PharProjects.h"
#include "server/PhpEnvironment.h"
#include "server/WorkQueues.h"
#include "server/protocol/QuillonRecords.h"

namespace Quillon::PHP::LanguageServer {

class PhpSourceUnit;
class PhpTextDocument;
class ServerOptions;

// What the project needs of its server.
class IWorkspaceHost {
 public:
  virtual ~IWorkspaceHost() = default;
  // "window/logMessage": type 1 (error) or 3 (information).
  virtual void LogMessage(bool error, std::u16string_view text) = 0;
  // A telemetry event for an internal error.
  virtual void ReportException(const std::exception& error) = 0;
  // The document the editor has open under the URI, or null.
  virtual std::shared_ptr<PhpTextDocument> TryGetOpenDocument(const ClientUri& uri) const = 0;
  virtual std::vector<std::shared_ptr<PhpTextDocument>> OpenDocuments() const = 0;
  virtual const ServerOptions& Options() const = 0;
  // The short-open-tag mode of the server's PHP environment.
  virtual ShortOpenTagMode ShortOpenTags() const = 0;
  // After loading (level 3) or an edit without syntax errors (level 2): the
  // server rebuilds its code lenses (and, at level 3, asks the client to
  // refresh inlay hints).
  virtual void OnProjectRefreshed(int level) { (void)level; }
  // The diagnostics of a document open in the editor changed: they are ready
  // to publish now. Called from any thread.
  virtual void OnOpenDocumentDiagnostics() {}
};

class WorkspaceProject final : public Nodes::Project::Containers::ProjectContainer,
                               public Nodes::Project::IProjectFolderContentService,
                               public Nodes::Providers::IProjectLogger,
                               public virtual Nodes::Project::IProjectRootFolders {
 public:
  using FileNodePtr = Nodes::Project::FileNodePtr;
  using LoadStatusParams = ::Quillon::LanguageServer::Protocol::Quillon::LoadStatusParams;
  using FileCallback = std::function<void(const std::u16string& path)>;
  using FileFilter = std::function<bool(const std::u16string& path)>;
  using VisitedSet = std::unordered_set<std::string>;

  // ProblemsAnalysisScope values.
  static constexpr int ScopeNone = 0;
  static constexpr int ScopeOpened = 1;
  static constexpr int ScopeWorkspace = 3;

  // One workspace folder with its .editorconfig conventions (none without a
  // local path).
  class Folder final : public Nodes::Project::IProjectFolder {
   public:
    Folder(const WorkspaceProject& project, ClientUri uri);
    ~Folder() override;
    const ClientUri& Uri() const { return uri_; }
    // Empty without one.
    const std::u16string& LocalPath() const { return localPath_; }
    bool HasLocalPath() const { return !localPath_.empty(); }
    const std::shared_ptr<Utils::EditorConfig::Workspace>& ConventionProvider() const { return conventions_; }
    std::u16string ProjectName() const override;
    std::u16string ProjectDir() const override { return localPath_; }
    Nodes::Frameworks::IProjectFrameworks* Frameworks() const override;
    Nodes::Project::IProjectSettingsStorage* Settings() const override;
    void Dispose();

   private:
    const WorkspaceProject& project_;
    ClientUri uri_;
    std::u16string localPath_;
    std::shared_ptr<Utils::EditorConfig::Workspace> conventions_;
  };
  using FolderList = std::vector<std::shared_ptr<Folder>>;

  // The folder names left out of every walk.
  static const std::vector<std::u16string>& DefaultIgnoredFolders();

  // The services must hold an IWorkerFactory and an IFileSystem
  // (ArgumentException otherwise). `host` may be null: the project then
  // logs nothing and has no open documents.
  WorkspaceProject(std::u16string name, IWorkspaceHost* host, std::shared_ptr<Platform::ServiceContainer> services,
                   std::vector<std::shared_ptr<const Nodes::Project::IReference>> additionalReferences,
                   Platform::CancellationToken token);
  ~WorkspaceProject() override;

  std::u16string ProjectName() const override { return name_; }
  // The first folder's local path; empty without one.
  std::u16string ProjectDir() const override;
  IWorkspaceHost* Host() const { return host_; }
  // The additional references given at construction (the include-path project for the workspace's).
  std::vector<std::shared_ptr<Nodes::Providers::IProjectReferences>> ResolveReferences() const override;
  using Nodes::Project::IProject::GetService;
  // The container's services, with the server's source-unit provider in place of the model's.
  std::shared_ptr<void> GetService(const std::type_info& type) const override;

  // ---- folders ----
  // False when a folder with the same URI (letter case ignored) exists.
  bool AddFolder(const ClientUri& uri);
  void RemoveFolder(const ClientUri& uri);
  // A folder the disk reports as created or changed: its PHP files are
  // walked again, quietly, as changes (they do not count for loading).
  void WalkChangedFolder(const ClientUri& uri);
  // Adds the given folders and removes the others; no folders empties the
  // file table but keeps the folders.
  void UpdateFolders(const std::vector<ClientUri>& uris);
  void Clear();
  std::shared_ptr<const FolderList> Folders() const { return folders_.load(); }
  // Every workspace folder, in order (IProjectRootFolders).
  std::vector<std::shared_ptr<const Nodes::Project::IProjectFolder>> RootFolders() const override {
    auto folders = folders_.load();
    if (!folders) return {};
    return std::vector<std::shared_ptr<const Nodes::Project::IProjectFolder>>(folders->begin(), folders->end());
  }
  // The last added folder whose path holds the document, and the path
  // relative to it. Takes a URI or a local path.
  bool HasFolderForDocument(std::u16string_view uriOrPath, std::shared_ptr<const Folder>* folder,
                            std::u16string* relativePath) const;
  bool HasRemoteFolder() const;
  void InvalidateEditorConfigFile(const ClientUri& uri);

  // ---- files ----
  // Reads, parses and adds the file in the background; a file that counts
  // for loading is in the pending figures until parsed.
  void UpdateFile(const ClientUri& uri, bool countsForLoading);
  // Parses the document if needed and puts its node into the project; none
  // when the editor's version of the file wins, for an archive, or without
  // a parse.
  std::shared_ptr<PhpSourceUnit> UpdateNode(const std::shared_ptr<PhpTextDocument>& document, std::u16string_view reason);
  using ProjectContainer::UpdateNode;
  // The file's node, or the archive at its path.
  bool RemoveFile(const ClientUri& uri);
  // What the disk says of a file that is gone or unreadable: its node goes
  // (with `archives`, as RemoveFile, the archive at its path too), unless
  // the editor holds the file.
  bool RemoveFileUnlessOpen(const ClientUri& uri, bool archives);
  // Who holds a file is asked and acted on under its lock, so that a text
  // read from disk cannot land after the editor took the file over, nor a
  // closed editor's text after the disk's: the editor's document while it is
  // open, else the text read from disk. Files whose URIs hash alike share a
  // lock; the lock is recursive, as the handlers of an update run under it.
  std::unique_lock<std::recursive_mutex> LockFile(const ClientUri& uri) const;
  // Under LockFile: whether the document's text may stand for its file in
  // the project now.
  bool StandsForFile(const PhpTextDocument& document) const;
  // Archives under the directory, then its file nodes (a local path).
  void RemoveNodesWithinDirectory(std::u16string_view path);

  // ---- discovery ----
  bool IsPhpFile(std::u16string_view path) const;
  // "*.ext" adds the extension; other patterns are ignored.
  void AddFileFilter(std::u16string_view pattern);
  std::shared_ptr<const std::vector<std::u16string>> PhpExtensions() const { return extensions_.load(); }
  bool IsIgnoredFileName(std::u16string_view path) const;
  Editor::ExcludeCollection& Exclusions() { return exclusions_; }
  // Replaces the exclusions and brings the file set in line: excluded files
  // leave, newly included ones are read.
  Platform::Task<void> SetExclude(std::vector<std::u16string> patterns);
  void EnumeratePhpFilesInFolder(std::u16string_view folderPath, const FileCallback& callback, bool fromFileChange);
  // Walks the directory tree: files that pass the filter go to the callback.
  // Each directory once, by its canonical path; a link to a directory
  // outside every folder of the project is not followed.
  void EnumerateFilesInFolder(std::u16string_view directory, const FileCallback& callback, const FileFilter& filter,
                              bool fromFileChange, VisitedSet& visited, const Platform::CancellationToken& token) const;
  // IProjectFolderContentService
  void EnumerateFiles(const IProjectFolderContentService::FileCallback& callback,
                      const std::optional<std::u16string>& startDirectory, std::u16string_view pattern,
                      const IProjectFolderContentService::FileFilter& filter,
                      const Platform::CancellationToken& token) const override;
  FileEventHandlers& FileEvent() override { return fileEvent_; }
  // The project itself serves its folders' files.
  std::shared_ptr<Nodes::Project::IProjectFolderContentService> ContentService() const override;
  // The paths over all folders ending in the extension (a '.' is put in front when missing).
  std::vector<std::u16string> EnumerateFiles(std::u16string_view extension) const;

  // ---- analysis ----
  void EnqueueNode(const FileNodePtr& node) override;
  // With `filter`, only files whose diagnostics the scope shows.
  void EnqueueNodes(Nodes::Sequence<FileNodePtr> nodes, bool filter) override;
  // The open documents' nodes (but `except`), analysed without the queue's pause.
  void EnqueueOpenedDocuments(const Nodes::Project::IFileInfo* except = nullptr);
  // After loading: the open documents are analysed again, as a declaration
  // they may use changed (on disk or in another open document).
  void RecheckOpenDocuments(const Nodes::Project::IFileInfo* except = nullptr);
  // The parse queue took in a batch: the open documents are checked again
  // when a file of the disk changed in it.
  void AfterParseBatch();
  bool IsUserIdle() const override;
  // The file's final analysis diagnostics.
  void UpdateAnalysisErrors(const FileNodePtr& node, ErrorList errors) override;
  bool ShowAnalysisErrors(int scope, const PhpSourceUnit* unit) const;
  int ProblemsAnalysisScope() const { return scope_.load(); }
  void SetProblemsAnalysisScope(int scope);
  // Complete once the folders are walked and every file read and parsed
  // (and, for the second, analysed); cancelled when the project is disposed.
  Platform::Task<void> IndexingCompletedTask();
  Platform::Task<void> AnalysisCompletedTask();

  // ---- load status ----
  // Files still to read or parse, folders still to walk, or packages still loading.
  bool IsLoadPending() const override;
  int32_t PendingLoadCount() const;
  // The heartbeat: reports that are due, and the refresh after loading.
  void DoEvents();
  void ScheduleLoadStatusUpdate();
  void FireLoadStatusUpdate();
  void UpdateLazy(int level);
  void CheckIfUpdateCompleted() override;
  int RefreshLevel() const { return refreshLevel_.load(); }
  Platform::HandlerList<const LoadStatusParams&>& LoadStatusUpdate() { return loadStatusUpdate_; }

  // ---- questions of the analysis ----
  Syntax::LanguageFeatures LanguageFeatures() const override;
  // The project's features, without short open tags for a file that starts
  // as XML ("<?xml" in its first 64 characters) in auto mode.
  Syntax::LanguageFeatures GuessLanguageFeatures(std::u16string_view text) const;
  int32_t WarningFlags(const Syntax::SourceUnit* file) const override;
  bool EnableComposerNodes() const override { return composer_.load(); }
  // The project's Composer collection over its folders; null while Composer
  // support is off or the project is stopped.
  std::shared_ptr<Composer::FolderComposerNodes> ComposerFolders() const;
  // Whether the file lies in a vendor folder of the project's Composer
  // collection; false without the collection.
  bool IsComposerVendorFile(const ClientUri& uri) const;
  void SetEnableComposerNodes(bool value) { composer_.store(value); }
  bool IsOpenedInEditor(const Nodes::Project::IFileInfo& node) const override;
  // The unit's document is the one the editor has open for its URI.
  bool IsUnitOpenInEditor(const PhpSourceUnit& unit) const;
  // The problem exclusions in front of the folder's .editorconfig.
  std::shared_ptr<const Utils::EditorConfig::IConventionContext> GetCodeConventions(const ClientUri& uri,
                                                                                    bool withoutProblemExclusions) const;
  WorkspaceConventions& Conventions() { return *conventions_; }
  // The problem exclusions (each folder has its own .editorconfig conventions).
  std::shared_ptr<Utils::EditorConfig::IConventionProvider> ConventionProvider() const override {
    return std::shared_ptr<Utils::EditorConfig::IConventionProvider>(std::shared_ptr<void>(), conventions_.get());
  }
  ErrorBucket& Bucket() { return bucket_; }
  PharProjectsCollection& PharProjects() { return phars_; }
  // The archive at the path: one of the folders' first, else the first that
  // a reference holds (a Composer package's, a library's), in the order of
  // the references. A reference's archive that cannot be read throws.
  WorkspacePharFile GetPharFile(std::u16string_view path) const;

  // ---- logging ----
  Nodes::Providers::IProjectLogger* Logger() const override {
    return const_cast<Nodes::Providers::IProjectLogger*>(static_cast<const Nodes::Providers::IProjectLogger*>(this));
  }
  // IProjectLogger: level 1 is an error, anything else information.
  void Log(int32_t level, const std::u16string& text) override { LogText(level == 1, std::u16string_view(text)); }
  void LogText(bool error, std::u16string_view text) const;
  void ReportException(const std::exception& error) const;

  // ---- the queues ----
  ReadFileQueue& ReadQueue() { return *readQueue_; }
  ParseQueue& ParseQueueValue() { return *parseQueue_; }
  AnalysisQueue& AnalysisQueueValue() { return *analysisQueue_; }
  Nodes::Helpers::AwaitableCounter& FolderCounter() { return folderCounter_; }

  void Dispose() override;

 private:
  static int64_t NowMs();
  void ReplaceFolders(const std::function<void(FolderList&)>& change);
  void OnNodeUpdated(const FileNodePtr& node, Nodes::Project::ContainerUpdateFlags flags);
  void OnUpdateCompleted();
  void WaitForZero(Nodes::Helpers::AwaitableCounter& counter) const;
  std::shared_ptr<const PhpSourceUnit> UnitOf(const FileNodePtr& node) const;
  bool IsInsideFolders(const std::string& canonicalPath, const std::vector<std::string>& roots) const;

  std::u16string name_;
  IWorkspaceHost* host_;
  std::vector<std::shared_ptr<const Nodes::Project::IReference>> additionalReferences_;
  ErrorBucket bucket_;
  // Copy on write: changed on the request loop, read by the workers.
  Platform::AtomicSharedPtr<const std::vector<std::u16string>> extensions_;
  Editor::ExcludeCollection exclusions_;
  Nodes::Helpers::AwaitableCounter folderCounter_;
  Platform::AtomicSharedPtr<const FolderList> folders_;
  std::mutex foldersWriteLock_;  // serialises changes of folders_
  std::unique_ptr<WorkspaceConventions> conventions_;
  std::shared_ptr<LSP::Threading::IWorkerFactory> workerFactory_;
  std::shared_ptr<LSP::FileSystem::IFileSystem> fileSystem_;
  Platform::CancellationToken token_;
  std::shared_ptr<AnalysisQueue> analysisQueue_;
  std::shared_ptr<ParseQueue> parseQueue_;
  std::shared_ptr<ReadFileQueue> readQueue_;
  PharProjectsCollection phars_;
  std::shared_ptr<ProjectLifetime> lifetime_;
  FileEventHandlers fileEvent_;
  Platform::HandlerList<const LoadStatusParams&> loadStatusUpdate_;
  std::mutex loadStatusLock_;  // guards loadStatus_ while it is filled and raised
  LoadStatusParams loadStatus_;
  std::atomic<int> refreshLevel_{3};
  std::atomic<int> scope_{ScopeOpened};
  std::atomic<bool> composer_{true};
  // Milliseconds of the steady clock; 0 is unset.
  std::atomic<int64_t> loadStatusDue_{0};
  std::atomic<int64_t> lazyUpdateDue_{0};
  std::atomic<bool> disposed_{false};
  std::atomic<bool> recheckOpenDocuments_{false};
  Platform::HandlerList<>::Token conventionsToken_ = 0;
  mutable std::array<std::recursive_mutex, 64> fileLocks_;
};

}  // namespace Quillon::PHP::LanguageServer
