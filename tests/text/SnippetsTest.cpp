/*
 * Checks both directions of the snippet syntax: a builder that turns plain text, placeholders and
 * a final stop into a snippet string, and a definition that cuts such a string into segments and
 * renders it. A builder is filled, read with Build, and then either disposed or handed back to its
 * pool, after which numbering starts over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Utf.h"
#include "text/Snippets.h"

using namespace Quillon::Text::Snippets;
using Quillon::PHP::Text::Span;
namespace Pools = Quillon::PHP::DocComments::ObjectPool;

namespace {

std::vector<SnippetSegment> Segments(std::u16string text) {
  SnippetDefinition def(std::move(text));
  std::vector<SnippetSegment> out;
  auto e = def.GetEnumerator();
  while (e.MoveNext()) out.push_back(e.Current());
  return out;
}

// In the cases below, kind 0 is literal text, 1 a numbered stop and 2 a named one. Start and
// length cover the source with its markup, so "${1:x}" counts 6 units though its text is just "1".
SnippetSegment Seg(int32_t kind, std::u16string text, std::optional<std::u16string> def, int32_t start, int32_t len) {
  return SnippetSegment{std::move(text), std::move(def), kind, Span(start, len)};
}

}  // namespace

TEST(SnippetBuilder, EscapesDollarAndIndentsLines) {
  SnippetBuilder b(u"    ");
  b.Add(u"a$b\nc\nd");
  // The first line is indented too, and Build appends $0 because no final stop was added.
  EXPECT_EQ(b.Build(), u"    a\\$b\n    c\n    d$0");
}

TEST(SnippetBuilder, PlaceholdersNumberFromOneInCallOrder) {
  SnippetBuilder b;
  EXPECT_EQ(b.AddPlaceholder(u""), 1);
  EXPECT_EQ(b.AddPlaceholder(u"x"), 2);
  b.Add(u" name name name");
  EXPECT_EQ(b.ReplaceWithPlaceholder(u"name", std::u16string_view(u"")), 3);
  // All replaced names share number 3, so they are edited together. An empty default given here
  // still writes "${3:}", whereas AddPlaceholder with empty text writes the short "$1".
  EXPECT_EQ(b.Build(), u"$1${2:x} ${3:} ${3:} ${3:}$0");
}

TEST(SnippetBuilder, FinalTabStopIsWrittenOnce) {
  SnippetBuilder b;
  b.Add(u"f(");
  b.AddTabStop();
  b.Add(u")");
  // The stop was placed by hand, so Build does not append another.
  EXPECT_EQ(b.Build(), u"f($0)");
  try {
    b.AddTabStop();
    FAIL();
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "$0 already inserted");
  }
}

TEST(SnippetBuilder, DisposedBuilderRefusesEveryOperation) {
  SnippetBuilder b;
  b.Dispose();
  EXPECT_THROW(b.Add(u"x"), Quillon::Platform::ObjectDisposedException);
  EXPECT_THROW(b.Build(), Quillon::Platform::ObjectDisposedException);
  // Disposing twice is an error as well, not a silent no-op.
  EXPECT_THROW(b.Dispose(), Quillon::Platform::ObjectDisposedException);
}

TEST(SnippetBuilder, PooledBuilderComesBackFresh) {
  auto b = Pools::SnippetBuilderPool().Allocate();
  b->Add(u"text");
  b->AddPlaceholder(u"p");
  b->AddTabStop();
  EXPECT_EQ(Pools::GetTexMateSnippetAndFree(std::move(b)), u"text${1:p}$0");
  auto again = Pools::SnippetBuilderPool().Allocate();
  EXPECT_EQ(again->AddPlaceholder(u""), 1);
  // Neither the old text nor the earlier placeholder and final stop are left over.
  EXPECT_EQ(again->Build(), u"$1$0");
  Pools::SnippetBuilderPool().Free(std::move(again));
  EXPECT_FALSE(Pools::GetTexMateSnippetAndFree(nullptr).has_value());
}

TEST(SnippetDefinition, ReadsSegmentsAndRenders) {
  SnippetDefinition def(u"print(${1:x})$0");
  auto segs = Segments(def.Text());
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0], Seg(0, u"print(", std::nullopt, 0, 6));
  EXPECT_EQ(segs[1], Seg(1, u"1", u"x", 6, 6));
  EXPECT_EQ(segs[2], Seg(0, u")", std::nullopt, 12, 1));
  EXPECT_EQ(segs[3], Seg(1, u"0", std::nullopt, 13, 2));
  EXPECT_EQ(def.GetPlainText(true), u"print(x)");
  // Without defaults a stop contributes nothing to the plain text.
  EXPECT_EQ(def.GetPlainText(false), u"print()");
  std::u16string md;
  def.GetMarkdownText(md);
  // The stop without a default, $0, shows up as the trailing space.
  EXPECT_EQ(md, u"print(`x`) ");
}

TEST(SnippetDefinition, Forms) {
  // Malformed input is kept as text: a "$" that starts no stop becomes a segment of its own, and
  // an unclosed "${1:x" falls back to literals. An escaped dollar has one unit of text but a span
  // of two. Braces inside a default are balanced, so "${1:{a}}" gives "{a}", and a nested "$2"
  // stays unexpanded.
  struct Case {
    std::u16string text;
    std::vector<SnippetSegment> segments;
  } cases[] = {
      {u"$_", {Seg(2, u"_", std::nullopt, 0, 2)}},
      {u"$9x", {Seg(1, u"9", std::nullopt, 0, 2), Seg(0, u"x", std::nullopt, 2, 1)}},
      {u"a$", {Seg(0, u"a", std::nullopt, 0, 1), Seg(0, u"$", std::nullopt, 1, 1)}},
      {u"$ a", {Seg(0, u"$", std::nullopt, 0, 1), Seg(0, u" a", std::nullopt, 1, 2)}},
      {u"\\$$1", {Seg(0, u"$", std::nullopt, 0, 2), Seg(1, u"1", std::nullopt, 2, 2)}},
      {u"a\\\\b", {Seg(0, u"a\\\\b", std::nullopt, 0, 4)}},
      {u"${1:{a}}", {Seg(1, u"1", u"{a}", 0, 8)}},
      {u"${1:}", {Seg(1, u"1", std::nullopt, 0, 5)}},
      {u"${1:x", {Seg(0, u"$", std::nullopt, 0, 1), Seg(0, u"{1:x", std::nullopt, 1, 4)}},
      {u"${1abc}", {Seg(2, u"abc", std::nullopt, 0, 7)}},
      {u"${name:def}", {Seg(2, u"name", u"def", 0, 11)}},
      {u"${2}", {Seg(1, u"2", std::nullopt, 0, 4)}},
      {u"${1:$2}", {Seg(1, u"1", u"$2", 0, 7)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Segments(c.text), c.segments) << Quillon::Platform::Utf16ToUtf8(c.text);
  }
}
