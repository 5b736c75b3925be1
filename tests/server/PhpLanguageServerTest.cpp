/*
 * Drives the PHP language server in process by feeding it JSON-RPC text and comparing what it
 * writes back, mostly byte for byte. ServerFixture ties a server, its container, a reader and a
 * writer together: Receive hands over a message, and Sent returns the bodies written since
 * Initialize, without the replies to the initialize request. Most tests therefore call Initialize
 * first and then look at Sent or at the server's own state. Others go around the fixture to check
 * service composition, the run loop's start and end, or the on-type formatting rule on a bare
 * token buffer. The last test measures the heap while a large document is edited.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "frame/ByteStreams.h"
#include "frame/Framing.h"
#include "frame/MessageStream.h"
#include "frame/WorkerFactory.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Json.h"
#include "platform/Utf.h"
#include "text/TextSnap.h"
#include "server/ClientMessages.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpTextDocument.h"
#include "server/Program.h"
#include "support/ServerFixture.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's runtime has it; GCC ships no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Quillon::PHP::LanguageServer;
namespace JsonRpc = Quillon::LanguageServer::JsonRpc;
using Quillon::Platform::CancellationToken;
using Quillon::Platform::JsonValue;

using QuillonTest::Output;
using QuillonTest::ServerFixture;

// Create looks up the worker factory in the container it is given, so an empty container is enough
// to make it throw. The message is compared in full, as it names the missing service.
TEST(PhpLanguageServerTest, NeedsAWorkerFactory) {
  auto writer = std::make_shared<JsonRpc::MessageStreamWriter>(std::make_shared<Output>(), JsonRpc::LspLogger());
  auto reader = std::make_shared<JsonRpc::CommonMessageReader>(writer);
  auto empty = std::make_shared<Quillon::Platform::ServiceContainer>();
  try {
    PhpLanguageServer::Create(ServerOptions::ParseFromArguments({}), reader, writer, empty);
    // FAIL returns from the test without throwing, so the handler below sees just exceptions that
    // come from Create.
    FAIL() << "no error";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "IWorkerFactory cannot be resolved.");
  }
}

TEST(PhpLanguageServerTest, RegistersItselfInTheRootContainer) {
  ServerFixture f;
  // The container hands out the server under its interface. The cast turns the fixture's pointer
  // into the same base type, so two addresses of one object are compared even if the base does not
  // sit at its start.
  EXPECT_EQ(f.container->GetService<Quillon::LanguageServer::ILanguageServer>().get(),
            static_cast<Quillon::LanguageServer::ILanguageServer*>(f.server.get()));
  EXPECT_TRUE(f.container->GetService<Quillon::PHP::LSP::Text::ITextDocumentFactory>());
  EXPECT_TRUE(f.server->Services()->GetService<Quillon::PHP::LSP::FileSystem::IFileSystem>());
  // The frame's methods, the open-document notifications and what the
  // server answers so far.
  std::set<std::string> names;
  // Collecting the names in a set makes the order of registration irrelevant. The comparison is
  // exact both ways: a method added to the server, or taken from it, needs the same change in this
  // list.
  for (const auto& [name, method] : f.server->Methods()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"initialize", "initialized", "shutdown", "exit", "$/cancelRequest",
                                          "workspace/didChangeConfiguration", "textDocument/didOpen",
                                          "textDocument/didChange", "textDocument/didClose", "textDocument/didSave",
                                          "workspace/executeCommand",
                                          "textDocument/signatureHelp", "textDocument/semanticTokens/full",
                                          "textDocument/semanticTokens/range", "textDocument/foldingRange",
                                          "textDocument/selectionRange",
                                          "inlayHint/resolve", "workspace/diagnostics", "workspace/diagnostics/refresh",
                                          "workspace/didChangeWatchedFiles", "workspace/didChangeWorkspaceFolders",
                                          "quillon/didReadFile", "quillon/clearComposerCache", "quillon/phpArtifacts",
                                          "quillon/stubs", "quillon/conventions", "quillon/importClassCheck",
                                          "quillon/project/listDocuments", "quillon/resolveToken", "quillon/pharContent",
                                          "quillon/phpManual", "quillon/validateExpression",
                                          "quillon/discoverTodos", "quillon/discoverTests", "textDocument/inlayHint",
                                          "quillon/resolveAutos", "textDocument/inlineValue", "textDocument/completion",
                                          "completionItem/resolve",
                                          "textDocument/hover", "textDocument/documentSymbol", "workspace/symbol",
                                          "textDocument/prepareTypeHierarchy", "typeHierarchy/supertypes",
                                          "typeHierarchy/subtypes"}));
  // The exact list above does not hold the debug method, so this also shows that the method exists
  // only when the switch is given.
  ServerFixture debug({"-debug"});
  EXPECT_EQ(debug.server->Methods().count("quillon/debug/documentText"), 1u);
}

// Four notifications go in and one log message comes out. An unknown plain name is logged, while
// an unknown name starting with "$/" is dropped silently, as the protocol lets a receiver ignore
// those.
TEST(PhpLanguageServerTest, UnhandledRequestsAreLogged) {
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","method":"foo/bar"})");
  f.Receive(R"({"jsonrpc":"2.0","method":"$/progress","params":{}})");
  // A save asks for nothing: it is taken without a word, with or without its text.
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///w/a.php"}}})");
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":{"uri":"file:///w/a.php"},"text":"<?php\n"}})");
  EXPECT_EQ(f.Sent(), std::vector<std::string>{
                                    R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":4,"message":"Request 'foo/bar' was not handled."}})"});
}

TEST(PhpLanguageServerTest, InitializeLogsThePidAndRecordsTheFolders) {
  ServerFixture f;
  // Sent through Receive and not Initialize, because the test needs its own parameters and the
  // messages written during the handshake, which Sent leaves out.
  f.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"rootPath":"/home/u/site/","workspaceFolders":[]}})");
  auto bodies = f.output->Bodies();
  ASSERT_EQ(bodies.size(), 3u);
  // Type 3 is the protocol's Info level; the notice about unhandled requests uses type 4, Log.
  EXPECT_EQ(bodies[1], R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"PID: 4242"}})");
  auto folders = f.server->WorkspaceFolders();
  // An empty folder list falls back to rootPath. The name is the last path segment with the
  // trailing slash ignored: "/home/u/site/" gives "site".
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].Name, u"site");

  ServerFixture g;
  g.Receive(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"rootUri":"file:///r","workspaceFolders":[{"uri":"file:///a","name":"A"},{"uri":"file:///b","name":"B"}]}})");
  folders = g.server->WorkspaceFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1].Uri, u"file:///b");
  // The workspace project covers exactly those.
  auto added = g.server->Project()->Folders();
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ((*added)[0]->Uri().ToString(), u"file:///a");
  EXPECT_EQ(f.server->Project()->Folders()->size(), 1u);
}

// Registration happens on "initialized", not in the reply to initialize, and each watcher depends
// on its own dynamicRegistration flag. A flag that is false and one that is absent have the same
// effect.
TEST(PhpLanguageServerTest, WatchersAreRegisteredOnlyWhereTheClientTakesThem) {
  const std::string both =
      R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true},"didChangeConfiguration":{"dynamicRegistration":true}}})";
  const std::string files = R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}})";
  const std::string configuration = R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":true}}})";
  const std::string refused = R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":false}}})";
  struct Case {
    std::vector<std::string> args;
    std::string capabilities;
    std::vector<std::string> ids;
  };
  // The second row differs from the first only in its argument: with "-vscode" the configuration
  // watcher is left out although the client would accept it. Where both are registered, the file
  // watcher must come first, since the ids are compared in order.
  const std::vector<Case> cases = {
      {{}, both, {"file-watcher-1", "config-watcher-1"}},
      {{"-vscode"}, both, {"file-watcher-1"}},
      {{}, files, {"file-watcher-1"}},
      {{}, configuration, {"config-watcher-1"}},
      {{}, refused, {}},
      {{}, "{}", {}},
  };
  for (const Case& c : cases) {
    ServerFixture f(c.args);
    f.Initialize(c.capabilities);
    f.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    EXPECT_TRUE(f.server->IsInitialized());
    std::vector<std::string> ids;
    for (const auto& body : f.Sent()) {
      auto message = JsonValue::Parse(body);
      ASSERT_TRUE(message.Find("method").StringEquals("client/registerCapability")) << body;
      // Reads the first registration of the message, so the expected lists count on one message
      // per watcher. The id is copied into a string of its own, because the parsed message goes
      // away at the end of this pass.
      ids.emplace_back((*message.Find("params").Find("registrations").Elements().begin()).Find("id").GetStringUtf8());
    }
    EXPECT_EQ(ids, c.ids) << c.capabilities;
  }
  ServerFixture f;
  f.Initialize(files);
  f.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  ASSERT_EQ(f.Sent().size(), 1u);
  // Kind 7 is the sum of the protocol's watch kinds: create 1, change 2 and delete 4. Searching
  // for a fragment keeps the check independent of the request id.
  EXPECT_NE(f.Sent()[0].find(R"("registrations":[{"id":"file-watcher-1","method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[{"globPattern":"**","kind":7}]}}])"),
            std::string::npos)
      << f.Sent()[0];
}

// An unknown command and a request without any command both answer with a null result, not with an
// error, so the client gets a reply for every id it sent here.
TEST(PhpLanguageServerTest, CommandsAndInlayHintResolve) {
  ServerFixture f;
  f.Initialize();
  f.Receive(R"({"jsonrpc":"2.0","id":1,"method":"workspace/executeCommand","params":{"command":"quillon:none","arguments":[1]}})");
  f.Receive(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{}})");
  // The resolve request returns the hint as it came, and the reply is compared as text. The
  // members must therefore stand in the order in which the server writes them, and "data" must
  // survive untouched.
  const std::string hint = R"({"position":{"line":1,"character":2},"label":"x:","kind":2,"paddingRight":true,"data":7})";
  f.Receive(R"({"jsonrpc":"2.0","id":3,"method":"inlayHint/resolve","params":)" + hint + "}");
  EXPECT_EQ(f.Sent(), (std::vector<std::string>{R"({"jsonrpc":"2.0","id":1,"result":null})",
                                                R"({"jsonrpc":"2.0","id":2,"result":null})",
                                                R"({"jsonrpc":"2.0","id":3,"result":)" + hint + "}"}));
  EXPECT_FALSE(f.server->HasCommand("quillon:none"));
}

// A semicolon or closing brace formats at once. A colon formats only when it ends a label, which
// is decided by looking back over a limited stretch for "case" or "default"; the colon of a
// ternary has neither before it.
TEST(PhpLanguageServerTest, OnTypeFormattingAfterStatementsBlocksAndLabels) {
  struct Case {
    const char* text;
    char typed;  // the last occurrence in the text
    bool formats;
  };
  const Case cases[] = {
      {"<?php echo 1;", ';', true},
      {"<?php if ($a) { echo 1; }", '}', true},
      {"<?php switch ($a) { case 1:", ':', true},
      {"<?php switch ($a) { default:", ':', true},
      {"<?php switch ($a) { case $b + $c + 1:", ':', false},  // "case" is too far back
      {"<?php $x = $a ? 1 : 2;", ':', false},
      {"<?php $x = $a ?: 2;", ':', false},
      {"<?php case; $a ? 1 :", ':', false},  // a statement ends in between
      {"<?php echo $a, $b", ',', false},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    auto snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, Quillon::Platform::Utf8ToUtf16(text), 1);
    Quillon::PHP::CodeSense::Parser::TokensBuffer tokens(snapshot, PhpTextDocument::InitialFeatures);
    // The position is the index of the typed character itself, not the one after it: 26 for "<?php
    // switch ($a) { case 1:". The byte index can serve as a UTF-16 index because the texts are all
    // ASCII.
    const auto position = static_cast<std::int32_t>(text.rfind(c.typed));
    EXPECT_EQ(PhpLanguageServer::IsOnTypeFormat(tokens, position), c.formats) << c.text;
  }
}

// The refresh and suggestion helpers return whether they sent anything. A refresh needs the client
// to have asked for that feature before, and the suggestion needs the client to have announced it.
TEST(PhpLanguageServerTest, MessagesToTheClient) {
  ServerFixture f;
  f.Initialize(R"({})");
  namespace P = Quillon::LanguageServer::Protocol;
  P::TextEdit edit(P::Range{P::Position{0, 6}, P::Position{0, 6}}, u"/** $0 */");
  MessageWriterExtensions::SendApplySnippet(*f.writer, u"file:///a.php", edit);
  // Nothing asked for yet, nothing announced: no refresh, no suggestion.
  EXPECT_FALSE(MessageWriterExtensions::SendInlayHintRefresh(*f.server));
  EXPECT_FALSE(MessageWriterExtensions::SendCodeLensRefresh(*f.server));
  EXPECT_FALSE(QuillonNotifications::SendTriggerSuggestion(*f.server));
  // Marks inlay hints alone as asked for; the code lens refresh must go on being refused, so the
  // features are tracked separately.
  f.server->SetRequestedFeature(PhpLanguageServer::RequestedFeature::InlayHints);
  EXPECT_TRUE(MessageWriterExtensions::SendInlayHintRefresh(*f.server));
  EXPECT_FALSE(MessageWriterExtensions::SendCodeLensRefresh(*f.server));
  Quillon::LanguageServer::Protocol::Quillon::LoadStatusParams status;
  status.TotalFiles = 3;
  status.IsLoadPending = true;
  QuillonNotifications::SendLoadStatus(*f.writer, status);
  // Requests to the client share one counter: the snippet takes 4097 and the refresh 4098. The
  // refused calls in between used up no number, and the load status is a notification, so it has
  // none.
  EXPECT_EQ(f.Sent(), (std::vector<std::string>{
                          R"({"jsonrpc":"2.0","id":4097,"method":"workspace/applySnippet","params":{"edit":{"changes":{"file:///a.php":[{"range":{"start":{"line":0,"character":6},"end":{"line":0,"character":6}},"newText":"/** $0 */"}]}}}})",
                          R"({"jsonrpc":"2.0","id":4098,"method":"workspace/inlayHint/refresh","params":null})",
                          R"({"jsonrpc":"2.0","method":"quillon/loadStatus","params":{"totalFiles":3,"pendingParse":0,"pendingAnalysis":0,"isLoadPending":true}})"}));

  ServerFixture announced;
  // The fixture pastes its argument in as text. This one closes the capabilities object early and
  // goes on with initializationOptions as its sibling.
  announced.Initialize(R"({},"initializationOptions":{"clientFeatures":["quillon/triggerSuggestion"]})");
  EXPECT_TRUE(QuillonNotifications::SendTriggerSuggestion(*announced.server));
  EXPECT_EQ(announced.Sent(), std::vector<std::string>{R"({"jsonrpc":"2.0","method":"quillon/triggerSuggestion","params":null})"});
}

// Compares the two lookups: GetService returns an empty result for a service that is not there,
// while GetServiceOrThrow raises an error with the type's short name in it.
TEST(PhpLanguageServerTest, ServiceLookups) {
  using Quillon::Platform::ServiceProviderExtensions;
  auto container = Program::ComposeServices();
  EXPECT_TRUE(ServiceProviderExtensions::GetServiceOrThrow<Quillon::PHP::LSP::Threading::IWorkerFactory>(container.get()));
  EXPECT_FALSE(ServiceProviderExtensions::GetService<PhpLanguageServer>(container.get()));
  try {
    ServiceProviderExtensions::GetServiceOrThrow<PhpLanguageServer>(container.get());
    FAIL() << "no error";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "PhpLanguageServer cannot be resolved.");
  }
  // A null provider is an error even for the lookup that otherwise reports a missing service by
  // returning nothing.
  EXPECT_THROW(ServiceProviderExtensions::GetService<PhpLanguageServer>(nullptr), Quillon::Platform::ArgumentNullException);
  container->Dispose();
}

// Steps through the loop by hand: WaitForWorkAsync tells whether there is something to go on with,
// and NextAsync handles one message and tells whether the loop continues.
TEST(PhpLanguageServerTest, ShutdownDisposesTheLoopEndsAtExitOrTheEndOfTheInput) {
  ServerFixture f;
  f.Initialize();
  // Queued on the reader and not passed to Receive, so all three messages wait until the calls
  // below take them one at a time, in this order.
  f.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})")));
  f.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{}})")));
  f.reader->Enqueue(JsonRpc::RpcRequest::FromJson(JsonValue::Parse(R"({"jsonrpc":"2.0","method":"exit"})")));
  EXPECT_TRUE(f.server->WaitForWorkAsync().Get());
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());  // handles shutdown, which disposes
  EXPECT_TRUE(f.server->IsDisposed());
  // The loop reads on until "exit"; requests are refused as invalid.
  EXPECT_TRUE(f.server->WaitForWorkAsync().Get());
  // The command answered with null in a running server; after shutdown it gets -32600, JSON-RPC's
  // code for an invalid request.
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());
  EXPECT_NE(f.Sent().back().find(R"("id":2,"error":{"code":-32600)"), std::string::npos) << f.Sent().back();
  EXPECT_TRUE(f.server->NextAsync(CancellationToken()).Get());  // handles exit, which disposes again
  // Zero because shutdown came before exit, as the protocol asks.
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
  // The one message is the log entry for the unhandled "foo", which proves that closing the reader
  // did not discard what was already queued.
  EXPECT_EQ(g.Sent().size(), 1u);
}

// Follows one document from opening through edits to closing. Edits without a range replace the
// whole text, and whoever still holds the document or a snapshot can go on reading it after the
// close.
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
  // The change carries the same version as the open, 2, and is taken all the same.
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

  // Taken after the last edit, so the close is the only thing left in this test that can cancel
  // it.
  auto token = document->CurrentSnapshotToken();
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///w/a.php"}}})");
  EXPECT_TRUE(token.IsCancellationRequested());
  EXPECT_EQ(std::u16string(document->Snapshot()->Text().View()), u"<?php echo 3;");  // still usable

  // A negative version is refused: nothing is opened, telemetry is sent.
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/b.php","version":-1,"text":""}}})");
  // Zero covers two things: the close removed the first document and the refused open added none.
  EXPECT_EQ(f.server->Documents().Count(), 0u);
}

// RunServer turns a failed start into messages to the client instead of letting the exception out:
// first a telemetry event, then one log entry with the error text.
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
  // The view points into the parsed log message, so that value has to outlive it.
  std::string_view message = log.Find("params").Find("message").GetStringUtf8();
  // Starting rfind at 0 allows a match at the beginning only, which makes this a prefix test.
  EXPECT_EQ(message.rfind("Internal Error, please report it to ", 0), 0u) << message;
  EXPECT_NE(message.find("IWorkerFactory cannot be resolved."), std::string_view::npos);

  // A run that ends because the input ended reports nothing.
  auto quiet = std::make_shared<Output>();
  auto quietWriter = std::make_shared<JsonRpc::MessageStreamWriter>(quiet, JsonRpc::LspLogger());
  auto ended = std::make_shared<JsonRpc::CommonMessageReader>(quietWriter);
  // Closed before the run begins, so the loop finds no work and ends at once. The services are the
  // default ones this time, so the server can be built.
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
  // The first field leaves out blocks that the allocator maps on their own, which is how it tends
  // to serve large ones such as a document's text. Without the second field, growth in whole
  // copies of the text could go unseen.
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace

TEST(PhpLanguageServerTest, EditingALargeDocumentKeepsMemoryFlat) {
  ServerFixture f;
  f.Initialize();
  // Each function is named after the text's length so far, starting with f6, so no name occurs
  // twice.
  std::string text = "<?php\n";
  while (text.size() < 128 * 1024) text += "function f" + std::to_string(text.size()) + "($a) { return $a + 1; }\n";
  // At least 131072 characters of two bytes each, so one copy of the text takes 256 KB or slightly
  // more.
  const std::size_t documentBytes = text.size() * sizeof(char16_t);
  // Newlines are the only characters in this text that JSON needs escaped; it has no quotes or
  // backslashes.
  std::string escaped;
  for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///w/big.php","version":1,"text":")" +
            escaped + "\"}}}");
  // The opened document's analysis runs on the pool: done before measuring.
  ASSERT_TRUE(f.server->Project()->AnalysisCompletedTask().Wait(std::chrono::milliseconds(60000)));
  auto edit = [&](int version) {
    // Type a character at the start of a line, then take it away again.
    const int line = (version + 1) / 2 % 1000 + 1;
    const std::string range = R"({"start":{"line":)" + std::to_string(line) + R"(,"character":0},"end":{"line":)" +
                              std::to_string(line) + R"(,"character":)" + (version % 2 ? "0" : "1") + "}}";
    f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///w/big.php","version":)" +
              std::to_string(version) + R"(},"contentChanges":[{"range":)" + range + R"(,"text":")" +
              (version % 2 ? "x" : "") + "\"}]}}");
  };
  // The first 19 edits come before the baseline, so what the server allocates once for its first
  // edits is not counted as growth. Versions 20 to 2020 are then measured, 2001 edits in all.
  int version = 1;
  for (; version < 20; ++version) edit(version);
  const std::size_t before = HeapBytesInUse();
  for (; version <= 2020; ++version) edit(version);
  // The limit is added to the baseline instead of subtracting the two sizes, as an unsigned
  // difference would wrap around if the heap had shrunk. One copy kept per edit would come to
  // about 500 MB, against a limit of about 1 MB.
  const std::size_t after = HeapBytesInUse();
  // Thousands of edits hold no more than a few copies of the text.
  EXPECT_LT(after, before + 4 * documentBytes) << "before " << before << ", after " << after;
  auto document = std::dynamic_pointer_cast<PhpTextDocument>(
      f.server->Documents().TryGetDocument(Quillon::LanguageServer::TextDocument::ClientUri(u"file:///w/big.php")));
  ASSERT_TRUE(document);
  // The last version, 2020, is even, so the last "x" is gone and the length is that of the opened
  // text. Bytes and UTF-16 units agree because the text is ASCII.
  EXPECT_EQ(document->Snapshot()->TextLength(), static_cast<std::int32_t>(text.size()));
  // Edits are notifications, so nothing is owed in reply; a message here would mean that the
  // server had something to report about one of them.
  EXPECT_TRUE(f.Sent().empty());
  // What waits for the parse is the latest text.
  auto pending = document->DirtySnapshots();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Snapshot, document->Snapshot());
}
