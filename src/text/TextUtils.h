#pragma once
// Line and column arithmetic over a line-end table, line-break detection and
// span text. A "missing" text slice is a view without data (nullptr), which
// differs from an empty one.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "text/LineBreaks.h"
#include "text/Span.h"

namespace Quillon::PHP::Text {

// The lines of a text as spans, produced lazily; each walk starts anew.
class LineEnumerable {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Span;
    using difference_type = std::ptrdiff_t;
    using pointer = const Span*;
    using reference = const Span&;

    Iterator() = default;  // the end
    Iterator(std::u16string_view text, bool includeBreaks) : text_(text), includeBreaks_(includeBreaks), done_(false) {
      Advance();
    }
    const Span& operator*() const { return current_; }
    const Span* operator->() const { return &current_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    bool operator==(const Iterator& other) const { return finished_ == other.finished_; }

   private:
    void Advance();

    std::u16string_view text_;
    bool includeBreaks_ = false;
    bool done_ = true;      // no further line to produce
    bool finished_ = true;  // iterator is past the last line
    int32_t lineStart_ = 0;
    Span current_;
  };

  LineEnumerable(std::u16string_view text, bool includeBreaks) : text_(text), includeBreaks_(includeBreaks) {}
  Iterator begin() const { return Iterator(text_, includeBreaks_); }
  Iterator end() const { return Iterator(); }

 private:
  std::u16string_view text_;
  bool includeBreaks_;
};

class TextUtils {
 public:
  TextUtils() = delete;

  // 2 for CR LF, 1 for CR, LF, U+0085, U+2028, U+2029, else 0. An empty slice is an index error.
  static int32_t LengthOfLineBreak(std::u16string_view text);
  // Index of the first CR or LF, or -1; breakLength gets 2 for CR LF, else 1 (0 when none).
  static int32_t IndexOfLineBreak(std::u16string_view text, int32_t& breakLength);
  static bool EndsWithEol(std::u16string_view text);

  // The whole line, its break included. Refuses a line outside 0 .. Count() with ArgumentException("line").
  static Span GetLineSpan(const ILineBreaks& lineBreaks, int32_t line);
  static int32_t GetLineFromPosition(const ILineBreaks& lineBreaks, int32_t position);
  static void GetLineColumnFromPosition(const ILineBreaks& lineBreaks, int32_t position, int32_t& line,
                                        int32_t& column);

  static std::u16string GetNumeral(int32_t value);
  static std::u16string Substring(std::u16string_view text, Span span);
  static std::u16string_view AsSpan(std::u16string_view text, Span span);
  static LineEnumerable EnumerateLines(std::u16string_view text, bool includeBreaks) {
    return LineEnumerable(text, includeBreaks);
  }
  // The part after the last white-space code unit (the whole slice when there is none).
  static std::u16string_view LastWord(std::u16string_view text);
  static char16_t LastChar(std::u16string_view text) { return text.empty() ? u'\0' : text.back(); }
  static bool EqualsOrdinal(std::u16string_view first, std::u16string_view second) { return first == second; }
};

}  // namespace Quillon::PHP::Text
