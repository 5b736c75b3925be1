/*
 * Walks a formatted text and its source with one cursor in each and turns the places where they
 * part into edits. MoveNext first passes over equal characters, then lets the cursors skip white
 * space and the changes the flags allow; what was skipped in the source becomes the span, what was
 * skipped in the formatted text its replacement. If neither cursor can move and text is left, Fail
 * cuts out the two lines and throws with the source's line number. Edits before that place have
 * been handed out by then, so a caller must reach the end before it applies one.
 */
#include "features/formatter/EditHelper.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "features/formatter/Resources.h"
#include "platform/UnicodeData.h"
#include "platform/Utf.h"

#ifndef QUILLON_FORMATTER_REPORT_ADDRESS
#define QUILLON_FORMATTER_REPORT_ADDRESS ""
#endif

namespace Quillon::PHP::Formatter {

std::string Resources::FormattingContentsDoNotMatch() {
  std::string_view address = QUILLON_FORMATTER_REPORT_ADDRESS;
  std::string text = "Couldn't format the code due to unexpected change on line {0}.";
  if (!address.empty()) {
    text += " Please report it at ";
    text += address;
    text += '.';
  }
  return text;
}

namespace {

std::string UserMessage(int32_t line) {
  std::string text = Resources::FormattingContentsDoNotMatch();
  auto at = text.find("{0}");
  // Three is the length of the placeholder; a text without it is returned as it stands, without a
  // line number.
  if (at != std::string::npos) text.replace(at, 3, std::to_string(line));
  return text;
}

inline bool IsWhite(char16_t c) {
  if (c < 0x80) return c == u' ' || (c >= u'\t' && c <= u'\r');
  return Library::RegularExpressions::UnicodeData::IsWhiteSpace(c);
}

inline char16_t Lower(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  return Library::RegularExpressions::UnicodeData::ToLowerInvariant(c);
}

// Advances both positions over the characters the texts have in common,
// eight at a time where both have eight left.
inline void EqualRun(const char16_t* f, size_t F, size_t& n, const char16_t* s, size_t S, size_t& o) {
#if defined(__SSE2__)
  while (n + 8 <= F && o + 8 <= S) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + n));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + o));
    // Each 16-bit character gives two mask bits, so eight equal ones leave 0 here. If the fourth
    // character is the first to differ, the lowest set bit is 6, and 6 / 2 gives the 3 characters
    // to advance.
    unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(a, b))) & 0xFFFFu;
    if (differ) {
      const size_t same = static_cast<size_t>(__builtin_ctz(differ)) / 2;
      n += same;
      o += same;
      return;
    }
    n += 8;
    o += 8;
  }
#endif
  while (n < F && o < S && f[n] == s[o]) ++n, ++o;
}

bool InClass(int32_t flag, char16_t c) {
  switch (flag) {
    case AllowAddedQuotesOrEquals: return c == u'=' || c == u'\'' || c == u'"';
    case AllowAddedCommas: return c == u',';
    default: return c == u';';
  }
}

// The line around `at`, without its line-break characters, and the end of
// the line (the next line feed at or after `at`, or the text's end).
std::u16string_view LineAround(std::u16string_view text, size_t at, size_t& end) {
  if (at > text.size()) at = text.size();
  // With line feeds at 2 and 5 and a position of 4, the slice runs from 2 to 5, and the trimming
  // below takes off the line feed at its front. The test for 0 keeps at - 1 from wrapping round.
  size_t start = at == 0 ? std::u16string_view::npos : text.rfind(u'\n', at - 1);
  start = start == std::u16string_view::npos ? 0 : start;
  end = text.find(u'\n', at);
  if (end == std::u16string_view::npos) end = text.size();
  std::u16string_view line = text.substr(start, end - start);
  while (!line.empty() && (line.front() == u'\r' || line.front() == u'\n')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == u'\r' || line.back() == u'\n')) line.remove_suffix(1);
  return line;
}

}  // namespace

ContentsDoNotMatchException::ContentsDoNotMatchException(std::u16string originalLine, std::u16string formattedLine,
                                                         int32_t lineNumber)
    : std::runtime_error(UserMessage(lineNumber)),
      originalLine_(std::move(originalLine)),
      formattedLine_(std::move(formattedLine)),
      lineNumber_(lineNumber) {}

std::string ContentsDoNotMatchException::DetailedMessage() const {
  return "Original:\n```\n" + Platform::Utf16ToUtf8(originalLine_) + "\n```\nFormatted:\n```\n" +
         Platform::Utf16ToUtf8(formattedLine_) + "\n```";
}

std::string ContentsDoNotMatchException::ToUserMessage() const { return UserMessage(lineNumber_); }

void EditEnumerator::Fail(size_t formattedAt, size_t sourceAt) const {
  size_t sourceEnd = 0, formattedEnd = 0;
  std::u16string_view sourceLine = LineAround(source_, sourceAt, sourceEnd);
  std::u16string_view formattedLine = LineAround(formatted_, formattedAt, formattedEnd);
  int32_t line = 1;
  for (size_t i = 0; i < sourceEnd; ++i)
    if (source_[i] == u'\n') ++line;
  throw ContentsDoNotMatchException(std::u16string(sourceLine), std::u16string(formattedLine), line);
}

bool EditEnumerator::MoveNext() {
  if (ended_) return false;
  const std::u16string_view f = formatted_, s = source_;
  const size_t F = f.size(), S = s.size();
  for (;;) {
    // The equal run.
    size_t n = n_, o = o_;
    EqualRun(f.data(), F, n, s.data(), S, o);
    const size_t equal = n - n_;
    // The edit starts here, where the equal run stopped; every skip below moves n or o past these
    // marks.
    const size_t sn = n, so = o;
    // White space on either side (none, usually, on one of them).
    if (o < S && IsWhite(s[o]))
      while (++o < S && IsWhite(s[o])) {
      }
    if (n < F && IsWhite(f[n]))
      while (++n < F && IsWhite(f[n])) {
      }
    // Both sides advance together and stop at the first equal pair, so source "True" against
    // "true" gives an edit of one character, not four.
    if (flags_ & AllowCase) {
      while (n < F && o < S && f[n] != s[o] && Lower(f[n]) == Lower(s[o])) ++n, ++o;
    }
    if (flags_ & (AllowAddedQuotesOrEquals | AllowAddedCommas | AllowAddedSemicolons)) {
      for (int32_t flag : {AllowAddedQuotesOrEquals, AllowAddedCommas, AllowAddedSemicolons}) {
        // A character counts as added only if the source has none of the same class at its cursor.
        // Source a=b against a="b" gives two insertions, but a single quote turned into a double
        // one is a replacement and is not accepted here.
        if (!(flags_ & flag)) continue;
        while (n < F && InClass(flag, f[n]) && (o >= S || f[n] != s[o]) && !(o < S && InClass(flag, s[o]))) ++n;
      }
    }
    // Source "a;;" against "a;" has one semicolon left over after the equal run, which becomes the
    // edit at 2 with length 1 and no replacement.
    if (flags_ & AllowRemovedSemicolons) {
      while (o < S && s[o] == u';' && !(n < F && f[n] == u';')) ++o;
    }
    // Stored before the return, so the next call resumes right behind this edit. Two edits may
    // therefore touch, with no equal text between them.
    n_ = n;
    o_ = o;
    if (n != sn || o != so) {
      current_.first = Text::Span::Unchecked(static_cast<int32_t>(so), static_cast<int32_t>(o - so));
      // The same string is filled again for each edit, so a reference taken from Current() changes
      // with the next MoveNext.
      current_.second.assign(f.data() + sn, n - sn);
      return true;
    }
    // Only equal text was passed in this round. The next one starts at the stop with an empty run
    // and either finds both texts used up or fails; as a round without progress leaves the loop,
    // it cannot spin.
    if (equal > 0) continue;
    if (n >= F && o >= S) {
      ended_ = true;
      return false;
    }
    Fail(sn, so);
  }
}

}  // namespace Quillon::PHP::Formatter
