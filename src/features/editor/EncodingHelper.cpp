/*
 * Picks the encoding of a file's bytes and decodes them in one call. A base name of the form
 * "from.<charset>.php" is tried first: the charset is mapped to a code page and the requested
 * bytes are decoded with it. When the name has no such form, its charset is unknown, the range
 * does not fit or decoding throws, the shared detector decides instead, with UTF-8 as the last
 * resort.
 */
#include "features/editor/EncodingHelper.h"

#include <optional>

#include "model/config/EncodingDetector.h"
#include "platform/Numbers.h"

namespace Quillon::PHP::Editor {

namespace {

using Platform::TextEncoding;

constexpr int UsAsciiCodePage = 20127;

// Spaces and tabs around the number and one leading plus sign are dropped before parsing. Empty
// text, a failed parse and a value outside the 32-bit range all give none.
std::optional<int> ParseNumber(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == u'+') text.remove_prefix(1);
  int64_t value = 0;
  if (text.empty() || Platform::TryParseInt64(text, value) != Platform::NumberParseStatus::Ok) return std::nullopt;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

bool StartsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The encoding a "from.<charset>.php" name gives, or none.
std::optional<TextEncoding> FromCharsetName(std::u16string_view name) {
  // These exact names must be tested before the general "cp" branch, which would otherwise look up
  // their numbers as code pages.
  if (name == u"cp932" || name == u"cp936" || name == u"cp949" || name == u"cp950")
    return TextEncoding::FromCodePage(UsAsciiCodePage);
  if (StartsWith(name, u"cp"))
    if (auto n = ParseNumber(name.substr(2))) {
      // The number itself is tried first, then the number plus 20000: "cp1251" asks for 1251, and
      // for 21251 only if 1251 is not available.
      if (auto encoding = TextEncoding::FromCodePage(*n)) return encoding;
      return TextEncoding::FromCodePage(*n + 20000);
    }
  // Big5 text decoded as UTF-16 would be noise; its own code page reads it.
  if (name == u"big5") return TextEncoding::FromCodePage(950);
  if (StartsWith(name, u"windows-"))
    if (auto n = ParseNumber(name.substr(8))) return TextEncoding::FromCodePage(*n);
  if (name == u"us-ascii") return TextEncoding::FromCodePage(UsAsciiCodePage);
  if (name == u"koi8-r") return TextEncoding::FromCodePage(20866);
  if (name == u"koi8-u") return TextEncoding::FromCodePage(21866);
  if (StartsWith(name, u"iso-8859-"))
    if (auto n = ParseNumber(name.substr(9))) {
      // "iso-8859-5" gives 28590 + 5 = 28595; a part number without a code page falls back to
      // 28592.
      if (auto encoding = TextEncoding::FromCodePage(28590 + *n)) return encoding;
      return TextEncoding::FromCodePage(28592);
    }
  return std::nullopt;
}

}  // namespace

TextEncoding EncodingHelper::DetectEncoding(std::u16string_view path, std::span<const uint8_t> bytes, size_t offset,
                                            size_t count, std::u16string& text) {
  size_t slash = path.find_last_of(u"/\\");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  constexpr std::u16string_view prefix = u"from.";
  constexpr std::u16string_view suffix = u".php";
  // The strict comparison keeps the charset from being empty: "from..php" has nine characters,
  // exactly prefix plus suffix, and goes to the detector.
  if (name.size() > prefix.size() + suffix.size() && StartsWith(name, prefix) &&
      name.substr(name.size() - suffix.size()) == suffix) {
    try {
      if (auto encoding = FromCharsetName(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()))) {
        // Subtracting the offset from the size, once it is known to fit, avoids the overflow that
        // offset + count could have.
        if (offset <= bytes.size() && count <= bytes.size() - offset) {
          text = encoding->Decode(bytes.subspan(offset, count));
          return *encoding;
        }
      }
    } catch (...) {
      // The name only suggests; the detector decides.
    }
  }
  std::optional<std::u16string> decoded;
  auto encoding = Utils::FileSystem::EncodingDetector::Instance().GetTextEncoding(bytes, offset, count, decoded,
                                                                                  TextEncoding::Utf8());
  // The detector may leave the decoded text unset; the caller then gets an empty string, not what
  // `text` held before.
  text = decoded ? std::move(*decoded) : std::u16string();
  return encoding ? *encoding : TextEncoding::Utf8();
}

}  // namespace Quillon::PHP::Editor
