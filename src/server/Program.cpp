#include "server/Program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "frame/ByteStreams.h"
#include "frame/MessageStream.h"
#include "frame/PhysicalFileSystem.h"
#include "frame/WorkerFactory.h"
#include "pcre/RegexPatternChecker.h"
#include "platform/Exceptions.h"
#include "platform/ThreadPool.h"
#include "server/PhpLanguageServer.h"
#include "server/ServerOptions.h"

namespace Quillon::PHP::LanguageServer {

namespace JsonRpc = ::Quillon::LanguageServer::JsonRpc;

namespace {

// The protocol owns standard output. The writer gets a descriptor of its own
// and standard output is pointed at standard error, so that nothing else
// printed by the process can break a frame.
int TakeStandardOutput() {
  int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "standard output");
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return fd;
}

void ReportInternalError(JsonRpc::CommonMessageWriter& writer, const std::exception& error) {
  try {
    writer.WriteExceptionTelemetry(error);
    writer.WriteMessage(std::string("Internal Error, please report it to ") + Program::kIssueTrackerUrl + " \n" +
                            error.what() + "\n",
                        MessageType::Log);
  } catch (...) {
  }
}

}  // namespace

std::shared_ptr<Platform::ServiceContainer> Program::ComposeServices() {
  // The validation compiles the patterns of preg calls with it.
  ::Quillon::Library::RegularExpressions::InstallRegexPatternChecker();
  auto container = std::make_shared<Platform::ServiceContainer>();
  container->AddService<LSP::Threading::IWorkerFactory>(std::make_shared<Threading::WorkerFactory>());
  container->AddService<LSP::FileSystem::IFileSystem>(std::make_shared<FileSystem::PhysicalFileSystem>());
  return container;
}

std::optional<int> Program::RunServer(const std::shared_ptr<ServerOptions>& options,
                                      const std::shared_ptr<JsonRpc::CommonMessageReader>& reader,
                                      const std::shared_ptr<JsonRpc::CommonMessageWriter>& writer,
                                      const std::function<std::shared_ptr<Platform::ServiceContainer>()>& composeServices) {
  std::exception_ptr failure;
  std::optional<int> exitCode;
  {
    std::shared_ptr<Platform::ServiceContainer> container;
    std::shared_ptr<PhpLanguageServer> server;
    try {
      container = composeServices ? composeServices() : ComposeServices();
      server = PhpLanguageServer::Create(options, reader, writer, container);
      Threading::WorkerFactoryExtensions::RunAsync(server).Wait();
    } catch (...) {
      failure = std::current_exception();
    }
    // The server first, then the container (which holds the server too and
    // breaks the server's link back to it).
    if (server) {
      exitCode = server->ExitCode();
      server->Dispose();
    }
    server.reset();
    if (container) {
      try {
        container->Dispose();
      } catch (...) {
      }
    }
  }
  if (!failure) return exitCode;
  try {
    std::rethrow_exception(failure);
  } catch (const Platform::OperationCanceledException&) {
    // Cancellation and the end of the input end the run quietly.
  } catch (const JsonRpc::EndOfStreamException&) {
  } catch (const std::exception& error) {
    ReportInternalError(*writer, error);
  } catch (...) {
  }
  return exitCode;
}

int Program::Main(int argc, char** argv) {
  // A client that goes away must show up as a write error, not kill us.
  ::signal(SIGPIPE, SIG_IGN);

  std::shared_ptr<ServerOptions> options;
  std::shared_ptr<JsonRpc::MessageStreamWriter> writer;
  std::shared_ptr<JsonRpc::MessageStreamReader> reader;
  try {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    options = ServerOptions::ParseFromArguments(arguments, std::cout);
    options->SetProcessIdText(std::to_string(::getpid()));
    int out = TakeStandardOutput();
    writer = std::make_shared<JsonRpc::MessageStreamWriter>(std::make_shared<JsonRpc::FdOutputStream>(out, true),
                                                            options->ProtocolLogger());
    // From here on, messages collect in the reader's queue.
    reader = std::make_shared<JsonRpc::MessageStreamReader>(std::make_shared<JsonRpc::FdInputStream>(STDIN_FILENO),
                                                            writer, options->ProtocolLogger());
  } catch (const ProgramExitRequested& exit) {
    return exit.ExitCode();
  } catch (const std::exception& error) {
    std::cerr << "quillon-php-ls: " << error.what() << std::endl;
    return 1;
  }

  // Start-up goes on whether or not the limit is taken.
  Platform::ThreadPool::Default().SetMaxThreads(32, 16);

  if (std::optional<int> asked = RunServer(options, reader, writer)) return *asked;
  // Reading the input failed (not merely ended): the run did not end the way
  // the client asked for.
  return reader->ReadFailed() ? 1 : 0;
}

}  // namespace Quillon::PHP::LanguageServer
