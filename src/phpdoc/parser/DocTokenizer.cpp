/*
 * Answers token reads over one comment text, mostly through a short-lived DocTokenScanner that
 * returns an end position or -1, which the recognisers here turn into a span. The constructor
 * finds the start of the closing blanks once, and each later scanner is handed that value instead
 * of searching again. Word, bracket and type reads are worked out here and replace the caller's
 * state only on success, so a caller can try one after another from the same place.
 */
#include "phpdoc/parser/DocTokenizer.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "phpdoc/parser/DocTokenScanner.h"
#include "phpdoc/parser/TypeNameHelpers.h"

namespace Quillon::PHP::DocComments {

using Text::Span;

bool DocChars::IsNonAsciiWhiteSpace(char16_t c) { return c == 0x85 || c == 0xA0 || u_isUWhiteSpace(c); }

// One UTF-16 unit is judged by itself, so either half of a surrogate pair counts as no letter.
bool DocChars::IsLetter(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  return u_isalpha(c) != 0;
}

bool DocChars::IsNumber(char16_t c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

bool DocChars::IsDecimalDigit(char16_t c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  return u_isdigit(c) != 0;
}

int32_t DocChars::LineBreakLength(std::u16string_view text, int32_t at) {
  // Line break reading never consults the close position, so -1 spares the backward search for it.
  return DocTokenScanner(text, -1).LineBreakLength(at);
}

DocTokenizer::DocTokenizer(std::u16string_view text) : text_(text), closeStart_(DocTokenScanner::CloseStartOf(text)) {}

inline int32_t DocTokenizer::SkipBlanks(int32_t p) const { return DocTokenScanner(text_, closeStart_).SkipBlanks(p); }

bool DocTokenizer::TryConsumeDocPrefix(int32_t position, Span& span) const {
  const int32_t end = DocTokenScanner(text_, closeStart_).DocPrefixEnd(position);
  span = end >= 0 ? Span::Unchecked(position, end - position) : Span::Invalid();
  return end >= 0;
}

bool DocTokenizer::TryConsumeTag(int32_t position, Span& span) const {
  const int32_t end = DocTokenScanner(text_, closeStart_).TagEnd(position);
  span = end >= 0 ? Span::Unchecked(position, end - position) : Span::Invalid();
  return end >= 0;
}

bool DocTokenizer::TryConsumeVariable(int32_t position, Span& span) const {
  const int32_t end = DocTokenScanner(text_, closeStart_).VariableEnd(position);
  span = end >= 0 ? Span::Unchecked(position, end - position) : Span::Invalid();
  return end >= 0;
}

bool DocTokenizer::TryConsumeDocClose(int32_t position, Span& span) const {
  if (IsDocCloseAt(position)) {
    span = Span::Unchecked(Length() - 2, 2);
    return true;
  }
  span = Span::Invalid();
  return false;
}

bool DocTokenizer::TryRead(DocTokenizerState& state) const { return DocTokenScanner(text_, closeStart_).Read(state); }

bool DocTokenizer::TryReadWhitespace(DocTokenizerState& state) const {
  return DocTokenScanner(text_, closeStart_).ReadWhitespace(state);
}

// Only the two bracket characters are counted, so one inside quotes counts too. With "<a<b>>c"
// from 0 the depth goes 1, 2, 1, 0 and the position becomes 6; an unclosed bracket leaves it
// unchanged.
bool DocTokenizer::TryConsumeEnclosed(std::u16string_view chars, int32_t& position, char16_t open, char16_t close) {
  int32_t n = static_cast<int32_t>(chars.size());
  int32_t p = position;
  if (p < 0 || p >= n || chars[p] != open) return false;
  int32_t depth = 0;
  for (int32_t i = p; i < n; ++i) {
    char16_t c = chars[i];
    if (c == open) {
      ++depth;
    } else if (c == close) {
      if (--depth == 0) {
        position = i + 1;
        return true;
      }
    }
  }
  return false;
}

bool DocTokenizer::TryConsumeEnclosed(DocTokenizerState& state, char16_t open, char16_t close) const {
  int32_t p = state.Position();
  int32_t end = p;
  if (!TryConsumeEnclosed(text_, end, open, close)) return false;
  state = Token(DocTokenKind::Text, p, end - p);
  return true;
}

bool DocTokenizer::TryReadWord(DocTokenizerState& state) const {
  int32_t p = state.Position();
  int32_t n = Length();
  if (p >= n) return false;
  Span prefix;
  // A line prefix must be read as its own token first, otherwise its "*" would be taken for a
  // word.
  if (state.AtLineStart && TryConsumeDocPrefix(p, prefix)) return false;
  // Skipped blanks stay outside the token: "  int $x" from 0 gives start 2, length 3.
  int32_t s = SkipBlanks(p);
  int32_t i = s;
  while (i < n && !DocChars::IsWhiteSpace(text_[i]) && !IsDocCloseAt(i)) ++i;
  if (i == s) return false;
  state = Token(DocTokenKind::Text, s, i - s);
  return true;
}

bool DocTokenizer::TryReadTypeNames(DocTokenizerState& state, DocTokenizerState& token) const {
  int32_t s = SkipBlanks(state.Position());
  if (s < Length()) {
    if (auto covered = ConsumeTypeNameHelper::Measure(text_.substr(s)); covered && covered->Length > 0) {
      // The measured end is relative to s, so it serves as the length of a token starting there.
      state = Token(DocTokenKind::Text, s, covered->End());
      token = state;
      return true;
    }
  }
  // On failure the caller still gets an empty token at the unmoved position.
  token = Token(DocTokenKind::Text, state.Position(), 0);
  return false;
}

}  // namespace Quillon::PHP::DocComments
