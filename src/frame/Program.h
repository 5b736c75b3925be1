#pragma once
// The process entry: command line, the message reader and writer on the
// standard streams, the services, and the PHP server run as a worker until
// its loop ends.
#include <memory>

#include "platform/ServiceContainer.h"

namespace Quillon::PHP::LanguageServer {

class Program {
 public:
  // Returns the process's exit status: 0 once the services are being
  // composed, whatever happens then, unless reading the input failed; a
  // failure before that (command line, protocol log, standard streams) or
  // of the input gives 1.
  static int Main(int argc, char** argv);

  // The root container: the worker factory and the physical file system.
  static std::shared_ptr<Platform::ServiceContainer> ComposeServices();

  // Where users are asked to report internal errors.
  static constexpr const char* kIssueTrackerUrl = "https://github.com/quillon-php/quillon-php-ls/issues";
};

}  // namespace Quillon::PHP::LanguageServer
