#pragma once
// Entries of the parser's diagnostic catalogue: a message key, a numeric id and
// a severity. The neutral (English) message stays beside the entry until the
// localized tables exist.
#include <cstdint>
#include <string_view>

namespace Quillon::PHP::Errors {

struct ErrorInfo {
  std::string_view ResourceKey;
  int32_t Id = 0;
  int32_t Severity = 0;
  std::u16string_view Message;  // neutral text with {0}-style placeholders

  constexpr bool operator==(const ErrorInfo& other) const { return Id == other.Id && ResourceKey == other.ResourceKey; }
};

struct Warnings {
  static constexpr ErrorInfo TooBigIntegerConversion{
      "too_big_int_conversion", 9, 0, u"The integer number {0} is too big, converting to double instead"};
  static constexpr ErrorInfo TooBigDouble{
      "too_big_double", 13, 0, u"The floating-point number {0} is too big, considered as infinity instead"};
};

struct Errors {
  static constexpr ErrorInfo InvalidCodePoint{
      "invalid_code_point", 1049, 2, u"Value '{0}' doesn't encode a valid Unicode character"};
};

struct FatalErrors {
  static constexpr ErrorInfo SyntaxError{"syntax_error", 2014, 3, u"Syntax error: {0}"};
};

}  // namespace Quillon::PHP::Errors
