/*
 * Checks how offsets, spans and positions travel between a source text and a content text made of
 * stretches of it. Lists of ProjectionArtifact tie the two together, and TextSnap objects supply
 * the texts and their later versions. Lookups first work inside the snapshots a projection was
 * built on; edits are then followed to the newest source. The last test compares the lookup with a
 * plain scan of the segments, over templates and hand-made lists.
 */
#include "server/TextProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "features/editor/SpanUtils.h"
#include "server/BladeProjectionUtils.h"
#include "text/TextSnap.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::PHP::Text::LineBreaks;
using Quillon::PHP::Text::Span;
using Quillon::Text::Snapshot::ReadOnlyTextSnap;
using Quillon::Text::Snapshot::TextSnap;
using Quillon::Text::Snapshot::TextSnapChange;

namespace {
// Their addresses serve as keys for the texts; distinct objects have distinct addresses, so it
// does not matter that all three hold 0.
const int kSource = 0, kContent = 0, kOther = 0;

// A source of 30 characters whose stretches (5, 5) and (20, 5) are the
// content at 0 and at 10.
struct Projected : ::testing::Test {
  std::shared_ptr<TextSnap> source = TextSnap::Create(&kSource, u"0123456789\nabcdefghi\nABCDEFGHI", 0);
  // Content offsets 5 to 9 are padding that belongs to no segment. The letters from 10 on differ
  // from the source, because mapping goes by offsets and not by text.
  std::shared_ptr<TextSnap> content = TextSnap::Create(&kContent, u"56789.....klmno", 0);
  // Must stay declared after source and content: members are initialized in declaration order, and
  // this one takes both pointers. The last span of an artifact is the outer one, here two
  // characters wider than the content on either side.
  TextProjection projection{std::make_shared<const std::vector<ProjectionArtifact>>(std::vector<ProjectionArtifact>{
                                ProjectionArtifact(PhpArtifactLanguage::Blade, 0, Span(5, 5), Span(3, 9)),
                                ProjectionArtifact(PhpArtifactLanguage::Blade, 10, Span(20, 5), Span(18, 9))}),
                            source, content};
};

std::string U8(const std::u16string& s) { return Quillon::Platform::Utf16ToUtf8(s); }
}  // namespace

TEST(SpanUtilsTest, OffsetsAndPositionsAreClampedToTheText) {
  auto lines = LineBreaks::Create(u"ab\ncd");
  struct {
    int32_t offset;
    Position expected;
  } toPosition[] = {{0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {5, {1, 2}}, {99, {1, 2}}, {-4, {-1, 0}}};
  for (const auto& c : toPosition) EXPECT_EQ(SpanUtils::ToPosition(c.offset, *lines), c.expected) << c.offset;
  struct {
    Position position;
    int32_t expected;
  } getPos[] = {{{0, 7}, 3}, {{0, 2}, 2}, {{0, -3}, 0}, {{5, 1}, 5}, {{-1, 4}, 0}, {{1, 1}, 4}, {{1, 9}, 5}};
  for (const auto& c : getPos) EXPECT_EQ(SpanUtils::GetPos(c.position, *lines), c.expected) << c.position.ToString();
  EXPECT_EQ(SpanUtils::ToRange(Span::Invalid(), *lines), Range());
  EXPECT_EQ(SpanUtils::ToRange(Span(1, 3), *lines), Range(Position(0, 1), Position(1, 1)));
}

TEST_F(Projected, SegmentEdgesMapOnlyWithTheirFlag) {
  int32_t out = 0;
  // Source 7 is 2 into the stretch at 5, whose copy starts at 0, so the result is 2.
  EXPECT_TRUE(TextProjectionExtensions::TryMapFromSource(projection, 7, out, false));
  EXPECT_EQ(out, 2);
  // The content end maps only with the end included.
  EXPECT_FALSE(TextProjectionExtensions::TryMapFromSource(projection, 10, out, false));
  // A failed lookup overwrites the result with -1; the old value does not survive.
  EXPECT_EQ(out, -1);
  EXPECT_TRUE(TextProjectionExtensions::TryMapFromSource(projection, 10, out, true));
  EXPECT_EQ(out, 5);
  // 15 lies between the stretches, and the flag widens a segment by its end point alone.
  EXPECT_FALSE(TextProjectionExtensions::TryMapFromSource(projection, 15, out, true));
  // A projected start maps back only with the inclusive flag.
  EXPECT_FALSE(TextProjectionExtensions::TryMapToSource(projection, 10, out, false));
  EXPECT_TRUE(TextProjectionExtensions::TryMapToSource(projection, 10, out, true));
  EXPECT_EQ(out, 20);
  // Inside a segment no flag is needed: 12 is 2 into the copy at 10, so it maps to 20 + 2.
  EXPECT_TRUE(TextProjectionExtensions::TryMapToSource(projection, 12, out, false));
  EXPECT_EQ(out, 22);
  EXPECT_FALSE(TextProjectionExtensions::TryMapToSource(projection, 7, out, true));  // padding between copies
}

TEST_F(Projected, SourceOffsetsBetweenSegmentsGoToTheNearestContentPoint) {
  struct {
    int32_t source;
    int32_t expected;
  } cases[] = {{13, 5}, {18, 10}, {15, 5} /* halfway: the first one's end */, {2, 0}, {29, 15}, {7, 2}};
  // Source 13 is 3 from the first stretch's end and 7 from the second's start, so it goes to 5; 18
  // is nearer to 20 and goes to 10. Offsets before the first or behind the last stretch go to the
  // outermost points, 0 and 15.
  for (const auto& c : cases) {
    // Starts at a value that no case expects, so a result left unwritten is noticed.
    int32_t out = -5;
    EXPECT_TRUE(TextProjectionExtensions::MapFromSourceToClosestContentPoint(projection, c.source, out));
    EXPECT_EQ(out, c.expected) << c.source;
  }
  // A selection reaching outside the segments shrinks to the content.
  EXPECT_EQ(TextProjectionExtensions::MapFromSourceDocument(projection, Span(8, 10)), Span(3, 7));
  EXPECT_EQ(TextProjectionExtensions::MapFromSourceDocument(projection, Span(21, 2)), Span(11, 2));
  EXPECT_EQ(TextProjectionExtensions::MapFromSourceDocument(projection, Span::Invalid()), Span::Invalid());
}

TEST_F(Projected, ContentSpansBecomeRangesOfTheNewestSource) {
  // Content (11, 2) is source (21, 2): line 1 ends at 21, so "BC" on line 2.
  EXPECT_EQ(TextMapping::MapToSourceRange(projection, Span(11, 2), false, 0), Range(Position(2, 0), Position(2, 2)));
  EXPECT_EQ(TextMapping::MapToSourceRange(projection, Span(7, 1), true, 0), Range());  // not in a segment
  EXPECT_EQ(TextMapping::MapToSourcePosition(projection, 3), Position(0, 8));
  EXPECT_EQ(TextMapping::MapToSourcePosition(projection, 0), Position());  // a boundary needs the inclusive flag
  EXPECT_EQ(TextProjectionExtensions::MapToSourceDocumentPosition(projection, 0, true), Position(0, 5));
  EXPECT_EQ(TextMapping::MapFromSource(projection, Position(0, 7), 0, false), 2);
  EXPECT_EQ(TextMapping::MapFromSource(projection, Position(1, 9), 1, true), 10);
  EXPECT_EQ(TextMapping::MapFromSource(projection, Position(1, 2), 1, false), -1);

  // Two characters typed at the start of the source move everything after them.
  auto v1 = source->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(0, 0), u"xy")}, -1);
  // The projection still holds the older source: content 3 maps to 8 there, and tracking over the
  // two inserted characters makes it 10.
  EXPECT_EQ(TextMapping::MapToSourcePosition(projection, 3), Position(0, 10));
  EXPECT_EQ(TextProjectionExtensions::MapToSourceDocumentRange(projection, Span(1, 2), false),
            Range(Position(0, 8), Position(0, 10)));
  // Positions coming in are read in the newest text, so character 9 is first tracked back to 7 and
  // then mapped to content 2.
  EXPECT_EQ(TextMapping::MapFromSource(projection, Position(0, 9), 0, false), 2);
}

TEST(TextProjectionTest, TrackingAcrossTwoDocumentsIsRefused) {
  auto a = TextSnap::Create(&kSource, u"one", 0);
  auto a1 = a->CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(0, 0), u"x")}, -1);
  auto b = TextSnap::Create(&kOther, u"two", 0);
  // Written as try and catch because the message is checked too, not just the type of the
  // exception.
  try {
    TrackingExtensions::TrackSpan(Span(0, 1), a, b, 1, 0);
    FAIL() << "no error";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Snapshot from different buffers");
  }
  EXPECT_EQ(TrackingExtensions::TrackSpan(Span(0, 1), a, a1, 1, 0), Span(0, 2));  // edge-inclusive takes in the insertion
  // An invalid span is returned as it is even for two unrelated texts, so this call must not
  // throw.
  EXPECT_EQ(TrackingExtensions::TrackSpan(Span::Invalid(), a, b, 1, 0), Span::Invalid());
  EXPECT_EQ(TrackingExtensions::TrackPosition(2, a, a, 1, 0), 2);
  // Tracking also runs backwards: 1 in the newer text is behind the inserted "x", which is 0 in
  // the older one.
  EXPECT_EQ(TrackingExtensions::TrackPosition(1, a1, a, 1, 0), 0);
  // Asked through the old snapshot, the newest version is still found.
  EXPECT_EQ(TrackingExtensions::GetLatestSnapshot(a), a1);
}

TEST(TextProjectionTest, ArtifactsAndReleasedProjections) {
  ProjectionArtifact empty(PhpArtifactLanguage::Blade, 0, Span::Invalid(), Span(10, 5));
  // Without valid content, an empty span is placed at the outer span's end, 10 + 5 = 15. The
  // opening part then covers the whole outer span and the closing part is empty.
  EXPECT_EQ(empty.ContentSpan, Span(15, 0));
  EXPECT_EQ(empty.OpeningSpan(), Span(10, 5));
  EXPECT_EQ(empty.ClosingSpan(), Span(15, 0));
  ProjectionArtifact widened(PhpArtifactLanguage::PHP, 0, Span(8, 10), Span(10, 5));
  // Content that reaches beyond the outer span widens it: the smaller start is 8 and the larger
  // end is 18, so the outer span becomes (8, 10).
  EXPECT_EQ(widened.OuterSpan, Span(8, 10));
  EXPECT_THROW(ProjectionArtifact(PhpArtifactLanguage::PHP, 0, Span::Invalid(), Span::Unchecked(-9, 2)),
               Quillon::Platform::ArgumentOutOfRangeException);

  auto source = TextSnap::Create(&kSource, u"abc\ndef", 0);
  // An empty mapping is valid, while a null one is refused below.
  auto mapping = std::make_shared<const std::vector<ProjectionArtifact>>();
  TextProjection full(mapping, source, source);
  auto released = full.WithoutSnapshots();
  std::shared_ptr<const Quillon::Text::Snapshot::ITextSnap> text;
  EXPECT_FALSE(TextProjectionExtensions::HasSourceSnapshot(*released, text));
  EXPECT_TRUE(TextProjectionExtensions::HasSourceSnapshot(full, text));
  EXPECT_EQ(released->SourceSnapshot()->Count(), 1);
  EXPECT_EQ(released->ContentSnapshot()->TextLength(), 7);
  EXPECT_EQ(released->ProjectionMapping(), full.ProjectionMapping());
  EXPECT_THROW(TextProjection(nullptr, source, source), Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(TextProjection(mapping, nullptr, source), Quillon::Platform::ArgumentNullException);
}

TEST(TextProjectionTest, IndentationOfALine) {
  auto snap = TextSnap::Create(&kSource, u"\tabcdef\n  \tx\n", 0);
  // The first four characters are taken: the tab is kept and "abc" turns into spaces, so the
  // result lines up under the fourth character whatever the tab width.
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 0, 4)), "\t   ");
  // The count is cut to the line's 7 characters, a tab and six letters, and the line break is not
  // included.
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 0, 40)), "\t      ");
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 0, 0)), "");
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, -1, 3)), "");
  // Without a count the result is the line's own leading white space, stopping before "x".
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 1)), "  \t");
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 2)), "");
  EXPECT_EQ(U8(TextSnapExtensions::GetLineIndentationString(*snap, 3)), "");
  EXPECT_EQ(TextSnapExtensions::Span(snap.get()), Span(0, 13));
  EXPECT_EQ(TextSnapExtensions::Span(nullptr), Span::Invalid());
}

namespace {
// The plain scan of the segments in order, as the mapping is defined.
bool ScanToSource(const std::vector<ProjectionArtifact>& mapping, int32_t offset, int32_t& source, bool inclusive) {
  // The first segment that fits wins, so the order of the list decides where segments touch or
  // overlap.
  for (const ProjectionArtifact& a : mapping) {
    // Computed in 64 bits so that the subtraction cannot overflow.
    const int64_t d = static_cast<int64_t>(offset) - a.ProjectedStart;
    // Without the flag both ends are excluded, so an empty segment can match just with the flag,
    // at its single point.
    if (inclusive ? (d >= 0 && d <= a.ContentSpan.Length) : (d > 0 && d < a.ContentSpan.Length)) {
      source = a.ContentSpan.Start + static_cast<int32_t>(d);
      return true;
    }
  }
  // The same failure value as the mapping under test, because the results are compared even when
  // nothing was found.
  source = -1;
  return false;
}
}  // namespace

TEST(TextProjectionTest, EveryContentOffsetMapsAsTheScanInOrderMapsIt) {
  struct Case {
    const char* name;
    std::shared_ptr<const TextProjection> projection;
    bool inOrder;
  };
  std::vector<Case> cases;
  std::u16string many;
  // One echo per line gives at least 300 segments, a list long enough to exercise more than the
  // first few entries.
  for (int i = 0; i < 300; ++i) many += u"<li>{{ $x + " + Quillon::Platform::Utf8ToUtf16(std::to_string(i)) + u" }}</li>\n";
  const std::u16string templates[] = {
      many,
      u"{{ $a }}{{ $b }}{!! $c !!}@php $d = 1; @endphp@if($e)x@endif",
      u"<p>{{ }}</p>{{-- gone --}}@{{ kept }}{{ $f }}",
      u"@foreach($items as $item) {{ $item->name }} @endforeach @include('x', ['y' => $z])",
      u""};
  for (const auto& text : templates)
    cases.push_back({"blade", BladeProjectionUtils::CreateBladeProjection(TextSnap::Create(nullptr, text, 1)), true});
  // Segments of PHP code by hand: touching copies, an empty one between
  // them, one left out of order, and two that overlap in the content.
  auto source = TextSnap::Create(&kSource, std::u16string(200, u'x'), 0);
  auto content = TextSnap::Create(&kContent, std::u16string(120, u'y'), 0);
  auto byHand = [&](const char* name, std::vector<ProjectionArtifact> segments, bool inOrder) {
    cases.push_back({name,
                     std::make_shared<TextProjection>(std::make_shared<const std::vector<ProjectionArtifact>>(std::move(segments)),
                                                      source, content),
                     inOrder});
  };
  using L = PhpArtifactLanguage;
  // With the flag, offset 5 fits the first three segments at once; the first in the list wins, so
  // the answer is 15 and not 30 or 40.
  byHand("touching", {{L::PHP, 0, Span(10, 5), Span(8, 9)}, {L::PHP, 5, Span(30, 0), Span(28, 4)},
                      {L::PHP, 5, Span(40, 7), Span(38, 11)}, {L::PHP, 20, Span(60, 30), Span(60, 30)}},
         true);
  // The copy at 50 is listed before the one at 0, so the list does not count as ordered.
  byHand("unordered", {{L::PHP, 50, Span(10, 5), Span(8, 9)}, {L::PHP, 0, Span(40, 7), Span(38, 11)}}, false);
  // The starts do ascend here, but 0 to 20 and 10 to 30 overlap, which is enough to lose the
  // ordered state. Offset 15 has to map through the first segment, to 25.
  byHand("overlapping", {{L::PHP, 0, Span(10, 20), Span(10, 20)}, {L::PHP, 10, Span(100, 20), Span(100, 20)}}, false);
  ASSERT_NE(cases.front().projection, nullptr);
  EXPECT_GE(cases.front().projection->Mapping()->size(), 300u);
  for (const Case& c : cases) {
    ASSERT_NE(c.projection, nullptr);
    EXPECT_EQ(c.projection->ProjectedInOrder(), c.inOrder) << c.name;
    const auto& mapping = *c.projection->Mapping();
    int32_t last = 0;
    // The maximum is needed because in an unordered list the last segment need not reach furthest.
    for (const auto& a : mapping) last = std::max(last, a.ProjectedStart + a.ContentSpan.Length);
    // Runs two past either end, so negative offsets and those behind the last segment are compared
    // as well.
    for (int32_t offset = -2; offset <= last + 2; ++offset)
      for (bool inclusive : {false, true}) {
        int32_t expected = 0, got = 0;
        const bool found = ScanToSource(mapping, offset, expected, inclusive);
        // Assertions that stop the test are used in this loop, so a broken lookup reports its
        // first mismatch and not one for thousands of offsets.
        ASSERT_EQ(TextProjectionExtensions::TryMapToSource(*c.projection, offset, got, inclusive), found)
            << c.name << " at " << offset << (inclusive ? " inclusive" : "");
        ASSERT_EQ(got, expected) << c.name << " at " << offset;
      }
  }
}
