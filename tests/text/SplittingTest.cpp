/*
 * Covers splitting text into pieces without losing empty ones, replacing whole words, finding
 * delimited variables, and converting between UTF-16 and byte encodings. The enumerators share one
 * protocol: MoveNext has to succeed before Current is read, and the current span gives the place
 * in the original text. The encoding tests concentrate on characters cut by a piece or chunk
 * boundary and on ill-formed input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/SplitStringExtension.h"
#include "text/StringExtensions.h"

using namespace Quillon::Text;
using Quillon::PHP::Text::Span;

namespace {

// Each character of separators splits on its own; the string is not matched as a whole.
std::vector<std::u16string> Pieces(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> out;
  SplitStringEnumerator e = SplitStringExtension::Split(text, separators).GetEnumerator();
  while (e.MoveNext()) out.emplace_back(e.Current());
  // Asking again after the end must not start over or yield a further empty piece.
  EXPECT_FALSE(e.MoveNext());  // stays exhausted
  return out;
}

// Folds only A to Z by adding 32, so "L" (76) matches "l" (108); other characters have to be
// equal.
bool AsciiIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

TEST(Splitting, PiecesIncludingEmptyOnes) {
  using V = std::vector<std::u16string>;
  // Every separator yields one more piece, so n separators give n + 1, empty ones included. That
  // is why even an empty text gives one piece.
  struct Case { std::u16string text; V pieces; } cases[] = {
      {u"a/b", {u"a", u"b"}},
      {u"/a", {u"", u"a"}},
      {u"a\\\\b/", {u"a", u"", u"b", u""}},
      {u"", {u""}},
      {u"abc", {u"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Pieces(c.text, u"/\\"), c.pieces);
  EXPECT_EQ(Pieces(u"a/b", u""), V{u"a/b"});  // no separators never match

  SplitStringEnumerator e(u"a/b", u"/\\");
  // Before the first MoveNext there is no piece, hence the invalid span.
  EXPECT_EQ(e.CurrentSpan(), Span::Invalid());
  e.MoveNext();
  EXPECT_EQ(e.CurrentSpan(), Span(0, 1));
  e.MoveNext();
  EXPECT_EQ(e.CurrentSpan(), Span(2, 1));

  auto split = SplitStringExtension::Split(u"x/yy/zzz", u"/");
  EXPECT_EQ(split.SpanOf(u"zzz"), Span(5, 3));
  // SpanOf looks for a whole piece: "y" occurs inside "yy" but is no piece itself.
  EXPECT_EQ(split.SpanOf(u"y"), Span::Invalid());

  std::vector<std::u16string> ranged;
  SplitStringEnumerator r(u"p;q", u";");
  for (std::u16string_view piece : r) ranged.emplace_back(piece);
  EXPECT_EQ(ranged, (V{u"p", u"q"}));
}

TEST(Splitting, MoveToAnyStopsOnTheMatch) {
  SplitStringEnumerator e(u"vendor/Laravel/src/x", u"/");
  // The default comparison respects case, so "Laravel" is passed over although "laravel" is among
  // the alternatives.
  EXPECT_TRUE(SplitStringExtension::MoveToAny(e, u"src|laravel"));
  EXPECT_EQ(e.Current(), u"src");
  EXPECT_EQ(e.CurrentSpan(), Span(15, 3));
  // The search continues from the piece after "src" and does not return to earlier ones.
  EXPECT_FALSE(SplitStringExtension::MoveToAny(e, u"src|laravel"));  // nothing further matches

  SplitStringEnumerator ci(u"vendor/Laravel/src", u"/");
  // The first matching piece in the path wins, not the first alternative: "src" is listed first
  // but comes later in the text.
  EXPECT_TRUE(SplitStringExtension::MoveToAny(ci, u"src|laravel", AsciiIgnoreCase));
  EXPECT_EQ(ci.Current(), u"Laravel");

  SplitStringEnumerator blank(u"a//b", u"/");
  EXPECT_TRUE(SplitStringExtension::MoveToAny(blank, u"x||y"));  // an empty alternative matches an empty piece
  EXPECT_EQ(blank.CurrentSpan(), Span(2, 0));
}

TEST(StringExtensions, ReplaceWord) {
  // A word counts only if each of its sides is the edge of the text or one of the characters in "
  // .", so "idx" and "xid" stay as they are. An empty word replaces nothing.
  struct Case { std::u16string text, word, replacement, expected; } cases[] = {
      {u"id idx a.id", u"id", u"key", u"key idx a.key"},
      {u"id", u"id", u"x", u"x"},
      {u"xid idx", u"id", u"x", u"xid idx"},
      {u"id id", u"id", u"id id", u"id id id id"},  // a replacement is not searched again
      {u"abc", u"", u"x", u"abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StringExtensions::ReplaceWord(c.text, c.word, c.replacement, u" ."), c.expected) << c.text.size();
}

TEST(StringExtensions, WhitespaceAndVariables) {
  EXPECT_EQ(StringExtensions::GetWhitespaceSpan(u"\t  x "), u"\t  ");
  EXPECT_EQ(StringExtensions::GetWhitespaceSpan(u"x  "), u"");

  auto variables = [](std::u16string_view text) {
    std::vector<std::pair<std::u16string, Span>> out;
    StringExtensions::VariableEnumerator e(text, u'%');
    e.Reset();
    while (e.MoveNext()) out.emplace_back(std::u16string(e.Current()), e.CurrentSpan());
    return out;
  };
  using V = std::vector<std::pair<std::u16string, Span>>;
  // The span includes both delimiters while the text leaves them out. The second "%" closes the
  // first variable and is not reused to open the next.
  EXPECT_EQ(variables(u"%a%%b%"), (V{{u"a", Span(0, 3)}, {u"b", Span(3, 3)}}));
  EXPECT_EQ(variables(u"x %name%"), (V{{u"name", Span(2, 6)}}));
  EXPECT_EQ(variables(u"%%"), (V{{u"", Span(0, 2)}}));
  // A single delimiter without a partner gives no variable.
  EXPECT_EQ(variables(u"50% off"), V{});

  StringExtensions::VariableEnumerator again(u"%a% %b%", u'%');
  again.Reset();
  ASSERT_TRUE(again.MoveNext());
  ASSERT_TRUE(again.MoveNext());
  // Reset goes back to the start of the text, so "a" is found once more.
  again.Reset();
  ASSERT_TRUE(again.MoveNext());
  EXPECT_EQ(again.Current(), u"a");
}

TEST(StringExtensions, WriteEncodesInPiecesWithoutSplittingPairs) {
  // A pair across every possible piece boundary near 128 code units.
  for (size_t prefix : {126u, 127u, 128u, 255u}) {
    std::u16string text(prefix, u'a');
    text += u"\U0001F600\u00E9\U00010000";
    std::string written;
    size_t calls = 0;
    int32_t n = StringExtensions::Write(
        [&](const uint8_t* data, size_t size) {
          ++calls;
          written.append(reinterpret_cast<const char*>(data), size);
        },
        text, TextEncoding::Utf8);
    EXPECT_EQ(written, std::string(prefix, 'a') + "\xF0\x9F\x98\x80\xC3\xA9\xF0\x90\x80\x80") << prefix;
    EXPECT_EQ(n, static_cast<int32_t>(written.size()));
    // This is the length divided by 128, rounded up: 127 + 5 = 132 units need at least two calls.
    // More are allowed, since keeping a pair whole can move a cut.
    EXPECT_GE(calls, (text.size() + 127) / 128);
  }
}

TEST(StringExtensions, EncodingsOfIllFormedText) {
  // A high surrogate without its low half, and a low one without its high half.
  const std::u16string lone = std::u16string(u"a") + char16_t(0xD800) + u"b" + char16_t(0xDC01);
  // The literal is split before "b" because b is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(StringExtensions::Encode(lone, TextEncoding::Utf8), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  EXPECT_EQ(StringExtensions::Decode(StringExtensions::Encode(lone, TextEncoding::Utf8KeepSurrogates),
                                     TextEncoding::Utf8KeepSurrogates),
            lone);
  // A byte-order mark is ordinary text.
  EXPECT_EQ(StringExtensions::Decode("\xEF\xBB\xBFx", TextEncoding::Utf8), u"\uFEFFx");
  // Strict decoding of malformed input.
  EXPECT_EQ(StringExtensions::Decode("\xED\xA0\x80", TextEncoding::Utf8), u"\uFFFD\uFFFD\uFFFD");
  // "\xE2\x82" is a valid beginning that breaks off, so the two bytes together give a single
  // replacement character, and the "x" after them is kept.
  EXPECT_EQ(StringExtensions::Decode("\xE2\x82x\xF0", TextEncoding::Utf8), u"\uFFFDx\uFFFD");
  // NUL-free form.
  std::u16string withNul = std::u16string(u"a") + u'\0' + u"b";
  std::string nulFree = StringExtensions::Encode(withNul, TextEncoding::Utf8NulFree);
  // NUL is written as the two bytes C0 80, so the result contains no zero byte.
  EXPECT_EQ(nulFree, "a\xC0\x80" "b");
  EXPECT_EQ(StringExtensions::Decode(nulFree, TextEncoding::Utf8NulFree), withNul);
}

TEST(StringExtensions, StreamDecoderAcrossChunkBoundaries) {
  const std::string bytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xE2\x82";
  const std::u16string expected = u"a\u00E9\u20AC\U0001F600z\uFFFD";
  // Sizes 1 to 4 put the cuts at different places within the two-, three- and four-byte sequences;
  // size 1 cuts each of them everywhere.
  for (size_t chunk = 1; chunk <= 4; ++chunk) {
    Utf8StreamDecoder d(TextEncoding::Utf8);
    std::u16string out;
    for (size_t i = 0; i < bytes.size(); i += chunk)
      d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()) + i, std::min(chunk, bytes.size() - i), out);
    // The input ends in the middle of a sequence. Until Finish the decoder cannot know that no
    // more bytes follow, so the last replacement character comes from here.
    d.Finish(out);
    EXPECT_EQ(out, expected) << chunk;
  }
  // An invalid byte inside a cut-off sequence starts afresh.
  Utf8StreamDecoder d(TextEncoding::Utf8);
  std::u16string out;
  d.Feed(reinterpret_cast<const uint8_t*>("\xE2"), 1, out);
  // "x" cannot continue the sequence begun by E2, so the pending byte becomes a replacement
  // character and "x" is decoded by itself.
  d.Feed(reinterpret_cast<const uint8_t*>("x"), 1, out);
  d.Finish(out);
  EXPECT_EQ(out, u"\uFFFDx");
}
