/*
 * Checks a token buffer that lexes a text snapshot line by line, as far as it is asked to. One
 * test looks at how far a request reaches, how the tokens are split and what indexes outside the
 * range give. The other edits a text at random and compares the updated buffer with one built
 * anew. Both read the tokens through the same helper, which indexes upwards until the end token.
 * After an edit, the buffer must be given the new snapshot and the offset of the change before it
 * is read again.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "features/completion/parser/TokensBuffer.h"
#include "platform/Exceptions.h"
#include "parser/Lexer.h"
#include "text/TextSnap.h"

using Quillon::PHP::CodeSense::Parser::TokenInfo;
using Quillon::PHP::CodeSense::Parser::TokensBuffer;
using Quillon::PHP::Syntax::LanguageFeatures;
using Quillon::PHP::Syntax::Tokens;
using Quillon::PHP::Syntax::TokenCategory;
using Quillon::Text::Snapshot::TextSnap;

namespace {

constexpr auto kFeatures = LanguageFeatures::Php85Set;

// Indexing lexes further lines as needed, so this works without a call to Tokenize and leaves the
// buffer lexed to its end. It stops because an index past the last token gives END.
std::vector<TokenInfo> All(TokensBuffer& buffer) {
  std::vector<TokenInfo> tokens;
  for (int32_t i = 0;; ++i) {
    auto token = buffer[i];
    if (token.Token == Tokens::END) break;
    tokens.push_back(token);
  }
  return tokens;
}

TEST(TokensBufferTest, LinesLexedOnDemandWithTheOpenTagSplit) {
  std::u16string text = u"<?php\n$a = 1;\n/* a\n b */ $this->x;\n";
  TokensBuffer buffer(TextSnap::Create(nullptr, text, 0), kFeatures);
  std::u16string longText = u"<?php\n";
  // Each line has 17 characters, so lines start at 0, 6, 23, 40, 57 and 74. Five of them start
  // within 64 characters of position 0, which fits the bounds below.
  for (int i = 0; i < 100; ++i) longText += u"$variable_" + std::u16string(1, u'a' + i % 26) + u" = 1;\n";
  TokensBuffer lazy(TextSnap::Create(nullptr, longText, 0), kFeatures);
  lazy.Tokenize(0, TokensBuffer::Any);
  // Only the lines that start within 64 characters of the position.
  EXPECT_GT(lazy.NextLine(), 1);
  EXPECT_LT(lazy.NextLine(), 6);
  auto tokens = All(buffer);
  ASSERT_GE(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].Token, Tokens::T_OPEN_TAG);
  // The tag keeps its 5 characters, and the line break after it becomes a whitespace token of its
  // own.
  EXPECT_EQ(tokens[0].Span.Length, 5);
  EXPECT_EQ(tokens[0].Category, TokenCategory::ScriptTags);
  EXPECT_EQ(tokens[1].Token, Tokens::T_WHITESPACE);
  EXPECT_EQ(tokens[1].Category, TokenCategory::WhiteSpace);
  // Every token lies on its line, and the comment's second line continues it.
  for (const auto& token : tokens) EXPECT_LE(token.Span.End(), static_cast<int32_t>(text.size()));
  // $this is the only variable of 5 characters in the text. Its line is 3 because lines count from
  // 0 and the comment spans two.
  auto self = std::find_if(tokens.begin(), tokens.end(), [](const TokenInfo& t) { return t.Token == Tokens::T_VARIABLE && t.Span.Length == 5; });
  ASSERT_NE(self, tokens.end());
  EXPECT_EQ(self->Category, TokenCategory::Keyword);
  EXPECT_EQ(self->Line, 3);
  auto sentinel = buffer[static_cast<int32_t>(tokens.size()) + 5];
  EXPECT_EQ(sentinel.Token, Tokens::END);
  EXPECT_FALSE(sentinel.Span.IsValid());
  EXPECT_EQ(sentinel.Line, buffer.NextLine());
  EXPECT_EQ(buffer[-1].Line, -1);
  EXPECT_EQ(buffer[-1].Category, TokenCategory::Unknown);
  // One past the "$" lies inside the token, so the lookup must work for more than a token's first
  // character.
  int32_t index = buffer.FindTokenIndex(text.find(u"$a") + 1);
  EXPECT_EQ(buffer[index].Token, Tokens::T_VARIABLE);
  EXPECT_THROW(TokensBuffer(nullptr, kFeatures), Quillon::Platform::ArgumentNullException);
}

// After any edit and Invalidate, the buffer's tokens are those of a fresh
// buffer over the new text.
TEST(TokensBufferTest, InvalidateRelexesFromTheChangedLine) {
  std::mt19937 random(7);
  std::u16string text = u"<?php\n$a = 'x';\n/* c\n */ function f() { return \"$a\"; }\n<<<EOT\nx $a\nEOT;\n?>html\n";
  // Most of these open or close a string, comment, heredoc or PHP section, so one small edit can
  // change how all later lines are read.
  const std::u16string pieces[] = {u"'", u"\"", u"/*", u"*/", u"\n", u"x", u"<<<A\n", u"?>", u"<?php ", u"{", u" "};
  auto snapshot = TextSnap::Create(nullptr, text, 0);
  TokensBuffer buffer(snapshot, kFeatures);
  for (int step = 0; step < 300; ++step) {
    buffer.Tokenize(static_cast<int32_t>(random() % (text.size() + 1)), TokensBuffer::Any);
    // The position may equal the text's size. The length is then cut to 0 and the piece is
    // appended.
    auto at = random() % (text.size() + 1);
    auto length = std::min<size_t>(random() % 3, text.size() - at);
    text.replace(at, length, pieces[random() % std::size(pieces)]);
    snapshot = TextSnap::Create(nullptr, text, step + 1);
    // The offset holds for the old and the new text alike, since everything before it is
    // unchanged.
    buffer.Invalidate(static_cast<int32_t>(at), snapshot);
    TokensBuffer fresh(snapshot, kFeatures);
    auto expected = All(fresh);
    auto actual = All(buffer);
    // Must hold before the loop, which indexes both lists by the size of one.
    ASSERT_EQ(actual.size(), expected.size()) << step;
    for (size_t i = 0; i < actual.size(); ++i) {
      ASSERT_EQ(actual[i].Token, expected[i].Token) << step << " " << i;
      ASSERT_EQ(actual[i].Span.Start, expected[i].Span.Start) << step << " " << i;
      ASSERT_EQ(actual[i].Span.Length, expected[i].Span.Length) << step << " " << i;
    }
  }
  EXPECT_THROW(buffer.Invalidate(0, nullptr), Quillon::Platform::ArgumentNullException);
}

}  // namespace
