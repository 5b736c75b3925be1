/*
 * Runs the server's message loop and ties open documents, projects and diagnostics together. A
 * loop pass first sends a few diagnostics for the files on screen and then handles at most one
 * request, while a periodic heartbeat sends the others in larger batches. Opened documents go to
 * their project at once, edited ones after a pause, and closed ones are dropped or read again from
 * disk. The workspace and include-path projects are made in the constructor; the temporary one is
 * made on first use, so its slot can be null. Dispose stops the workers, then the projects, and
 * cancels the shared token last.
 */
#include "server/PhpLanguageServer.h"

#include <chrono>
#include <limits>

#include "features/PathUtils2.h"
#include "features/editor/ErrorUtils.h"
#include "model/library/LibraryNodesProvider.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/ClientMessages.h"
#include "server/PhpManualCollection.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "server/ServerSettings.h"
#include "server/protocol/WorkspaceRecords.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Lsp = ::Quillon::LanguageServer::Protocol;
using Syntax::Tokens;
using Frame::JsonRpc::RpcRequest;
using Platform::CancellationToken;
using Platform::Task;

namespace {

// The last segment of a URI or path, for naming a folder given only by its root.
std::u16string LastSegment(std::u16string_view path) {
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.remove_suffix(1);
  auto slash = path.find_last_of(u"/\\");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// Registration is a step of its own because the services need a shared_ptr to the server, and none
// exists yet while the constructor runs.
std::shared_ptr<PhpLanguageServer> PhpLanguageServer::Create(
    std::shared_ptr<ServerOptions> options, std::shared_ptr<Frame::JsonRpc::CommonMessageReader> reader,
    std::shared_ptr<Frame::JsonRpc::CommonMessageWriter> writer, std::shared_ptr<Platform::ServiceContainer> services) {
  auto server = std::make_shared<PhpLanguageServer>(std::move(options), std::move(reader), std::move(writer),
                                                    std::move(services));
  // Added to the server's own container; promotion hands them to the root.
  server->services_->AddService<Frame::ILanguageServer>(server);
  server->services_->AddService<LSP::Text::ITextDocumentFactory>(server);
  return server;
}

// The order of the steps matters: the service container must exist before the projects that
// receive it, and the workers start last because their callbacks use the projects and documents
// set up before them.
PhpLanguageServer::PhpLanguageServer(std::shared_ptr<ServerOptions> options,
                                     std::shared_ptr<Frame::JsonRpc::CommonMessageReader> reader,
                                     std::shared_ptr<Frame::JsonRpc::CommonMessageWriter> writer,
                                     std::shared_ptr<Platform::ServiceContainer> services)
    : CommonLanguageServer(std::move(reader), std::move(writer)),
      cancellation_(std::make_unique<Platform::CancellationTokenSource>()),
      token_(cancellation_->Token()),
      options_(std::move(options)),
      documents_(this) {
  if (!options_) throw Platform::ArgumentNullException("options");
  if (!services) throw Platform::ArgumentNullException("services");
  RegisterMethods();
  services_ = std::make_shared<Platform::ServiceContainer>(services);
  workerFactory_ = Platform::ServiceProviderExtensions::GetServiceOrThrow<LSP::Threading::IWorkerFactory>(services_.get());
  documents_.HookRPC(*this);
  // The built-in declarations every project references: the books the
  // options name, or the default ones until the client's settings choose.
  if (PhpManualCollection::Instance().CurrentStubs().empty()) {
    auto stubs = options_->Stubs();
    PhpManualCollection::Instance().SetStubs(stubs ? *stubs : ServerSettings::DefaultStubs(), false);
  }
  // The include-path project first: the workspace project references it.
  auto includePath = IncludePathProject();
  project_ = MakeProject(u"workspace", {includePath}, options_->ComposerNodes());
  // A new environment parses every open document again under it.
  project_->EnvironmentChanged().Subscribe([this](const Nodes::Project::EnvironmentChangedEventArgs&) {
    // The list covers the open documents of all projects, and ProcessDocument finds the right
    // project for each one.
    for (const auto& document : OpenDocuments()) ProcessDocument(document);
  });
  for (auto& command : CommandHandler::CollectCommands()) {
    std::string name = command->Command();
    // The name is taken out before the handler is moved into the map. A later command with the
    // same name replaces the earlier one.
    commands_.insert_or_assign(std::move(name), std::move(command));
  }
  documents_.DocumentOpened.Add([this](const LSP::Text::TextDocumentCollection&, const LSP::Text::TextDocumentEventArgs& e) {
    if (auto document = FastPointerCast<PhpTextDocument>(e.Document)) ProcessDocument(document);
  });
  documents_.DocumentChanged.Add(
      [this](const LSP::Text::TextDocumentCollection&, const LSP::Text::TextDocumentEditEventArgs& e) {
        if (auto document = FastPointerCast<PhpTextDocument>(e.Document)) {
          ProcessDocumentChanges(document);
          ExamineTypedChanges(document, e.OldSnapshot, e.NewSnapshot);
        }
      });
  documents_.DocumentClosed.Add([this](const LSP::Text::TextDocumentCollection&, const LSP::Text::TextDocumentEventArgs& e) {
    if (auto document = FastPointerCast<PhpTextDocument>(e.Document)) ProcessDocumentClose(document);
  });
  // Runs before "initialize" too: it reads no folders and no settings.
  heartbeat_ = PeriodicWorker::Start(*workerFactory_, token_, PeriodicWorker::DefaultInterval, [this] { Heartbeat(); });
  // ProcessDocumentChanges schedules this worker at each edit, and ParseEditedDocuments sets it
  // again while documents are still waiting.
  lazyParse_ = TimerWorker::Start(*workerFactory_, token_, [this] { ParseEditedDocuments(); });
  fileChanges_ = FileChangesWorker::Start(*this, *workerFactory_, token_);
}

// Projects made here share the server's services and its cancellation token. Since Dispose cancels
// that token, a first use of TempProject after shutdown throws instead of making a project.
std::shared_ptr<WorkspaceProject> PhpLanguageServer::MakeProject(
    std::u16string name, std::vector<std::shared_ptr<const Nodes::Project::IReference>> references, bool composerNodes) {
  // A stopped server makes no projects: their queues would never run.
  if (cancellation_->IsCancellationRequested()) throw Platform::ObjectDisposedException("PhpLanguageServer");
  auto project = std::make_shared<WorkspaceProject>(std::move(name), this, services_, std::move(references), token_);
  project->SetEnableComposerNodes(composerNodes);
  return project;
}

// The first load avoids the lock once the project exists; the second, under the lock, keeps two
// threads from making one each. The environment is set before the store, so a thread that finds
// the project in the slot never sees it without one.
std::shared_ptr<WorkspaceProject> PhpLanguageServer::IncludePathProject() {
  if (auto project = includePathProject_.load()) return project;
  std::lock_guard<std::mutex> guard(projectsLock_);
  if (auto project = includePathProject_.load()) return project;
  auto project = MakeProject(u"include_path", {}, true);
  project->SetEnvironment(Environment());
  includePathProject_.store(project);
  return project;
}

// Follows the same pattern as IncludePathProject and shares its lock. That mutex is not recursive,
// so nothing called between the lock and the store may ask for either project while it is still
// missing. The new project references the workspace project, which must therefore be set already.
std::shared_ptr<WorkspaceProject> PhpLanguageServer::TempProject() {
  if (auto project = tempProject_.load()) return project;
  std::lock_guard<std::mutex> guard(projectsLock_);
  if (auto project = tempProject_.load()) return project;
  auto project = MakeProject(u"miscellaneous", {project_}, false);
  project->SetEnvironment(Environment());
  tempProject_.store(project);
  return project;
}

std::shared_ptr<WorkspaceProject> PhpLanguageServer::EnsureProject(const Lsp::TextDocumentIdentifier& document) {
  return EnsureProject(ClientUri(document.Uri));
}

// The workspace project is the default: an empty URI, or one that lies in no known folder, goes
// there. Metadata and special URIs go to the temporary project. The include-path project gets a
// document only when one of its folders holds it and no workspace folder does, so a file found in
// both belongs to the workspace.
std::shared_ptr<WorkspaceProject> PhpLanguageServer::EnsureProject(const ClientUri& uri) {
  const std::u16string text = uri.ToString();
  if (text.empty()) return project_;
  if (Editor::PathUtils2::IsMetadataUri(text) || Editor::PathUtils2::IsSpecialUri(text)) return TempProject();
  auto includePath = includePathProject_.load();
  if (!includePath || !includePath->HasFolderForDocument(text, nullptr, nullptr)) return project_;
  if (project_->HasFolderForDocument(text, nullptr, nullptr)) return project_;
  return includePath;
}

// Null when the document is not open or is not a PhpTextDocument.
std::shared_ptr<PhpTextDocument> PhpLanguageServer::GetOpenedDocument(const ClientUri& uri) const {
  return FastPointerCast<PhpTextDocument>(documents_.TryGetDocument(uri));
}

std::vector<std::shared_ptr<PhpTextDocument>> PhpLanguageServer::OpenDocuments() const {
  std::vector<std::shared_ptr<PhpTextDocument>> documents;
  // The list holds shared pointers, so a document that is closed while a caller works through it
  // stays alive until the caller is done.
  documents_.ForEachDocument([&](const std::shared_ptr<Frame::TextDocument::TextDocument>& document) {
    if (auto php = FastPointerCast<PhpTextDocument>(document)) documents.push_back(std::move(php));
  });
  return documents;
}

// Throws on null before anything has changed. A temporary project that does not exist yet is
// passed over here, because TempProject sets the environment itself when it makes one.
void PhpLanguageServer::UpdatePhpEnvironment(std::shared_ptr<const PhpEnvironment> environment) {
  if (!environment) throw Platform::ArgumentNullException("environment");
  environment_.store(environment);
  project_->SetEnvironment(environment);
  if (auto project = includePathProject_.load()) project->SetEnvironment(environment);
  if (auto project = tempProject_.load()) project->SetEnvironment(environment);
}

void PhpLanguageServer::LogMessage(bool error, std::u16string_view text) {
  MessageWriter().WriteMessage(text, error ? MessageType::Error : MessageType::Info);
}

// Sends nothing itself. Waking the reader cuts short the wait in WaitForWorkAsync, so the next
// loop pass sends the new diagnostics without waiting for the timeout.
void PhpLanguageServer::OnOpenDocumentDiagnostics() { RequestReader().Wake(); }

// Failures while reporting are swallowed: ParseEditedDocuments calls this from its catch block,
// where a second exception would leave the worker's callback.
void PhpLanguageServer::ReportException(const std::exception& error) {
  try {
    MessageWriter().WriteExceptionTelemetry(error);
  } catch (...) {
  }
}

void PhpLanguageServer::ProcessDocument(const std::shared_ptr<PhpTextDocument>& document) {
  auto project = EnsureProject(document->Uri());
  // The project's features, keeping short open tags where the document had them.
  const auto shortTags = static_cast<Syntax::LanguageFeatures>(1);
  // The project decides all features but the lowest bit, which the document can also bring along
  // from the guess made in Create. With project features 4 and document features 3 the result is
  // 5.
  auto features = project->LanguageFeatures();
  if ((static_cast<int>(document->LanguageFeatures()) & 1) != 0)
    features = static_cast<Syntax::LanguageFeatures>(static_cast<int>(features) | static_cast<int>(shortTags));
  // Must come before UpdateNode, so that the project receives the document with the features it is
  // to be read under.
  document->SetLanguageFeatures(features);
  project->UpdateNode(document, u"document opened");
}

void PhpLanguageServer::ProcessDocumentChanges(const std::shared_ptr<PhpTextDocument>& document) {
  // The document joins the set before the timer is scheduled, so the callback finds it there.
  // ProcessDocumentClose takes it out again.
  dirtyDocuments_.Add(document);
  // The pause starts again at every edit; the parse comes when it ends.
  if (lazyParse_) lazyParse_->Schedule(dirtyDocuments_.PauseEnd());
}

void PhpLanguageServer::ParseEditedDocuments() {
  if (disposed_.load()) return;
  try {
    // A returned time means that some documents are not due yet, and the timer is set for it. An
    // empty result leaves the timer idle until the next edit.
    if (auto again = dirtyDocuments_.ParseDue()) lazyParse_->Schedule(*again);
  } catch (const std::exception& error) {
    ReportException(error);
  }
}

void PhpLanguageServer::ProcessDocumentClose(const std::shared_ptr<PhpTextDocument>& document) {
  auto project = EnsureProject(document->Uri());
  const std::u16string uri = document->Uri().ToString();
  // What the editor held alone goes with it; a saved file is read again.
  if (uri.starts_with(u"untitled:") || Editor::PathUtils2::IsSpecialUri(uri) || Editor::PathUtils2::IsMetadataUri(uri) ||
      Platform::StartsWithAsciiIgnoreCase(uri, u"phar:") || project->IsIgnoredFileName(uri) ||
      project->IsComposerVendorFile(document->Uri())) {
    // For these the project keeps nothing once the editor lets go of them, so the file is removed
    // and not queued for reading.
    project->RemoveFile(document->Uri());
  } else if (fileChanges_) {
    // Forced: the editor held it a moment ago, but the disk has the saved text.
    fileChanges_->ProcessDocumentChange(*project, document->Uri(), true);
  }
  project->Bucket().RemoveHints(document->Uri());
  // With the whole workspace in scope, analysis errors cover closed files too and stay. In a
  // narrower scope they go with the document.
  if (project->ProblemsAnalysisScope() != WorkspaceProject::ScopeWorkspace)
    project->Bucket().RemoveAnalysisErrors(document->Uri());
  // Drops a parse that is still pending, so that the timer does not bring the closed document back
  // into its project.
  dirtyDocuments_.TryRemove(document);
}

PhpLanguageServer::~PhpLanguageServer() {
  // Disposing first cancels the token, which lets requests still running come to an end. The wait
  // then keeps them from using members that are about to be destroyed, so the two calls must stay
  // in this order.
  Dispose();
  WaitForAsyncRequests();
}

// "shutdown" disposes the server and cancels its workers, but the loop reads
// on: the client's "exit" is what ends it.
Task<bool> PhpLanguageServer::WaitForWorkAsync() {
  // Only an exit code gives false. The result is true after a timeout as well, so the loop goes on
  // to Next at least once per timeout and notices there that the input has ended or the client is
  // gone.
  if (ExitCode()) return Task<bool>::FromResult(false);
  RequestReader().WaitForRequest(kWaitTimeoutMilliseconds);
  return Task<bool>::FromResult(true);
}

bool PhpLanguageServer::Next() {
  if (ExitCode() || RequestReader().IsFinished()) return false;
  // An empty optional does not equal false, so the loop goes on when the state of the client
  // process is unknown and ends only when the process is known to be gone.
  if (ClientProcessIsRunning() == std::optional<bool>(false)) return false;
  Poll();
  return true;
}

void PhpLanguageServer::Poll() {
  loopPasses_.fetch_add(1);
  // The files the editor shows first, in small batches, so that the edited
  // file's diagnostics appear within one pass of its analysis.
  if (!disposed_.load())
    for (const auto& project : PublishedProjects()) SendErrors(*project, kLoopBatchSize, true);
  RpcRequest request;
  // Taking one request per pass lets diagnostics out between the requests of a long queue. This
  // step also runs after disposal, because "exit" still has to be read then.
  if (RequestReader().TryGetRequest(request)) ProcessRequest(request);
}

// Projects that do not exist yet are left out, so callers need no null checks.
std::vector<std::shared_ptr<WorkspaceProject>> PhpLanguageServer::PublishedProjects() const {
  // The include-path project is published like the others: a document
  // opened from an include-path folder shows and clears its diagnostics.
  std::vector<std::shared_ptr<WorkspaceProject>> projects{project_};
  if (auto project = includePathProject_.load()) projects.push_back(std::move(project));
  if (auto project = tempProject_.load()) projects.push_back(std::move(project));
  return projects;
}

void PhpLanguageServer::Heartbeat() {
  // Held for the whole beat. Dispose sets disposed_ and then takes this lock once, so it waits for
  // a beat under way, and a later beat returns at the check below. The check has to stay under the
  // lock: made before it, a beat could pass the check and then run on while the projects are being
  // disposed.
  std::lock_guard<std::mutex> guard(heartbeatLock_);
  if (disposed_.load() || token_.IsCancellationRequested() || RequestReader().IsFinished()) return;
  project_->DoEvents();
  if (auto project = includePathProject_.load()) project->DoEvents();
  const int batch = options_->DiagnosticsBatchSize();
  // While loading, only what the editor shows; the rest once it is loaded.
  SendErrors(*project_, batch, project_->IsLoadPending());
  // The limit applies to each project separately: with three projects and a batch size of 50, one
  // beat sends up to 150 files.
  for (const auto& project : PublishedProjects())
    if (project != project_) SendErrors(*project, batch, false);
}

// The bucket picks the files, at most the given maximum. The result is the number of files, not of
// errors, so a file whose errors are all gone counts too.
size_t PhpLanguageServer::SendErrors(WorkspaceProject& project, int maximum, bool priorityOnly) {
  auto files = project.Bucket().GetDirtyErrors(maximum, priorityOnly);
  SendErrors(project, files);
  return files.size();
}

void PhpLanguageServer::SendErrors(WorkspaceProject& project, const FileErrorsList& files) {
  if (files.empty()) return;
  // Each notification carries the file's full list and replaces what the client showed before. An
  // empty list is sent as well, since that is what clears the old marks.
  for (const auto& params : GetDiagnostics(project, files))
    MessageWriter().WriteNotification("textDocument/publishDiagnostics",
                                      [&](Platform::JsonWriter& writer) { params.Serialize(writer); });
}

std::vector<Lsp::PublishDiagnosticsParams> PhpLanguageServer::GetDiagnostics(WorkspaceProject& project,
                                                                             const FileErrorsList& files,
                                                                             const CancellationToken& token) {
  std::vector<Lsp::PublishDiagnosticsParams> result;
  result.reserve(files.size());
  for (const auto& file : files) {
    // Checked before each file, so a cancelled request stops between files and the part already
    // converted is discarded. The senders pass no token of their own.
    token.ThrowIfCancellationRequested();
    Lsp::PublishDiagnosticsParams params;
    params.Uri = file->Uri().ToString();
    params.Version = -1;
    std::shared_ptr<const Utils::EditorConfig::IConventionContext> conventions;
    // A file without errors has nothing to convert, so the conventions are not looked up for it
    // and the null pointer is passed on.
    if (!file->IsEmpty()) conventions = project.GetCodeConventions(file->Uri(), false);
    params.Diagnostics = GetDiagnostics(*file, conventions.get());
    result.push_back(std::move(params));
  }
  return result;
}

std::vector<Lsp::Diagnostic> PhpLanguageServer::GetDiagnostics(const FileErrors& errors,
                                                               const Utils::EditorConfig::IConventionContext* conventions) {
  std::vector<Lsp::Diagnostic> diagnostics;
  // Metadata documents always give an empty list, whatever errors their slots hold.
  if (Editor::PathUtils2::IsMetadataUri(errors.Uri().ToString())) return diagnostics;
  for (int slot = 0; slot < FileErrors::SlotCount; ++slot) {
    auto snapshot = errors.Get(slot);
    // Without its unit a snapshot's error spans could not be mapped to lines and characters, so
    // such a slot is passed over like an empty one.
    if (!snapshot || !snapshot->HasErrors() || !snapshot->Unit) continue;
    // The template's projection when there is one: the errors' spans are in
    // the projected text, the client's positions in the template.
    auto projection = snapshot->Unit->Projection();
    // The reference points into projection or into the snapshot's unit. Both locals live until the
    // end of this slot's pass, and so outlast the map lambda that uses it.
    const ITextProjection& source = projection ? *projection : static_cast<const ITextProjection&>(*snapshot->Unit);
    auto map = [&source](Text::Span span) { return TextMapping::MapDiagnosticRange(source, span); };
    for (const auto& error : *snapshot->Errors) {
      if (!error) continue;
      Lsp::Diagnostic diagnostic;
      try {
        diagnostic = Features::Editor::ErrorUtils::ToDiagnostic(*error, map, conventions);
      } catch (const std::exception& failure) {
        // One error that cannot be converted must not cost the file its other diagnostics. The
        // failure is reported with the error's code, a failure of that report is swallowed, and
        // the loop moves on to the next error.
        const std::string code = Platform::Utf16ToUtf8(error->Info().ErrorCode());
        try {
          MessageWriter().WriteExceptionTelemetry(failure, &code);
        } catch (...) {
        }
        continue;
      }
      const Lsp::Range& range = diagnostic.Range;
      // A range from 0:0 to 0:0 counts as having no place in the client's text and is dropped. An
      // error on the first character, 0:0 to 0:1, is kept.
      if (range.Start.Line == 0 && range.Start.Character == 0 && range.End.Line == 0 && range.End.Character == 0) continue;
      // The severity can be tested only here, since ToDiagnostic sets it. Ignored is not a level
      // to show to the client.
      if (diagnostic.Severity == Lsp::DiagnosticSeverity::Ignored) continue;
      diagnostics.push_back(std::move(diagnostic));
    }
  }
  return diagnostics;
}

void PhpLanguageServer::OnSendDiagnostics() {
  // The list is taken once, so both loops cover the same projects even if the temporary project is
  // made in between. All buckets are marked before anything is sent, and the sending has no batch
  // limit and no preference for visible files.
  const auto projects = PublishedProjects();
  for (const auto& project : projects) project->Bucket().AllDirty();
  for (const auto& project : projects) SendErrors(*project, std::numeric_limits<int>::max(), false);
}

std::vector<Lsp::PublishDiagnosticsParams> PhpLanguageServer::GetWorkspaceDiagnostics(const CancellationToken& token) {
  // Blocks until the analysis of the workspace project is complete or the request is cancelled.
  // The check that follows catches a cancellation that arrives just as the wait ends.
  project_->AnalysisCompletedTask().Wait(token);
  token.ThrowIfCancellationRequested();
  // The workspace's files and those of the include-path folders, which the
  // editor opens from there too; not the temp project's internal documents.
  std::vector<Lsp::PublishDiagnosticsParams> result;
  std::vector<std::shared_ptr<WorkspaceProject>> projects{project_};
  if (auto includePath = includePathProject_.load()) projects.push_back(std::move(includePath));
  for (const auto& project : projects) {
    FileErrorsList files;
    // A file can leave the bucket between the listing and the lookup; it is then left out of the
    // answer.
    for (const auto& uri : project->Bucket().Uris())
      if (auto errors = project->Bucket().TryGet(uri)) files.push_back(std::move(errors));
    // Reads the bucket without GetDirtyErrors, so answering this request does not use up the files
    // that the loop and the heartbeat have yet to publish.
    auto converted = GetDiagnostics(*project, files, token);
    result.insert(result.end(), std::make_move_iterator(converted.begin()), std::make_move_iterator(converted.end()));
  }
  return result;
}

// Runs the pass on the calling thread, so the returned task is already complete. A standard
// exception from Next comes back inside the task and is not thrown from here.
Task<bool> PhpLanguageServer::NextAsync(CancellationToken) {
  try {
    return Task<bool>::FromResult(Next());
  } catch (const std::exception& error) {
    // A failure of the loop itself (not of a handler): report it and end
    // the loop, so that the process entry reports it too.
    try {
      const std::string data = "crash";
      MessageWriter().WriteExceptionTelemetry(error, &data);
    } catch (...) {
    }
    // The inner handler has ended by now, so this is still the failure of the loop, even if the
    // telemetry threw as well.
    return Task<bool>::FromException(std::current_exception());
  }
}

bool PhpLanguageServer::ProcessRequest(const RpcRequest& request) {
  // An unknown method is only logged and still counts as processed. A request without a method
  // name is logged with an empty one.
  if (!CommonLanguageServer::ProcessRequest(request))
    MessageWriter().WriteMessage("Request '" + request.Method.value_or(std::string()) + "' was not handled.",
                                 MessageType::Log);
  return true;
}

std::shared_ptr<Frame::TextDocument::TextDocument> PhpLanguageServer::Create(const Lsp::TextDocumentItem& item) {
  auto project = EnsureProject(ClientUri(item.Uri));
  // Missing text counts as empty. The guess is only a start: when the document is opened,
  // ProcessDocument replaces it with the project's features and keeps just the lowest bit.
  const auto features = project_->GuessLanguageFeatures(item.Text ? std::u16string_view(*item.Text) : std::u16string_view());
  // The document gets a plain pointer to its project, so the server's members have to keep that
  // project alive. The stamp is always higher than any given before, so a file opened again never
  // repeats an old one.
  return std::make_shared<PhpTextDocument>(project.get(), item, features, VersionStamp::NowTicks());
}

void PhpLanguageServer::RegisterServerMethods() {
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Protocol::ExecuteCommandParams, Platform::JsonValue>(
      *this, "workspace/executeCommand",
      [this](const Protocol::ExecuteCommandParams& params, CancellationToken) { return ExecuteCommand(params); }));
  AddMethod(Frame::MethodDescriptor::CreateNotificationHandler<Platform::JsonValue>(
      *this, "workspace/diagnostics/refresh", [this](const Platform::JsonValue&, CancellationToken) { OnSendDiagnostics(); }));
  // The handler can block for as long as the analysis takes, so it needs the request's token to
  // end the wait on a cancellation.
  RegisterRequest<Platform::JsonValue, std::vector<Lsp::PublishDiagnosticsParams>>(
      "workspace/diagnostics",
      [this](const Platform::JsonValue&, CancellationToken token) { return GetWorkspaceDiagnostics(token); });
  // The hints are complete when sent; resolving changes nothing.
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Platform::JsonValue, Platform::JsonValue>(
      *this, "inlayHint/resolve", [](const Platform::JsonValue& hint, CancellationToken) { return hint; }));
  AddMethod(Frame::MethodDescriptor::CreateNotificationHandler<Platform::JsonValue>(
      *this, "quillon/clearComposerCache", [this](const Platform::JsonValue&, CancellationToken) { ClearComposerCache(); }));
  RegisterEventMethods();
  RegisterCustomRequests();
  RegisterDocsRequests();
  RegisterInlayHintRequests();
  RegisterSignatureRequests();
  RegisterCompletionRequests();
  RegisterHoverRequests();
  // What follows is registered only in debug mode, so methods meant for every client belong above
  // this line.
  if (!options_->Debug()) return;
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentIdentifier>, Lsp::OptString>(
      *this, "quillon/debug/documentText",
      [this](const std::optional<Lsp::TextDocumentIdentifier>& params, CancellationToken) -> Lsp::OptString {
        // A missing identifier or URI is an error, while a document that is not open gives null.
        // The text is copied out because the view does not own its characters.
        if (!params || !params->Uri) throw Platform::ArgumentNullException("textDocument");
        auto document = documents_.TryGetDocument(Frame::TextDocument::ClientUri(*params->Uri));
        if (!document) return std::nullopt;
        return std::u16string(document->Snapshot()->Text().View());
      }));
}

void PhpLanguageServer::ClearComposerCache() {
  auto project = project_;
  if (!project) return;
  // The refresh empties the package cache itself and reads every package
  // list again; without Composer support the cache is still emptied.
  if (auto composer = project->ComposerFolders())
    composer->ForceRefresh();
  else
    Nodes::Builtin::LibraryNodesProvider::ClearCache(project->Logger());
}

Lsp::InitializeResult PhpLanguageServer::Initialize(const Lsp::InitializeParams& params) {
  MessageWriter().WriteMessage("PID: " + options_->ProcessIdText(), MessageType::Info);
  // Subscribed before the folders are added below, so that no load status raised by AddFolder is
  // missed.
  if (HasClientFeature("quillon/loadStatus"))
    project_->LoadStatusUpdate().Subscribe(
        [this](const Lsp::Quillon::LoadStatusParams& status) { QuillonNotifications::SendLoadStatus(MessageWriter(), status); });
  std::vector<WorkspaceFolderInfo> folders;
  if (params.WorkspaceFolders && !params.WorkspaceFolders->empty()) {
    for (const auto& folder : *params.WorkspaceFolders)
      folders.push_back({folder.uri.value_or(std::u16string()), folder.name.value_or(std::u16string())});
  } else if (params.RootUri || params.RootPath) {
    // Workspace folders win over the root URI, and the root URI over the root path. An empty
    // folder list counts as none and falls through to the root. With none of the three the server
    // starts without folders.
    std::u16string root = params.RootUri ? *params.RootUri : *params.RootPath;
    folders.push_back({root, LastSegment(root)});
  }
  // Has to run before the list is moved into workspaceFolders_, which leaves the local one without
  // its entries.
  for (const auto& folder : folders) project_->AddFolder(ClientUri(folder.Uri));
  {
    std::lock_guard<std::mutex> guard(foldersLock_);
    workspaceFolders_ = std::move(folders);
  }
  Lsp::InitializeResult result;
  result.Capabilities = std::make_shared<Lsp::ServerCapabilities>(BuildCapabilities());
  return result;
}

Lsp::ServerCapabilities PhpLanguageServer::BuildCapabilities() const {
  // Only what this server answers is announced; a client must not send
  // requests that would all be refused as unknown methods.
  Lsp::ServerCapabilities capabilities;
  capabilities.SelfProfiler = false;
  Lsp::TextDocumentSyncOptions sync;
  sync.OpenClose = true;
  // The client sends only the changed ranges, each relative to the text after the previous change,
  // so edits must be applied in the order they arrive.
  sync.Change = Lsp::TextDocumentSyncKind::Incremental;
  capabilities.TextDocumentSync = sync;
  capabilities.InlayHintProvider = Lsp::InlayHintOptions();
  capabilities.InlineValueProvider = true;
  capabilities.HoverProvider = true;
  capabilities.DocumentSymbolProvider = true;
  capabilities.WorkspaceSymbolProvider = true;
  capabilities.TypeHierarchyProvider = true;
  Lsp::ServerCapabilities::ExecuteCommandOptions commands;
  // The list is optional. Creating it here announces an empty array, not a missing field, when
  // there are no commands.
  commands.commands.emplace();
  for (const auto& [name, command] : commands_) commands.commands->push_back(Platform::Utf8ToUtf16(name));
  capabilities.ExecuteCommandProvider = std::move(commands);
  AddSignatureCapabilities(capabilities);
  Lsp::CompletionOptions completion;
  // Clients already ask for completion while a word is typed; these characters ask for it as well.
  // For example, '>' ends "->", ':' ends "::", '$' starts a variable and '\\' separates the parts
  // of a namespace.
  completion.TriggerCharacters = std::vector<char16_t>{u'>', u':', u'$', u'\\', u'@', u' ', u'\'', u'/', u'[', u'<'};
  completion.CompletionItem = Lsp::CompletionItemOptions{true};
  completion.ResolveProvider = true;
  capabilities.CompletionProvider = std::move(completion);
  return capabilities;
}

void PhpLanguageServer::OnInitialized(const CancellationToken&) {
  initializedNotified_ = true;
  // A registration goes only to a client that said it takes one for that
  // method; others would answer with an error, or stop.
  if (ClientSupportsDynamicRegistration("workspace/didChangeWatchedFiles")) {
    Lsp::DidChangeWatchedFilesRegistrationOptions watch;
    watch.Watchers.emplace();
    // The pattern matches every path, not just PHP files, so the handler of these notifications
    // must expect changes to any kind of file.
    watch.Watchers->push_back({u"**", Lsp::WatchKind::All});
    MessageWriter().Registration<Lsp::DidChangeWatchedFilesRegistrationOptions>(
        u"file-watcher-1", u"workspace/didChangeWatchedFiles", std::move(watch));
  }
  // VS Code sends configuration changes on its own; others are asked to.
  if (options_->ClientKind() != ClientIDE::VSCode && ClientSupportsDynamicRegistration("workspace/didChangeConfiguration"))
    MessageWriter().Registration<Platform::JsonValue>(u"config-watcher-1", u"workspace/didChangeConfiguration", std::nullopt);
}

void PhpLanguageServer::OnShutdown() {
  // The documents free their texts; the workers and projects stop. The loop
  // reads on until "exit", the end of the input or a gone client.
  documents_.ForEachDocument([](const std::shared_ptr<Frame::TextDocument::TextDocument>& document) { document->Dispose(); });
  // From here on Poll and Heartbeat send no diagnostics. The destructor calls Dispose once more.
  Dispose();
}

// The out parameter may be null. It is written only when the name is found, and then shares
// ownership of the handler.
bool PhpLanguageServer::HasCommand(std::string_view name, std::shared_ptr<CommandHandler>* command) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) return false;
  if (command) *command = found->second;
  return true;
}

Platform::JsonValue PhpLanguageServer::ExecuteCommand(const Protocol::ExecuteCommandParams& params) {
  std::shared_ptr<CommandHandler> command;
  // A missing or unknown command name is answered with JSON null and not with an error. Missing
  // arguments reach the handler as an empty list, so it need not tell the two apart.
  if (!params.command || !HasCommand(Platform::Utf16ToUtf8(*params.command), &command))
    return Platform::JsonValue::Parse("null");
  return command->InvokeObj(*this, params.arguments.value_or(std::vector<Platform::JsonValue>()));
}

bool PhpLanguageServer::IsOnTypeFormat(TokensBuffer& tokens, std::int32_t position) {
  tokens.Tokenize(TokensBuffer::Any, TokensBuffer::Any);
  const std::int32_t index = tokens.FindTokenIndex(position);
  // No token lies at the position, so there is nothing to format.
  if (index < 0) return false;
  const Tokens typed = tokens[index].Token;
  if (typed == Tokens::T_SEMI || typed == Tokens::T_RBRACE) return true;
  if (typed != Tokens::T_COLON) return false;
  // A label's colon: "case" or "default" within the five tokens before it,
  // and no statement end in between (a ternary's colon has neither).
  for (std::int32_t i = index - 1; i >= 0 && i >= index - 5; --i) {
    const Tokens token = tokens[i].Token;
    // Going backwards, whichever comes first decides. In "default: f(); a:" the search from the
    // last colon meets the semicolon before "default" and answers false. With the colon at index
    // 12, tokens 11 down to 7 are looked at.
    if (token == Tokens::T_SEMI || token == Tokens::T_RBRACE) return false;
    if (token == Tokens::T_CASE || token == Tokens::T_DEFAULT) return true;
  }
  // Also the answer for a label whose "case" lies more than five tokens back; typing its colon
  // then does not trigger formatting.
  return false;
}

void PhpLanguageServer::CancelRequest(const std::optional<Lsp::CancelParams>& params) {
  CommonLanguageServer::CancelRequest(params);
}

void PhpLanguageServer::Dispose() {
  // Each step tolerates a second run: "shutdown", "exit" and the end of the
  // loop all come here.
  disposed_.store(true);
  // disposed_ is already set, so a beat or a parse that starts from now on returns at its first
  // check.
  if (heartbeat_) heartbeat_->Dispose();
  // A parse under way ends before the projects go.
  if (lazyParse_) lazyParse_->Dispose();
  // This worker was given a reference to the server and updates its projects, so it has to stop
  // before they do.
  if (fileChanges_) fileChanges_->Dispose();
  {
    // A beat under way ends before the projects go.
    std::lock_guard<std::mutex> guard(heartbeatLock_);
  }
  if (project_) project_->Dispose();
  if (auto project = tempProject_.load()) project->Dispose();
  // Its queues call back into this server too: they must stop before it goes.
  if (auto project = includePathProject_.load()) project->Dispose();
  // Cleared only after the parse worker has stopped, so no callback is still working through the
  // set.
  dirtyDocuments_.Clear();
  try {
    // Also what makes MakeProject refuse new projects. Cancelling can run callbacks that throw;
    // their exceptions are swallowed because the destructor comes through here, and one escaping
    // from it would end the process.
    if (!cancellation_->IsCancellationRequested()) cancellation_->Cancel();
  } catch (...) {
  }
}

// Returns a copy made under the lock, so the caller can go through it while another thread
// replaces the list.
std::vector<WorkspaceFolderInfo> PhpLanguageServer::WorkspaceFolders() const {
  std::lock_guard<std::mutex> guard(foldersLock_);
  return workspaceFolders_;
}

}  // namespace Quillon::PHP::LanguageServer
