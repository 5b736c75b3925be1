/*
 * Turns text into doubles and 64-bit integers and back with from_chars and to_chars, which ignore
 * the locale. The parsers trim blanks, take the sign off themselves and hand only the magnitude to
 * from_chars. UTF-16 input is first narrowed to ASCII and then takes the same path as the narrow
 * overloads. The Try functions report failure through their result, and the Parse functions turn
 * that into exceptions.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"

namespace Quillon::Platform {

namespace {

// Fixed ASCII set: unlike std::isspace it does not depend on the locale and is well defined for
// negative char values.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Narrows UTF-16 that is all ASCII; anything else cannot be a number.
bool Narrow(std::u16string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // On failure out is left full-sized but only partly filled, so callers use it only after true.
    if (text[i] >= 0x80) return false;
    out[i] = static_cast<char>(text[i]);
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool TryParseDouble(std::string_view text, double& value) {
  text = Trim(text);
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (EqualsAsciiIgnoreCase(body, "infinity")) {
    value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // Compares the whole text and not the body, so a signed "-nan" does not match here and then
  // fails the grammar for want of a digit.
  if (EqualsAsciiIgnoreCase(text, "nan")) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }

  // Check the grammar here so that from_chars sees only what we accept, and
  // find the decimal exponent of the first significant digit: it tells an
  // overflow from an underflow when the value is out of range.
  size_t i = 0;
  int64_t leadExponent = 0;  // of the first non-zero digit, before the exponent part
  bool seenNonZero = false, anyDigit = false;
  int64_t integerDigits = 0;
  while (i < body.size() && IsDigit(body[i])) {
    anyDigit = true;
    // Leading zeros do not count: "00250" gives three integer digits and so a leadExponent of 2.
    if (body[i] != '0' || seenNonZero) {
      if (!seenNonZero) seenNonZero = true;
      ++integerDigits;
    }
    ++i;
  }
  if (seenNonZero) leadExponent = integerDigits - 1;
  if (i < body.size() && body[i] == '.') {
    ++i;
    int64_t position = 0;
    while (i < body.size() && IsDigit(body[i])) {
      anyDigit = true;
      ++position;
      if (!seenNonZero && body[i] != '0') {
        seenNonZero = true;
        // Only the first non-zero digit sets this, and only if the integer part was all zeros:
        // "0.004" gives -3.
        leadExponent = -position;
      }
      ++i;
    }
  }
  // Rejects empty text, a lone sign and a lone point, and also words such as "inf" that from_chars
  // itself would accept.
  if (!anyDigit) return false;
  int64_t exponent = 0;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
      negativeExponent = body[i] == '-';
      ++i;
    }
    if (i >= body.size() || !IsDigit(body[i])) return false;
    while (i < body.size() && IsDigit(body[i])) {
      // Stops accumulating at a billion, so a long run of exponent digits cannot overflow the
      // int64; the remaining digits are still consumed.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != body.size()) return false;

  double parsed = 0;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), parsed, std::chars_format::general);
  // from_chars leaves parsed untouched here and does not say which end of the range was passed, so
  // the sign of the combined exponent decides. "1e400" gives 0 + 400 and becomes infinity;
  // "0.001e-400" gives -3 - 400 and becomes zero.
  if (error == std::errc::result_out_of_range) {
    bool overflow = seenNonZero && leadExponent + exponent >= 0;
    parsed = overflow ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return false;
  }
  // Negating after the parse keeps the sign of zero, so "-0" yields negative zero.
  value = negative ? -parsed : parsed;
  return true;
}

bool TryParseDouble(std::u16string_view text, double& value) {
  std::string narrow;
  return Narrow(text, narrow) && TryParseDouble(std::string_view(narrow), value);
}

double ParseDouble(std::string_view text) {
  double value = 0;
  if (!TryParseDouble(text, value)) throw FormatException("The input string '" + std::string(text) + "' was not in a correct format.");
  return value;
}

double ParseDouble(std::u16string_view text) {
  double value = 0;
  if (!TryParseDouble(text, value)) throw FormatException("The input string was not in a correct format.");
  return value;
}

NumberParseStatus TryParseInt64(std::string_view text, int64_t& value, int base) {
  // A bad base is a caller's mistake and throws, even from this Try function.
  if (base != 2 && base != 8 && base != 10 && base != 16) throw ArgumentOutOfRangeException("base");
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return NumberParseStatus::Invalid;
  // from_chars takes no sign of its own here: parse the magnitude unsigned
  // and place the sign ourselves, so that the most negative value fits.
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Trailing junk or no digit at all; from_chars consumes every digit even
  // when they overflow, so this is invalid text either way.
  if (end != text.data() + text.size()) return NumberParseStatus::Invalid;
  // This catches magnitudes beyond uint64; those that fit there but not in int64 are caught by the
  // range checks below.
  if (error == std::errc::result_out_of_range) return NumberParseStatus::Overflow;
  if (error != std::errc()) return NumberParseStatus::Invalid;
  constexpr uint64_t maxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    if (magnitude > maxPositive + 1) return NumberParseStatus::Overflow;
    // The magnitude 9223372036854775808 has no positive int64 counterpart to negate, so the
    // minimum is picked directly.
    value = magnitude == maxPositive + 1 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
  } else {
    if (magnitude > maxPositive) return NumberParseStatus::Overflow;
    value = static_cast<int64_t>(magnitude);
  }
  return NumberParseStatus::Ok;
}

NumberParseStatus TryParseInt64(std::u16string_view text, int64_t& value, int base) {
  std::string narrow;
  // Non-ASCII text is Invalid and not Overflow, so a caller does not retry it as a large number.
  if (!Narrow(text, narrow)) return NumberParseStatus::Invalid;
  return TryParseInt64(std::string_view(narrow), value, base);
}

int64_t ParseInt64(std::string_view text, int base) {
  int64_t value = 0;
  switch (TryParseInt64(text, value, base)) {
    case NumberParseStatus::Ok: return value;
    case NumberParseStatus::Overflow: throw OverflowException("Value was either too large or too small for an Int64.");
    default: throw FormatException("The input string '" + std::string(text) + "' was not in a correct format.");
  }
}

std::string FormatDouble(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buffer[32];
  // The shortest form needs at most 24 characters, as in "-2.2250738585072014e-308", so the buffer
  // suffices. to_chars writes no terminator; the length comes from end.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, end);
}

std::string FormatInt64(int64_t value) {
  // The longest value, the int64 minimum, takes 20 characters with its sign.
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, end);
}

}  // namespace Quillon::Platform
