// The real executable over pipes: the server follows files created, changed
// and deleted on disk as the client's watcher announces them, and asks the
// client for completion where a typed character calls for it.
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

struct Workspace {
  Workspace() {
    path = fs::temp_directory_path() / ("quillon-events-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Workspace() { fs::remove_all(path); }
  std::string Uri() const { return "file://" + path.string(); }
  static inline int counter = 0;
  fs::path path;
};

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  return out;
}

// Starts a server on the folder, with the client features named.
void Start(ServerProcess& server, const Workspace& folder, const std::string& features = "") {
  server.Send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) +
              R"(,"rootUri":")" + folder.Uri() + R"(","capabilities":{},"initializationOptions":{"clientFeatures":[)" +
              features + "]}}}");
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
}

void Stop(ServerProcess& server) {
  server.Send(R"({"jsonrpc":"2.0","id":99,"method":"shutdown"})");
  ASSERT_TRUE(server.WaitForResponse(99));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
}

// The next diagnostics of that document: their count, or none at the time-out.
std::optional<size_t> NextDiagnostics(ServerProcess& server, const std::string& uri, std::chrono::milliseconds timeout = 10s) {
  auto message = server.WaitFor(
      [&](const JsonValue& m) {
        return m.Find("method").StringEquals("textDocument/publishDiagnostics") &&
               m.Find("params").Find("uri").StringEquals(uri);
      },
      timeout);
  if (!message) return std::nullopt;
  size_t count = 0;
  for (const auto& d : message->Find("params").Find("diagnostics").Elements()) {
    (void)d;
    ++count;
  }
  return count;
}

void Announce(ServerProcess& server, const std::string& changes) {
  server.Send(R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[)" + changes + "]}}");
}

std::string Event(const std::string& uri, int type) {
  return R"({"uri":")" + uri + R"(","type":)" + std::to_string(type) + "}";
}

}  // namespace

TEST(FileEventsEndToEndTest, FilesCreatedChangedAndDeletedOnDiskUpdateTheWorkspaceDiagnostics) {
  Workspace folder;
  std::ofstream(folder.path / "kept.php") << "<?php\nfunction kept() {}\n";
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  Start(server, folder);
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"workspace/diagnostics","params":{}})");
  ASSERT_TRUE(server.WaitForResponse(2));

  // Created with an error; the entry without a URI costs the others nothing.
  const std::string created = folder.Uri() + "/created.php";
  std::ofstream(folder.path / "created.php") << "<?php\nfunction f( {\n";
  Announce(server, R"({"type":1},)" + Event(created, 1));
  auto broken = NextDiagnostics(server, created);
  ASSERT_TRUE(broken);
  EXPECT_GT(*broken, 0u);

  // Fixed on disk and announced as changed: an empty list.
  std::ofstream(folder.path / "created.php", std::ios::trunc) << "<?php\nfunction f() {}\n";
  Announce(server, Event(created, 2));
  auto fixed = NextDiagnostics(server, created);
  ASSERT_TRUE(fixed);
  EXPECT_EQ(*fixed, 0u);

  // Broken again, then deleted: the file's diagnostics are cleared.
  std::ofstream(folder.path / "created.php", std::ios::trunc) << "<?php\n$a = ;\n";
  Announce(server, Event(created, 2));
  auto again = NextDiagnostics(server, created);
  ASSERT_TRUE(again);
  EXPECT_GT(*again, 0u);
  fs::remove(folder.path / "created.php");
  Announce(server, Event(created, 3));
  auto cleared = NextDiagnostics(server, created);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(*cleared, 0u);

  // A folder whose name has a dot is walked all the same; deleting it
  // removes what lay under it.
  fs::create_directories(folder.path / "lib-1.2" / "src");
  const std::string nested = folder.Uri() + "/lib-1.2/src/nested.php";
  std::ofstream(folder.path / "lib-1.2" / "src" / "nested.php") << "<?php\nclass {\n";
  Announce(server, Event(folder.Uri() + "/lib-1.2", 1));
  auto inFolder = NextDiagnostics(server, nested);
  ASSERT_TRUE(inFolder);
  EXPECT_GT(*inFolder, 0u);
  fs::remove_all(folder.path / "lib-1.2");
  Announce(server, Event(folder.Uri() + "/lib-1.2", 3));
  auto folderGone = NextDiagnostics(server, nested);
  ASSERT_TRUE(folderGone);
  EXPECT_EQ(*folderGone, 0u);

  // A created file of another kind is not read: it never shows up.
  std::ofstream(folder.path / "notes.txt") << "<?php\nfunction f( {\n";
  Announce(server, Event(folder.Uri() + "/notes.txt", 1));
  EXPECT_FALSE(NextDiagnostics(server, folder.Uri() + "/notes.txt", 2500ms));
  Stop(server);
}

TEST(FileEventsEndToEndTest, AnOpenDocumentKeepsTheEditorsTextAgainstTheDisk) {
  Workspace folder;
  std::ofstream(folder.path / "open.php") << "<?php\nfunction f() {}\n";
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  Start(server, folder);
  const std::string uri = folder.Uri() + "/open.php";
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":")" + Escape("<?php\n$a = ;\n") + "\"}}}");
  auto unsaved = NextDiagnostics(server, uri);
  ASSERT_TRUE(unsaved);
  EXPECT_GT(*unsaved, 0u);
  // The disk changes while the editor holds the file: the editor's text wins.
  // A busy machine may still see a later pass of the open document publish;
  // what it publishes must be the editor's text, with its error.
  Announce(server, Event(uri, 2));
  if (auto again = NextDiagnostics(server, uri, 2500ms)) {
    EXPECT_GT(*again, 0u);
  }
  // Closed: the saved text is read again, and it has no error.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":")" + uri + "\"}}}");
  auto saved = NextDiagnostics(server, uri);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, 0u);
  Stop(server);
}

TEST(FileEventsEndToEndTest, TypedCharactersThatOpenCompletion) {
  struct Case {
    const char* name;
    std::string text;  // the document before typing; "^" marks where the character goes
    std::string typed;
    bool triggers;
  };
  const std::vector<Case> cases = {
      {"dollar in a double-quoted string", "<?php\necho \"a ^ b\";\n", "$", true},
      {"dollar after a brace in a string", "<?php\n$x = 1; echo \"a {^\";\n", "$", true},
      {"dollar starting a variable", "<?php\n^x = 1;\n", "$", true},
      {"dollar in a single-quoted string", "<?php\necho 'a ^ b';\n", "$", false},
      {"letter after a bar in a doc type", "<?php\n/** @param int|^null $a */\nfunction f($a) {}\n", "s", true},
      {"letter after a letter in a doc type", "<?php\n/** @param in^ $a */\nfunction f($a) {}\n", "t", false},
      {"eight characters at once", "<?php\necho \"a ^ b\";\n", "$abcdefg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace folder;
    ServerProcess server;
    ASSERT_TRUE(server.Started());
    Start(server, folder, R"("quillon/triggerSuggestion")");
    const std::string uri = folder.Uri() + "/typed.php";
    const size_t at = c.text.find('^');
    std::string text = c.text;
    text.erase(at, 1);
    const size_t lineStart = text.rfind('\n', at - 1) + 1;
    size_t line = 0;
    for (size_t i = 0; i < lineStart; ++i) line += text[i] == '\n';
    const std::string position =
        R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(at - lineStart) + "}";
    server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
                R"(","languageId":"php","version":1,"text":")" + Escape(text) + "\"}}}");
    server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
                R"(","version":2},"contentChanges":[{"range":{"start":)" + position + R"(,"end":)" + position +
                R"(},"text":")" + c.typed + "\"}]}}");
    // A request answered after the change: any trigger was sent before it.
    server.Send(R"({"jsonrpc":"2.0","id":2,"method":"workspace/executeCommand","params":{"command":"none"}})");
    ASSERT_TRUE(server.WaitForResponse(2));
    bool triggered = false;
    for (const auto& body : server.Skipped())
      triggered |= JsonValue::Parse(body).Find("method").StringEquals("quillon/triggerSuggestion");
    EXPECT_EQ(triggered, c.triggers);
    Stop(server);
  }
}

TEST(FileEventsEndToEndTest, AFunctionDefinedOnDiskReachesTheOpenDocumentAtOnce) {
  Workspace folder;
  std::ofstream(folder.path / "other.php") << "<?php\nfunction other() {}\n";
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  Start(server, folder);
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"workspace/diagnostics","params":{}})");
  ASSERT_TRUE(server.WaitForResponse(2));
  const std::string uri = folder.Uri() + "/uses.php";
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":")" + Escape("<?php\nmade_later();\nother();\n") + "\"}}}");
  auto unknown = [&](const JsonValue& m) {
    if (!m.Find("method").StringEquals("textDocument/publishDiagnostics") || !m.Find("params").Find("uri").StringEquals(uri))
      return std::optional<bool>();
    bool found = false;
    for (const auto& d : m.Find("params").Find("diagnostics").Elements())
      found |= d.Find("code").StringEquals("PHP0417") && d.Find("message").GetStringUtf8().find("made_later") != std::string::npos;
    return std::optional<bool>(found);
  };
  ASSERT_TRUE(server.WaitFor([&](const JsonValue& m) { return unknown(m) == std::optional<bool>(true); }, 10s));

  // Defined in a new file: the open document is checked again as soon as
  // the file is read, not at the project's next re-analysis.
  std::ofstream(folder.path / "defines.php") << "<?php\nfunction made_later() {}\n";
  const auto announced = std::chrono::steady_clock::now();
  Announce(server, Event(folder.Uri() + "/defines.php", 1));
  ASSERT_TRUE(server.WaitFor([&](const JsonValue& m) { return unknown(m) == std::optional<bool>(false); }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - announced, 1500ms);

  // Deleted again: the function is unknown once more.
  fs::remove(folder.path / "defines.php");
  const auto deleted = std::chrono::steady_clock::now();
  Announce(server, Event(folder.Uri() + "/defines.php", 3));
  ASSERT_TRUE(server.WaitFor([&](const JsonValue& m) { return unknown(m) == std::optional<bool>(true); }, 10s));
  EXPECT_LT(std::chrono::steady_clock::now() - deleted, 1500ms);
  Stop(server);
}
