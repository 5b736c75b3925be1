// Decoding of string literal bodies: escapes, bytes and code points.
#include <gtest/gtest.h>

#include "LexerTestSupport.h"
#include "parser/PhpStringSyntax.h"

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Testing;
using Quillon::PHP::Text::Span;

namespace {

// Passes string bodies, without their quotes, to PhpStringSyntax::ProcessString and checks the
// decoded text, the bytes and the reported errors. Decode folds the two shapes of a result into
// one Decoded: a string literal value fills all the fields, a plain string only the text. The
// quote character handed in decides which escapes apply.
struct Decoded {
  bool isLiteral = false;
  bool has8bit = false;
  std::u16string text;
  std::string bytes;
};

Decoded Decode(std::u16string_view body, char16_t quote, Quillon::PHP::Errors::IErrorSink<Span>* errors = nullptr,
               LanguageFeatures features = LanguageFeatures::Php85Set) {
  ObjectRef value = PhpStringSyntax::ProcessString(body, Span(0, 0), features, errors, quote, false, nullptr, nullptr);
  Decoded d;
  if (value.Kind == ValueObjectKind::StringLiteral) {
    auto* literal = static_cast<const IStringLiteralValue*>(value.Get());
    d.isLiteral = true;
    d.has8bit = literal->Contains8bitText();
    d.text = literal->ToString();
    d.bytes = literal->ToBytes();
    // Text without bytes is at hand as it is (the tree takes it without a
    // copy); bytes always go through the encoding.
    std::u16string_view view;
    bool viewed = literal->TextView(view);
    EXPECT_EQ(viewed, !d.has8bit) << Narrow(body);
    if (viewed) {
      EXPECT_EQ(view, d.text) << Narrow(body);
    }
  } else {
    d.text = *static_cast<const std::u16string*>(value.Get());
  }
  return d;
}

}  // namespace

TEST(LexerStringEscapeTest, SingleQuoted) {
  // Only the backslash and the single quote can be escaped here, so \n stays two characters. In
  // the last case two backslashes give one, and the escaped quote follows it.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a\\nb", u"a\\nb"}, {u"a\\\\b", u"a\\b"}, {u"it\\'s", u"it's"}, {u"end\\", u"end\\"}, {u"\\\\\\'", u"\\'"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(Decode(in, u'\'').text, out) << Narrow(in);
}

TEST(LexerStringEscapeTest, DoubleQuoted) {
  // An octal escape takes at most three digits, so \1012 is A followed by 2. \400 is 256, of which
  // the low eight bits are kept, giving 0.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\\n\\t\\r\\v\\e\\f", u"\n\t\r\v\x1b\f"},
      {u"\\q", u"\\q"},
      {u"\\`", u"\\`"},
      {u"\\$\\\"\\\\", u"$\"\\"},
      {u"\\101", u"A"},
      {u"\\400", std::u16string(1, u'\0')},
      {u"\\8", u"\\8"},
      {u"\\1012", u"A2"},
      {u"\\x41\\x4a", u"AJ"},
      {u"\\xE9", u"\u00e9"},  // a lone byte stands for the character of its code
      {u"\\xC3\\xA9", u"\u00e9"},  // two bytes decode as UTF-8
      {u"\\x", u"\\x"},
      {u"\\xg", u"\\xg"},
      {u"\\u{41}", u"A"},
      {u"\\u{1F600}", u"\U0001F600"},
      {u"\\u{}", u"\\u{}"},
      {u"\\u{zz}", u"\\u{zz}"},
      {u"\\u41", u"\\u41"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(Decode(in, u'"').text, out) << Narrow(in);

  EXPECT_EQ(Decode(u"\\`", u'`').text, u"`");  // backquoted strings escape the backquote
  EXPECT_EQ(Decode(u"\\u{41}", u'"', nullptr, LanguageFeatures::Php56Set).text, u"\\u{41}");
}

TEST(LexerStringEscapeTest, BytesStayBytes) {
  Decoded high = Decode(u"a\\351b", u'"');
  EXPECT_TRUE(high.has8bit);
  EXPECT_EQ(high.bytes, std::string("a\xE9") + "b");

  // Runs of text between escapes keep their places around the bytes.
  Decoded mixed = Decode(u"ab\\xC3\\xA9cd\\nef\\351gh\\q", u'"');
  // The C++ literal is split after \xA9 because a hex escape takes as many digits as follow, and c
  // and d are hex digits.
  EXPECT_EQ(mixed.bytes, std::string("ab\xC3\xA9" "cd\nef\xE9" "gh\\q"));
  EXPECT_EQ(mixed.text, u"ab\u00e9cd\nef\u00e9gh\\q");

  Decoded low = Decode(u"a\\101\\n", u'"');
  EXPECT_TRUE(low.isLiteral);
  EXPECT_FALSE(low.has8bit);

  Decoded plain = Decode(u"no escapes", u'"');
  EXPECT_FALSE(plain.isLiteral);
  EXPECT_EQ(plain.text, u"no escapes");

  // A backslash that forms no escape still makes a decoded value.
  EXPECT_TRUE(Decode(u"\\q", u'"').isLiteral);
}

TEST(LexerStringEscapeTest, InvalidCodePointsAreReported) {
  // D800 and DFFF are surrogates, and 110000 is one past the last code point. The last two numbers
  // do not fit in 32 bits and must still be named in full. The argument is in lower case without
  // leading zeros, so 00dFfF is reported as dfff.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"\\u{D800}", u"d800"},
      {u"\\u{110000}", u"110000"},
      {u"\\u{00dFfF}", u"dfff"},
      {u"\\u{10000000000}", u"10000000000"},
      {u"\\u{123456789}", u"123456789"},
  };
  for (auto& [in, argument] : cases) {
    RecordingErrorSink errors;
    // The escape is reported but not dropped: it stays in the text as it was written.
    EXPECT_EQ(Decode(in, u'"', &errors).text, in) << Narrow(in);
    ASSERT_EQ(errors.Errors.size(), 1u) << Narrow(in);
    EXPECT_EQ(errors.Errors[0].Id, 1049);
    EXPECT_EQ(errors.Errors[0].Argument, argument);
  }
}

TEST(LexerStringEscapeTest, UnknownQuoteIsRefused) {
  EXPECT_THROW(Decode(u"x", u'x'), Quillon::Platform::ArgumentOutOfRangeException);
}
