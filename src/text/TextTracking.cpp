#include "text/TextTracking.h"

#include <algorithm>
#include <vector>

#include "platform/Exceptions.h"
#include "text/TextUtils.h"

namespace Quillon::Text::Tracking {

using PHP::Text::Span;
using Snapshot::ITextSnap;
using Snapshot::TextSnapChange;

TextSnapPosition::TextSnapPosition(std::shared_ptr<const ITextSnap> snapshot, int32_t position)
    : snapshot_(std::move(snapshot)), position_(position) {
  if (!snapshot_) throw Platform::ArgumentNullException("snapshot");
  if (position < 0 || position > snapshot_->TextLength()) throw Platform::ArgumentOutOfRangeException("position");
}

TextSnapSpan::TextSnapSpan(std::shared_ptr<const ITextSnap> snapshot, PHP::Text::Span span)
    : snapshot_(std::move(snapshot)), span_(span) {
  if (!snapshot_) throw Platform::ArgumentNullException("snapshot");
  if (span.Start < 0) throw Platform::ArgumentOutOfRangeException("span{Start}");
  if (span.Length < 0) throw Platform::ArgumentOutOfRangeException("span{Length}");
  if (static_cast<int64_t>(span.Start) + span.Length > snapshot_->TextLength())
    throw Platform::ArgumentOutOfRangeException("span{End}");
}

TextSnapSpanOperations::Change TextSnapSpanOperations::CreateForwardChange(const TextSnapChange& change) {
  const int32_t textLength = static_cast<int32_t>(change.Text().size());
  return Change{textLength - change.Span().Length, change.Span()};
}

TextSnapSpanOperations::Change TextSnapSpanOperations::CreateBackwardChange(const TextSnapChange& change) {
  const int32_t textLength = static_cast<int32_t>(change.Text().size());
  return Change{change.Span().Length - textLength, Span(change.Span().Start, textLength)};
}

int32_t TextSnapSpanOperations::ApplyChange(int32_t p, const Change& change, bool startBias, bool loss) {
  const int32_t s = change.Span.Start, l = change.Span.Length, d = change.Delta;
  if (s > p) return p;
  if (d == 0) return p;
  const int32_t e = s + l;
  if (e < p) return p + d;
  if (e == p && (l > 0 || !startBias)) return p + d;
  if (loss && s < p && p < e) return -1;
  return startBias ? s : e + d;
}

Span TextSnapSpanOperations::ApplyChange(Span span, const Change& change, bool startBias, bool loss) {
  const int32_t S = span.Start, L = span.Length;
  const int32_t s = change.Span.Start, l = change.Span.Length, d = change.Delta;
  if (d == 0) return span;
  if (S + L < s) return span;
  const int32_t e = s + l;
  if (e < S) return Span::Unchecked(S + d, L);
  if (s < S && S + L <= e) return Span::Invalid();
  const int32_t newStart = ApplyChange(S, change, startBias, loss);
  const int32_t newEnd = ApplyChange(S + L, change, !startBias, loss);
  if (newStart < 0) return Span::Invalid();
  return Span(newStart, std::max(newStart, newEnd) - newStart);
}

namespace {

// Walks the chain from `source` towards `target` (null: to its newest version).
// The changes of one step are simultaneous, their spans all in the step's old
// text; replaying them one after another therefore shifts each by the length
// gained by the changes before it.
template <typename Value, typename Apply, typename Lost>
Value WalkForward(Value value, const std::shared_ptr<const ITextSnap>& source, const ITextSnap* target, Apply apply,
                  Lost lost) {
  std::shared_ptr<const ITextSnap> cur = source;
  while (cur && cur.get() != target && !lost(value)) {
    std::shared_ptr<const Snapshot::TextSnapLink> link = cur->Link();
    if (!link) break;
    int32_t shift = 0;
    for (const TextSnapChange& c : link->Changes) {
      if (lost(value)) break;
      TextSnapSpanOperations::Change change = TextSnapSpanOperations::CreateForwardChange(c);
      change.Span = Span::Unchecked(change.Span.Start + shift, change.Span.Length);
      value = apply(value, change);
      shift += change.Delta;
    }
    cur = link->Next;
  }
  return value;
}

// Undoes the steps from `target` up to `source`, newest first. Undoing the
// changes of one step in ascending order needs no shift: once the earlier
// ones are undone, a change sits at its original start again.
template <typename Value, typename Apply, typename Lost>
Value WalkBackward(Value value, const ITextSnap* source, const std::shared_ptr<const ITextSnap>& target, Apply apply,
                   Lost lost) {
  std::vector<std::shared_ptr<const Snapshot::TextSnapLink>> steps;
  std::shared_ptr<const ITextSnap> cur = target;
  while (cur && cur.get() != source) {
    std::shared_ptr<const Snapshot::TextSnapLink> link = cur->Link();
    if (!link) break;
    steps.push_back(link);
    cur = link->Next;
  }
  for (auto step = steps.rbegin(); step != steps.rend() && !lost(value); ++step) {
    for (const TextSnapChange& c : (*step)->Changes) {
      if (lost(value)) break;
      value = apply(value, TextSnapSpanOperations::CreateBackwardChange(c));
    }
  }
  return value;
}

}  // namespace

int32_t TextSnapSpanOperations::TrackPosition(const TextSnapPosition& position,
                                              const std::shared_ptr<const ITextSnap>& target, bool startBias,
                                              bool loss) {
  if (!target) throw Platform::ArgumentNullException("target");
  const std::shared_ptr<const ITextSnap>& source = position.Snapshot();
  if (target == source) return position.Position();
  auto apply = [&](int32_t p, const Change& c) { return ApplyChange(p, c, startBias, loss); };
  auto lost = [](int32_t p) { return p < 0; };
  if (source->Sequence() < target->Sequence())
    return WalkForward(position.Position(), source, target.get(), apply, lost);
  return WalkBackward(position.Position(), source.get(), target, apply, lost);
}

Span TextSnapSpanOperations::TrackSpan(const TextSnapSpan& span, const std::shared_ptr<const ITextSnap>& target,
                                       bool startBias, bool loss) {
  const std::shared_ptr<const ITextSnap>& source = span.Snapshot();
  if (target == source) return span.Span();
  auto apply = [&](Span r, const Change& c) { return ApplyChange(r, c, startBias, loss); };
  auto lost = [](Span r) { return r.Length < 0; };
  if (!target || source->Sequence() < target->Sequence())
    return WalkForward(span.Span(), source, target.get(), apply, lost);
  return WalkBackward(span.Span(), source.get(), target, apply, lost);
}

}  // namespace Quillon::Text::Tracking

namespace Quillon::Text::Position {

namespace {

template <typename BreakLength>
PHP::Text::Span SpanBetween(const PHP::Text::ILineBreaks& lineBreaks, int32_t startLine, int32_t startColumn,
                            int32_t endLine, int32_t endColumn, BreakLength breakLength) {
  using PHP::Text::TextUtils;
  const PHP::Text::Span startSpan = TextUtils::GetLineSpan(lineBreaks, startLine);
  const PHP::Text::Span endSpan = endLine == startLine ? startSpan : TextUtils::GetLineSpan(lineBreaks, endLine);
  // The length of a line's text without its break.
  auto textLength = [&](int32_t line, PHP::Text::Span lineSpan) {
    return line < lineBreaks.Count() ? lineSpan.Length - breakLength(lineSpan) : lineSpan.Length;
  };
  const int32_t start = startSpan.Start + std::clamp(startColumn, 0, textLength(startLine, startSpan));
  const int32_t end = endSpan.Start + std::clamp(endColumn, 0, textLength(endLine, endSpan));
  if (end < start) throw Platform::ArgumentOutOfRangeException("length");
  return PHP::Text::Span(start, end - start);
}

// The break that ends a line whose span is `lineSpan`: 2 for CR LF, else 1.
int32_t BreakLengthOf(std::u16string_view lastTwo) {
  return lastTwo.size() == 2 && lastTwo[0] == u'\r' && lastTwo[1] == u'\n' ? 2 : 1;
}

}  // namespace

PHP::Text::Span PositionExtensions::GetSpan(const Snapshot::ITextSnap& snapshot, int32_t startLine,
                                            int32_t startColumn, int32_t endLine, int32_t endColumn) {
  return SpanBetween(snapshot, startLine, startColumn, endLine, endColumn, [&](PHP::Text::Span line) {
    int32_t n = std::min(line.Length, 2);
    return BreakLengthOf(snapshot.GetText(PHP::Text::Span(line.End() - n, n)));
  });
}

PHP::Text::Span PositionExtensions::GetSpan(const PHP::Text::ILineBreaks& lineBreaks, std::u16string_view text,
                                            int32_t startLine, int32_t startColumn, int32_t endLine,
                                            int32_t endColumn) {
  if (static_cast<int64_t>(text.size()) != lineBreaks.TextLength()) throw Platform::ArgumentException("text");
  return SpanBetween(lineBreaks, startLine, startColumn, endLine, endColumn, [&](PHP::Text::Span line) {
    int32_t n = std::min(line.Length, 2);
    return BreakLengthOf(text.substr(static_cast<size_t>(line.End() - n), static_cast<size_t>(n)));
  });
}

}  // namespace Quillon::Text::Position
