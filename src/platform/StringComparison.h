#pragma once
// Ordinal comparison of text, and ordinal comparison ignoring case.
//
// Ordinal compares UTF-16 code units. OrdinalIgnoreCase first maps every code
// point to its simple uppercase form (ICU's u_toupper: the one-to-one mapping
// of the Unicode character database, so "ß" stays "ß" and no text changes
// length) and then compares ordinally; surrogate pairs are mapped as one code
// point, unpaired surrogates stay as they are. Uppercase rather than case
// folding is chosen so that names compare the way an invariant upper-casing
// of both sides would; the two differ only for a handful of letters
// (e.g. "ſ" and "s" are equal here, as under folding, while "ς" and "σ"
// both map to "Σ").
//
// UTF-8 overloads (std::string_view) decode first; an invalid byte compares
// as itself, distinct from every character. The functors are transparent, so
// unordered containers keyed by std::u16string can be searched with views.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Quillon::Platform {

struct Ordinal {
  static int Compare(std::u16string_view a, std::u16string_view b);
  static bool Equals(std::u16string_view a, std::u16string_view b) { return a == b; }
  static size_t Hash(std::u16string_view text);
  static size_t Hash(std::string_view text);
};

struct OrdinalIgnoreCase {
  // The simple uppercase mapping of one code point.
  static char32_t ToUpper(char32_t c);
  static std::u16string ToUpper(std::u16string_view text);

  static int Compare(std::u16string_view a, std::u16string_view b);
  static bool Equals(std::u16string_view a, std::u16string_view b);
  static size_t Hash(std::u16string_view text);
  static bool StartsWith(std::u16string_view text, std::u16string_view prefix);
  static bool EndsWith(std::u16string_view text, std::u16string_view suffix);

  static int Compare(std::string_view a, std::string_view b);
  static bool Equals(std::string_view a, std::string_view b);
  static size_t Hash(std::string_view text);
};

struct OrdinalHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const { return Ordinal::Hash(text); }
  size_t operator()(std::string_view text) const { return Ordinal::Hash(text); }
};

struct OrdinalIgnoreCaseHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view text) const { return OrdinalIgnoreCase::Hash(text); }
  size_t operator()(std::string_view text) const { return OrdinalIgnoreCase::Hash(text); }
};

struct OrdinalIgnoreCaseEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return OrdinalIgnoreCase::Equals(a, b); }
  bool operator()(std::string_view a, std::string_view b) const { return OrdinalIgnoreCase::Equals(a, b); }
};

struct OrdinalIgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return OrdinalIgnoreCase::Compare(a, b) < 0; }
  bool operator()(std::string_view a, std::string_view b) const { return OrdinalIgnoreCase::Compare(a, b) < 0; }
};

}  // namespace Quillon::Platform

namespace Quillon::Platform {

// The comparison a caller picks for texts it hands over (path segments,
// dictionary keys): exact code units, or ignoring case as above.
enum class StringComparison : int32_t { Ordinal = 0, OrdinalIgnoreCase = 1 };

inline bool Equals(std::u16string_view a, std::u16string_view b, StringComparison comparison) {
  return comparison == StringComparison::Ordinal ? a == b : OrdinalIgnoreCase::Equals(a, b);
}

}  // namespace Quillon::Platform
