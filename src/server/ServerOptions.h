#pragma once
// The settings object of the PHP server: made from the command line by the
// process entry, then written by client settings and read by the features.
#include <atomic>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "frame/ProtocolLog.h"
#include "server/CommandLine.h"

namespace Quillon::PHP::LanguageServer {

enum class ClientIDE { Unknown = 0, VSCode = 1, Zed = 2 };

// One line naming the program and its version ("version" switch).
std::string ProgramIdentity();

class ServerOptions {
 public:
  ServerOptions() = default;

  // A new options object with its defaults, after the switches of the
  // command line (arguments without the program name). "help" and "version"
  // print to `out` and raise ProgramExitRequested(0); bad values raise
  // argument errors; an unusable protocol-log path raises std::system_error.
  static std::shared_ptr<ServerOptions> ParseFromArguments(std::span<const std::string> arguments,
                                                           std::ostream& out = std::cout);

  // Registers the server's switches on a parser that fills a ServerOptions.
  static void AddCommandLineParameters(Parser<ServerOptions>& parser, std::ostream& out);

  // The protocol log, when "lsp-log" named a file; empty otherwise.
  const ::Quillon::LanguageServer::JsonRpc::LspLogger& ProtocolLogger() const { return protocolLogger_; }
  void SetProtocolLogger(::Quillon::LanguageServer::JsonRpc::LspLogger logger) { protocolLogger_ = std::move(logger); }

  // The process id as decimal text; filled in by the process entry.
  const std::string& ProcessIdText() const { return processIdText_; }
  void SetProcessIdText(std::string text) { processIdText_ = std::move(text); }

  ClientIDE ClientKind() const { return clientKind_.load(std::memory_order_relaxed); }
  void SetClientKind(ClientIDE kind) { clientKind_.store(kind, std::memory_order_relaxed); }

  bool ComposerNodes() const { return composerNodes_.load(std::memory_order_relaxed); }
  void SetComposerNodes(bool value) { composerNodes_.store(value, std::memory_order_relaxed); }

  // The "debug" switch: the server also answers requests that inspect its state.
  bool Debug() const { return debug_; }
  void SetDebug(bool value) { debug_ = value; }

  // Degree of parallelism of the parse and analysis queues; none = the number of cores.
  std::optional<int> Parallelism() const { return parallelism_; }
  void SetParallelism(std::optional<int> value) { parallelism_ = value; }

 private:
  ::Quillon::LanguageServer::JsonRpc::LspLogger protocolLogger_;
  std::string processIdText_;
  std::atomic<ClientIDE> clientKind_{ClientIDE::Unknown};
  std::atomic<bool> composerNodes_{true};
  std::optional<int> parallelism_;
  bool debug_ = false;
};

}  // namespace Quillon::PHP::LanguageServer
