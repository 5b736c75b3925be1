#include "frame/CompletionRecords.h"

namespace Quillon::LanguageServer::Protocol {

using JsonRpc::ExpectObject;
using Names = JsonRpc::JsonEncodedTexts;
using Platform::JsonMember;

namespace {

std::u16string_view ViewOf(const OptString& s) { return s ? std::u16string_view(*s) : std::u16string_view(); }
bool NotEmpty(const OptString& s) { return s && !s->empty(); }

void WriteNullableString(JsonWriter& w, const Platform::JsonEncodedText& name, const OptString& value) {
  w.WritePropertyName(name);
  if (value) w.WriteStringValue(*value);
  else w.WriteNullValue();
}
void WriteNullableString(JsonWriter& w, std::string_view name, const OptString& value) {
  w.WritePropertyName(name);
  if (value) w.WriteStringValue(*value);
  else w.WriteNullValue();
}

}  // namespace

// --- Markup and marked strings ----------------------------------------------------------

int32_t MarkupContent::GetHashCode() const {
  uint32_t h = static_cast<uint32_t>(Detail::StringHash(ViewOf(Kind))) * 31u + static_cast<uint32_t>(Detail::StringHash(ViewOf(Value)));
  return static_cast<int32_t>(h);
}

int32_t MarkedString::GetHashCode() const {
  return (Language ? Detail::StringHash(*Language) : 0) ^ (Value ? Detail::StringHash(*Value) : 0);
}

namespace Converters {

std::shared_ptr<MarkupContent> MarkupContentConverter::Read(const JsonValue& json) {
  if (json.IsString()) return std::make_shared<MarkupContent>(u"plaintext", json.GetString());
  if (!json.IsObject()) return nullptr;
  auto content = std::make_shared<MarkupContent>(u"plaintext", std::nullopt);
  for (const JsonMember& m : json.Members()) {
    const JsonValue& v = m.Value();
    if (v.IsObject()) throw Platform::JsonException("Unexpected nested object in markup content.");
    if (!v.IsString()) continue;
    if (m.NameIs("kind")) content->Kind = v.GetString();
    else if (m.NameIs("value")) content->Value = v.GetString();
  }
  return content;
}

void MarkupContentConverter::Write(JsonWriter& w, const MarkupContent* value) {
  if (!value) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartObject();
  w.WritePropertyName(Names::kind);
  w.WriteStringValue(value->Kind ? std::u16string_view(*value->Kind) : std::u16string_view(u"plaintext"));
  WriteNullableString(w, Names::value, value->Value);
  w.WriteEndObject();
}

}  // namespace Converters

void FromJson(const JsonValue& json, std::shared_ptr<MarkupContent>& out) { out = Converters::MarkupContentConverter::Read(json); }

void FromJson(const JsonValue& json, MarkupContent& out) {
  auto content = Converters::MarkupContentConverter::Read(json);
  out = content ? *content : MarkupContent();
}

void ToJson(JsonWriter& w, const MarkupContent& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, MarkedString& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const MarkedString& value) { JsonRpc::WriteFields(w, value); }

// --- Label details ------------------------------------------------------------------

CompletionItemLabelDetails CompletionItemLabelDetails::With(std::vector<PHP::Syntax::Name> namespacePath) const {
  CompletionItemLabelDetails copy(Detail);
  copy.NamespacePath = std::move(namespacePath);
  return copy;
}

namespace {

// "[App\Models]": names are added while they fit into 128 characters, and
// the closing bracket only when it fits too.
void WriteNamespacePath(JsonWriter& w, const std::vector<PHP::Syntax::Name>& path) {
  constexpr size_t kMax = 128;
  char16_t buffer[kMax];
  size_t length = 0;
  buffer[length++] = u'[';
  bool first = true;
  for (const PHP::Syntax::Name& name : path) {
    std::u16string_view text = name.Value();
    if (length + text.size() + 1 > kMax) break;
    if (!first) buffer[length++] = u'\\';
    for (char16_t c : text) buffer[length++] = c;
    first = false;
  }
  if (length + 1 < kMax) buffer[length++] = u']';
  w.WriteStringValue(std::u16string_view(buffer, length));
}

}  // namespace

void CompletionItemLabelDetails::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  if (NotEmpty(Detail)) w.WriteString(Names::detail, *Detail);
  if (NamespacePath) {
    w.WritePropertyName(Names::description);
    WriteNamespacePath(w, *NamespacePath);
  } else if (NotEmpty(Description)) {
    w.WriteString(Names::description, *Description);
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, CompletionItemLabelDetails& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionItemLabelDetails& value) { value.Serialize(w); }

// --- Completion items -----------------------------------------------------------------

void CompletionItem::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  WriteNullableString(w, Names::label, Label);
  if (LabelDetails.IsSet()) {
    w.WritePropertyName(Names::labelDetails);
    LabelDetails.Serialize(w);
  }
  if (PreSelect) w.WriteBoolean("preselect", true);
  if (Kind != CompletionItemKind::Text) w.WriteNumber(Names::kind, static_cast<int32_t>(Kind));
  if (Tags) {
    w.WritePropertyName(Names::tags);
    ToJson(w, *Tags);
  }
  if (Documentation && NotEmpty(Documentation->Value)) {
    w.WritePropertyName("documentation");
    ToJson(w, *Documentation);
  }
  if (FilterText || _FilterTextSuffix) {
    w.WritePropertyName("filterText");
    w.WriteStringValue(FilterText ? ViewOf(FilterText) : ViewOf(Label), ViewOf(_FilterTextSuffix));
  }
  if (_sortTextPrefix || SortText) {
    w.WritePropertyName("sortText");
    w.WriteStringValue(ViewOf(_sortTextPrefix), SortText ? ViewOf(SortText) : ViewOf(Label));
  }
  if (TextEdit) {
    w.WritePropertyName(Names::textEdit);
    JsonRpc::JsonHelper::WriteJsonValue(w, *TextEdit, ViewOf(_TextEditSuffix));
  } else if (TextEditText || _TextEditSuffix) {
    w.WritePropertyName(Names::textEditText);
    w.WriteStringValue(TextEditText ? ViewOf(TextEditText) : ViewOf(Label), ViewOf(_TextEditSuffix));
  }
  if (AdditionalTextEdits) {
    w.WritePropertyName("additionalTextEdits");
    ToJson(w, *AdditionalTextEdits);
  }
  if (InsertTextFormat != Protocol::InsertTextFormat::Undefined && InsertTextFormat != Protocol::InsertTextFormat::PlainText)
    w.WriteNumber("insertTextFormat", static_cast<int32_t>(InsertTextFormat));
  if (Command) {
    w.WritePropertyName("command");
    Command->Serialize(w);
  }
  if (data) w.WriteNumber(Names::data, *data);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, CompletionItem& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionItem& value) { value.Serialize(w); }

void FromJson(const JsonValue& json, CompletionItemDefaults& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionItemDefaults& value) { JsonRpc::WriteFields(w, value); }

void CompletionList::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WriteBoolean("isIncomplete", IsIncomplete);
  if (ItemDefaults) {
    w.WritePropertyName("itemDefaults");
    ToJson(w, *ItemDefaults);
  }
  w.WritePropertyName("items");
  JsonRpc::JsonHelper::WriteJsonList(w, Items);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, CompletionList& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CompletionList& value) { JsonRpc::WriteFields(w, value); }

// --- Hover and symbols -------------------------------------------------------------------

void Hover::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName(Names::range);
  if (Range) Range->Serialize(w);
  else w.WriteNullValue();
  if (Contents) {
    w.WritePropertyName("contents");
    w.WriteStartArray();
    for (const HoverContent& part : *Contents) {
      if (const auto* s = std::get_if<std::u16string>(&part)) w.WriteStringValue(*s);
      else if (const auto* marked = std::get_if<MarkedString>(&part)) ToJson(w, *marked);
      else w.WriteNullValue();
    }
    w.WriteEndArray();
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Hover& out) {
  ExpectObject(json, "Hover");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("range")) {
      FromJson(m.Value(), out.Range);
    } else if (m.NameIs("contents")) {
      const JsonValue& v = m.Value();
      if (v.IsNull()) {
        out.Contents.reset();
        continue;
      }
      if (!v.IsArray()) throw Platform::JsonException("Hover contents must be an array.");
      out.Contents.emplace();
      for (const JsonValue& part : v.Elements()) {
        if (part.IsString()) out.Contents->emplace_back(part.GetString());
        else if (part.IsObject()) out.Contents->emplace_back(JsonRpc::ReadJson<MarkedString>(part));
        else if (part.IsNull()) out.Contents->emplace_back(nullptr);
        else out.Contents->emplace_back(AnyValue(part));
      }
    }
  }
}

void ToJson(JsonWriter& w, const Hover& value) { value.Serialize(w); }

void SymbolInformation::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  WriteNullableString(w, "name", Name);
  w.WriteNumber(Names::kind, static_cast<int32_t>(Kind));
  w.WritePropertyName("location");
  Location.Serialize(w);
  WriteNullableString(w, "containerName", ContainerName);
  if (Tags && !Tags->empty()) {
    w.WritePropertyName(Names::tags);
    ToJson(w, *Tags);
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, SymbolInformation& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const SymbolInformation& value) { value.Serialize(w); }

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::LanguageServer::JsonRpc::JsonHelper {

void WriteJsonList(JsonWriter& w, const std::optional<std::vector<Protocol::CompletionItem>>& items) {
  if (!items) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (const Protocol::CompletionItem& item : *items) item.Serialize(w);
  w.WriteEndArray();
}

void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<Protocol::CompletionItemTag>>& tags) {
  if (!tags) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (Protocol::CompletionItemTag tag : *tags) w.WriteNumberValue(static_cast<int32_t>(tag));
  w.WriteEndArray();
}

void WriteJsonValue(JsonWriter& w, const Protocol::TextEdit& edit, std::u16string_view suffix) {
  w.WriteStartObject();
  w.WritePropertyName(JsonEncodedTexts::range);
  Protocol::ToJson(w, edit.Range);
  w.WritePropertyName(JsonEncodedTexts::newText);
  w.WriteStringValue(edit.NewText, suffix);
  w.WriteEndObject();
}

}  // namespace Quillon::LanguageServer::JsonRpc::JsonHelper
