#pragma once
// Percent-decoding of URI text, shared by the frame's document URIs and the
// URI parser.
#include <string>
#include <string_view>

namespace Quillon::Platform {

// Decodes %XX escapes read as UTF-8 bytes. An escape that does not start a
// well-formed UTF-8 sequence, and %00, stay as they are: a decoded text must
// never hold a NUL or half a character that the escapes did not spell.
std::u16string PercentDecode(std::u16string_view text);

// Whether text[i] starts a %XX escape.
bool IsPercentEscapeAt(std::u16string_view text, size_t i);

}  // namespace Quillon::Platform
