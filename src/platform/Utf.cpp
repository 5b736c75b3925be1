#include "platform/Utf.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quillon::Platform {

namespace {
constexpr char16_t kReplacement = 0xFFFD;

inline bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

namespace {

// Decodes the sequence that starts with the non-ASCII byte s[i]. Valid: its
// length, with the code point in `cp`. Broken (a bad lead byte, too few
// continuation bytes, an overlong form, a surrogate, a value past U+10FFFF):
// 0, with `broken` = the bytes of the longest valid prefix of continuation
// bytes, after which decoding resumes.
inline size_t DecodeSequence(const unsigned char* s, size_t n, size_t i, uint32_t& cp, size_t& broken) {
  unsigned char c = s[i];
  size_t len;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) {
    cp = c & 0x1F; len = 2; min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    cp = c & 0x0F; len = 3; min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    cp = c & 0x07; len = 4; min = 0x10000;
  } else {
    broken = 1;
    return 0;
  }
  size_t j = 1;
  while (j < len && i + j < n && IsContinuation(s[i + j])) {
    cp = (cp << 6) | (s[i + j] & 0x3F);
    ++j;
  }
  if (j < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    broken = j;
    return 0;
  }
  return len;
}

// Whether all n bytes are ASCII.
bool IsAscii(const unsigned char* s, size_t n) {
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i any = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
    for (size_t i = 0; i + 16 <= n; i += 16) any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    return _mm_movemask_epi8(any) == 0;
  }
#endif
  if (n >= 8) {
    uint64_t first, last;
    std::memcpy(&first, s, 8);
    std::memcpy(&last, s + n - 8, 8);
    return ((first | last) & 0x8080808080808080ull) == 0;
  }
  unsigned char any = 0;
  for (size_t i = 0; i < n; ++i) any |= s[i];
  return any < 0x80;
}

// The n ASCII bytes as as many units.
void WidenAscii(const unsigned char* s, size_t n, char16_t* d) {
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i zero = _mm_setzero_si128();
    auto widen16 = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at + 8), _mm_unpackhi_epi8(v, zero));
    };
    for (; i + 16 <= n; i += 16) widen16(i);
    // The last sixteen again, overlapping what is written: the same units.
    if (i < n) widen16(n - 16);
    return;
  }
#endif
  for (; i < n; ++i) d[i] = s[i];
}

}  // namespace

void AppendCodePointUtf16(uint32_t codePoint, std::u16string& out) {
  if (codePoint >= 0x10000) {
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(codePoint));
  }
}

void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  // Every byte gives at most one unit (a four-byte sequence two), so the
  // text is written in place and trimmed after: the books' texts are read
  // through here, and appending unit by unit was most of the cost.
  const size_t start = out.size();
  out.resize(start + n);
  char16_t* d = out.data() + start;
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII bytes sixteen or eight at a time: most texts are mostly ASCII.
#if defined(__SSE2__)
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      if (_mm_movemask_epi8(v)) break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
      d += 16;
      i += 16;
    }
#endif
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s + i, 8);
      if (w & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) d[k] = s[i + k];
      d += 8;
      i += 8;
    }
    if (i == n) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      *d++ = c;
      ++i;
      continue;
    }
    uint32_t cp;
    size_t broken;
    if (size_t len = DecodeSequence(s, n, i, cp, broken)) {
      if (cp >= 0x10000) {
        cp -= 0x10000;
        *d++ = static_cast<char16_t>(0xD800 + (cp >> 10));
        *d++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        *d++ = static_cast<char16_t>(cp);
      }
      i += len;
    } else {
      // A broken sequence yields one replacement character.
      *d++ = kReplacement;
      i += broken;
    }
  }
  out.resize(static_cast<size_t>(d - out.data()));
}

bool TryUtf8ToUtf16Strict(std::string_view utf8, std::u16string& out) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  out.clear();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      out.push_back(s[i]);
      ++i;
      continue;
    }
    uint32_t cp;
    size_t broken;
    size_t len = DecodeSequence(s, n, i, cp, broken);
    if (len == 0) return false;
    AppendCodePointUtf16(cp, out);
    i += len;
  }
  return true;
}

void AppendUtf16ToUtf8(std::u16string_view utf16, std::string& out) {
  const size_t n = utf16.size();
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = utf16[i];
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendCodePointUtf8(cp, out);
  }
}

void AppendCodePointUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // Nearly every text the data files hold is ASCII: told by a scan, it is
  // widened into a string made at its length, with no trim after. One
  // string returned on every path, so it is made in place.
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  if (IsAscii(s, n)) {
    out.resize(n);
    WidenAscii(s, n, out.data());
  } else {
    AppendUtf8ToUtf16(utf8, out);
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  AppendUtf16ToUtf8(utf16, out);
  return out;
}

}  // namespace Quillon::Platform
