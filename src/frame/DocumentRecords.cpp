#include "frame/DocumentRecords.h"

#include <cmath>
#include <typeinfo>

#include "platform/StringComparison.h"

namespace Quillon::LanguageServer::Protocol {

using JsonRpc::ExpectObject;
using Names = JsonRpc::JsonEncodedTexts;
using Platform::JsonMember;

namespace Detail {

int32_t StringHash(std::u16string_view text) { return static_cast<int32_t>(static_cast<uint32_t>(Platform::Ordinal::Hash(text))); }
int32_t StringHashIgnoreCase(std::u16string_view text) {
  return static_cast<int32_t>(static_cast<uint32_t>(Platform::OrdinalIgnoreCase::Hash(text)));
}

}  // namespace Detail

// --- Position ------------------------------------------------------------------

std::string Position::ToString() const { return std::to_string(Line) + ":" + std::to_string(Character); }

void Position::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WriteNumber(Names::line, Line);
  w.WriteNumber(Names::character, Character);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Position& out) { out = Converters::PositionConverter::Read(json); }
void ToJson(JsonWriter& w, const Position& value) { value.Serialize(w); }

namespace Converters {

namespace {
// A whole number of a position member: integers as they are, other numbers
// truncated toward zero and clamped to 32 bits; false and null as 0.
std::optional<int32_t> PositionNumber(const JsonValue& v) {
  double d = 0;
  switch (v.Kind()) {
    case Platform::JsonValueKind::False:
    case Platform::JsonValueKind::Null: return 0;
    case Platform::JsonValueKind::Number:
      if (auto i = v.TryGetInt32()) return *i;
      d = v.GetDouble();
      break;
    case Platform::JsonValueKind::String: {
      bool isInteger = false;
      int64_t i = 0;
      if (!Platform::ParseJsonNumber(v.GetStringUtf8(), isInteger, i, d)) return std::nullopt;
      if (isInteger && i >= INT32_MIN && i <= INT32_MAX) return static_cast<int32_t>(i);
      break;
    }
    default: return std::nullopt;
  }
  d = std::trunc(d);
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}
}  // namespace

bool PositionConverter::GetInt(const JsonValue& json, int32_t& value) {
  auto n = PositionNumber(json);
  value = n ? *n : 0;
  return n.has_value();
}

Position PositionConverter::Read(const JsonValue& json) {
  ExpectObject(json, "Position");
  Position p;
  for (const JsonMember& m : json.Members()) {
    bool line = m.NameIs("line");
    if (!line && !m.NameIs("character")) continue;
    auto n = PositionNumber(m.Value());
    if (!n) continue;
    (line ? p.Line : p.Character) = *n;
  }
  return p;
}

}  // namespace Converters

// --- Range -------------------------------------------------------------------

Range Range::Combine(const Range& a, const Range& b) {
  if (a.IsDefault()) return b;
  if (b.IsDefault()) return a;
  return Range(a.Start > b.Start ? b.Start : a.Start, a.End < b.End ? b.End : a.End);
}

std::string Range::ToString() const { return "[" + Start.ToString() + ", " + End.ToString() + "]"; }

void Range::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName(Names::start);
  Start.Serialize(w);
  w.WritePropertyName("end");
  End.Serialize(w);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Range& out) { JsonRpc::ReadFields(json, out); }
void ToJson(JsonWriter& w, const Range& value) { JsonRpc::WriteFields(w, value); }

// --- RangeSpan -----------------------------------------------------------------

void RangeSpan::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName("start");
  w.WriteNumberValue(Start);
  w.WritePropertyName("length");
  w.WriteNumberValue(Length);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, RangeSpan& out) { JsonRpc::ReadFields(json, out); }
void ToJson(JsonWriter& w, const RangeSpan& value) { JsonRpc::WriteFields(w, value); }

// --- Location ------------------------------------------------------------------

void Location::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName(Names::uri);
  if (Uri) w.WriteStringValue(*Uri);
  else w.WriteNullValue();
  w.WritePropertyName(Names::range);
  Range.Serialize(w);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Location& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const Location& value) { JsonRpc::WriteFields(w, value); }

bool LocationEqualityComparer::Equals(const Location& a, const Location& b) const {
  if (a.Uri != b.Uri) return false;
  if (a.Range.Start == a.Range.End || b.Range.Start == b.Range.End) return a.Range.Start.Line == b.Range.Start.Line;
  return a.Range.Start == b.Range.Start;
}

size_t LocationEqualityComparer::GetHashCode(const Location& location) const {
  int32_t h = Detail::StringHashIgnoreCase(location.Uri ? std::u16string_view(*location.Uri) : std::u16string_view()) ^ location.Range.Start.Line;
  return static_cast<uint32_t>(h);
}

// --- TextEdit ------------------------------------------------------------------

int32_t TextEdit::GetHashCode() const { return Detail::StringHash(NewText) ^ Range.GetHashCode(); }

bool TextEdit::Equals(const TextEdit* a, const TextEdit* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(*b);
}


void FromJson(const JsonValue& json, TextEdit& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextEdit& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, AnnotatedTextEdit& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const AnnotatedTextEdit& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ChangeAnnotation& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ChangeAnnotation& value) { JsonRpc::WriteFields(w, value); }

// --- Document identifiers --------------------------------------------------------

void FromJson(const JsonValue& json, TextDocumentIdentifier& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextDocumentIdentifier& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, VersionedTextDocumentIdentifier& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const VersionedTextDocumentIdentifier& value) { JsonRpc::WriteFields(w, value); }

bool OptionalVersionedTextDocumentIdentifier::Equals(const TextDocumentIdentifier* other) const {
  if (!other || typeid(*other) != typeid(OptionalVersionedTextDocumentIdentifier)) return false;
  const auto& o = static_cast<const OptionalVersionedTextDocumentIdentifier&>(*other);
  return Version == o.Version && Uri == o.Uri;
}

void FromJson(const JsonValue& json, OptionalVersionedTextDocumentIdentifier& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const OptionalVersionedTextDocumentIdentifier& value) {
  Converters::OptionalVersionedTextDocumentIdentifierConverter::Write(w, value);
}

namespace Converters {

void OptionalVersionedTextDocumentIdentifierConverter::Read(const JsonValue& json, OptionalVersionedTextDocumentIdentifier& out) {
  ExpectObject(json, "OptionalVersionedTextDocumentIdentifier");
  out.Version.reset();
  for (const JsonMember& m : json.Members()) {
    const JsonValue& v = m.Value();
    if (m.NameIs("uri") && v.IsString()) {
      out.Uri = v.GetString();
    } else if (m.NameIs("version") && v.IsNumber()) {
      auto version = v.TryGetInt32();
      if (!version) throw Platform::JsonException("The document version " + std::string(v.RawText()) + " is not a 32-bit integer.");
      out.Version = *version;
    }
  }
}

void OptionalVersionedTextDocumentIdentifierConverter::Write(JsonWriter& w, const OptionalVersionedTextDocumentIdentifier& value) {
  w.WriteStartObject();
  w.WritePropertyName(Names::version);
  if (value.Version) w.WriteNumberValue(*value.Version);
  else w.WriteNullValue();
  w.WritePropertyName(Names::uri);
  if (value.Uri) w.WriteStringValue(*value.Uri);
  else w.WriteNullValue();
  w.WriteEndObject();
}

}  // namespace Converters

// --- Documents and synchronisation --------------------------------------------------

void FromJson(const JsonValue& json, TextDocumentItem& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextDocumentItem& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, TextDocumentPositionParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextDocumentPositionParams& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, TextDocumentContentChangeEvent& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TextDocumentContentChangeEvent& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, DidOpenTextDocumentParams& out) { JsonRpc::ReadFields(json, out); }

void FromJson(const JsonValue& json, DidChangeTextDocumentParams& out) { JsonRpc::ReadFields(json, out); }

void FromJson(const JsonValue& json, DidCloseTextDocumentParams& out) { JsonRpc::ReadFields(json, out); }

}  // namespace Quillon::LanguageServer::Protocol
