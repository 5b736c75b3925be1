/*
 * Works out the encoding of a byte range in steps that share one interface. EncodingDetector runs
 * the mark step, then the strict UTF-8 step, then the caller's default, and stops at the first
 * that answers. The optional text argument carries the result between them: a step that had to
 * decode leaves its text there, and EncodingDetector decodes only when it is still unset. The
 * detectors hold no state, so one shared instance of each serves every caller.
 */
#include "model/config/EncodingDetector.h"
#include "platform/NoDestructor.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::Utils::FileSystem {

namespace {

std::span<const uint8_t> Range(std::span<const uint8_t> bytes, size_t offset, size_t count) {
  // This test has to come first, because the subtraction below would wrap around for an offset
  // past the end. Comparing with the remainder also avoids an overflow of offset + count: with 10
  // bytes and offset 4, a count of 7 exceeds the remaining 6 and throws.
  if (offset > bytes.size()) throw Platform::ArgumentOutOfRangeException("offset");
  if (count > bytes.size() - offset) throw Platform::ArgumentOutOfRangeException("count");
  return bytes.subspan(offset, count);
}

bool StartsWith(std::span<const uint8_t> range, std::span<const uint8_t> prefix) {
  // The size test guards std::equal, which reads as many bytes from the range as the prefix has.
  // An empty prefix matches every range.
  return range.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), range.begin());
}

// Zero-width no-break space (a byte-order mark decoded as text) and zero-width
// space: invisible, yet they would make "<?php" not start the file.
bool IsStrippedAtStart(char16_t c) { return c == 0xFEFF || c == 0x200B; }

}  // namespace

const EncodingDetectorByPreamble& EncodingDetectorByPreamble::Instance() {
  static const Platform::NoDestructor<EncodingDetectorByPreamble> instance;
  return instance.Get();
}

std::optional<TextEncoding> EncodingDetectorByPreamble::GetTextEncoding(
    std::span<const uint8_t> bytes, size_t offset, size_t count, std::optional<std::u16string>& text,
    const std::optional<TextEncoding>& defaultEncoding) const {
  auto range = Range(bytes, offset, count);
  text.reset();
  // UTF-32 LE before UTF-16 LE: its mark begins with the other's.
  for (const TextEncoding* candidate : {&TextEncoding::Utf8(), &TextEncoding::Utf32LE(), &TextEncoding::Utf16LE(),
                                        &TextEncoding::Utf16BE()})
    if (StartsWith(range, candidate->Preamble())) return *candidate;
  // Four bytes are enough: a range that holds nothing but 00 00 FE FF is still recognized.
  if (range.size() > 3 && StartsWith(range, TextEncoding::Utf32BE().Preamble())) return TextEncoding::Utf32BE();
  return defaultEncoding;
}

const Utf8Detector& Utf8Detector::Instance() {
  static const Platform::NoDestructor<Utf8Detector> instance;
  return instance.Get();
}

std::optional<TextEncoding> Utf8Detector::GetTextEncoding(std::span<const uint8_t> bytes, size_t offset, size_t count,
                                                          std::optional<std::u16string>& text,
                                                          const std::optional<TextEncoding>& defaultEncoding) const {
  auto range = Range(bytes, offset, count);
  std::u16string decoded;
  if (!Platform::TryUtf8ToUtf16Strict(std::string_view(reinterpret_cast<const char*>(range.data()), range.size()), decoded)) {
    text.reset();
    return defaultEncoding;
  }
  text = std::move(decoded);
  return TextEncoding::Utf8();
}

const EncodingDetector& EncodingDetector::Instance() {
  static const Platform::NoDestructor<EncodingDetector> instance;
  return instance.Get();
}

std::optional<TextEncoding> EncodingDetector::GetTextEncoding(std::span<const uint8_t> bytes, size_t offset,
                                                              size_t count, std::optional<std::u16string>& text,
                                                              const std::optional<TextEncoding>& defaultEncoding) const {
  auto range = Range(bytes, offset, count);
  text.reset();
  if (bytes.empty()) {
    text = std::u16string();
    return TextEncoding::Utf8();
  }
  // No default is passed to the two steps, so an empty answer means that the step recognized
  // nothing and the next one may try.
  std::optional<TextEncoding> encoding =
      EncodingDetectorByPreamble::Instance().GetTextEncoding(bytes, offset, count, text, std::nullopt);
  if (!encoding) encoding = Utf8Detector::Instance().GetTextEncoding(bytes, offset, count, text, std::nullopt);
  // A default of UTF-8 is skipped, because the strict UTF-8 step has just failed on the same
  // bytes.
  if (!encoding && defaultEncoding && defaultEncoding->CodePage() != TextEncoding::Utf8CodePage) {
    try {
      text = defaultEncoding->DecodeStrict(range);
      encoding = defaultEncoding;
    } catch (const std::exception&) {
      text.reset();
    }
  }
  if (!encoding) encoding = TextEncoding::Utf8();
  // Still unset when a mark decided, since that step does not decode, or when every step failed
  // and UTF-8 was assumed.
  if (!text) text = encoding->Decode(range);
  // Counts the whole run before erasing once: U+FEFF, U+200B, "<?php" gives 2, and the text then
  // starts with "<". The same characters further inside the text stay.
  size_t strip = 0;
  while (strip < text->size() && IsStrippedAtStart((*text)[strip])) ++strip;
  text->erase(0, strip);
  return encoding;
}

TextEncoding EncodingDetector::Detect(std::span<const uint8_t> bytes, std::u16string& text,
                                      const std::optional<TextEncoding>& defaultEncoding) const {
  std::optional<std::u16string> decoded;
  auto encoding = GetTextEncoding(bytes, 0, bytes.size(), decoded, defaultEncoding);
  // Both optionals can be dereferenced because GetTextEncoding sets an encoding and a text on each
  // path that returns.
  text = std::move(*decoded);
  return *encoding;
}

}  // namespace Quillon::Utils::FileSystem
