#pragma once
// What the server sends the editor on its own initiative: requests to apply
// edits and snippets or to refresh code lenses and inlay hints, and the
// custom notifications under "quillon/". Requests get a new id each and their
// replies are not waited for.
#include <cstdint>
#include <string>
#include <vector>

#include "frame/CommonMessageWriter.h"
#include "frame/DocumentRecords.h"
#include "server/protocol/CodeActionRecords.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "server/protocol/QuillonRecords.h"

namespace Quillon::PHP::LanguageServer {

class PhpLanguageServer;

struct MessageWriterExtensions {
  using Writer = ::Quillon::LanguageServer::JsonRpc::CommonMessageWriter;
  using ApplyWorkspaceEditParams = ::Quillon::LanguageServer::Protocol::ApplyWorkspaceEditParams;

  // "workspace/applyEdit".
  static std::int64_t SendApplyEdit(Writer& writer, const ApplyWorkspaceEditParams& params);
  // "workspace/applyExtractMethod": the edit of an extracted function, which
  // the editor follows with a rename of the new name.
  static std::int64_t SendApplyExtractMethod(Writer& writer, const ApplyWorkspaceEditParams& params);
  // "workspace/applySnippet": the edit's text is a snippet with placeholders.
  static std::int64_t SendApplySnippet(Writer& writer, const ApplyWorkspaceEditParams& params);
  // The same with one edit of one document and no label.
  static std::int64_t SendApplySnippet(Writer& writer, std::u16string uri,
                                       ::Quillon::LanguageServer::Protocol::TextEdit edit);
  // "workspace/codeLens/refresh" and "workspace/inlayHint/refresh", with null
  // params; only to a client that has asked for code lenses (inlay hints) at
  // least once, since one that never asked has nothing to refresh. True when sent.
  static bool SendCodeLensRefresh(PhpLanguageServer& server);
  static bool SendInlayHintRefresh(PhpLanguageServer& server);
};

struct QuillonNotifications {
  using Writer = ::Quillon::LanguageServer::JsonRpc::CommonMessageWriter;

  // "quillon/peekLocations": the editor opens a peek view at the position.
  static void SendPeekLocations(Writer& writer, std::u16string uri, ::Quillon::LanguageServer::Protocol::Position position,
                                std::vector<::Quillon::LanguageServer::Protocol::Location> locations);
  // "quillon/loadStatus": the workspace's loading progress.
  static void SendLoadStatus(Writer& writer, const ::Quillon::LanguageServer::Protocol::Quillon::LoadStatusParams& status);
  // "quillon/triggerSuggestion": the editor opens completion at the caret;
  // only to a client that announced the notification among its client
  // features. True when sent.
  static bool SendTriggerSuggestion(PhpLanguageServer& server);
};

}  // namespace Quillon::PHP::LanguageServer
