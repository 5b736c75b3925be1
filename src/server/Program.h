#pragma once
// The process entry: command line, the message reader and writer on the
// standard streams, the services, and the PHP server run as a worker until
// its loop ends.
#include <functional>
#include <optional>
#include <memory>

#include "frame/CommonMessageReader.h"
#include "frame/CommonMessageWriter.h"
#include "platform/ServiceContainer.h"
#include "server/ServerOptions.h"

namespace Quillon::PHP::LanguageServer {

class Program {
 public:
  // Returns the process's exit status: the one the client asked for by
  // "exit" (0 after a "shutdown", 1 without one); else 0 once the services
  // are being composed, whatever happens then, unless reading the input
  // failed; a failure before that (command line, protocol log, standard
  // streams) or of the input gives 1.
  static int Main(int argc, char** argv);

  // Composes the services, creates the PHP server and runs it as a worker
  // until its loop ends; then releases the server and the container. An
  // error other than a cancellation or the end of the input is reported to
  // the client as telemetry and as a log message asking to report it.
  // Returns the status the client asked for by "exit", none without one.
  static std::optional<int> RunServer(const std::shared_ptr<ServerOptions>& options,
                                      const std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageReader>& reader,
                                      const std::shared_ptr<::Quillon::LanguageServer::JsonRpc::CommonMessageWriter>& writer,
                                      const std::function<std::shared_ptr<Platform::ServiceContainer>()>& composeServices = {});

  // The root container: the worker factory and the physical file system.
  static std::shared_ptr<Platform::ServiceContainer> ComposeServices();

  // Where users are asked to report internal errors.
  static constexpr const char* kIssueTrackerUrl = "https://github.com/quillon-php/quillon-php-ls/issues";
};

}  // namespace Quillon::PHP::LanguageServer
