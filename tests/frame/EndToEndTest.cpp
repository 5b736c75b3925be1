// The real executable over pipes: the bytes it answers with.
// GCC 12 warns of a maybe-uninitialised std::function inside libstdc++'s own
// regex compiler, with nothing of this file on the path; the pragma comes
// before the includes because the warning is placed in those headers.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "ServerProcess.h"

using Quillon::Platform::JsonValue;
using QuillonTest::ServerProcess;
using namespace std::chrono_literals;

namespace {

// The capabilities argument is spliced in as raw JSON, so it must be a complete JSON value. The
// process id is the test's own, so it names a process that lives as long as the test runs.
std::string Initialize(int id = 1, const std::string& capabilities = "{}") {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) +
         R"(,"rootUri":"file:///tmp/site","capabilities":)" + capabilities + R"(,"trace":"verbose"}})";
}

// With this capability the server sends its registration request after "initialized"; with "{}" or
// a false flag it sends none.
const char* const kDynamicConfiguration = R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":true}}})";

// A response has no "method" and so does not count as a log line, which is what lets
// ReadBodyBesidesLogs return it.
bool IsLog(const JsonValue& m) { return m.Find("method").StringEquals("window/logMessage"); }

// Empty when no response came, so a comparison with an expected code fails instead of
// dereferencing nothing.
std::optional<std::int64_t> ErrorCode(const std::optional<JsonValue>& response) {
  if (!response) return std::nullopt;
  return response->Find("error").Find("code").TryGetInt64();
}

// The next message that is not a log line.
std::optional<std::string> ReadBodyBesidesLogs(ServerProcess& server) {
  // Log lines read on the way are dropped. The check for a missing body comes first because there
  // would be nothing to parse; an empty result then ends the loop.
  for (;;) {
    auto body = server.ReadBody();
    if (!body || !IsLog(JsonValue::Parse(*body))) return body;
  }
}

}  // namespace

TEST(EndToEndTest, InitializeShutdownExit) {
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize(1, kDynamicConfiguration));

  // The two start-up lines are read with plain ReadBody, since ReadBodyBesidesLogs would swallow
  // them. Their order counts: the build line, then the process id.
  auto started = server.ReadBody();
  ASSERT_TRUE(started);
  // The build date varies, hence a pattern; regex_match has to cover the whole body, so extra
  // members would fail too. The raw string needs its own delimiter "re" because the pattern itself
  // contains a parenthesis followed by a quote.
  EXPECT_TRUE(std::regex_match(*started, std::regex(R"re(\{"jsonrpc":"2.0","method":"window/logMessage","params":\{"type":3,"message":"Language Server Started \(Build \d\d/\d\d/\d{4}\)"\}\})re")))
      << *started;
  auto pid = server.ReadBody();
  ASSERT_TRUE(pid);
  EXPECT_TRUE(std::regex_match(*pid, std::regex(R"re(\{"jsonrpc":"2.0","method":"window/logMessage","params":\{"type":3,"message":"PID: \d+"\}\})re")))
      << *pid;
  auto result = ReadBodyBesidesLogs(server);
  ASSERT_TRUE(result);
  // Compared as bytes, so the order of the keys and the absence of spaces count as well. Any
  // capability added, removed or moved in the server has to be changed here too.
  EXPECT_EQ(*result,
            R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"selfProfiler":false,"textDocumentSync":{"openClose":true,"change":2},)"
            R"("hoverProvider":true,"completionProvider":{"triggerCharacters":[">",":","$","\\","@"," ","'","/","[","<"],)"
            R"("completionItem":{"labelDetailsSupport":true},"resolveProvider":true},)"
            R"("typeDefinitionProvider":false,"documentSymbolProvider":true,"workspaceSymbolProvider":true,)"
            R"("signatureHelpProvider":{"triggerCharacters":["(",","]},)"
            R"("selectionRangeProvider":true,"inlayHintProvider":{"resolveProvider":true},)"
            R"("inlineValueProvider":true,"linkedEditingRangeProvider":false,)"
            R"("semanticTokensProvider":{"legend":{"tokenTypes":["namespace","type","class","enum","interface","struct",)"
            R"("typeParameter","parameter","variable","property","enumMember","event","function","method","macro","keyword",)"
            R"("modifier","comment","string","number","regexp","operator","decorator"],"tokenModifiers":["declaration",)"
            R"("definition","readonly","static","deprecated","abstract","async","modification","documentation","defaultLibrary"]},)"
            R"("range":true,"full":true},)"
            R"("typeHierarchyProvider":true,"foldingRangeProvider":true,"executeCommandProvider":{"commands":[]},"workspace":{"workspaceFolders":{"supported":true,"changeNotifications":true}}}}})");

  // The first request the server sends to the client (the project's log
  // lines of indexing may come around it).
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // 4097 is the id of the first request the server sends, so the expected text holds only as long
  // as nothing else is requested from the client before it.
  auto registration = ReadBodyBesidesLogs(server);
  ASSERT_TRUE(registration);
  EXPECT_EQ(*registration,
            R"({"jsonrpc":"2.0","id":4097,"method":"client/registerCapability","params":{"registrations":[{"id":"config-watcher-1","method":"workspace/didChangeConfiguration"}]}})");
  // The client's answer to it is consumed without effect.
  server.Send(R"({"jsonrpc":"2.0","id":4097,"result":null})");

  // The next body that is not a log line must be the answer to this request. Had the server
  // replied to the client's response above, that reply would turn up here instead.
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  auto shutdown = ReadBodyBesidesLogs(server);
  ASSERT_TRUE(shutdown);
  EXPECT_EQ(*shutdown, R"({"jsonrpc":"2.0","id":2,"result":null})");
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  // Status 0 needs an accepted "shutdown" before "exit"; without one the status is 1, as the next
  // test checks.
  EXPECT_EQ(server.WaitExit(10s), 0);
}

TEST(EndToEndTest, ExitWithoutShutdownEndsTheProcessWithStatusOne) {
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize());
  // Waiting for the answer makes sure that "exit" meets an initialized server. The second process
  // below covers the state before that.
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 1);

  // Not even initialized: the same.
  ServerProcess early;
  ASSERT_TRUE(early.Started());
  early.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(early.WaitExit(10s), 1);
}

TEST(EndToEndTest, AfterShutdownTheServerWaitsForExitAndRefusesRequests) {
  // Each test here that sends "quillon/debug/documentText" starts the server with this switch.
  ServerProcess server({"-debug"});
  ASSERT_TRUE(server.Started());
  server.Send(Initialize());
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  auto shutdown = server.WaitForResponse(2);
  ASSERT_TRUE(shutdown);
  // IsNull asks for a "result" that is present and null; a missing member would be undefined.
  EXPECT_TRUE(shutdown->Find("result").IsNull());
  // Still running: the client's "exit" must find the process there.
  EXPECT_EQ(server.WaitExit(300ms), std::nullopt);

  // Notifications are ignored, requests refused as invalid, a second shutdown too.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.php","version":1,"text":"<?php"}}})");
  // The document was sent just before, yet this request gets an error and not its text: after
  // "shutdown" the state of the server decides, not the method.
  server.Send(R"({"jsonrpc":"2.0","id":3,"method":"quillon/debug/documentText","params":{"uri":"file:///a.php"}})");
  EXPECT_EQ(ErrorCode(server.WaitForResponse(3)), -32600);
  server.Send(R"({"jsonrpc":"2.0","id":4,"method":"shutdown"})");
  EXPECT_EQ(ErrorCode(server.WaitForResponse(4)), -32600);
  // Nothing but the start-up lines came besides the answers.
  for (const auto& skipped : server.Skipped()) EXPECT_TRUE(IsLog(JsonValue::Parse(skipped))) << skipped;

  // The refused second "shutdown" does not undo the first one, so the status is still 0.
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
}

// Takes one process through both states: the same request is refused before "initialize" and
// answered after it.
TEST(EndToEndTest, RequestsBeforeInitializeAreRefusedAsNotInitialized) {
  ServerProcess server({"-debug"});
  ASSERT_TRUE(server.Started());
  server.Send(R"({"jsonrpc":"2.0","id":1,"method":"quillon/debug/documentText","params":{"uri":"file:///a.php"}})");
  EXPECT_EQ(ErrorCode(server.WaitForResponse(1)), -32002);
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  EXPECT_EQ(ErrorCode(server.WaitForResponse(2)), -32002);
  // An unknown method gets the same code as a known one, so the state is checked before the method
  // is looked up.
  server.Send(R"({"jsonrpc":"2.0","id":3,"method":"no/such/method"})");
  EXPECT_EQ(ErrorCode(server.WaitForResponse(3)), -32002);
  // Notifications are dropped: this document is never opened.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///a.php","version":1,"text":"<?php"}}})");
  // Skipped holds the bodies that WaitForResponse passed over. Not even the start-up log lines are
  // among them, because those come only once "initialize" is received.
  EXPECT_TRUE(server.Skipped().empty());

  // Ids 1 to 3 are used up by the refused requests, so a fresh one keeps the answers apart.
  server.Send(Initialize(4));
  auto init = server.WaitForResponse(4);
  ASSERT_TRUE(init);
  EXPECT_TRUE(init->Find("result").Find("capabilities").IsObject());
  server.Send(R"({"jsonrpc":"2.0","id":5,"method":"quillon/debug/documentText","params":{"uri":"file:///a.php"}})");
  auto text = server.WaitForResponse(5);
  ASSERT_TRUE(text);
  // A null result without an error means that the request was accepted but the document is
  // unknown: the "didOpen" sent too early had no effect. Checking the result alone would not show
  // that the error is gone.
  EXPECT_TRUE(text->Find("result").IsNull());
  EXPECT_TRUE(text->Find("error").IsUndefined());
}

TEST(EndToEndTest, NoRegistrationUnlessTheClientCanRegisterDynamically) {
  // Covers the capability being absent and being explicitly false. The list holds C strings; the
  // declared type turns each into a std::string for Initialize.
  for (const std::string capabilities :
       {"{}", R"({"workspace":{"didChangeConfiguration":{"dynamicRegistration":false}}})"}) {
    ServerProcess server;
    ASSERT_TRUE(server.Started());
    server.Send(Initialize(1, capabilities));
    ASSERT_TRUE(server.WaitForResponse(1));
    server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
    // Sent without waiting after "initialized". A registration request would be written before
    // this answer, and ReadBodyBesidesLogs would return it first.
    server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
    // The next message besides log lines is the answer to "shutdown".
    auto next = ReadBodyBesidesLogs(server);
    ASSERT_TRUE(next) << capabilities;
    EXPECT_EQ(*next, R"({"jsonrpc":"2.0","id":2,"result":null})") << capabilities;
    server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
    EXPECT_EQ(server.WaitExit(10s), 0);
  }
}

TEST(EndToEndTest, ClosingInputEndsTheProcessQuietly) {
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  // The clock starts before the input closes, so the measured time covers the whole reaction of
  // the server.
  auto start = std::chrono::steady_clock::now();
  server.CloseInput();
  auto status = server.WaitExit(10s);
  // End of input without any message counts as a normal end with status 0, unlike an "exit"
  // without "shutdown". A process still running would give an empty status and fail here as well.
  EXPECT_EQ(status, 0);
  // The limit is tighter than the 10 seconds of WaitExit, so a server that ends but only slowly is
  // noticed too.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  // Without "initialize" there are no start-up log lines, so the output is truly empty.
  EXPECT_EQ(server.ReadAllOutput(200ms), "");
}

TEST(EndToEndTest, MessagesSentJustBeforeTheInputClosesAreStillHandled) {
  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(Initialize());
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  // Both requests may still be unread at this point. A pipe delivers what was written before it
  // reports the end, and the server has to answer all of it before it stops.
  server.CloseInput();
  // Only the server's input is closed; its output is a separate pipe and can still be read.
  EXPECT_TRUE(server.WaitForResponse(1));
  auto shutdown = server.WaitForResponse(2);
  ASSERT_TRUE(shutdown);
  EXPECT_TRUE(shutdown->Find("result").IsNull());
  EXPECT_EQ(server.WaitExit(10s), 0);
}

TEST(EndToEndTest, VersionSwitchPrintsTheVersionAndExits) {
  for (const char* flag : {"-version", "--version", "-v"}) {
    ServerProcess server({flag});
    ASSERT_TRUE(server.Started());
    EXPECT_EQ(server.WaitExit(10s), 0) << flag;
    // Reading after the exit works because the pipe keeps what the process wrote. The pattern must
    // match all of it, so no framed message may come along with the version.
    std::string out = server.ReadAllOutput(200ms);
    EXPECT_TRUE(std::regex_match(out, std::regex(R"re(quillon-php-ls \d+\.\d+\.\d+\n)re"))) << out;
  }
  // An option value that cannot be used ends the process with status 1 before any message is
  // exchanged.
  ServerProcess bad({"-parallelism", "none"});
  EXPECT_EQ(bad.WaitExit(10s), 1);
}

// Each round sends one kind of bad input and then a valid probe. An answer to the probe shows that
// the reader found the start of the next message again and that the process still runs.
TEST(EndToEndTest, BadInputNeverTakesTheServerDown) {
  ServerProcess server({"-debug"});
  ASSERT_TRUE(server.Started());
  // The tail of a request; valid puts the id in front of it, so each probe can be told apart by
  // its answer.
  const std::string probe = R"(,"method":"quillon/debug/documentText","params":{"uri":"file:///none.php"}})";
  auto valid = [&](int id) { server.Send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + probe); };
  // Before "initialize" the probe is refused as not initialized, but answered.
  auto expectAnswered = [&](int id, const char* after) {
    auto response = server.WaitForResponse(id);
    ASSERT_TRUE(response) << "no answer after " << after;
    EXPECT_EQ(ErrorCode(response), -32002) << after;
  };

  // The length is given because the bytes begin with a NUL, at which a C string would end. 14
  // counts the 13 bytes written here and the literal's closing NUL. No line break follows, so the
  // next message starts right behind the garbage.
  server.SendRaw(std::string("\x00\xff garbage \x01\x02", 14));
  valid(1);
  expectAnswered(1, "garbage bytes");

  // Here the frame is intact and only the body is cut off, so the server can answer with a parse
  // error. The id 9 cannot be taken from a body that does not parse, hence the null id below.
  server.Send("{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":");
  valid(2);
  expectAnswered(2, "a body that is not JSON");
  bool parseError = false;
  // An answer with a null id matches no id waited for, so WaitForResponse(2) has put it among the
  // skipped bodies.
  for (const auto& skipped : server.Skipped())
    parseError |= skipped.find(R"("id":null,"error":{"code":-32700)") != std::string::npos;
  EXPECT_TRUE(parseError);

  // Valid JSON but not an object, so it fails one step later than the body above.
  server.Send("null");
  valid(3);
  expectAnswered(3, "a JSON null body");

  // The length is beyond 32 bits and no body follows. A server that believed it would take the
  // next probe for part of the body and never answer.
  server.SendRaw("Content-Length: 99999999999999\r\n\r\n");
  valid(4);
  expectAnswered(4, "a huge Content-Length");

  // A failed "initialize" must not count as one: probe 5 is still refused as not initialized, and
  // the real one with id 6 succeeds.
  server.Send(R"({"jsonrpc":"2.0","id":50,"method":"initialize","params":5})");
  auto wrongShape = server.WaitForResponse(50);
  ASSERT_TRUE(wrongShape);
  EXPECT_EQ(wrongShape->Find("error").Find("code").TryGetInt64(), -32602);
  valid(5);
  expectAnswered(5, "params of the wrong shape");

  // And the server still initializes.
  server.Send(Initialize(6));
  auto init = server.WaitForResponse(6);
  ASSERT_TRUE(init);
  EXPECT_TRUE(init->Find("result").Find("capabilities").IsObject());
  // The same probe now gets a null result instead of an error, since the server is initialized but
  // this document was never opened.
  valid(8);
  auto afterInit = server.WaitForResponse(8);
  ASSERT_TRUE(afterInit);
  EXPECT_TRUE(afterInit->Find("result").IsNull());
  EXPECT_TRUE(afterInit->Find("error").IsUndefined());
  server.Send(R"({"jsonrpc":"2.0","id":7,"method":"shutdown"})");
  EXPECT_TRUE(server.WaitForResponse(7));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
}

TEST(EndToEndTest, ProtocolLogHoldsEveryBodyOnItsOwnLine) {
  // The process id in the name keeps test processes running at the same time from sharing a file.
  auto path = std::filesystem::temp_directory_path() / ("quillon-e2e-" + std::to_string(::getpid()) + ".log");
  // Content and mode are compared exactly, so a file left by an earlier run has to go first.
  std::filesystem::remove(path);
  {
    // The inner block ends the life of the ServerProcess before the file is read.
    ServerProcess server({"-lsp-log", path.string()});
    ASSERT_TRUE(server.Started());
    const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"shutdown"})";
    server.Send(request);
    ASSERT_TRUE(server.WaitForResponse(1));
    server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
    // The "shutdown" was refused because no "initialize" came before it, so it does not count and
    // "exit" gives status 1.
    EXPECT_EQ(server.WaitExit(10s), 1);
  }
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  // Bodies of both directions stand in one log in the order they passed, without their headers:
  // the request, the server's answer, then the notification.
  EXPECT_EQ(content.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"shutdown\"}\n"
                           "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32002,\"message\":\"The server is not "
                           "initialized yet: \\\"initialize\\\" comes first.\"}}\n"
                           "{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. 0600 leaves reading and writing to
  // the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove(path);
}
