// The real executable over pipes: what an editor sees of the diagnostics of
// its open documents and of the workspace's files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frame/ServerProcess.h"

using Quillon::Platform::JsonValue;
using QuillonTest::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The id is fixed at 1, so tests wait for response 1 and number their own requests from 2. Both
// arguments are pasted in as they are: rootUri must need no JSON escaping, and
// initializationOptions must itself be a valid JSON value.
std::string Initialize(const std::string& rootUri, const std::string& initializationOptions = "{}") {
  return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) +
         R"(,"rootUri":")" + rootUri + R"(","capabilities":{},"initializationOptions":)" + initializationOptions + "}}";
}

// Counts only the messages held by Skipped(), so a report that no wait has read yet is not
// included.
size_t LoadStatusReports(const ServerProcess& server) {
  size_t count = 0;
  for (const auto& body : server.Skipped())
    count += JsonValue::Parse(body).Find("method").StringEquals("quillon/loadStatus") ? 1 : 0;
  return count;
}

// Covers only line breaks and double quotes. A backslash, tab or other control character would
// pass through unchanged and spoil the JSON string, so the PHP texts passed in must not contain
// any.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  return out;
}

// The next diagnostics of that document.
std::optional<JsonValue> WaitForDiagnostics(ServerProcess& server, const std::string& uri,
                                            std::chrono::milliseconds timeout = 10s) {
  // Matching on the uri as well as the method keeps diagnostics of another file in the workspace
  // from ending the wait.
  auto message = server.WaitFor(
      [&](const JsonValue& m) {
        return m.Find("method").StringEquals("textDocument/publishDiagnostics") &&
               m.Find("params").Find("uri").StringEquals(uri);
      },
      timeout);
  // A timeout gives nullopt, while a published list without entries gives an empty array. Callers
  // need both checks, because "nothing came" and "no errors" mean different things.
  if (!message) return std::nullopt;
  return message->Find("params").Find("diagnostics");
}

std::vector<std::string> Codes(const JsonValue& diagnostics) {
  std::vector<std::string> codes;
  for (const auto& d : diagnostics.Elements()) codes.emplace_back(d.Find("code").GetStringUtf8());
  return codes;
}

// A workspace of its own for each test. Tests declare it before the ServerProcess, so the process
// object is destroyed first and the folder is deleted after it.
struct TempFolder {
  TempFolder() {
    // The process id separates test runs and the counter separates folders within one run: process
    // 4242 gets quillon-ws-4242-0, then quillon-ws-4242-1.
    path = fs::temp_directory_path() / ("quillon-ws-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so an aborted run may have left a folder of this name. Its files
    // would show up in the workspace and change results such as totalFiles.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  std::string Uri() const { return "file://" + path.string(); }
  static inline int counter = 0;
  fs::path path;
};

}  // namespace

TEST(ServerEndToEndTest, AnOpenDocumentShowsItsSyntaxErrorsAsTheUserTypes) {
  TempFolder folder;
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize(folder.Uri()));
  // The protocol allows "initialized" only after the answer to "initialize", so this wait has to
  // come first.
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");

  // This file is never written to disk; the server knows its text only from the didOpen message.
  const std::string uri = folder.Uri() + "/open.php";
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":")" + Escape("<?php\nfunction f( {\n") + "\"}}}");
  auto broken = WaitForDiagnostics(server, uri);
  ASSERT_TRUE(broken);
  // Has to be an ASSERT, since the next line dereferences the first element.
  ASSERT_FALSE(Codes(*broken).empty());
  EXPECT_EQ((*broken->Elements().begin()).Find("source").GetStringUtf8(), "PHP");

  // Typing the fix: the list goes empty once typing pauses.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
              R"(","version":2},"contentChanges":[{"range":{"start":{"line":1,"character":11},"end":{"line":1,"character":11}},"text":")"
              ")\"}]}}");
  // Positions count from zero and apply to the text after the previous edit. Inserting ")" at
  // column 11 turns "function f( {" into "function f() {", which is 14 characters long, so column
  // 14 is its end and the result is "function f() {}". With the edits swapped, column 14 would not
  // exist yet.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
              R"(","version":3},"contentChanges":[{"range":{"start":{"line":1,"character":14},"end":{"line":1,"character":14}},"text":"}"}]}})");
  // Takes the next list for the document, whichever version it belongs to. After the first edit
  // alone the brace is still unclosed, so this relies on one list covering both edits.
  auto fixed = WaitForDiagnostics(server, uri);
  ASSERT_TRUE(fixed);
  EXPECT_TRUE(Codes(*fixed).empty()) << Codes(*fixed).size();
  // The client did not announce load-status reports.
  EXPECT_EQ(LoadStatusReports(server), 0u);

  // Broken again, then closed: an unsaved document's diagnostics go with it.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
              R"(","version":4},"contentChanges":[{"text":")" + Escape("<?php\n$a = ;\n") + "\"}]}}");
  // The change just sent has no range, so it replaces the whole text instead of editing part of
  // it.
  auto again = WaitForDiagnostics(server, uri);
  ASSERT_TRUE(again);
  EXPECT_FALSE(Codes(*again).empty());

  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  ASSERT_TRUE(server.WaitForResponse(2));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  // Under the protocol, exit code 0 means that "shutdown" came before "exit".
  EXPECT_EQ(server.WaitExit(10s), 0);
}

TEST(ServerEndToEndTest, WatchersAfterInitializedAndTheLifecycleAfterShutdown) {
  const std::string dynamic =
      R"({"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true},"didChangeConfiguration":{"dynamicRegistration":true}}})";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> ids;
  };
  // With the same client capabilities both watchers are registered by default, but with -vscode
  // only the file watcher is.
  for (const Case& c : {Case{{}, {"file-watcher-1", "config-watcher-1"}}, Case{{"-vscode"}, {"file-watcher-1"}}}) {
    TempFolder folder;
    ServerProcess server(c.args);
    ASSERT_TRUE(server.Started());
    server.Send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) +
                R"(,"rootUri":")" + folder.Uri() + R"(","capabilities":)" + dynamic + "}}");
    ASSERT_TRUE(server.WaitForResponse(1));
    server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
    // The shutdown response also marks the end of the collection: registrations sent before it
    // have been read and lie in Skipped() by now.
    ASSERT_TRUE(server.WaitForResponse(2));
    std::vector<std::string> ids;
    // Reads the first registration of each request, so a request must carry at least one.
    // Comparing the vectors checks the order of the ids as well as their presence.
    for (const auto& body : server.Skipped()) {
      auto message = JsonValue::Parse(body);
      if (message.Find("method").StringEquals("client/registerCapability"))
        ids.emplace_back((*message.Find("params").Find("registrations").Elements().begin()).Find("id").GetStringUtf8());
    }
    EXPECT_EQ(ids, c.ids);
    // Disposed, but reading until "exit": requests are refused as invalid.
    server.Send(R"({"jsonrpc":"2.0","id":3,"method":"workspace/executeCommand","params":{"command":"x"}})");
    auto refused = server.WaitForResponse(3);
    ASSERT_TRUE(refused);
    // -32600 is JSON-RPC's "Invalid Request" code.
    EXPECT_EQ(refused->Find("error").Find("code").TryGetInt64(), -32600);
    // nullopt means the process was still running after 300 ms, so shutdown alone does not end it.
    EXPECT_EQ(server.WaitExit(300ms), std::nullopt);
    server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
    EXPECT_EQ(server.WaitExit(10s), 0);
  }
}

TEST(ServerEndToEndTest, WorkspaceFilesShowTheirSyntaxErrorsOnceIndexed) {
  TempFolder folder;
  // Both files must exist before the server starts. Each temporary stream closes at the end of its
  // statement, so the content is written out by then.
  std::ofstream(folder.path / "good.php") << "<?php\nfunction ok() { return 1; }\n";
  std::ofstream(folder.path / "broken.php") << "<?php\nfunction f( {\n";
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize(folder.Uri(), R"({"clientFeatures":["quillon/loadStatus"]})"));
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // The client never opens broken.php, so this list can only come from the server's own reading of
  // the workspace.
  auto broken = WaitForDiagnostics(server, folder.Uri() + "/broken.php");
  ASSERT_TRUE(broken);
  EXPECT_FALSE(Codes(*broken).empty());
  // The pull answers once indexing is done, with the broken file in it.
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"workspace/diagnostics","params":{}})");
  auto pulled = server.WaitForResponse(2);
  ASSERT_TRUE(pulled);
  bool found = false;
  for (const auto& file : pulled->Find("result").Elements())
    found |= file.Find("uri").StringEquals(folder.Uri() + "/broken.php");
  EXPECT_TRUE(found);
  // The client asked for the loading progress: a report says it is done
  // (reports go out at most once a second, so it may still come).
  auto isDone = [](const JsonValue& m) {
    // The IsBoolean check comes first so that a report without the field is not taken as finished.
    return m.Find("method").StringEquals("quillon/loadStatus") && m.Find("params").Find("isLoadPending").IsBoolean() &&
           !m.Find("params").Find("isLoadPending").GetBoolean();
  };
  std::optional<JsonValue> done;
  // The waits above may already have read past the final report, so look through the skipped
  // messages before waiting for a new one. Without a break, the last match wins.
  for (const auto& body : server.Skipped())
    if (auto m = JsonValue::Parse(body); isDone(m)) done = m;
  if (!done) done = server.WaitFor(isDone, 5s);
  ASSERT_TRUE(done);
  // The two files are good.php and broken.php; a file with syntax errors counts as well.
  EXPECT_EQ(done->Find("params").Find("totalFiles").TryGetInt64(), 2);
  EXPECT_EQ(done->Find("params").Find("pendingParse").TryGetInt64(), 0);
  server.Send(R"({"jsonrpc":"2.0","id":3,"method":"shutdown"})");
  ASSERT_TRUE(server.WaitForResponse(3));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
}

TEST(ServerEndToEndTest, SemanticDiagnosticsKnowPhpsBuiltIns) {
  TempFolder folder;
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize(folder.Uri()));
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");

  // Built-in functions and classes are known; the user's typos are not.
  const std::string uri = folder.Uri() + "/open.php";
  const std::string text =
      "<?php\nfunction f(string $s): int { $d = new DateTime(); return strlen($s) + count([$d]); }\n"
      "echo strlenn('a');\nnew NoSuchClass();\nfunction g() { return $undefined; }\n";
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":")" + Escape(text) + "\"}}}");
  std::vector<std::pair<std::string, std::string>> found;
  // The first list can come before the routines' analysis; wait for the one that has it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Each attempt waits up to 5 seconds, so five attempts take at most about 25.
    auto diagnostics = WaitForDiagnostics(server, uri, 5s);
    if (!diagnostics) break;
    // A published list replaces the one before it, so entries must not pile up across attempts.
    found.clear();
    for (const auto& d : diagnostics->Elements()) found.emplace_back(d.Find("code").GetStringUtf8(), d.Find("message").GetStringUtf8());
    if (!found.empty()) break;
  }
  // The code must match exactly, the word just has to occur somewhere in the message.
  auto has = [&](const std::string& code, const std::string& word) {
    for (const auto& [c, m] : found)
      if (c == code && m.find(word) != std::string::npos) return true;
    return false;
  };
  std::string all;
  for (const auto& [c, m] : found) all += c + " " + m + "\n";
  EXPECT_TRUE(has("PHP0417", "strlenn")) << all;
  EXPECT_TRUE(has("PHP0413", "NoSuchClass")) << all;
  EXPECT_TRUE(has("PHP1412", "$undefined")) << all;
  // The quotes matter: a bare strlen would also be found inside the expected message about
  // strlenn.
  for (const char* builtin : {"'strlen'", "'count'", "DateTime"}) EXPECT_FALSE(has("PHP0417", builtin) || has("PHP0413", builtin)) << all;

  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  ASSERT_TRUE(server.WaitForResponse(2));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
}
