#pragma once
// The doc tokenizer's token reads, inline. DocTokenizer answers through them,
// and the doc parser's text loop, which reads most tokens of a comment, calls
// them in place instead of through a call per token and per recogniser.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "phpdoc/parser/DocTokenizer.h"
#include "platform/ForceInline.h"

namespace Quillon::PHP::DocComments {

namespace ScanDetail {

// The end of a run of blanks from `p` on, before `n`: the indentation of
// continuation lines runs to dozens, passed over eight units at a time.
inline int32_t SkipBlankRun(const char16_t* units, int32_t p, int32_t n) {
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

// The first position from `i` on, before `end`, of "@", "$", a line feed, a
// carriage return or a unit past ASCII; `end` when there is none.
inline int32_t SkipPlainText(const char16_t* units, int32_t i, int32_t end) {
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

// The first position from `i` on, before `end`, of a line break unit ("\n",
// "\r", U+0085, U+2028 or U+2029); `end` when there is none. Eight units at a
// time; a unit past ASCII is told exactly, one at a time.
inline int32_t FindLineBreak(const char16_t* units, int32_t i, int32_t end) {
#if defined(__SSE2__)
  {
    // Lines run to dozens of units: sixteen at a time first, as SkipPlainText
    // reads them, a unit past ASCII or a low byte of "\n" or "\r" stopping
    // the run to be told exactly.
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), low = _mm_set1_epi16(0x00FF),
                  bias = _mm_set1_epi16(0x7F80);
    while (end - i >= 16) {
      const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
      const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
      const __m128i bytes = _mm_packus_epi16(_mm_and_si128(u0, low), _mm_and_si128(u1, low));
      const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
      const __m128i high = _mm_packs_epi16(_mm_adds_epu16(u0, bias), _mm_adds_epu16(u1, bias));
      const int mask = _mm_movemask_epi8(_mm_or_si128(breaks, high));
      if (mask == 0) {
        i += 16;
        continue;
      }
      const int32_t at = i + std::countr_zero(static_cast<unsigned>(mask));
      const char16_t c = units[at];
      if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) return at;
      i = at + 1;
    }
  }
  const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r'), high = _mm_set1_epi16(static_cast<short>(0xFF80)),
                zero = _mm_setzero_si128();
  while (end - i >= 8) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi16(u, lf), _mm_cmpeq_epi16(u, cr));
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(u, high), zero);
    const int mask = _mm_movemask_epi8(_mm_or_si128(breaks, _mm_andnot_si128(ascii, _mm_set1_epi16(-1))));
    if (mask == 0) {
      i += 8;
      continue;
    }
    const int32_t at = i + (std::countr_zero(static_cast<unsigned>(mask)) >> 1);
    const char16_t c = units[at];
    if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) return at;
    // Another unit past ASCII: the scan goes on after it.
    i = at + 1;
  }
#endif
  for (; i < end; ++i) {
    const char16_t c = units[i];
    if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) return i;
  }
  return end;
}

}  // namespace ScanDetail

// One comment's text with the start of the blanks before its closing "*/";
// each recogniser returns the end of what it recognised, or -1.
class DocTokenScanner {
 public:
  DocTokenScanner(std::u16string_view text, int32_t closeStart)
      : units_(text.data()), n_(static_cast<int32_t>(text.size())), closeStart_(closeStart) {}
  explicit DocTokenScanner(std::u16string_view text) : DocTokenScanner(text, CloseStartOf(text)) {}

  // Start of the blanks before a closing "*/" at the very end; -1 without one.
  static int32_t CloseStartOf(std::u16string_view text) {
    const int32_t n = static_cast<int32_t>(text.size());
    if (n < 2 || text[n - 2] != u'*' || text[n - 1] != u'/') return -1;
    int32_t q = n - 2;
    while (q > 0 && DocChars::IsBlank(text[q - 1])) --q;
    return q;
  }

  int32_t Length() const { return n_; }
  // Where text may run to at most: the blanks before the closing "*/", else the end.
  int32_t TextLimit() const { return closeStart_ >= 0 ? closeStart_ : n_; }
  // The first line break unit from `from` on, before `end`; `end` when there is none.
  int32_t FindLineBreak(int32_t from, int32_t end) const { return ScanDetail::FindLineBreak(units_, from, end); }
  // Whether "*/" that ends the text follows the position after blanks only.
  bool IsDocCloseAt(int32_t p) const { return closeStart_ >= 0 && p >= closeStart_ && p <= n_ - 2; }

  int32_t SkipBlanks(int32_t p) const {
    // Most runs are one blank, or none.
    if (p >= n_ || !DocChars::IsBlank(units_[p])) return p;
    if (++p >= n_ || !DocChars::IsBlank(units_[p])) return p;
    return ScanDetail::SkipBlankRun(units_, p + 1, n_);
  }

  // The "*" of a line prefix (blanks, one "*" and blanks) at the position, or -1.
  int32_t DocPrefixStar(int32_t position) const {
    const int32_t p = SkipBlanks(position);
    return p < n_ && units_[p] == u'*' ? p : -1;
  }
  // Blanks, one "*" and blanks.
  int32_t DocPrefixEnd(int32_t position) const {
    const int32_t star = DocPrefixStar(position);
    return star >= 0 ? SkipBlanks(star + 1) : -1;
  }
  // "@" after "*", "{" or white space, and a tag name.
  int32_t TagEnd(int32_t position) const {
    if (position > 0 && position < n_ && units_[position] == u'@') {
      const char16_t before = units_[position - 1];
      if (before == u'*' || before == u'{' || DocChars::IsWhiteSpace(before)) {
        int32_t i = position + 1;
        while (i < n_ && DocTokenizer::IsTagNameChar(units_[i])) ++i;
        if (i > position + 1) return i;
      }
    }
    return -1;
  }
  // "$" and a variable name.
  int32_t VariableEnd(int32_t position) const {
    if (position >= 0 && position + 1 < n_ && units_[position] == u'$' && DocTokenizer::IsVarNameChar(units_[position + 1])) {
      int32_t i = position + 2;
      while (i < n_ && (DocTokenizer::IsVarNameChar(units_[i]) || DocChars::IsNumber(units_[i]))) ++i;
      return i;
    }
    return -1;
  }
  // The length of the line break at the position, 0 when there is none.
  int32_t LineBreakLength(int32_t at) const {
    if (at < 0 || at >= n_) return 0;
    const char16_t c = units_[at];
    if (c == u'\r') return at + 1 < n_ && units_[at + 1] == u'\n' ? 2 : 1;
    return c == u'\n' || c == 0x85 || c == 0x2028 || c == 0x2029 ? 1 : 0;
  }

  static DocTokenizerState Token(DocTokenKind kind, int32_t start, int32_t length) {
    return DocTokenizer::Token(kind, start, length);
  }

  // DocTokenizer::TryRead.
  QUILLON_FORCE_INLINE bool Read(DocTokenizerState& state) const {
    const int32_t p = state.Position();
    if (p >= n_) {
      state.AtEnd = true;
      return false;
    }
    if (p == 0 && n_ > 2 && units_[0] == u'/' && units_[1] == u'*' && units_[2] == u'*') {
      state = Token(DocTokenKind::DocOpen, 0, 3);
      return true;
    }
    if (IsDocCloseAt(p)) {
      state = Token(DocTokenKind::DocClose, n_ - 2, 2);
      return true;
    }
    if (state.AtLineStart) {
      if (const int32_t end = DocPrefixEnd(p); end >= 0) {
        state = Token(DocTokenKind::LinePrefix, p, end - p);
        return true;
      }
    }
    const char16_t first = units_[p];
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
        while (q > stop && DocChars::IsWhiteSpace(units_[q - 1])) --q;
        indented = end - q > 10;
      }
      if (!indented) {
        if (const int32_t end = TagEnd(p); end >= 0) {
          state = Token(DocTokenKind::Tag, p, end - p);
          return true;
        }
      }
    } else if (first == u'$') {
      if (const int32_t end = VariableEnd(p); end >= 0) {
        state = Token(DocTokenKind::Variable, p, end - p);
        return true;
      }
    } else if (const int32_t lb = LineBreakLength(p); lb > 0) {
      state = Token(DocTokenKind::LineBreak, p, lb);
      state.AtLineStart = true;
      return true;
    }
    // The text runs up to a tag, a variable, a line break or the closing "*/"
    // with the blanks before it, whichever comes first.
    const int32_t closeAt = closeStart_ >= 0 && p <= n_ - 2 ? std::max(p, closeStart_) : n_;
    int32_t i = p;
    for (;; ++i) {
      i = ScanDetail::SkipPlainText(units_, i, closeAt);
      if (i >= closeAt) break;
      const char16_t c = units_[i];
      if (c == u'@') {
        if (TagEnd(i) >= 0) break;
      } else if (c == u'$') {
        if (VariableEnd(i) >= 0) break;
      } else if (c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029) {
        break;
      }
    }
    state = Token(DocTokenKind::Text, p, i - p);
    return true;
  }

  // DocTokenizer::TryReadWhitespace.
  bool ReadWhitespace(DocTokenizerState& state) const {
    const int32_t p = state.Position();
    const int32_t q = SkipBlanks(p);
    if (q == p) return false;
    const bool atLineStart = state.AtLineStart;
    state = Token(DocTokenKind::Text, p, q - p);
    state.AtLineStart = atLineStart;
    return true;
  }

 private:
  const char16_t* units_;
  int32_t n_;
  int32_t closeStart_;
};

}  // namespace Quillon::PHP::DocComments
