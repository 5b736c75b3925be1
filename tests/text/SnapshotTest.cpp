/*
 * Checks a chain of text versions and the arithmetic that carries positions and spans along it. An
 * edit makes a successor snapshot and stores its changes on the older one, so the chain is walked
 * from old to new through that link. Tracking applies the stored changes forward, or undoes them
 * in reverse order to go back. The remaining tests cover how long chains are freed, a reader
 * racing a writer on one link, line and column pairs turned into spans, and two change sets merged
 * into one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "text/TextSnap.h"
#include "text/TextTracking.h"

using namespace Quillon::Text::Snapshot;
using namespace Quillon::Text::Tracking;
using Quillon::PHP::Text::Span;
using Quillon::Text::Position::PositionExtensions;
namespace P = Quillon::Platform;

namespace {

// Only the address matters: it serves as an owner identity that is compared by pointer.
const int kOwner = 0;

// A version of -1 numbers the result one above its source, so 4 gives 5. Another value is taken as
// given, even one equal to or below the source's.
std::shared_ptr<ITextSnap> Edit(const std::shared_ptr<ITextSnap>& snap, std::vector<TextSnapChange> changes,
                                int32_t version = -1) {
  return snap->CreateNext(changes, version);
}

std::u16string TextOf(const ITextSnap& s) { return std::u16string(s.Text().View()); }

// Another exception type escapes and fails the test. If nothing is thrown, the returned text
// contains none of the fragments the callers search for, so a missing refusal is noticed too.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const P::ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "change");
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST(TextSnap, CreateNextAppliesChangesTogether) {
  auto v0 = TextSnap::Create(&kOwner, u"abcdef", 4);
  // The span covers "cde", so "ab" + "X" + "f" remains.
  auto v1 = Edit(v0, {TextSnapChange(Span(2, 3), u"X")});
  EXPECT_EQ(TextOf(*v1), u"abXf");
  EXPECT_EQ(v1->Version(), 5);
  EXPECT_EQ(v1->Owner(), &kOwner);
  EXPECT_EQ(v0->Next(), v1);
  // The changes sit on the older snapshot, beside the link they describe; v1 has no successor yet
  // and so has none.
  ASSERT_EQ(v0->Changes()->size(), 1u);
  EXPECT_TRUE(v1->Changes()->empty());

  // Changes refer to the old text and are applied simultaneously, in any given order.
  auto v2 = Edit(v0, {TextSnapChange(Span(1, 1), u"BB"), TextSnapChange(Span(0, 1), u"")}, 9);
  // Offset 1 still means "b" although the "a" before it goes away. Applying the deletion first and
  // then reading offset 1 in the shortened text would replace "c" instead.
  EXPECT_EQ(TextOf(*v2), u"BBcdef");
  EXPECT_EQ(v2->Version(), 9);
  EXPECT_EQ(v0->Next(), v2);  // the newest branch replaces the old link
  EXPECT_EQ((*v0->Changes())[0].Span().Start, 0);  // kept sorted

  // No changes: the same snapshot, with its link dropped.
  EXPECT_EQ(v0->CreateNext({}, -1), v0);
  // v2 is still held by this test, but v0 no longer leads to it.
  EXPECT_EQ(v0->Next(), nullptr);
  EXPECT_TRUE(v0->Changes()->empty());

  // Empty no-op changes are skipped even beyond the text, yet make a version.
  auto v3 = Edit(v0, {TextSnapChange(Span(40, 0), u"")});
  EXPECT_NE(v3, v0);
  EXPECT_EQ(TextOf(*v3), u"abcdef");
  // Numbering continues from v0's own 4, not from the 9 of the branch made earlier.
  EXPECT_EQ(v3->Version(), 5);

  // Line breaks follow the new text.
  auto lines = Edit(v3, {TextSnapChange(Span(3, 0), u"\r\n")});
  // CR LF counts as one break. In "abc\r\ndef" it takes offsets 3 and 4, so the break ends at 5,
  // where the next line starts.
  EXPECT_EQ(lines->Count(), 1);
  EXPECT_EQ(lines->EndOfLineBreak(0), 5);
  EXPECT_EQ(lines->GetText(Span(2, 4)), u"c\r\nd");
}

TEST(TextSnap, RefusedEditsLeaveTheSnapshotAlone) {
  auto v0 = TextSnap::Create(&kOwner, u"abcdef", 0);
  auto v1 = Edit(v0, {TextSnapChange(Span(0, 1), u"x")});
  // The first change covers offsets 0 and 1, the second starts at 1, so they share one character.
  EXPECT_NE(MessageOf([&] { Edit(v0, {TextSnapChange(Span(0, 2), u"x"), TextSnapChange(Span(1, 1), u"y")}); })
                .find("overlaps"),
            std::string::npos);
  EXPECT_NE(MessageOf([&] { Edit(v0, {TextSnapChange(Span(5, 3), u"x")}); }).find("end 8 out of range 6"),
            std::string::npos);
  // Both refusals came before any change to the link, so the earlier successor is still in place.
  EXPECT_EQ(v0->Next(), v1);
  EXPECT_EQ(TextOf(*v0), u"abcdef");
  // Adjacent changes do not overlap.
  EXPECT_EQ(TextOf(*Edit(v0, {TextSnapChange(Span(0, 1), u"1"), TextSnapChange(Span(1, 1), u"2")})), u"12cdef");

  // Here -1 is refused; it stands for "the next number" only in CreateNext.
  EXPECT_THROW(TextSnap::Create(&kOwner, u"", -1), P::ArgumentOutOfRangeException);
  // Unchecked lets a negative length get as far as the TextSnapChange constructor, which has to
  // refuse it itself.
  EXPECT_THROW(TextSnapChange(Span::Unchecked(0, -1), u""), P::ArgumentOutOfRangeException);
  ReadOnlyTextSnap ro(u"abc");
  // The change itself is valid for "abc", so the refusal is about the snapshot's kind and not
  // about the span.
  EXPECT_THROW(ro.CreateNext(std::vector<TextSnapChange>{TextSnapChange(Span(0, 1), u"x")}, -1),
               P::NotSupportedException);
}

TEST(TextSnap, ReadOnlySnapshotKeepsItsTextCompressed) {
  std::u16string text;
  for (int i = 0; i < 200; ++i) text += u"echo $value;\r\n";
  ReadOnlyTextSnap ro(text);
  EXPECT_EQ(TextOf(ro), text);
  // A line is 12 units plus CR LF, so offset 14 starts the second line and 12 units stop just
  // before its break.
  EXPECT_EQ(ro.GetText(Span(14, 12)), u"echo $value;");
  // Count gives the breaks, not the lines: the empty line after the last CR LF is not included.
  EXPECT_EQ(ro.Count(), 200);
  EXPECT_EQ(ro.TextLength(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(ro.Version(), 0);
  EXPECT_EQ(ro.Owner(), nullptr);
  EXPECT_EQ(ro.Next(), nullptr);
  EXPECT_TRUE(ro.Changes()->empty());
}

TEST(Tracking, ApplyChangeToPositions) {
  // The bias decides where a position goes when the change leaves a choice: true takes the start
  // of the new text, false its end. With loss set, a position strictly inside a replaced range
  // becomes -1, unless old and new text have the same length. Positions at or after the end move
  // by the difference in length: with "X" in place of three units, 9 becomes 9 + 1 - 3 = 7.
  struct Case { int32_t position; TextSnapChange change; bool bias, loss; int32_t expected; } cases[] = {
      {4, TextSnapChange(Span(4, 0), u"ab"), true, false, 4},   // insertion at the position
      {4, TextSnapChange(Span(4, 0), u"ab"), false, false, 6},
      {3, TextSnapChange(Span(2, 3), u"X"), true, false, 2},    // inside a replacement
      {3, TextSnapChange(Span(2, 3), u"X"), false, false, 3},
      {3, TextSnapChange(Span(2, 3), u"X"), true, true, -1},
      {2, TextSnapChange(Span(2, 3), u"X"), true, true, 2},     // at its start: not strictly inside
      {5, TextSnapChange(Span(2, 3), u"X"), true, false, 3},    // at its end
      {9, TextSnapChange(Span(2, 3), u"X"), true, false, 7},    // after it
      {1, TextSnapChange(Span(2, 3), u"X"), false, false, 1},   // before it
      {3, TextSnapChange(Span(2, 3), u"XYZ"), false, true, 3},  // same length moves nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(TextSnapSpanOperations::ApplyChange(c.position, TextSnapSpanOperations::CreateForwardChange(c.change),
                                                  c.bias, c.loss),
              c.expected)
        << c.position << " bias " << c.bias << " loss " << c.loss;
}

TEST(Tracking, ApplyChangeToSpans) {
  auto fwd = [](TextSnapChange c) { return TextSnapSpanOperations::CreateForwardChange(c); };
  using Ops = TextSnapSpanOperations;
  // The change covers 1 to 6 and so reaches past the span 2 to 5 on both sides; nothing of the
  // span is left to point at.
  EXPECT_EQ(Ops::ApplyChange(Span(2, 3), fwd(TextSnapChange(Span(1, 5), u"")), true, false), Span::Invalid());
  // With bias true an insertion touching either end of the span is taken into it, so the length
  // grows from 2 to 5. With false it stays outside: at the start it pushes the span along, at the
  // end it alters nothing.
  EXPECT_EQ(Ops::ApplyChange(Span(4, 2), fwd(TextSnapChange(Span(4, 0), u"abc")), true, false), Span(4, 5));
  EXPECT_EQ(Ops::ApplyChange(Span(4, 2), fwd(TextSnapChange(Span(4, 0), u"abc")), false, false), Span(7, 2));
  EXPECT_EQ(Ops::ApplyChange(Span(4, 2), fwd(TextSnapChange(Span(6, 0), u"abc")), true, false), Span(4, 5));
  EXPECT_EQ(Ops::ApplyChange(Span(4, 2), fwd(TextSnapChange(Span(6, 0), u"abc")), false, false), Span(4, 2));
  EXPECT_EQ(Ops::ApplyChange(Span(4, 2), fwd(TextSnapChange(Span(0, 2), u"")), true, false), Span(2, 2));
  // Deleting 6 to 10 cuts off the tail of 4 to 8, which leaves 4 to 6.
  EXPECT_EQ(Ops::ApplyChange(Span(4, 4), fwd(TextSnapChange(Span(6, 4), u"")), true, false), Span(4, 2));
  // Deleting 2 to 6 takes the first half of 4 to 8; the surviving two units slide down to the
  // place of the deletion.
  EXPECT_EQ(Ops::ApplyChange(Span(4, 4), fwd(TextSnapChange(Span(2, 4), u"")), true, false), Span(2, 2));
  // Undoing the change puts three units back in place of one, hence +2. Its span lies in the new
  // text, where "X" takes one unit at offset 2.
  EXPECT_EQ(Ops::CreateBackwardChange(TextSnapChange(Span(2, 3), u"X")).Delta, 2);
  EXPECT_EQ(Ops::CreateBackwardChange(TextSnapChange(Span(2, 3), u"X")).Span, Span(2, 1));
}

TEST(Tracking, AlongTheChain) {
  auto v0 = TextSnap::Create(&kOwner, u"0123456789", 1);
  auto v1 = Edit(v0, {TextSnapChange(Span(4, 0), u"ab")});        // 0123ab456789
  auto v2 = Edit(v1, {TextSnapChange(Span(0, 2), u"")});          // 23ab456789
  using Ops = TextSnapSpanOperations;

  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, 4), v1, true, false), 4);
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, 4), v1, false, false), 6);
  // The first step adds 2 and the second takes 2 away: 7, 9, 7.
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, 7), v2, true, false), 7);
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v2, 7), v0, true, false), 7);   // backward undoes both steps
  // Offset 3 in v2 is 5 in v1, between the inserted "a" and "b". Undoing the insertion leaves no
  // text there, so the position falls to 4, where it was made.
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v2, 3), v0, true, false), 4);   // inside the insertion
  // Source and target are the same, so no change is applied and the loss flag has nothing to act
  // on.
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v1, 5), v1, true, true), 5);    // own snapshot

  TextSnapSpan s(v0, Span(5, 2));
  EXPECT_EQ(Ops::TrackSpan(s, v0, true, false), Span(5, 2));
  // Null follows the links up to v2. The span goes to 7 and back to 5, so it only looks as if it
  // had not moved.
  EXPECT_EQ(Ops::TrackSpan(s, nullptr, true, false), Span(5, 2));  // to the newest
  EXPECT_EQ(Ops::TrackSpan(s, v1, true, false), Span(7, 2));
  EXPECT_EQ(Ops::TrackSpan(TextSnapSpan(v2, Span(5, 2)), v0, true, false), Span(5, 2));
  // Deleting from the span's start leaves an empty span there; one that starts before it swallows it.
  EXPECT_EQ(Ops::TrackSpan(TextSnapSpan(v0, Span(0, 1)), v2, true, false), Span(0, 0));
  // The deletion covers 0 to 2 and ends exactly where this span does; a common end is enough for
  // the span to be lost.
  EXPECT_EQ(Ops::TrackSpan(TextSnapSpan(v1, Span(1, 1)), v2, true, false), Span::Invalid());

  // Unlike TrackSpan, TrackPosition does not take null to mean the newest snapshot.
  EXPECT_THROW(Ops::TrackPosition(TextSnapPosition(v0, 1), nullptr, true, false), P::ArgumentNullException);
  EXPECT_THROW(TextSnapPosition(nullptr, 0), P::ArgumentNullException);
  EXPECT_THROW(TextSnapPosition(v0, 11), P::ArgumentOutOfRangeException);
  auto ten = TextSnap::Create(&kOwner, u"0123456789", 0);
  // The parameter name tells which part of the span was wrong. For Span(8, 3) start and length are
  // fine alone, but the end, 11, lies beyond the ten units.
  struct Bad { Span span; const char* name; } bad[] = {
      {Span(8, 3), "span{End}"}, {Span::Unchecked(-1, 1), "span{Start}"}, {Span::Unchecked(1, -2), "span{Length}"}};
  for (const auto& b : bad) {
    try {
      TextSnapSpan(ten, b.span);
      ADD_FAILURE() << b.name;
    } catch (const P::ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), b.name);
    }
  }
}

TEST(Tracking, SeveralChangesInOneStep) {
  // "abcdef": insert "XX" at 0 and delete the "e" in one step: "XXabcdf".
  auto v0 = TextSnap::Create(&kOwner, u"abcdef", 0);
  // The later change is passed first on purpose; both offsets refer to "abcdef", so "e" is still
  // at 4.
  auto v1 = Edit(v0, {TextSnapChange(Span(4, 1), u""), TextSnapChange(Span(0, 0), u"XX")});
  ASSERT_EQ(TextOf(*v1), u"XXabcdf");
  using Ops = TextSnapSpanOperations;
  // Each old character lands where the new text has it.
  const int32_t expected[] = {2, 3, 4, 5, -1, 6};
  for (int32_t p = 0; p < 6; ++p) {
    // The deleted "e" has no place in the new text to compare with.
    if (expected[p] < 0) continue;
    // Bias false is needed for "a": it stands where "XX" goes in, and true would leave it at 0, on
    // the first "X".
    EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, p), v1, false, false), expected[p]) << p;
    // On the way back "f" at 6 stands where "e" returns. Bias false puts it behind the restored
    // character, at 5; true would give 4.
    EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v1, expected[p]), v0, false, false), p) << p;
  }
  // "def" loses its middle character and moves behind "XX": start 3 + 2, length 3 - 1.
  EXPECT_EQ(Ops::TrackSpan(TextSnapSpan(v0, Span(3, 3)), v1, true, false), Span(5, 2));
}

TEST(Tracking, DirectionDoesNotDependOnVersionNumbers) {
  // A client may send the same version number twice, or go down.
  auto v0 = TextSnap::Create(&kOwner, u"abc", 7);
  auto v1 = Edit(v0, {TextSnapChange(Span(0, 0), u"12")}, 7);   // 12abc
  auto v2 = Edit(v1, {TextSnapChange(Span(0, 0), u"x")}, 3);    // x12abc
  using Ops = TextSnapSpanOperations;
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, 1), v1, true, false), 3);
  // Both versions are 7, so only the links can tell that v0 lies before v1.
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v1, 3), v0, true, false), 1);
  // The number falls from 7 to 3 along this path, yet it has to be walked forward: 1, 3, 4.
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v0, 1), v2, true, false), 4);
  EXPECT_EQ(Ops::TrackPosition(TextSnapPosition(v2, 4), v0, true, false), 1);
  EXPECT_EQ(Ops::TrackSpan(TextSnapSpan(v2, Span(3, 2)), v1, true, false), Span(2, 2));
}

// Each snapshot is kept alive by the one before it. Were each destroyed from within its
// predecessor's destructor, 100000 nested calls could exhaust the stack.
TEST(TextSnap, LongHistoryIsReleasedWithoutRecursion) {
  std::weak_ptr<ITextSnap> newest;
  {
    std::shared_ptr<ITextSnap> oldest = TextSnap::Create(&kOwner, u"x", 0);
    std::shared_ptr<ITextSnap> cur = oldest;
    for (int i = 0; i < 100000; ++i) cur = Edit(cur, {TextSnapChange(Span(0, 1), i % 2 ? u"x" : u"y")});
    EXPECT_EQ(cur->Version(), 100000);
    newest = cur;
    // Without this reset the local pointer would hold the newest snapshot itself and the next
    // check would prove nothing about the chain.
    cur.reset();
    EXPECT_FALSE(newest.expired());  // the oldest keeps the chain alive
    // Tracking walks the whole chain.
    EXPECT_EQ(TextSnapSpanOperations::TrackSpan(TextSnapSpan(oldest, Span(1, 0)), nullptr, true, false), Span(1, 0));
  }
  // Leaving the block dropped the last outside reference to the oldest snapshot, and the whole
  // chain went with it.
  EXPECT_TRUE(newest.expired());
}

TEST(TextSnap, ReadersSeeChangesWithTheLink) {
  auto v0 = TextSnap::Create(&kOwner, u"abc", 0);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      // The link is fetched once, so its changes and successor belong together. Two separate reads
      // could straddle an edit by the other thread.
      auto link = v0->Link();
      // A null link is legal, since the writer drops it now and then; a link with only one of its
      // two parts is not.
      if (link && (link->Changes.empty() || !link->Next)) ++bad;
      (void)TextSnapSpanOperations::TrackSpan(TextSnapSpan(v0, Span(1, 1)), nullptr, true, false);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // The returned snapshot is dropped at once, so the link in v0 is what holds it until the next
    // edit replaces that link.
    Edit(v0, {TextSnapChange(Span(1, 1), u"Q")});
    if (i % 3 == 0) v0->CreateNext({}, -1);
  }
  // The flag has to be set before the join, or the reader would loop forever.
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(PositionExtensions, GetSpanClampsColumnsBeforeTheBreak) {
  auto snap = TextSnap::Create(&kOwner, u"ab\r\ncd\nef", 0);
  struct Case { int32_t sl, sc, el, ec; Span expected; } cases[] = {
      {0, 1, 1, 1, Span(1, 4)},
      {0, 99, 0, 99, Span(2, 0)},   // never past "ab", so the CR LF survives an edit
      {1, 99, 2, 0, Span(6, 1)},    // end of "cd" before its LF, to line 2's start
      {0, 0, 2, 99, Span(0, 9)},    // the last line has no break
      {0, -5, 0, 1, Span(0, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PositionExtensions::GetSpan(*snap, c.sl, c.sc, c.el, c.ec), c.expected) << c.sl << ":" << c.sc;
    // The overload that is handed the text separately has to agree with the one that takes it from
    // the snapshot.
    EXPECT_EQ(PositionExtensions::GetSpan(*snap, std::u16string(snap->TextView()), c.sl, c.sc, c.el, c.ec), c.expected);
  }
  ReadOnlyTextSnap ro(u"ab\r\ncd\nef");
  EXPECT_EQ(PositionExtensions::GetSpan(ro, 1, 99, 1, 99), Span(6, 0));
  EXPECT_THROW(PositionExtensions::GetSpan(*snap, 3, 0, 3, 0), P::ArgumentException);
  try {
    // The end, offset 0, lies before the start, offset 4, so the length would be negative.
    PositionExtensions::GetSpan(*snap, 1, 0, 0, 0);
    ADD_FAILURE();
  } catch (const P::ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "length");
  }
}

namespace {

// Works from the last change to the first, so a replacement does not shift the offsets of those
// still to come. The changes must be sorted and must not overlap.
std::u16string Apply(std::u16string text, const std::vector<TextSnapChange>& sorted) {
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
    text.replace(static_cast<size_t>(it->Span().Start), static_cast<size_t>(it->Span().Length), it->Text());
  return text;
}

}  // namespace

TEST(SnapshotTest, ComposedChangesDoWhatBothSetsDid) {
  // Random pairs of edit sets: the composed set applied to the first text
  // gives the last one, and its changes never overlap.
  unsigned seed = 7;
  auto random = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out. Zero
    // is handled apart because a remainder by zero is undefined.
    return n == 0 ? 0u : (seed >> 8) % n;
  };
  auto randomChanges = [&](const std::u16string& text) {
    std::vector<TextSnapChange> changes;
    int32_t at = 0;
    // At least one change is made, because an empty set would return the same snapshot and drop
    // its link.
    for (unsigned n = 1 + random(3); n > 0; --n) {
      const int32_t left = static_cast<int32_t>(text.size()) - at;
      if (left < 0) break;
      const int32_t start = at + static_cast<int32_t>(random(static_cast<unsigned>(left) + 1));
      // The draw is at most the distance to the end of the text and the remainder only lowers it,
      // so a change never runs past the end.
      const int32_t length = static_cast<int32_t>(random(static_cast<unsigned>(text.size()) - start + 1) % 4);
      changes.emplace_back(Span(start, length), std::u16string(random(3), u'x'));
      at = start + length;
    }
    return changes;
  };
  for (int round = 0; round < 2000; ++round) {
    auto a = TextSnap::Create(&kOwner, u"0123456789abcdef", 0);
    auto first = randomChanges(TextOf(*a));
    auto b = Edit(a, first);
    auto second = randomChanges(TextOf(*b));
    auto c = Edit(b, second);
    // The first set is in offsets of a, the second in offsets of b; the result is in offsets of a,
    // which is why it can be applied to that text directly.
    auto composed = TextSnapOperations::Compose(*a->Changes(), *b->Changes(), *c);
    ASSERT_EQ(Apply(TextOf(*a), composed), TextOf(*c)) << round;
    // Strictly less: changes that merely touch fail as well, so they have to come out as one.
    for (size_t i = 1; i < composed.size(); ++i) ASSERT_LT(composed[i - 1].Span().End(), composed[i].Span().Start) << round;
  }
}

TEST(SnapshotTest, AShortenedHistoryLetsTheVersionsBetweenGo) {
  auto parsed = TextSnap::Create(&kOwner, u"<?php foo(); bar();", 0);
  std::shared_ptr<ITextSnap> newest = parsed;
  std::weak_ptr<ITextSnap> between;
  for (int i = 0; i < 50; ++i) {
    // Offset 6 is just after "<?php ", ahead of both calls, so each round moves them by one.
    newest = Edit(newest, {TextSnapChange(Span(6, 0), u"x")});
    if (i == 0) between = newest;
    parsed->ShortenHistoryTo(newest);
  }
  // The weak pointer refers to the first version. It can go once newest has moved on and parsed
  // links past it.
  EXPECT_TRUE(between.expired());
  EXPECT_EQ(parsed->Next(), newest);
  // Tracking still lands where the edits moved the text.
  const int32_t bar = 13;
  EXPECT_EQ(TextSnapSpanOperations::TrackPosition(TextSnapPosition(parsed, bar), newest, true, false), bar + 50);
  // parsed already links directly to newest, so there is nothing between them to remove.
  EXPECT_FALSE(parsed->ShortenHistoryTo(newest));
  auto unrelated = TextSnap::Create(&kOwner, u"other", 0);
  // The links from parsed never reach this snapshot, so the call reports false.
  EXPECT_FALSE(parsed->ShortenHistoryTo(unrelated));
}
