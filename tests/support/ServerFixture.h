#pragma once
// A PHP server in the test's own process: messages go in through
// ProcessRequest or the reader's queue, and what it writes is kept as message
// bodies.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/FrameTestServer.h"
#include "frame/MessageStream.h"
#include "platform/Json.h"
#include "server/PhpLanguageServer.h"
#include "server/Program.h"

namespace QuillonTest {

namespace JsonRpc = ::Quillon::LanguageServer::JsonRpc;
using ::Quillon::PHP::LanguageServer::PhpLanguageServer;
using ::Quillon::PHP::LanguageServer::Program;
using ::Quillon::PHP::LanguageServer::ServerOptions;
using ::Quillon::Platform::JsonValue;
using Output = CapturedOutput;

struct ServerFixture {
  explicit ServerFixture(std::vector<std::string> args = {}) {
    options = ServerOptions::ParseFromArguments(args);
    options->SetProcessIdText("4242");
    writer = std::make_shared<JsonRpc::MessageStreamWriter>(output, JsonRpc::LspLogger());
    reader = std::make_shared<JsonRpc::CommonMessageReader>(writer);
    container = Program::ComposeServices();
    server = PhpLanguageServer::Create(options, reader, writer, container);
  }
  ~ServerFixture() {
    server.reset();
    container->Dispose();
  }
  void Receive(const std::string& json) {
    server->ProcessRequest(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(json)));
  }
  // "initialize" with these client capabilities; what it sends is left out of Sent().
  void Initialize(const std::string& capabilities = "{}") {
    Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":)" + capabilities + "}}");
    skipped = output->Bodies().size();
  }
  std::vector<std::string> Sent() const {
    auto bodies = output->Bodies();
    return {bodies.begin() + static_cast<std::ptrdiff_t>(std::min(skipped, bodies.size())), bodies.end()};
  }
  std::size_t skipped = 0;

  std::shared_ptr<Output> output = std::make_shared<Output>();
  std::shared_ptr<ServerOptions> options;
  std::shared_ptr<JsonRpc::MessageStreamWriter> writer;
  std::shared_ptr<JsonRpc::CommonMessageReader> reader;
  std::shared_ptr<Quillon::Platform::ServiceContainer> container;
  std::shared_ptr<PhpLanguageServer> server;
};

}  // namespace QuillonTest
