/*
 * Turns JSON values into integers, booleans, characters, strings and spans, and writes string
 * lists and spans back. The FromJson overloads are the leaves that record reading ends in; on a
 * value they cannot take they throw JsonException before assigning out. Strings go through
 * StringConverter, which is deliberately wide and accepts other JSON kinds as text, whereas
 * booleans and characters are strict about kind.
 */
#include "frame/JsonHelper.h"

#include "platform/Utf.h"

namespace Quillon::LanguageServer::JsonRpc {

namespace {

[[noreturn]] void WrongKind(const JsonValue& json, const char* expected) {
  throw JsonException(std::string("The JSON value ") + Platform::ToString(json.Kind()) + " could not be read as " + expected + ".");
}

// Numbers may come as JSON strings holding a number (exactly, no spaces).
std::optional<int64_t> IntegerOf(const JsonValue& json) {
  if (json.IsNumber()) return json.TryGetInt64();
  if (json.IsString()) {
    bool isInteger = false;
    int64_t i = 0;
    double d = 0;
    // The string "42" gives 42, while "42.5" parses as a number but not as an integer and so gives
    // no value.
    if (Platform::ParseJsonNumber(json.GetStringUtf8(), isInteger, i, d) && isInteger) return i;
  }
  return std::nullopt;
}

}  // namespace

void FromJson(const JsonValue& json, int32_t& out) {
  auto v = IntegerOf(json);
  // The range is tested on the 64-bit value, before the cast. Otherwise 2147483648 would be
  // narrowed to a different number instead of being rejected.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) WrongKind(json, "a 32-bit integer");
  out = static_cast<int32_t>(*v);
}

void FromJson(const JsonValue& json, int64_t& out) {
  auto v = IntegerOf(json);
  if (!v) WrongKind(json, "a 64-bit integer");
  out = *v;
}

void FromJson(const JsonValue& json, bool& out) {
  if (!json.IsBoolean()) WrongKind(json, "a boolean");
  out = json.GetBoolean();
}

void FromJson(const JsonValue& json, char16_t& out) {
  if (!json.IsString()) WrongKind(json, "a character");
  std::u16string s = json.GetString();
  // Length counts UTF-16 code units, so a single emoji stored as a surrogate pair has length 2 and
  // is refused.
  if (s.size() != 1) throw JsonException("A character must be given as a string of length 1.");
  out = s[0];
}

void FromJson(const JsonValue& json, std::optional<std::u16string>& out) {
  if (json.IsUndefined()) {
    out.reset();
    return;
  }
  out = Protocol::Converters::StringConverter::Read(json);
}

void FromJson(const JsonValue& json, std::u16string& out) {
  auto s = Protocol::Converters::StringConverter::Read(json);
  // The target cannot express "no string", so null and undefined are errors here, unlike in the
  // optional overload above.
  if (!s) WrongKind(json, "a string");
  out = std::move(*s);
}

void FromJson(const JsonValue& json, JsonValue& out) { out = json; }

// ReadFields calls this before touching any member, so a wrong kind leaves the record unchanged.
// Null is refused as well.
void ExpectObject(const JsonValue& json, const char* recordName) {
  if (!json.IsObject())
    throw JsonException(std::string("The JSON value ") + Platform::ToString(json.Kind()) + " could not be read as " + recordName + ".");
}

namespace JsonHelper {

void WriteStringValue(JsonWriter& w, std::u16string_view first, std::u16string_view second) {
  w.WriteStringValue(first, second);
}

void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<std::optional<std::u16string>>>& strings) {
  if (!strings) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (const auto& s : *strings) {
    // A missing entry becomes null and is not skipped, so the entries after it keep their index.
    if (s) w.WriteStringValue(*s);
    else w.WriteNullValue();
  }
  w.WriteEndArray();
}

void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<std::u16string>>& strings) {
  if (!strings) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (const auto& s : *strings) w.WriteStringValue(s);
  w.WriteEndArray();
}

std::optional<std::u16string> ReadString(const JsonValue& json) {
  if (json.IsString()) return json.GetString();
  if (json.IsNull() || json.IsUndefined()) return std::nullopt;
  return Protocol::Converters::StringConverter::Read(json);
}

}  // namespace JsonHelper

}  // namespace Quillon::LanguageServer::JsonRpc

namespace Quillon::LanguageServer::Protocol::Converters {

using Platform::JsonValueKind;

std::optional<std::u16string> StringConverter::Read(const Platform::JsonValue& json) {
  switch (json.Kind()) {
    case JsonValueKind::String: return json.GetString();
    case JsonValueKind::Number: {
      // The number 12 reads as "12"; 1.5 and 3000000000 throw, as neither is a 32-bit integer.
      auto v = json.TryGetInt32();
      if (!v) throw Platform::JsonException("The number " + std::string(json.RawText()) + " is not a 32-bit integer and cannot be read as a string.");
      return Platform::Ascii(std::to_string(*v));
    }
    // The text is capitalized, unlike the JSON literals true and false.
    case JsonValueKind::True: return u"True";
    case JsonValueKind::False: return u"False";
    case JsonValueKind::Null:
    case JsonValueKind::Undefined: return std::nullopt;
    case JsonValueKind::Array:
    // Arrays and objects are not rejected: their raw JSON text becomes the string.
    case JsonValueKind::Object: return Platform::Utf8ToUtf16(json.RawText());
  }
  return std::nullopt;
}

void StringConverter::Write(Platform::JsonWriter& w, const std::optional<std::u16string>& value) {
  if (value) w.WriteStringValue(*value);
  else w.WriteNullValue();
}

PHP::Text::Span SpanConverter::Read(const Platform::JsonValue& json) {
  // The -1 marks a length that was not found. {"start":5,"length":3} gives Span(5, 3),
  // {"length":3} starts at 0, and {"start":5} gives the invalid span. A length of 0 is accepted.
  int32_t start = 0, length = -1;
  for (const Platform::JsonMember& m : json.Members()) {
    // Members that are not numbers, or do not fit 32 bits, are passed over without an error; a
    // number inside a string is not accepted here, unlike in IntegerOf.
    if (!m.Value().IsNumber()) continue;
    auto v = m.Value().TryGetInt32();
    if (!v) continue;
    if (m.NameIs("start")) start = *v;
    else if (m.NameIs("length")) length = *v;
  }
  if (length < 0) return PHP::Text::Span::Invalid();
  return PHP::Text::Span(start, length);
}

void SpanConverter::Write(Platform::JsonWriter& w, PHP::Text::Span span) {
  w.WriteStartObject();
  w.WriteNumber(JsonRpc::JsonEncodedTexts::start, span.Start);
  w.WriteNumber(JsonRpc::JsonEncodedTexts::length, span.Length);
  w.WriteEndObject();
}

}  // namespace Quillon::LanguageServer::Protocol::Converters
