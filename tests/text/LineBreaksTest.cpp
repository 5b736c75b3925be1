/*
 * Pins down how text is cut into lines and how offsets map back to them. LineBreaks::Create turns
 * a text into a table of line-end offsets, lookups search that table, and TextUtils derives spans
 * and columns from the result. The sets of characters accepted as breaks differ between these
 * helpers, and the expectations here record the differences. Span arithmetic, slicing and the
 * string builder helpers are covered as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "text/LineBreaks.h"
#include "text/Span.h"
#include "text/StringUtils.h"
#include "text/TextUtils.h"

using namespace Quillon::PHP::Text;
using Quillon::PHP::Syntax::StringUtils;
namespace P = Quillon::Platform;

namespace {

// An entry is the offset just past a break, so "x\r\ny" gives the single entry 3.
std::vector<int32_t> Ends(const ILineBreaks& lb) {
  std::vector<int32_t> ends;
  for (int32_t i = 0; i < lb.Count(); ++i) ends.push_back(lb.EndOfLineBreak(i));
  return ends;
}

// A failed lookup is reported with its position but does not stop the test; the caller then gets
// whatever the lookup left in line.
int32_t LineAt(const ILineBreaks& lb, int32_t position) {
  int32_t line = -1;
  EXPECT_TRUE(lb.TryGetLineAtPosition(position, line)) << position;
  return line;
}

}  // namespace

TEST(Span, RelationsAndChecks) {
  // Spans are half-open: [0..5) and [5..8) share no character, yet they touch at 5, so they
  // intersect without overlapping.
  EXPECT_FALSE(Span(0, 5).OverlapsWith(Span(5, 3)));
  EXPECT_TRUE(Span(0, 5).IntersectsWith(Span(5, 3)));
  // An empty span holds no character, so it overlaps nothing even when it lies inside the other
  // span.
  EXPECT_FALSE(Span(2, 0).OverlapsWith(Span(0, 5)));
  EXPECT_TRUE(Span(2, 0).IntersectsWith(Span(0, 5)));
  EXPECT_TRUE(Span(0, 5).OverlapsWith(Span(4, 3)));
  EXPECT_EQ(Span(3, 4).ToString(), "[3..7)");
  // The result runs from the first start to the second end, gap included: 1 to 7 is length 6. In
  // the reverse order it would run from 5 back to 3, which is rejected.
  EXPECT_EQ(Span::Combine(Span(1, 2), Span(5, 2)), Span(1, 6));
  EXPECT_THROW(Span::Combine(Span(5, 2), Span(1, 2)), P::ArgumentOutOfRangeException);
  EXPECT_FALSE(Span::Invalid().IsValid());

  // The offset counts from the span's own start and may equal its length, as long as the count is
  // then 0: 10 + 5 gives the empty span at 15.
  EXPECT_EQ(Span(10, 5).Slice(5, 0), Span(15, 0));
  EXPECT_EQ(Span(10, 5).Slice(1, 3), Span(11, 3));
  // With length 5, offset 6 is itself out of range, while offset 3 is fine and 3 + 3 = 6 makes the
  // count the culprit.
  struct Bad { int32_t offset, count; const char* name; } bad[] = {
      {-1, 0, "offset"}, {0, -1, "count"}, {6, 0, "offset"}, {3, 3, "count"}};
  for (const auto& b : bad) {
    // A hand-written try is used because the parameter name in the exception matters too;
    // ADD_FAILURE catches the case where nothing is thrown.
    try {
      Span(10, 5).Slice(b.offset, b.count);
      ADD_FAILURE() << b.offset << "," << b.count;
    } catch (const P::ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), b.name);
    }
  }
  try {
    Span(1, -1);
    ADD_FAILURE();
  } catch (const P::ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "length");
  }
}

TEST(LineBreaks, LineEndsOfTexts) {
  // CR followed by LF is one break, and a break at the very end is recorded with an offset equal
  // to the text length.
  struct Case { std::u16string text; std::vector<int32_t> ends; } cases[] = {
      {u"", {}},
      {u"x\r\ny", {3}},
      {u"xy\n", {3}},
      {u"a\n\rb", {2, 3}},          // LF then CR: two breaks
      {u"a\rb\r", {2, 4}},
      {u"a\u2028b\u0085c", {}},     // other separators do not end lines here
      {u"\r\n\r\n", {2, 4}},
  };
  for (const auto& c : cases) {
    auto lb = LineBreaks::Create(c.text);
    EXPECT_EQ(Ends(*lb), c.ends);
    EXPECT_EQ(lb->TextLength(), static_cast<int32_t>(c.text.size()));
  }
  // A default view has a null data pointer and is refused, unlike the empty but non-null text in
  // the table above.
  EXPECT_THROW(LineBreaks::Create(std::u16string_view()), P::ArgumentNullException);
  EXPECT_THROW(LineBreaks::Create(-1, {}), P::ArgumentException);
  // One break means index 0 is the only valid one.
  EXPECT_THROW(LineBreaks::Create(u"a\nb")->EndOfLineBreak(1), P::IndexOutOfRangeException);
}

TEST(LineBreaks, PositionsToLinesAndColumns) {
  auto crlf = LineBreaks::Create(u"x\r\ny");
  EXPECT_EQ(LineAt(*crlf, 0), 0);
  EXPECT_EQ(LineAt(*crlf, 1), 0);  // on the CR
  EXPECT_EQ(LineAt(*crlf, 2), 0);  // on the LF
  EXPECT_EQ(LineAt(*crlf, 3), 1);
  // A line's span includes its break characters. The last line has no recorded end and runs to the
  // text length, here from 3 to 4.
  EXPECT_EQ(TextUtils::GetLineSpan(*crlf, 0), Span(0, 3));
  EXPECT_EQ(TextUtils::GetLineSpan(*crlf, 1), Span(3, 1));
  int32_t line, column;
  // The position just past the last character is valid: 4 minus the line start 3 gives column 1.
  TextUtils::GetLineColumnFromPosition(*crlf, 4, line, column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);

  auto empty = LineBreaks::Create(u"");
  EXPECT_EQ(LineAt(*empty, 0), 0);
  // A value no lookup here would give, so the 0 below proves that a failed lookup still writes its
  // result.
  line = 7;
  EXPECT_FALSE(empty->TryGetLineAtPosition(1, line));
  EXPECT_EQ(line, 0);
  EXPECT_FALSE(empty->TryGetLineAtPosition(-1, line));
  EXPECT_EQ(TextUtils::GetLineSpan(*empty, 0), Span(0, 0));
  EXPECT_THROW(TextUtils::GetLineSpan(*empty, 1), P::ArgumentException);
  EXPECT_THROW(TextUtils::GetLineFromPosition(*empty, 1), P::ArgumentOutOfRangeException);
  EXPECT_THROW(TextUtils::GetLineColumnFromPosition(*empty, -1, line, column), P::ArgumentOutOfRangeException);

  auto trailing = LineBreaks::Create(u"xy\n");
  EXPECT_EQ(trailing->Count(), 1);
  EXPECT_EQ(TextUtils::GetLineSpan(*trailing, 1), Span(3, 0));
  EXPECT_EQ(LineAt(*trailing, 3), 1);
  EXPECT_EQ(TextUtils::GetLineFromPosition(*trailing, 2), 0);
}

TEST(LineBreaks, TableWidthFollowsLastLineEnd) {
  // The last line end decides, not the text length.
  auto make = [](int32_t lastEnd, int32_t length) {
    std::u16string text(static_cast<size_t>(length), u'a');
    // A break at index lastEnd - 1 ends at lastEnd. The one at index 10 adds the end 11, so both
    // tables hold two entries.
    text[static_cast<size_t>(lastEnd - 1)] = u'\n';
    text[10] = u'\n';
    return LineBreaks::Create(text);
  };
  // 65535 is the largest unsigned 16-bit value and still gets the short table; one more needs the
  // wide one, though both texts are equally long.
  auto at65535 = make(65535, 100000);
  auto at65536 = make(65536, 100000);
  EXPECT_NE(dynamic_cast<const ShortLineBreaks*>(at65535.get()), nullptr);
  EXPECT_NE(dynamic_cast<const IntLineBreaks*>(at65536.get()), nullptr);
  EXPECT_NE(dynamic_cast<const ShortLineBreaks*>(LineBreaks::Create(u"").get()), nullptr);
  EXPECT_EQ(Ends(*at65535), (std::vector<int32_t>{11, 65535}));
  EXPECT_EQ(Ends(*at65536), (std::vector<int32_t>{11, 65536}));

  // Both tables answer lookups like the generic search of the base class.
  struct Probe : LineBreaks {
    // Only the table accessors are forwarded, so the inherited lookup does the searching. The
    // wrapped table is held by reference and must outlive the probe.
    const LineBreaks& inner;
    explicit Probe(const LineBreaks& i) : LineBreaks(i.TextLength()), inner(i) {}
    int32_t Count() const override { return inner.Count(); }
    int32_t EndOfLineBreak(int32_t i) const override { return inner.EndOfLineBreak(i); }
  };
  for (const auto* lb : {at65535.get(), at65536.get()}) {
    Probe generic(*lb);
    // The positions straddle each place where the answer can change: both ends of the text, the
    // line end 11, and the last line ends 65535 and 65536.
    for (int32_t p : {-1, 0, 10, 11, 12, 65534, 65535, 65536, 65537, 99999, 100000, 100001}) {
      // Equal starting values make a difference show up if just one of the two lookups writes its
      // result.
      int32_t a = -5, b = -5;
      EXPECT_EQ(lb->TryGetLineAtPosition(p, a), generic.TryGetLineAtPosition(p, b)) << p;
      EXPECT_EQ(a, b) << p;
    }
  }
}

TEST(TextUtils, BreakDetection) {
  // Only a break at the very start counts, so "x\n" gives 0. LF then CR is not a pair, and the
  // Unicode separators count here although the line table ignores them.
  struct Case { std::u16string text; int32_t length; } lengths[] = {
      {u"\r\n", 2}, {u"\r", 1}, {u"\rx", 1}, {u"\n\r", 1}, {u"\u0085", 1}, {u"\u2028", 1}, {u"\u2029", 1}, {u"x\n", 0}};
  for (const auto& c : lengths) EXPECT_EQ(TextUtils::LengthOfLineBreak(c.text), c.length);
  EXPECT_THROW(TextUtils::LengthOfLineBreak(u""), P::IndexOutOfRangeException);

  int32_t n = -1;
  EXPECT_EQ(TextUtils::IndexOfLineBreak(u"ab\r\nc", n), 2);
  EXPECT_EQ(n, 2);
  // A CR as the last character must be handled without looking at a following one.
  EXPECT_EQ(TextUtils::IndexOfLineBreak(u"ab\r", n), 2);
  EXPECT_EQ(n, 1);
  // This search does not stop at U+2028, and not finding a break also resets the length to 0.
  EXPECT_EQ(TextUtils::IndexOfLineBreak(u"a\u2028b", n), -1);
  EXPECT_EQ(n, 0);

  // Unlike the search above, this check does accept U+2028.
  EXPECT_TRUE(TextUtils::EndsWithEol(u"a\u2028"));
  EXPECT_TRUE(TextUtils::EndsWithEol(u"a\r\n"));
  EXPECT_FALSE(TextUtils::EndsWithEol(u""));
  EXPECT_FALSE(TextUtils::EndsWithEol(u"a"));
}

TEST(TextUtils, EnumerateLines) {
  auto lines = [](std::u16string_view text, bool breaks) {
    std::vector<Span> out;
    for (Span s : TextUtils::EnumerateLines(text, breaks)) out.push_back(s);
    return out;
  };
  EXPECT_EQ(lines(u"", false), (std::vector<Span>{Span(0, 0)}));
  EXPECT_EQ(lines(u"x\ny", false), (std::vector<Span>{Span(0, 1), Span(2, 1)}));
  EXPECT_EQ(lines(u"x\ny", true), (std::vector<Span>{Span(0, 2), Span(2, 1)}));
  // No empty last line follows a final break here, in contrast to GetLineSpan on the line table.
  EXPECT_EQ(lines(u"x\n", false), (std::vector<Span>{Span(0, 1)}));
  EXPECT_EQ(lines(u"a\r\n\r\nb", true), (std::vector<Span>{Span(0, 3), Span(3, 2), Span(5, 1)}));
  // A sequence can be walked again from the start.
  auto seq = TextUtils::EnumerateLines(u"a\nb", false);
  int walks = 0;
  // Each full walk meets one span starting at 0, so a sequence that ran out after the first walk
  // would give 1.
  for (int i = 0; i < 2; ++i)
    for (Span s : seq) walks += s.Start == 0;
  EXPECT_EQ(walks, 2);
}

TEST(TextUtils, SlicesWordsAndNumerals) {
  EXPECT_EQ(TextUtils::GetNumeral(7), u"7");
  EXPECT_EQ(TextUtils::GetNumeral(-1), u"-1");
  EXPECT_EQ(TextUtils::GetNumeral(1234567890), u"1234567890");

  EXPECT_EQ(TextUtils::LastWord(u"ab cd"), u"cd");
  // The word is what follows the last white space, so a trailing space leaves nothing.
  EXPECT_EQ(TextUtils::LastWord(u"ab "), u"");
  EXPECT_EQ(TextUtils::LastWord(u"ab"), u"ab");
  EXPECT_EQ(TextUtils::LastWord(u"ab\u00A0cd"), u"cd");  // Unicode white space counts
  EXPECT_EQ(TextUtils::LastChar(u""), u'\0');
  EXPECT_EQ(TextUtils::LastChar(u"ab"), u'b');

  std::u16string s = u"hello";
  EXPECT_EQ(TextUtils::Substring(s, Span(1, 3)), u"ell");
  // The text has 5 characters and this span would end at 6.
  EXPECT_THROW(TextUtils::Substring(s, Span(3, 3)), P::ArgumentOutOfRangeException);
  EXPECT_EQ(TextUtils::AsSpan(s, Span(1, 3)), u"ell");
  EXPECT_EQ(TextUtils::AsSpan(s, Span(1, 3)).data(), s.data() + 1);  // a view, not a copy
  // An empty span on a null view is accepted whatever its start; one character is already too
  // many.
  EXPECT_TRUE(TextUtils::AsSpan(std::u16string_view(), Span(9, 0)).empty());
  EXPECT_THROW(TextUtils::AsSpan(std::u16string_view(), Span(0, 1)), P::ArgumentOutOfRangeException);
  EXPECT_THROW(TextUtils::AsSpan(s, Span(4, 2)), P::ArgumentOutOfRangeException);
  EXPECT_TRUE(TextUtils::EqualsOrdinal(u"aB", u"aB"));
  EXPECT_FALSE(TextUtils::EqualsOrdinal(u"aB", u"ab"));
}

TEST(StringUtils, CharactersAndBuilders) {
  EXPECT_TRUE(StringUtils::IsNewLineCharacter(u'\u2028'));
  EXPECT_TRUE(StringUtils::IsNewLineCharacter(u'\r'));
  // The set differs from LengthOfLineBreak, which does count U+0085.
  EXPECT_FALSE(StringUtils::IsNewLineCharacter(u'\u0085'));
  // The result is -1 because no char16_t value can be mistaken for it.
  EXPECT_EQ(StringUtils::LastCharacter(u""), -1);
  EXPECT_EQ(StringUtils::LastCharacter(u"ab"), u'b');
  EXPECT_EQ(StringUtils::CharsCount(u"a/b/c", u'/'), 2);
  EXPECT_EQ(StringUtils::CharsCount(std::u16string_view(), u'/'), 0);

  std::u16string b = u"abcdef";
  const char16_t* storage = b.data();
  EXPECT_EQ(&StringUtils::Replace(b, 2, 1, u"X"), &b);
  EXPECT_EQ(b, u"abXdef");
  EXPECT_EQ(b.data(), storage);  // overwritten in place
  // The calls build on each other: removing two characters gives "adef", inserting at 1 gives
  // "a123def", and replacing the last character lets the text grow.
  EXPECT_EQ(StringUtils::Replace(b, 1, 2, u""), u"adef");
  EXPECT_EQ(StringUtils::Replace(b, 1, 0, u"123"), u"a123def");
  EXPECT_EQ(StringUtils::Replace(b, 6, 1, u"XY"), u"a123deXY");
  // The text is now 8 long, so 7 + 2 runs past its end.
  EXPECT_THROW(StringUtils::Replace(b, 7, 2, u""), P::ArgumentOutOfRangeException);

  auto sb = StringUtils::StringBuilderPool().Allocate();
  // Kept to recognise the builder after ownership has moved to the pool.
  std::u16string* raw = sb.get();
  sb->append(u"text");
  // The text has to be taken out before the builder goes back, since pooling empties it.
  EXPECT_EQ(StringUtils::ReturnStringBuilder(std::move(sb)), u"text");
  auto again = StringUtils::StringBuilderPool().Allocate();
  EXPECT_EQ(again.get(), raw);  // same builder, emptied
  EXPECT_TRUE(again->empty());
  StringUtils::StringBuilderPool().Free(std::move(again));
  EXPECT_THROW(StringUtils::ReturnStringBuilder(nullptr), P::ArgumentNullException);
}
