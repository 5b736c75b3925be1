#include "text/TextUtils.h"

#include <unicode/uchar.h>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Text {

void LineEnumerable::Iterator::Advance() {
  if (done_) {
    finished_ = true;
    return;
  }
  finished_ = false;
  const int32_t length = static_cast<int32_t>(text_.size());
  int32_t breakLength = 0;
  int32_t index = lineStart_ >= length ? -1 : TextUtils::IndexOfLineBreak(text_.substr(lineStart_), breakLength);
  if (index < 0) {
    current_ = Span(lineStart_, length - lineStart_);
    done_ = true;
    return;
  }
  int32_t b = lineStart_ + index;
  current_ = Span(lineStart_, b - lineStart_ + (includeBreaks_ ? breakLength : 0));
  lineStart_ = b + breakLength;
  // No empty line follows a break that ends the text.
  if (lineStart_ >= length) done_ = true;
}

int32_t TextUtils::LengthOfLineBreak(std::u16string_view text) {
  if (text.empty()) throw Platform::IndexOutOfRangeException();
  switch (text[0]) {
    case u'\r':
      return text.size() > 1 && text[1] == u'\n' ? 2 : 1;
    case u'\n':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
      return 1;
    default:
      return 0;
  }
}

int32_t TextUtils::IndexOfLineBreak(std::u16string_view text, int32_t& breakLength) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\n') {
      breakLength = 1;
      return static_cast<int32_t>(i);
    }
    if (c == u'\r') {
      breakLength = i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
      return static_cast<int32_t>(i);
    }
  }
  breakLength = 0;
  return -1;
}

bool TextUtils::EndsWithEol(std::u16string_view text) {
  return !text.empty() && LengthOfLineBreak(text.substr(text.size() - 1)) != 0;
}

Span TextUtils::GetLineSpan(const ILineBreaks& lineBreaks, int32_t line) {
  const int32_t count = lineBreaks.Count();
  if (line < 0 || line > count) throw Platform::ArgumentException("line");
  int32_t start = line == 0 ? 0 : lineBreaks.EndOfLineBreak(line - 1);
  int32_t end = line < count ? lineBreaks.EndOfLineBreak(line) : lineBreaks.TextLength();
  return Span(start, end - start);
}

int32_t TextUtils::GetLineFromPosition(const ILineBreaks& lineBreaks, int32_t position) {
  int32_t line;
  if (!lineBreaks.TryGetLineAtPosition(position, line)) throw Platform::ArgumentOutOfRangeException("");
  return line;
}

void TextUtils::GetLineColumnFromPosition(const ILineBreaks& lineBreaks, int32_t position, int32_t& line,
                                          int32_t& column) {
  if (!lineBreaks.TryGetLineAtPosition(position, line)) throw Platform::ArgumentOutOfRangeException("");
  column = line == 0 ? position : position - lineBreaks.EndOfLineBreak(line - 1);
}

std::u16string TextUtils::GetNumeral(int32_t value) {
  // Single digits fit the string's inline buffer, so they cost no allocation.
  if (value >= 0 && value <= 9) return std::u16string(1, static_cast<char16_t>(u'0' + value));
  std::string ascii = std::to_string(value);
  return std::u16string(ascii.begin(), ascii.end());
}

std::u16string TextUtils::Substring(std::u16string_view text, Span span) {
  if (span.Start < 0 || span.Length < 0 || static_cast<size_t>(span.Start) + static_cast<size_t>(span.Length) > text.size())
    throw Platform::ArgumentOutOfRangeException("length");
  return std::u16string(text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
}

std::u16string_view TextUtils::AsSpan(std::u16string_view text, Span span) {
  if (span.Length <= 0) return {};
  if (text.data() == nullptr || span.Start < 0 ||
      static_cast<size_t>(span.Start) + static_cast<size_t>(span.Length) > text.size())
    throw Platform::ArgumentOutOfRangeException("span");
  return text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
}

std::u16string_view TextUtils::LastWord(std::u16string_view text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (u_isUWhiteSpace(text[i])) return text.substr(i + 1);
  }
  return text;
}

}  // namespace Quillon::PHP::Text
