// The real executable over pipes: a pattern PHP would refuse, typed into an
// open WordPress file, shows as the pattern warning where PHP points, and
// goes when the edit is undone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "frame/ServerProcess.h"

using Quillon::Platform::JsonValue;
using QuillonTest::ServerProcess;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Bytes from 0x80 up are copied as they are, so UTF-8 text stays UTF-8 and only what JSON forbids
// inside a string is escaped.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, a platform with signed char would see the bytes of non-ASCII
        // characters as negative and escape them as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Publications for other documents do not satisfy the condition. No value means that none came for
// this uri within the minute, which differs from a publication with an empty list.
std::optional<JsonValue> WaitForDiagnostics(ServerProcess& server, const std::string& uri) {
  auto message = server.WaitFor(
      [&](const JsonValue& m) {
        return m.Find("method").StringEquals("textDocument/publishDiagnostics") &&
               m.Find("params").Find("uri").StringEquals(uri);
      },
      60s);
  if (!message) return std::nullopt;
  return message->Find("params").Find("diagnostics");
}

// Publications follow one another (syntax first, then the analysis): the
// first one within a minute that satisfies the test.
std::optional<JsonValue> WaitForDiagnosticsWhere(ServerProcess& server, const std::string& uri,
                                                 const std::function<bool(const JsonValue&)>& test) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto diagnostics = WaitForDiagnostics(server, uri);
    // Silence ends the search at once; only a publication that fails the test leads to another
    // wait.
    if (!diagnostics) return std::nullopt;
    if (test(*diagnostics)) return diagnostics;
  }
  return std::nullopt;
}

std::vector<JsonValue> PatternWarnings(const JsonValue& diagnostics) {
  std::vector<JsonValue> found;
  for (const auto& d : diagnostics.Elements())
    if (d.Find("code").GetStringUtf8() == "PHP0439") found.push_back(d);
  return found;
}

// Both ends of the range lie on the same line. Equal from and to insert the text, and an empty
// text deletes what lies between them.
std::string Edit(const std::string& uri, int version, int line, int from, int to, const std::string& text) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
         R"(","version":)" + std::to_string(version) + R"(},"contentChanges":[{"range":{"start":{"line":)" +
         std::to_string(line) + R"(,"character":)" + std::to_string(from) + R"(},"end":{"line":)" +
         std::to_string(line) + R"(,"character":)" + std::to_string(to) + R"(}},"text":)" + JsonString(text) + "}]}}";
}

}  // namespace

TEST(PatternDiagnosticsEndToEndTest, ABrokenPatternInWordPressShowsWherePhpPoints) {
  const fs::path source = "/usr/share/wordpress/wp-includes/formatting.php";
  if (!fs::exists(source)) GTEST_SKIP() << "WordPress is not installed";
  std::stringstream text;
  text << std::ifstream(source).rdbuf();
  // The process id keeps test processes running at the same time out of each other's folders, and
  // the removal clears whatever an earlier process with the same id left behind.
  const fs::path folder = fs::temp_directory_path() / ("quillon-pcre-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string root = "file://" + folder.string();
  const std::string uri = root + "/formatting.php";

  ServerProcess server;
  ASSERT_TRUE(server.Started());
  server.Send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":)" + std::to_string(::getpid()) +
              R"(,"rootUri":")" + root + R"(","capabilities":{},"initializationOptions":{}}})");
  // The protocol wants the answer to initialize before the client sends anything else, so the test
  // waits here.
  ASSERT_TRUE(server.WaitForResponse(1));
  server.Send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  // The text comes from the installed file but is sent under a uri in the temporary folder. The
  // test writes no file there, so the edits touch only the open document.
  server.Send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
              R"(","languageId":"php","version":1,"text":)" + JsonString(text.str()) + "}}}");
  auto opened = WaitForDiagnostics(server, uri);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(PatternWarnings(*opened).empty());

  // '/(?<=\d)x\d/' becomes '/(?<=\d+)x\d/': PHP refuses the look-behind at
  // its opening parenthesis.
  server.Send(Edit(uri, 2, 290, 34, 34, "+"));
  auto broken = WaitForDiagnosticsWhere(server, uri, [](const JsonValue& d) { return !PatternWarnings(d).empty(); });
  ASSERT_TRUE(broken);
  const auto warnings = PatternWarnings(*broken);
  ASSERT_EQ(warnings.size(), 1u);
  const JsonValue& w = warnings[0];
  // Severity 2 is a warning in the protocol.
  EXPECT_EQ(w.Find("severity").TryGetInt64(), 2);
  EXPECT_EQ(w.Find("range").Find("start").Find("line").TryGetInt64(), 290);
  EXPECT_EQ(w.Find("range").Find("start").Find("character").TryGetInt64(), 28);
  EXPECT_EQ(w.Find("range").Find("end").Find("line").TryGetInt64(), 290);
  // The end is exclusive: with the plus added, the closing quote stands at 40, so the warning
  // reaches through the end of the string literal.
  EXPECT_EQ(w.Find("range").Find("end").Find("character").TryGetInt64(), 41);
  EXPECT_EQ(w.Find("message").GetStringUtf8(), "PCRE pattern syntax error: lookbehind assertion is not fixed length");

  // Removes the one character inserted before. The version goes up again, and the range is given
  // in the text as it stands after the first edit.
  server.Send(Edit(uri, 3, 290, 34, 35, ""));
  auto undone = WaitForDiagnosticsWhere(server, uri, [](const JsonValue& d) { return PatternWarnings(d).empty(); });
  ASSERT_TRUE(undone);
  EXPECT_TRUE(PatternWarnings(*undone).empty());

  // By the protocol, exit ends the process with code 0 only after a shutdown request, so both are
  // sent in this order.
  server.Send(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
  ASSERT_TRUE(server.WaitForResponse(2));
  server.Send(R"({"jsonrpc":"2.0","method":"exit"})");
  EXPECT_EQ(server.WaitExit(10s), 0);
  fs::remove_all(folder);
}
