#pragma once
// A PHP-style PCRE pattern (delimiters and trailing modifiers included),
// checked the way PHP's preg functions check it before they match: the
// delimiters and modifiers are split off as PHP does, and the pattern between
// them is read with the syntax of PHP's regular-expression engine. Nothing is
// ever matched; constructing a `Regex` is the check.
//
// A pattern is read once, left to right, with a bounded group stack (the
// engine's own nesting limit), so hostile input costs linear time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace Quillon::Library::RegularExpressions {

// A pattern that PHP would refuse. The position is a zero-based byte index
// into the whole pattern string as the caller passed it (leading blanks and
// the opening delimiter count); only the empty pattern has none.
class RegexParseException : public Platform::ArgumentException {
 public:
  explicit RegexParseException(std::string message);
  RegexParseException(int32_t position, std::string message);
  const std::optional<int32_t>& Position() const noexcept { return position_; }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
  std::optional<int32_t> position_;
};

class Regex {
 public:
  // Throws RegexParseException when PHP would refuse the pattern.
  explicit Regex(std::string_view pattern);

  const std::string& Pattern() const noexcept { return pattern_; }
  // The number of capture groups (after any branch resets).
  int32_t CaptureCount() const noexcept { return captureCount_; }

 private:
  std::string pattern_;
  int32_t captureCount_ = 0;
};

}  // namespace Quillon::Library::RegularExpressions
