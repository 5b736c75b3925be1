#pragma once
// The smallest protocol records: positions, ranges, range spans, locations,
// text edits, document identifiers and the parameters of the document
// synchronisation notifications. All coordinates are zero-based and count
// UTF-16 code units.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/JsonFields.h"
#include "frame/JsonHelper.h"

namespace Quillon::LanguageServer::Protocol {

using Platform::JsonValue;
using Platform::JsonWriter;
using JsonRpc::FromJson;
using JsonRpc::IsJsonNull;
using JsonRpc::ToJson;

namespace Detail {
// Deterministic string hashes of UTF-16 text, the second ignoring case.
int32_t StringHash(std::u16string_view text);
int32_t StringHashIgnoreCase(std::u16string_view text);
}  // namespace Detail

struct Position {
  int32_t Line = 0;
  int32_t Character = 0;

  constexpr Position() = default;
  constexpr Position(int32_t line, int32_t character) : Line(line), Character(character) {}
  constexpr Position(std::pair<int32_t, int32_t> p) : Line(p.first), Character(p.second) {}  // NOLINT: implicit on purpose

  constexpr bool operator==(const Position&) const = default;
  // Line first, then character.
  constexpr std::strong_ordering operator<=>(const Position&) const = default;
  int32_t GetHashCode() const { return static_cast<int32_t>(static_cast<uint32_t>(Line) ^ (static_cast<uint32_t>(Character) << 8)); }
  // "3:14"
  std::string ToString() const;
  // {"line":…,"character":…}
  void Serialize(JsonWriter& w) const;
};

struct Range {
  Position Start;
  Position End;

  constexpr Range() = default;
  constexpr Range(Position start, Position end) : Start(start), End(end) {}
  // An end on the start's line, length characters further.
  constexpr Range(Position start, int32_t length) : Start(start), End(start.Line, start.Character + length) {}
  // From the parser's error positions (line and column), taken unchanged.
  template <class P>
    requires requires(const P& p) { int32_t(p.Line); int32_t(p.Column); }
  constexpr Range(const P& start, const P& end) : Start(start.Line, start.Column), End(end.Line, end.Column) {}
  template <class P>
    requires requires(const P& p) { int32_t(p.Line); int32_t(p.Column); }
  constexpr Range(const P& start, int32_t length) : Range(Position(start.Line, start.Column), length) {}

  // All four coordinates 0: stands for "no range" when combining.
  constexpr bool IsDefault() const { return Start.Line == 0 && Start.Character == 0 && End.Line == 0 && End.Character == 0; }
  // The smallest range covering both; an all-zero operand yields the other.
  static Range Combine(const Range& a, const Range& b);

  constexpr bool operator==(const Range&) const = default;
  int32_t GetHashCode() const { return Start.GetHashCode() ^ End.GetHashCode(); }
  // "[3:14, 3:20]"
  std::string ToString() const;
  void Serialize(JsonWriter& w) const;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<Range>("Range",
        JsonRpc::Field("start", &Range::Start),
        JsonRpc::Field("end", &Range::End));
    return fields;
  }
};

// A stretch given by offsets rather than lines.
struct RangeSpan {
  int32_t Start = 0;
  int32_t Length = 0;
  constexpr RangeSpan() = default;
  constexpr RangeSpan(int32_t start, int32_t length) : Start(start), Length(length) {}
  void Serialize(JsonWriter& w) const;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<RangeSpan>("RangeSpan",
        JsonRpc::Field("start", &RangeSpan::Start),
        JsonRpc::Field("length", &RangeSpan::Length));
    return fields;
  }
};

struct Location {
  OptString Uri;
  Protocol::Range Range;
  // Writes "uri" even when it is null.
  void Serialize(JsonWriter& w) const;
  // The member list writes "uri" only when there is one.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<Location>("Location",
        JsonRpc::Field("uri", &Location::Uri),
        JsonRpc::Field("range", &Location::Range));
    return fields;
  }
};

// Drops duplicate locations from results: same URI (case-sensitive) and the
// same start, or the same start line when either range is empty. Ends are
// never compared.
struct LocationEqualityComparer {
  bool Equals(const Location& a, const Location& b) const;
  size_t GetHashCode(const Location& location) const;
  bool operator()(const Location& a, const Location& b) const { return Equals(a, b); }
  size_t operator()(const Location& location) const { return GetHashCode(location); }
};

class TextEdit {
 public:
  Protocol::Range Range;
  std::u16string NewText;

  TextEdit() = default;
  // A missing new text is stored as the empty string.
  TextEdit(Protocol::Range range, OptString newText)
      : Range(range), NewText(std::move(newText).value_or(std::u16string())) {}
  virtual ~TextEdit() = default;
  TextEdit(const TextEdit&) = default;
  TextEdit& operator=(const TextEdit&) = default;
  TextEdit(TextEdit&&) = default;
  TextEdit& operator=(TextEdit&&) = default;

  // Equal new texts (ordinal) and equal ranges; an annotated edit compares by
  // the same two members.
  bool Equals(const TextEdit& other) const { return NewText == other.NewText && Range == other.Range; }
  bool operator==(const TextEdit& other) const { return Equals(other); }
  int32_t GetHashCode() const;
  // The comparer form: two nulls are equal, a null is equal to nothing else,
  // a null edit hashes to 0.
  bool Equals(const TextEdit* a, const TextEdit* b) const;
  int32_t GetHashCode(const TextEdit* edit) const { return edit ? edit->GetHashCode() : 0; }
  // A null new text reads as the empty string.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextEdit>("TextEdit",
        JsonRpc::Field("range", &TextEdit::Range),
        JsonRpc::FieldVia<JsonRpc::NullAsEmpty>("newText", &TextEdit::NewText));
    return fields;
  }
};

class AnnotatedTextEdit : public TextEdit {
 public:
  OptString AnnotationId;
  using TextEdit::TextEdit;
  // Its own member first, then the two of the plain edit.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<AnnotatedTextEdit>("AnnotatedTextEdit",
        JsonRpc::Field("annotationId", &AnnotatedTextEdit::AnnotationId),
        TextEdit::JsonFields());
    return fields;
  }
};

struct ChangeAnnotation {
  OptString Label;
  bool NeedsConfirmation = false;
  OptString Description;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ChangeAnnotation>("ChangeAnnotation",
        JsonRpc::Field("label", &ChangeAnnotation::Label),
        JsonRpc::Field("needsConfirmation", &ChangeAnnotation::NeedsConfirmation),
        JsonRpc::Field("description", &ChangeAnnotation::Description));
    return fields;
  }
};

class TextDocumentIdentifier {
 public:
  OptString Uri;
  virtual ~TextDocumentIdentifier() = default;
  TextDocumentIdentifier() = default;
  explicit TextDocumentIdentifier(OptString uri) : Uri(std::move(uri)) {}
  TextDocumentIdentifier(const TextDocumentIdentifier&) = default;
  TextDocumentIdentifier& operator=(const TextDocumentIdentifier&) = default;
  // Equal URIs (ordinal); the other identifier must exist.
  virtual bool Equals(const TextDocumentIdentifier* other) const { return other && Uri == other->Uri; }
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentIdentifier>("TextDocumentIdentifier",
        JsonRpc::Field("uri", &TextDocumentIdentifier::Uri));
    return fields;
  }
};

class VersionedTextDocumentIdentifier : public TextDocumentIdentifier {
 public:
  int32_t Version = 0;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<VersionedTextDocumentIdentifier>("VersionedTextDocumentIdentifier",
        JsonRpc::Field("version", &VersionedTextDocumentIdentifier::Version),
        TextDocumentIdentifier::JsonFields());
    return fields;
  }
};

class OptionalVersionedTextDocumentIdentifier : public TextDocumentIdentifier {
 public:
  std::optional<int32_t> Version;
  // Equal only to an identifier of exactly this kind with the same version
  // (both absent or both equal) and URI.
  bool Equals(const TextDocumentIdentifier* other) const override;
  // Read by this list; written by its converter.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<OptionalVersionedTextDocumentIdentifier>("OptionalVersionedTextDocumentIdentifier",
        JsonRpc::Field("version", &OptionalVersionedTextDocumentIdentifier::Version),
        TextDocumentIdentifier::JsonFields());
    return fields;
  }
};

struct TextDocumentItem {
  OptString Uri;
  OptString LanguageId;
  int32_t Version = 0;
  OptString Text;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentItem>("TextDocumentItem",
        JsonRpc::Field("uri", &TextDocumentItem::Uri),
        JsonRpc::Field("languageId", &TextDocumentItem::LanguageId),
        JsonRpc::Field("version", &TextDocumentItem::Version),
        JsonRpc::Field("text", &TextDocumentItem::Text));
    return fields;
  }
};

struct TextDocumentPositionParams {
  std::shared_ptr<TextDocumentIdentifier> TextDocument;
  Protocol::Position Position;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentPositionParams>("TextDocumentPositionParams",
        JsonRpc::Field("textDocument", &TextDocumentPositionParams::TextDocument),
        JsonRpc::Field("position", &TextDocumentPositionParams::Position));
    return fields;
  }
};

struct TextDocumentContentChangeEvent {
  // Absent when the change carries the whole text.
  std::optional<Protocol::Range> range;
  std::optional<int32_t> rangeLength;
  OptString Text;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<TextDocumentContentChangeEvent>("TextDocumentContentChangeEvent",
        JsonRpc::Field("range", &TextDocumentContentChangeEvent::range),
        JsonRpc::Field("rangeLength", &TextDocumentContentChangeEvent::rangeLength),
        JsonRpc::Field("text", &TextDocumentContentChangeEvent::Text));
    return fields;
  }
};

struct DidOpenTextDocumentParams {
  std::shared_ptr<TextDocumentItem> TextDocument;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidOpenTextDocumentParams>("DidOpenTextDocumentParams",
        JsonRpc::Field("textDocument", &DidOpenTextDocumentParams::TextDocument));
    return fields;
  }
};

struct DidChangeTextDocumentParams {
  std::shared_ptr<VersionedTextDocumentIdentifier> TextDocument;
  std::optional<std::vector<TextDocumentContentChangeEvent>> ContentChanges;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidChangeTextDocumentParams>("DidChangeTextDocumentParams",
        JsonRpc::Field("textDocument", &DidChangeTextDocumentParams::TextDocument),
        JsonRpc::Field("contentChanges", &DidChangeTextDocumentParams::ContentChanges));
    return fields;
  }
};

struct DidCloseTextDocumentParams {
  // The whole item type, of which a client normally sends only the URI.
  std::shared_ptr<TextDocumentItem> textDocument;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidCloseTextDocumentParams>("DidCloseTextDocumentParams",
        JsonRpc::Field("textDocument", &DidCloseTextDocumentParams::textDocument));
    return fields;
  }
};

// --- JSON --------------------------------------------------------------------
// Reading follows the read rules; writing the write rules (Position writes
// itself; Range and Location from their member lists, so a location without a
// URI has no "uri" there).

void FromJson(const JsonValue& json, Position& out);
void ToJson(JsonWriter& w, const Position& value);
void FromJson(const JsonValue& json, Range& out);
void ToJson(JsonWriter& w, const Range& value);
void FromJson(const JsonValue& json, RangeSpan& out);
void ToJson(JsonWriter& w, const RangeSpan& value);
void FromJson(const JsonValue& json, Location& out);
void ToJson(JsonWriter& w, const Location& value);
void FromJson(const JsonValue& json, TextEdit& out);
void ToJson(JsonWriter& w, const TextEdit& value);
void FromJson(const JsonValue& json, AnnotatedTextEdit& out);
void ToJson(JsonWriter& w, const AnnotatedTextEdit& value);
void FromJson(const JsonValue& json, ChangeAnnotation& out);
void ToJson(JsonWriter& w, const ChangeAnnotation& value);
void FromJson(const JsonValue& json, TextDocumentIdentifier& out);
void ToJson(JsonWriter& w, const TextDocumentIdentifier& value);
void FromJson(const JsonValue& json, VersionedTextDocumentIdentifier& out);
void ToJson(JsonWriter& w, const VersionedTextDocumentIdentifier& value);
void FromJson(const JsonValue& json, OptionalVersionedTextDocumentIdentifier& out);
void ToJson(JsonWriter& w, const OptionalVersionedTextDocumentIdentifier& value);
void FromJson(const JsonValue& json, TextDocumentItem& out);
void ToJson(JsonWriter& w, const TextDocumentItem& value);
void FromJson(const JsonValue& json, TextDocumentPositionParams& out);
void ToJson(JsonWriter& w, const TextDocumentPositionParams& value);
void FromJson(const JsonValue& json, TextDocumentContentChangeEvent& out);
void ToJson(JsonWriter& w, const TextDocumentContentChangeEvent& value);
void FromJson(const JsonValue& json, DidOpenTextDocumentParams& out);
void FromJson(const JsonValue& json, DidChangeTextDocumentParams& out);
void FromJson(const JsonValue& json, DidCloseTextDocumentParams& out);

namespace Converters {

// Positions of the read rules: "line" and "character" from numbers or
// numeric strings, fractions truncated toward zero and clamped to 32 bits,
// false and null as 0; other members, and values that are no number (true,
// nested objects and arrays, skipped whole), are ignored.
struct PositionConverter {
  static Position Read(const JsonValue& json);
  // One whole number by those rules; false (and 0) for a value that is none.
  static bool GetInt(const JsonValue& json, int32_t& value);
};

// Optional-versioned identifiers: "version" must be a 32-bit integer (a null
// version is no version); written as "version" (null when absent) then "uri".
struct OptionalVersionedTextDocumentIdentifierConverter {
  static void Read(const JsonValue& json, OptionalVersionedTextDocumentIdentifier& out);
  static void Write(JsonWriter& w, const OptionalVersionedTextDocumentIdentifier& value);
};

}  // namespace Converters

}  // namespace Quillon::LanguageServer::Protocol

template <>
struct std::hash<Quillon::LanguageServer::Protocol::Position> {
  size_t operator()(const Quillon::LanguageServer::Protocol::Position& p) const noexcept {
    return static_cast<uint32_t>(p.GetHashCode());
  }
};
template <>
struct std::hash<Quillon::LanguageServer::Protocol::Range> {
  size_t operator()(const Quillon::LanguageServer::Protocol::Range& r) const noexcept {
    return static_cast<uint32_t>(r.GetHashCode());
  }
};
