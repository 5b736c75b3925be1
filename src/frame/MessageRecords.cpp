#include "frame/MessageRecords.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/Utf.h"

namespace Quillon::LanguageServer::Protocol {

using Names = JsonRpc::JsonEncodedTexts;

// --- AnyValue --------------------------------------------------------------------

void FromJson(const JsonValue& json, AnyValue& out) {
  if (json.IsNull() || json.IsUndefined()) out = AnyValue();
  else out = AnyValue(json);
}

void ToJson(JsonWriter& w, const AnyValue& value) { JsonRpc::JsonHelper::WriteJsonValueOfKnownType(w, value); }

// --- Diagnostics -------------------------------------------------------------------

namespace {
void WriteNullableString(JsonWriter& w, std::string_view name, const OptString& value) {
  w.WritePropertyName(name);
  if (value) w.WriteStringValue(*value);
  else w.WriteNullValue();
}
void WriteNullableString(JsonWriter& w, const Platform::JsonEncodedText& name, const OptString& value) {
  w.WritePropertyName(name);
  if (value) w.WriteStringValue(*value);
  else w.WriteNullValue();
}
}  // namespace

void Diagnostic::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  w.WritePropertyName(Names::range);
  Range.Serialize(w);
  WriteNullableString(w, "code", Code);
  WriteNullableString(w, "source", Source);
  WriteNullableString(w, "message", Message);
  w.WriteNumber("severity", static_cast<int32_t>(Severity));
  if (Tags && !Tags->empty()) {
    w.WritePropertyName(Names::tags);
    ToJson(w, *Tags);
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Diagnostic& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const Diagnostic& value) { value.Serialize(w); }

void PublishDiagnosticsParams::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  WriteNullableString(w, Names::uri, Uri);
  if (Version >= 0) w.WriteNumber(Names::version, Version);
  w.WritePropertyName("diagnostics");
  if (Diagnostics) {
    w.WriteStartArray();
    for (const Diagnostic& d : *Diagnostics) d.Serialize(w);
    w.WriteEndArray();
  } else {
    w.WriteNullValue();
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, PublishDiagnosticsParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const PublishDiagnosticsParams& value) { value.Serialize(w); }

// --- Commands ----------------------------------------------------------------------

bool Command::Equals(const Command* other) const {
  return other && command == other->command && CommandExtensions::ArgumentsEqual(this, other);
}

int32_t Command::GetHashCode() const { return Detail::StringHash(command ? std::u16string_view(*command) : std::u16string_view()); }

void Command::Serialize(JsonWriter& w) const {
  w.WriteStartObject();
  WriteNullableString(w, Names::title, title);
  WriteNullableString(w, "command", command);
  if (tooltip && !tooltip->empty()) w.WriteString("tooltip", *tooltip);
  if (arguments && !arguments->empty()) {
    w.WritePropertyName("arguments");
    w.WriteStartArray();
    for (const AnyValue& a : *arguments) JsonRpc::JsonHelper::WriteJsonValueOfKnownType(w, a);
    w.WriteEndArray();
  }
  w.WriteEndObject();
}

void FromJson(const JsonValue& json, Command& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const Command& value) { value.Serialize(w); }

namespace CommandExtensions {

namespace {
bool SameLocations(const std::vector<Location>& a, const std::vector<Location>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Uri != b[i].Uri || !(a[i].Range == b[i].Range)) return false;
  return true;
}
}  // namespace

bool IsSameArgument(const AnyValue& a, const AnyValue& b) {
  // Different kinds never match: a 32-bit 1 is not a 64-bit 1.
  if (a.Value().index() != b.Value().index()) return false;
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = *b.TryGet<T>();
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return true;
        } else if constexpr (std::is_same_v<T, std::vector<Location>>) {
          return SameLocations(x, y);
        } else if constexpr (std::is_same_v<T, Platform::JsonValue>) {
          return x.SameAs(y) || (x.Kind() == y.Kind() && x.RawText() == y.RawText());
        } else {
          return x == y;
        }
      },
      a.Value());
}

bool ArgumentsEqual(const Command* first, const Command* second) {
  if (first == second) return true;
  if (!first || !second) return false;
  const auto& a = first->arguments;
  const auto& b = second->arguments;
  if (!a && !b) return true;
  if (!a || !b || a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i)
    if (!IsSameArgument((*a)[i], (*b)[i])) return false;
  return true;
}

bool TryCombine(const std::shared_ptr<Command>& first, const std::shared_ptr<Command>& second, std::shared_ptr<Command>& combined) {
  if (first == second || !first || !second) {
    combined = first ? first : second;
    return true;
  }
  combined.reset();
  if (first->command != second->command) return false;
  if (ArgumentsEqual(first.get(), second.get())) {
    combined = first;
    return true;
  }
  static const std::vector<AnyValue> kEmpty;
  const std::vector<AnyValue>& a = first->arguments ? *first->arguments : kEmpty;
  const std::vector<AnyValue>& b = second->arguments ? *second->arguments : kEmpty;
  const std::u16string_view name = first->command ? std::u16string_view(*first->command) : std::u16string_view();

  if (first->command && name == WellKnownCommands::FormatCode) {
    // One format command over the stretch covering both, in the argument form
    // its handler reads back (URI, Span).
    OptString uriA, uriB;
    PHP::Text::Span spanA, spanB;
    if (!WellKnownCommands::UnpackFormatCode(first->arguments, uriA, spanA) ||
        !WellKnownCommands::UnpackFormatCode(second->arguments, uriB, spanB))
      return false;
    if (uriA != uriB || !spanA.IsValid() || !spanB.IsValid()) return false;
    int32_t start = std::min(spanA.Start, spanB.Start);
    int32_t end = std::max(spanA.End(), spanB.End());
    combined = std::make_shared<Command>(first->title, first->command,
                                         std::vector<AnyValue>{AnyValue(*uriA), AnyValue(PHP::Text::Span(start, end - start))});
    return true;
  }

  if (first->command && name == WellKnownCommands::ImplementAbstracts && a.size() == 4 && b.size() == 4 &&
      IsSameArgument(a[0], b[0]) && IsSameArgument(a[1], b[1]) && IsSameArgument(a[2], b[2])) {
    const auto* membersA = a[3].TryGet<std::vector<std::u16string>>();
    const auto* membersB = b[3].TryGet<std::vector<std::u16string>>();
    if (!membersA || !membersB) return false;
    // A member named in both lists is implemented once.
    std::vector<std::u16string> members = *membersA;
    for (const std::u16string& m : *membersB)
      if (std::find(members.begin(), members.end(), m) == members.end()) members.push_back(m);
    combined = std::make_shared<Command>(first->title, first->command,
                                         std::vector<AnyValue>{a[0], a[1], a[2], AnyValue(std::move(members))});
    return true;
  }
  return false;
}

}  // namespace CommandExtensions

namespace WellKnownCommands {

bool UnpackFormatCode(std::span<const Platform::JsonValue> arguments, OptString& uri, PHP::Text::Span& span) {
  uri = arguments.size() >= 1 ? JsonRpc::JsonHelper::ReadString(arguments[0]) : std::nullopt;
  span = arguments.size() >= 2 ? Converters::SpanConverter::Read(arguments[1]) : PHP::Text::Span::Invalid();
  return uri.has_value();
}

bool UnpackFormatCode(const std::optional<std::vector<AnyValue>>& arguments, OptString& uri, PHP::Text::Span& span) {
  uri.reset();
  span = PHP::Text::Span::Invalid();
  if (!arguments) return false;
  const std::vector<AnyValue>& args = *arguments;
  if (args.size() >= 1) {
    if (const auto* s = args[0].TryGet<std::u16string>()) uri = *s;
    else if (const auto* j = args[0].TryGet<Platform::JsonValue>()) uri = JsonRpc::JsonHelper::ReadString(*j);
  }
  if (args.size() >= 2) {
    if (const auto* s = args[1].TryGet<PHP::Text::Span>()) span = *s;
    else if (const auto* j = args[1].TryGet<Platform::JsonValue>()) span = Converters::SpanConverter::Read(*j);
  }
  return uri.has_value();
}

}  // namespace WellKnownCommands

// --- Cancellation, messages, configuration, errors ----------------------------------------

bool CancelParams::TryGetIdAsLong(int64_t& id) const {
  if (const auto* j = Id.TryGet<Platform::JsonValue>()) {
    if (auto v = j->TryGetInt64()) {
      id = *v;
      return true;
    }
  } else if (const auto* l = Id.TryGet<int64_t>()) {
    id = *l;
    return true;
  } else if (const auto* i = Id.TryGet<int32_t>()) {
    id = *i;
    return true;
  }
  id = 0;
  return false;
}

void FromJson(const JsonValue& json, CancelParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const CancelParams& value) { JsonRpc::WriteFields(w, value); }


void FromJson(const JsonValue& json, LogMessageParams& out) { JsonRpc::ReadFields(json, out); }
void ToJson(JsonWriter& w, const LogMessageParams& value) { JsonRpc::WriteFields(w, value); }
void FromJson(const JsonValue& json, ShowMessageParams& out) { JsonRpc::ReadFields(json, out); }
void ToJson(JsonWriter& w, const ShowMessageParams& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ConfigurationItem& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ConfigurationItem& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ConfigurationParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ConfigurationParams& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, DidChangeConfigurationParams& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const DidChangeConfigurationParams& value) { JsonRpc::WriteFields(w, value); }

void FromJson(const JsonValue& json, ResponseError& out) { JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const ResponseError& value) { JsonRpc::WriteFields(w, value); }

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::LanguageServer::Protocol::Quillon {

using ::Quillon::LanguageServer::JsonRpc::FromJson;

TelemetryParams TelemetryParams::Exception(const std::exception& exception, OptString data, OptString stackTrace) {
  std::string name = typeid(exception).name();
  int status = 0;
  if (char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status)) {
    if (status == 0) name = demangled;
    std::free(demangled);
  }
  // The short name: without namespaces (and without template arguments'
  // namespaces cutting it short).
  size_t angle = name.find('<');
  size_t cut = name.rfind("::", angle == std::string::npos ? std::string::npos : angle);
  if (cut != std::string::npos) name = name.substr(cut + 2);

  TelemetryParams t;
  t.EventName = u"exception";
  t.ExceptionName = ::Quillon::Platform::Utf8ToUtf16(name);
  t.Message = ::Quillon::Platform::Utf8ToUtf16(exception.what());
  t.StackTrace = std::move(stackTrace);
  t.Data = std::move(data);
  return t;
}

void FromJson(const JsonValue& json, TelemetryParams& out) { ::Quillon::LanguageServer::JsonRpc::ReadFields(json, out); }

void ToJson(JsonWriter& w, const TelemetryParams& value) { ::Quillon::LanguageServer::JsonRpc::WriteFields(w, value); }

}  // namespace Quillon::LanguageServer::Protocol::Quillon

namespace Quillon::LanguageServer::JsonRpc::JsonHelper {

void WriteJsonValueOfKnownType(JsonWriter& w, const Protocol::AnyValue& value) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          w.WriteNullValue();
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
          w.WriteNumberValue(static_cast<int64_t>(x));
        } else if constexpr (std::is_same_v<T, bool>) {
          w.WriteBooleanValue(x);
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          w.WriteStringValue(x);
        } else if constexpr (std::is_same_v<T, std::vector<std::u16string>>) {
          w.WriteStartArray();
          for (const auto& s : x) w.WriteStringValue(s);
          w.WriteEndArray();
        } else if constexpr (std::is_same_v<T, Protocol::Position> || std::is_same_v<T, Protocol::Range>) {
          x.Serialize(w);
        } else if constexpr (std::is_same_v<T, PHP::Text::Span>) {
          Protocol::Converters::SpanConverter::Write(w, x);
        } else if constexpr (std::is_same_v<T, TextDocument::ClientUri>) {
          if (x.HasValue()) w.WriteStringValue(x.ToUriString());
          else w.WriteNullValue();
        } else if constexpr (std::is_same_v<T, PHP::Syntax::QualifiedName>) {
          std::u16string text = x.ToString();
          if (x.IsFullyQualifiedName()) w.WriteStringValue(u"\\", text);
          else w.WriteStringValue(text);
        } else if constexpr (std::is_same_v<T, std::vector<Protocol::Location>>) {
          w.WriteStartArray();
          for (const auto& l : x) l.Serialize(w);
          w.WriteEndArray();
        } else {
          static_assert(std::is_same_v<T, Platform::JsonValue>);
          w.WriteValue(x);
        }
      },
      value.Value());
}

void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<Protocol::Location>>& locations) {
  if (!locations) {
    w.WriteNullValue();
    return;
  }
  w.WriteStartArray();
  for (const auto& l : *locations) l.Serialize(w);
  w.WriteEndArray();
}

}  // namespace Quillon::LanguageServer::JsonRpc::JsonHelper
