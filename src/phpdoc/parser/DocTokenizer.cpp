#include "phpdoc/parser/DocTokenizer.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <unicode/uchar.h>

#include "phpdoc/parser/TypeNameHelpers.h"

namespace Quillon::PHP::DocComments {

using Text::Span;

bool DocChars::IsNonAsciiWhiteSpace(char16_t c) { return c == 0x85 || c == 0xA0 || u_isUWhiteSpace(c); }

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
  if (at < 0 || static_cast<size_t>(at) >= text.size()) return 0;
  char16_t c = text[at];
  if (c == u'\r') return (static_cast<size_t>(at) + 1 < text.size() && text[at + 1] == u'\n') ? 2 : 1;
  if (c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029) return 1;
  return 0;
}

DocTokenizer::DocTokenizer(std::u16string_view text) : text_(text) {
  int32_t n = Length();
  if (n >= 2 && text_[n - 2] == u'*' && text_[n - 1] == u'/') {
    int32_t q = n - 2;
    while (q > 0 && DocChars::IsBlank(text_[q - 1])) --q;
    closeStart_ = q;
  }
}

namespace {

// The end of a run of blanks from `p` on, before `n`: the indentation of
// continuation lines runs to dozens, passed over eight units at a time.
int32_t SkipBlankRun(const char16_t* units, int32_t p, int32_t n) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi16(u' '), tab = _mm_set1_epi16(u'\t');
  for (; n - p >= 8; p += 8) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + p));
    const int blanks = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(chunk, space), _mm_cmpeq_epi16(chunk, tab)));
    // Two mask bits a unit; the lowest clear one is the first unit that is no blank.
    if (blanks != 0xFFFF) return p + (std::countr_zero(static_cast<unsigned>(~blanks)) >> 1);
  }
#endif
  while (p < n && DocChars::IsBlank(units[p])) ++p;
  return p;
}

}  // namespace

inline int32_t DocTokenizer::SkipBlanks(int32_t p) const {
  const int32_t n = Length();
  // Most runs are one blank, or none.
  if (p >= n || !DocChars::IsBlank(text_[p])) return p;
  if (++p >= n || !DocChars::IsBlank(text_[p])) return p;
  return SkipBlankRun(text_.data(), p + 1, n);
}

bool DocTokenizer::TryConsumeDocPrefix(int32_t position, Span& span) const {
  int32_t p = SkipBlanks(position);
  if (p < Length() && text_[p] == u'*') {
    p = SkipBlanks(p + 1);
    span = Span::Unchecked(position, p - position);
    return true;
  }
  span = Span::Invalid();
  return false;
}

bool DocTokenizer::TryConsumeTag(int32_t position, Span& span) const {
  int32_t n = Length();
  if (position > 0 && position < n && text_[position] == u'@') {
    char16_t before = text_[position - 1];
    if (before == u'*' || before == u'{' || DocChars::IsWhiteSpace(before)) {
      int32_t i = position + 1;
      while (i < n && IsTagNameChar(text_[i])) ++i;
      if (i > position + 1) {
        span = Span::Unchecked(position, i - position);
        return true;
      }
    }
  }
  span = Span::Invalid();
  return false;
}

bool DocTokenizer::TryConsumeVariable(int32_t position, Span& span) const {
  int32_t n = Length();
  if (position >= 0 && position + 1 < n && text_[position] == u'$' && IsVarNameChar(text_[position + 1])) {
    int32_t i = position + 2;
    while (i < n && (IsVarNameChar(text_[i]) || DocChars::IsNumber(text_[i]))) ++i;
    span = Span::Unchecked(position, i - position);
    return true;
  }
  span = Span::Invalid();
  return false;
}

bool DocTokenizer::TryConsumeDocClose(int32_t position, Span& span) const {
  if (IsDocCloseAt(position)) {
    span = Span::Unchecked(Length() - 2, 2);
    return true;
  }
  span = Span::Invalid();
  return false;
}

namespace {

// The first position from `i` on, before `end`, of "@", "$", a line feed, a
// carriage return or a unit past ASCII; `end` when there is none.
int32_t SkipPlainText(const char16_t* units, int32_t i, int32_t end) {
  // Nearly every unit of a text is plain ASCII other than these four: the
  // run is passed over sixteen units at a time, then eight.
#if defined(__SSE2__)
  {
    const __m128i at = _mm_set1_epi8('@'), dollar = _mm_set1_epi8('$'), lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                  low = _mm_set1_epi16(0x00FF), bias = _mm_set1_epi16(0x7F80);
    for (; end - i >= 16; i += 16) {
      const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
      const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
      // The low bytes of the sixteen units in order: exact for the ASCII ones.
      const __m128i bytes = _mm_packus_epi16(_mm_and_si128(u0, low), _mm_and_si128(u1, low));
      const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, at), _mm_cmpeq_epi8(bytes, dollar)),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr)));
      // A unit of 0x80 or more reaches the sign bit when biased (saturating),
      // and the signed pack keeps it; an ASCII unit stays below it.
      const __m128i high = _mm_packs_epi16(_mm_adds_epu16(u0, bias), _mm_adds_epu16(u1, bias));
      // One mask bit a unit.
      const int mask = _mm_movemask_epi8(_mm_or_si128(special, high));
      if (mask != 0) return i + std::countr_zero(static_cast<unsigned>(mask));
    }
  }
  const __m128i at = _mm_set1_epi16(u'@'), dollar = _mm_set1_epi16(u'$'), lf = _mm_set1_epi16(u'\n'),
                cr = _mm_set1_epi16(u'\r'), high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
  for (; end - i >= 8; i += 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, at), _mm_cmpeq_epi16(u, dollar)),
                                         _mm_or_si128(_mm_cmpeq_epi16(u, lf), _mm_cmpeq_epi16(u, cr)));
    // A unit of 0x80 or more has a bit under 0xFF80.
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, high), zero);
    const int mask = _mm_movemask_epi8(_mm_or_si128(special, _mm_andnot_si128(ascii, _mm_set1_epi16(-1))));
    if (mask != 0) return i + (std::countr_zero(static_cast<unsigned>(mask)) >> 1);
  }
#endif
  for (; i < end; ++i) {
    const char16_t c = units[i];
    if (c >= 0x80 || c == u'@' || c == u'$' || c == u'\n' || c == u'\r') return i;
  }
  return end;
}

}  // namespace

bool DocTokenizer::TryRead(DocTokenizerState& state) const {
  int32_t p = state.Position();
  int32_t n = Length();
  if (p >= n) {
    state.AtEnd = true;
    return false;
  }
  Span span;
  if (p == 0 && n > 2 && text_[0] == u'/' && text_[1] == u'*' && text_[2] == u'*') {
    state = Token(DocTokenKind::DocOpen, 0, 3);
    return true;
  }
  if (TryConsumeDocClose(p, span)) {
    state = Token(DocTokenKind::DocClose, span.Start, span.Length);
    return true;
  }
  if (state.AtLineStart && TryConsumeDocPrefix(p, span)) {
    state = Token(DocTokenKind::LinePrefix, span.Start, span.Length);
    return true;
  }
  const char16_t first = text_[p];
  if (first == u'@') {
    // A tag on a line indented by more than 10 blanks after the "*" is text:
    // an empty text token comes first, so the tag no longer follows the prefix.
    bool indented = false;
    if (state.Kind == DocTokenKind::LinePrefix && state.Span.Length > 0) {
      // Eleven blanks back are enough to tell; continuation lines are often
      // indented by dozens.
      const int32_t end = state.Span.End();
      const int32_t stop = std::max(state.Span.Start, end - 11);
      int32_t q = end;
      while (q > stop && DocChars::IsWhiteSpace(text_[q - 1])) --q;
      indented = end - q > 10;
    }
    if (!indented && TryConsumeTag(p, span)) {
      state = Token(DocTokenKind::Tag, span.Start, span.Length);
      return true;
    }
  }
  if (first == u'$' && TryConsumeVariable(p, span)) {
    state = Token(DocTokenKind::Variable, span.Start, span.Length);
    return true;
  }
  if (int32_t lb = DocChars::LineBreakLength(text_, p); lb > 0) {
    state = Token(DocTokenKind::LineBreak, p, lb);
    state.AtLineStart = true;
    return true;
  }
  // The text runs up to a tag, a variable, a line break or the closing "*/"
  // with the blanks before it, whichever comes first.
  const int32_t closeAt = closeStart_ >= 0 && p <= n - 2 ? std::max(p, closeStart_) : n;
  int32_t i = p;
  for (;; ++i) {
    i = SkipPlainText(text_.data(), i, closeAt);
    if (i >= closeAt) break;
    const char16_t c = text_[i];
    if (c == u'@') {
      if (TryConsumeTag(i, span)) break;
    } else if (c == u'$') {
      if (TryConsumeVariable(i, span)) break;
    } else if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
      break;
    }
  }
  state = Token(DocTokenKind::Text, p, i - p);
  return true;
}

bool DocTokenizer::TryReadWhitespace(DocTokenizerState& state) const {
  int32_t p = state.Position();
  int32_t q = SkipBlanks(p);
  if (q == p) return false;
  bool atLineStart = state.AtLineStart;
  state = Token(DocTokenKind::Text, p, q - p);
  state.AtLineStart = atLineStart;
  return true;
}

bool DocTokenizer::TryConsume(DocTokenizerState& state, char16_t c) const {
  int32_t p = state.Position();
  if (p < Length() && text_[p] == c) {
    state = Token(DocTokenKind::Text, p, 1);
    return true;
  }
  return false;
}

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
  if (state.AtLineStart && TryConsumeDocPrefix(p, prefix)) return false;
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
      state = Token(DocTokenKind::Text, s, covered->End());
      token = state;
      return true;
    }
  }
  token = Token(DocTokenKind::Text, state.Position(), 0);
  return false;
}

}  // namespace Quillon::PHP::DocComments
