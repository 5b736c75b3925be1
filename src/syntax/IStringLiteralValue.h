#pragma once
// The decoded value of a string literal that needed escape processing.
#include <string>
#include <string_view>

namespace Quillon::PHP::Syntax {

class IStringLiteralValue {
 public:
  virtual ~IStringLiteralValue() = default;
  // True when the value holds raw bytes (octal or hexadecimal escapes of 128..255).
  virtual bool Contains8bitText() const = 0;
  // The value as text; byte runs are decoded with the literal's encoding.
  virtual std::u16string ToString() const = 0;
  // The value's text without a copy, when the value holds it as one run of
  // characters (no raw bytes); false when the text has to be made (ToString).
  virtual bool TextView(std::u16string_view& text) const {
    (void)text;
    return false;
  }
  // The value as PHP's byte string: characters as UTF-8, raw bytes unchanged.
  virtual std::string ToBytes() const = 0;
};

}  // namespace Quillon::PHP::Syntax
