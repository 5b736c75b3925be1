#pragma once
// Protocol-level JSON glue: the pre-encoded property names, the read and write
// rules every record shares (members matched by exact name, unknown members
// skipped, null members left out, numbers accepted from strings), and the
// converters for strings and spans.
//
// Each record declares, beside itself,
//   void FromJson(const Platform::JsonValue&, Record&);   // the reading rules
//   void ToJson(Platform::JsonWriter&, const Record&);    // the writing rules
// and records that write their own JSON also have a Serialize member. The
// templates below compose them for optional values, arrays and enumerations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Json.h"
#include "text/Span.h"

namespace Quillon::LanguageServer::Protocol {
// A protocol string: absent (JSON null) is distinct from empty.
using OptString = std::optional<std::u16string>;
}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::LanguageServer::JsonRpc {

using Platform::JsonEncodedText;
using Platform::JsonException;
using Platform::JsonValue;
using Platform::JsonWriter;

// A record that writes its own JSON: exactly one complete value.
class IJsonSerializable {
 public:
  virtual ~IJsonSerializable() = default;
  virtual void Serialize(JsonWriter& w) const = 0;
};

// Property names written often, escaped once.
struct JsonEncodedTexts {
  inline static const JsonEncodedText jsonrpc{"jsonrpc"};
  inline static const JsonEncodedText JsonRpcVersion{"2.0"};
  inline static const JsonEncodedText result{"result"};
  inline static const JsonEncodedText id{"id"};
  inline static const JsonEncodedText method{"method"};
  inline static const JsonEncodedText params{"params"};
  inline static const JsonEncodedText line{"line"};
  inline static const JsonEncodedText character{"character"};
  inline static const JsonEncodedText label{"label"};
  inline static const JsonEncodedText labelDetails{"labelDetails"};
  inline static const JsonEncodedText kind{"kind"};
  inline static const JsonEncodedText value{"value"};
  inline static const JsonEncodedText title{"title"};
  inline static const JsonEncodedText data{"data"};
  inline static const JsonEncodedText uri{"uri"};
  inline static const JsonEncodedText version{"version"};
  inline static const JsonEncodedText detail{"detail"};
  inline static const JsonEncodedText tags{"tags"};
  inline static const JsonEncodedText description{"description"};
  inline static const JsonEncodedText start{"start"};
  inline static const JsonEncodedText length{"length"};
  inline static const JsonEncodedText startLine{"startLine"};
  inline static const JsonEncodedText startCharacter{"startCharacter"};
  inline static const JsonEncodedText endLine{"endLine"};
  inline static const JsonEncodedText endCharacter{"endCharacter"};
  inline static const JsonEncodedText textEdit{"textEdit"};
  inline static const JsonEncodedText textEditText{"textEditText"};
  inline static const JsonEncodedText range{"range"};
  inline static const JsonEncodedText newText{"newText"};
};

// The templates below call each other (optional arrays, arrays of optionals).
template <class T>
void FromJson(const JsonValue& json, std::optional<T>& out);
template <class T>
void FromJson(const JsonValue& json, std::vector<T>& out);
template <class T>
void ToJson(JsonWriter& w, const std::optional<T>& value);
template <class T>
void ToJson(JsonWriter& w, const std::vector<T>& values);

// --- Reading -----------------------------------------------------------------

// A 32-bit integer: a JSON number written as an integer, or a JSON string
// holding one. Anything else (a fraction, null, an object) is a JsonException.
void FromJson(const JsonValue& json, int32_t& out);
void FromJson(const JsonValue& json, int64_t& out);
// true or false; anything else is a JsonException.
void FromJson(const JsonValue& json, bool& out);
// A string of exactly one UTF-16 code unit.
void FromJson(const JsonValue& json, char16_t& out);
// Strings are read by the string converter (numbers, booleans and raw
// objects become text); a missing string is null.
void FromJson(const JsonValue& json, std::optional<std::u16string>& out);
// A plain string member: as above, but null is an error.
void FromJson(const JsonValue& json, std::u16string& out);
// A raw JSON element, kept as it is (undefined when absent).
void FromJson(const JsonValue& json, JsonValue& out);

template <class E>
  requires std::is_enum_v<E>
void FromJson(const JsonValue& json, E& out) {
  int32_t value = 0;
  FromJson(json, value);
  out = static_cast<E>(value);
}

// null or absent gives no value.
template <class T>
void FromJson(const JsonValue& json, std::optional<T>& out) {
  if (json.IsNull() || json.IsUndefined()) {
    out.reset();
    return;
  }
  T value{};
  FromJson(json, value);
  out = std::move(value);
}

template <class T>
void FromJson(const JsonValue& json, std::vector<T>& out) {
  if (!json.IsArray()) throw JsonException(std::string("Expected a JSON array, found ") + Platform::ToString(json.Kind()) + ".");
  out.clear();
  out.reserve(json.Count());
  for (const JsonValue& element : json.Elements()) {
    T value{};
    FromJson(element, value);
    out.push_back(std::move(value));
  }
}

// Reads a whole value of type T.
template <class T>
T ReadJson(const JsonValue& json) {
  T value{};
  FromJson(json, value);
  return value;
}

// Checks that a record is given as an object; recordName names it in the error.
void ExpectObject(const JsonValue& json, const char* recordName);

// --- Writing -----------------------------------------------------------------

inline void ToJson(JsonWriter& w, int32_t value) { w.WriteNumberValue(static_cast<int64_t>(value)); }
inline void ToJson(JsonWriter& w, int64_t value) { w.WriteNumberValue(value); }
inline void ToJson(JsonWriter& w, bool value) { w.WriteBooleanValue(value); }
// A character is written as a string of that one character.
inline void ToJson(JsonWriter& w, char16_t value) { w.WriteStringValue(std::u16string_view(&value, 1)); }
inline void ToJson(JsonWriter& w, const std::u16string& value) { w.WriteStringValue(value); }
inline void ToJson(JsonWriter& w, const JsonValue& value) { w.WriteValue(value); }

template <class E>
  requires std::is_enum_v<E>
void ToJson(JsonWriter& w, E value) {
  w.WriteNumberValue(static_cast<int64_t>(static_cast<std::underlying_type_t<E>>(value)));
}

template <class T>
void ToJson(JsonWriter& w, const std::optional<T>& value) {
  if (value) ToJson(w, *value);
  else w.WriteNullValue();
}

template <class T>
void ToJson(JsonWriter& w, const std::vector<T>& values) {
  w.WriteStartArray();
  for (const T& v : values) ToJson(w, v);
  w.WriteEndArray();
}

// Whether a member holding this value is left out of the output.
template <class T>
bool IsJsonNull(const T&) { return false; }
template <class T>
bool IsJsonNull(const std::optional<T>& value) { return !value.has_value(); }
inline bool IsJsonNull(const JsonValue& value) { return value.IsUndefined(); }

// Writes a member unless its value is null.
template <class Name, class T>
void WriteMember(JsonWriter& w, const Name& name, const T& value) {
  if (IsJsonNull(value)) return;
  w.WritePropertyName(name);
  ToJson(w, value);
}

// --- JsonHelper ---------------------------------------------------------------

namespace JsonHelper {

// One JSON string made of first followed by second.
void WriteStringValue(JsonWriter& w, std::u16string_view first, std::u16string_view second);
// An array of strings (null elements as null), or null.
void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<std::optional<std::u16string>>>& strings);
void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<std::u16string>>& strings);
// A string element's text, null for null, and everything else through the
// string converter.
std::optional<std::u16string> ReadString(const JsonValue& json);

}  // namespace JsonHelper

}  // namespace Quillon::LanguageServer::JsonRpc

namespace Quillon::LanguageServer::Protocol::Converters {

// Strings of the read rules: a string gives its text; an integer its decimal
// text (any other number is a JsonException); true/false give "True"/"False";
// null gives null; an object or array gives its raw JSON text exactly as it
// appeared.
struct StringConverter {
  static std::optional<std::u16string> Read(const Platform::JsonValue& json);
  static void Write(Platform::JsonWriter& w, const std::optional<std::u16string>& value);
};

// Spans: null, a missing or negative length give the invalid span (0, -1);
// "start" and "length" are taken only from 32-bit integer numbers. A negative
// start with a valid length fails in the span's checking constructor.
struct SpanConverter {
  static PHP::Text::Span Read(const Platform::JsonValue& json);
  static void Write(Platform::JsonWriter& w, PHP::Text::Span span);
};

}  // namespace Quillon::LanguageServer::Protocol::Converters

namespace Quillon::PHP::Text {
// Spans travel as {"start","length"} through their converter.
inline void FromJson(const Platform::JsonValue& json, Span& out) {
  out = ::Quillon::LanguageServer::Protocol::Converters::SpanConverter::Read(json);
}
inline void ToJson(Platform::JsonWriter& w, const Span& span) { ::Quillon::LanguageServer::Protocol::Converters::SpanConverter::Write(w, span); }
}  // namespace Quillon::PHP::Text
