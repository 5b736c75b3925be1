#include "server/protocol/WorkspaceRecords.h"

#include "frame/ClientUri.h"

namespace Quillon::LanguageServer::Protocol {

::Quillon::PHP::Nodes::Project::FolderContentChangedEventArgs FileEvent::ToFolderContentChangedEventArgs() const {
  using Args = ::Quillon::PHP::Nodes::Project::FolderContentChangedEventArgs;
  Args::ChangeKind kind = -1;
  switch (Type) {
    case FileChangeType::Created: kind = Args::Added; break;
    case FileChangeType::Changed: kind = Args::Changed; break;
    case FileChangeType::Deleted: kind = Args::Removed; break;
  }
  OptString path;
  if (Uri) {
    std::u16string local;
    path = TextDocument::ClientUri(*Uri).TryGetLocalPath(local) ? local : *Uri;
  }
  return Args(kind, path);
}

void FromJson(const JsonValue& json, WorkspaceFoldersChangeEvent& out) {
  JsonValue event = json.Find("event");
  JsonRpc::ReadFields(event.IsObject() ? event : json, out);
}

}  // namespace Quillon::LanguageServer::Protocol
