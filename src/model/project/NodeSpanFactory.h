#pragma once
// Span references: where a node of a parsed file is declared.
#include <memory>
#include <optional>
#include <string>

#include "model/contracts/Locations.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
}
namespace Quillon::PHP::Text {
class ILineBreaks;
}

namespace Quillon::PHP::Nodes {

class NodeSpanFactory final : public INodeSpanFactory {
 public:
  // A stretch of a parsed file. The position is computed when the reference is
  // made, so the reference does not keep the syntax tree alive.
  class AstSpanRef final : public INodeSpan {
   public:
    AstSpanRef(std::u16string fileName, Text::Span span, LinePosition start, LinePosition end)
        : fileName_(std::move(fileName)), span_(span), start_(start), end_(end) {}
    std::optional<std::u16string> FileName() const override { return fileName_; }
    LinePosition Position() const override { return start_; }
    LinePosition PositionInFile() const override { return start_; }
    PositionRange RangeInFile() const override { return PositionRange(start_, end_); }
    bool IsPseudoCode() const override { return false; }
    Text::Span Span() const { return span_; }

   private:
    std::u16string fileName_;
    Text::Span span_;
    LinePosition start_;
    LinePosition end_;
  };

  // A place known only as a file and a position (route lists, views,
  // environment variables); line -1 when only the file is known.
  class SimpleFileRef final : public INodeSpan {
   public:
    explicit SimpleFileRef(std::u16string fileName, LinePosition position = LinePosition(-1, -1))
        : fileName_(std::move(fileName)), position_(position) {}
    std::optional<std::u16string> FileName() const override { return fileName_; }
    LinePosition Position() const override { return position_; }
    LinePosition PositionInFile() const override { return position_; }
    PositionRange RangeInFile() const override {
      return position_.Line == -1 ? PositionRange::Invalid() : PositionRange(position_, position_);
    }
    bool IsPseudoCode() const override { return false; }

   private:
    std::u16string fileName_;
    LinePosition position_;
  };

  // Null without a file; an invalid span gives the file with the invalid range.
  static std::shared_ptr<const INodeSpan> CreateSpanRef(const Syntax::Ast::GlobalCode* globalCode, Text::Span span);
  // The one shared instance, stored on every finished parse unit.
  static const std::shared_ptr<const NodeSpanFactory>& Instance();
};

// A place inside an entry of a Phar archive: the archive's path ('/'
// separators) and the entry's path below it. It keeps the archive's path
// rather than its project, so it outlives the project safely.
class PharNodeSpan final : public INodeSpan {
 public:
  // An empty range at (line, column) of the file named by fileName.
  PharNodeSpan(std::u16string archivePath, std::u16string_view fileName, int32_t line, int32_t column);
  // The span's range in the unit's text; the invalid range for an invalid span.
  PharNodeSpan(std::u16string archivePath, const Text::ILineBreaks* lines, std::u16string_view fileName, Text::Span span);

  const std::u16string& EntryPath() const { return entryPath_; }
  // The archive's path joined with the entry's.
  std::optional<std::u16string> FileName() const override;
  LinePosition Position() const override { return range_.Start; }
  LinePosition PositionInFile() const override { return range_.Start; }
  PositionRange RangeInFile() const override { return range_; }
  bool IsPseudoCode() const override { return false; }

 private:
  std::u16string archivePath_;
  std::u16string entryPath_;
  PositionRange range_;
};

}  // namespace Quillon::PHP::Nodes
