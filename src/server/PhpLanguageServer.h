#pragma once
// The PHP language server: the frame plus the PHP server's own state. It is
// the request loop (a worker run by the process entry) and the factory of
// open documents.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "features/completion/parser/TokensBuffer.h"
#include "frame/CommonLanguageServer.h"
#include "frame/TextDocumentCollection.h"
#include "server/CommandHandler.h"
#include "server/protocol/CodeActionRecords.h"
#include "platform/Cancellation.h"
#include "platform/ServiceContainer.h"
#include "platform/Threading.h"
#include "server/ServerOptions.h"

namespace Quillon::PHP::LanguageServer {

// A folder of the workspace as the client named it at initialization.
struct WorkspaceFolderInfo {
  std::u16string Uri;
  std::u16string Name;
};

class PhpLanguageServer : public ::Quillon::LanguageServer::CommonLanguageServer,
                          public LSP::Threading::IWorker,
                          public LSP::Text::ITextDocumentFactory {
 public:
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

  const ServerOptions& Options() const { return *options_; }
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

  std::unique_ptr<Platform::CancellationTokenSource> cancellation_;
  Platform::CancellationToken token_;
  std::shared_ptr<ServerOptions> options_;
  std::shared_ptr<Platform::ServiceContainer> services_;
  std::shared_ptr<LSP::Threading::IWorkerFactory> workerFactory_;
  LSP::Text::TextDocumentCollection documents_;
  std::atomic<bool> disposed_{false};
  std::atomic<bool> initializedNotified_{false};
  std::atomic<int> requestedFeatures_{0};
  CommandTable commands_;
  mutable std::mutex foldersLock_;
  std::vector<WorkspaceFolderInfo> workspaceFolders_;
};

}  // namespace Quillon::PHP::LanguageServer
