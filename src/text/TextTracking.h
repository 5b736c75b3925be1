#pragma once
// Carrying positions and spans from one snapshot of a document to another by
// replaying the changes between them forward, or undoing them backward.
#include <cstdint>
#include <memory>

#include "text/Span.h"
#include "text/TextSnap.h"

namespace Quillon::Text::Tracking {

// A position bound to the snapshot it was taken in.
class TextSnapPosition {
 public:
  // Refuses a null snapshot ("snapshot") and a position outside the text ("position").
  TextSnapPosition(std::shared_ptr<const Snapshot::ITextSnap> snapshot, int32_t position);
  const std::shared_ptr<const Snapshot::ITextSnap>& Snapshot() const { return snapshot_; }
  int32_t Position() const { return position_; }

 private:
  std::shared_ptr<const Snapshot::ITextSnap> snapshot_;
  int32_t position_;
};

// A span bound to the snapshot it was taken in.
class TextSnapSpan {
 public:
  // Refuses a null snapshot and a span outside the text ("span{Start}", "span{Length}", "span{End}").
  TextSnapSpan(std::shared_ptr<const Snapshot::ITextSnap> snapshot, PHP::Text::Span span);
  const std::shared_ptr<const Snapshot::ITextSnap>& Snapshot() const { return snapshot_; }
  const PHP::Text::Span& Span() const { return span_; }

 private:
  std::shared_ptr<const Snapshot::ITextSnap> snapshot_;
  PHP::Text::Span span_;
};

class TextSnapSpanOperations {
 public:
  TextSnapSpanOperations() = delete;

  // A change as tracking sees it: how much longer the text gets, and the
  // replaced span in the coordinates of the text just before this change.
  struct Change {
    int32_t Delta = 0;
    PHP::Text::Span Span;
  };
  static Change CreateForwardChange(const Snapshot::TextSnapChange& change);
  static Change CreateBackwardChange(const Snapshot::TextSnapChange& change);

  // With `startBias`, a position inside a replaced region, or exactly at an
  // insertion, moves to the change's start; without it, to its end. With
  // `loss`, a position strictly inside a replaced region is lost (-1).
  static int32_t ApplyChange(int32_t position, const Change& change, bool startBias, bool loss);
  static PHP::Text::Span ApplyChange(PHP::Text::Span span, const Change& change, bool startBias, bool loss);

  // The position in `target` (which must be given), or -1 when lost.
  static int32_t TrackPosition(const TextSnapPosition& position, const std::shared_ptr<const Snapshot::ITextSnap>& target,
                               bool startBias, bool loss);
  // The span in `target` (null: the newest version), or the invalid span (0, -1).
  static PHP::Text::Span TrackSpan(const TextSnapSpan& span, const std::shared_ptr<const Snapshot::ITextSnap>& target,
                                   bool startBias, bool loss);
};

}  // namespace Quillon::Text::Tracking

namespace Quillon::Text::Position {

class PositionExtensions {
 public:
  PositionExtensions() = delete;
  // The span between two (line, column) pairs of a snapshot. A column is
  // clamped to its line's text, before the line break, so an edit given with
  // a column past the end of a line never takes in the break. A line outside
  // 0 .. Count() is refused by TextUtils::GetLineSpan; an end before the start
  // is refused naming "length".
  static PHP::Text::Span GetSpan(const Snapshot::ITextSnap& snapshot, int32_t startLine, int32_t startColumn,
                                 int32_t endLine, int32_t endColumn);
  // The same over a line-end table and the text it was built from.
  static PHP::Text::Span GetSpan(const PHP::Text::ILineBreaks& lineBreaks, std::u16string_view text, int32_t startLine,
                                 int32_t startColumn, int32_t endLine, int32_t endColumn);
};

}  // namespace Quillon::Text::Position
