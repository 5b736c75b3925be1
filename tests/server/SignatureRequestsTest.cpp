// Folding, selection, semantic token and signature help requests through the
// server's own dispatch: guards for closed documents and bad parameters, and
// the answers' wire form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Json.h"
#include "server/PhpLanguageServer.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;

namespace {

std::string Request(ServerFixture& f, const std::string& method, const std::string& params) {
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":7,"method":")" + method + R"(","params":)" + params + "}");
  auto sent = f.Sent();
  for (size_t i = before; i < sent.size(); ++i)
    if (sent[i].find("\"id\":7") != std::string::npos) return sent[i];
  return "";
}

void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

TEST(SignatureRequestsTest, CapabilitiesAnnounceTheFeatures) {
  ServerFixture f;
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{}}})");
  const auto sent = f.output->Bodies();
  ASSERT_FALSE(sent.empty());
  const std::string& init = sent.back();
  EXPECT_NE(init.find(R"("foldingRangeProvider":true)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("selectionRangeProvider":true)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("semanticTokensProvider":{"legend":{"tokenTypes":["namespace","type",)"), std::string::npos) << init;
  EXPECT_NE(init.find(R"("documentation","defaultLibrary"]},"range":true,"full":true})"), std::string::npos) << init;
}

TEST(SignatureRequestsTest, SemanticTokensResolveTypesOfTheProject) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/t.php", R"("<?php\nnamespace Foo;\ninterface IBar {}\nenum E {}\nfunction f(\\Foo\\IBar $x, E $e, IBar $a) {}\n")");
  auto full = Request(f, "textDocument/semanticTokens/full", R"({"textDocument":{"uri":"file:///w/t.php"}})");
  // IBar (line 4, character 16) as interface, written in full or through
  // the namespace; E as enum.
  EXPECT_NE(full.find(R"("result":{"data":[4,16,4,4,0,0,9,1,3,0,0,6,4,4,0]})"), std::string::npos) << full;
  auto range = Request(f, "textDocument/semanticTokens/range",
                       R"({"textDocument":{"uri":"file:///w/t.php"},"range":{"start":{"line":4,"character":24},"end":{"line":4,"character":27}}})");
  EXPECT_NE(range.find(R"("result":{"data":[4,25,1,3,0]})"), std::string::npos) << range;
  EXPECT_NE(Request(f, "textDocument/semanticTokens/full", R"({"textDocument":{"uri":"file:///w/closed.php"}})").find(R"("result":null)"),
            std::string::npos);
  EXPECT_NE(Request(f, "textDocument/semanticTokens/range", "null").find(R"("result":null)"), std::string::npos);
}

TEST(SignatureRequestsTest, FoldingRanges) {
  ServerFixture f;
  f.Initialize();
  EXPECT_NE(Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/none.php"}})").find(R"("result":null)"),
            std::string::npos);
  EXPECT_NE(Request(f, "textDocument/foldingRange", "null").find(R"("result":null)"), std::string::npos);
  Open(f, "file:///w/a.php", R"("<?php\nuse A;\nuse B;\nfunction f()\n{\n  a();\n  b();\n}\n")");
  auto folds = Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/a.php"}})");
  EXPECT_NE(folds.find(R"({"startLine":1,"startCharacter":0,"endLine":2,"endCharacter":6,"kind":"imports"})"), std::string::npos)
      << folds;
  EXPECT_NE(folds.find(R"({"startLine":3,"startCharacter":12,"endLine":6,"endCharacter":0})"), std::string::npos) << folds;
  // A template folds by its tokens alone.
  Open(f, "file:///w/v.blade.php", R"("<?php\nuse A;\nuse B;\n$a = [\n1,\n2,\n];\n")");
  auto blade = Request(f, "textDocument/foldingRange", R"({"textDocument":{"uri":"file:///w/v.blade.php"}})");
  EXPECT_EQ(blade.find("imports"), std::string::npos) << blade;
}

TEST(SignatureRequestsTest, SelectionRanges) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/s.php", R"("<b>x</b>\n<?php\nfunction f($a) {\n  return $a;\n}\n")");
  const std::string uri = R"({"textDocument":{"uri":"file:///w/s.php"},"positions":)";
  // Outside code only: the empty array rather than nulls.
  auto none = Request(f, "textDocument/selectionRange", uri + R"([{"line":0,"character":1},{"line":0,"character":2},{"line":0,"character":4}]})");
  EXPECT_NE(none.find(R"("result":[])"), std::string::npos) << none;
  // One resolving among three: three entries, two null.
  auto some = Request(f, "textDocument/selectionRange", uri + R"([{"line":0,"character":1},{"line":3,"character":10},{"line":0,"character":4}]})");
  EXPECT_NE(some.find(R"("result":[null,{"range")"), std::string::npos) << some;
  EXPECT_NE(some.find(R"(},null])"), std::string::npos) << some;
  EXPECT_NE(Request(f, "textDocument/selectionRange", R"({"textDocument":{"uri":"file:///w/closed.php"},"positions":[{"line":0,"character":0}]})")
                .find(R"("result":[])"),
            std::string::npos);
  EXPECT_NE(Request(f, "textDocument/selectionRange", uri + "[]}").find(R"("result":[])"), std::string::npos);
}

}  // namespace
