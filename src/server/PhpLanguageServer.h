#pragma once
// The PHP language server: the frame plus the PHP server's own state. It is
// the request loop (a worker run by the process entry), the factory of open
// documents and the owner of the three projects ("workspace",
// "include_path", "miscellaneous"), whose diagnostics it publishes.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "features/editor/DocumentView.h"
#include "features/editor/ExcludeCollection.h"
#include "frame/CommonLanguageServer.h"
#include "frame/TextDocumentCollection.h"
#include "frame/MessageRecords.h"
#include "platform/AtomicSharedPtr.h"
#include "platform/Cancellation.h"
#include "platform/ServiceContainer.h"
#include "platform/Threading.h"
#include "server/CommandHandler.h"
#include "server/FileChangesWorker.h"
#include "server/PhpEnvironment.h"
#include "server/PhpTextDocument.h"
#include "server/ServerOptions.h"
#include "server/WorkQueues.h"
#include "server/WorkspaceProject.h"
#include "server/protocol/CodeActionRecords.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/QuillonRecords.h"
#include "server/protocol/WorkspaceRecords.h"

namespace Quillon::PHP::LanguageServer {

// A folder of the workspace as the client named it at initialization.
struct WorkspaceFolderInfo {
  std::u16string Uri;
  std::u16string Name;
};

class PhpLanguageServer : public ::Quillon::LanguageServer::CommonLanguageServer,
                          public LSP::Threading::IWorker,
                          public LSP::Text::ITextDocumentFactory,
                          public IWorkspaceHost {
 public:
  using PublishDiagnosticsParams = ::Quillon::LanguageServer::Protocol::PublishDiagnosticsParams;
  using Diagnostic = ::Quillon::LanguageServer::Protocol::Diagnostic;
  using FileErrorsList = std::vector<std::shared_ptr<const FileErrors>>;

  // Files published per pass of the loop and project: those open in the editor.
  static constexpr int kLoopBatchSize = 16;
  // The time-out of one wait for a message; the loop's stop conditions are
  // looked at least this often.
  static constexpr int kWaitTimeoutMilliseconds = 2000;

  // What the client has asked for at least once; the refresh requests of
  // those features go only to a client that did.
  enum class RequestedFeature : int { InlayHints = 1, CodeLenses = 2 };

  // Commands by identifier, ignoring letter case.
  using CommandTable = std::map<std::string, std::shared_ptr<CommandHandler>, Detail::AsciiIgnoreCaseLess>;

  // Builds the server and registers it in a child container of `services`
  // (with promotion, so the root holds it). The container must hold an
  // IWorkerFactory (InvalidOperationException otherwise).
  static std::shared_ptr<PhpLanguageServer> Create(
      std::shared_ptr<ServerOptions> options, std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageReader> reader,
      std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageWriter> writer,
      std::shared_ptr<Platform::ServiceContainer> services);

  PhpLanguageServer(std::shared_ptr<ServerOptions> options,
                    std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageReader> reader,
                    std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageWriter> writer,
                    std::shared_ptr<Platform::ServiceContainer> services);
  ~PhpLanguageServer() override;

  // IWorker: the request loop.
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  Platform::Task<bool> WaitForWorkAsync() override;

  // Dispatches one message; logs those without a handler. Always consumed.
  bool ProcessRequest(const ::Quillon::LanguageServer::JsonRpc::RpcRequest& request);

  // ITextDocumentFactory: the document of a "textDocument/didOpen".
  std::shared_ptr<::Quillon::LanguageServer::TextDocument::TextDocument> Create(
      const ::Quillon::LanguageServer::Protocol::TextDocumentItem& item) override;

  // Stops the server: its loop and workers end. Tolerates repeated calls.
  void Dispose() override;
  bool IsDisposed() const { return disposed_.load(); }

  const ServerOptions& Options() const override { return *options_; }
  ServerOptions& MutableOptions() { return *options_; }
  LSP::Text::TextDocumentCollection& Documents() { return documents_; }
  const std::shared_ptr<Platform::ServiceContainer>& Services() const { return services_; }
  bool IsInitialized() const { return initializedNotified_.load(); }
  std::vector<WorkspaceFolderInfo> WorkspaceFolders() const;

  void SetRequestedFeature(RequestedFeature feature) { requestedFeatures_.fetch_or(static_cast<int>(feature)); }
  bool HasRequestedFeature(RequestedFeature feature) const {
    return (requestedFeatures_.load() & static_cast<int>(feature)) != 0;
  }

  // The command of that identifier (ignoring letter case); false for none.
  bool HasCommand(std::string_view name, std::shared_ptr<CommandHandler>* command = nullptr) const;
  // "workspace/executeCommand": the command's result, null for an unknown name.
  Platform::JsonValue ExecuteCommand(const Protocol::ExecuteCommandParams& params);
  const CommandTable& Commands() const { return commands_; }

  // The projects. The include-path and temp projects are made on first use,
  // under a lock, so no thread ever sees one half-built.
  const std::shared_ptr<WorkspaceProject>& Project() const { return project_; }
  // "quillon/clearComposerCache": the package cache emptied and the
  // workspace's Composer packages read again.
  void ClearComposerCache();
  std::shared_ptr<WorkspaceProject> IncludePathProject();
  std::shared_ptr<WorkspaceProject> TempProject();
  // The project if it was made, else null; makes none.
  std::shared_ptr<WorkspaceProject> TryGetIncludePathProject() const { return includePathProject_.load(); }
  std::shared_ptr<WorkspaceProject> TryGetTempProject() const { return tempProject_.load(); }
  // The project that owns the document: "miscellaneous" for manual,
  // metadata and editor-internal documents, the include-path project for a
  // file under its folders alone, else the workspace project.
  std::shared_ptr<WorkspaceProject> EnsureProject(const ClientUri& uri);
  std::shared_ptr<WorkspaceProject> EnsureProject(const ::Quillon::LanguageServer::Protocol::TextDocumentIdentifier& document);
  // The open document of that URI, or null.
  std::shared_ptr<PhpTextDocument> GetOpenedDocument(const ClientUri& uri) const;
  DirtyDocumentsSet& DirtyDocuments() { return dirtyDocuments_; }

  std::shared_ptr<const PhpEnvironment> Environment() const { return environment_.load(); }
  // Sets the environment on every project there is (null: argument-null error).
  void UpdatePhpEnvironment(std::shared_ptr<const PhpEnvironment> environment);

  // ---- the disk and the editor ----
  // The worker that follows the disk (null once the server is disposed).
  const std::shared_ptr<FileChangesWorker>& FileChanges() const { return fileChanges_; }
  // "workspace/didChangeWatchedFiles": a rename that only changes letter
  // case moves the open document; every other event goes to the worker.
  // Entries without a URI are skipped with a log line.
  void ProcessFileSystemChanges(const ::Quillon::LanguageServer::Protocol::DidChangeWatchedFilesParams& params);
  // Exactly one Deleted and one Created event (either order).
  static bool IsRenameEvent(const std::vector<::Quillon::LanguageServer::Protocol::FileEvent>& events, ClientUri* oldUri,
                            ClientUri* newUri);
  // "workspace/didChangeWorkspaceFolders": added folders first.
  void ProcessWorkspaceChangeFolders(const ::Quillon::LanguageServer::Protocol::WorkspaceFoldersChangeEvent& change);
  // "quillon/didReadFile": contents the client read itself go to the parse queue.
  void ProcessDocumentContent(const std::optional<::Quillon::LanguageServer::Protocol::Quillon::DidReadFileParams>& params);

  // A character the user typed (1 to 7 inserted characters at `position` of
  // the new text): "$" where a variable may start and a letter in a doc
  // comment's type name ask the client to open completion.
  void OnTypeChange(WorkspaceProject& project, PhpTextDocument& document,
                    const std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap>& snapshot, std::u16string_view text,
                    std::int32_t position);

  // The client settings, in their fixed order.
  std::vector<::Quillon::LanguageServer::OptionDescriptor> GetOptions() override;

  // Passes the loop has made (for tests).
  std::uint64_t LoopPasses() const { return loopPasses_.load(); }

  // ---- diagnostics ----
  // One pass of the heartbeat: project events and publishing. The edited
  // documents are parsed by a timer of their own, once typing pauses.
  void Heartbeat();
  // Publishes up to `maximum` dirty files of the project (only those open in
  // the editor with `priorityOnly`); the number of files sent.
  size_t SendErrors(WorkspaceProject& project, int maximum, bool priorityOnly);
  void SendErrors(WorkspaceProject& project, const FileErrorsList& files);
  // The notifications of the files, in their order ("version" -1).
  std::vector<PublishDiagnosticsParams> GetDiagnostics(WorkspaceProject& project, const FileErrorsList& files,
                                                       const Platform::CancellationToken& token = {});
  // The protocol diagnostics of one file: every slot's errors, converted,
  // without those at the start of the file with an empty range and those
  // the conventions hide. An error that fails to convert is reported as
  // telemetry and left out.
  std::vector<Diagnostic> GetDiagnostics(const FileErrors& errors, const Utils::EditorConfig::IConventionContext* conventions);
  // "workspace/diagnostics/refresh": everything is sent again.
  void OnSendDiagnostics();
  // "workspace/diagnostics": every file of the workspace and include-path
  // projects, once the workspace's analysis is done.
  std::vector<PublishDiagnosticsParams> GetWorkspaceDiagnostics(const Platform::CancellationToken& token);

  // ---- IWorkspaceHost ----
  void LogMessage(bool error, std::u16string_view text) override;
  void ReportException(const std::exception& error) override;
  // Wakes the request loop, which publishes the open documents' diagnostics.
  void OnOpenDocumentDiagnostics() override;
  // Once the workspace is loaded (level 3) a client that has asked for inlay
  // hints is asked to refresh them (PhpLanguageServerInlayHints.cpp).
  void OnProjectRefreshed(int level) override;
  std::shared_ptr<PhpTextDocument> TryGetOpenDocument(const ClientUri& uri) const override { return GetOpenedDocument(uri); }
  std::vector<std::shared_ptr<PhpTextDocument>> OpenDocuments() const override;
  ShortOpenTagMode ShortOpenTags() const override { return Environment()->ShortOpenTags(); }

  // ---- the "quillon/" requests (PhpLanguageServerCustomRequests.cpp) ----
  // The plain view of the document for the features, after its parse is
  // brought up to date for `method`.
  Features::Editor::DocumentView BuildDocumentView(PhpTextDocument& document, std::u16string_view method);
  // Whether "search.exclude" leaves the file out of search results (its path
  // relative to the workspace folder that holds it; none holds: false).
  bool IsSearchExclude(std::u16string_view uriOrPath);
  std::vector<LSP::Protocol::Quillon::PhpArtifact> GetArtifacts(const LSP::Protocol::Quillon::GetPhpArtifactsParams& params);
  Protocol::Quillon::GetStubsResponse GetStubs() const;
  Protocol::Quillon::QuillonConventions GetConventions() const;
  std::optional<std::vector<std::u16string>> ImportClassCheck(const Protocol::Quillon::ImportClassParams& params);
  std::vector<::Quillon::LanguageServer::Protocol::TextDocumentIdentifier> ListFiles() const;
  std::optional<::Quillon::LanguageServer::Protocol::Quillon::ResolveTokenResult> ProcessResolveToken(
      const std::optional<::Quillon::LanguageServer::Protocol::Quillon::ResolveTokenParams>& params);
  std::u16string ProcessGetPharContent(const std::optional<::Quillon::LanguageServer::Protocol::TextDocumentIdentifier>& params);
  std::u16string ProcessGetPhpManualContent(
      const std::optional<::Quillon::LanguageServer::Protocol::TextDocumentIdentifier>& params);
  std::u16string ProcessValidateExpression(
      const std::optional<::Quillon::LanguageServer::Protocol::Quillon::ValidateExpressionParams>& params);

  // ---- inlay hints and debugger inline values (PhpLanguageServerInlayHints.cpp) ----
  // "textDocument/inlayHint": after a pause that quick typing cancels, the
  // hints of the range, on the document's current parse.
  std::vector<::Quillon::LanguageServer::Protocol::InlayHint> ProcessInlayHintRequest(
      const ::Quillon::LanguageServer::Protocol::InlayHintParams& params, const Platform::CancellationToken& token);
  // "quillon/resolveAutos": the expressions to show on the stopped line.
  std::vector<Protocol::Quillon::InlineValue> ProcessInlineValues(const Protocol::Quillon::ResolveInlineValuesParams& params);
  // "textDocument/inlineValue": the same expressions, for the stopped
  // location's line, as far as they lie in the shown range.
  std::vector<::Quillon::LanguageServer::Protocol::InlineValueEvaluatableExpression> ProcessInlineValueRequest(
      const ::Quillon::LanguageServer::Protocol::InlineValueParams& params);

  // Whether the character typed at `position` (an offset) should format: a
  // ";" or "}", or a ":" that ends a "case" or "default" label.
  static bool IsOnTypeFormat(CodeSense::Parser::TokensBuffer& tokens, std::int32_t position);

 protected:
  ::Quillon::LanguageServer::Protocol::InitializeResult Initialize(
      const ::Quillon::LanguageServer::Protocol::InitializeParams& params) override;
  void OnInitialized(const Platform::CancellationToken& token) override;
  void CancelRequest(const std::optional<::Quillon::LanguageServer::Protocol::CancelParams>& params) override;
  // "shutdown": the documents free their texts and the server is disposed;
  // the loop still reads, until "exit".
  void OnShutdown() override;
  // The server's own methods (with the "debug" switch, also the inspection
  // request "quillon/debug/documentText": the server's text of an open
  // document, or null).
  void RegisterServerMethods() override;
  // The capabilities announced to the client: what this server answers.
  virtual ::Quillon::LanguageServer::Protocol::ServerCapabilities BuildCapabilities() const;

 private:
  bool Next();
  // One pass of the loop: the open files' diagnostics, then one message.
  void Poll();
  std::shared_ptr<WorkspaceProject> MakeProject(std::u16string name,
                                                std::vector<std::shared_ptr<const Nodes::Project::IReference>> references,
                                                bool composerNodes);
  // The projects whose diagnostics go to the client: workspace, include path, temp.
  std::vector<std::shared_ptr<WorkspaceProject>> PublishedProjects() const;
  // The least of following the editor: an opened document goes into its
  // project, an edit marks it for the lazy parse, a closed one leaves.
  void ProcessDocument(const std::shared_ptr<PhpTextDocument>& document);
  void ProcessDocumentChanges(const std::shared_ptr<PhpTextDocument>& document);
  // The last step of an edit, from `oldSnapshot` to `newSnapshot`: its small
  // insertions go to OnTypeChange; a failure is reported, the next one examined.
  void ExamineTypedChanges(const std::shared_ptr<PhpTextDocument>& document,
                           const std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap>& oldSnapshot,
                           const std::shared_ptr<::Quillon::Text::Snapshot::ITextSnap>& newSnapshot);
  void ProcessDocumentClose(const std::shared_ptr<PhpTextDocument>& document);
  // The lazy parse timer's action: the edited documents whose pause has passed.
  void ParseEditedDocuments();
  // The notifications of the disk and the editor (besides the documents').
  void RegisterEventMethods();
  void RegisterCustomRequests();
  // Doc-comment snippets, to-do comments and test discovery
  // (PhpLanguageServerDocs.cpp).
  void RegisterDocsRequests();
  // "*" typed to make a line "/**" or "/** */": the doc block for the
  // declaration below it, sent as a snippet.
  void OnDocBlockTyped(WorkspaceProject& project, PhpTextDocument& document,
                       const std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap>& snapshot,
                       std::u16string_view text, std::int32_t position);
  void RegisterInlayHintRequests();
  // Signature help, semantic tokens, folding and selection ranges
  // (PhpLanguageServerSignatures.cpp), and what they announce.
  void RegisterSignatureRequests();
  void AddSignatureCapabilities(::Quillon::LanguageServer::Protocol::ServerCapabilities& capabilities) const;
  void RegisterCompletionRequests();
  // Hover, document and workspace symbols, type hierarchy (PhpLanguageServerHover.cpp).
  void RegisterHoverRequests();

  std::unique_ptr<Platform::CancellationTokenSource> cancellation_;
  Platform::CancellationToken token_;
  DirtyDocumentsSet dirtyDocuments_;
  Platform::AtomicSharedPtr<const PhpEnvironment> environment_{PhpEnvironment::BuiltIn()};
  std::shared_ptr<ServerOptions> options_;
  std::shared_ptr<Platform::ServiceContainer> services_;
  std::shared_ptr<LSP::Threading::IWorkerFactory> workerFactory_;
  LSP::Text::TextDocumentCollection documents_;
  std::shared_ptr<WorkspaceProject> project_;
  std::mutex projectsLock_;  // making the include-path and temp projects
  Platform::AtomicSharedPtr<WorkspaceProject> includePathProject_;
  Platform::AtomicSharedPtr<WorkspaceProject> tempProject_;
  std::shared_ptr<PeriodicWorker> heartbeat_;
  std::shared_ptr<TimerWorker> lazyParse_;
  std::shared_ptr<FileChangesWorker> fileChanges_;
  std::mutex heartbeatLock_;  // held by a beat; disposal waits for it
  std::atomic<std::uint64_t> loopPasses_{0};
  std::atomic<bool> disposed_{false};
  std::atomic<bool> initializedNotified_{false};
  std::atomic<int> requestedFeatures_{0};
  CommandTable commands_;
  mutable std::mutex foldersLock_;
  std::vector<WorkspaceFolderInfo> workspaceFolders_;
  // "search.exclude" compiled, and the option's list it was compiled from.
  std::mutex searchExcludesLock_;
  std::shared_ptr<const std::vector<std::u16string>> searchExcludesSource_;
  std::shared_ptr<const Editor::ExcludeCollection> searchExcludes_;
};

}  // namespace Quillon::PHP::LanguageServer
