/*
 * Maps offsets and spans between a source text and the content projected from it, and carries the
 * results across versions of the text. A lookup walks the segment list, or returns its input when
 * the projection has no list. The list holds offsets of the versions the projection was built
 * from. Calls starting from the newest source therefore track back before they map, and calls
 * answering in the newest source map first and track forward afterwards. Values that cannot be
 * mapped come back as -1, an invalid span or a default position or range.
 */
#include "server/TextProjection.h"

#include <algorithm>
#include <limits>

#include "platform/Exceptions.h"
#include "features/editor/SpanUtils.h"
#include "text/TextTracking.h"
#include "text/TextUtils.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer {

using Text::Span;
using Quillon::Text::Tracking::TextSnapPosition;
using Quillon::Text::Tracking::TextSnapSpan;
using Quillon::Text::Tracking::TextSnapSpanOperations;

ProjectionArtifact::ProjectionArtifact(PhpArtifactLanguage language, int32_t projectedStart, Span contentSpan,
                                       Span outerSpan)
    : Language(language), ProjectedStart(projectedStart) {
  if (!contentSpan.IsValid()) {
    // The empty content span made below starts at the outer end, so an outer span whose end is
    // negative leaves no usable start and is refused.
    if (outerSpan.End() < 0) throw Platform::ArgumentOutOfRangeException("start");
    ContentSpan = Span(outerSpan.End(), 0);
    OuterSpan = outerSpan;
  } else {
    ContentSpan = contentSpan;
    // The outer span is widened on both sides where needed: outer 12..20 with content 10..18
    // becomes 10..20. This keeps the bounds that OpeningSpan and ClosingSpan pass to FromBounds in
    // ascending order.
    OuterSpan = Span::FromBounds(std::min(outerSpan.Start, contentSpan.Start), std::max(outerSpan.End(), contentSpan.End()));
  }
}

template <class T>
BaseTextProjection<T>::BaseTextProjection(std::shared_ptr<const std::vector<ProjectionArtifact>> mapping,
                                          std::shared_ptr<const T> source, std::shared_ptr<const T> content)
    : mapping_(std::move(mapping)), source_(std::move(source)), content_(std::move(content)) {
  // A null list is how ProjectionMapping() marks an identity projection, so a projection with
  // segments must not carry one. An empty list is accepted and means that no offset lies in a
  // segment.
  if (!mapping_) throw Platform::ArgumentNullException("mapping");
  if (!source_) throw Platform::ArgumentNullException("source");
  if (!content_) throw Platform::ArgumentNullException("content");
  // Checked once here: every diagnostic of the document is mapped through it.
  inOrder_ = true;
  // Stops at the first pair out of order. Segments projected at 0 with length 5 and at 5 pass,
  // since touching is allowed; a second one at 4 would clear the flag and send TryMapToSource to
  // the linear scan. Lists of zero or one segment stay in order.
  for (size_t i = 1; i < mapping_->size() && inOrder_; ++i) {
    const ProjectionArtifact& before = (*mapping_)[i - 1];
    inOrder_ = static_cast<int64_t>(before.ProjectedStart) + before.ContentSpan.Length <= (*mapping_)[i].ProjectedStart &&
               before.ContentSpan.Length >= 0;
  }
}

// The constructor template is defined in this source file, so other translation units can link
// only against the instantiations listed here. A projection over another snapshot type needs its
// own line.
template class BaseTextProjection<Text::ILineBreaks>;
template class BaseTextProjection<ITextSnap>;

namespace {
// A text snapshot is exchanged for its line-break table, so the result no longer holds the text; a
// bare table is passed through as it is.
std::shared_ptr<const Text::ILineBreaks> TableOf(const std::shared_ptr<const Text::ILineBreaks>& snapshot) {
  if (auto text = FastPointerCast<const ITextSnap>(snapshot)) return text->LineBreaksTable();
  return snapshot;
}
std::shared_ptr<const ITextSnap> AsText(const std::shared_ptr<const Text::ILineBreaks>& snapshot) {
  return FastPointerCast<const ITextSnap>(snapshot);
}

using Position = TextMapping::Position;
using Range = TextMapping::Range;

// A source offset of the projection's source version as a position of the
// newest version; the default position when it is lost on the way.
Position PositionInLatestSource(const ITextProjection& projection, int32_t offset, int32_t lossMode) {
  std::shared_ptr<const Text::ILineBreaks> target = projection.SourceSnapshot();
  if (AsText(target)) {
    auto latest = TrackingExtensions::GetLatestSnapshot(target);
    // Tracking starts from the projection's own version, so target may be replaced only after this
    // call. The line and character are then computed with the line breaks of the version the
    // offset now belongs to.
    offset = TrackingExtensions::TrackPosition(offset, target, latest, 1, lossMode);
    target = latest;
  }
  // Lost in text replaced since: no position rather than line -1.
  if (offset < 0) return Position();
  return SpanUtils::ToPosition(offset, *target);
}

// The same for a source span; the all-zero range when it is lost.
Range RangeInLatestSource(const ITextProjection& projection, Span span, int32_t lossMode) {
  std::shared_ptr<const Text::ILineBreaks> target = projection.SourceSnapshot();
  if (AsText(target)) {
    auto latest = TrackingExtensions::GetLatestSnapshot(target);
    // A span lost in tracking comes back invalid, and ToRange turns that into the all-zero range,
    // so no separate check is needed here.
    span = TrackingExtensions::TrackSpan(span, target, latest, 1, lossMode);
    target = latest;
  }
  return SpanUtils::ToRange(span, *target);
}
}  // namespace

std::shared_ptr<SimpleTextProjection> TextProjection::WithoutSnapshots() const {
  return std::make_shared<SimpleTextProjection>(Mapping(), TableOf(SourceSnapshot()), TableOf(ContentSnapshot()));
}

IdentityTextProjection::IdentityTextProjection(std::shared_ptr<const Text::ILineBreaks> snapshot)
    : snapshot_(std::move(snapshot)) {
  if (!snapshot_) throw Platform::ArgumentNullException("snapshot");
}

// ---------------------------------------------------------------------------

bool TextProjectionExtensions::HasSourceSnapshot(const ITextProjection& projection,
                                                 std::shared_ptr<const ITextSnap>& snapshot) {
  // The out parameter is written in both cases: it is null whenever the answer is false.
  snapshot = AsText(projection.SourceSnapshot());
  return snapshot != nullptr;
}

bool TextProjectionExtensions::TryMapFromSource(const ITextProjection& projection, int32_t sourceOffset,
                                                int32_t& contentOffset, bool endIncluded) {
  const auto* mapping = projection.ProjectionMapping();
  if (mapping == nullptr) {
    contentOffset = sourceOffset;
    return true;
  }
  for (const ProjectionArtifact& a : *mapping) {
    const int32_t start = a.ContentSpan.Start, end = a.ContentSpan.End();
    // The content is half-open unless endIncluded is set. With content 10..15 projected at 100,
    // offset 12 gives 102, while 15 gives 105 only with endIncluded. When two segments touch,
    // endIncluded lets the earlier one in the list claim the shared offset.
    if (start <= sourceOffset && (sourceOffset < end || (endIncluded && sourceOffset == end))) {
      contentOffset = sourceOffset - start + a.ProjectedStart;
      return true;
    }
  }
  contentOffset = -1;
  return false;
}

bool TextProjectionExtensions::MapFromSourceToClosestContentPoint(const ITextProjection& projection,
                                                                  int32_t sourceOffset, int32_t& contentOffset) {
  const auto* mapping = projection.ProjectionMapping();
  if (mapping == nullptr) {
    contentOffset = sourceOffset;
    return true;
  }
  int64_t best = std::numeric_limits<int64_t>::max();
  bool proposed = false;
  contentOffset = -1;
  for (const ProjectionArtifact& a : *mapping) {
    const int32_t start = a.ContentSpan.Start, end = a.ContentSpan.End();
    // Containment wins over any proposal gathered so far and ends the scan. Both ends count here,
    // unlike a TryMapFromSource call without endIncluded.
    if (start <= sourceOffset && sourceOffset <= end) {
      contentOffset = sourceOffset - start + a.ProjectedStart;
      return true;
    }
    // Strictly smaller distances only, so a tie keeps the earlier proposal.
    const int64_t after = static_cast<int64_t>(sourceOffset) - end;
    // An offset behind a segment proposes that segment's projected end, one in front of it the
    // projected start. With content at 0..10 and 20..30, offset 13 is 3 away from the first and 7
    // from the second, so it goes to the projected end of the first.
    if (end < sourceOffset && after > 0 && after < best) {
      best = after;
      contentOffset = a.ProjectedStart + a.ContentSpan.Length;
      proposed = true;
    }
    const int64_t before = static_cast<int64_t>(start) - sourceOffset;
    if (start > sourceOffset && before > 0 && before < best) {
      best = before;
      contentOffset = a.ProjectedStart;
      proposed = true;
    }
  }
  // Outside the segments some boundary is always nearest, so false is the answer for a list
  // without segments, and contentOffset is then still -1.
  return proposed;
}

bool ITextProjection::TryMapToSourceOffset(int32_t offset, int32_t& sourceOffset) const {
  return TextProjectionExtensions::TryMapToSource(*this, offset, sourceOffset, true);
}

bool TextProjectionExtensions::TryMapToSource(const ITextProjection& projection, int32_t contentOffset,
                                              int32_t& sourceOffset, bool inclusive) {
  const auto* mapping = projection.ProjectionMapping();
  if (mapping == nullptr) {
    sourceOffset = contentOffset;
    return true;
  }
  auto contains = [&](const ProjectionArtifact& a) {
    // The distance is taken in 64 bits so that extreme offsets cannot overflow. Without inclusive
    // both boundaries are rejected, not just the end, so an empty segment can then never match.
    const int64_t d = static_cast<int64_t>(contentOffset) - a.ProjectedStart;
    const int32_t length = a.ContentSpan.Length;
    if (!(inclusive ? (d >= 0 && d <= length) : (d > 0 && d < length))) return false;
    sourceOffset = a.ContentSpan.Start + static_cast<int32_t>(d);
    return true;
  };
  if (projection.ProjectedInOrder()) {
    // The segments ending before the offset (at it, when the ends are left
    // out) cannot hold it; the first of the others is the one the scan in
    // order would find, if any does: those after it start past the offset.
    auto ends = [](const ProjectionArtifact& a) { return static_cast<int64_t>(a.ProjectedStart) + a.ContentSpan.Length; };
    // Binary search needs segment ends that never decrease, which ProjectedInOrder guarantees. For
    // segments projected at 0..10 and 10..20, offset 10 selects the first when inclusive and maps
    // to its end. Otherwise it selects the second, where it is the start boundary and is rejected.
    auto first = std::partition_point(mapping->begin(), mapping->end(), [&](const ProjectionArtifact& a) {
      return inclusive ? ends(a) < contentOffset : ends(a) <= contentOffset;
    });
    if (first != mapping->end() && contains(*first)) return true;
  } else {
    for (const ProjectionArtifact& a : *mapping)
      if (contains(a)) return true;
  }
  sourceOffset = -1;
  return false;
}

TextProjectionExtensions::Range TextProjectionExtensions::MapToSourceDocumentRange(const ITextProjection& projection,
                                                                                   Span span, bool inclusive) {
  Span mapped;
  // The mapping uses the version the segments describe; only the mapped span is then tracked to
  // the newest source. Loss mode 0 is passed, whereas MapDiagnosticRange asks for 1.
  if (!TrackingExtensions::TryMapToSource(projection, span, mapped, inclusive) || mapped.Start < 0 ||
      mapped.Length < 0)
    return Range();
  return RangeInLatestSource(projection, mapped, 0);
}

Span TextProjectionExtensions::MapFromSourceDocument(const ITextProjection& projection, Span span) {
  if (!span.IsValid()) return Span::Invalid();
  const auto& source = projection.SourceSnapshot();
  // The span arrives in offsets of the newest source, while the segments hold offsets of the
  // projection's version, so it is tracked backwards before any lookup.
  if (AsText(source)) span = TrackingExtensions::TrackSpan(span, TrackingExtensions::GetLatestSnapshot(source), source, 1, 0);
  if (!span.IsValid()) return Span::Invalid();
  Span content;
  // The exact mapping fails as soon as one end lies outside a segment or on a segment's end; the
  // closest-point search then takes over. For content 10..15 projected at 100, the span 8..12
  // becomes 100..102.
  if (TrackingExtensions::TryMapFromSource(projection, span, content) && content.IsValid()) return content;
  int32_t start = 0, end = 0;
  // Segments may be projected in another order than in the source, so the mapped end can precede
  // the start; such a pair is given up as invalid, not swapped.
  if (MapFromSourceToClosestContentPoint(projection, span.Start, start) &&
      MapFromSourceToClosestContentPoint(projection, span.End(), end) && end >= start)
    return Span(start, end - start);
  return Span::Invalid();
}

TextProjectionExtensions::Position TextProjectionExtensions::MapToSourceDocumentPosition(
    const ITextProjection& projection, int32_t offset, bool inclusive) {
  int32_t mapped = 0;
  if (!TryMapToSource(projection, offset, mapped, inclusive)) return Position();
  // Loss mode 1 makes an offset strictly inside replaced text negative, which the helper answers
  // with the default position.
  return PositionInLatestSource(projection, mapped, 1);
}

// ---------------------------------------------------------------------------

std::shared_ptr<const Text::ILineBreaks> TrackingExtensions::GetLatestSnapshot(
    const std::shared_ptr<const Text::ILineBreaks>& snapshot) {
  auto text = AsText(snapshot);
  if (!text) return snapshot;
  std::shared_ptr<const ITextSnap> latest = text;
  while (auto next = latest->Next()) latest = std::move(next);
  // The caller's own pointer is handed back when there is no newer version. TrackSpan and
  // TrackPosition compare the two pointers and then return the value untouched.
  if (latest == text) return snapshot;
  return latest;
}

bool TrackingExtensions::TryMapFromSource(const ITextProjection& projection, Span sourceSpan, Span& contentSpan) {
  contentSpan = Span::Invalid();
  if (!sourceSpan.IsValid()) return false;
  int32_t start = 0, end = 0;
  // The ends are looked up separately and may fall in different segments. These may be projected
  // in reverse order, which is why the bounds are sorted below.
  if (!TextProjectionExtensions::TryMapFromSource(projection, sourceSpan.Start, start, false) ||
      !TextProjectionExtensions::TryMapFromSource(projection, sourceSpan.End(), end, false))
    return false;
  if (start < 0 || end < 0) return false;
  contentSpan = Span::FromBounds(std::min(start, end), std::max(start, end));
  return true;
}

bool TrackingExtensions::TryMapToSource(const ITextProjection& projection, Span contentSpan, Span& sourceSpan,
                                        bool inclusive) {
  sourceSpan = Span::Invalid();
  if (!contentSpan.IsValid()) return false;
  int32_t start = 0, end = 0;
  // The two ends may again come from different segments, and the result then also covers the
  // source text between them. With source 10..15 projected at 0 and 30..35 projected at 5, the
  // content span 2..8 maps to 12 and 33, giving start 12 and length 21. Reversed ends are refused.
  if (!TextProjectionExtensions::TryMapToSource(projection, contentSpan.Start, start, inclusive) ||
      !TextProjectionExtensions::TryMapToSource(projection, contentSpan.End(), end, inclusive) || end < start)
    return false;
  sourceSpan = Span::Unchecked(start, end - start);
  return true;
}

namespace {
// The two text snapshots of one document, or none when tracking has nothing
// to do (a bare line-break table keeps no history).
bool TextSnapshotsOfOneBuffer(const std::shared_ptr<const Text::ILineBreaks>& from,
                              const std::shared_ptr<const Text::ILineBreaks>& to, std::shared_ptr<const ITextSnap>& fromText,
                              std::shared_ptr<const ITextSnap>& toText) {
  fromText = AsText(from);
  toText = AsText(to);
  if (!fromText || !toText) return false;
  // Read-only snapshots belong to no buffer: two of them are never one document.
  if (fromText->Owner() != toText->Owner() || fromText->Owner() == nullptr)
    throw Platform::InvalidOperationException("Snapshot from different buffers");
  return true;
}
}  // namespace

Span TrackingExtensions::TrackSpan(Span span, const std::shared_ptr<const Text::ILineBreaks>& from,
                                   const std::shared_ptr<const Text::ILineBreaks>& to, int32_t edgeMode,
                                   int32_t lossMode) {
  if (!span.IsValid() || !from || !to || from == to) return span;
  std::shared_ptr<const ITextSnap> fromText, toText;
  if (!TextSnapshotsOfOneBuffer(from, to, fromText, toText)) return span;
  // A span reaching past the text of its own version is reported as invalid before the tracking
  // code sees it; one ending exactly at the text length is accepted.
  if (span.Start < 0 || span.End() > fromText->TextLength()) return Span::Invalid();
  return TextSnapSpanOperations::TrackSpan(TextSnapSpan(fromText, span), toText, edgeMode == 1, lossMode == 1);
}

int32_t TrackingExtensions::TrackPosition(int32_t offset, const std::shared_ptr<const Text::ILineBreaks>& from,
                                          const std::shared_ptr<const Text::ILineBreaks>& to, int32_t edgeMode,
                                          int32_t lossMode) {
  if (offset < 0 || !from || !to || from == to) return offset;
  std::shared_ptr<const ITextSnap> fromText, toText;
  if (!TextSnapshotsOfOneBuffer(from, to, fromText, toText)) return offset;
  // The -1 is the lost marker that PositionInLatestSource and MapFromSource test for. An offset
  // equal to the text length is a valid caret position and is tracked.
  if (offset > fromText->TextLength()) return -1;
  return TextSnapSpanOperations::TrackPosition(TextSnapPosition(fromText, offset), toText, edgeMode == 1,
                                               lossMode == 1);
}

// ---------------------------------------------------------------------------

int32_t TextMapping::MapFromSource(const ITextProjection& projection, Position position, int32_t mode,
                                   bool endIncluded) {
  std::shared_ptr<const ITextSnap> source;
  int32_t offset = 0;
  std::shared_ptr<const Text::ILineBreaks> latest;
  if (TextProjectionExtensions::HasSourceSnapshot(projection, source)) {
    // The position refers to the newest source, so it must be resolved with that version's line
    // breaks; an older table could put the same line at another offset.
    latest = TrackingExtensions::GetLatestSnapshot(projection.SourceSnapshot());
    offset = SpanUtils::GetPos(position, *latest);
  } else {
    offset = SpanUtils::GetPos(position, *projection.SourceSnapshot());
  }
  // Without segments the offset in the newest source already is the one in the newest content, so
  // mode 1 can skip both tracking steps. Other modes go on and track back to the projection's
  // version.
  if (mode == 1 && projection.ProjectionMapping() == nullptr) return offset;
  // latest is set only when there is a text snapshot, so source has to be tested first. A bare
  // line-break table has no history and its offset is used directly.
  if (source && latest != projection.SourceSnapshot())
    offset = TrackingExtensions::TrackPosition(offset, latest, projection.SourceSnapshot(), 1, 0);
  int32_t mapped = -1;
  // Three cases leave here: an offset lost in tracking, one outside the segments, for which mapped
  // is -1, and any mode other than 1, which wants the offset in the content as parsed.
  if (offset < 0 || !TextProjectionExtensions::TryMapFromSource(projection, offset, mapped, endIncluded) || mode != 1)
    return offset < 0 ? -1 : mapped;
  const auto& content = projection.ContentSnapshot();
  // Mode 1 ends with a forward step through the content's own versions, separate from the backward
  // step through the source.
  if (AsText(content)) mapped = TrackingExtensions::TrackPosition(mapped, content, TrackingExtensions::GetLatestSnapshot(content), 1, 0);
  return mapped;
}

TextMapping::Position TextMapping::MapToSourcePosition(const ITextProjection& projection, int32_t offset) {
  int32_t mapped = 0;
  // The upper bound matters most for an identity projection, whose lookup accepts any offset
  // unchanged. Segment boundaries are left out here, so an offset exactly on one gives the default
  // position.
  if (!TextProjectionExtensions::TryMapToSource(projection, offset, mapped, false) || mapped < 0 ||
      mapped > projection.SourceSnapshot()->TextLength())
    return Position();
  return PositionInLatestSource(projection, mapped, 0);
}

TextMapping::Range TextMapping::MapToSourceRange(const ITextProjection& projection, Span span, bool inclusive,
                                                 int32_t lossMode) {
  Span mapped;
  // An invalid or reversed mapping has already failed in TryMapToSource, so what remains to check
  // is that the span fits the projection's source text.
  if (!TrackingExtensions::TryMapToSource(projection, span, mapped, inclusive) || mapped.Start < 0 ||
      mapped.End() > projection.SourceSnapshot()->TextLength())
    return Range();
  return RangeInLatestSource(projection, mapped, lossMode);
}

// ---------------------------------------------------------------------------

std::u16string TextSnapExtensions::GetLineIndentationString(const ITextSnap& snapshot, int32_t line, int32_t column) {
  if (column <= 0 || line < 0 || line > snapshot.Count()) return {};
  const Text::Span lineSpan = Text::TextUtils::GetLineSpan(snapshot, line);
  const std::u16string text = snapshot.GetText(lineSpan);
  int32_t breakLength = 0;
  // The line span can include its line break, which must not be turned into spaces. A negative
  // index means that no break was found, as on a last line, and the whole text counts.
  int32_t lineLength = Text::TextUtils::IndexOfLineBreak(text, breakLength);
  if (lineLength < 0) lineLength = static_cast<int32_t>(text.size());
  // A column past the end of the line is cut to its length: for a tab followed by "ab" and column
  // 10, the result is one tab and two spaces.
  const int32_t count = std::min(column, lineLength);
  std::u16string indentation;
  indentation.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) indentation += text[static_cast<size_t>(i)] == u'\t' ? u'\t' : u' ';
  return indentation;
}

std::u16string TextSnapExtensions::GetLineIndentationString(const ITextSnap& snapshot, int32_t line) {
  if (line < 0 || line > snapshot.Count()) return {};
  const std::u16string text = snapshot.GetText(Text::TextUtils::GetLineSpan(snapshot, line));
  size_t n = 0;
  // Leading blanks only: the line break ends the indentation of an empty line.
  while (n < text.size() && (text[n] == u' ' || text[n] == u'\t' || text[n] == u'\v' || text[n] == u'\f')) ++n;
  // A line made of blanks alone is returned whole, without its break.
  return text.substr(0, n);
}

Text::Span TextSnapExtensions::Span(const ITextSnap* snapshot) {
  // Handled before the dereference below; the invalid span keeps an absent snapshot distinct from
  // an empty text, which gives (0, 0).
  if (snapshot == nullptr) return Text::Span::Invalid();
  return Text::Span(0, snapshot->TextLength());
}

}  // namespace Quillon::PHP::LanguageServer
