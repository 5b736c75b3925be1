#pragma once
// The line-end table of a text: turns offsets into line numbers and back.
// Only CR, LF and the pair CR LF end lines here; the other Unicode line
// separators are ordinary characters for line numbering.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Quillon::PHP::Text {

class ILineBreaks {
 public:
  virtual ~ILineBreaks() = default;
  // Number of line breaks; the text has Count() + 1 lines, numbered from 0.
  virtual int32_t Count() const = 0;
  virtual int32_t TextLength() const = 0;
  // The offset just after line break `index`, i.e. the start of line index + 1.
  // Throws IndexOutOfRangeException outside 0 .. Count() - 1.
  virtual int32_t EndOfLineBreak(int32_t index) const = 0;
  // The line holding `position` (0 .. TextLength()); false and line 0 outside that range.
  virtual bool TryGetLineAtPosition(int32_t position, int32_t& line) const = 0;
};

class LineBreaks : public ILineBreaks {
 public:
  int32_t TextLength() const final { return textLength_; }
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override;

  // The table of a text. A missing text (a view with no data at all, as
  // opposed to an empty one) is refused with ArgumentNullException.
  static std::shared_ptr<const LineBreaks> Create(std::u16string_view text);
  // The two steps behind Create(text): pick the 16-bit table when the last
  // line end fits into 16 bits, the 32-bit one otherwise.
  static std::shared_ptr<const LineBreaks> Create(std::u16string_view text, const std::vector<int32_t>& lineEnds);
  static std::shared_ptr<const LineBreaks> Create(int32_t textLength, const std::vector<int32_t>& lineEnds);
  // Appends the offset after every line break of `text` to `lineEnds`.
  static void CalculateLineEnds(std::vector<int32_t>& lineEnds, std::u16string_view text);

 protected:
  explicit LineBreaks(int32_t textLength) : textLength_(textLength) {}

 private:
  int32_t textLength_;
};

// Line ends stored in 16 bits: used whenever the last line end is at most 0xFFFF.
class ShortLineBreaks final : public LineBreaks {
 public:
  ShortLineBreaks(int32_t textLength, std::vector<uint16_t> lineEnds)
      : LineBreaks(textLength), lineEnds_(std::move(lineEnds)) {}
  int32_t Count() const override { return static_cast<int32_t>(lineEnds_.size()); }
  int32_t EndOfLineBreak(int32_t index) const override;
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override;

 private:
  std::vector<uint16_t> lineEnds_;
};

class IntLineBreaks final : public LineBreaks {
 public:
  IntLineBreaks(int32_t textLength, std::vector<int32_t> lineEnds)
      : LineBreaks(textLength), lineEnds_(std::move(lineEnds)) {}
  int32_t Count() const override { return static_cast<int32_t>(lineEnds_.size()); }
  int32_t EndOfLineBreak(int32_t index) const override;
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override;

 private:
  std::vector<int32_t> lineEnds_;
};

}  // namespace Quillon::PHP::Text
