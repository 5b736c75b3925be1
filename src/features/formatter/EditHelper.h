#pragma once
// Turns a formatted text into small edits of its source: the two texts are
// compared in lock-step and every stretch where they differ only in white
// space (or in one of the changes the caller allows) becomes one edit. Any
// other difference means the formatter changed the code itself; the
// comparison then stops with ContentsDoNotMatchException and nothing of it
// may be applied.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "text/Span.h"

namespace Quillon::PHP::Formatter {

// A span of the source text and the text that replaces it.
using FormatEdit = std::pair<Text::Span, std::u16string>;

// The changes beyond white space that a comparison accepts.
enum AllowedChanges : int32_t {
  AllowNone = 0,
  AllowCase = 1,                 // letters that differ only in case
  AllowAddedQuotesOrEquals = 2,  // added '=', '\'' or '"'
  AllowAddedCommas = 4,          // added ','
  AllowAddedSemicolons = 8,      // added ';'
  AllowRemovedSemicolons = 16,   // removed ';'
};

// The user is shown the line number only: what() and ToUserMessage() never
// carry the code, so neither an error response nor telemetry does. The two
// lines that differ are kept for a developer's diagnosis (DetailedMessage).
class ContentsDoNotMatchException : public std::runtime_error {
 public:
  ContentsDoNotMatchException(std::u16string originalLine, std::u16string formattedLine, int32_t lineNumber);

  // 1-based line of the difference in the source text.
  int32_t LineNumber() const { return lineNumber_; }
  const std::u16string& OriginalLine() const { return originalLine_; }
  const std::u16string& FormattedLine() const { return formattedLine_; }
  // "Original:", the source line, "Formatted:", the formatted line, each
  // line fenced by three grave accents, joined by line feeds. Holds user code.
  std::string DetailedMessage() const;
  std::string ToUserMessage() const;

 private:
  std::u16string originalLine_;
  std::u16string formattedLine_;
  int32_t lineNumber_;
};

// One comparison: each MoveNext runs it on to the next edit. The texts must
// outlive it. Nothing is allocated but the texts of the edits.
class EditEnumerator {
 public:
  EditEnumerator(std::u16string_view formatted, std::u16string_view source, int32_t flags)
      : formatted_(formatted), source_(source), flags_(flags) {}
  // False at the end; throws ContentsDoNotMatchException at a difference it
  // cannot accept.
  bool MoveNext();
  const FormatEdit& Current() const { return current_; }
  // Without the replacement text (for callers that read it from the texts).
  Text::Span CurrentSpan() const { return current_.first; }

 private:
  [[noreturn]] void Fail(size_t formattedAt, size_t sourceAt) const;

  std::u16string_view formatted_, source_;
  int32_t flags_;
  size_t n_ = 0, o_ = 0;
  bool ended_ = false;
  FormatEdit current_;
};

// The lazy sequence of edits: each begin() starts a new comparison.
class EditSequence {
 public:
  EditSequence(std::u16string_view formatted, std::u16string_view source, int32_t flags)
      : formatted_(formatted), source_(source), flags_(flags) {}

  class iterator {
   public:
    using value_type = FormatEdit;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    explicit iterator(EditEnumerator enumerator) : enumerator_(std::move(enumerator)) { Advance(); }
    const FormatEdit& operator*() const { return enumerator_->Current(); }
    const FormatEdit* operator->() const { return &enumerator_->Current(); }
    iterator& operator++() {
      Advance();
      return *this;
    }
    void operator++(int) { Advance(); }
    bool operator==(const iterator& other) const { return !enumerator_ && !other.enumerator_; }

   private:
    void Advance() {
      if (enumerator_ && !enumerator_->MoveNext()) enumerator_.reset();
    }
    std::optional<EditEnumerator> enumerator_;
  };

  iterator begin() const { return iterator(EditEnumerator(formatted_, source_, flags_)); }
  iterator end() const { return iterator(); }

 private:
  std::u16string_view formatted_, source_;
  int32_t flags_;
};

struct EditHelper {
  static EditSequence EnumerateEdits(std::u16string_view formatted, std::u16string_view source, int32_t flags) {
    return EditSequence(formatted, source, flags);
  }
};

}  // namespace Quillon::PHP::Formatter
