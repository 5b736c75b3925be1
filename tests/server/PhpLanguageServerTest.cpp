#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "frame/ByteStreams.h"
#include "frame/Framing.h"
#include "frame/MessageStream.h"
#include "frame/WorkerFactory.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpTextDocument.h"
#include "server/Program.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Quillon::PHP::LanguageServer;
namespace JsonRpc = Quillon::LanguageServer::JsonRpc;
using Quillon::Platform::CancellationToken;
using Quillon::Platform::JsonValue;

namespace {

class Output final : public JsonRpc::IOutputStream {
 public:
  void Write(std::string_view bytes) override {
    std::lock_guard<std::mutex> guard(lock_);
    data_.append(bytes);
  }
  void Flush() override {}
  std::vector<std::string> Bodies() const {
    std::lock_guard<std::mutex> guard(lock_);
    JsonRpc::MemoryInputStream in(data_);
    JsonRpc::FrameReader frames(in);
    std::vector<std::string> bodies;
    while (frames.ReadFrame() == JsonRpc::FrameReader::Result::Message) bodies.emplace_back(frames.Body());
    return bodies;
  }

 private:
  mutable std::mutex lock_;
  std::string data_;
};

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

}  // namespace

TEST(PhpLanguageServerTest, NeedsAWorkerFactory) {
  auto writer = std::make_shared<JsonRpc::MessageStreamWriter>(std::make_shared<Output>(), JsonRpc::LspLogger());
  auto reader = std::make_shared<JsonRpc::CommonMessageReader>(writer);
  auto empty = std::make_shared<Quillon::Platform::ServiceContainer>();
  try {
    PhpLanguageServer::Create(ServerOptions::ParseFromArguments({}), reader, writer, empty);
    FAIL() << "no error";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_NE(std::string(e.what()).find("IWorkerFactory cannot be resolved."), std::string::npos) << e.what();
  }
}

TEST(PhpLanguageServerTest, RegistersItselfInTheRootContainer) {
  ServerFixture f;
  EXPECT_EQ(f.container->GetService<Quillon::LanguageServer::ILanguageServer>().get(),
            static_cast<Quillon::LanguageServer::ILanguageServer*>(f.server.get()));
  EXPECT_TRUE(f.container->GetService<Quillon::PHP::LSP::Text::ITextDocumentFactory>());
  EXPECT_TRUE(f.server->Services()->GetService<Quillon::PHP::LSP::FileSystem::IFileSystem>());
  // The frame's methods and the open-document notifications, nothing more.
  EXPECT_EQ(f.server->Methods().size(), 9u);
  ServerFixture debug({"-debug"});
  EXPECT_EQ(debug.server->Methods().count("quillon/debug/documentText"), 1u);
}

TEST(PhpLanguageServerTest, UnhandledRequestsAreLogged) {
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","method":"foo/bar"})");
  f.Receive(R"({"jsonrpc":"2.0","method":"$/progress","params":{}})");
  EXPECT_EQ(f.Sent(), std::vector<std::string>{
                                    R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":4,"message":"Request 'foo/bar' was not handled."}})"});
}

TEST(PhpLanguageServerTest, InitializeLogsThePidAndRecordsTheFolders) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"rootPath":"/home/u/site/","workspaceFolders":[]}})");
  auto bodies = f.output->Bodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1], R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"PID: 4242"}})");
  auto folders = f.server->WorkspaceFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].Name, u"site");

  ServerFixture g;
  g.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"rootUri":"file:///r","workspaceFolders":[{"uri":"file:///a","name":"A"},{"uri":"file:///b","name":"B"}]}})");
  folders = g.server->WorkspaceFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1].Uri, u"file:///b");
}

TEST(PhpLanguageServerTest, TheConfigurationWatcherOnlyForClientsThatRegisterDynamically) {
  const std::string dynamic = R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":true}}})";
  ServerFixture vscode({"-vscode"});
  vscode.Initialize(dynamic);
  vscode.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  EXPECT_TRUE(vscode.server->IsInitialized());
  EXPECT_TRUE(vscode.Sent().empty());
  ServerFixture other;
  other.Initialize(dynamic);
  other.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  ASSERT_EQ(other.Sent().size(), 1u);
  EXPECT_NE(other.Sent()[0].find(R"("method":"client/registerCapability")"), std::string::npos);
  for (const std::string capabilities : {"{}", R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":false}}})"}) {
    ServerFixture without;
    without.Initialize(capabilities);
    without.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    EXPECT_TRUE(without.server->IsInitialized());
    EXPECT_TRUE(without.Sent().empty()) << capabilities;
  }
}

TEST(PhpLanguageServerTest, TheLoopEndsWhenTheServerIsDisposedOrTheInputIsDone) {
  ServerFixture f;
  f.Initialize();
  f.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})")));
  f.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","method":"exit"})")));
  EXPECT_TRUE(f.server->WaitForWorkAsync().Get());
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());  // handles shutdown: the loop goes on
  EXPECT_FALSE(f.server->IsDisposed());
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());  // handles exit, which disposes
  EXPECT_TRUE(f.server->IsDisposed());
  EXPECT_EQ(f.server->ExitCode(), 0);
  EXPECT_FALSE(f.server->NextAsync(CancellationToken()).Get());
  EXPECT_FALSE(f.server->WaitForWorkAsync().Get());
  f.server->Dispose();  // again: harmless

  ServerFixture g;
  g.Initialize();
  g.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","method":"foo"})")));
  g.reader->CompleteAdding();
  // The queued message is still handled, then the loop ends.
  Threading::WorkerFactoryExtensions::RunAsync(g.server).Wait();
  EXPECT_EQ(g.Sent().size(), 1u);
}

TEST(PhpLanguageServerTest, OpenedDocumentsArePhpDocuments) {
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/a.php","languageId":"php","version":2,"text":"<?php"}}})");
  auto document = std::dynamic_pointer_cast<PhpTextDocument>(
      f.server->Documents().TryGetDocument(Quillon::LanguageServer::TextDocument::ClientUri(u"file:///w/a.php")));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->LanguageId(), u"php");
  EXPECT_EQ(document->Snapshot()->Version(), 2);

  // Held here as a parse would hold the text it read.
  auto opened = document->Snapshot();
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/a.php","version":2},"contentChanges":[{"text":"<?php echo 1;"}]}})");
  auto pending = document->DirtySnapshots();
  ASSERT_EQ(pending.size(), 1u);  // the edit waits for a parse
  EXPECT_EQ(pending[0].Snapshot, document->Snapshot());
  // One entry stands for every edit since the last parse.
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/a.php","version":3},"contentChanges":[{"text":"<?php echo 2;"}]}})");
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/a.php","version":4},"contentChanges":[{"text":"<?php echo 3;"}]}})");
  pending = document->DirtySnapshots();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Snapshot, document->Snapshot());
  EXPECT_EQ(pending[0].ToString(), "Snapshot " + std::to_string(document->Snapshot()->Version()) + " (Destructive)");

  auto token = document->CurrentSnapshotToken();
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///w/a.php"}}})");
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_EQ(std::u16string(document->Snapshot()->Text().View()), u"<?php echo 3;");  // still usable

  // A negative version is refused: nothing is opened, telemetry is sent.
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/b.php","version":-1,"text":""}}})");
  EXPECT_EQ(f.server->Documents().Count(), 0u);
}

TEST(PhpLanguageServerTest, AnInternalErrorIsReportedOnce) {
  auto output = std::make_shared<Output>();
  auto writer = std::make_shared<JsonRpc::MessageStreamWriter>(output, JsonRpc::LspLogger());
  auto reader = std::make_shared<JsonRpc::CommonMessageReader>(writer);
  // Without a worker factory the server cannot be built.
  Program::RunServer(ServerOptions::ParseFromArguments({}), reader, writer,
                     [] { return std::make_shared<Quillon::Platform::ServiceContainer>(); });
  auto bodies = output->Bodies();
  ASSERT_EQ(bodies.size(), 2u);
  auto telemetry = JsonValue::Parse(bodies[0]);
  EXPECT_TRUE(telemetry.Find("method").StringEquals("telemetry/event"));
  EXPECT_TRUE(telemetry.Find("params").Find("event").StringEquals("exception"));
  auto log = JsonValue::Parse(bodies[1]);
  EXPECT_EQ(log.Find("params").Find("type").TryGetInt64(), 4);
  std::string_view message = log.Find("params").Find("message").GetStringUtf8();
  EXPECT_EQ(message.rfind("Internal Error, please report it to ", 0), 0u) << message;
  EXPECT_NE(message.find("IWorkerFactory cannot be resolved."), std::string_view::npos);

  // A run that ends because the input ended reports nothing.
  auto quiet = std::make_shared<Output>();
  auto quietWriter = std::make_shared<JsonRpc::MessageStreamWriter>(quiet, JsonRpc::LspLogger());
  auto ended = std::make_shared<JsonRpc::CommonMessageReader>(quietWriter);
  ended->CompleteAdding();
  Program::RunServer(ServerOptions::ParseFromArguments({}), ended, quietWriter);
  EXPECT_TRUE(quiet->Bodies().empty());
}

namespace {

// The bytes the heap holds now: the sanitizer's count where it replaces the
// allocator, else the C library's.
std::size_t HeapBytesInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

TEST(PhpLanguageServerTest, EditingALargeDocumentKeepsMemoryFlat) {
  ServerFixture f;
  f.Initialize();
  std::string text = "<?php\n";
  while (text.size() < 128 * 1024) text += "function f" + std::to_string(text.size()) + "($a) { return $a + 1; }\n";
  const std::size_t documentBytes = text.size() * sizeof(char16_t);
  std::string escaped;
  for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/big.php","version":1,"text":")" +
            escaped + "\"}}}");
  auto edit = [&](int version) {
    // Type a character at the start of a line, then take it away again.
    const int line = (version + 1) / 2 % 1000 + 1;
    const std::string range = R"({"start":{"line":)" + std::to_string(line) + R"(,"character":0},"end":{"line":)" +
                              std::to_string(line) + R"(,"character":)" + (version % 2 ? "0" : "1") + "}}";
    f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/big.php","version":)" +
              std::to_string(version) + R"(},"contentChanges":[{"range":)" + range + R"(,"text":")" +
              (version % 2 ? "x" : "") + "\"}]}}");
  };
  int version = 1;
  for (; version < 20; ++version) edit(version);
  const std::size_t before = HeapBytesInUse();
  for (; version <= 2020; ++version) edit(version);
  const std::size_t after = HeapBytesInUse();
  // Thousands of edits hold no more than a few copies of the text.
  EXPECT_LT(after, before + 4 * documentBytes) << "before " << before << ", after " << after;
  auto document = std::dynamic_pointer_cast<PhpTextDocument>(
      f.server->Documents().TryGetDocument(Quillon::LanguageServer::TextDocument::ClientUri(u"file:///w/big.php")));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Snapshot()->TextLength(), static_cast<std::int32_t>(text.size()));
  EXPECT_TRUE(f.Sent().empty());
  // What waits for the parse is the latest text.
  auto pending = document->DirtySnapshots();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Snapshot, document->Snapshot());
}
