#pragma once
// Turns the bytes of a source file into text: a byte-order mark decides
// first, then bytes that are valid UTF-8 are taken as UTF-8, then the
// caller's default encoding is tried strictly, and what is left is decoded as
// UTF-8 with replacement characters. Invisible characters that editors leave
// at the start of a file (byte-order marks, zero-width spaces) are removed
// from the text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/TextEncoding.h"

namespace Quillon::Utils::FileSystem {

using Platform::TextEncoding;

class IEncodingDetector {
 public:
  virtual ~IEncodingDetector() = default;
  // The encoding of bytes[offset, offset + count), with the decoded text when
  // the detector decoded it. An offset and count past the bytes throw
  // ArgumentOutOfRangeException.
  virtual std::optional<TextEncoding> GetTextEncoding(std::span<const uint8_t> bytes, size_t offset, size_t count,
                                                      std::optional<std::u16string>& text,
                                                      const std::optional<TextEncoding>& defaultEncoding) const = 0;
};

// The byte-order-mark step: UTF-8, UTF-32 LE, UTF-16 LE, UTF-16 BE, then
// 00 00 FE FF (UTF-32 BE) in a range longer than the mark. Decodes nothing;
// without a mark it answers the default.
class EncodingDetectorByPreamble final : public IEncodingDetector {
 public:
  static const EncodingDetectorByPreamble& Instance();
  std::optional<TextEncoding> GetTextEncoding(std::span<const uint8_t> bytes, size_t offset, size_t count,
                                              std::optional<std::u16string>& text,
                                              const std::optional<TextEncoding>& defaultEncoding) const override;
};

// The strict UTF-8 step: UTF-8 with the text when every byte decodes,
// otherwise no text and the default.
class Utf8Detector final : public IEncodingDetector {
 public:
  static const Utf8Detector& Instance();
  std::optional<TextEncoding> GetTextEncoding(std::span<const uint8_t> bytes, size_t offset, size_t count,
                                              std::optional<std::u16string>& text,
                                              const std::optional<TextEncoding>& defaultEncoding) const override;
};

// The whole detection; always answers an encoding and a text.
class EncodingDetector final : public IEncodingDetector {
 public:
  static const EncodingDetector& Instance();
  std::optional<TextEncoding> GetTextEncoding(std::span<const uint8_t> bytes, size_t offset, size_t count,
                                              std::optional<std::u16string>& text,
                                              const std::optional<TextEncoding>& defaultEncoding) const override;

  // The whole range, for callers that hold exactly the file's bytes.
  TextEncoding Detect(std::span<const uint8_t> bytes, std::u16string& text,
                      const std::optional<TextEncoding>& defaultEncoding = std::nullopt) const;
};

}  // namespace Quillon::Utils::FileSystem
