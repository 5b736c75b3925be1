#pragma once
// Completion items and lists, hover contents and the flat symbol list. The
// completion records are values written straight into the output; several of
// an item's members are joined from a base text and a decoration only while
// writing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frame/DocumentRecords.h"
#include "frame/JsonHelper.h"
#include "frame/MessageRecords.h"
#include "text/Names.h"

namespace Quillon::LanguageServer::Protocol {

enum class CompletionItemKind : int32_t {
  Text = 1, Method = 2, Function = 3, Constructor = 4, Field = 5, Variable = 6, Class = 7, Interface = 8, Module = 9,
  Property = 10, Unit = 11, Value = 12, Enum = 13, Keyword = 14, Snippet = 15, Color = 16, File = 17, Reference = 18,
  Folder = 19, EnumMember = 20, Constant = 21, Struct = 22, Event = 23, Operator = 24, TypeParameter = 25,
};

enum class CompletionItemTag : int32_t { Deprecated = 1 };

enum class InsertTextFormat : int32_t { Undefined = 0, PlainText = 1, Snippet = 2, Default = 1 };

class MarkupContent {
 public:
  OptString Kind;
  OptString Value;
  MarkupContent() = default;
  MarkupContent(OptString kind, OptString value) : Kind(std::move(kind)), Value(std::move(value)) {}
  bool Equals(const MarkupContent* other) const { return other && Kind == other->Kind && Value == other->Value; }
  int32_t GetHashCode() const;
  // Written by this list; read only through its converter.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<MarkupContent>("MarkupContent",
        JsonRpc::Field("kind", &MarkupContent::Kind),
        JsonRpc::Field("value", &MarkupContent::Value));
    return fields;
  }
};

struct MarkedString {
  OptString Language;
  OptString Value;
  // A link kept for the features; never written or read.
  OptString Uri;
  bool Equals(const MarkedString& other) const { return Language == other.Language && Value == other.Value; }
  bool operator==(const MarkedString& other) const { return Equals(other); }
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<MarkedString>("MarkedString",
        JsonRpc::Field("language", &MarkedString::Language),
        JsonRpc::Field("value", &MarkedString::Value));
    return fields;
  }
  int32_t GetHashCode() const;
};

struct CompletionItemLabelDetails {
  OptString Detail;
  OptString Description;
  // When set, written as "description" in place of Description: the names
  // joined by backslashes in brackets, at most 128 characters.
  std::optional<std::vector<PHP::Syntax::Name>> NamespacePath;

  CompletionItemLabelDetails() = default;
  explicit CompletionItemLabelDetails(OptString detail) : Detail(std::move(detail)) {}
  // A copy with the same detail, no description and the given path.
  CompletionItemLabelDetails With(std::vector<PHP::Syntax::Name> namespacePath) const;
  bool IsSet() const { return Detail || Description || NamespacePath; }
  // Read by this list; written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionItemLabelDetails>("CompletionItemLabelDetails",
        JsonRpc::Field("detail", &CompletionItemLabelDetails::Detail),
        JsonRpc::Field("description", &CompletionItemLabelDetails::Description));
    return fields;
  }
  void Serialize(JsonWriter& w) const;
};

struct CompletionItem {
  OptString Label;
  CompletionItemLabelDetails LabelDetails;
  bool PreSelect = false;
  CompletionItemKind Kind = static_cast<CompletionItemKind>(0);
  std::optional<std::vector<CompletionItemTag>> Tags;
  std::shared_ptr<MarkupContent> Documentation;
  OptString SortText;
  OptString FilterText;
  Protocol::InsertTextFormat InsertTextFormat = Protocol::InsertTextFormat::Undefined;
  std::shared_ptr<Protocol::TextEdit> TextEdit;
  OptString TextEditText;
  std::optional<std::vector<Protocol::TextEdit>> AdditionalTextEdits;
  std::shared_ptr<Protocol::Command> Command;
  std::optional<int32_t> data;
  // Decorations joined while writing: the sort prefix goes before the sort
  // text, the suffixes after the filter text and after the edit's text.
  OptString _sortTextPrefix;
  OptString _FilterTextSuffix;
  OptString _TextEditSuffix;

  void Serialize(JsonWriter& w) const;
  // Read by this list (a null "labelDetails" keeps the empty details);
  // written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionItem>("CompletionItem",
        JsonRpc::Field("label", &CompletionItem::Label),
        JsonRpc::FieldVia<JsonRpc::NullKeepsDefault>("labelDetails", &CompletionItem::LabelDetails),
        JsonRpc::Field("preselect", &CompletionItem::PreSelect),
        JsonRpc::Field("kind", &CompletionItem::Kind),
        JsonRpc::Field("tags", &CompletionItem::Tags),
        JsonRpc::Field("documentation", &CompletionItem::Documentation),
        JsonRpc::Field("sortText", &CompletionItem::SortText),
        JsonRpc::Field("filterText", &CompletionItem::FilterText),
        JsonRpc::Field("insertTextFormat", &CompletionItem::InsertTextFormat),
        JsonRpc::Field("textEdit", &CompletionItem::TextEdit),
        JsonRpc::Field("textEditText", &CompletionItem::TextEditText),
        JsonRpc::Field("additionalTextEdits", &CompletionItem::AdditionalTextEdits),
        JsonRpc::Field("command", &CompletionItem::Command),
        JsonRpc::Field("data", &CompletionItem::data));
    return fields;
  }
};

struct CompletionItemDefaults {
  std::optional<std::vector<std::u16string>> CommitCharacters;
  std::optional<Range> EditRange;
  Protocol::InsertTextFormat InsertTextFormat = Protocol::InsertTextFormat::PlainText;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionItemDefaults>("CompletionItemDefaults",
        JsonRpc::Field("commitCharacters", &CompletionItemDefaults::CommitCharacters),
        JsonRpc::Field("editRange", &CompletionItemDefaults::EditRange),
        JsonRpc::Field("insertTextFormat", &CompletionItemDefaults::InsertTextFormat));
    return fields;
  }
};

struct CompletionList {
  bool IsIncomplete = false;
  std::optional<std::vector<CompletionItem>> Items;
  std::optional<CompletionItemDefaults> ItemDefaults;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CompletionList>("CompletionList",
        JsonRpc::Field("isIncomplete", &CompletionList::IsIncomplete),
        JsonRpc::Field("items", &CompletionList::Items),
        JsonRpc::Field("itemDefaults", &CompletionList::ItemDefaults));
    return fields;
  }
  // "isIncomplete", "itemDefaults" when set, "items".
  void Serialize(JsonWriter& w) const;
};

// One part of a hover: a string, a marked string, or anything else (written
// as null).
using HoverContent = std::variant<std::nullptr_t, std::u16string, MarkedString, AnyValue>;

class Hover : public JsonRpc::IJsonSerializable {
 public:
  std::optional<std::vector<HoverContent>> Contents;
  std::optional<Protocol::Range> Range;
  void Serialize(JsonWriter& w) const override;
};

enum class SymbolKind : int32_t {
  File = 1, Module = 2, Namespace = 3, Package = 4, Class = 5, Method = 6, Property = 7, Field = 8, Constructor = 9,
  Enum = 10, Interface = 11, Function = 12, Variable = 13, Constant = 14, String = 15, Number = 16, Boolean = 17,
  Array = 18, Object = 19, Key = 20, Null = 21, EnumMember = 22, Struct = 23, Event = 24, Operator = 25, TypeParameter = 26,
};

enum class SymbolTag : int32_t { Deprecated = 1 };

class SymbolInformation : public JsonRpc::IJsonSerializable {
 public:
  OptString Name;
  SymbolKind Kind = static_cast<SymbolKind>(0);
  std::optional<std::vector<SymbolTag>> Tags;
  Protocol::Location Location;
  OptString ContainerName;
  // Read by this list; written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<SymbolInformation>("SymbolInformation",
        JsonRpc::Field("name", &SymbolInformation::Name),
        JsonRpc::Field("kind", &SymbolInformation::Kind),
        JsonRpc::Field("tags", &SymbolInformation::Tags),
        JsonRpc::Field("location", &SymbolInformation::Location),
        JsonRpc::Field("containerName", &SymbolInformation::ContainerName));
    return fields;
  }
  void Serialize(JsonWriter& w) const override;
};

void FromJson(const JsonValue& json, std::shared_ptr<MarkupContent>& out);  // by the markup-content converter
void FromJson(const JsonValue& json, MarkupContent& out);
void ToJson(JsonWriter& w, const MarkupContent& value);
void FromJson(const JsonValue& json, MarkedString& out);
void ToJson(JsonWriter& w, const MarkedString& value);
void FromJson(const JsonValue& json, CompletionItemLabelDetails& out);
void ToJson(JsonWriter& w, const CompletionItemLabelDetails& value);
void FromJson(const JsonValue& json, CompletionItem& out);
void ToJson(JsonWriter& w, const CompletionItem& value);
void FromJson(const JsonValue& json, CompletionItemDefaults& out);
void ToJson(JsonWriter& w, const CompletionItemDefaults& value);
void FromJson(const JsonValue& json, CompletionList& out);
// From the member list: "isIncomplete", "items", "itemDefaults" when set.
void ToJson(JsonWriter& w, const CompletionList& value);
void FromJson(const JsonValue& json, Hover& out);
void ToJson(JsonWriter& w, const Hover& value);
void FromJson(const JsonValue& json, SymbolInformation& out);
void ToJson(JsonWriter& w, const SymbolInformation& value);

namespace Converters {

// A bare string is plain text; an object gives "kind" (plaintext unless a
// string says otherwise) and "value"; a nested object is a JsonException;
// anything else reads as no content.
struct MarkupContentConverter {
  static std::shared_ptr<MarkupContent> Read(const JsonValue& json);
  static void Write(JsonWriter& w, const MarkupContent* value);
};

}  // namespace Converters

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::LanguageServer::JsonRpc::JsonHelper {

// An array of the items' own objects, or null.
void WriteJsonList(JsonWriter& w, const std::optional<std::vector<Protocol::CompletionItem>>& items);
// An array of the tags' numbers, or null.
void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<Protocol::CompletionItemTag>>& tags);
// {"range":…,"newText": new text followed by the suffix}.
void WriteJsonValue(JsonWriter& w, const Protocol::TextEdit& edit, std::u16string_view suffix);

}  // namespace Quillon::LanguageServer::JsonRpc::JsonHelper
