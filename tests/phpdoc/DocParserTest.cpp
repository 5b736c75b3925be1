#include "phpdoc/parser/DocParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phpdoc/tags/CommonTag.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using Platform::Utf16ToUtf8;

struct Parsed {
  std::string Summary;
  DocTagList Tags;
};

Parsed ParseDoc(std::u16string_view text, int32_t start = 0) {
  Parsed p;
  SharedString summary;
  DocParser::Parse(text, start, nullptr, summary, p.Tags);
  p.Summary = Utf16ToUtf8(ViewOf(summary));
  return p;
}

std::string Desc(const CommonTag& tag) { return Utf16ToUtf8(tag.DescriptionView()); }

TEST(DocParserTest, SummaryAssembly) {
  struct {
    std::u16string text;
    std::string summary;
  } cases[] = {
      {u"/** Only a summary. */", "Only a summary."},
      {u"/**\n * First line\n * second line\n */", "First line\nsecond line"},
      {u"/**\n * One.\n *\n * Two.\n */", "One.\n\nTwo."},
      // continuation lines keep their indentation relative to the smallest one
      {u"/**\n * a\n *  b\n *      c\n */", "a\nb\n    c"},
      // a line with no blank after its "*" keeps its text whole, and the
      // lines after it still lose their common indentation
      {u"/**\n * a\n *  b\n *c $x\n *  d\n */", "a\nb\nc $x\nd"},
      // CR LF comes out as "\n"
      {u"/**\r\n * a\r\n * b\r\n */", "a\nb"},
      // a tag after words on the line stays in the summary
      {u"/**\n * See @param here\n */", "See @param here"},
      {u"/***/", ""},
      {u"/** */", ""},
      // variables, mid-line "@" and units past ASCII on continuation lines
      {u"/**\n * a $x\n * b@c \u00e9 $y\n */", "a $x\nb@c \u00e9 $y"},
  };
  for (const auto& c : cases) {
    Parsed p = ParseDoc(c.text);
    EXPECT_EQ(p.Summary, c.summary) << Utf16ToUtf8(c.text);
  }
}

TEST(DocParserTest, TagsAtLineStartsSplitTheComment) {
  std::u16string text = u"/**\n * Summary.\n * @deprecated since 2 @see Foo\n *   more text\n * @unknownThing\n */";
  Parsed p = ParseDoc(text, 100);
  int32_t first = static_cast<int32_t>(text.find(u"@deprecated"));
  int32_t firstEnd = static_cast<int32_t>(text.find(u"text") + 4);
  int32_t second = static_cast<int32_t>(text.find(u"@unknownThing"));
  EXPECT_EQ(p.Summary, "Summary.");
  ASSERT_EQ(p.Tags.size(), 2u);
  // a second tag on the same line belongs to the first one's description
  EXPECT_EQ(Utf16ToUtf8(p.Tags[0]->NameView()), "deprecated");
  EXPECT_EQ(Desc(*p.Tags[0]), "since 2 @see Foo\nmore text");
  EXPECT_EQ(p.Tags[0]->Next(), p.Tags[1].get());
  EXPECT_EQ(p.Tags[1]->Next(), nullptr);
  EXPECT_EQ(Utf16ToUtf8(p.Tags[1]->NameView()), "unknownThing");
  EXPECT_EQ(Desc(*p.Tags[1]), "");
  // spans are file spans from the "@" to the end of the description
  EXPECT_EQ(p.Tags[0]->Span(), Text::Span(100 + first, firstEnd - first));
  EXPECT_EQ(p.Tags[1]->Span(), Text::Span(100 + second, 13));
}

TEST(DocParserTest, DescriptionsEndBeforeTheCloseAndAtEveryLineBreak) {
  struct {
    std::u16string text;
    std::string description;
  } cases[] = {
      // the blanks before a closing "*/" on the tag's own line are no text
      {u"/** @since 4.0  \t */", "4.0"},
      {u"/** @since 4.0*/", "4.0"},
      // a "*/" that does not end the comment is text
      {u"/** @since 4.0 */ x */", "4.0 */ x"},
      // a variable and a mid-line tag stay in the description
      {u"/** @since 4.0 $when @see Foo */", "4.0 $when @see Foo"},
      // every kind of line break joins continuation lines with "\n"
      {u"/**\n * @since a\r * b\r\n * c\u2028 * d\u0085 * e\n */", "a\nb\nc\nd\ne"},
      // lines longer than a scan step: units past ASCII whose low byte is a
      // line feed or a carriage return break nothing, and a break past ASCII
      // found after them ends the line, on the tag's line as on the next ones
      {u"/** @since 4.0 \u010a\u020d words past sixteen units\u2028 * next */",
       "4.0 \u010a\u020d words past sixteen units\nnext"},
      {u"/**\n * @since a\n * \u010a\u010d more than sixteen units \u00e9\u2029 * of text here\n */",
       "a\n\u010a\u010d more than sixteen units \u00e9\nof text here"},
      // an unclosed comment runs to its end
      {u"/** @since a\n * b", "a\nb"},
      // continuation lines with variables, tags after words, empty lines and
      // the close after their text
      {u"/**\n * @since a\n * $x and @see y\n *\n * z */", "a\n$x and @see y\n\nz"},
      {u"/**\n * @since a\n *\n *\n */", "a\n\n"},
  };
  for (const auto& c : cases) {
    Parsed p = ParseDoc(c.text);
    ASSERT_EQ(p.Tags.size(), 1u) << Utf16ToUtf8(c.text);
    EXPECT_EQ(Desc(*p.Tags[0]), c.description) << Utf16ToUtf8(c.text);
  }
}

TEST(DocParserTest, IndentedTagsAndUnprefixedComments) {
  Parsed deep = ParseDoc(u"/**\n * a\n *           @param x\n */");
  EXPECT_TRUE(deep.Tags.empty());
  EXPECT_EQ(deep.Summary, "a\n@param x");
  Parsed ten = ParseDoc(u"/**\n * a\n *          @param x\n */");
  EXPECT_EQ(ten.Tags.size(), 1u);

  // without "*" prefixes only a tag that is the first content starts a tag
  Parsed bare = ParseDoc(u"/** @return int\n    @param x\n*/");
  ASSERT_EQ(bare.Tags.size(), 1u);
  EXPECT_EQ(Desc(*bare.Tags[0]), "    @param x");
  Parsed bare2 = ParseDoc(u"/** text\n@param x */");
  EXPECT_TRUE(bare2.Tags.empty());
}

TEST(DocParserTest, CommonStringsAreShared) {
  Parsed a = ParseDoc(u"/** @param int $this */");
  Parsed b = ParseDoc(u"/** @param int $this */");
  EXPECT_EQ(a.Tags[0]->Name().get(), b.Tags[0]->Name().get());
  EXPECT_EQ(DocParser::TryIntern(u"int").get(), DocParser::TryIntern(u"int").get());
  EXPECT_EQ(DocParser::TryIntern(u"$this").get(), DocParser::TryIntern(u"$this").get());
}

DocParser Over(std::u16string_view text) {
  DocTokenizerState s;
  s.Kind = DocTokenKind::Tag;
  s.Span = Text::Span::Unchecked(0, 0);
  s.AtLineStart = false;
  return DocParser::Create(text, 10, s);
}

TEST(DocParserTest, Readers) {
  {
    DocParser p = Over(u"\\Foo\\Bar rest");
    Syntax::QualifiedName name;
    Text::Span span;
    ASSERT_TRUE(p.TryReadFQN(name, span));
    EXPECT_TRUE(name.IsFullyQualifiedName());
    ASSERT_EQ(name.Namespaces().size(), 1u);
    EXPECT_EQ(name.ToString(), u"Foo\\Bar");
    EXPECT_EQ(span, Text::Span(10, 8));
  }
  {
    DocParser p = Over(u" Foo");
    DocTokenizerState before = p.State;
    Syntax::QualifiedName name;
    Text::Span span;
    EXPECT_FALSE(p.TryReadFQN(name, span));
    EXPECT_EQ(p.State.Span, before.Span);
    EXPECT_FALSE(span.IsValid());
  }
  {
    DocParser p = Over(u"$a->b");
    std::u16string_view chars;
    Text::Span span;
    EXPECT_FALSE(p.TryReadVariableName(chars, span));
    EXPECT_TRUE(chars.empty());
    DocParser q = Over(u" $count more");
    ASSERT_TRUE(q.TryReadVariableName(chars, span));
    EXPECT_EQ(chars, u"$count");
    EXPECT_EQ(span, Text::Span(11, 6));
  }
  {
    DocParser p = Over(u"ab");
    EXPECT_TRUE(p.TryConsume(u""));
    EXPECT_FALSE(p.TryConsume(u"ax"));
    EXPECT_EQ(p.State.Position(), 0);
    EXPECT_TRUE(p.TryConsume(u"ab"));
    EXPECT_THROW(p.GetSource(Text::Span(1, 5)), Platform::ArgumentOutOfRangeException);
    EXPECT_FALSE(p.GetSpan(Text::Span::Invalid()).IsValid());
  }
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
