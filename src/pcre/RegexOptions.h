#pragma once
// The option flags of a pattern. The first group may be given by a caller;
// the PCRE group is set only by the pattern's own modifiers and leading
// settings, and several of its members share a value with the first group.
#include <cstdint>

namespace Quillon::Library::RegularExpressions {

namespace RegexOptions {
constexpr int32_t None = 0;
constexpr int32_t IgnoreCase = 1;
constexpr int32_t Multiline = 2;
constexpr int32_t ExplicitCapture = 4;
constexpr int32_t Compiled = 8;
constexpr int32_t Singleline = 16;
constexpr int32_t IgnorePatternWhitespace = 32;
constexpr int32_t RightToLeft = 64;
constexpr int32_t ECMAScript = 256;
constexpr int32_t CultureInvariant = 512;

constexpr int32_t PCRE_CASELESS = IgnoreCase;
constexpr int32_t PCRE_MULTILINE = Multiline;
constexpr int32_t PCRE2_NO_AUTO_CAPTURE = ExplicitCapture;
constexpr int32_t PCRE_DOTALL = Singleline;
constexpr int32_t PCRE_EXTENDED = IgnorePatternWhitespace;
constexpr int32_t PCRE_ANCHORED = 1024;
constexpr int32_t PCRE_DOLLAR_ENDONLY = 2048;
constexpr int32_t PCRE_UNGREEDY = 4096;
constexpr int32_t PCRE_UTF8 = 8192;
constexpr int32_t PCRE_EXTRA = 16384;
constexpr int32_t PCRE_S = 32768;
constexpr int32_t PCRE2_DUPNAMES = 65536;

// The newline convention, a 3-bit field at bit 20.
constexpr int32_t PCRE_NEWLINE_CR = 0x100000;
constexpr int32_t PCRE_NEWLINE_LF = 0x200000;
constexpr int32_t PCRE_NEWLINE_CRLF = 0x300000;
constexpr int32_t PCRE_NEWLINE_ANY = 0x400000;
constexpr int32_t PCRE_NEWLINE_ANYCRLF = 0x500000;
constexpr int32_t NewlineMask = 0x700000;
constexpr int NewlineShift = 20;

// What \R covers, a 2-bit field at bit 23.
constexpr int32_t PCRE_BSR_ANYCRLF = 0x800000;
constexpr int32_t PCRE_BSR_UNICODE = 0x1000000;
constexpr int32_t BsrMask = 0x1800000;
}  // namespace RegexOptions

}  // namespace Quillon::Library::RegularExpressions
