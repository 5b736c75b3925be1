// Broken real code against PHP's own parser. The test breaks a deterministic
// sample of WordPress files with one small edit each (a token deleted,
// doubled, swapped with its neighbour or replaced by another token of the same
// file), has PHP parse every broken file in one process, and parses them
// itself. Wherever PHP reports a parse error we must report at least one
// error; wherever PHP's parser accepts the edited file we must not report a
// syntax error; every file must give a tree. Every disagreement is listed
// with the file, the edit and both positions.
//
// PHP is asked through token_get_all(..., TOKEN_PARSE), which runs its parser
// on the text without compiling it: the errors of its later compile stage
// (redeclarations, write contexts) are not syntax errors and are not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "ParserTestSupport.h"
#include "support/Corpus.h"

namespace ParserTesting {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses each listed file with PHP's parser and prints one line per file:
// "A <index>" when accepted, "R <index> <line> <message>" when rejected.
constexpr const char* LintScript = R"PHP(<?php
if (!function_exists('token_get_all')) { echo "NO-TOKENIZER\n"; exit(0); }
$files = file($argv[1], FILE_IGNORE_NEW_LINES);
foreach ($files as $i => $f) {
    try {
        token_get_all(file_get_contents($f), TOKEN_PARSE);
        echo "A $i\n";
    } catch (CompileError $e) {
        echo "R $i ", $e->getLine(), " ", strtr($e->getMessage(), "\n", " "), "\n";
    }
}
)PHP";

struct PhpVerdict {
  bool Known = false;
  bool Rejected = false;
  int Line = 0;
  std::string Message;
};

// PHP's verdicts for the files, in order; empty when PHP cannot be run.
std::vector<PhpVerdict> PhpParse(const std::vector<std::string>& files, const fs::path& work) {
  fs::path script = work / "lint.php";
  fs::path list = work / "files.txt";
  std::ofstream(script, std::ios::binary) << LintScript;
  {
    std::ofstream out(list, std::ios::binary);
    for (const auto& f : files) out << f << '\n';
  }
  std::string command = "php -d display_errors=stderr -d error_reporting=0 '" + script.string() + "' '" +
                        list.string() + "' 2>/dev/null";
  std::vector<PhpVerdict> verdicts(files.size());
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[8192];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  pclose(pipe);
  if (output.find("NO-TOKENIZER") != std::string::npos) return {};
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    char kind = 0;
    size_t index = 0;
    fields >> kind >> index;
    if (!fields || index >= verdicts.size()) continue;
    PhpVerdict& v = verdicts[index];
    v.Known = true;
    if (kind == 'R') {
      v.Rejected = true;
      fields >> v.Line;
      std::getline(fields, v.Message);
    }
  }
  return verdicts;
}

bool HavePhp() { return std::system("php -v >/dev/null 2>&1") == 0; }

std::vector<std::string> WordPressFiles() {
  std::vector<std::string> files;
  const fs::path root = Quillon::Testing::kWordPressRoot;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(
           root, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file() && entry.path().extension() == ".php") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Broken {
  std::string Origin;  // the WordPress file
  std::string Edit;    // what was done, at which line
  std::u16string Text;
};

int LineOf(std::u16string_view text, int32_t offset) {
  int line = 1;
  for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); ++i) line += text[static_cast<size_t>(i)] == u'\n';
  return line;
}

// Four edits of one file at random tokens: delete, double, swap with the next
// token, replace by another token of the file.
void BreakFile(const std::string& path, std::mt19937& random, std::vector<Broken>& out) {
  std::u16string text = U16(ReadFile(path));
  std::vector<Span> tokens;
  Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php84Set);
  for (Tokens t = lexer.GetNextToken(); t != Tokens::END; t = lexer.GetNextToken()) {
    if (t != Tokens::T_WHITESPACE && t != Tokens::T_COMMENT && t != Tokens::T_DOC_COMMENT &&
        t != Tokens::T_INLINE_HTML && t != Tokens::T_OPEN_TAG && t != Tokens::T_OPEN_TAG_WITH_ECHO &&
        t != Tokens::T_CLOSE_TAG) {
      tokens.push_back(lexer.TokenPosition());
    }
  }
  if (tokens.size() < 20) return;
  std::uniform_int_distribution<size_t> pick(0, tokens.size() - 2);
  auto piece = [&](Span s) { return text.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length)); };
  auto at = [&](Span s) { return " at line " + std::to_string(LineOf(text, s.Start)) + " '" + U8(piece(s)) + "'"; };
  {
    Span t = tokens[pick(random)];
    out.push_back({path, "deleted" + at(t),
                   text.substr(0, static_cast<size_t>(t.Start)) + text.substr(static_cast<size_t>(t.End()))});
  }
  {
    Span t = tokens[pick(random)];
    out.push_back({path, "doubled" + at(t),
                   text.substr(0, static_cast<size_t>(t.End())) + u" " + text.substr(static_cast<size_t>(t.Start))});
  }
  {
    size_t i = pick(random);
    Span a = tokens[i], b = tokens[i + 1];
    std::u16string swapped = text.substr(0, static_cast<size_t>(a.Start)) + piece(b) +
                             text.substr(static_cast<size_t>(a.End()), static_cast<size_t>(b.Start - a.End())) +
                             piece(a) + text.substr(static_cast<size_t>(b.End()));
    out.push_back({path, "swapped with the next token" + at(a), std::move(swapped)});
  }
  {
    Span t = tokens[pick(random)], other = tokens[pick(random)];
    out.push_back({path, "replaced by '" + U8(piece(other)) + "'" + at(t),
                   text.substr(0, static_cast<size_t>(t.Start)) + piece(other) + text.substr(static_cast<size_t>(t.End()))});
  }
}

struct OurVerdict {
  int Errors = 0;        // error severity and above
  int SyntaxErrors = 0;  // the grammar's own
  Span First = Span::Invalid();
  std::string FirstMessage;
  bool Tree = false;  // an editor needs one while the user types
};

// At the oracle's language level. Our first error still comes later than
// PHP's where the newer grammar takes a construct that 8.2 does not (a "{"
// after a parameter opens a hook list), and earlier where 8.2's grammar still
// takes the curly offset "$a{0}" that only its compiler rejects.
OurVerdict ParseWithUs(const std::u16string& text) {
  RecordingSink sink;
  auto unit = CodeSourceUnit::ParseCode(text, u"broken.php", nullptr, &sink, LanguageFeatures::Php82Set);
  OurVerdict v;
  v.Tree = unit->Ast() != nullptr;
  for (const auto& e : sink.Reported) {
    bool syntax = e.Id == Errors::FatalErrors::SyntaxError.Id;
    v.SyntaxErrors += syntax;
    if (e.Id == Errors::Warnings::TooBigIntegerConversion.Id || e.Id == Errors::Warnings::TooBigDouble.Id ||
        e.Id == Errors::Warnings::AssignNewAsRefIsDeprecated.Id) {
      continue;
    }
    if (v.Errors++ == 0) {
      v.First = e.Position;
      v.FirstMessage = e.Args.empty() ? std::to_string(e.Id) : U8(e.Args[0]);
    }
  }
  return v;
}

template <class F>
void ForEachParallel(size_t count, F work) {
  std::atomic<size_t> next{0};
  std::vector<std::jthread> threads;
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  }
}

TEST(ParserErrorFilesTest, BrokenWordPressFilesAgreeWithPhp) {
  std::vector<std::string> all = WordPressFiles();
  if (all.empty() || !HavePhp()) GTEST_SKIP() << "php-cli or the WordPress sources are not installed";
  // Every third file, with its own random stream so that the sample and the
  // edits stay the same from run to run.
  std::vector<Broken> broken;
  for (size_t i = 0; i < all.size(); i += 3) {
    std::mt19937 random(static_cast<uint32_t>(i) * 2654435761u + 17u);
    BreakFile(all[i], random, broken);
  }
  ASSERT_GT(broken.size(), 200u);

  fs::path work = fs::temp_directory_path() / ("parser-error-files-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<std::string> paths;
  for (size_t i = 0; i < broken.size(); ++i) {
    fs::path p = work / (std::to_string(i) + ".php");
    std::ofstream(p, std::ios::binary) << U8(broken[i].Text);
    paths.push_back(p.string());
  }
  std::vector<PhpVerdict> php = PhpParse(paths, work);
  fs::remove_all(work);
  if (php.empty()) GTEST_SKIP() << "php-cli has no tokenizer extension";

  std::vector<OurVerdict> ours(broken.size());
  ForEachParallel(broken.size(), [&](size_t i) { ours[i] = ParseWithUs(broken[i].Text); });

  std::vector<std::string> missed, extra, noTree;
  size_t rejectedByPhp = 0, sameLine = 0;
  for (size_t i = 0; i < broken.size(); ++i) {
    ASSERT_TRUE(php[i].Known) << "PHP gave no verdict for " << broken[i].Origin << " " << broken[i].Edit;
    const OurVerdict& v = ours[i];
    std::string where = broken[i].Origin + " (" + broken[i].Edit + ")";
    if (!v.Tree) noTree.push_back(where + ": no tree");
    if (php[i].Rejected) {
      ++rejectedByPhp;
      if (v.Errors == 0) {
        missed.push_back(where + ": PHP reports line " + std::to_string(php[i].Line) + " \"" + php[i].Message +
                         "\", we report nothing");
      } else if (LineOf(broken[i].Text, v.First.Start) == php[i].Line) {
        ++sameLine;
      }
    } else if (v.SyntaxErrors > 0) {
      extra.push_back(where + ": PHP accepts, we report \"" + v.FirstMessage + "\" at line " +
                      std::to_string(LineOf(broken[i].Text, v.First.Start)));
    }
  }
  for (const auto& d : missed) ADD_FAILURE() << d;
  for (const auto& d : extra) ADD_FAILURE() << d;
  for (const auto& d : noTree) ADD_FAILURE() << d;
  // Most edits must break the file, or the sample tests little.
  EXPECT_GT(rejectedByPhp, broken.size() / 2);
  std::cout << broken.size() << " edited files, " << rejectedByPhp << " rejected by PHP, " << sameLine
            << " of them with our first error on PHP's line\n";
}

}  // namespace
}  // namespace ParserTesting
