#pragma once
// Small character and string-builder operations. A string builder is a
// std::u16string; temporary ones come from StringBuilderPool and go back
// through ReturnStringBuilder.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/ObjectPool.h"

namespace Quillon::PHP::Syntax {

class StringUtils {
 public:
  StringUtils() = delete;

  // CR, LF, U+2028 and U+2029 (not U+0085).
  static constexpr bool IsNewLineCharacter(char16_t c) {
    return c == u'\r' || c == u'\n' || c == u'\u2028' || c == u'\u2029';
  }
  // The last code unit, or -1 for the empty string.
  static int32_t LastCharacter(std::u16string_view text) { return text.empty() ? -1 : text.back(); }
  static int32_t CharsCount(std::u16string_view text, char16_t c);
  // Replaces `length` code units at `start` by `text`; a one-unit range
  // replaced by one unit is overwritten in place. Returns the builder.
  static std::u16string& Replace(std::u16string& builder, int32_t start, int32_t length, std::u16string_view text);
  // The builder's text; the builder goes back to StringBuilderPool. A null
  // builder is refused naming "sb".
  static std::u16string ReturnStringBuilder(std::unique_ptr<std::u16string> sb);
  static Utilities::ObjectPool<std::u16string>& StringBuilderPool();
};

}  // namespace Quillon::PHP::Syntax
