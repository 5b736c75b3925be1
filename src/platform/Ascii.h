#pragma once
// ASCII-only character classes and case folding. PHP's keywords, magic names,
// header fields and switches ignore case only over A-Z, so these never look at
// the rest of Unicode (StringComparison.h folds the full range).
#include <cstddef>
#include <string_view>

namespace Quillon::Platform {

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char16_t AsciiToLower(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}
constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Equal texts when A-Z and a-z count as the same; other code units compare as they are.
template <class TChar>
constexpr bool EqualsAsciiIgnoreCase(std::basic_string_view<TChar> a, std::basic_string_view<TChar> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  return true;
}
constexpr bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  return EqualsAsciiIgnoreCase<char>(a, b);
}
constexpr bool EqualsAsciiIgnoreCase(std::u16string_view a, std::u16string_view b) {
  return EqualsAsciiIgnoreCase<char16_t>(a, b);
}

// Whether `text` starts with `prefix`, ignoring ASCII case.
constexpr bool StartsWithAsciiIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsAsciiIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace Quillon::Platform
