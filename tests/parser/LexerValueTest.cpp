// Token values and the warnings the lexer reports while computing them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LexerTestSupport.h"
#include "syntax/DocBlock.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using LS = Lexer::LexicalStates;
using Quillon::PHP::Text::Span;

namespace {

// Lexes `text` in code and stops at the first token of kind `kind`. The text is
// kept as long as the lexer, whose values are made from it when asked for.
struct At {
  RecordingErrorSink errors;
  std::u16string source;
  Lexer lexer;
  Tokens token = Tokens::END;
  At(std::u16string_view text, Tokens kind, LanguageFeatures features = LanguageFeatures::Php85Set)
      : source(text), lexer(source, nullptr, &errors, features, nullptr, 0, LS::ST_IN_SCRIPTING) {
    while ((token = lexer.GetNextToken()) != Tokens::END && token != kind) {
    }
  }
  const SemanticValueType& Value() const { return lexer.TokenValue(); }
};

}  // namespace

TEST(LexerValueTest, IntegersAndTheirOverflow) {
  struct Case {
    std::u16string text;
    int64_t value;
  };
  const Case integers[] = {
      {u"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {u"999999999999999999", 999999999999999999},
      {u"42", 42},
      {u"0x7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
      {u"1_000_000", 1000000},
      {u"0b1010", 10},
      {u"0o17", 15},
      {u"017", 15},
      {u"0", 0},
      {u"09", 0},
  };
  for (auto& c : integers) {
    At at(c.text, Tokens::T_LNUMBER);
    EXPECT_EQ(at.token, Tokens::T_LNUMBER) << Narrow(c.text);
    EXPECT_EQ(at.Value().Long(), c.value) << Narrow(c.text);
    EXPECT_TRUE(at.errors.Errors.empty()) << Narrow(c.text);
  }

  struct Overflow {
    std::u16string text;
    double value;
  };
  const Overflow overflows[] = {
      {u"9223372036854775808", 9223372036854775808.0},
      {u"23058430092136939520", 23058430092136939520.0},
      {u"0x5555555555555555F", 98382635059784275295.0},
      {u"0xFFFFFFFFFFFFFFFF", 18446744073709551616.0},
      {u"0xFFFF_FFFF_FFFF_FFFF", 18446744073709551616.0},
  };
  for (auto& c : overflows) {
    At at(c.text, Tokens::T_DNUMBER);
    ASSERT_EQ(at.token, Tokens::T_DNUMBER) << Narrow(c.text);
    EXPECT_EQ(at.Value().Double(), c.value) << Narrow(c.text);
    ASSERT_EQ(at.errors.Errors.size(), 1u) << Narrow(c.text);
    EXPECT_EQ(at.errors.Errors[0].Id, 9);
    EXPECT_EQ(at.errors.Errors[0].Argument, c.text);  // as written, underscores included
    EXPECT_EQ(at.errors.Errors[0].Position, Span(0, static_cast<int32_t>(c.text.size())));
  }
}

TEST(LexerValueTest, Doubles) {
  At plain(u"1_5.2_5", Tokens::T_DNUMBER);
  EXPECT_EQ(plain.Value().Double(), 15.25);
  EXPECT_TRUE(plain.errors.Errors.empty());

  At tiny(u"1e-400", Tokens::T_DNUMBER);
  EXPECT_EQ(tiny.Value().Double(), 0.0);
  EXPECT_TRUE(tiny.errors.Errors.empty());

  At huge(u"x = 1e400;", Tokens::T_DNUMBER);
  EXPECT_TRUE(std::isinf(huge.Value().Double()) && huge.Value().Double() > 0);
  ASSERT_EQ(huge.errors.Errors.size(), 1u);
  EXPECT_EQ(huge.errors.Errors[0].Id, 13);
  EXPECT_EQ(huge.errors.Errors[0].Argument, u"1e400");
  EXPECT_EQ(huge.errors.Errors[0].Position, Span(4, 5));
}

TEST(LexerValueTest, OffsetNumbersInStrings) {
  At small(u"\"$a[12]\"", Tokens::T_NUM_STRING);
  EXPECT_EQ(small.Value().Long(), 12);

  At big(u"\"$a[99999999999999999999]\"", Tokens::T_NUM_STRING);
  EXPECT_EQ(big.Value().Long(), std::numeric_limits<int64_t>::max());
  ASSERT_NE(big.Value().String(), nullptr);
  EXPECT_EQ(*big.Value().String(), u"99999999999999999999");
  EXPECT_TRUE(big.errors.Errors.empty());

  At other(u"\"$a[0x1A]\"", Tokens::T_NUM_STRING);
  ASSERT_NE(other.Value().String(), nullptr);
  EXPECT_EQ(*other.Value().String(), u"0x1A");
}

TEST(LexerValueTest, NamesKeywordsAndVariables) {
  At name(u"Foo", Tokens::T_STRING);
  EXPECT_EQ(*name.Value().String(), u"Foo");

  At variable(u"$abc", Tokens::T_VARIABLE);
  EXPECT_EQ(*variable.Value().String(), u"abc");

  // Every keyword carries its kind and its text as written, "elseif" included.
  for (auto [text, kind] : {std::pair{u"CLASS", Tokens::T_CLASS}, std::pair{u"elseif", Tokens::T_ELSEIF},
                            std::pair{u"yield  from", Tokens::T_YIELD_FROM}, std::pair{u"enum A", Tokens::T_ENUM},
                            std::pair{u"PUBLIC", Tokens::T_PUBLIC}, std::pair{u"private(set)", Tokens::T_PRIVATE_SET}}) {
    At at(u"1;" + std::u16string(text), kind);
    ASSERT_EQ(at.token, kind) << Narrow(text);
    EXPECT_EQ(at.Value().Kind(), static_cast<int32_t>(kind));
    EXPECT_EQ(*at.Value().String(), std::u16string(text).substr(0, kind == Tokens::T_ENUM ? 4 : std::u16string::npos));
  }

  // Casts carry no value: the value stays what the previous token left.
  At cast(u"$a (int)", Tokens::T_INT_CAST);
  EXPECT_EQ(*cast.Value().String(), u"a");
}

TEST(LexerValueTest, ConstantStrings) {
  At single(u"'a\\'b\\\\c\\n'", Tokens::T_CONSTANT_ENCAPSED_STRING);
  EXPECT_EQ(single.Value().Kind(), 39);
  ASSERT_NE(single.Value().StringLiteral(), nullptr);
  EXPECT_EQ(single.Value().StringLiteral()->ToString(), u"a'b\\c\\n");

  At empty(u"''", Tokens::T_CONSTANT_ENCAPSED_STRING);
  EXPECT_EQ(*empty.Value().String(), u"");

  At prefixed(u"b'x'", Tokens::T_CONSTANT_ENCAPSED_STRING);
  EXPECT_EQ(*prefixed.Value().String(), u"x");

  At plain(u"\"abc\"", Tokens::T_CONSTANT_ENCAPSED_STRING);
  EXPECT_EQ(plain.Value().Kind(), 34);
  EXPECT_EQ(*plain.Value().String(), u"abc");

  At escapes(u"B\"\\t\\x41\\101\\u{1F600}\\q\"", Tokens::T_CONSTANT_ENCAPSED_STRING);
  ASSERT_NE(escapes.Value().StringLiteral(), nullptr);
  EXPECT_EQ(escapes.Value().StringLiteral()->ToString(), u"\tAA\U0001F600\\q");

  // \u{...} is an escape from PHP 7.0 on.
  At old(u"\"\\u{41}\"", Tokens::T_CONSTANT_ENCAPSED_STRING, LanguageFeatures::Php56Set);
  EXPECT_EQ(old.Value().StringLiteral()->ToString(), u"\\u{41}");

  At surrogate(u"\"\\u{D800}\"", Tokens::T_CONSTANT_ENCAPSED_STRING);
  EXPECT_EQ(surrogate.Value().StringLiteral()->ToString(), u"\\u{D800}");
  ASSERT_EQ(surrogate.errors.Errors.size(), 1u);
  EXPECT_EQ(surrogate.errors.Errors[0].Id, 1049);
  EXPECT_EQ(surrogate.errors.Errors[0].Argument, u"d800");
  EXPECT_EQ(surrogate.errors.Errors[0].Position, Span(2, 6));  // the u, the brace and the digits
}

// A single-quoted body without a backslash is its value as it is (a string); any
// backslash, an escape or not, makes a decoded literal. Bodies longer than eight
// characters are scanned in blocks, so backslashes sit on both sides of one.
TEST(LexerValueTest, SingleQuotedBodiesWithAndWithoutBackslashes) {
  struct Case {
    std::u16string code;
    bool literal;
    std::u16string value;
  } cases[] = {
      {u"'plain text body'", false, u"plain text body"},
      {u"'a\\b'", true, u"a\\b"},
      {u"'a\\\\b'", true, u"a\\b"},
      {u"'0123456789\\\\'", true, u"0123456789\\"},
      {u"'0123456789abcdef\\''", true, u"0123456789abcdef'"},
      {u"'\\''", true, u"'"},
      {u"b'0123456789'", false, u"0123456789"},
      {u"B'x\\ny'", true, u"x\\ny"},
      {u"'\\u{41}\\x41'", true, u"\\u{41}\\x41"},
      {u"\"dq 0123456789\"", false, u"dq 0123456789"},
  };
  for (const auto& c : cases) {
    At at(c.code + u";", Tokens::T_CONSTANT_ENCAPSED_STRING);
    ASSERT_EQ(at.token, Tokens::T_CONSTANT_ENCAPSED_STRING) << Narrow(c.code);
    if (c.literal) {
      ASSERT_NE(at.Value().StringLiteral(), nullptr) << Narrow(c.code);
      EXPECT_EQ(at.Value().StringLiteral()->ToString(), c.value) << Narrow(c.code);
    } else {
      ASSERT_NE(at.Value().String(), nullptr) << Narrow(c.code);
      EXPECT_EQ(*at.Value().String(), c.value) << Narrow(c.code);
    }
  }
}

TEST(LexerValueTest, StringPiecesKeepTheirRawText) {
  At piece(u"\"a\\n$b\"", Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(piece.Value().ReadOnlyMemory_Char().View, u"a\\n");
  EXPECT_FALSE(piece.Value().Object());

  At shell(u"`ls -l $a`", Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(shell.Value().ReadOnlyMemory_Char().View, u"ls -l ");

  At eof(u"'abc", Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(eof.Value().ReadOnlyMemory_Char().View, u"'abc");
}

TEST(LexerValueTest, HeredocLabelsAndIndentation) {
  RecordingErrorSink errors;
  Lexer lexer(u"<<<\"EOT\"\n    a\n    EOT;", nullptr, &errors, LanguageFeatures::Php85Set, nullptr, 0,
              LS::ST_IN_SCRIPTING);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_START_HEREDOC);
  EXPECT_EQ(lexer.TokenValue().Kind(), 34);
  auto start = lexer.TokenValue().HereDocValue();
  EXPECT_EQ(start->Label(), u"EOT");
  EXPECT_EQ(start->Indentation(), u"");

  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_EQ(lexer.TokenValue().ReadOnlyMemory_Char().View, u"    a");  // without the last line break
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_END_HEREDOC);
  auto end = lexer.TokenValue().HereDocValue();
  EXPECT_EQ(end->Label(), u"EOT");
  EXPECT_EQ(end->Indentation(), u"    ");
  EXPECT_EQ(start->Indentation(), u"");  // a new value; the first is unchanged
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_SEMI);
  EXPECT_TRUE(errors.Errors.empty());

  At nowdoc(u"<<<'N'\nx\nN", Tokens::T_START_HEREDOC);
  EXPECT_EQ(nowdoc.Value().Kind(), 39);

  // A closing word that only starts with the label is text of the body, without an error.
  At wrong(u"<<<EOT\na\nEOTX;", Tokens::T_ENCAPSED_AND_WHITESPACE);
  EXPECT_TRUE(wrong.errors.Errors.empty());
}

TEST(LexerValueTest, InlineHtmlAndCommentsAtTheEnd) {
  Lexer html(u"abc<?php ");
  ASSERT_EQ(html.GetNextToken(), Tokens::T_INLINE_HTML);
  EXPECT_EQ(*html.TokenValue().String(), u"abc");

  Lexer tail(u"x");
  ASSERT_EQ(tail.GetNextToken(), Tokens::T_INLINE_HTML);
  EXPECT_EQ(*tail.TokenValue().String(), u"x");

  At comment(u"// the end", Tokens::T_COMMENT);
  EXPECT_EQ(*comment.Value().String(), u"// the end");
}

TEST(LexerValueTest, DocCommentsBecomePendingDocBlocks) {
  Lexer lexer(u"<?php /** x*/ function f() {}", nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 100);
  EXPECT_EQ(lexer.DocComment(), nullptr);
  lexer.GetNextToken();
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_DOC_COMMENT);
  auto block = lexer.DocComment();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Span(), Span(106, 7));
  EXPECT_EQ(block->Extent(), Span(106, 7));
  EXPECT_EQ(static_cast<PHPDocBlock&>(*block).Text(), u"/** x*/");
  // The block stays pending through the declaration's tokens, and "}" drops it.
  while (lexer.GetNextToken() != Tokens::T_LBRACE) EXPECT_EQ(lexer.DocComment(), block);
  EXPECT_EQ(lexer.GetNextToken(), Tokens::T_RBRACE);
  EXPECT_EQ(lexer.DocComment(), nullptr);
}

// The default blocks keep a Latin-1 text one byte per character and any other
// text as it is; either way the text comes back unchanged, also long ones.
TEST(LexerValueTest, DocCommentTextsOfAnyRange) {
  const std::u16string long_(300, u'\u00FF');
  for (std::u16string body : {std::u16string(u"plain"), std::u16string(u"caf\u00E9 \u00FF"), std::u16string(u"\u4E2D\u6587"),
                              std::u16string(u"x \U0001F600"), long_ + u"\u0100", u"\uff00" + long_, long_}) {
    const std::u16string comment = u"/** " + body + u" */";
    const std::u16string code = u"<?php " + comment + u" function f() {}";
    Lexer lexer(code);
    lexer.GetNextToken();
    ASSERT_EQ(lexer.GetNextToken(), Tokens::T_DOC_COMMENT);
    auto block = lexer.DocComment();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<PHPDocBlock&>(*block).Text(), comment) << Narrow(body);
  }
}

// Values are made from the text when they are asked for: asked for late, they are
// still those of the token that set them, also after a restart on another text.
TEST(LexerValueTest, ValuesAskedForAfterLaterTokens) {
  const std::u16string text = u"$abc 5;'q'/** d */ foo";
  Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, LS::ST_IN_SCRIPTING);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_VARIABLE);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_WHITESPACE);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_LNUMBER);
  // A number writes the numeric word only; the name stays in the object slot.
  EXPECT_EQ(lexer.TokenValue().Long(), 5);
  ASSERT_NE(lexer.TokenValue().String(), nullptr);
  EXPECT_EQ(*lexer.TokenValue().String(), u"abc");
  ASSERT_EQ(lexer.GetNextToken(), static_cast<Tokens>(';'));
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_CONSTANT_ENCAPSED_STRING);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_DOC_COMMENT);
  EXPECT_EQ(*lexer.TokenValue().String(), u"q");
  EXPECT_EQ(lexer.TokenValue().Kind(), 39);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_WHITESPACE);
  ASSERT_EQ(lexer.GetNextToken(), Tokens::T_STRING);
  const std::u16string next = u"bar";
  lexer.Reset(next);
  EXPECT_EQ(*lexer.TokenValue().String(), u"foo");
  auto block = lexer.DocComment();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->Span(), Span(10, 8));
  EXPECT_EQ(static_cast<PHPDocBlock&>(*block).Text(), u"/** d */");
}

// Plain literals share a few strings between them: a string is written again
// only once no value holds it, so values kept anywhere keep their text, however
// many literals follow, while values let go of make way for later ones.
TEST(LexerValueTest, PlainLiteralStringsHeldElsewhereKeepTheirText) {
  std::u16string text;
  std::vector<std::u16string> bodies;
  for (int i = 0; i < 12; ++i) {
    bodies.push_back(u"literal number " + std::u16string(static_cast<size_t>(i + 1), u'x'));
    text += (i % 2 ? u"\"" : u"'") + bodies.back() + (i % 2 ? u"\"" : u"'") + u";";
  }
  // A body longer than the shared strings take gets one of its own.
  bodies.push_back(std::u16string(300, u'y'));
  text += u"'" + bodies.back() + u"';";
  Lexer lexer(text, nullptr, nullptr, LanguageFeatures::Php85Set, nullptr, 0, LS::ST_IN_SCRIPTING);
  std::vector<SemanticValueType> kept;
  std::vector<std::u16string> seen;
  for (Tokens t; (t = lexer.GetNextToken()) != Tokens::END;) {
    if (t != Tokens::T_CONSTANT_ENCAPSED_STRING) continue;
    ASSERT_NE(lexer.TokenValue().String(), nullptr);
    seen.push_back(*lexer.TokenValue().String());
    // Every third value is kept, the others are copied and let go at once.
    if (seen.size() % 3 == 1) {
      kept.push_back(lexer.TokenValue());
    } else {
      SemanticValueType copy = lexer.TokenValue();
      EXPECT_EQ(*copy.String(), seen.back());
    }
  }
  EXPECT_EQ(seen, bodies);
  ASSERT_EQ(kept.size(), 5u);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(*kept[i].String(), bodies[i * 3]) << i;
}

// A reader that builds a token's value itself (the parser's token stream)
// takes a pending name or literal body from the lexer instead of the value;
// what it takes must be what the value, made afterwards, holds.
TEST(LexerValueTest, PendingNamesAndLiteralBodiesAreWhatTheValueHolds) {
  const std::u16string source =
      u"<?php namespace A\\B; use function X\\y; class C extends D { public static function list($v, ...$w) {} }\n"
      u"$x = ['', \"\", 'plain', \"double plain\", 'it\\'s', \"tab\\t\", b'bytes', B\"BYTES\", \"in $x\", b'', B\"\"];\n"
      u"$o->list; C::CONST; FUNCTION_X(); $a_name_longer_than_the_sixty_four_code_units_the_thread_table_keeps;\n"
      u"echo <<<EOT\n  body $x\n  EOT;\n'unterminated";
  RecordingErrorSink errors;
  Lexer lexer(source, nullptr, &errors, LanguageFeatures::Php85Set);
  int names = 0, bodies = 0;
  for (Tokens t; (t = lexer.GetNextToken()) != Tokens::END;) {
    const std::u16string_view name = lexer.PendingName();
    std::u16string_view body;
    const bool plain = lexer.PendingLiteralBody(body);
    const uint64_t word = lexer.RawWord();
    const SemanticValueType& value = lexer.TokenValue();
    const std::string at = Quillon::Platform::Utf16ToUtf8(lexer.TokenTextSpan());
    EXPECT_EQ(static_cast<uint64_t>(value.Long()), word) << at;
    const std::u16string_view text = lexer.PendingTokenText();
    EXPECT_EQ(text.data(), lexer.TokenTextSpan().data()) << at;
    EXPECT_EQ(text, lexer.TokenTextSpan()) << at;
    if (!name.empty()) {
      ++names;
      ASSERT_NE(value.String(), nullptr) << at;
      EXPECT_EQ(*value.String(), name) << at;
      EXPECT_LE(name.size(), Quillon::PHP::Utilities::ThreadStringTable::MaxLength) << at;
    }
    if (plain) {
      ++bodies;
      ASSERT_NE(value.String(), nullptr) << at;
      EXPECT_EQ(*value.String(), body) << at;
    }
    // Once made, nothing is pending any more.
    EXPECT_TRUE(lexer.PendingName().empty()) << at;
    EXPECT_FALSE(lexer.PendingLiteralBody(body)) << at;
  }
  // Keywords, names and variables; the plain literals, with and without a b prefix.
  EXPECT_GT(names, 25);
  EXPECT_EQ(bodies, 8);
}
