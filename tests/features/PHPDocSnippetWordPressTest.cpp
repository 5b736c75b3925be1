// The doc comment of every function and method of a real PHP tree: its
// @param lines name the parameters that PHP's own lexer finds, in order, and
// each file with the plain comments written above its declarations still
// parses for PHP.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "features/docblock/PHPDocSnippet.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "text/LineBreaks.h"
#include "text/TextUtils.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Features::DocSnippets;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
namespace Ast = Quillon::PHP::Syntax::Ast;

namespace {

// The functions and methods of a tree, nested ones included.
class Routines final : public Quillon::PHP::Syntax::TreeVisitor {
 public:
  // A routine is recorded before the base visitor walks its body, so an outer function comes
  // before the ones nested in it. Without the base call, nested declarations would never be
  // reached.
  void VisitFunctionDecl(Ast::FunctionDecl& x) override {
    found.push_back({&x, x.NameSpan().Start});
    TreeVisitor::VisitFunctionDecl(x);
  }
  void VisitMethodDecl(Ast::MethodDecl& x) override {
    found.push_back({&x, x.Name().Span.Start});
    TreeVisitor::VisitMethodDecl(x);
  }
  // Each entry pairs a node with the offset of its name. The node pointers lead into the parsed
  // tree, so they are used only while the unit that was walked is still in scope.
  std::vector<std::pair<Ast::LangElement*, int32_t>> found;
};

// Runs the script through the php command line and returns what it prints to standard output. The
// arguments go into the shell command as they are, so the caller has to quote them. If the pipe
// cannot be opened, the result is an empty string.
std::string RunPhp(const std::string& script, const std::string& arguments) {
  const fs::path file = fs::temp_directory_path() / ("quillon-docsnippet-" + std::to_string(::getpid()) + ".php");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before PHP opens it.
  std::ofstream(file) << script;
  std::string output;
  if (FILE* pipe = ::popen(("php '" + file.string() + "' " + arguments).c_str(), "r")) {
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ::pclose(pipe);
  }
  fs::remove(file);
  return output;
}

TEST(PHPDocSnippetWordPressTest, ParamsAgreeWithPhpAndCommentedFilesParse) {
  const auto files = Quillon::Testing::WordPressFiles();
  if (files.empty() || std::system("command -v php >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "PHP or the WordPress sources are not installed";
  const fs::path out = fs::temp_directory_path() / ("quillon-docsnippet-out-" + std::to_string(::getpid()));
  fs::create_directories(out);
  // One row per commented file: the original path, a tab, then the path of the copy. The PHP
  // script splits its rows on that tab.
  std::ofstream list(out / "list.txt");
  // "path:line" of a routine's name -> its parameters as our comment names them.
  std::map<std::string, std::string> ours;
  size_t index = 0;
  for (const auto& path : files) {
    const std::string bytes = Quillon::Testing::ReadBytes(path);
    std::u16string text = Utf8ToUtf16(bytes);
    // Invalid bytes do not survive the round trip to UTF-16 and back, so a difference here means
    // the copy could not match the original outside its new comments.
    if (Utf16ToUtf8(text) != bytes) continue;  // not UTF-8
    auto unit = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(text, Utf8ToUtf16(path));
    if (!unit || !unit->Ast()) continue;
    auto lines = Quillon::PHP::Text::LineBreaks::Create(text);
    Routines routines;
    routines.VisitElement(unit->Ast());
    // line -> comments to write above it
    std::map<int32_t, std::vector<std::u16string>, std::greater<>> inserts;
    for (const auto& [routine, nameStart] : routines.found) {
      // A one-character span at the routine's start has to lead the resolver back to this same
      // node, not to an enclosing or neighbouring declaration; the assertion below compares the
      // pointers.
      DeclarationResolver resolver(Quillon::PHP::Text::Span(routine->Span().Start, 1));
      for (auto* statement : unit->Ast()->Statements()) resolver.VisitElement(statement);
      ASSERT_EQ(resolver.Declaration(), routine) << path << " at " << routine->Span().Start;
      PHPDocSnippet doc(nullptr, resolver);
      auto plain = doc.BuildText({}, u"", false);
      ASSERT_TRUE(plain.has_value()) << path;
      // The two lines can differ when a declaration is spread over several lines. The name's line
      // makes the key shared with PHP, while the declaration's first line is where the comment
      // goes.
      int32_t nameLine = 0, line = 0;
      lines->TryGetLineAtPosition(nameStart, nameLine);
      lines->TryGetLineAtPosition(routine->Span().Start, line);
      std::string names;
      std::istringstream comment(Utf16ToUtf8(*plain));
      for (std::string row; std::getline(comment, row);) {
        const size_t tag = row.find("@param ");
        if (tag == std::string::npos) continue;
        // The last dollar sign on the row starts the parameter name, so whatever type text stands
        // before it is skipped. The name runs to the end of the row: rows for $a and $b give
        // "$a,$b".
        const size_t dollar = row.rfind('$');
        names += (names.empty() ? "" : ",") + row.substr(dollar);
      }
      // The line lookup counts from zero and PHP's tokens count from one, hence the added one.
      ours[path + ":" + std::to_string(nameLine + 1)] = names;
      // Routines that start on the same line share one entry, and their comments are stacked in
      // the order the visitor found them.
      inserts[line].push_back(*plain);
    }
    if (inserts.empty()) continue;
    for (const auto& [line, comments] : inserts) {
      const int32_t at = Quillon::PHP::Text::TextUtils::GetLineSpan(*lines, line).Start;
      std::u16string block;
      for (const auto& comment : comments) block += comment + u"\n";
      text.insert(static_cast<size_t>(at), block);
    }
    // A running number names the copies, so files with the same name in different folders do not
    // overwrite each other.
    const fs::path commented = out / (std::to_string(index++) + ".php");
    std::ofstream(commented, std::ios::binary) << Utf16ToUtf8(text);
    list << path << "\t" << commented.string() << "\n";
  }
  // Closing flushes the buffered rows; PHP reads this list next and would otherwise miss the last
  // ones.
  list.close();
  // Guards against an empty success: if parsing had failed nearly everywhere, there would be
  // little left to compare.
  ASSERT_GT(ours.size(), 1000u);
  // PHP's view: the parameters of each named function by the line of its
  // name, and whether each commented file parses.
  const std::string output = RunPhp(R"PHP(<?php
foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $row) {
  [$original, $commented] = explode("\t", $row);
  try { token_get_all(file_get_contents($commented), TOKEN_PARSE); }
  catch (ParseError $e) { echo "FAIL\t$original\t", $e->getMessage(), ' line ', $e->getLine(), "\n"; }
  $t = token_get_all(file_get_contents($original));
  for ($i = 0, $n = count($t); $i < $n; $i++) {
    if (!is_array($t[$i]) || $t[$i][0] !== T_FUNCTION) continue;
    $j = $i + 1;
    while ($j < $n && (is_array($t[$j]) ? in_array($t[$j][0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT]) : $t[$j] === '&')) $j++;
    if ($j >= $n || !is_array($t[$j]) || $t[$j][0] === T_VARIABLE) continue;  // a closure
    $line = $t[$j][2];
    while ($j < $n && $t[$j] !== '(') $j++;
    $depth = 0; $names = [];
    for (; $j < $n; $j++) {
      if ($t[$j] === '(' || $t[$j] === '[') $depth++;
      elseif ($t[$j] === ')' || $t[$j] === ']') { if (--$depth === 0) break; }
      elseif ($depth === 1 && is_array($t[$j]) && $t[$j][0] === T_VARIABLE) $names[] = $t[$j][1];
    }
    echo "FN\t$original:$line\t", implode(',', $names), "\n";
  }
}
)PHP",
                                    "'" + (out / "list.txt").string() + "'");
  // PHP has already exited here, because pclose waits for it, so the list and the copies are no
  // longer needed.
  fs::remove_all(out);
  size_t compared = 0;
  std::istringstream rows(output);
  for (std::string row; std::getline(rows, row);) {
    std::vector<std::string> parts;
    std::istringstream fields(row);
    // A trailing empty field is not produced: a row for a function without parameters ends in a
    // tab and yields two parts, not three. The size check in the comparison below turns that into
    // an empty list.
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    if (parts.empty()) continue;
    if (parts[0] == "FAIL") {
      ADD_FAILURE() << "the commented file does not parse: " << row;
      continue;
    }
    if (parts[0] != "FN" || parts.size() < 2) continue;
    auto found = ours.find(parts[1]);
    if (found == ours.end()) continue;  // two declarations on one line, or one we do not parse
    EXPECT_EQ(found->second, parts.size() > 2 ? parts[2] : "") << parts[1];
    ++compared;
  }
  // More than nine tenths of our routines must have been matched: with 2,000 entries the bound is
  // 1,800, so 1,801 comparisons are needed.
  EXPECT_GT(compared, ours.size() * 9 / 10);
}

}  // namespace
