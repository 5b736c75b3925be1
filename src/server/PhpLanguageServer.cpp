#include "server/PhpLanguageServer.h"

#include <chrono>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "server/PhpTextDocument.h"
#include "server/protocol/WorkspaceRecords.h"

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
  workerFactory_ = Platform::ServiceProviderExtensions::GetServiceOrThrow<LSP::Threading::IWorkerFactory>(services_.get());
  documents_.HookRPC(*this);
  for (auto& command : CommandHandler::CollectCommands()) {
    std::string name = command->Command();
    commands_.insert_or_assign(std::move(name), std::move(command));
  }
}

PhpLanguageServer::~PhpLanguageServer() {
  Dispose();
  WaitForAsyncRequests();
}

// "shutdown" disposes the server and cancels its workers, but the loop reads
// on: the client's "exit" is what ends it.
Task<bool> PhpLanguageServer::WaitForWorkAsync() {
  if (ExitCode()) return Task<bool>::FromResult(false);
  RequestReader().WaitForRequest(kWaitTimeoutMilliseconds);
  return Task<bool>::FromResult(true);
}

bool PhpLanguageServer::Next() {
  if (ExitCode() || RequestReader().IsFinished()) return false;
  if (ClientProcessIsRunning() == std::optional<bool>(false)) return false;
  Poll();
  return true;
}

void PhpLanguageServer::Poll() {
  RpcRequest request;
  if (RequestReader().TryGetRequest(request)) ProcessRequest(request);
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

std::shared_ptr<Frame::TextDocument::TextDocument> PhpLanguageServer::Create(const Lsp::TextDocumentItem& item) {
  return std::make_shared<PhpTextDocument>(nullptr, item, PhpTextDocument::InitialFeatures, VersionStamp::NowTicks());
}

void PhpLanguageServer::RegisterServerMethods() {
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Protocol::ExecuteCommandParams, Platform::JsonValue>(
      *this, "workspace/executeCommand",
      [this](const Protocol::ExecuteCommandParams& params, CancellationToken) { return ExecuteCommand(params); }));
  // The hints are complete when sent; resolving changes nothing.
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<Platform::JsonValue, Platform::JsonValue>(
      *this, "inlayHint/resolve", [](const Platform::JsonValue& hint, CancellationToken) { return hint; }));
  if (!options_->Debug()) return;
  AddMethod(Frame::MethodDescriptor::CreateRequestHandler<std::optional<Lsp::TextDocumentIdentifier>, Lsp::OptString>(
      *this, "quillon/debug/documentText",
      [this](const std::optional<Lsp::TextDocumentIdentifier>& params, CancellationToken) -> Lsp::OptString {
        if (!params || !params->Uri) throw Platform::ArgumentNullException("textDocument");
        auto document = documents_.TryGetDocument(Frame::TextDocument::ClientUri(*params->Uri));
        if (!document) return std::nullopt;
        return std::u16string(document->Snapshot()->Text().View());
      }));
}

Lsp::InitializeResult PhpLanguageServer::Initialize(const Lsp::InitializeParams& params) {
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
  sync.Change = Lsp::TextDocumentSyncKind::Incremental;
  capabilities.TextDocumentSync = sync;
  Lsp::ServerCapabilities::ExecuteCommandOptions commands;
  commands.commands.emplace();
  for (const auto& [name, command] : commands_) commands.commands->push_back(Platform::Utf8ToUtf16(name));
  capabilities.ExecuteCommandProvider = std::move(commands);
  return capabilities;
}

void PhpLanguageServer::OnInitialized(const CancellationToken&) {
  initializedNotified_ = true;
  // A registration goes only to a client that said it takes one for that
  // method; others would answer with an error, or stop.
  if (ClientSupportsDynamicRegistration("workspace/didChangeWatchedFiles")) {
    Lsp::DidChangeWatchedFilesRegistrationOptions watch;
    watch.Watchers.emplace();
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
  Dispose();
}

bool PhpLanguageServer::HasCommand(std::string_view name, std::shared_ptr<CommandHandler>* command) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) return false;
  if (command) *command = found->second;
  return true;
}

Platform::JsonValue PhpLanguageServer::ExecuteCommand(const Protocol::ExecuteCommandParams& params) {
  std::shared_ptr<CommandHandler> command;
  if (!params.command || !HasCommand(Platform::Utf16ToUtf8(*params.command), &command))
    return Platform::JsonValue::Parse("null");
  return command->InvokeObj(*this, params.arguments.value_or(std::vector<Platform::JsonValue>()));
}

bool PhpLanguageServer::IsOnTypeFormat(TokensBuffer& tokens, std::int32_t position) {
  tokens.Tokenize(TokensBuffer::Any, TokensBuffer::Any);
  const std::int32_t index = tokens.FindTokenIndex(position);
  if (index < 0) return false;
  const Tokens typed = tokens[index].Token;
  if (typed == Tokens::T_SEMI || typed == Tokens::T_RBRACE) return true;
  if (typed != Tokens::T_COLON) return false;
  // A label's colon: "case" or "default" within the five tokens before it,
  // and no statement end in between (a ternary's colon has neither).
  for (std::int32_t i = index - 1; i >= 0 && i >= index - 5; --i) {
    const Tokens token = tokens[i].Token;
    if (token == Tokens::T_SEMI || token == Tokens::T_RBRACE) return false;
    if (token == Tokens::T_CASE || token == Tokens::T_DEFAULT) return true;
  }
  return false;
}

void PhpLanguageServer::CancelRequest(const std::optional<Lsp::CancelParams>& params) {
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
