/*
 * Pairs each message's method name with a callback that writes its parameters, and hands both to
 * the message writer as a request or a notification. The senders that take the server instead of a
 * writer first ask it what the client supports or has used, and return false with nothing written
 * when the answer is no.
 */
#include "server/ClientMessages.h"

#include "server/PhpLanguageServer.h"

namespace Quillon::PHP::LanguageServer {

namespace Lsp = ::Quillon::LanguageServer::Protocol;
namespace JsonRpc = ::Quillon::LanguageServer::JsonRpc;
using Platform::JsonWriter;

namespace {

// The callback keeps a reference to the value, not a copy, so the value must live until the
// callback has run. The senders below keep theirs alive until the writer call returns.
template <class T>
JsonRpc::JsonValueWriter Params(const T& value) {
  return [&value](JsonWriter& writer) {
    using JsonRpc::ToJson;
    using Lsp::ToJson;
    // Left unqualified so that the ToJson overloads of both namespaces compete and the type of the
    // value picks one; qualifying the call would tie it to one family of records.
    ToJson(writer, value);
  };
}

}  // namespace

std::int64_t MessageWriterExtensions::SendApplyEdit(Writer& writer, const ApplyWorkspaceEditParams& params) {
  return writer.SendRequest("workspace/applyEdit", Params(params));
}

std::int64_t MessageWriterExtensions::SendApplyExtractMethod(Writer& writer, const ApplyWorkspaceEditParams& params) {
  return writer.SendRequest("workspace/applyExtractMethod", Params(params));
}

std::int64_t MessageWriterExtensions::SendApplySnippet(Writer& writer, const ApplyWorkspaceEditParams& params) {
  return writer.SendRequest("workspace/applySnippet", Params(params));
}

// The temporary parameters live until the end of the full expression, so the reference held by the
// callback stays valid throughout the inner call.
std::int64_t MessageWriterExtensions::SendApplySnippet(Writer& writer, std::u16string uri, Lsp::TextEdit edit) {
  return SendApplySnippet(writer, ApplyWorkspaceEditParams::Snippet(std::move(uri), std::move(edit)));
}

bool MessageWriterExtensions::SendCodeLensRefresh(PhpLanguageServer& server) {
  if (!server.HasRequestedFeature(PhpLanguageServer::RequestedFeature::CodeLenses)) return false;
  server.MessageWriter().SendRequest("workspace/codeLens/refresh", {});
  return true;
}

bool MessageWriterExtensions::SendInlayHintRefresh(PhpLanguageServer& server) {
  if (!server.HasRequestedFeature(PhpLanguageServer::RequestedFeature::InlayHints)) return false;
  server.MessageWriter().SendRequest("workspace/inlayHint/refresh", {});
  return true;
}

void QuillonNotifications::SendPeekLocations(Writer& writer, std::u16string uri, Lsp::Position position,
                                             std::vector<Lsp::Location> locations) {
  ::Quillon::PHP::LanguageServer::Protocol::Quillon::QuillonNotifications::peekLocationsData data;
  data.uri = std::move(uri);
  data.position = position;
  data.locations = std::move(locations);
  writer.WriteNotification("quillon/peekLocations", Params(data));
}

void QuillonNotifications::SendLoadStatus(Writer& writer, const ::Quillon::LanguageServer::Protocol::Quillon::LoadStatusParams& status) {
  writer.WriteNotification("quillon/loadStatus", Params(status));
}

// The feature tested and the notification sent carry the same string; change them together.
bool QuillonNotifications::SendTriggerSuggestion(PhpLanguageServer& server) {
  if (!server.HasClientFeature("quillon/triggerSuggestion")) return false;
  server.MessageWriter().WriteNotification("quillon/triggerSuggestion", {});
  return true;
}

}  // namespace Quillon::PHP::LanguageServer
