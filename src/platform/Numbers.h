#pragma once
// Culture-invariant number parsing and formatting: '.' is the decimal point,
// there are no group separators, and the result never depends on a locale.
#include <cstdint>
#include <string>
#include <string_view>

namespace Quillon::Platform {

enum class NumberParseStatus { Ok, Invalid, Overflow };

// Parses [ws][+|-](digits[.digits]|.digits)[(e|E)[+|-]digits][ws], or
// "Infinity", "-Infinity", "NaN" (any letter case). A value beyond the
// double range is ±infinity and one too small for it is ±0; both are
// successes, as for any other valid number.
bool TryParseDouble(std::string_view text, double& value);
bool TryParseDouble(std::u16string_view text, double& value);
// As TryParseDouble; FormatException for invalid text.
double ParseDouble(std::string_view text);
double ParseDouble(std::u16string_view text);

// Parses [ws][+|-]digits[ws] in base 2, 8, 10 or 16 (digits only, no prefix).
// Overflow is told apart from invalid text, so that callers can fall back to
// a double for an integer that is too large; value is left unchanged unless Ok.
NumberParseStatus TryParseInt64(std::string_view text, int64_t& value, int base = 10);
NumberParseStatus TryParseInt64(std::u16string_view text, int64_t& value, int base = 10);
// As TryParseInt64; FormatException or OverflowException.
int64_t ParseInt64(std::string_view text, int base = 10);

// The shortest text that parses back to exactly the same double ("0.1",
// "1e+20", "-0"); "Infinity", "-Infinity" and "NaN" for the special values.
std::string FormatDouble(double value);
std::string FormatInt64(int64_t value);

}  // namespace Quillon::Platform
