#pragma once
// UTF-8 <-> UTF-16 conversion at the edges of the program (files, the wire,
// data files). Malformed input never throws: invalid UTF-8 sequences and
// unpaired surrogates become U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>

namespace Quillon::Platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Strict: false on the first ill-formed sequence (a bad byte, a truncated
// sequence, an overlong form, a surrogate, a value past U+10FFFF); `out`
// then holds what decoded before it.
bool TryUtf8ToUtf16Strict(std::string_view utf8, std::u16string& out);

// Appends to an existing buffer, avoiding a temporary on hot paths.
void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out);
void AppendUtf16ToUtf8(std::u16string_view utf16, std::string& out);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendCodePointUtf8(uint32_t codePoint, std::string& out);
// The same as UTF-16: one unit, or a surrogate pair above U+FFFF.
void AppendCodePointUtf16(uint32_t codePoint, std::u16string& out);

// ASCII-only convenience: widens each byte (for literals and known-ASCII text).
inline std::u16string Ascii(std::string_view ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace Quillon::Platform
