#pragma once
// The workspace side of the protocol: the client's file-change events and the
// watcher registration that asks for them, workspace-folder changes and the
// workspace-symbol query.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/project/FolderContentChangedEventArgs.h"
#include "server/protocol/RpcContext.h"

namespace Quillon::LanguageServer::Protocol {

enum class FileChangeType : int32_t { Created = 1, Changed = 2, Deleted = 3 };

class FileEvent {
 public:
  OptString Uri;
  FileChangeType Type = static_cast<FileChangeType>(0);

  // Created, changed and deleted give the kinds added (0), changed (1) and
  // removed (2), anything else -1; the path is the local file's path, or the
  // URI text as received when it names no local file. An event without a URI
  // cannot be converted (argument-null error).
  ::Quillon::PHP::Nodes::Project::FolderContentChangedEventArgs ToFolderContentChangedEventArgs() const;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<FileEvent>("FileEvent",
        JsonRpc::Field("uri", &FileEvent::Uri),
        JsonRpc::Field("type", &FileEvent::Type));
    return fields;
  }
};

struct DidChangeWatchedFilesParams {
  // In the client's order.
  std::optional<std::vector<FileEvent>> Changes;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidChangeWatchedFilesParams>("DidChangeWatchedFilesParams",
        JsonRpc::Field("changes", &DidChangeWatchedFilesParams::Changes));
    return fields;
  }
};

// Flags of the changes a watcher reports.
enum class WatchKind : uint32_t { Create = 1, Change = 2, Delete = 4, All = 7 };

struct FileSystemWatcherPattern {
  OptString GlobPattern;
  // None leaves the client's default.
  std::optional<WatchKind> Kind;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<FileSystemWatcherPattern>("FileSystemWatcherPattern",
        JsonRpc::Field("globPattern", &FileSystemWatcherPattern::GlobPattern),
        JsonRpc::Field("kind", &FileSystemWatcherPattern::Kind));
    return fields;
  }
};

struct DidChangeWatchedFilesRegistrationOptions {
  std::optional<std::vector<FileSystemWatcherPattern>> Watchers;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<DidChangeWatchedFilesRegistrationOptions>("DidChangeWatchedFilesRegistrationOptions",
        JsonRpc::Field("watchers", &DidChangeWatchedFilesRegistrationOptions::Watchers));
    return fields;
  }
};

// The parameters of "workspace/didChangeWorkspaceFolders".
struct WorkspaceFoldersChangeEvent {
  std::optional<std::vector<WorkspaceFolder>> added;
  std::optional<std::vector<WorkspaceFolder>> removed;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<WorkspaceFoldersChangeEvent>("WorkspaceFoldersChangeEvent",
        JsonRpc::Field("added", &WorkspaceFoldersChangeEvent::added),
        JsonRpc::Field("removed", &WorkspaceFoldersChangeEvent::removed));
    return fields;
  }
};

// Read from the member "event" when the parameters nest the change there, as
// standard clients send it, and from the parameters themselves otherwise.
void FromJson(const JsonValue& json, WorkspaceFoldersChangeEvent& out);

struct WorkspaceSymbolParams {
  OptString Query;

  static const auto& JsonFields() {
    static const auto fields = JsonRpc::Fields<WorkspaceSymbolParams>("WorkspaceSymbolParams",
        JsonRpc::Field("query", &WorkspaceSymbolParams::Query));
    return fields;
  }
};

}  // namespace Quillon::LanguageServer::Protocol
