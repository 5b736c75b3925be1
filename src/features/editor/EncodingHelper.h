#pragma once
// The text of a file read from disk. A file named "from.<charset>.php" says
// its own character set (test suites keep such files); every other file goes
// to the model's detector: byte-order mark, then strict UTF-8, then UTF-8
// with replacement characters.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/TextEncoding.h"

namespace Quillon::PHP::Editor {

class EncodingHelper {
 public:
  EncodingHelper() = delete;
  // The encoding used for bytes[offset, offset + count) and, in `text`, the
  // decoded characters. Never fails on the file name.
  static Platform::TextEncoding DetectEncoding(std::u16string_view path, std::span<const uint8_t> bytes, size_t offset,
                                               size_t count, std::u16string& text);
};

}  // namespace Quillon::PHP::Editor
