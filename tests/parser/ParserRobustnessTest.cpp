// Hostile input: random token soups, every prefix of real files and deeply
// nested expressions parse without a crash or a hang, and bad input ends in a
// diagnostic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "ParserTestSupport.h"
#include "support/Corpus.h"

namespace ParserTesting {
namespace {

// Passing means that each soup returns from the parser. Errors by themselves are fine, and the one
// thing asserted is that a missing tree comes with at least one reported error.
TEST(ParserRobustnessTest, RandomTokenSoupsParseWithoutCrashing) {
  const char* vocabulary[] = {
      "$a", "$b", "f", "A\\B", "\\C", "1", "2.5", "'s'", "\"x $a y\"", "(", ")", "[", "]", "{", "}", ";", ",", "=",
      "+", "-", "*", "?", ":", "??", "->", "?->", "::", "=>", "&", "...", "|", "function", "fn", "class", "new",
      "static", "public", "private", "readonly", "abstract", "if", "else", "elseif", "endif", "while", "foreach",
      "as", "for", "switch", "case", "default", "match", "return", "yield", "use", "namespace", "const", "enum",
      "interface", "trait", "extends", "implements", "list", "array", "isset", "unset", "echo", "print", "#[", "?>",
      "<?php ", "<<<EOT\n  a\n  EOT\n", "`ls`", "try", "catch", "finally", "throw", "goto", "declare", "__halt_compiler",
  };
  // The seed is fixed, so a failing round comes back on the next run with the same standard
  // library. Reordering or extending the vocabulary changes the soups.
  std::mt19937 random(20261221);
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<size_t> pick(0, std::size(vocabulary) - 1);
  std::uniform_int_distribution<int> length(1, 120);
  for (int round = 0; round < 1500; ++round) {
    // Rounds 0, 3, 6 and so on carry their own open tag and pass false below; the others have none
    // and pass true. The two conditions must stay opposite.
    std::string code = round % 3 == 0 ? "<?php " : "";
    int n = length(random);
    for (int i = 0; i < n; ++i) {
      code += vocabulary[pick(random)];
      // The space keeps neighbours apart: "f" and "1" would otherwise fuse into the name f1.
      code += ' ';
    }
    auto p = ParsePhp(code, round % 3 != 0);
    // A tree or, when recovery gave up, an error that says why.
    if (!p->Root()) {
      EXPECT_FALSE(p->Errors.Reported.empty()) << code;
    }
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // An empty or unopened file inserts nothing and gives an empty string, so the caller checks for
  // existence first.
  s << in.rdbuf();
  return s.str();
}

TEST(ParserRobustnessTest, EveryPrefixOfRealFilesParses) {
  const char* files[] = {"/wp-includes/class-wp-role.php", "/wp-includes/class-wp-hook.php",
                         "/wp-admin/includes/class-wp-site-icon.php"};
  int tested = 0;
  for (const char* name : files) {
    const std::string file = std::string(Quillon::Testing::kWordPressRoot) + name;
    if (!std::filesystem::exists(file)) continue;
    // Converted before lexing, because the token positions used as cut lengths below count UTF-16
    // units, not bytes.
    std::u16string text = U16(ReadFile(file));
    // Cut at every token boundary.
    std::vector<int32_t> cuts;
    Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php84Set);
    for (Tokens t = lexer.GetNextToken(); t != Tokens::END; t = lexer.GetNextToken()) cuts.push_back(lexer.TokenPosition().End());
    // Each cut is parsed again from the start of the file, so the cost grows with tokens times
    // length.
    for (int32_t cut : cuts) {
      // Errors are expected in a cut file, so the sink is not checked.
      RecordingSink sink;
      auto unit = CodeSourceUnit::ParseCode(text.substr(0, static_cast<size_t>(cut)), u"p.php", nullptr, &sink);
      // The parser finishes what the cut left open: every prefix gives a tree.
      EXPECT_NE(unit->Ast(), nullptr) << file << " cut at " << cut;
    }
    ++tested;
  }
  if (tested == 0) GTEST_SKIP() << "WordPress sources not installed";
}

TEST(ParserRobustnessTest, DeepNestingGivesATreeOrADiagnosticWithoutOverflow) {
  const int depth = 10000;
  struct Case {
    std::string Code;
    bool Valid;
  };
  const Case cases[] = {
      {std::string(depth, '(') + "1" + std::string(depth, ')') + ";", true},
      {std::string(depth, '[') + std::string(depth, ']') + ";", true},
      {[&] {
         std::string s;
         for (int i = 0; i < depth; ++i) s += "array(";
         return s + std::string(depth, ')') + ";";
       }(),
       true},
      {[&] {
         // Addition groups to the left, so this flat text still gives a tree about 10000 levels
         // deep.
         std::string s = "$a";
         for (int i = 0; i < depth; ++i) s += " + $a";
         return s + ";";
       }(),
       true},
      {[&] {
         std::string s;
         for (int i = 0; i < depth; ++i) s += "if ($a) { ";
         return s + std::string(static_cast<size_t>(depth), '}');
       }(),
       true},
      {std::string(depth, '(') + "1;", false},
      {std::string(depth, '{') + "f();", false},
  };
  for (const auto& c : cases) {
    auto p = ParsePhp(c.Code);
    if (c.Valid) {
      // Only the first 40 characters are printed, as the texts run to tens of thousands.
      ASSERT_NE(p->Root(), nullptr) << c.Code.substr(0, 40);
      EXPECT_TRUE(p->Errors.Reported.empty()) << c.Code.substr(0, 40);
    } else {
      // The tree is not checked here: recovery may or may not yield one, but silence fails.
      EXPECT_FALSE(p->Errors.Reported.empty()) << c.Code.substr(0, 40);
    }
  }
}

}  // namespace
}  // namespace ParserTesting
