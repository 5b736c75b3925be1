// The unused-import analysis: which statements and items it reports, and,
// against PHP's tokenizer on fixtures of every use form and on WordPress,
// that nothing it reports is named anywhere else in the file and that
// removing what it reports whole leaves a file PHP accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "PhpAgreement.h"
#include "ValidationTestSupport.h"
#include "analysis/validation/UnusedAliasAnalysis.h"
#include "platform/Utf.h"

namespace Quillon::Testing {
namespace {

// Keeps the parsed unit next to the results because a span is only a position and a length: its
// text can be read only through the unit it was measured in. Unused[i] is the text of Spans[i].
struct Analysed {
  Validated Parsed;
  std::vector<std::string> Unused;  // the reported spans' texts
  std::vector<PHP::Text::Span> Spans;
};

// Parses and validates the code as PHP 8.5, then runs a fresh alias analysis over the tree, so
// nothing carries over from one call to the next. If the parse gives no tree, the walk is left out
// and the result is what an analysis that visited nothing returns.
Analysed Analyse(const std::string& code) {
  Analysed a{Validate(8, 5, code), {}, {}};
  V::UnusedAliasAnalysis analysis;
  if (a.Parsed.Unit->Ast()) analysis.VisitGlobalCode(*a.Parsed.Unit->Ast());
  a.Spans = analysis.Result();
  for (const auto& span : a.Spans) a.Unused.push_back(a.Parsed.Text(span));
  return a;
}

using Texts = std::vector<std::string>;

// A statement with no used name is reported as one span, from "use" to the semicolon, and a partly
// used one gives a span per unused item. So "use A\X, A\Y; echo 1;" yields the whole statement,
// while "use A\X, A\Y, A\Z; new Y;" yields A\X and A\Z. In a group the item's text lacks the
// prefix: "Y", not "A\Y".
TEST(UnusedAliasTest, ReportsStatementsAndItems) {
  struct Row {
    std::string code;
    Texts unused;
  } rows[] = {
      {"<?php use A\\X, A\\Y, A\\Z; new Y;", {"A\\X", "A\\Z"}},
      {"<?php use A\\X, A\\Y; echo 1;", {"use A\\X, A\\Y;"}},
      {"<?php use A\\{X, Y}; X::f();", {"Y"}},
      {"<?php use A\\{X, Y as Q}; new Q;", {"X"}},
      {"<?php echo 1;", {}},
      // Doc comments: a type of a tag, an annotation, a generic argument, a
      // reference, a name with digits.
      {"<?php use A\\X; /** @param X $x */ function f($x) {}", {}},
      {"<?php use A\\Route; /** @Route(\"/\") */ function f() {}", {}},
      {"<?php use A\\X; /** @var array<int, X> */ $a = [];", {}},
      {"<?php use A\\X; /** @see X */ function f() {}", {}},
      {"<?php use A\\Log10; /** @return Log10 */ function f() {}", {}},
      {"<?php use A\\X; class C { /** @param X $x */ function m($x) {} }", {}},
      {"<?php use A\\X; /** @param int-mask<1, 2> $a @return 'X' */ function f($a) {}", {"use A\\X;"}},
      // Every place of a class name in code.
      {"<?php use A\\B; new B\\C;", {}},
      {"<?php use A\\X; #[X] function f() {}", {}},
      {"<?php use A\\X; try {} catch (X $e) {}", {}},
      {"<?php use A\\X; $b = $a instanceof X;", {}},
      {"<?php use A\\X; echo X::class, X::C;", {}},
      {"<?php use A\\X, A\\I, A\\T; class C extends X implements I { use T; }", {}},
      {"<?php use A\\X; function f(X $a): ?X {}", {}},
      {"<?php use A\\X; $f = fn(int $a = X::D) => 1;", {}},
      // Functions and constants by kind; letter case does not matter for
      // functions.
      {"<?php use A\\F; use function A\\f; F();", {"use A\\F;"}},
      {"<?php use function A\\strlen; STRLEN($s);", {}},
      {"<?php use const A\\X; echo X;", {}},
      {"<?php use const A\\X; echo new X;", {"use const A\\X;"}},
      {"<?php use function A\\g; $o->g(); A::g();", {"use function A\\g;"}},
      // A string is no use.
      {"<?php use A\\X; $s = 'X'; $t = \"X\";", {"use A\\X;"}},
      // Several namespaces: every statement of the name is marked.
      {"<?php namespace N1; use A\\X; namespace N2; use A\\X; new X;", {}},
      {"<?php namespace N1 { use A\\X; } namespace N2 { use A\\Y; new Y; }", {"use A\\X;"}},
  };
  // Whole lists are compared, so a wrong order, a duplicate or an extra span fails the row too.
  for (const auto& row : rows) EXPECT_EQ(Analyse(row.code).Unused, row.unused) << row.code;
}

TEST(UnusedAliasTest, DepthLimitLeavesTheResultEmpty) {
  // The + operator groups to the left, so each " + 1" puts the tree one level deeper, and 1100 of
  // them pass the limit.
  std::string deep = "<?php use A\\X, A\\Y; $a = 1";
  for (int i = 0; i < 1100; ++i) deep += " + 1";
  EXPECT_TRUE(Analyse(deep + " + new X;").Unused.empty());
  // Nothing here names X or Y, and still nothing is reported: a walk that was cut short may have
  // missed a use, so it must not call any import unused.
  EXPECT_TRUE(Analyse(deep + ";").Unused.empty());
  // Below the limit the walk is whole.
  EXPECT_EQ(Analyse("<?php use A\\X, A\\Y; $a = 1 + 1 + new X;").Unused, Texts{"A\\Y"});
}

// For each file: "F <path>", then "N <name>" for the first part (lower case)
// of every name token outside the file's import statements, and "D <word>"
// for every word of its doc comments.
std::string PhpNamesAndDocWords(const std::vector<std::string>& files) {
  // The stack holds one flag per open brace, true for a class body. It tells an import from a
  // "use" that takes in a trait; a "use" right after ")" is a closure's capture list. Skipping an
  // import up to its semicolon also keeps a group's braces off the stack. The openers "{$" and
  // "${" inside strings are pushed as well, since a plain "}" closes them. Only the first part of
  // a name can refer to an alias: "Sub\Thing" is printed as "N sub".
  return RunPhpScript(FindPhp(),
                      "<?php\n"
                      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
                      "  echo \"F $f\\n\";\n"
                      "  $toks = token_get_all(file_get_contents($f));\n"
                      "  $stack = []; $nextClass = false; $prev = null; $skip = false;\n"
                      "  $names = [T_STRING, T_NAME_QUALIFIED, T_NAME_FULLY_QUALIFIED, T_NAME_RELATIVE];\n"
                      "  foreach ($toks as $t) {\n"
                      "    $id = is_array($t) ? $t[0] : $t; $text = is_array($t) ? $t[1] : $t;\n"
                      "    if ($id === T_DOC_COMMENT) {\n"
                      "      preg_match_all('/[A-Za-z_][A-Za-z0-9_]*/', $text, $m);\n"
                      "      foreach ($m[0] as $w) echo 'D ', strtolower($w), \"\\n\";\n"
                      "    }\n"
                      "    if (in_array($id, [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT])) continue;\n"
                      "    if ($skip) { if ($id === ';') $skip = false; $prev = $id; continue; }\n"
                      "    if (in_array($id, [T_CLASS, T_TRAIT, T_INTERFACE, T_ENUM]) && $prev !== T_DOUBLE_COLON) $nextClass = true;\n"
                      "    if ($id === T_FUNCTION || $id === T_FN) $nextClass = false;\n"
                      "    if ($id === '{' || $id === T_CURLY_OPEN || $id === T_DOLLAR_OPEN_CURLY_BRACES) { $stack[] = $nextClass; $nextClass = false; }\n"
                      "    if ($id === '}') array_pop($stack);\n"
                      "    if ($id === T_USE && !in_array(true, $stack, true) && $prev !== ')') { $skip = true; $prev = $id; continue; }\n"
                      "    if (in_array($id, $names)) echo 'N ', strtolower(explode('\\\\', ltrim($text, '\\\\'))[0]), \"\\n\";\n"
                      "    $prev = $id;\n"
                      "  }\n"
                      "}\n",
                      files);
}

// Fixtures of every use form, each with something unused.
const std::vector<std::string>& Fixtures() {
  static const std::vector<std::string> fixtures{
      "<?php\nnamespace App;\nuse Lib\\Alpha;\nuse Lib\\Beta, Lib\\Gamma;\nnew Beta();\n",
      "<?php\nnamespace App;\nuse Lib\\{Alpha, Beta as B, Gamma};\n/** @param B $b */\nfunction f($b) { return new Gamma; }\n",
      "<?php\nnamespace App;\nuse function Lib\\helper;\nuse function Lib\\other;\nuse const Lib\\LIMIT;\nhelper(LIMIT);\n",
      "<?php\nnamespace App;\nuse Lib\\Route;\nuse Lib\\Unused;\n/** @Route(\"/\") */\nclass C { use \\Lib\\T; }\n$s = 'Unused';\n",
      "<?php\nuse Lib\\Alpha;\nuse Lib\\Beta;\n$f = function () use ($x) { return new Alpha; };\n",
      "<?php\nnamespace A { use Lib\\X; use Lib\\Y; new Y; }\nnamespace B { use Lib\\Z; }\n",
      "<?php\nnamespace App;\nuse Lib\\Sub;\nuse Lib\\Lonely as L2;\nnew Sub\\Thing; /** @return int-mask<1, 2> */ function g() {}\n",
  };
  return fixtures;
}

// The check goes one way: a reported alias must not be named in the file. An unused import that
// the analysis misses is not noticed here, except through the count of reports at the end.
TEST(UnusedAliasTest, AgreesWithPhpsTokenizer) {
  if (FindPhp().empty()) GTEST_SKIP() << "php is not installed";
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("quillon-unused-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::string> files;
  for (size_t i = 0; i < Fixtures().size(); ++i) {
    files.push_back((dir / ("f" + std::to_string(i) + ".php")).string());
    // The stream is a temporary, so the file is closed at the end of this statement, before PHP or
    // ReadBytes opens it.
    std::ofstream(files.back(), std::ios::binary) << Fixtures()[i];
  }
  int wordPressFiles = 0;
  for (const auto& path : WordPressFiles()) {
    const std::string text = ReadBytes(path);
    // A quick text filter: files without both a "use" and a "namespace" at the start of a line are
    // left out.
    if (text.find("\nuse ") != std::string::npos && text.find("\nnamespace ") != std::string::npos) {
      files.push_back(path);
      ++wordPressFiles;
    }
  }
  std::map<std::string, std::pair<std::set<std::string>, std::set<std::string>>> seen;  // names, doc words
  {
    std::istringstream in(PhpNamesAndDocWords(files));
    std::string kind, value, file;
    // Pairs are split at white space, so the paths must not contain any. An F line names the file
    // that the N and D lines after it belong to.
    while (in >> kind >> value) {
      if (kind == "F") file = value;
      else if (kind == "N") seen[file].first.insert(value);
      else seen[file].second.insert(value);
    }
  }
  int reported = 0;
  std::vector<std::string> edited;
  for (const auto& path : files) {
    const std::string text = ReadBytes(path);
    Analysed a = Analyse(text);
    std::string removed = Platform::Utf16ToUtf8(a.Parsed.Unit->Code());
    // Spans count UTF-16 units, so text is cut from the UTF-16 code and turned into UTF-8 only
    // afterwards. Cutting the UTF-8 bytes would go wrong after the first character outside ASCII.
    std::u16string code = a.Parsed.Unit->Code();
    // Going from the last span to the first keeps the offsets of the earlier ones valid while text
    // is erased; this relies on the result being in source order.
    for (auto it = a.Spans.rbegin(); it != a.Spans.rend(); ++it) {
      const std::string unused = a.Parsed.Text(*it);
      ++reported;
      // The aliases the span imports: the last part of each name, or its "as" name.
      std::istringstream words(unused);
      std::string last;
      // For "use Lib\Lonely as L2;" both "lonely" and "l2" are looked up, which is stricter than
      // the alias alone needs. In a group, "Lib\{Alpha," loses its comma and is cut after the
      // brace, leaving "alpha".
      for (std::string w; words >> w;) {
        while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == '}')) w.pop_back();
        if (w.empty() || w == "use" || w == "function" || w == "const" || w == "as") continue;
        last = w.substr(w.find_last_of("\\{") == std::string::npos ? 0 : w.find_last_of("\\{") + 1);
        std::string lower;
        // The cast is needed because tolower is undefined for negative values, which bytes above
        // 127 have where char is signed.
        for (char c : last) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A word that ends in a backslash or an opening brace leaves no name to look up.
        if (lower.empty()) continue;
        EXPECT_FALSE(seen[path].first.contains(lower)) << path << ": " << unused << " is named as " << lower;
        EXPECT_FALSE(seen[path].second.contains(lower)) << path << ": " << unused << " is in a doc comment";
      }
      // Only whole statements are taken out. Erasing the item A\X from "use A\X, A\Y;" would leave
      // "use , A\Y;", which PHP rejects.
      if (unused.starts_with("use "))
        code.erase(static_cast<size_t>(it->Start), static_cast<size_t>(it->Length));
    }
    edited.push_back(Platform::Utf16ToUtf8(code));
  }
  const auto verdicts = AskPhp(edited);
  // The verdicts are read by the index of their file, so the two lists must have the same length
  // before the loop.
  ASSERT_EQ(verdicts.size(), edited.size());
  for (size_t i = 0; i < edited.size(); ++i) EXPECT_TRUE(verdicts[i].Passed) << files[i] << "\n" << verdicts[i].Output;
  // Guards against an analysis that reports nothing, which would pass the checks above without
  // testing anything.
  EXPECT_GE(reported, static_cast<int>(Fixtures().size()));
  std::printf("unused imports: %zu fixtures, %d WordPress files, %d spans reported\n", Fixtures().size(),
              wordPressFiles, reported);
  std::error_code ec;
  // With an error code this call does not throw, so a failed clean-up does not fail the test.
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace Quillon::Testing
