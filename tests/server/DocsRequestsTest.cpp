// Doc-comment snippets, to-do notes and test discovery through the server's
// own dispatch: what reaches the client for an open document, for the files
// of a workspace on disk, and for bad parameters.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "frame/ClientUri.h"
#include "platform/Json.h"
#include "platform/Utf.h"
#include "server/PhpLanguageServer.h"
#include "server/WorkspaceProject.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;
namespace fs = std::filesystem;

namespace {

// `params` is pasted in as raw JSON, so "null" or "{}" can be passed as well. Returns the whole
// answer as text, or an empty string after about a minute (6000 polls of 10 ms).
std::string Request(ServerFixture& f, const std::string& method, const std::string& params) {
  // Every request uses id 7, so the search starts behind the messages already sent; otherwise an
  // earlier answer would be returned.
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":7,"method":")" + method + R"(","params":)" + params + "}");
  // Some answers come from a pool task.
  for (int i = 0; i < 6000; ++i) {
    auto sent = f.Sent();
    for (size_t k = before; k < sent.size(); ++k)
      if (sent[k].find("\"id\":7") != std::string::npos) return sent[k];
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// `text` has to be a complete JSON string with its own quotes and escapes, while `uri` is quoted
// here.
void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

// A workspace folder of its own, removed at the end.
struct TempWorkspace {
  fs::path root;
  TempWorkspace() {
    // The process id and the clock keep apart the folders of test processes running side by side
    // and of tests following each other in one process.
    root = fs::temp_directory_path() / ("quillon-docs-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(root);
  }
  ~TempWorkspace() {
    // With an error code remove_all reports a failure instead of throwing, which a destructor must
    // not do.
    std::error_code error;
    fs::remove_all(root, error);
  }
  void Write(const std::string& relative, const std::string& text) const {
    fs::create_directories((root / relative).parent_path());
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the server looks at it. Binary mode keeps the line ends as given.
    std::ofstream(root / relative, std::ios::binary) << text;
  }
  std::string Uri() const {
    return Quillon::Platform::Utf16ToUtf8(
        Quillon::LanguageServer::TextDocument::ClientUri::FromLocalPath(Quillon::Platform::Utf8ToUtf16(root.string())).ToString());
  }
};

// Call this after the files are written, since indexing is awaited here. It returns void because
// ASSERT_TRUE needs that; a failed wait leaves only this function, and the calling test goes on.
void InitializeAt(ServerFixture& f, const TempWorkspace& w) {
  f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"capabilities":{},"rootUri":")" + w.Uri() + R"("}})");
  // Drops the answers to initialize from what Sent returns, so tests see only their own messages.
  f.skipped = f.output->Bodies().size();
  ASSERT_TRUE(f.server->Project()->IndexingCompletedTask().Wait(std::chrono::milliseconds(60000)));
}

TEST(DocsRequestsTest, TodosOfAnOpenDocumentAndOfTheWorkspaceOnDisk) {
  TempWorkspace w;
  w.Write("a.php", "<?php\n// TODO: on disk\n");
  w.Write("b.php", "<?php\n$x = 1;\n");
  ServerFixture f;
  InitializeAt(f, w);
  // The open document answers from its current text, not from the disk.
  const std::string b = w.Uri() + "/b.php";
  Open(f, b, R"("<?php\n/*\n * todo edited\n */\n")");
  auto one = Request(f, "quillon/discoverTodos", R"({"textDocument":{"uri":")" + b + R"("}})");
  EXPECT_NE(one.find(R"("tag":"todo")"), std::string::npos) << one;
  EXPECT_NE(one.find(R"("content":"edited")"), std::string::npos) << one;
  EXPECT_NE(one.find(R"("tagRange":{"start":{"line":2,"character":3},"end":{"line":2,"character":7}})"), std::string::npos) << one;
  EXPECT_NE(one.find(R"("range":{"start":{"line":1,"character":0},"end":{"line":3,"character":3}})"), std::string::npos) << one;
  EXPECT_EQ(one.find("on disk"), std::string::npos) << one;
  // Without a document: every file, the closed one read from disk.
  auto all = Request(f, "quillon/discoverTodos", "{}");
  EXPECT_NE(all.find(R"("tag":"TODO:","tagRange":{"start":{"line":1,"character":3},"end":{"line":1,"character":8}},"content":"on disk")"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(R"("content":"edited")"), std::string::npos) << all;
  EXPECT_NE(all.find(R"("uri":")" + w.Uri() + R"(/a.php")"), std::string::npos) << all;
  // A document that is not open gives nothing; so do missing parameters.
  EXPECT_NE(Request(f, "quillon/discoverTodos", R"({"textDocument":{"uri":")" + w.Uri() + R"(/a.php"}})").find(R"("result":[])"),
            std::string::npos);
  // Null parameters must still get an answer with a result, not an error.
  EXPECT_NE(Request(f, "quillon/discoverTodos", "null").find("\"result\""), std::string::npos);
}

void Type(ServerFixture& f, const std::string& uri, int version, int line, int character, const std::string& text) {
  // Start and end are the same position, so the change inserts the text and replaces nothing.
  const std::string at = R"({"line":)" + std::to_string(line) + R"(,"character":)" + std::to_string(character) + "}";
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
            R"(","version":)" + std::to_string(version) + R"(},"contentChanges":[{"range":{"start":)" + at + R"(,"end":)" + at +
            R"(},"text":")" + text + R"("}]}})");
}

// Collects from all messages sent so far, so the counts in the test add up over its steps: a count
// that stays at 1 means the step sent nothing.
std::vector<std::string> Snippets(const ServerFixture& f) {
  std::vector<std::string> found;
  for (const auto& message : f.Sent())
    if (message.find("\"workspace/applySnippet\"") != std::string::npos) found.push_back(message);
  return found;
}

TEST(DocsRequestsTest, TypingTheSecondStarSendsTheDocCommentAsASnippet) {
  ServerFixture f;
  f.Initialize();
  const std::string uri = "file:///w/doc.php";
  Open(f, uri, R"("<?php\nclass A {\n    /*\n    public function write(string $text) { echo $text; }\n}\n")");
  Type(f, uri, 2, 2, 6, "*");
  auto sent = Snippets(f);
  ASSERT_EQ(sent.size(), 1u);
  // The edit replaces the whole line, from 2:0 to 3:0, which is why the new text brings its own
  // indentation and line end. `\\$text` is a JSON-escaped backslash that keeps the dollar sign
  // literal in the snippet, and `$0` marks the last cursor stop.
  EXPECT_NE(sent[0].find(R"("changes":{"file:///w/doc.php":[{"range":{"start":{"line":2,"character":0},"end":{"line":3,"character":0}},)"
                         R"("newText":"    /**\n     * ${1:Summary of write}\n     * @param ${2:string} \\$text\n     * @return ${3:void}\n     */$0\n"}]})"),
            std::string::npos)
      << sent[0];
  // A star that leaves something else on the line, or above nothing, sends nothing.
  Type(f, uri, 3, 2, 7, "*");
  Open(f, "file:///w/none.php", R"("<?php\n/*\n\n$x = 1;\n")");
  Type(f, "file:///w/none.php", 2, 1, 2, "*");
  EXPECT_EQ(Snippets(f).size(), 1u);
  // With doc-block completion switched off, nothing either.
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"php.completion.docblock":false}}})");
  // Each setting is tried on a newly opened document, so text left by earlier typing plays no
  // part.
  Open(f, "file:///w/off.php", R"("<?php\n/*\nfunction f() {}\n")");
  Type(f, "file:///w/off.php", 2, 1, 2, "*");
  EXPECT_EQ(Snippets(f).size(), 1u);
  // The function family's setting reaches the generator.
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"php.completion.docblock":true,)"
            R"("php.docblock.functionSnippet":{"singleLine":true,"@return":null}}}})");
  // The settings just sent also turn doc-block completion back on; without that the step before
  // would still suppress the snippet.
  Open(f, "file:///w/on.php", R"("<?php\n/*\nfunction f() {}\n")");
  Type(f, "file:///w/on.php", 2, 1, 2, "*");
  sent = Snippets(f);
  ASSERT_EQ(sent.size(), 2u);
  // One line and no `@return`, as the settings ask. The function starts at column 0, so there is
  // no indentation either.
  EXPECT_NE(sent[1].find(R"("newText":"/** ${1:Summary of f} */$0\n")"), std::string::npos) << sent[1];
}

TEST(DocsRequestsTest, DiscoveredTestsOfTheWorkspace) {
  TempWorkspace w;
  // Both suites name the same directory, so each test in it is expected once under "unit" and once
  // under "all".
  w.Write("phpunit.xml", R"(<phpunit><testsuites><testsuite name="unit"><directory>tests</directory></testsuite>)"
                         R"(<testsuite name="all"><directory>tests</directory></testsuite></testsuites></phpunit>)");
  // The base class lies in another file: the workspace's tables find it.
  w.Write("src/BaseCase.php", "<?php\nnamespace App;\nabstract class BaseCase extends \\PHPUnit\\Framework\\TestCase {\n  public function testInherited() {}\n}\n");
  // OrderCheck reaches TestCase only through BaseCase, which lies outside the suites' directory.
  w.Write("tests/OrderCheck.php", "<?php\nnamespace App;\n/** @group slow */\nclass OrderCheck extends BaseCase {\n  public function testTotal() {}\n}\n");
  w.Write("tests/PestTest.php", "<?php\nit('waits', function () {});\n");
  ServerFixture f;
  InitializeAt(f, w);
  const std::string config = (w.root / "phpunit.xml").string();
  auto answer = Request(f, "quillon/discoverTests", R"({"phpunitxml":")" + config + R"("})");
  const std::string file = w.Uri() + "/tests/OrderCheck.php";
  const std::string base = w.Uri() + "/src/BaseCase.php";
  // Lines count from 1 here, unlike editor positions: `testTotal` is on the fifth line of its
  // file. The group comes from the comment on the class.
  EXPECT_NE(answer.find(R"({"suitename":"unit","classname":"App\\OrderCheck","classfile":")" + file + R"(","fnname":"testTotal","file":")" +
                        file + R"(","line":5,"groups":["slow"]})"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"({"suitename":"all","classname":"App\\OrderCheck","classfile":")" + file + R"(","fnname":"testTotal")"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"("fnname":"testInherited","file":")" + base + R"(","line":4,)"), std::string::npos) << answer;
  // Pest is not installed in this workspace.
  EXPECT_EQ(answer.find("waits"), std::string::npos) << answer;
  // A missing configuration path and one that names no file both give an empty list, not an error.
  EXPECT_NE(Request(f, "quillon/discoverTests", "{}").find(R"("result":[])"), std::string::npos);
  EXPECT_NE(Request(f, "quillon/discoverTests", R"({"phpunitxml":"/no/such/phpunit.xml"})").find(R"("result":[])"), std::string::npos);
}

}  // namespace
