#pragma once
// Text encodings by code-page number: UTF-8 (our own decoder, strict or
// replacing), UTF-16 and UTF-32 in both byte orders and the legacy code pages
// through ICU's converters. Decoding gives UTF-16 text, as the documents hold
// it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace Quillon::Platform {

// Bytes that a strict decoder cannot turn into text.
class DecoderFallbackException : public std::runtime_error {
 public:
  explicit DecoderFallbackException(const std::string& message) : std::runtime_error(message) {}
};

class TextEncoding {
 public:
  static constexpr int Utf8CodePage = 65001;
  static constexpr int Utf16LECodePage = 1200;
  static constexpr int Utf16BECodePage = 1201;
  static constexpr int Utf32LECodePage = 12000;
  static constexpr int Utf32BECodePage = 12001;

  static const TextEncoding& Utf8();
  static const TextEncoding& Utf16LE();
  static const TextEncoding& Utf16BE();
  static const TextEncoding& Utf32LE();
  static const TextEncoding& Utf32BE();

  // The encoding of a code page (1252, 28591, 932, ...), or none when the
  // converters know no such code page.
  static std::optional<TextEncoding> FromCodePage(int codePage);

  int CodePage() const { return codePage_; }
  // The converter's name ("UTF-8", "windows-1252", ...).
  const std::string& Name() const { return name_; }
  // The byte-order mark; empty for encodings without one.
  std::span<const uint8_t> Preamble() const;

  // Replacing decode: bytes that do not decode become U+FFFD. A byte-order
  // mark at the start is decoded like any other character (U+FEFF).
  std::u16string Decode(std::span<const uint8_t> bytes) const;
  // Strict decode: throws DecoderFallbackException on the first invalid byte.
  std::u16string DecodeStrict(std::span<const uint8_t> bytes) const;

  bool operator==(const TextEncoding& other) const { return codePage_ == other.codePage_; }

 private:
  TextEncoding(int codePage, std::string name) : codePage_(codePage), name_(std::move(name)) {}
  std::u16string DecodeWith(std::span<const uint8_t> bytes, bool strict) const;

  int codePage_;
  std::string name_;
};

}  // namespace Quillon::Platform
