/*
 * Builds setting descriptors whose handlers convert a JSON value and pass the outcome to a typed
 * callback. The factories share one pattern: refuse an empty callback, wrap it in a lambda that
 * does the conversion, and leave the name check to the constructor. Values of an unexpected kind
 * become a default or no value, except that a number outside the 32-bit integers throws out of the
 * handler before the callback runs.
 */
#include "frame/OptionDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/Exceptions.h"

namespace Quillon::LanguageServer {

using Platform::JsonValue;
using Platform::JsonValueKind;

OptionDescriptor::OptionDescriptor(std::string name, OptionHandler handler)
    : Name(std::move(name)), Handler(std::move(handler)) {
  // The members are tested, not the parameters, which have already been moved from at this point.
  if (Name.empty()) throw Platform::ArgumentNullException("name");
  if (!Handler) throw Platform::ArgumentNullException("handler");
}

OptionDescriptor OptionDescriptor::Create(std::string name, std::function<void(bool)> callback, bool defaultValue) {
  // This has to be checked before wrapping: the lambda makes a non-empty handler, so the
  // constructor could not notice an empty callback. The other factories do the same.
  if (!callback) throw Platform::ArgumentNullException("handler");
  return OptionDescriptor(std::move(name), [callback = std::move(callback), defaultValue](const std::string&, const JsonValue& v) {
    // Only the JSON literals count as booleans. The string "true", the number 1 and null all give
    // defaultValue.
    callback(v.Kind() == JsonValueKind::True ? true : v.Kind() == JsonValueKind::False ? false : defaultValue);
  });
}

OptionDescriptor OptionDescriptor::CreateOptionalBool(std::string name, std::function<void(std::optional<bool>)> callback) {
  if (!callback) throw Platform::ArgumentNullException("handler");
  return OptionDescriptor(std::move(name), [callback = std::move(callback)](const std::string&, const JsonValue& v) {
    if (v.Kind() == JsonValueKind::True) {
      callback(true);
    } else if (v.Kind() == JsonValueKind::False) {
      callback(false);
    } else {
      callback(std::nullopt);
    }
  });
}

namespace {

// Optional white space, an optional sign and decimal digits, in the 32-bit range.
std::optional<std::int32_t> ParseInt32Text(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Length of the sign, 0 or 1, so that the digit check can start behind it.
  std::size_t signLength = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  // Refuses text without digits, such as "" or "-", and any character that is no digit after the
  // sign: "+-5" fails at index 1, "1.5" at the point.
  if (text.size() == signLength || text.find_first_not_of("0123456789", signLength) != std::string_view::npos)
    return std::nullopt;
  // strtoll needs a terminated string, which a string_view does not promise.
  std::string copy(text);
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  long long value = std::strtoll(copy.c_str(), nullptr, 10);
  // "2147483648" fits a long long but is one above INT32_MAX, so it gives no value; ERANGE covers
  // digits too many even for a long long.
  if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<std::int32_t> OptionDescriptor::ToOptionalInt(const JsonValue& v) {
  switch (v.Kind()) {
    case JsonValueKind::String: {
      std::string_view text = v.GetStringUtf8();
      if (auto number = ParseInt32Text(text)) return number;
      // Compared with the untrimmed text: " 42 " is read as 42, but " keep " gives no value.
      if (text == "keep") return -1;
      return std::nullopt;
    }
    case JsonValueKind::Number:
      if (auto number = v.TryGetInt32()) return number;
      // Numbers are stricter than strings: 3000000000 as a number throws, while "3000000000" as a
      // string gives no value.
      throw Platform::ArgumentException("The JSON value " + std::string(v.RawText()) + " is not a 32-bit integer.");
    case JsonValueKind::True:
      return 1;
    case JsonValueKind::False:
      return 0;
    default:
      return std::nullopt;
  }
}

OptionDescriptor OptionDescriptor::CreateOptionalInt(std::string name,
                                                     std::function<void(std::optional<std::int32_t>)> callback) {
  if (!callback) throw Platform::ArgumentNullException("handler");
  return OptionDescriptor(std::move(name), [callback = std::move(callback)](const std::string&, const JsonValue& v) {
    callback(ToOptionalInt(v));
  });
}

OptionDescriptor OptionDescriptor::CreateString(std::string name,
                                                std::function<void(const std::optional<std::u16string>&)> callback) {
  if (!callback) throw Platform::ArgumentNullException("handler");
  return OptionDescriptor(std::move(name), [callback = std::move(callback)](const std::string&, const JsonValue& v) {
    // An empty JSON string is still a value and differs from no value at all.
    callback(v.IsString() ? std::optional<std::u16string>(v.GetString()) : std::nullopt);
  });
}

OptionDescriptor OptionDescriptor::CreateRaw(std::string name, std::function<void(const JsonValue&)> callback) {
  if (!callback) throw Platform::ArgumentNullException("handler");
  return OptionDescriptor(std::move(name),
                          [callback = std::move(callback)](const std::string&, const JsonValue& v) { callback(v); });
}

}  // namespace Quillon::LanguageServer
