/*
 * Turns the outcome of a dispatched message into what the server's message writer sends: a result,
 * an error response or exception telemetry. The handler templates call these functions once the
 * params are read or the typed handler has returned or thrown. Responses go out only for a message
 * that has an id, while telemetry does not depend on one. Exceptions from the writer are not
 * caught here and pass to the calling template.
 */
#include "frame/MethodDescriptor.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "frame/CommonMessageWriter.h"

namespace Quillon::LanguageServer {

std::string TypeName(const std::type_info& type) {
  // The demangler allocates its result with malloc, hence the release through free. When it fails,
  // the raw name from type_info is returned, so the caller still gets a usable text.
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

bool LanguageServerExtensions::Trace(ILanguageServer& server, std::string_view text, MessageType type) {
  server.MessageWriter().WriteMessage(text, type);
  return true;
}

namespace Detail {

namespace {
std::string MethodName(const JsonRpc::RpcRequest& request) { return request.Method.value_or(std::string()); }
}  // namespace

void AnswerCancelled(ILanguageServer& server, const JsonRpc::RpcRequest& request) {
  if (!request.HasId()) return;
  server.MessageWriter().WriteErrorResponse(request.Id, JsonRpc::ErrorCodes::RequestFailed,
                                            "The request '" + MethodName(request) + "' was cancelled.");
}

void AnswerParamsError(ILanguageServer& server, const JsonRpc::RpcRequest& request, const std::exception& error) {
  // Telemetry comes before the id check, so unreadable params are reported even when nobody waits
  // for an answer.
  server.MessageWriter().WriteExceptionTelemetry(error);
  if (!request.HasId()) return;
  server.MessageWriter().WriteErrorResponse(request.Id, JsonRpc::ErrorCodes::InvalidParams, error.what());
}

// The writer passed in by RunRequest refers to the handler's result by reference, so it must be
// used before this call returns and not be stored.
void AnswerResult(ILanguageServer& server, const JsonRpc::RpcRequest& request, const JsonRpc::JsonValueWriter& result) {
  if (!request.HasId()) return;
  server.MessageWriter().WriteResultResponse(request.Id, result);
}

void AnswerHandlerError(ILanguageServer& server, const JsonRpc::RpcRequest& request, std::exception_ptr error) {
  try {
    // Rethrowing lets the catch clauses sort the error by type. The specific clauses must stay
    // ahead of std::exception, which would otherwise take any type derived from it.
    std::rethrow_exception(error);
  } catch (const Platform::OperationCanceledException&) {
    AnswerCancelled(server, request);
  } catch (const JsonRpc::ErrorResponseException& e) {
    // The handler chose this code and message itself, so they are sent as they are and no
    // telemetry is written.
    if (request.HasId()) server.MessageWriter().WriteErrorResponse(request.Id, e.ErrorCode(), e.what());
  } catch (const std::exception& e) {
    if (request.HasId()) {
      server.MessageWriter().WriteErrorResponse(
          request.Id, JsonRpc::ErrorCodes::RequestFailed,
          "Error processing the request '" + MethodName(request) + "': " + e.what());
    }
    server.MessageWriter().WriteExceptionTelemetry(e);
  } catch (...) {
    // There is no exception object to describe here, so only the response is sent.
    if (request.HasId()) {
      server.MessageWriter().WriteErrorResponse(
          request.Id, JsonRpc::ErrorCodes::RequestFailed,
          "Error processing the request '" + MethodName(request) + "': unknown error");
    }
  }
}

void ReportNotificationError(ILanguageServer& server, const JsonRpc::RpcRequest& request, const std::exception& error,
                             const std::string& paramTypeName) {
  (void)request;
  server.MessageWriter().WriteExceptionTelemetry(error, &paramTypeName);
}

}  // namespace Detail

}  // namespace Quillon::LanguageServer
