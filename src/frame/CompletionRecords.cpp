#include "frame/CompletionRecords.h"

namespace Quillon::LanguageServer::Protocol {

using JsonRpc::ExpectObject;
using JsonRpc::WriteMember;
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

void ToJson(JsonWriter& w, const MarkupContent& value) {
  w.WriteStartObject();
  WriteMember(w, Names::kind, value.Kind);
  WriteMember(w, Names::value, value.Value);
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, MarkedString& out) {
  ExpectObject(json, "MarkedString");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("language")) FromJson(m.Value(), out.Language);
    else if (m.NameIs("value")) FromJson(m.Value(), out.Value);
  }
}

void ToJson(JsonWriter& w, const MarkedString& value) {
  w.WriteStartObject();
  WriteMember(w, "language", value.Language);
  WriteMember(w, Names::value, value.Value);
  w.WriteEndObject();
}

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

void FromJson(const JsonValue& json, CompletionItemLabelDetails& out) {
  ExpectObject(json, "CompletionItemLabelDetails");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("detail")) FromJson(m.Value(), out.Detail);
    else if (m.NameIs("description")) FromJson(m.Value(), out.Description);
  }
}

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

void FromJson(const JsonValue& json, CompletionItem& out) {
  ExpectObject(json, "CompletionItem");
  for (const JsonMember& m : json.Members()) {
    std::string_view n = m.Name();
    const JsonValue& v = m.Value();
    if (n == "label") FromJson(v, out.Label);
    else if (n == "labelDetails") { if (!v.IsNull()) FromJson(v, out.LabelDetails); }
    else if (n == "preselect") FromJson(v, out.PreSelect);
    else if (n == "kind") FromJson(v, out.Kind);
    else if (n == "tags") FromJson(v, out.Tags);
    else if (n == "documentation") FromJson(v, out.Documentation);
    else if (n == "sortText") FromJson(v, out.SortText);
    else if (n == "filterText") FromJson(v, out.FilterText);
    else if (n == "insertTextFormat") FromJson(v, out.InsertTextFormat);
    else if (n == "textEdit") FromJson(v, out.TextEdit);
    else if (n == "textEditText") FromJson(v, out.TextEditText);
    else if (n == "additionalTextEdits") FromJson(v, out.AdditionalTextEdits);
    else if (n == "command") FromJson(v, out.Command);
    else if (n == "data") FromJson(v, out.data);
  }
}

void ToJson(JsonWriter& w, const CompletionItem& value) { value.Serialize(w); }

void FromJson(const JsonValue& json, CompletionItemDefaults& out) {
  ExpectObject(json, "CompletionItemDefaults");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("commitCharacters")) FromJson(m.Value(), out.CommitCharacters);
    else if (m.NameIs("editRange")) FromJson(m.Value(), out.EditRange);
    else if (m.NameIs("insertTextFormat")) FromJson(m.Value(), out.InsertTextFormat);
  }
}

void ToJson(JsonWriter& w, const CompletionItemDefaults& value) {
  w.WriteStartObject();
  WriteMember(w, "commitCharacters", value.CommitCharacters);
  WriteMember(w, "editRange", value.EditRange);
  WriteMember(w, "insertTextFormat", value.InsertTextFormat);
  w.WriteEndObject();
}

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

void FromJson(const JsonValue& json, CompletionList& out) {
  ExpectObject(json, "CompletionList");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("isIncomplete")) FromJson(m.Value(), out.IsIncomplete);
    else if (m.NameIs("items")) FromJson(m.Value(), out.Items);
    else if (m.NameIs("itemDefaults")) FromJson(m.Value(), out.ItemDefaults);
  }
}

void ToJson(JsonWriter& w, const CompletionList& value) {
  w.WriteStartObject();
  w.WriteBoolean("isIncomplete", value.IsIncomplete);
  if (value.Items) {
    w.WritePropertyName("items");
    JsonRpc::JsonHelper::WriteJsonList(w, value.Items);
  }
  WriteMember(w, "itemDefaults", value.ItemDefaults);
  w.WriteEndObject();
}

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

void FromJson(const JsonValue& json, SymbolInformation& out) {
  ExpectObject(json, "SymbolInformation");
  for (const JsonMember& m : json.Members()) {
    if (m.NameIs("name")) FromJson(m.Value(), out.Name);
    else if (m.NameIs("kind")) FromJson(m.Value(), out.Kind);
    else if (m.NameIs("tags")) FromJson(m.Value(), out.Tags);
    else if (m.NameIs("location")) FromJson(m.Value(), out.Location);
    else if (m.NameIs("containerName")) FromJson(m.Value(), out.ContainerName);
  }
}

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
