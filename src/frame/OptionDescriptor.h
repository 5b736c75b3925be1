#pragma once
// One named client setting: its name as a member of the settings object and
// the handler of its JSON value. The factories convert the value to the
// setting's type and call a typed callback once per delivered value.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Json.h"

namespace Quillon::LanguageServer {

using OptionHandler = std::function<void(const std::string& optionName, const Platform::JsonValue& value)>;

struct OptionDescriptor {
  std::string Name;
  OptionHandler Handler;

  // An empty name or handler is an argument-null error naming "name" or "handler".
  OptionDescriptor(std::string name, OptionHandler handler);

  // true and false as such; any other value gives the default.
  static OptionDescriptor Create(std::string name, std::function<void(bool)> callback, bool defaultValue);
  // true and false as such; any other value gives no value.
  static OptionDescriptor CreateOptionalBool(std::string name, std::function<void(std::optional<bool>)> callback);
  // A 32-bit integer from a number, a numeric string, a boolean (1/0) or the
  // string "keep" (-1); null, objects, arrays and other strings give no
  // value; a number that is no 32-bit integer is an ArgumentException.
  static OptionDescriptor CreateOptionalInt(std::string name, std::function<void(std::optional<std::int32_t>)> callback);
  // A JSON string's text; anything else gives no value.
  static OptionDescriptor CreateString(std::string name,
                                       std::function<void(const std::optional<std::u16string>&)> callback);
  // The value unchanged.
  static OptionDescriptor CreateRaw(std::string name, std::function<void(const Platform::JsonValue&)> callback);

  // The conversions, for callers that read settings themselves.
  static std::optional<std::int32_t> ToOptionalInt(const Platform::JsonValue& value);
};

}  // namespace Quillon::LanguageServer
