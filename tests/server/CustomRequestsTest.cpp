// The "quillon/" requests answered on the request loop, through the server's
// own dispatch: what they answer, and that bad parameters get an error
// response rather than a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Json.h"
#include "server/PhpLanguageServer.h"
#include "support/ServerFixture.h"

using QuillonTest::ServerFixture;
using Quillon::Platform::JsonValue;

namespace {

// Sends one request and returns its reply as raw JSON, or an empty string if none was there when
// Receive returned. Every request uses id 7, so the search starts at the count of messages taken
// beforehand; otherwise an earlier reply would be found again. Other messages sent in between are
// passed over. The params are spliced in unescaped and must be valid JSON themselves, "null"
// included.
std::string Request(ServerFixture& f, const std::string& method, const std::string& params) {
  const size_t before = f.Sent().size();
  f.Receive(R"({"jsonrpc":"2.0","id":7,"method":")" + method + R"(","params":)" + params + "}");
  auto sent = f.Sent();
  for (size_t i = before; i < sent.size(); ++i)
    if (sent[i].find("\"id\":7") != std::string::npos) return sent[i];
  return "";
}

// The uri is put between quotes here, but text must bring its own: callers pass a complete JSON
// string literal, with line breaks and backslashes escaped. The message is a notification without
// an id, so there is no reply to look for.
void Open(ServerFixture& f, const std::string& uri, const std::string& text) {
  f.Receive(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" + uri +
            R"(","languageId":"php","version":1,"text":)" + text + "}}}");
}

TEST(CustomRequestsTest, TokensOfAClosedDocumentAndOfASource) {
  ServerFixture f;
  f.Initialize();
  // Not open: inline HTML, category Html, the invalid span, the asked line.
  auto closed = Request(f, "quillon/resolveToken", R"({"textDocument":{"uri":"file:///w/none.php"},"position":{"line":3,"character":1}})");
  EXPECT_NE(closed.find(R"("Token":321)"), std::string::npos) << closed;
  EXPECT_NE(closed.find(R"("Category":14)"), std::string::npos) << closed;
  EXPECT_NE(closed.find(R"("Span":{"start":0,"length":-1})"), std::string::npos) << closed;
  EXPECT_NE(closed.find(R"("Line":3)"), std::string::npos) << closed;
  // The caret right after a token's last character answers that token.
  auto source = Request(f, "quillon/resolveToken", R"({"source":"$abc + 1","source_is_eval":true,"position":{"line":0,"character":4}})");
  // $abc takes up offsets 0 to 3 and the caret is at 4, on the space. The source has no opening
  // tag and is still read as PHP.
  EXPECT_NE(source.find(R"("Span":{"start":0,"length":4})"), std::string::npos) << source;
  EXPECT_NE(source.find(R"("Category":11)"), std::string::npos) << source;
  // Neither source nor document, or no params: error responses.
  EXPECT_NE(Request(f, "quillon/resolveToken", R"({"position":{"line":0,"character":0}})").find("\"error\""), std::string::npos);
  EXPECT_NE(Request(f, "quillon/resolveToken", "null").find("\"error\""), std::string::npos);

  Open(f, "file:///w/a.php", R"("<?php\n$name = strlen('x');\n")");
  auto open = Request(f, "quillon/resolveToken", R"({"textDocument":{"uri":"file:///w/a.php"},"position":{"line":1,"character":9}})");
  EXPECT_NE(open.find(R"("Token":319)"), std::string::npos) << open;
  EXPECT_NE(open.find(R"("Span":{"start":14,"length":6})"), std::string::npos) << open;
}

TEST(CustomRequestsTest, ExpressionsPharEntriesAndManualPages) {
  ServerFixture f;
  f.Initialize();
  auto valid = Request(f, "quillon/validateExpression", R"({"expression":"$a + 1"})");
  EXPECT_NE(valid.find(R"("result":"$a + 1")"), std::string::npos) << valid;
  auto invalid = Request(f, "quillon/validateExpression", R"({"expression":"$a +"})");
  EXPECT_NE(invalid.find("\"error\""), std::string::npos) << invalid;
  EXPECT_EQ(invalid.find("Error processing"), std::string::npos) << invalid;
  auto blank = Request(f, "quillon/validateExpression", R"({"expression":"  "})");
  EXPECT_NE(blank.find("Invalid expression '  '"), std::string::npos) << blank;
  // Only archives the workspace holds are read.
  auto phar = Request(f, "quillon/pharContent", R"({"uri":"phar:///lib/a.phar/src/X.php"})");
  EXPECT_NE(phar.find("phar file not found nor not parsed yet"), std::string::npos) << phar;
  // A URI that names no entry, and below it one of another scheme, end in the same error as an
  // unknown archive.
  EXPECT_NE(Request(f, "quillon/pharContent", R"({"uri":"phar:///lib/a.phar"})").find("phar file not found"), std::string::npos);
  EXPECT_NE(Request(f, "quillon/pharContent", R"({"uri":"file:///etc/passwd"})").find("phar file not found"), std::string::npos);
  auto manual = Request(f, "quillon/phpManual", R"({"uri":"phpmanual://nothing/at/all"})");
  EXPECT_NE(manual.find("was in invalid format."), std::string::npos) << manual;
  EXPECT_NE(Request(f, "quillon/phpManual", "null").find("\"error\""), std::string::npos);
}

TEST(CustomRequestsTest, ImportChecksArtifactsAndCatalogues) {
  ServerFixture f;
  f.Initialize();
  Open(f, "file:///w/b.php", R"("<?php\nnew Foo; new \\Bar\\Baz; new Foo;\n")");
  auto check = Request(f, "quillon/importClassCheck",
                       R"({"document":{"uri":"file:///w/b.php"},"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":40}}})");
  // The fully qualified \Bar\Baz needs no import and is left out, and Foo is reported once
  // although it is used twice. The asked range ends at character 40, past the end of the
  // 31-character line, and is still accepted.
  EXPECT_NE(check.find(R"("result":["Foo"])"), std::string::npos) << check;
  auto none = Request(f, "quillon/importClassCheck",
                      R"({"document":{"uri":"file:///w/zz.php"},"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}}})");
  // A document that is not open gives null here, not an error; phpArtifacts answers the same
  // situation with an empty array.
  EXPECT_NE(none.find(R"("result":null)"), std::string::npos) << none;
  auto artifacts = Request(f, "quillon/phpArtifacts", R"({"textDocument":{"uri":"file:///w/b.php"}})");
  // The 5 agrees with the length of the opening tag, and the 0 with a text that has no closing
  // tag.
  EXPECT_NE(artifacts.find(R"("leftSeparatorLength":5,"rightSeparatorLength":0,"locationKind":1)"), std::string::npos) << artifacts;
  EXPECT_NE(Request(f, "quillon/phpArtifacts", R"({"textDocument":{"uri":"file:///w/closed.php"}})").find(R"("result":[])"),
            std::string::npos);
  auto stubs = Request(f, "quillon/stubs", "{}");
  EXPECT_NE(stubs.find(R"("stubs":[])"), std::string::npos) << stubs;
  EXPECT_NE(stubs.find(R"("defaults":[)"), std::string::npos) << stubs;
  auto conventions = Request(f, "quillon/conventions", "{}");
  EXPECT_NE(conventions.find(R"("result":{)"), std::string::npos);
  // The formatter's settings offered to the user, free-form.
  EXPECT_NE(conventions.find(R"("php_format_space_after_cast":{"desc":"Insert a space after a cast operator.")"),
            std::string::npos)
      << conventions;
  EXPECT_EQ(conventions.find(R"("tabSize")"), std::string::npos);
  EXPECT_NE(Request(f, "quillon/project/listDocuments", "{}").find(R"("result":[)"), std::string::npos);
}

}  // namespace

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <algorithm>

#include "features/editor/SpanUtils.h"
#include "model/project/FileNodes.h"
#include "platform/Utf.h"
#include "text/LineBreaks.h"
#include "text/Tokens.h"

namespace {

// The workspace's PHP files are listed once indexed, as the URIs the
// project knows them by.
TEST(CustomRequestsTest, TheWorkspaceDocumentsAreListed) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs going on at the same time out of each other's
  // directories.
  const fs::path root = fs::temp_directory_path() / ("quillon-list-" + std::to_string(::getpid()));
  fs::create_directories(root / "src");
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before the server starts to index.
  std::ofstream(root / "src" / "a.php") << "<?php function a() {}\n";
  std::ofstream(root / "b.php") << "<?php class B {}\n";
  // Removes the tree on every way out of the test, including the early return of a failed ASSERT.
  // It is declared before the block that holds the fixture, so the server is destroyed first and
  // the directory goes after it.
  struct Cleanup {
    fs::path path;
    ~Cleanup() { fs::remove_all(path); }
  } cleanup{root};
  {
    ServerFixture f;
    const std::string uri = "file://" + root.string();
    f.Receive(R"({"jsonrpc":"2.0","id":"init","method":"initialize","params":{"rootUri":")" + uri +
              R"(","capabilities":{}}})");
    // Listing before indexing has finished could miss files. The limit of 60 seconds turns a hang
    // into a failure.
    ASSERT_TRUE(f.server->Project()->IndexingCompletedTask().Wait(std::chrono::milliseconds(60000)));
    std::vector<std::string> listed;
    for (const auto& document : f.server->ListFiles())
      if (document.Uri) listed.push_back(Quillon::Platform::Utf16ToUtf8(*document.Uri));
    // Sorted so that the checks below do not depend on the order of listing; "b.php" comes before
    // "src/a.php".
    std::sort(listed.begin(), listed.end());
    // The count and the paths serve the failure message alone: they show whether a file was
    // missing from the project or only from the listing.
    size_t files = 0;
    std::string paths;
    for (const auto& file : f.server->Project()->Files()) {
      ++files;
      paths += Quillon::Platform::Utf16ToUtf8(std::u16string(Quillon::PHP::Nodes::Project::FileNodes::GetPath(file.get()))) + " ";
    }
    // An ASSERT, since the next two lines index into the vector.
    ASSERT_EQ(listed.size(), 2u) << files << " files: " << paths;
    EXPECT_EQ(listed[0], uri + "/b.php");
    EXPECT_EQ(listed[1], uri + "/src/a.php");
  }
}

// Tokens of a source text at sampled offsets agree with PHP's own lexer:
// the same kind (by name) and the same span, over files of a real PHP tree.
TEST(CustomRequestsTest, SourceTokensAgreeWithPhpsLexer) {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/share/wordpress/wp-includes";
  // The directory is tested first, so no shell is started when the sources are absent. A nonzero
  // status means that the shell found no php command.
  if (!fs::is_directory(root) || std::system("command -v php >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PHP or the WordPress sources are not installed";
  // ASCII files only, so that byte offsets are UTF-16 offsets; every 40th
  // token of kinds both lexers name alike.
  const fs::path walker = fs::temp_directory_path() / ("quillon-phptoken-" + std::to_string(::getpid()) + ".php");
  // Writes the script that provides the reference: one line per sampled token with file, kind,
  // byte offset and length, separated by tabs. A file with a non-ASCII byte is skipped before $n
  // is raised, so it does not use up one of the 40 places. $i starts again for each file and
  // counts just the listed kinds, which picks the 1st, 41st, 81st and so on.
  std::ofstream(walker) << R"(<?php
$kinds = ['T_STRING', 'T_VARIABLE', 'T_LNUMBER', 'T_CONSTANT_ENCAPSED_STRING', 'T_FUNCTION', 'T_RETURN', 'T_IF', 'T_ARRAY', 'T_ECHO'];
$n = 0;
foreach (glob($argv[1] . '/*.php') as $file) {
  $text = file_get_contents($file);
  if (preg_match('/[^\x00-\x7f]/', $text) || ++$n > 40) continue;
  $i = 0;
  foreach (PhpToken::tokenize($text) as $t)
    if (in_array($t->getTokenName(), $kinds, true) && ($i++ % 40) === 0)
      echo $file, "\t", $t->getTokenName(), "\t", $t->pos, "\t", strlen($t->text), "\n";
}
)";
  // The command goes through a shell, and the single quotes keep paths with spaces in one piece.
  FILE* pipe = ::popen(("php '" + walker.string() + "' '" + root.string() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  // Reads to the end of the output before the pipe is closed, so PHP is never cut off while still
  // writing.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  // The script can go now, because pclose waited for PHP to end.
  fs::remove(walker);

  ServerFixture f;
  std::map<std::string, std::u16string> texts;
  std::istringstream lines(output);
  size_t checked = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string file, name, pos, length;
    std::getline(fields, file, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, pos, '\t');
    std::getline(fields, length, '\t');
    // Keeps each file's text after its first token, as many lines name the same file. operator[]
    // creates an empty entry for a new name, and the emptiness below is the sign that it has yet
    // to be loaded.
    auto& text = texts[file];
    if (text.empty()) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      text = Quillon::Platform::Utf8ToUtf16(bytes.str());
    }
    auto breaks = Quillon::PHP::Text::LineBreaks::Create(text);
    // PHP reports bytes and the server counts UTF-16 units; for these ASCII files the two are
    // equal.
    const int32_t offset = std::stoi(pos);
    Quillon::LanguageServer::Protocol::Quillon::ResolveTokenParams params;
    params.SourceCode = text;
    // One character inside the token: the answer is the token that holds it.
    params.Position = Quillon::PHP::LanguageServer::SpanUtils::ToPosition(offset + 1, *breaks);
    // Calls the handler directly, with no JSON and no initialize request before it, so this test
    // covers the token lookup and not the dispatch.
    auto result = f.server->ProcessResolveToken(params);
    ASSERT_TRUE(result.has_value()) << line;
    EXPECT_EQ(std::string(Quillon::PHP::Syntax::TokensExtension::TokenName(result->Token)), name) << line;
    EXPECT_EQ(result->Span.Start, offset) << line;
    EXPECT_EQ(result->Span.Length, std::stoi(length)) << line;
    ++checked;
  }
  // If PHP printed nothing, the loop would not run and the test would pass without comparing a
  // token; the minimum rules that out.
  EXPECT_GT(checked, 200u);
}

}  // namespace
