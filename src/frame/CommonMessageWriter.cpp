/*
 * Serialises outgoing messages and passes them to Write one at a time. Responses, notifications
 * and requests all end in Send, which builds the complete text before taking the writer lock, so a
 * slow serialisation does not hold up other senders. The log, show-message and telemetry methods
 * are notifications with fixed method names.
 */
#include "frame/CommonMessageWriter.h"

#include "frame/MessageRecords.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::LanguageServer::JsonRpc {

using Platform::JsonValue;
using Platform::JsonWriter;

void CommonMessageWriter::Send(const JsonValueWriter& message) {
  std::unique_ptr<std::string> buffer;
  {
    // The buffer is moved out of the cache, so it belongs to this call alone and no lock is held
    // while the message is serialised; a callback that sends a message itself just gets another
    // buffer.
    std::lock_guard<std::mutex> guard(cacheLock_);
    buffer = std::move(cachedBuffer_);
  }
  // Another sender holds the cached buffer: serialise into a fresh one.
  if (!buffer) buffer = std::make_unique<std::string>();
  buffer->clear();
  {
    JsonWriter writer(*buffer);
    message(writer);
    // Checked before Write, so a message with an unclosed object or array never reaches the client
    // in part.
    if (writer.Depth() != 0) throw Platform::InvalidOperationException("An incomplete message cannot be sent.");
  }
  {
    std::lock_guard<std::mutex> guard(writerLock_);
    Write(*buffer);
  }
  buffer->clear();
  std::lock_guard<std::mutex> guard(cacheLock_);
  // If another sender has returned its buffer first, this one is freed; at most one is kept for
  // reuse.
  if (!cachedBuffer_) cachedBuffer_ = std::move(buffer);
}

void CommonMessageWriter::WriteResponse(const RpcResponseMessage& response) {
  Send([&](JsonWriter& writer) { response.Serialize(writer); });
}

void CommonMessageWriter::WriteResultResponse(const JsonValue& id, const JsonValueWriter& result) {
  RpcResponseMessage response;
  response.Id = id;
  // The response only points at the caller's writer. That is enough because Send serialises before
  // it returns; the same holds for the local error object in WriteErrorResponse.
  response.Result = &result;
  WriteResponse(response);
}

void CommonMessageWriter::WriteErrorResponse(const JsonValue& id, std::int32_t code, std::string_view message) {
  Protocol::ResponseError error;
  error.Code = code;
  error.Message = Platform::Utf8ToUtf16(message);
  RpcResponseMessage response;
  response.Id = id;
  response.Error = &error;
  WriteResponse(response);
}

void CommonMessageWriter::WriteNotification(std::string_view method, const JsonValueWriter& params) {
  RpcNotificationMessage notification{method, &params};
  Send([&](JsonWriter& writer) { notification.Serialize(writer); });
}

std::int64_t CommonMessageWriter::SendRequest(std::string_view method, const JsonValueWriter& params) {
  // The atomic increment gives concurrent senders different ids: if the last was 4, two of them
  // get 5 and 6.
  RpcRequestMessage request{method, &params, lastRequestId_.fetch_add(1) + 1};
  Send([&](JsonWriter& writer) { request.Serialize(writer); });
  return request.Id;
}

void CommonMessageWriter::SendShowMessage(std::u16string_view message, MessageType type) {
  Protocol::ShowMessageParams params;
  params.Type = type;
  params.Message = std::u16string(message);
  WriteNotification("window/showMessage", [&](JsonWriter& writer) { Protocol::ToJson(writer, params); });
}

void CommonMessageWriter::WriteMessage(std::u16string_view message, MessageType type) {
  if (message.empty()) return;
  Protocol::LogMessageParams params;
  params.Type = type;
  params.Message = std::u16string(message);
  WriteNotification("window/logMessage", [&](JsonWriter& writer) { Protocol::ToJson(writer, params); });
}

void CommonMessageWriter::WriteMessage(std::string_view utf8Message, MessageType type) {
  if (utf8Message.empty()) return;
  WriteMessage(Platform::Utf8ToUtf16(utf8Message), type);
}

void CommonMessageWriter::WriteTelemetry(const Protocol::Quillon::TelemetryParams& params) {
  WriteNotification("telemetry/event", [&](JsonWriter& writer) { Protocol::Quillon::ToJson(writer, params); });
}

void CommonMessageWriter::WriteExceptionTelemetry(const std::exception& error, const std::string* data) {
  Protocol::OptString dataText;
  // A null pointer leaves the data unset, whereas an empty string is passed on as present.
  if (data) dataText = Platform::Utf8ToUtf16(*data);
  WriteTelemetry(Protocol::Quillon::TelemetryParams::Exception(error, std::move(dataText)));
}

}  // namespace Quillon::LanguageServer::JsonRpc
