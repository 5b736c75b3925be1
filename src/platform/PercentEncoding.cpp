/*
 * Decodes percent escapes in UTF-16 text, reading consecutive escapes as the bytes of one UTF-8
 * sequence. Whatever does not form a valid sequence stays in the output as written, so decoding
 * cannot fail.
 */
#include "platform/PercentEncoding.h"

namespace Quillon::Platform {

namespace {

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendCodePoint(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

}  // namespace

bool IsPercentEscapeAt(std::u16string_view s, size_t i) {
  return i + 2 < s.size() && s[i] == u'%' && Hex(s[i + 1]) >= 0 && Hex(s[i + 2]) >= 0;
}

std::u16string PercentDecode(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (!IsPercentEscapeAt(s, i)) {
      out.push_back(s[i++]);
      continue;
    }
    unsigned b0 = static_cast<unsigned>(Hex(s[i + 1]) * 16 + Hex(s[i + 2]));
    int extra = 0;
    char32_t cp = 0, min = 0;
    // The lead byte sets the sequence length and the smallest code point allowed for it. "%00",
    // stray continuation bytes and invalid leads stay as text.
    if (b0 >= 0x01 && b0 < 0x80) { cp = b0; }
    else if (b0 >= 0xC2 && b0 <= 0xDF) { cp = b0 & 0x1F; extra = 1; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { cp = b0 & 0x0F; extra = 2; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { cp = b0 & 0x07; extra = 3; min = 0x10000; }
    else { out.push_back(s[i++]); continue; }
    bool ok = true;
    for (int k = 1; k <= extra && ok; ++k) {
      size_t at = i + 3 * static_cast<size_t>(k);
      if (!IsPercentEscapeAt(s, at)) { ok = false; break; }
      unsigned b = static_cast<unsigned>(Hex(s[at + 1]) * 16 + Hex(s[at + 2]));
      if ((b & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past U+10FFFF; "%E0%80%80" decodes to 0, below
    // its minimum of 0x800.
    if (ok && extra > 0 && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    // Emits only the percent sign and rescans from the next character, so a later valid escape
    // still decodes: "%E2%41" becomes "%E2A".
    if (!ok) { out.push_back(s[i++]); continue; }
    AppendCodePoint(out, cp);
    i += 3 * static_cast<size_t>(extra + 1);
  }
  return out;
}

}  // namespace Quillon::Platform
