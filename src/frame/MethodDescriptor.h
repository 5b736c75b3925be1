#pragma once
// One entry of the method table: a method name and the handler that turns a
// received message into a call of a typed handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include "platform/Cancellation.h"
#include <string>
#include <string_view>
#include <typeinfo>

#include "frame/JsonHelper.h"
#include "frame/MessageRecords.h"
#include "frame/RpcMessages.h"
#include "platform/Exceptions.h"

namespace Quillon::LanguageServer {

namespace JsonRpc {
class CommonMessageWriter;
}

// What the handlers need of the server.
class ILanguageServer {
 public:
  virtual ~ILanguageServer() = default;
  virtual JsonRpc::CommonMessageWriter& MessageWriter() const = 0;
  // Called by every handler once it is done with a message; drops the
  // message's cancellation source unless a newer request took its id.
  virtual void OnRequestFinished(const JsonRpc::RpcRequest& request, const std::shared_ptr<Platform::CancellationTokenSource>& source) = 0;
  // Runs a job on the thread pool (asynchronous requests).
  virtual void RunOnPool(std::function<void()> job) = 0;
};

using MethodHandler =
    std::function<void(const JsonRpc::RpcRequest& request, const std::shared_ptr<Platform::CancellationTokenSource>& source)>;

struct LanguageServerExtensions {
  // Sends the text as a "window/logMessage" of that type; true.
  static bool Trace(ILanguageServer& server, std::string_view text, MessageType type);
};

// A readable name of a type for telemetry.
std::string TypeName(const std::type_info& type);

namespace Detail {

// Reads the params of a message as T: absent params give T's empty value (an
// empty optional record, an undefined JSON element).
template <class T>
T ReadParams(const JsonRpc::RpcRequest& request) {
  T value{};
  if (!request.Params.IsUndefined()) {
    using JsonRpc::FromJson;
    FromJson(request.Params, value);
  }
  return value;
}

template <class T>
JsonRpc::JsonValueWriter ResultWriter(const T& result) {
  return [&result](Platform::JsonWriter& writer) {
    using JsonRpc::ToJson;
    ToJson(writer, result);
  };
}

// Shared tail of both request kinds; defined in MethodDescriptor.cpp.
enum class RequestOutcome { Answered, Cancelled, Failed };
void AnswerCancelled(ILanguageServer& server, const JsonRpc::RpcRequest& request);
void AnswerParamsError(ILanguageServer& server, const JsonRpc::RpcRequest& request, const std::exception& error);
void AnswerHandlerError(ILanguageServer& server, const JsonRpc::RpcRequest& request, std::exception_ptr error);
void AnswerResult(ILanguageServer& server, const JsonRpc::RpcRequest& request, const JsonRpc::JsonValueWriter& result);
void ReportNotificationError(ILanguageServer& server, const JsonRpc::RpcRequest& request, const std::exception& error,
                             const std::string& paramTypeName);

template <class TParam, class TResult, class Handler>
void RunRequest(ILanguageServer& server, const Handler& handler, const JsonRpc::RpcRequest& request,
                const Platform::CancellationToken& token) {
  std::optional<TParam> param;
  try {
    param.emplace(ReadParams<TParam>(request));
  } catch (const std::exception& error) {
    AnswerParamsError(server, request, error);
    return;
  }
  if (token.IsCancellationRequested()) {
    AnswerCancelled(server, request);
    return;
  }
  try {
    TResult result = handler(*param, token);
    AnswerResult(server, request, ResultWriter(result));
  } catch (...) {
    AnswerHandlerError(server, request, std::current_exception());
  }
}

inline std::string MethodName(std::string_view method) {
  if (method.empty()) throw Platform::ArgumentNullException("method");
  return std::string(method);
}

}  // namespace Detail

// Each factory refuses an empty method name (argument-null error naming "method").
struct MethodDescriptor {
  std::string Method;
  MethodHandler Handler;

  // A request answered on the dispatching thread.
  template <class TParam, class TResult>
  static MethodDescriptor CreateRequestHandler(ILanguageServer& server, std::string_view method,
                                               std::function<TResult(const TParam&, Platform::CancellationToken)> handler) {
    return {Detail::MethodName(method), [&server, handler = std::move(handler)](const JsonRpc::RpcRequest& request,
                                                                        const std::shared_ptr<Platform::CancellationTokenSource>& source) {
              try {
                Detail::RunRequest<TParam, TResult>(server, handler, request, source->Token());
              } catch (...) {
                // Answering itself failed (the output is gone); the request is over all the same.
              }
              server.OnRequestFinished(request, source);
            }};
  }

  // A request run as a job on the thread pool; the dispatcher goes on at once.
  template <class TParam, class TResult>
  static MethodDescriptor CreateAsyncRequestHandler(ILanguageServer& server, std::string_view method,
                                                    std::function<TResult(const TParam&, Platform::CancellationToken)> handler) {
    auto shared = std::make_shared<std::function<TResult(const TParam&, Platform::CancellationToken)>>(std::move(handler));
    return {Detail::MethodName(method), [&server, shared](const JsonRpc::RpcRequest& request,
                                                   const std::shared_ptr<Platform::CancellationTokenSource>& source) {
              server.RunOnPool([&server, shared, request, source] {
                try {
                  Detail::RunRequest<TParam, TResult>(server, *shared, request, source->Token());
                } catch (...) {
                }
                server.OnRequestFinished(request, source);
              });
            }};
  }

  // A notification: never answered; failures become telemetry naming the parameter type.
  template <class TParam>
  static MethodDescriptor CreateNotificationHandler(ILanguageServer& server, std::string_view method,
                                                    std::function<void(const TParam&, Platform::CancellationToken)> handler) {
    return {Detail::MethodName(method), [&server, handler = std::move(handler)](const JsonRpc::RpcRequest& request,
                                                                        const std::shared_ptr<Platform::CancellationTokenSource>& source) {
              try {
                std::optional<TParam> param;
                try {
                  param.emplace(Detail::ReadParams<TParam>(request));
                } catch (const std::exception& error) {
                  Detail::ReportNotificationError(server, request, error, TypeName(typeid(TParam)));
                }
                if (param && !source->IsCancellationRequested()) {
                  try {
                    handler(*param, source->Token());
                  } catch (const Platform::OperationCanceledException&) {
                  } catch (const std::exception& error) {
                    Detail::ReportNotificationError(server, request, error, TypeName(typeid(TParam)));
                  }
                }
                // Sent with an id, it is a request all the same, and every request is answered.
                if (request.HasId()) Detail::AnswerResult(server, request, JsonRpc::JsonValueWriter());
              } catch (...) {
              }
              server.OnRequestFinished(request, source);
            }};
  }
};

}  // namespace Quillon::LanguageServer
