#pragma once
// JSON-RPC messages: the one received message type (request, notification or
// response alike) and the envelopes of outgoing messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame/MessageRecords.h"
#include "platform/Json.h"

namespace Quillon::LanguageServer::JsonRpc {

// Writes exactly one JSON value.
using JsonValueWriter = std::function<void(Platform::JsonWriter&)>;

// Standard JSON-RPC error codes used by the frame.
namespace ErrorCodes {
inline constexpr std::int32_t ParseError = -32700;
inline constexpr std::int32_t InvalidRequest = -32600;
inline constexpr std::int32_t MethodNotFound = -32601;
inline constexpr std::int32_t InvalidParams = -32602;
inline constexpr std::int32_t InternalError = -32603;
// A request other than "initialize" that came before it.
inline constexpr std::int32_t ServerNotInitialized = -32002;
// Failures of a handler and cancelled requests.
inline constexpr std::int32_t RequestFailed = -32800;
}  // namespace ErrorCodes

// One received message. Id, Params and Error are undefined when absent.
struct RpcRequest {
  Platform::JsonValue Id;
  std::optional<std::string> Method;
  Platform::JsonValue Params;
  Platform::JsonValue Error;

  // Reads a parsed message. Members are matched by exact name, the last of
  // duplicates wins, others ("jsonrpc" among them) are ignored. A value that
  // is not an object, or a "method" that is neither a string nor null, is a
  // JsonException.
  static RpcRequest FromJson(const Platform::JsonValue& message);

  // The id when it is a JSON number that is an integer in the signed 64-bit range.
  bool TryGetIdAsLong(std::int64_t& id) const;
  bool HasId() const { return !Id.IsUndefined(); }
};

// Outgoing messages. Each writes one complete JSON object.
struct RpcRequestMessage {
  std::string_view Method;
  const JsonValueWriter* Params = nullptr;  // null writes "params": null
  std::int64_t Id = 0;
  void Serialize(Platform::JsonWriter& writer) const;
};

struct RpcNotificationMessage {
  std::string_view Method;
  const JsonValueWriter* Params = nullptr;
  void Serialize(Platform::JsonWriter& writer) const;
};

struct RpcResponseMessage {
  Platform::JsonValue Id;
  const JsonValueWriter* Result = nullptr;  // null writes "result": null
  const Protocol::ResponseError* Error = nullptr;  // when set, "error" replaces "result"
  // A response without an id cannot be written (InvalidOperationException).
  void Serialize(Platform::JsonWriter& writer) const;
};

// Raised by a handler to answer its request with a JSON-RPC error of its own.
class ErrorResponseException : public std::runtime_error {
 public:
  explicit ErrorResponseException(const std::string& message) : std::runtime_error(message) {}
  ErrorResponseException(const std::string& message, std::int32_t code) : std::runtime_error(message), code_(code) {}
  std::int32_t ErrorCode() const noexcept { return code_; }
  void SetErrorCode(std::int32_t code) noexcept { code_ = code; }

 private:
  std::int32_t code_ = ErrorCodes::RequestFailed;
};

// The JSON null value, for the id of responses to unreadable messages.
const Platform::JsonValue& JsonNull();

}  // namespace Quillon::LanguageServer::JsonRpc
