// Hover, symbols and the type hierarchy through the server's own dispatch:
// what they answer for an open document, and null or [] (never an error)
// for documents that are not open, carets past the end and bad parameters.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Json.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;
using namespace std::chrono_literals;

namespace {

// The answer to a request of that id, waiting for one a pool task sends.
std::string Request(ServerFixture& f, int id, const std::string& method, const std::string& params) {
  // The id is matched together with the comma or brace that ends it, so a search for 1 does not
  // stop at "id":11. Both forms are needed because the id may be the last member of its object.
  const std::string key = "\"id\":" + std::to_string(id) + ",";
  const std::string key2 = "\"id\":" + std::to_string(id) + "}";
  // The parameters go in unescaped, so the caller passes finished JSON text; "null" and "{}" work
  // as well as a full object.
  f.Receive(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Every round searches the whole of Sent() from its start, so an id used twice in one fixture
    // would give back the earlier message. Each test therefore numbers its requests differently.
    for (const auto& sent : f.Sent())
      if (sent.find(key) != std::string::npos || sent.find(key2) != std::string::npos) return sent;
    std::this_thread::sleep_for(10ms);
  }
  // An empty string stands for ten seconds without an answer. A search for an expected part then
  // fails, while a check that something is absent would pass on it.
  return "";
}

// The text must already be a JSON string with its quotes and escapes, as kCode is. This is a
// notification, so there is no answer to wait for.
void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

// Line and character count from zero, as the protocol has them.
std::string At(const std::string& uri, int line, int character) {
  return R"({"textDocument":{"uri":")" + uri + R"("},"position":{"line":)" + std::to_string(line) + R"(,"character":)" +
         std::to_string(character) + "}}";
}

const char* kCode =
    R"("<?php\nnamespace App {\n/** Greets. */\nfunction greet(string $who): string { return $who; }\n)"
    R"(interface Shape {}\nabstract class Base implements Shape { public function area(): int { return 0; } }\n)"
    R"(final class Square extends Base {}\ngreet('x');\n$s = new Square();\n}\n")";

TEST(HoverRequestsTest, CapabilitiesAnnounceTheFourFeatures) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{}}})");
  auto bodies = f.output->Bodies();
  ASSERT_FALSE(bodies.empty());
  // The answer to initialize is taken to be the last body written, so nothing else may be received
  // before this point.
  const auto& init = bodies.back();
  for (const char* capability : {R"("hoverProvider":true)", R"("documentSymbolProvider":true)", R"("workspaceSymbolProvider":true)",
                                 R"("typeHierarchyProvider":true)"})
    EXPECT_NE(init.find(capability), std::string::npos) << capability << " in " << init;
}

TEST(HoverRequestsTest, HoverAndOutlineOfAnOpenDocument) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},)"
            R"("initializationOptions":{"clientFeatures":["phpx"]}}})");
  f.skipped = f.output->Bodies().size();
  Open(f, "file:///w/a.php", kCode);
  // The caret stands inside the called name, not the declaration. The range expected below covers
  // just that name: greet is five characters, hence 0 to 5.
  auto hover = Request(f, 1, "textDocument/hover", At("file:///w/a.php", 7, 2));
  EXPECT_NE(hover.find(R"("language":"phpx")"), std::string::npos) << hover;
  EXPECT_NE(hover.find("greet(string $who): string"), std::string::npos) << hover;
  EXPECT_NE(hover.find("Greets."), std::string::npos) << hover;
  EXPECT_NE(hover.find(R"("range":{"start":{"line":7,"character":0},"end":{"line":7,"character":5}})"), std::string::npos) << hover;
  // Nothing with a hover at the caret: null.
  EXPECT_NE(Request(f, 9, "textDocument/hover", At("file:///w/a.php", 0, 1)).find(R"("result":null)"), std::string::npos);

  auto outline = Request(f, 2, "textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///w/a.php"}})");
  // The parts that contain greet() or area() use the delimiter x, because a parenthesis followed
  // by a quote would end a plain raw string early. The kinds are the protocol's symbol kinds, such
  // as 12 for a function and 6 for a method.
  for (const char* part : {R"("name":"App","kind":3)", R"x("name":"greet()","kind":12)x", R"("name":"Shape","kind":11)",
                           R"("name":"Base","kind":5)", R"("detail":"abstract")", R"x("name":"area()","kind":6)x",
                           R"("name":"Square","kind":5)", R"("detail":"final")"})
    EXPECT_NE(outline.find(part), std::string::npos) << part << " in " << outline;
}

TEST(HoverRequestsTest, WorkspaceSymbolsAndTheTypeHierarchy) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/a.php", kCode);
  // The outline brings the document's parse up to date.
  Request(f, 1, "textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///w/a.php"}})");
  // A query with :: asks for a member of a type. The member comes back under its full name,
  // whereas the type found by "Sq" below has its short one.
  auto members = Request(f, 2, "workspace/symbol", R"({"query":"Base::area"})");
  EXPECT_NE(members.find(R"("name":"App\\Base::area","kind":6)"), std::string::npos) << members;
  EXPECT_NE(members.find(R"("containerName":"App\\Base")"), std::string::npos) << members;
  auto types = Request(f, 3, "workspace/symbol", R"({"query":"Sq"})");
  EXPECT_NE(types.find(R"("name":"Square","kind":5)"), std::string::npos) << types;

  auto prepared = Request(f, 4, "textDocument/prepareTypeHierarchy", At("file:///w/a.php", 6, 14));
  EXPECT_NE(prepared.find(R"("name":"Square")"), std::string::npos) << prepared;
  EXPECT_NE(prepared.find(R"("data":"App\\Square")"), std::string::npos) << prepared;
  // The item is written by hand with only a name, a kind and data. Its data has the same form as
  // in the prepared item above, the full type name with the backslash escaped for JSON.
  auto supertypes = Request(f, 5, "typeHierarchy/supertypes", R"({"item":{"name":"Square","kind":5,"data":"App\\Square"}})");
  EXPECT_NE(supertypes.find(R"("name":"Base","kind":5,"detail":"abstract")"), std::string::npos) << supertypes;
  auto subtypes = Request(f, 6, "typeHierarchy/subtypes", R"({"item":{"name":"Shape","kind":11,"data":"App\\Shape"}})");
  EXPECT_NE(subtypes.find(R"("name":"App\\Base")"), std::string::npos) << subtypes;
  // A variable's item names its type in full.
  auto variable = Request(f, 7, "textDocument/prepareTypeHierarchy", At("file:///w/a.php", 8, 1));
  EXPECT_NE(variable.find(R"("kind":19)"), std::string::npos) << variable;
  EXPECT_NE(variable.find(R"("data":"App\\Square")"), std::string::npos) << variable;
}

TEST(HoverRequestsTest, WorkspaceSymbolsAreTracedOnlyWhenVerbose) {
  for (const char* trace : {"off", "verbose"}) {
    // A new fixture for each level keeps the messages of one round out of the other.
    ServerFixture f;
    f.Receive(std::string(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},"trace":")") + trace + R"("}})");
    f.skipped = f.output->Bodies().size();
    // The spaces around both halves of the query must be gone in the trace line looked for below,
    // which quotes 'open' and 'Box'.
    Request(f, 1, "workspace/symbol", R"({"query":" Box :: open "})");
    bool asked = false, counted = false;
    for (const auto& sent : f.Sent()) {
      asked |= sent.find("workspace symbols: 'open', memberOf: 'Box' ...") != std::string::npos;
      const auto at = sent.find("workspace symbols: ");
      // The prefix is 19 characters long, so this looks at the character right after it: a digit
      // in the line with the count, a quote in the line with the query. If the message ends there,
      // the index yields a null character, which is no digit.
      counted |= at != std::string::npos && std::isdigit(static_cast<unsigned char>(sent[at + 19]));
    }
    EXPECT_EQ(asked, std::string(trace) == "verbose") << trace;
    EXPECT_EQ(counted, std::string(trace) == "verbose") << trace;
  }
}

TEST(HoverRequestsTest, UnknownDocumentsCaretsAndParametersAnswerNullOrEmpty) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/a.php", kCode);
  struct Case {
    const char* method;
    // A std::string rather than a pointer, since At returns a temporary that would be gone before
    // the loop reads it.
    std::string params;
    // Only the beginning of the result has to match: for workspace/symbol without parameters the
    // open bracket accepts a list with any content. An item without data gives null, while data
    // naming an unknown type gives an empty list.
    const char* result;
  } cases[] = {
      {"textDocument/hover", At("file:///w/none.php", 1, 1), R"("result":null)"},
      {"textDocument/hover", At("file:///w/a.php", 400, 1), R"("result":null)"},
      {"textDocument/hover", "null", R"("result":null)"},
      {"textDocument/hover", "{}", R"("result":null)"},
      {"textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///w/none.php"}})", R"("result":[])"},
      {"textDocument/documentSymbol", "null", R"("result":[])"},
      {"workspace/symbol", "null", R"("result":[)"},
      {"textDocument/prepareTypeHierarchy", At("file:///w/none.php", 1, 1), R"("result":null)"},
      {"textDocument/prepareTypeHierarchy", At("file:///w/a.php", 400, 1), R"("result":null)"},
      {"typeHierarchy/supertypes", R"({"item":{"name":"x","kind":5}})", R"("result":null)"},
      {"typeHierarchy/subtypes", "null", R"("result":null)"},
      {"typeHierarchy/supertypes", R"({"item":{"name":"x","kind":5,"data":"No\\Such"}})", R"("result":[])"},
  };
  int id = 10;
  for (const auto& c : cases) {
    auto answer = Request(f, ++id, c.method, c.params);
    EXPECT_NE(answer.find(c.result), std::string::npos) << c.method << " " << c.params << ": " << answer;
    EXPECT_EQ(answer.find("\"error\""), std::string::npos) << c.method << " " << c.params << ": " << answer;
  }
}

}  // namespace
