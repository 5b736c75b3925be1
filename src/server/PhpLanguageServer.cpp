#include "server/PhpLanguageServer.h"

#include <chrono>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/PhpTextDocument.h"

namespace Quillon::PHP::LanguageServer {

namespace Frame = ::Quillon::LanguageServer;
namespace Protocol = ::Quillon::LanguageServer::Protocol;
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
  workerFactory_ = services_->GetService<LSP::Threading::IWorkerFactory>();
  if (!workerFactory_)
    throw Platform::InvalidOperationException(Platform::ServiceContainer::TypeName(typeid(LSP::Threading::IWorkerFactory)) +
                                              " cannot be resolved.");
  documents_.HookRPC(*this);
}

PhpLanguageServer::~PhpLanguageServer() {
  Dispose();
  WaitForAsyncRequests();
}

Task<bool> PhpLanguageServer::WaitForWorkAsync() {
  if (token_.IsCancellationRequested()) return Task<bool>::FromResult(false);
  RequestReader().WaitForRequest(kWaitTimeoutMilliseconds);
  return Task<bool>::FromResult(true);
}

bool PhpLanguageServer::Next() {
  if (token_.IsCancellationRequested() || RequestReader().IsFinished()) return false;
  if (ClientProcessIsRunning() == std::optional<bool>(false)) return false;
  RpcRequest request;
  if (RequestReader().TryGetRequest(request)) ProcessRequest(request);
  return true;
}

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
    return Task<bool>::FromException(std::current_exception());
  }
}

bool PhpLanguageServer::ProcessRequest(const RpcRequest& request) {
  if (!CommonLanguageServer::ProcessRequest(request))
    MessageWriter().WriteMessage("Request '" + request.Method.value_or(std::string()) + "' was not handled.",
                                 MessageType::Log);
  return true;
}

std::shared_ptr<Frame::TextDocument::TextDocument> PhpLanguageServer::Create(const Protocol::TextDocumentItem& item) {
  return std::make_shared<PhpTextDocument>(nullptr, item, PhpTextDocument::InitialFeatures, VersionStamp::NowTicks());
}

void PhpLanguageServer::RegisterServerMethods() {
  if (!options_->Debug()) return;
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<std::optional<Protocol::TextDocumentIdentifier>, Protocol::OptString>(
      *this, "quillon/debug/documentText",
      [this](const std::optional<Protocol::TextDocumentIdentifier>& params, CancellationToken) -> Protocol::OptString {
        if (!params || !params->Uri) throw Platform::ArgumentNullException("textDocument");
        auto document = documents_.TryGetDocument(Frame::TextDocument::ClientUri(*params->Uri));
        if (!document) return std::nullopt;
        return std::u16string(document->Snapshot()->Text().View());
      }));
}

Protocol::InitializeResult PhpLanguageServer::Initialize(const Protocol::InitializeParams& params) {
  MessageWriter().WriteMessage("PID: " + options_->ProcessIdText(), MessageType::Info);
  std::vector<WorkspaceFolderInfo> folders;
  if (params.WorkspaceFolders && !params.WorkspaceFolders->empty()) {
    for (const auto& folder : *params.WorkspaceFolders)
      folders.push_back({folder.uri.value_or(std::u16string()), folder.name.value_or(std::u16string())});
  } else if (params.RootUri || params.RootPath) {
    std::u16string root = params.RootUri ? *params.RootUri : *params.RootPath;
    folders.push_back({root, LastSegment(root)});
  }
  {
    std::lock_guard<std::mutex> guard(foldersLock_);
    workspaceFolders_ = std::move(folders);
  }
  Protocol::InitializeResult result;
  result.Capabilities = std::make_shared<Protocol::ServerCapabilities>(BuildCapabilities());
  return result;
}

Protocol::ServerCapabilities PhpLanguageServer::BuildCapabilities() const {
  // Only what this server answers is announced; a client must not send
  // requests that would all be refused as unknown methods.
  Protocol::ServerCapabilities capabilities;
  capabilities.SelfProfiler = false;
  Protocol::TextDocumentSyncOptions sync;
  sync.OpenClose = true;
  sync.Change = Protocol::TextDocumentSyncKind::Incremental;
  capabilities.TextDocumentSync = sync;
  return capabilities;
}

void PhpLanguageServer::OnInitialized(const CancellationToken&) {
  initializedNotified_ = true;
  // VS Code sends configuration changes on its own; others are asked to, as
  // far as they said they take such a registration.
  if (options_->ClientKind() != ClientIDE::VSCode && ClientSupportsDynamicRegistration("workspace/didChangeConfiguration"))
    MessageWriter().Registration<Platform::JsonValue>(u"config-watcher-1", u"workspace/didChangeConfiguration", std::nullopt);
}

void PhpLanguageServer::OnShutdown() {
  // The documents' work ends; the loop goes on until "exit" or the end of the input.
  documents_.ForEachDocument([](const std::shared_ptr<Frame::TextDocument::TextDocument>& document) { document->Dispose(); });
}

void PhpLanguageServer::CancelRequest(const std::optional<Protocol::CancelParams>& params) {
  CommonLanguageServer::CancelRequest(params);
}

void PhpLanguageServer::Dispose() {
  if (disposed_.exchange(true)) return;
  try {
    cancellation_->Cancel();
  } catch (...) {
  }
}

std::vector<WorkspaceFolderInfo> PhpLanguageServer::WorkspaceFolders() const {
  std::lock_guard<std::mutex> guard(foldersLock_);
  return workspaceFolders_;
}

}  // namespace Quillon::PHP::LanguageServer
