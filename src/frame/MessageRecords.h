#pragma once
// Records of diagnostics, commands, cancellation, log and telemetry messages,
// configuration requests, capability registrations and errors; and the
// merging of two commands that code actions with the same title carry.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "frame/ClientUri.h"
#include "frame/DocumentRecords.h"
#include "frame/JsonHelper.h"
#include "text/Names.h"
#include "text/Span.h"

// Message types of "window/logMessage" and "window/showMessage".
enum class MessageType : int32_t { Error = 1, Warning = 2, Info = 3, Log = 4 };

namespace Quillon::LanguageServer::Protocol {

// A value of a member the protocol leaves open ("any"): a command argument, a
// request id, error data. The server builds it from the kinds below; what a
// client sends arrives as a raw JSON element. Other kinds (characters,
// doubles) cannot be stored, so they can never reach the writer.
class AnyValue {
 public:
  using Variant = std::variant<std::nullptr_t, std::u16string, std::vector<std::u16string>, int32_t, int64_t, bool, Position,
                               Range, PHP::Text::Span, TextDocument::ClientUri, PHP::Syntax::QualifiedName,
                               std::vector<Location>, Platform::JsonValue>;

  AnyValue() : value_(nullptr) {}
  AnyValue(std::nullptr_t) : value_(nullptr) {}
  AnyValue(std::u16string value) : value_(std::move(value)) {}
  AnyValue(std::u16string_view value) : value_(std::u16string(value)) {}
  AnyValue(const char16_t* value) : value_(std::u16string(value)) {}
  AnyValue(std::vector<std::u16string> value) : value_(std::move(value)) {}
  AnyValue(int32_t value) : value_(value) {}
  AnyValue(int64_t value) : value_(value) {}
  AnyValue(bool value) : value_(value) {}
  AnyValue(Position value) : value_(value) {}
  AnyValue(Range value) : value_(value) {}
  AnyValue(PHP::Text::Span value) : value_(value) {}
  AnyValue(TextDocument::ClientUri value) : value_(std::move(value)) {}
  AnyValue(PHP::Syntax::QualifiedName value) : value_(std::move(value)) {}
  AnyValue(std::vector<Location> value) : value_(std::move(value)) {}
  AnyValue(Platform::JsonValue value) : value_(std::move(value)) {}
  template <class T>
  AnyValue(T) = delete;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
  template <class T>
  bool Is() const { return std::holds_alternative<T>(value_); }
  template <class T>
  const T* TryGet() const { return std::get_if<T>(&value_); }
  const Variant& Value() const { return value_; }

 private:
  Variant value_;
};

// Read: JSON null is null, anything else stays a raw JSON element.
void FromJson(const JsonValue& json, AnyValue& out);
// Written by the known-type writer.
void ToJson(JsonWriter& w, const AnyValue& value);
inline bool IsJsonNull(const AnyValue& value) { return value.IsNull(); }

enum class DiagnosticSeverity : int32_t { Ignored = -1, Error = 1, Warning = 2, Information = 3, Hint = 4 };
enum class DiagnosticTag : int32_t { Unnecessary = 1, Deprecated = 2 };

struct Diagnostic {
  Protocol::Range Range;
  DiagnosticSeverity Severity = static_cast<DiagnosticSeverity>(0);
  OptString Code;
  OptString Source;
  OptString Message;
  std::optional<std::vector<DiagnosticTag>> Tags;

  // Same code (ordinal) and same range; nothing else is compared.
  bool Equals(const Diagnostic& other) const { return Code == other.Code && Range == other.Range; }
  bool operator==(const Diagnostic& other) const { return Equals(other); }
  // "range", "code", "source", "message" (null when null), "severity"
  // always, "tags" only when there are some.
  void Serialize(JsonWriter& w) const;
  // Read by this list; written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<Diagnostic>("Diagnostic",
        JsonRpc::Field("range", &Diagnostic::Range),
        JsonRpc::Field("code", &Diagnostic::Code),
        JsonRpc::Field("source", &Diagnostic::Source),
        JsonRpc::Field("message", &Diagnostic::Message),
        JsonRpc::Field("severity", &Diagnostic::Severity),
        JsonRpc::Field("tags", &Diagnostic::Tags));
    return fields;
  }
};

class PublishDiagnosticsParams : public JsonRpc::IJsonSerializable {
 public:
  OptString Uri;
  std::optional<std::vector<Diagnostic>> Diagnostics;
  // A negative version means none and is not written.
  int32_t Version = 0;
  void Serialize(JsonWriter& w) const override;
  // Read by this list; written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<PublishDiagnosticsParams>("PublishDiagnosticsParams",
        JsonRpc::Field("uri", &PublishDiagnosticsParams::Uri),
        JsonRpc::Field("version", &PublishDiagnosticsParams::Version),
        JsonRpc::Field("diagnostics", &PublishDiagnosticsParams::Diagnostics));
    return fields;
  }
};

class Command : public JsonRpc::IJsonSerializable {
 public:
  OptString title;
  OptString tooltip;
  OptString command;
  std::optional<std::vector<AnyValue>> arguments;

  Command() = default;
  Command(OptString title, OptString command, std::optional<std::vector<AnyValue>> arguments)
      : title(std::move(title)), command(std::move(command)), arguments(std::move(arguments)) {}

  // The same command name (ordinal) and equal arguments; title and tooltip
  // are not compared.
  bool Equals(const Command* other) const;
  // Agrees with Equals: only the command name is hashed.
  int32_t GetHashCode() const;
  // "title", "command" (null when null), "tooltip" and "arguments" only when
  // not empty.
  void Serialize(JsonWriter& w) const override;
  // Read by this list (arguments stay raw JSON); written by Serialize.
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<Command>("Command",
        JsonRpc::Field("title", &Command::title),
        JsonRpc::Field("tooltip", &Command::tooltip),
        JsonRpc::Field("command", &Command::command),
        JsonRpc::Field("arguments", &Command::arguments));
    return fields;
  }
};

namespace CommandExtensions {

// Whether the two commands can be represented by one, and that command.
bool TryCombine(const std::shared_ptr<Command>& first, const std::shared_ptr<Command>& second, std::shared_ptr<Command>& combined);
bool ArgumentsEqual(const Command* first, const Command* second);
bool IsSameArgument(const AnyValue& a, const AnyValue& b);

}  // namespace CommandExtensions

namespace WellKnownCommands {

// Arguments: document URI (string) and the stretch to format (Span).
inline constexpr std::u16string_view FormatCode = u"quillon:formatCode";
// Arguments: file name, class name (QualifiedName), index of the type in its
// file (int32) and the names of the members to implement (strings).
inline constexpr std::u16string_view ImplementAbstracts = u"quillon:implementabstracts";

// From the arguments a client sends back: the URI read as a string, the span
// by the span converter (invalid when missing). True when a URI was found.
bool UnpackFormatCode(std::span<const Platform::JsonValue> arguments, OptString& uri, PHP::Text::Span& span);
// From the server's own arguments: a string URI and a Span, else none and the
// invalid span. Raw JSON arguments are read as above.
bool UnpackFormatCode(const std::optional<std::vector<AnyValue>>& arguments, OptString& uri, PHP::Text::Span& span);

}  // namespace WellKnownCommands

struct CancelParams {
  AnyValue Id;
  // A JSON number without fraction or exponent that fits 64 bits, or a 32- or
  // 64-bit integer built by the server.
  bool TryGetIdAsLong(int64_t& id) const;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<CancelParams>("CancelParams",
        JsonRpc::Field("id", &CancelParams::Id));
    return fields;
  }
};

struct LogMessageParams {
  ::MessageType Type = static_cast<::MessageType>(0);
  OptString Message;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<LogMessageParams>("LogMessageParams",
        JsonRpc::Field("type", &LogMessageParams::Type),
        JsonRpc::Field("message", &LogMessageParams::Message));
    return fields;
  }
};

struct ShowMessageParams {
  ::MessageType Type = static_cast<::MessageType>(0);
  OptString Message;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ShowMessageParams>("ShowMessageParams",
        JsonRpc::Field("type", &ShowMessageParams::Type),
        JsonRpc::Field("message", &ShowMessageParams::Message));
    return fields;
  }
};

struct ConfigurationItem {
  OptString scopeUri;
  OptString section;
  ConfigurationItem() = default;
  explicit ConfigurationItem(OptString section) : section(std::move(section)) {}
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ConfigurationItem>("ConfigurationItem",
        JsonRpc::Field("scopeUri", &ConfigurationItem::scopeUri),
        JsonRpc::Field("section", &ConfigurationItem::section));
    return fields;
  }
};

struct ConfigurationParams {
  std::optional<std::vector<ConfigurationItem>> items;
  ConfigurationParams() = default;
  explicit ConfigurationParams(std::vector<ConfigurationItem> items) : items(std::move(items)) {}
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ConfigurationParams>("ConfigurationParams",
        JsonRpc::Field("items", &ConfigurationParams::items));
    return fields;
  }
};

struct DidChangeConfigurationParams {
  // The whole settings object, handed on unparsed.
  Platform::JsonValue settings;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidChangeConfigurationParams>("DidChangeConfigurationParams",
        JsonRpc::Field("settings", &DidChangeConfigurationParams::settings));
    return fields;
  }
};

template <class TOptions>
struct Registration {
  OptString Id;
  OptString Method;
  std::optional<TOptions> RegisterOptions;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<Registration>("Registration",
        JsonRpc::Field("id", &Registration::Id),
        JsonRpc::Field("method", &Registration::Method),
        JsonRpc::Field("registerOptions", &Registration::RegisterOptions));
    return fields;
  }
};

template <class TOptions>
struct RegistrationParams {
  std::optional<std::vector<Registration<TOptions>>> Registrations;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<RegistrationParams>("RegistrationParams",
        JsonRpc::Field("registrations", &RegistrationParams::Registrations));
    return fields;
  }
};

struct ResponseError {
  int32_t Code = 0;
  OptString Message;
  AnyValue Data;
  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<ResponseError>("ResponseError",
        JsonRpc::Field("code", &ResponseError::Code),
        JsonRpc::Field("message", &ResponseError::Message),
        JsonRpc::Field("data", &ResponseError::Data));
    return fields;
  }
};

void FromJson(const JsonValue& json, Diagnostic& out);
void ToJson(JsonWriter& w, const Diagnostic& value);
void FromJson(const JsonValue& json, PublishDiagnosticsParams& out);
void ToJson(JsonWriter& w, const PublishDiagnosticsParams& value);
void FromJson(const JsonValue& json, Command& out);
void ToJson(JsonWriter& w, const Command& value);
void FromJson(const JsonValue& json, CancelParams& out);
void ToJson(JsonWriter& w, const CancelParams& value);
void FromJson(const JsonValue& json, LogMessageParams& out);
void ToJson(JsonWriter& w, const LogMessageParams& value);
void FromJson(const JsonValue& json, ShowMessageParams& out);
void ToJson(JsonWriter& w, const ShowMessageParams& value);
void FromJson(const JsonValue& json, ConfigurationItem& out);
void ToJson(JsonWriter& w, const ConfigurationItem& value);
void FromJson(const JsonValue& json, ConfigurationParams& out);
void ToJson(JsonWriter& w, const ConfigurationParams& value);
void FromJson(const JsonValue& json, DidChangeConfigurationParams& out);
void ToJson(JsonWriter& w, const DidChangeConfigurationParams& value);
void FromJson(const JsonValue& json, ResponseError& out);
void ToJson(JsonWriter& w, const ResponseError& value);

template <class TOptions>
void FromJson(const JsonValue& json, Registration<TOptions>& out) { JsonRpc::ReadFields(json, out); }
template <class TOptions>
void ToJson(JsonWriter& w, const Registration<TOptions>& value) { JsonRpc::WriteFields(w, value); }
template <class TOptions>
void FromJson(const JsonValue& json, RegistrationParams<TOptions>& out) { JsonRpc::ReadFields(json, out); }
template <class TOptions>
void ToJson(JsonWriter& w, const RegistrationParams<TOptions>& value) { JsonRpc::WriteFields(w, value); }

}  // namespace Quillon::LanguageServer::Protocol

namespace Quillon::LanguageServer::Protocol::Quillon {

// The parameters of "telemetry/event".
struct TelemetryParams {
  OptString EventName;
  OptString ExceptionName;
  OptString Message;
  OptString StackTrace;
  OptString Data;
  static const auto& JsonFields() {
    static const auto fields = ::Quillon::LanguageServer::JsonRpc::Fields<TelemetryParams>("TelemetryParams",
        ::Quillon::LanguageServer::JsonRpc::Field("event", &TelemetryParams::EventName),
        ::Quillon::LanguageServer::JsonRpc::Field("exception", &TelemetryParams::ExceptionName),
        ::Quillon::LanguageServer::JsonRpc::Field("message", &TelemetryParams::Message),
        ::Quillon::LanguageServer::JsonRpc::Field("stack", &TelemetryParams::StackTrace),
        ::Quillon::LanguageServer::JsonRpc::Field("data", &TelemetryParams::Data));
    return fields;
  }

  // Event "exception" with the exception's type name (without namespaces)
  // and message. C++ exceptions carry no stack trace of their own; a caller
  // that captured one passes it in.
  static TelemetryParams Exception(const std::exception& exception, OptString data = std::nullopt,
                                   OptString stackTrace = std::nullopt);
};

void FromJson(const JsonValue& json, TelemetryParams& out);
void ToJson(JsonWriter& w, const TelemetryParams& value);

}  // namespace Quillon::LanguageServer::Protocol::Quillon

namespace Quillon::LanguageServer::JsonRpc::JsonHelper {

// Writes a command argument or another open value by its kind: numbers,
// booleans, strings, string arrays, positions, spans ({"start","length"}),
// ranges, client URIs (their encoded text, null when none), qualified names
// (a leading backslash when fully qualified), locations and raw JSON.
void WriteJsonValueOfKnownType(JsonWriter& w, const Protocol::AnyValue& value);
// An array of the locations' own objects, or null.
void WriteJsonValue(JsonWriter& w, const std::optional<std::vector<Protocol::Location>>& locations);

}  // namespace Quillon::LanguageServer::JsonRpc::JsonHelper
