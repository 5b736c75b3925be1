#pragma once
// Documents whose parsed text is not the text the user edits (a template
// turned into PHP) carry a projection: the source text, the content text
// that is parsed, and the segments of the source that reappear verbatim in
// the content. Every position the server knows (tokens, tree, diagnostics)
// is a content offset; these functions carry offsets, spans, positions and
// ranges between the two texts and, through the snapshots' change records,
// to the newest version of the source while the user keeps typing. A plain
// PHP document has no segments, and every mapping is then the identity.
//
// Projections and artifacts are immutable once made and shared between
// threads; the mapping list is read without locks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame/DocumentRecords.h"
#include "model/contracts/TextProjections.h"
#include "text/LineBreaks.h"
#include "text/Span.h"
#include "text/TextSnap.h"

namespace Quillon::PHP::LanguageServer {

using Quillon::Text::Snapshot::ITextSnap;

enum class PhpArtifactLanguage : int32_t { PHP = 1, JavaScript = 2, CSS = 3, Blade = 4 };

// One segment: the region of the source it comes from and where its content
// reappears in the projected text.
struct ProjectionArtifact {
  PhpArtifactLanguage Language = PhpArtifactLanguage::PHP;
  Text::Span OuterSpan;    // the whole region, separators included
  Text::Span ContentSpan;  // the text copied verbatim
  int32_t ProjectedStart = 0;

  ProjectionArtifact() = default;
  // An invalid content span (negative length) becomes the empty span at the
  // outer span's end; otherwise the outer span grows to cover the content.
  ProjectionArtifact(PhpArtifactLanguage language, int32_t projectedStart, Text::Span contentSpan, Text::Span outerSpan);

  // From the outer start to the content start.
  Text::Span OpeningSpan() const { return Text::Span::FromBounds(OuterSpan.Start, ContentSpan.Start); }
  // From the content end to the outer end.
  Text::Span ClosingSpan() const { return Text::Span::FromBounds(ContentSpan.End(), OuterSpan.End()); }
};

class ITextProjection : public PHP::Nodes::ISourceTextProjection {
 public:
  ~ITextProjection() override = default;
  // The model's view of the projection (TextProjectionExtensions' mapping).
  bool TryMapToSourceOffset(int32_t offset, int32_t& sourceOffset) const override;
  std::shared_ptr<const Text::ILineBreaks> SourceLineBreaks() const override { return SourceSnapshot(); }
  // A text snapshot, or only a line-break table once the text was released.
  virtual const std::shared_ptr<const Text::ILineBreaks>& SourceSnapshot() const = 0;
  virtual const std::shared_ptr<const Text::ILineBreaks>& ContentSnapshot() const = 0;
  // The segments in source order; null for an identity projection.
  virtual const std::vector<ProjectionArtifact>* ProjectionMapping() const = 0;
  // Whether each segment's projected content ends at or before the next one
  // starts, so that an offset of the content is found by binary search.
  virtual bool ProjectedInOrder() const { return false; }
};

// A projection over snapshots of type T (text snapshots or bare line-break tables).
template <class T>
class BaseTextProjection : public ITextProjection {
 public:
  // Refuses a missing argument naming "mapping", "source" or "content".
  BaseTextProjection(std::shared_ptr<const std::vector<ProjectionArtifact>> mapping, std::shared_ptr<const T> source,
                     std::shared_ptr<const T> content);
  const std::shared_ptr<const Text::ILineBreaks>& SourceSnapshot() const override { return source_; }
  const std::shared_ptr<const Text::ILineBreaks>& ContentSnapshot() const override { return content_; }
  const std::vector<ProjectionArtifact>* ProjectionMapping() const override { return mapping_.get(); }
  const std::shared_ptr<const std::vector<ProjectionArtifact>>& Mapping() const { return mapping_; }
  bool ProjectedInOrder() const override { return inOrder_; }

 private:
  std::shared_ptr<const std::vector<ProjectionArtifact>> mapping_;
  bool inOrder_ = false;
  std::shared_ptr<const Text::ILineBreaks> source_;
  std::shared_ptr<const Text::ILineBreaks> content_;
};

// Only the two line-break tables: what a parsed unit keeps after releasing its text.
class SimpleTextProjection final : public BaseTextProjection<Text::ILineBreaks> {
 public:
  using BaseTextProjection::BaseTextProjection;
};

// A projection that holds the full text snapshots.
class TextProjection final : public BaseTextProjection<ITextSnap> {
 public:
  using BaseTextProjection::BaseTextProjection;
  // The same mapping over the line-break tables of the source and the content.
  std::shared_ptr<SimpleTextProjection> WithoutSnapshots() const;
};

// A document parsed as it stands: source and content are one snapshot.
class IdentityTextProjection final : public ITextProjection {
 public:
  // Refuses a missing snapshot naming "snapshot".
  explicit IdentityTextProjection(std::shared_ptr<const Text::ILineBreaks> snapshot);
  const std::shared_ptr<const Text::ILineBreaks>& SourceSnapshot() const override { return snapshot_; }
  const std::shared_ptr<const Text::ILineBreaks>& ContentSnapshot() const override { return snapshot_; }
  const std::vector<ProjectionArtifact>* ProjectionMapping() const override { return nullptr; }

 private:
  std::shared_ptr<const Text::ILineBreaks> snapshot_;
};

class TextProjectionExtensions {
 public:
  TextProjectionExtensions() = delete;
  using Position = Quillon::LanguageServer::Protocol::Position;
  using Range = Quillon::LanguageServer::Protocol::Range;

  // The source snapshot when it is a text snapshot.
  static bool HasSourceSnapshot(const ITextProjection& projection, std::shared_ptr<const ITextSnap>& snapshot);
  // The content offset of a source offset inside a segment's content (its end
  // only with `endIncluded`); -1 and false outside every segment.
  static bool TryMapFromSource(const ITextProjection& projection, int32_t sourceOffset, int32_t& contentOffset,
                               bool endIncluded);
  // As TryMapFromSource with both ends included; outside every segment, the
  // nearest segment boundary (the earlier one on a tie).
  static bool MapFromSourceToClosestContentPoint(const ITextProjection& projection, int32_t sourceOffset,
                                                 int32_t& contentOffset);
  // The source offset of a content offset; a segment's two boundaries count
  // only with `inclusive`.
  static bool TryMapToSource(const ITextProjection& projection, int32_t contentOffset, int32_t& sourceOffset,
                             bool inclusive);
  // A content span as a range of the newest source version (all zeros when it cannot be mapped).
  static Range MapToSourceDocumentRange(const ITextProjection& projection, Text::Span span, bool inclusive);
  // A span of the newest source version as a content span; a selection that
  // reaches outside the segments shrinks to the nearest content. Invalid when
  // nothing can be mapped.
  static Text::Span MapFromSourceDocument(const ITextProjection& projection, Text::Span span);
  // A content offset as a position of the newest source version; the default
  // position when it cannot be mapped or lies in text replaced since.
  static Position MapToSourceDocumentPosition(const ITextProjection& projection, int32_t offset, bool inclusive);
};

class TrackingExtensions {
 public:
  TrackingExtensions() = delete;

  // The newest version of a text snapshot; anything else unchanged.
  static std::shared_ptr<const Text::ILineBreaks> GetLatestSnapshot(const std::shared_ptr<const Text::ILineBreaks>& snapshot);
  // Both ends mapped with TryMapFromSource (end not included), ordered; (0, -1) and false otherwise.
  static bool TryMapFromSource(const ITextProjection& projection, Text::Span sourceSpan, Text::Span& contentSpan);
  // Both ends mapped with TryMapToSource; (0, -1) and false otherwise.
  static bool TryMapToSource(const ITextProjection& projection, Text::Span contentSpan, Text::Span& sourceSpan,
                             bool inclusive);
  // Carries a span or an offset from one version of a document to another.
  // Unchanged for an invalid value, a missing snapshot, or the same snapshot;
  // snapshots of different documents are an invalid-operation error.
  // `edgeMode` 1 lets the value take in text inserted at its edges (an offset
  // goes to the start of a change around it); `lossMode` 1 loses a value
  // strictly inside replaced text.
  static Text::Span TrackSpan(Text::Span span, const std::shared_ptr<const Text::ILineBreaks>& from,
                              const std::shared_ptr<const Text::ILineBreaks>& to, int32_t edgeMode, int32_t lossMode);
  static int32_t TrackPosition(int32_t offset, const std::shared_ptr<const Text::ILineBreaks>& from,
                               const std::shared_ptr<const Text::ILineBreaks>& to, int32_t edgeMode, int32_t lossMode);
};

class TextMapping {
 public:
  TextMapping() = delete;
  using Position = Quillon::LanguageServer::Protocol::Position;
  using Range = Quillon::LanguageServer::Protocol::Range;

  // A position of the newest source version as a content offset (negative
  // when it cannot be mapped). Mode 1 answers offsets in the newest content
  // (what an open document's tokens hold); other modes offsets in the
  // content the projection was built from.
  static int32_t MapFromSource(const ITextProjection& projection, Position position, int32_t mode, bool endIncluded);
  // A content offset as a position of the newest source version; (0, 0) when it cannot be mapped.
  static Position MapToSourcePosition(const ITextProjection& projection, int32_t offset);
  // A content span as a range of the newest source version; the all-zero
  // range when it cannot be mapped. `lossMode` as in TrackSpan.
  static Range MapToSourceRange(const ITextProjection& projection, Text::Span span, bool inclusive, int32_t lossMode);
  // The range of a diagnostic: segment edges count (an error may start at a
  // segment's first character), and an error inside text replaced since the
  // parse is lost rather than stretched over the new text.
  static Range MapDiagnosticRange(const ITextProjection& projection, Text::Span span) {
    return MapToSourceRange(projection, span, true, 1);
  }
};

class TextSnapExtensions {
 public:
  TextSnapExtensions() = delete;
  // The indentation that reaches `column` of the line: a tab for each tab
  // among the line's first `column` characters and a space for anything
  // else; "" for a column of 0 or less or a line outside the text.
  static std::u16string GetLineIndentationString(const ITextSnap& snapshot, int32_t line, int32_t column);
  // The leading white space of the line; "" for a line outside the text.
  static std::u16string GetLineIndentationString(const ITextSnap& snapshot, int32_t line);
  // (0, text length); the invalid span (0, -1) for no snapshot.
  static Text::Span Span(const ITextSnap* snapshot);
};

}  // namespace Quillon::PHP::LanguageServer
