#include "frame/DocumentRecords.h"

#include <cmath>
#include <typeinfo>

#include "platform/StringComparison.h"

namespace Quillon::LanguageServer::Protocol {

using JsonRpc::ExpectObject;
using JsonRpc::WriteMember;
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

void FromJson(const JsonValue& json, Range& out) {
  ExpectObject(json, "Range");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("start")) FromJson(m.Value(), out.Start);
    else if (m.NameIs("end")) FromJson(m.Value(), out.End);
  }
}
void ToJson(JsonWriter& w, const Range& value) { value.Serialize(w); }

// --- RangeSpan -----------------------------------------------------------------

void RangeSpan::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName("start");
  w.WriteNumberValue(Start);
  w.WritePropertyName("length");
  w.WriteNumberValue(Length);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, RangeSpan& out) {
  ExpectObject(json, "RangeSpan");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("start")) FromJson(m.Value(), out.Start);
    else if (m.NameIs("length")) FromJson(m.Value(), out.Length);
  }
}
void ToJson(JsonWriter& w, const RangeSpan& value) { value.Serialize(w); }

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

void FromJson(const JsonValue& json, Location& out) {
  ExpectObject(json, "Location");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("uri")) FromJson(m.Value(), out.Uri);
    else if (m.NameIs("range")) FromJson(m.Value(), out.Range);
  }
}

void ToJson(JsonWriter& w, const Location& value) {
  w.WriteStartObject();
  WriteMember(w, Names::uri, value.Uri);
  WriteMember(w, Names::range, value.Range);
  w.WriteEndObject();
}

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

namespace {
void ReadTextEditMembers(const JsonValue& json, TextEdit& out, OptString* annotationId) {
  Protocol::Range range;
  OptString newText;
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("range")) FromJson(m.Value(), range);
    else if (m.NameIs("newText")) FromJson(m.Value(), newText);
    else if (annotationId && m.NameIs("annotationId")) FromJson(m.Value(), *annotationId);
  }
  out.Range = range;
  out.NewText = newText ? std::move(*newText) : std::u16string();
}
}  // namespace

void FromJson(const JsonValue& json, TextEdit& out) {
  ExpectObject(json, "TextEdit");
  ReadTextEditMembers(json, out, nullptr);
}

void ToJson(JsonWriter& w, const TextEdit& value) {
  w.WriteStartObject();
  WriteMember(w, Names::range, value.Range);
  WriteMember(w, Names::newText, value.NewText);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, AnnotatedTextEdit& out) {
  ExpectObject(json, "AnnotatedTextEdit");
  ReadTextEditMembers(json, out, &out.AnnotationId);
}

void ToJson(JsonWriter& w, const AnnotatedTextEdit& value) {
  w.WriteStartObject();
  WriteMember(w, "annotationId", value.AnnotationId);
  WriteMember(w, Names::range, value.Range);
  WriteMember(w, Names::newText, value.NewText);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, ChangeAnnotation& out) {
  ExpectObject(json, "ChangeAnnotation");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("label")) FromJson(m.Value(), out.Label);
    else if (m.NameIs("needsConfirmation")) FromJson(m.Value(), out.NeedsConfirmation);
    else if (m.NameIs("description")) FromJson(m.Value(), out.Description);
  }
}

void ToJson(JsonWriter& w, const ChangeAnnotation& value) {
  w.WriteStartObject();
  WriteMember(w, Names::label, value.Label);
  WriteMember(w, "needsConfirmation", value.NeedsConfirmation);
  WriteMember(w, Names::description, value.Description);
  w.WriteEndObject();
}

// --- Document identifiers --------------------------------------------------------

void FromJson(const JsonValue& json, TextDocumentIdentifier& out) {
  ExpectObject(json, "TextDocumentIdentifier");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("uri")) FromJson(m.Value(), out.Uri);
}

void ToJson(JsonWriter& w, const TextDocumentIdentifier& value) {
  w.WriteStartObject();
  WriteMember(w, Names::uri, value.Uri);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, VersionedTextDocumentIdentifier& out) {
  ExpectObject(json, "VersionedTextDocumentIdentifier");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("version")) FromJson(m.Value(), out.Version);
    else if (m.NameIs("uri")) FromJson(m.Value(), out.Uri);
  }
}

void ToJson(JsonWriter& w, const VersionedTextDocumentIdentifier& value) {
  w.WriteStartObject();
  WriteMember(w, Names::version, value.Version);
  WriteMember(w, Names::uri, value.Uri);
  w.WriteEndObject();
}

bool OptionalVersionedTextDocumentIdentifier::Equals(const TextDocumentIdentifier* other) const {
  if (!other || typeid(*other) != typeid(OptionalVersionedTextDocumentIdentifier)) return false;
  const auto& o = static_cast<const OptionalVersionedTextDocumentIdentifier&>(*other);
  return Version == o.Version && Uri == o.Uri;
}

void FromJson(const JsonValue& json, OptionalVersionedTextDocumentIdentifier& out) {
  ExpectObject(json, "OptionalVersionedTextDocumentIdentifier");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("version")) FromJson(m.Value(), out.Version);
    else if (m.NameIs("uri")) FromJson(m.Value(), out.Uri);
  }
}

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

void FromJson(const JsonValue& json, TextDocumentItem& out) {
  ExpectObject(json, "TextDocumentItem");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("uri")) FromJson(m.Value(), out.Uri);
    else if (m.NameIs("languageId")) FromJson(m.Value(), out.LanguageId);
    else if (m.NameIs("version")) FromJson(m.Value(), out.Version);
    else if (m.NameIs("text")) FromJson(m.Value(), out.Text);
  }
}

void ToJson(JsonWriter& w, const TextDocumentItem& value) {
  w.WriteStartObject();
  WriteMember(w, Names::uri, value.Uri);
  WriteMember(w, "languageId", value.LanguageId);
  WriteMember(w, Names::version, value.Version);
  WriteMember(w, "text", value.Text);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, TextDocumentPositionParams& out) {
  ExpectObject(json, "TextDocumentPositionParams");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("textDocument")) FromJson(m.Value(), out.TextDocument);
    else if (m.NameIs("position")) FromJson(m.Value(), out.Position);
  }
}

void ToJson(JsonWriter& w, const TextDocumentPositionParams& value) {
  w.WriteStartObject();
  WriteMember(w, "textDocument", value.TextDocument);
  WriteMember(w, "position", value.Position);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, TextDocumentContentChangeEvent& out) {
  ExpectObject(json, "TextDocumentContentChangeEvent");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("range")) FromJson(m.Value(), out.range);
    else if (m.NameIs("rangeLength")) FromJson(m.Value(), out.rangeLength);
    else if (m.NameIs("text")) FromJson(m.Value(), out.Text);
  }
}

void ToJson(JsonWriter& w, const TextDocumentContentChangeEvent& value) {
  w.WriteStartObject();
  WriteMember(w, Names::range, value.range);
  WriteMember(w, "rangeLength", value.rangeLength);
  WriteMember(w, "text", value.Text);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, DidOpenTextDocumentParams& out) {
  ExpectObject(json, "DidOpenTextDocumentParams");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("textDocument")) FromJson(m.Value(), out.TextDocument);
}

void FromJson(const JsonValue& json, DidChangeTextDocumentParams& out) {
  ExpectObject(json, "DidChangeTextDocumentParams");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("textDocument")) FromJson(m.Value(), out.TextDocument);
    else if (m.NameIs("contentChanges")) FromJson(m.Value(), out.ContentChanges);
  }
}

void FromJson(const JsonValue& json, DidCloseTextDocumentParams& out) {
  ExpectObject(json, "DidCloseTextDocumentParams");
  for (const JsonMember& m : json.Members())
    if (m.NameIs("textDocument")) FromJson(m.Value(), out.textDocument);
}

}  // namespace Quillon::LanguageServer::Protocol
