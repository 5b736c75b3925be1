/*
 * Checks the two layers that turn type text into tokens. TypeNameLexer reads forward one token at
 * a time, and the tables compare its output as a printed list. CompoundLexer buffers the tokens it
 * has read and addresses them by a state index, so a parser can look ahead, go back and read again
 * without lexing twice. Both are also tested at the end of the text and at a character that forms
 * no token, which the two layers report differently.
 */
#include "phpdoc/parser/TypeNameLexer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

// "Kind 'text'" per token, then "END" when the text was read to its end, or "STOP@n" when
// the lexer could form no token at position n.
std::string Lex(const std::u16string& text) {
  TypeNameLexer lexer(text);
  std::string out;
  while (lexer.MoveNext()) {
    out += ToString(lexer.Token());
    out += " '" + Utf16ToUtf8(lexer.GetTokenValue(lexer.TokenSpan())) + "' ";
  }
  // MoveNext() returns false both at the end and at an unreadable character, so the position
  // decides which one it was.
  if (lexer.Position() >= static_cast<int32_t>(text.size())) return out + "END";
  return out + "STOP@" + std::to_string(lexer.Position());
}

struct LexCase {
  const char* text;
  const char* tokens;
};

TEST(TypeNameLexerTest, Tokens) {
  const LexCase cases[] = {
      {"int | string", "Identifier 'int' Whitespace ' ' PIPE '|' Whitespace ' ' Identifier 'string' END"},
      {"int|string", "Identifier 'int' PIPE '|' Identifier 'string' END"},
      {"Foo::BAR", "Identifier 'Foo' DoubleColon '::' Identifier 'BAR' END"},
      {"a:b", "Identifier 'a' COLON ':' Identifier 'b' END"},
      {":::", "DoubleColon '::' COLON ':' END"},
      {"non-empty-string \\Foo\\Bar @template Foo\\",
       "Identifier 'non-empty-string' Whitespace ' ' Identifier '\\Foo\\Bar' Whitespace ' ' Identifier '@template' Whitespace ' ' "
       "Identifier 'Foo\\' END"},
      {"-1", "STOP@0"},
      {"1.5", "NumberLiteral '1.5' END"},
      {"1.", "NumberLiteral '1' STOP@1"},
      {"0x1F", "NumberLiteral '0' Identifier 'x1F' END"},
      {"1\xd9\xa3", "NumberLiteral '1\xd9\xa3' END"},  // an Arabic-Indic digit continues the number
      {"'it\\'s'|'a\\\\'", "StringLiteral ''it\\'s'' PIPE '|' StringLiteral ''a\\\\'' END"},
      {"\"x\\\"y\"", "StringLiteral '\"x\\\"y\"' END"},
      {"'abc", "STOP@0"},
      {"...", "ELLIPSIS '...' END"},
      {"..", "STOP@0"},
      {"a// note\nb", "Identifier 'a' Comment '// note' DocCommentNewLine '\n' Identifier 'b' END"},
      {"/", "STOP@0"},
      {"{\r\n     * a}", "LBRACE '{' DocCommentNewLine '\r\n     * ' Identifier 'a' RBRACE '}' END"},
      {"\n\n", "DocCommentNewLine '\n' DocCommentNewLine '\n' END"},
      {"|&,:?(){}[]<>=$*!", "PIPE '|' AMP '&' COMMA ',' COLON ':' QUESTION '?' LPAREN '(' RPAREN ')' LBRACE '{' RBRACE '}' "
                            "LBRACKET '[' RBRACKET ']' LT '<' GT '>' EQ '=' DOLLAR '$' ASTERISK '*' EXCLAMATION '!' END"},
      {"int#x", "Identifier 'int' STOP@3"},
      {"caf\xc3\xa9", "Identifier 'caf' STOP@3"},
  };
  // The longest token wins, so ":::" is "::" and then ":". A hyphen is fine inside an identifier
  // but starts nothing, so "-1" stops at 0, and "1." stops at its dot. A line break takes the
  // following blanks and star with it as one token. Positions count UTF-16 units: the accented
  // letter after "caf" is one unit, at 3.
  for (const auto& c : cases) EXPECT_EQ(Lex(Utf8ToUtf16(c.text)), c.tokens) << c.text;
}

TEST(TypeNameLexerTest, EndOfInputReportsEofAtTheEndOnEveryCall) {
  std::u16string text = u"ab";
  TypeNameLexer lexer(text);
  ASSERT_TRUE(lexer.MoveNext());
  // The second pass shows that calling again after the end neither moves the position nor changes
  // the token.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(lexer.MoveNext());
    EXPECT_EQ(lexer.Token(), TypeNameToken::Eof);
    EXPECT_EQ(lexer.TokenSpan(), Text::Span(2, 0));
  }
  // The span ends at 3 while the text has 2 characters, so it must be refused rather than cut
  // short.
  EXPECT_THROW(lexer.GetTokenValue(Text::Span(1, 2)), Platform::ArgumentOutOfRangeException);
}

TEST(TypeNameLexerTest, FailedTokenKeepsPreviousToken) {
  std::u16string text = u"a %";
  TypeNameLexer lexer(text);
  ASSERT_TRUE(lexer.MoveNext());
  ASSERT_TRUE(lexer.MoveNext());
  EXPECT_FALSE(lexer.MoveNext());
  // Unlike at the end of the text, the token does not become Eof: the blank read last stays
  // current, and the position stays on the "%".
  EXPECT_EQ(lexer.Token(), TypeNameToken::Whitespace);
  EXPECT_EQ(lexer.TokenSpan(), Text::Span(1, 1));
  EXPECT_EQ(lexer.Position(), 2);
}

TEST(CompoundLexerTest, BacktrackingReusesBufferedTokens) {
  std::u16string text = u"int|string";
  CompoundLexer lexer(text);
  // State -1 means before the first token, where the current token is an empty one.
  EXPECT_EQ(lexer.State(), -1);
  EXPECT_EQ(lexer.Current(), TypeNameTokenRef{});

  // Looking ahead puts one token in the buffer, so the count grows while the state stays in place.
  EXPECT_EQ(lexer.Lookup(), TypeNameToken::Identifier);
  EXPECT_EQ(lexer.State(), -1);
  EXPECT_EQ(lexer.Count(), 1);

  TypeNameTokenRef token;
  // A token of the wrong kind is not consumed: neither the state nor the output argument may
  // change.
  EXPECT_FALSE(lexer.TryConsume(TypeNameToken::PIPE, token));
  EXPECT_EQ(lexer.State(), -1);
  EXPECT_EQ(token, TypeNameTokenRef{});

  ASSERT_TRUE(lexer.TryConsume(TypeNameToken::Identifier, token));
  EXPECT_EQ(token.Span, Text::Span(0, 3));
  ASSERT_TRUE(lexer.MoveNext());
  ASSERT_TRUE(lexer.MoveNext());
  EXPECT_FALSE(lexer.MoveNext());  // end of input
  // The tokens have indexes 0 to 2; running off the end sets the state to 3, equal to the count.
  EXPECT_EQ(lexer.State(), 3);
  EXPECT_EQ(lexer.Count(), 3);

  // Reading again from the start gives the same tokens without lexing more.
  lexer.SetState(-1);
  ASSERT_TRUE(lexer.MoveNext());
  EXPECT_EQ(lexer.Current().Token, TypeNameToken::Identifier);
  ASSERT_TRUE(lexer.MoveNext());
  EXPECT_EQ(lexer.Current().Token, TypeNameToken::PIPE);
  EXPECT_EQ(lexer.Current().Span, Text::Span(3, 1));
  // The count is still 3, which shows that the second reading came from the buffer.
  EXPECT_EQ(lexer.Count(), 3);

  // States below -1 or above the count are refused; with three tokens buffered, -2 and 4 lie just
  // outside.
  EXPECT_THROW(lexer.SetState(-2), Platform::ArgumentOutOfRangeException);
  EXPECT_THROW(lexer.SetState(4), Platform::ArgumentOutOfRangeException);

  lexer.Release();
  // After Release() the lexer can't be used for reading any more, and says so by throwing.
  EXPECT_THROW(lexer.MoveNext(), Platform::InvalidOperationException);
}

TEST(CompoundLexerTest, UnreadableCharacterEndsTheStream) {
  std::u16string text = u"a#b";
  CompoundLexer lexer(text);
  ASSERT_TRUE(lexer.MoveNext());
  EXPECT_FALSE(lexer.MoveNext());
  // The failed move goes one past the only token, from 0 to 1, and repeating it must not push the
  // state further. The "b" behind the bad character is never reached.
  EXPECT_EQ(lexer.State(), 1);
  EXPECT_FALSE(lexer.MoveNext());
  EXPECT_EQ(lexer.State(), 1);
  // Looking ahead gives Eof here, so a parser working on this layer treats an unreadable character
  // like the end of the text.
  EXPECT_EQ(lexer.Lookup(), TypeNameToken::Eof);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
