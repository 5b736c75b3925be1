/*
 * Reads and writes folding ranges by hand instead of through a field table. Reading walks the
 * members of the JSON object, stores the known ones and reports the oddities to an optional sink,
 * so a flawed member does not cost the whole range. Only a value that is not an object gives no
 * range, which FromJson turns into an exception.
 */
#include "server/protocol/RpcContext.h"

namespace Quillon::PHP::LanguageServer::Protocol {

namespace {

// The reader's token names, as its messages have always named them.
const char* TokenName(Platform::JsonValueKind kind) {
  // There is no default case, so a compiler can warn when a new kind is not handled; the return
  // after the switch covers values outside the enumeration.
  switch (kind) {
    case Platform::JsonValueKind::Undefined: return "None";
    case Platform::JsonValueKind::Null: return "Null";
    case Platform::JsonValueKind::False: return "False";
    case Platform::JsonValueKind::True: return "True";
    case Platform::JsonValueKind::Number: return "Number";
    case Platform::JsonValueKind::String: return "String";
    case Platform::JsonValueKind::Array: return "StartArray";
    case Platform::JsonValueKind::Object: return "StartObject";
  }
  return "None";
}

}  // namespace

void FoldingRange::Serialize(JsonWriter& w) const {
  // The names are encoded once, on the first call, and reused for every later range.
  static const Platform::JsonEncodedText startLine("startLine"), startCharacter("startCharacter"), endLine("endLine"),
      endCharacter("endCharacter"), kind("kind");
  w.WriteStartObject();
  w.WriteNumber(startLine, StartLine);
  w.WriteNumber(startCharacter, StartCharacter);
  w.WriteNumber(endLine, EndLine);
  w.WriteNumber(endCharacter, EndCharacter);
  // An empty kind is treated like a missing one, so it does not survive being written and read
  // back.
  if (Kind && !Kind->empty()) w.WriteString(kind, *Kind);
  w.WriteEndObject();
}

namespace Converters {

// For {"startLine": 3, "kind": 5, "x": {"endLine": 9}} the result has StartLine 3, EndLine 0 and
// no kind, with two reports.
std::optional<FoldingRange> FoldingRangeConverter::Read(const JsonValue& json) const {
  if (!json.IsObject()) {
    // Null gives no range either, but without a report.
    if (!json.IsNull()) Report(std::string("Unexpected JSON while reading FoldingRange. TokenType: ") + TokenName(json.Kind()) + ".");
    return std::nullopt;
  }
  FoldingRange range;
  for (const Platform::JsonMember& m : json.Members()) {
    std::string_view name = m.Name();
    // Picks the target by exact, case-sensitive name; null means the member is not one of the four
    // numbers. When a name occurs twice, the later value wins.
    int32_t* number = name == "startLine"        ? &range.StartLine
                      : name == "startCharacter" ? &range.StartCharacter
                      : name == "endLine"        ? &range.EndLine
                      : name == "endCharacter"   ? &range.EndCharacter
                                                 : nullptr;
    if (number) {
      if (!::Quillon::LanguageServer::Protocol::Converters::PositionConverter::GetInt(m.Value(), *number))
        Report("Unexpected JSON in '" + std::string(name) + "'. TokenType: " + TokenName(m.Value().Kind()) + ".");
    } else if (name == "kind") {
      if (m.Value().IsString()) {
        range.Kind = m.Value().GetString();
      } else {
        // Clears a kind that an earlier duplicate member may have set.
        range.Kind.reset();
        Report(std::string("Unexpected JSON in 'kind'. TokenType: ") + TokenName(m.Value().Kind()) + ".");
      }
    } else {
      // The value is skipped whole: members of a nested object are never taken
      // for the range's own.
      Report("Unexpected property name '" + std::string(name) + "'.");
    }
  }
  return range;
}

}  // namespace Converters

void FromJson(const JsonValue& json, FoldingRange& out) {
  auto range = Converters::FoldingRangeConverter().Read(json);
  if (!range) throw Platform::JsonException(std::string("The JSON value ") + Platform::ToString(json.Kind()) + " could not be read as FoldingRange.");
  // Assigned only after a successful read, so out keeps its old value when the exception is
  // thrown.
  out = std::move(*range);
}

}  // namespace Quillon::PHP::LanguageServer::Protocol
