#include "phpdoc/parser/DocTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using Platform::Utf16ToUtf8;

// Every token of a text as "Kind:text", reading with TryRead and skipping the
// blanks after a DocOpen token as the parser does.
std::vector<std::string> Tokens(std::u16string_view text, bool skipBlankAfterOpen = false) {
  static const char* kNames[] = {"Text", "Tag", "Var", "Break", "Open", "Close", "Prefix"};
  DocTokenizer t(text);
  DocTokenizerState s = DocTokenizerState::Initial();
  std::vector<std::string> out;
  while (t.TryRead(s)) {
    out.push_back(std::string(kNames[static_cast<int>(s.Kind)]) + ":" +
                  Utf16ToUtf8(text.substr(s.Span.Start, s.Span.Length)));
    if (skipBlankAfterOpen && s.Kind == DocTokenKind::DocOpen) t.TryReadWhitespace(s);
  }
  EXPECT_TRUE(s.AtEnd);
  return out;
}

using V = std::vector<std::string>;

TEST(DocTokenizerTest, TokenSequences) {
  struct {
    std::u16string text;
    V tokens;
  } cases[] = {
      // after a line break: prefix, tag, the text between, the variable
      {u"x\n * @tag word $var", {"Text:x", "Break:\n", "Prefix: * ", "Tag:@tag", "Text: word ", "Var:$var"}},
      // 10 blanks after the star: the tag follows the prefix; 11: an empty text token first
      {u"x\n *          @t", {"Text:x", "Break:\n", "Prefix: *          ", "Tag:@t"}},
      {u"x\n *           @t", {"Text:x", "Break:\n", "Prefix: *           ", "Text:", "Tag:@t"}},
      // "@" after a letter is text, after "{" a tag
      {u"a@b {@see x}", {"Text:a@b {", "Tag:@see", "Text: x}"}},
      // "$" then a digit is no variable; a letter then digits is one; non-ASCII letters are not variable characters
      {u"a $1 $a1 $\u00e9", {"Text:a $1 ", "Var:$a1", "Text: $\u00e9"}},
      // a tag name stops at a digit
      {u"x @ab1", {"Text:x ", "Tag:@ab", "Text:1"}},
      // "*/" in the middle is text; followed by blanks at the end it is no close
      {u"a */ b */ ", {"Text:a */ b */ "}},
      {u"a\r\nb\u2028c", {"Text:a", "Break:\r\n", "Text:b", "Break:\u2028", "Text:c"}},
      // a text that does not start with "/**" has no open token
      {u"/* x */", {"Text:/* x", "Close:*/"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << Utf16ToUtf8(c.text);
}

// A run of text ends at the first mark wherever it stands in the run (the run
// is scanned in blocks of units): a tag, a variable, each kind of line break,
// the close; an "@" or "$" that starts nothing and units past ASCII stay text.
TEST(DocTokenizerTest, TextRunsEndAtTheFirstMarkAtEveryOffset) {
  struct {
    std::u16string mark;
    V tail;  // the tokens from the mark on
  } cases[] = {
      {u"@see", {"Tag:@see"}},
      {u"$var", {"Var:$var"}},
      {u"\n", {"Break:\n"}},
      {u"\r\n", {"Break:\r\n"}},
      {u"\u2028", {"Break:\u2028"}},
      {u"\u0085", {"Break:\u0085"}},
      // The blanks before the close belong to it.
      {u"*/", {"Close:*/"}},
  };
  for (const auto& c : cases) {
    for (size_t offset = 0; offset < 40; ++offset) {
      // Units past ASCII and marks that start nothing right before the mark;
      // or units whose low byte is a mark's ("@", "\n", "$", "\r", "@"), then
      // a plain run of every length up to the mark.
      const std::u16string runs[] = {std::u16string(offset % 20, u'a') + u"\u00E9\u4E00x@ $1\u0080 ",
                                     u"\u0140\u010A\u8024\u010D\u8040" + std::u16string(offset, u'a') + u" "};
      for (const std::u16string& run : runs) {
        const bool closes = c.mark == u"*/";
        V expected{"Text:" + Utf16ToUtf8(closes ? run.substr(0, run.size() - 1) : run)};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Tokens(run + c.mark), expected) << Utf16ToUtf8(c.mark) << " " << offset;
      }
    }
  }
}

// Blanks (spaces and tabs) of every length around a line's star belong to the
// prefix; a tag more than 10 blanks after the star is text.
TEST(DocTokenizerTest, BlankRunsOfEveryLength) {
  for (size_t length = 0; length < 40; ++length) {
    std::u16string blanks;
    for (size_t i = 0; i < length; ++i) blanks.push_back(i % 3 == 1 ? u'\t' : u' ');
    const std::string b = Utf16ToUtf8(blanks);
    V expected{"Text:x", "Break:\n", "Prefix:" + b + "*" + b};
    if (length > 10) expected.push_back("Text:");
    expected.push_back("Tag:@t");
    EXPECT_EQ(Tokens(u"x\n" + blanks + u"*" + blanks + u"@t"), expected) << length;

    const std::u16string word = blanks + u"x";
    DocTokenizer t(word);
    DocTokenizerState s = DocTokenizerState::Initial();
    EXPECT_EQ(t.TryReadWhitespace(s), length > 0) << length;
    EXPECT_EQ(s.Position(), static_cast<int32_t>(length)) << length;
  }
}

TEST(DocTokenizerTest, OneLineComment) {
  EXPECT_EQ(Tokens(u"/** word */", true), (V{"Open:/**", "Text:word", "Close:*/"}));
}

TEST(DocTokenizerTest, EnclosedParts) {
  DocTokenizer t(u"[a[b]c] [x");
  DocTokenizerState s = DocTokenizerState::Initial();
  s.Span = Text::Span::Unchecked(0, 0);
  ASSERT_TRUE(t.TryConsumeEnclosed(s, u'[', u']'));
  EXPECT_EQ(s.Span, Text::Span(0, 7));
  t.TryReadWhitespace(s);
  DocTokenizerState before = s;
  EXPECT_FALSE(t.TryConsumeEnclosed(s, u'[', u']'));  // unclosed
  EXPECT_EQ(s.Span, before.Span);
  s.Span = Text::Span::Unchecked(10, 0);
  EXPECT_FALSE(t.TryConsumeEnclosed(s, u'[', u']'));  // at the end
}

TEST(DocTokenizerTest, WordsStopAtLinePrefixesAndTheClose) {
  std::u16string text = u"/** a\n * b */";
  DocTokenizer t(text);
  DocTokenizerState s = DocTokenizerState::Initial();
  ASSERT_TRUE(t.TryRead(s));  // open
  ASSERT_TRUE(t.TryReadWord(s));
  EXPECT_EQ(text.substr(s.Span.Start, s.Span.Length), u"a");
  ASSERT_TRUE(t.TryRead(s));  // line break
  DocTokenizerState atLine = s;
  EXPECT_FALSE(t.TryReadWord(s));  // does not return the "*"
  EXPECT_EQ(s.Span, atLine.Span);
  ASSERT_TRUE(t.TryRead(s));  // prefix
  ASSERT_TRUE(t.TryReadWord(s));
  EXPECT_EQ(text.substr(s.Span.Start, s.Span.Length), u"b");
  EXPECT_FALSE(t.TryReadWord(s));
}

TEST(DocTokenizerTest, TypeExpressionsAreMeasured) {
  std::u16string text = u"@param  array<int, string> $x";
  DocTokenizer t(text);
  DocTokenizerState s;
  s.Kind = DocTokenKind::Tag;
  s.Span = Text::Span(0, 6);
  s.AtLineStart = false;
  DocTokenizerState token;
  ASSERT_TRUE(t.TryReadTypeNames(s, token));
  EXPECT_EQ(text.substr(token.Span.Start, token.Span.Length), u"array<int, string>");
  EXPECT_EQ(s.Span, token.Span);
  // a variable other than $this is no type: the read fails and leaves the state
  DocTokenizerState at = s;
  EXPECT_FALSE(t.TryReadTypeNames(s, token));
  EXPECT_EQ(s.Span, at.Span);
  EXPECT_EQ(token.Span.Length, 0);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
