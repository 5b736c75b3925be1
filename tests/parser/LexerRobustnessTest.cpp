// The lexer ends on any input: random code units in every start state, truncated
// real files and every prefix of a few of them. Under the sanitizers this also
// checks that no input reads outside the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "LexerTestSupport.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using LS = Lexer::LexicalStates;

namespace {

// Lexes to the end and checks that it ends within a bound and that, from the usual
// start states, the tokens cover the text without gaps.
void LexToEnd(std::u16string_view text, LS start, LanguageFeatures features, const std::string& what) {
  Lexer lexer(text, nullptr, nullptr, features, nullptr, 0, start);
  size_t limit = text.size() * 4 + 16;
  size_t count = 0;
  int32_t covered = 0;
  for (;;) {
    Tokens t = lexer.GetNextToken();
    if (t == Tokens::END) break;
    ASSERT_EQ(lexer.TokenPosition().Start, covered) << what;
    covered = lexer.TokenPosition().End();
    ASSERT_LE(++count, limit) << "endless token loop: " << what;
  }
  ASSERT_EQ(lexer.GetNextToken(), Tokens::END) << what;
  if (start == LS::INITIAL || start == LS::ST_IN_SCRIPTING) {
    ASSERT_EQ(covered, static_cast<int32_t>(text.size())) << what;
  }
}

std::u16string ReadUtf16(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return Quillon::Platform::Utf8ToUtf16(ss.str());
}

}  // namespace

TEST(LexerRobustnessTest, RandomCodeUnitsInEveryState) {
  std::mt19937 rng(20240521);
  // Mostly the characters the rules care about, and now and then anything.
  const std::u16string alphabet = u"<?php=>-${}[]()\"'`\\/*#\n\r \t;:&|!.0123456789xXbBeE_aAzZEOT";
  for (int round = 0; round < 400; ++round) {
    std::u16string text(rng() % 200, u' ');
    for (auto& c : text)
      c = rng() % 8 == 0 ? static_cast<char16_t>(rng() % 0x10000) : alphabet[rng() % alphabet.size()];
    for (int state = 0; state <= static_cast<int>(LS::ST_AFTER_HALT_COMPILER); ++state) {
      LexToEnd(text, static_cast<LS>(state), LanguageFeatures::Php85Set,
               "round " + std::to_string(round) + " state " + std::to_string(state) + " text " + Narrow(text));
      if (HasFatalFailure()) return;
    }
    LexToEnd(text, LS::INITIAL, LanguageFeatures::ShortOpenTags, "short tags");
    if (HasFatalFailure()) return;
  }
}

TEST(LexerRobustnessTest, AClosingLabelWithoutHeredocIsAName) {
  // A scan never throws, whatever state the lexer was started in.
  Lexer lexer(u"EOT;", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, LS::ST_END_HEREDOC);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_STRING);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_SEMI);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::END);
}

TEST(LexerRobustnessTest, PrefixesAndTruncationsOfRealFiles) {
  const char* root = Quillon::Testing::kWordPressRoot;
  if (!fs::is_directory(root)) GTEST_SKIP() << root << " is not installed";
  std::vector<std::string> files;
  for (auto& e : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
    if (e.is_regular_file() && e.path().extension() == ".php") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  // Every prefix of a few files that hold heredocs, interpolations, comments and HTML.
  int chosen = 0;
  for (auto& f : files) {
    std::u16string text = ReadUtf16(f);
    if (text.size() < 1500 || text.size() > 6000) continue;
    bool interesting = text.find(u"<<<") != std::u16string::npos || (text.find(u"{$") != std::u16string::npos &&
                                                                       text.find(u"?>") != std::u16string::npos);
    if (!interesting) continue;
    for (size_t n = 0; n <= text.size(); ++n) {
      LexToEnd(std::u16string_view(text).substr(0, n), LS::INITIAL, LanguageFeatures::Php85Set, f);
      if (HasFatalFailure()) return;
    }
    if (++chosen == 3) break;
  }
  EXPECT_EQ(chosen, 3);

  // Every file cut at a few random places.
  std::mt19937 rng(7);
  for (auto& f : files) {
    std::u16string text = ReadUtf16(f);
    for (int k = 0; k < 3 && !text.empty(); ++k) {
      LexToEnd(std::u16string_view(text).substr(0, rng() % text.size()), LS::INITIAL, LanguageFeatures::Php85Set, f);
      if (HasFatalFailure()) return;
    }
  }
}
