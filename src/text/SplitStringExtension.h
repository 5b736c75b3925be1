#pragma once
// Splitting a text at any of several separator characters without allocating:
// the pieces are views into the text, which must outlive the enumerator.
// Every separator ends a piece, so empty pieces are produced: a leading,
// doubled or trailing separator gives an empty piece, and an empty text gives
// exactly one empty piece.
#include <cstdint>
#include <string_view>

#include "text/Span.h"

namespace Quillon::Text {

class SplitStringEnumerator {
 public:
  SplitStringEnumerator(std::u16string_view text, std::u16string_view separators)
      : text_(text), separators_(separators) {}

  bool MoveNext() {
    const size_t length = text_.size();
    if (position_ > length) {
      current_ = {};
      return false;
    }
    size_t found = separators_.empty() ? std::u16string_view::npos : text_.find_first_of(separators_, position_);
    if (found == std::u16string_view::npos) {
      current_ = text_.substr(position_);
      position_ = length + 1;
    } else {
      current_ = text_.substr(position_, found - position_);
      position_ = found + 1;
    }
    return true;
  }

  std::u16string_view Current() const { return current_; }
  // Where the current piece lies in the text; the invalid span (0, -1) before the first MoveNext.
  PHP::Text::Span CurrentSpan() const {
    if (position_ == 0) return PHP::Text::Span::Invalid();
    return PHP::Text::Span(static_cast<int32_t>(position_ - current_.size() - 1),
                           static_cast<int32_t>(current_.size()));
  }

  // Range-for support over the remaining pieces.
  class Iterator {
   public:
    explicit Iterator(SplitStringEnumerator* e) : e_(e) {
      if (e_ && !e_->MoveNext()) e_ = nullptr;
    }
    std::u16string_view operator*() const { return e_->Current(); }
    Iterator& operator++() {
      if (!e_->MoveNext()) e_ = nullptr;
      return *this;
    }
    bool operator==(const Iterator& other) const { return e_ == other.e_; }

   private:
    SplitStringEnumerator* e_;
  };
  Iterator begin() { return Iterator(this); }
  Iterator end() { return Iterator(nullptr); }

 private:
  std::u16string_view text_;
  std::u16string_view separators_;
  size_t position_ = 0;
  std::u16string_view current_;
};

class SplitStringEnumerable {
 public:
  SplitStringEnumerable(std::u16string_view text, std::u16string_view separators)
      : text_(text), separators_(separators) {}

  SplitStringEnumerator GetEnumerator() const { return SplitStringEnumerator(text_, separators_); }

  // The span of the first piece equal (ordinally) to `piece`, or the invalid span (0, -1).
  PHP::Text::Span SpanOf(std::u16string_view piece) const {
    SplitStringEnumerator e = GetEnumerator();
    while (e.MoveNext()) {
      if (e.Current() == piece) return e.CurrentSpan();
    }
    return PHP::Text::Span::Invalid();
  }

 private:
  std::u16string_view text_;
  std::u16string_view separators_;
};

class SplitStringExtension {
 public:
  SplitStringExtension() = delete;

  static SplitStringEnumerable Split(std::u16string_view text, std::u16string_view separators) {
    return SplitStringEnumerable(text, separators);
  }

  // Advances `e` until its piece equals one of the '|'-separated alternatives
  // under `equals` (a comparison of two character views); the enumerator stays
  // on the match. False once the pieces are exhausted.
  template <typename Equals>
  static bool MoveToAny(SplitStringEnumerator& e, std::u16string_view alternatives, Equals&& equals) {
    while (e.MoveNext()) {
      SplitStringEnumerator alt(alternatives, u"|");
      while (alt.MoveNext()) {
        if (equals(e.Current(), alt.Current())) return true;
      }
    }
    return false;
  }
  static bool MoveToAny(SplitStringEnumerator& e, std::u16string_view alternatives) {
    return MoveToAny(e, alternatives, [](std::u16string_view a, std::u16string_view b) { return a == b; });
  }
};

}  // namespace Quillon::Text
