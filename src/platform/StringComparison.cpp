#include "platform/StringComparison.h"

#include <unicode/uchar.h>

#include <cstdint>

namespace Quillon::Platform {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

inline uint64_t Mix(uint64_t hash, uint32_t unit) {
  hash ^= unit;
  return hash * kFnvPrime;
}

inline char32_t Upper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

// Walks UTF-16 text code point by code point; an unpaired surrogate is one
// code point of its own.
struct Utf16Cursor {
  std::u16string_view text;
  size_t i = 0;
  bool Done() const { return i >= text.size(); }
  char32_t Next() {
    char16_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return c;
  }
};

// Invalid bytes are given values above the code point range, so they equal
// only themselves.
constexpr char32_t kInvalidByteBase = 0x110000;

struct Utf8Cursor {
  std::string_view text;
  size_t i = 0;
  bool Done() const { return i >= text.size(); }
  char32_t Next() {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      return c;
    }
    int length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (length == 0 || i + length > text.size()) {
      ++i;
      return kInvalidByteBase + c;
    }
    char32_t cp = c & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      unsigned char t = byte(i + k);
      if ((t & 0xC0) != 0x80) {
        ++i;
        return kInvalidByteBase + c;
      }
      cp = (cp << 6) | (t & 0x3F);
    }
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      ++i;
      return kInvalidByteBase + c;
    }
    i += length;
    return cp;
  }
};

// The order of UTF-16 code units: supplementary code points (high surrogate
// first) sort below U+E000..U+FFFF.
inline uint32_t Utf16Order(char32_t c) {
  if (c >= 0x10000 && c <= 0x10FFFF) return 0xD800 + ((c - 0x10000) >> 10);
  return c;
}

template <class Cursor, class View>
int CompareMapped(View a, View b) {
  Cursor x{a}, y{b};
  while (!x.Done() && !y.Done()) {
    char32_t cx = Upper(x.Next()), cy = Upper(y.Next());
    if (cx == cy) continue;
    uint32_t ox = Utf16Order(cx), oy = Utf16Order(cy);
    if (ox != oy) return ox < oy ? -1 : 1;
    return cx < cy ? -1 : 1;  // same high surrogate: the low one decides
  }
  if (x.Done() && y.Done()) return 0;
  return x.Done() ? -1 : 1;
}

template <class Cursor, class View>
bool EqualsMapped(View a, View b) {
  Cursor x{a}, y{b};
  while (!x.Done() && !y.Done())
    if (Upper(x.Next()) != Upper(y.Next())) return false;
  return x.Done() && y.Done();
}

template <class Cursor, class View>
size_t HashMapped(View text) {
  Cursor c{text};
  uint64_t hash = kFnvOffset;
  while (!c.Done()) hash = Mix(hash, static_cast<uint32_t>(Upper(c.Next())));
  return static_cast<size_t>(hash);
}

}  // namespace

int Ordinal::Compare(std::u16string_view a, std::u16string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

size_t Ordinal::Hash(std::u16string_view text) {
  uint64_t hash = kFnvOffset;
  for (char16_t c : text) hash = Mix(hash, c);
  return static_cast<size_t>(hash);
}

size_t Ordinal::Hash(std::string_view text) {
  uint64_t hash = kFnvOffset;
  for (char c : text) hash = Mix(hash, static_cast<unsigned char>(c));
  return static_cast<size_t>(hash);
}

char32_t OrdinalIgnoreCase::ToUpper(char32_t c) { return Upper(c); }

std::u16string OrdinalIgnoreCase::ToUpper(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  Utf16Cursor c{text};
  while (!c.Done()) {
    char32_t u = Upper(c.Next());
    if (u >= 0x10000) {
      result.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(u));
    }
  }
  return result;
}

int OrdinalIgnoreCase::Compare(std::u16string_view a, std::u16string_view b) {
  return CompareMapped<Utf16Cursor>(a, b);
}

bool OrdinalIgnoreCase::Equals(std::u16string_view a, std::u16string_view b) {
  // ASCII characters, each a code point of its own, are compared and folded
  // here; from the first other character on, the rest of both texts goes to
  // the general walk (the texts up to there have equal lengths, so both rests
  // start on a code point).
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  for (; i < n; ++i) {
    const char16_t x = a[i], y = b[i];
    if ((x | y) >= 0x80) break;
    if (x == y) continue;
    // Two ASCII characters equal ignoring case: one letter in both cases.
    const char16_t lower = x | 0x20;
    if ((x ^ y) != 0x20 || lower < u'a' || lower > u'z') return false;
  }
  if (i == n) return a.size() == b.size();
  return EqualsMapped<Utf16Cursor>(a.substr(i), b.substr(i));
}

size_t OrdinalIgnoreCase::Hash(std::u16string_view text) {
  // The ASCII head is folded here, the rest by the general walk, in the same
  // code point order: the same hash as one walk over the whole text.
  uint64_t hash = kFnvOffset;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0x80) break;
    hash = Mix(hash, c >= u'a' && c <= u'z' ? c - 32u : c);
  }
  for (Utf16Cursor rest{text, i}; !rest.Done();) hash = Mix(hash, static_cast<uint32_t>(Upper(rest.Next())));
  return static_cast<size_t>(hash);
}

bool OrdinalIgnoreCase::StartsWith(std::u16string_view text, std::u16string_view prefix) {
  // Simple mappings keep BMP characters in the BMP, so lengths agree.
  return text.size() >= prefix.size() && Equals(text.substr(0, prefix.size()), prefix);
}

bool OrdinalIgnoreCase::EndsWith(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() && Equals(text.substr(text.size() - suffix.size()), suffix);
}

int OrdinalIgnoreCase::Compare(std::string_view a, std::string_view b) { return CompareMapped<Utf8Cursor>(a, b); }

bool OrdinalIgnoreCase::Equals(std::string_view a, std::string_view b) { return EqualsMapped<Utf8Cursor>(a, b); }

size_t OrdinalIgnoreCase::Hash(std::string_view text) { return HashMapped<Utf8Cursor>(text); }

}  // namespace Quillon::Platform
