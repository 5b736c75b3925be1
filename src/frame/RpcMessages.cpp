/*
 * Turns parsed JSON into the one received message type and writes outgoing requests, notifications
 * and responses as JSON objects. Parsing checks only the message's kind and the kind of "method";
 * id, params and error are kept as raw JSON values for later code to interpret. The three
 * Serialize methods share small helpers, so the version member and the null fallback are the same
 * in each envelope. Payloads come in as callbacks that write straight into the caller's writer,
 * between the envelope's start and end.
 */
#include "frame/RpcMessages.h"

#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::JsonRpc {

using Platform::JsonException;
using Platform::JsonValue;
using Platform::JsonWriter;

RpcRequest RpcRequest::FromJson(const JsonValue& message) {
  if (!message.IsObject())
    throw JsonException(std::string("A JSON-RPC message must be an object, not ") + Platform::ToString(message.Kind()) + ".");
  RpcRequest request;
  for (const auto& member : message.Members()) {
    std::string_view name = member.Name();
    const JsonValue& value = member.Value();
    if (name == "id") {
      request.Id = value;
    } else if (name == "method") {
      if (value.IsString()) {
        request.Method = std::string(value.GetStringUtf8());
      } else if (value.IsNull()) {
        // Clears a name set by an earlier duplicate: "method":"a" followed by "method":null leaves
        // no method.
        request.Method.reset();
      } else {
        throw JsonException(std::string("The member 'method' must be a string, not ") + Platform::ToString(value.Kind()) + ".");
      }
    } else if (name == "params") {
      request.Params = value;
    } else if (name == "error") {
      request.Error = value;
    }
  }
  return request;
}

bool RpcRequest::TryGetIdAsLong(std::int64_t& id) const {
  if (Id.IsNumber()) {
    if (auto value = Id.TryGetInt64()) {
      id = *value;
      return true;
    }
  }
  // String ids, fractions such as 1.5 and numbers beyond 64 bits end here; id is overwritten with
  // 0, so only the return value tells this from a real id of 0.
  id = 0;
  return false;
}

namespace {

void WriteVersion(JsonWriter& writer) { writer.WriteString("jsonrpc", std::string_view("2.0")); }

void WriteMethod(JsonWriter& writer, std::string_view method) { writer.WriteString("method", method); }

void WriteOptionalValue(JsonWriter& writer, std::string_view name, const JsonValueWriter* value) {
  writer.WritePropertyName(name);
  // Both a null pointer and a pointer to an empty std::function count as no value; calling an
  // empty one would throw std::bad_function_call after the property name was written.
  if (value && *value) {
    (*value)(writer);
  } else {
    writer.WriteNullValue();
  }
}

}  // namespace

void RpcRequestMessage::Serialize(JsonWriter& writer) const {
  writer.WriteStartObject();
  WriteVersion(writer);
  writer.WriteNumber("id", Id);
  WriteMethod(writer, Method);
  WriteOptionalValue(writer, "params", Params);
  writer.WriteEndObject();
}

void RpcNotificationMessage::Serialize(JsonWriter& writer) const {
  writer.WriteStartObject();
  WriteVersion(writer);
  WriteMethod(writer, Method);
  WriteOptionalValue(writer, "params", Params);
  writer.WriteEndObject();
}

void RpcResponseMessage::Serialize(JsonWriter& writer) const {
  // Checked before the first write, so a refused response leaves no half-written object in the
  // writer.
  if (Id.IsUndefined()) throw Platform::InvalidOperationException("A response cannot be written without an id.");
  writer.WriteStartObject();
  WriteVersion(writer);
  writer.WritePropertyName(std::string_view("id"));
  // The id goes back as the JSON value it is, so a string "7" is not turned into the number 7.
  writer.WriteValue(Id);
  if (Error) {
    writer.WritePropertyName(std::string_view("error"));
    Protocol::ToJson(writer, *Error);
  } else {
    WriteOptionalValue(writer, "result", Result);
  }
  writer.WriteEndObject();
}

const JsonValue& JsonNull() {
  // Parsed on the first call only; initialisation of a local static is thread-safe, and the
  // returned reference stays valid until the program's static objects are destroyed.
  static const JsonValue value = JsonValue::Parse("null");
  return value;
}

}  // namespace Quillon::LanguageServer::JsonRpc
