#pragma once
// The one writer of everything the server sends. Messages are serialised
// outside the lock into a reused buffer; only the framed write of a complete
// body is serialised, so frames from different threads never interleave.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "frame/MessageRecords.h"
#include "frame/RpcMessages.h"
#include "platform/Json.h"


namespace Quillon::LanguageServer::JsonRpc {

class CommonMessageWriter {
 public:
  // Requests sent to the client are numbered from here on (the first is 4097).
  static constexpr std::int64_t kFirstRequestIdBase = 4096;

  CommonMessageWriter() = default;
  virtual ~CommonMessageWriter() = default;
  CommonMessageWriter(const CommonMessageWriter&) = delete;
  CommonMessageWriter& operator=(const CommonMessageWriter&) = delete;

  // A response for `id` whose "result" is written by `result` (null when empty).
  void WriteResultResponse(const Platform::JsonValue& id, const JsonValueWriter& result);
  // An error response; `message` is UTF-8.
  void WriteErrorResponse(const Platform::JsonValue& id, std::int32_t code, std::string_view message);
  void WriteResponse(const RpcResponseMessage& response);
  void WriteNotification(std::string_view method, const JsonValueWriter& params);
  // Sends a request to the client and returns its id; replies are not awaited.
  std::int64_t SendRequest(std::string_view method, const JsonValueWriter& params);
  // "client/registerCapability" with one registration; returns the request id.
  template <class TOptions>
  std::int64_t Registration(std::u16string_view registrationId, std::u16string_view method,
                            std::optional<TOptions> registerOptions) {
    Protocol::RegistrationParams<TOptions> params;
    params.Registrations.emplace();
    params.Registrations->push_back({std::u16string(registrationId), std::u16string(method), std::move(registerOptions)});
    return SendRequest("client/registerCapability", [&](Platform::JsonWriter& writer) { Protocol::ToJson(writer, params); });
  }

  // "window/showMessage".
  void SendShowMessage(std::u16string_view message, MessageType type);
  // "window/logMessage"; nothing at all for an empty message.
  void WriteMessage(std::u16string_view message, MessageType type);
  void WriteMessage(std::string_view utf8Message, MessageType type);
  // "telemetry/event".
  void WriteTelemetry(const Protocol::Quillon::TelemetryParams& params);
  // A telemetry event of kind "exception" for the error.
  void WriteExceptionTelemetry(const std::exception& error, const std::string* data = nullptr);

 protected:
  // Frames and writes one complete body; called with the writer lock held.
  virtual void Write(std::string_view body) = 0;

 private:
  void Send(const JsonValueWriter& message);

  std::mutex writerLock_;
  std::mutex cacheLock_;
  std::unique_ptr<std::string> cachedBuffer_;
  std::atomic<std::int64_t> lastRequestId_{kFirstRequestIdBase};
};

}  // namespace Quillon::LanguageServer::JsonRpc
