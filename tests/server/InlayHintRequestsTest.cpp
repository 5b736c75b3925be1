// Inlay hints and debugger inline values through the server's own dispatch:
// the capability, the hints of an open document as the client gets them
// (kinds, edits, the range's ends, the settings), the refresh the first
// request allows, a cancelled request, and the inline values of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/PhpLanguageServer.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;

namespace {

std::string Find(const std::vector<std::string>& sent, const std::string& needle, size_t from = 0) {
  for (size_t i = from; i < sent.size(); ++i)
    if (sent[i].find(needle) != std::string::npos) return sent[i];
  return "";
}

std::string Hints(ServerFixture& f, int id, const std::string& uri, const std::string& range) {
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"textDocument/inlayHint","params":{"textDocument":{"uri":")" +
            uri + R"("},"range":)" + range + "}}");
  f.server->WaitForAsyncRequests();
  return Find(f.Sent(), "\"id\":" + std::to_string(id) + ",", before);
}

void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

void Configure(ServerFixture& f, const std::string& settings) {
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)" + settings + "}}");
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

const char* kWholeFile = R"({"start":{"line":0,"character":0},"end":{"line":9,"character":0}})";

TEST(InlayHintRequestsTest, HintsOfAnOpenDocumentWithKindsAndEdits) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{}}})");
  EXPECT_NE(Find(f.output->Bodies(), R"("inlayHintProvider":{"resolveProvider":true})"), "");
  f.skipped = f.output->Bodies().size();
  Open(f, "file:///w/a.php", R"("<?php\nfunction f($s) { return strlen($s); }\n$x = 5;\n")");

  auto all = Hints(f, 11, "file:///w/a.php", kWholeFile);
  // The parameter's name, with an edit that writes it (named arguments exist).
  EXPECT_NE(all.find(R"({"position":{"line":1,"character":31},"label":"string: ","kind":2,"textEdits":[{"range":{"start":{"line":1,"character":31},"end":{"line":1,"character":31}},"newText":"string: "}])"),
            std::string::npos)
      << all;
  // The return type of the named function, a type hint.
  EXPECT_NE(all.find(R"("label":": int","kind":1)"), std::string::npos) << all;
  // Variable types are off by default.
  EXPECT_EQ(all.find(R"(": int","tooltip")"), std::string::npos) << all;

  // A hint at the range's start is kept, one at its end left out.
  auto atStart = Hints(f, 12, "file:///w/a.php", R"({"start":{"line":1,"character":31},"end":{"line":1,"character":40}})");
  EXPECT_NE(atStart.find(R"("label":"string: ")"), std::string::npos) << atStart;
  auto atEnd = Hints(f, 13, "file:///w/a.php", R"({"start":{"line":1,"character":20},"end":{"line":1,"character":31}})");
  EXPECT_EQ(atEnd.find(R"("label":"string: ")"), std::string::npos) << atEnd;
  EXPECT_NE(Hints(f, 14, "file:///w/a.php", R"({"start":{"line":0,"character":0},"end":{"line":0,"character":0}})").find(R"("result":[])"),
            std::string::npos);
  EXPECT_NE(Hints(f, 15, "file:///w/none.php", kWholeFile).find(R"("result":[])"), std::string::npos);

  // Variable types have no protocol kind: written without one, and never as edits.
  Configure(f, R"({"php.inlayHints.types.variable":true,"php.inlayHints.parameters.enabled":false})");
  auto typed = Hints(f, 16, "file:///w/a.php", kWholeFile);
  EXPECT_NE(typed.find(R"({"position":{"line":2,"character":2},"label":": int","tooltip":"","data":0})"), std::string::npos) << typed;
  EXPECT_EQ(typed.find(R"("label":"string: ")"), std::string::npos) << typed;

  Configure(f, R"({"php.inlayHints.insertOnDoubleClick":false})");
  EXPECT_EQ(Hints(f, 17, "file:///w/a.php", kWholeFile).find("textEdits"), std::string::npos);
}

TEST(InlayHintRequestsTest, ARefreshFollowsTheFirstRequestAndACancelledOneGetsNoHints) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/a.php", R"("<?php\nstrlen('x');\n")");
  Configure(f, R"({"php.inlayHints.parameters.enabled":false})");
  EXPECT_EQ(Find(f.Sent(), "workspace/inlayHint/refresh"), "");

  // Cancelled within the pause: no hints are made, the answer is the frame's
  // cancellation error.
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":21,"method":"textDocument/inlayHint","params":{"textDocument":{"uri":"file:///w/a.php"},"range":{"start":{"line":0,"character":0},"end":{"line":3,"character":0}}}})");
  f.Receive(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":21}})");
  f.server->WaitForAsyncRequests();
  const auto cancelled = Find(f.Sent(), "\"id\":21,", before);
  EXPECT_EQ(cancelled.find("\"result\""), std::string::npos) << cancelled;

  // After a request the client has hints to refresh: when the settings
  // change them, and once the workspace is loaded.
  Hints(f, 22, "file:///w/a.php", kWholeFile);
  size_t asked = f.Sent().size();
  Configure(f, R"({"php.inlayHints.parameters.enabled":true})");
  EXPECT_NE(Find(f.Sent(), R"("method":"workspace/inlayHint/refresh")", asked), "");
  asked = f.Sent().size();
  f.server->OnProjectRefreshed(2);
  EXPECT_EQ(Find(f.Sent(), R"("method":"workspace/inlayHint/refresh")", asked), "");
  f.server->OnProjectRefreshed(3);
  EXPECT_NE(Find(f.Sent(), R"("method":"workspace/inlayHint/refresh")", asked), "");
}

TEST(InlayHintRequestsTest, NoRefreshBeforeTheClientAskedForHints) {
  ServerFixture f;
  f.Initialize();
  f.server->OnProjectRefreshed(3);
  Configure(f, R"({"php.inlayHints.types.variable":true})");
  EXPECT_EQ(Find(f.Sent(), "workspace/inlayHint/refresh"), "");
}

TEST(InlayHintRequestsTest, InlineValuesOfTheStoppedLine) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/b.php",
       R"("<?php\nfunction cost($price, $qty) {\n  $total = $price * $qty;\n  return $total;\n}\n")");
  auto request = [&](int id, const std::string& params) {
    const size_t before = f.Sent().size();
    f.Receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"quillon/resolveAutos","params":)" + params + "}");
    return Find(f.Sent(), "\"id\":" + std::to_string(id) + ",", before);
  };
  auto stopped = request(31, R"({"uri":"file:///w/b.php","position":{"line":2,"character":0}})");
  EXPECT_NE(stopped.find(R"({"range":{"start":{"line":1,"character":14},"end":{"line":1,"character":20}},"expression":"$price"})"),
            std::string::npos)
      << stopped;
  EXPECT_EQ(Count(stopped, R"("expression":"$price")"), 2u) << stopped;
  EXPECT_EQ(Count(stopped, R"("expression":"$qty")"), 2u) << stopped;
  EXPECT_EQ(Count(stopped, R"("expression":"$total")"), 0u) << stopped;
  auto next = request(32, R"({"uri":"file:///w/b.php","position":{"line":3,"character":0}})");
  EXPECT_EQ(Count(next, R"("expression":"$total")"), 2u) << next;
  EXPECT_NE(request(33, R"({"uri":"file:///w/none.php","position":{"line":1,"character":0}})").find(R"("result":[])"),
            std::string::npos);

  // The protocol's own request: the same expressions, within the shown range.
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":34,"method":"textDocument/inlineValue","params":{"textDocument":{"uri":"file:///w/b.php"},)"
            R"("range":{"start":{"line":2,"character":0},"end":{"line":3,"character":0}},)"
            R"("context":{"frameId":1,"stoppedLocation":{"start":{"line":2,"character":2},"end":{"line":2,"character":2}}}}})");
  auto shown = Find(f.Sent(), "\"id\":34,", before);
  EXPECT_NE(shown.find(R"({"range":{"start":{"line":2,"character":11},"end":{"line":2,"character":17}},"expression":"$price"})"),
            std::string::npos)
      << shown;
  // The parameters stand on a line outside the shown range.
  EXPECT_EQ(Count(shown, R"("expression":"$price")"), 1u) << shown;
  EXPECT_EQ(Count(shown, R"("expression":"$total")"), 0u) << shown;
}

}  // namespace
