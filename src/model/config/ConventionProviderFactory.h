#pragma once
// Creates convention workspaces' file access and hooks a watcher to a
// workspace, so that edits of .editorconfig files invalidate what was read.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/config/Workspace.h"
#include "platform/Disposable.h"

namespace Quillon::Platform {
class FileSystemWatcher;
}

namespace Quillon::Utils::EditorConfig::FileSystem {

struct FileChangedEventArgs {
  explicit FileChangedEventArgs(std::string fullPath);
  std::string FullPath;
};

class IFileSystemWatcher : public Platform::IDisposable {
 public:
  virtual Platform::HandlerList<const FileChangedEventArgs&>& FileAdded() = 0;
  virtual Platform::HandlerList<const FileChangedEventArgs&>& FileRemoved() = 0;
  virtual Platform::HandlerList<const FileChangedEventArgs&>& FileChanged() = 0;
};

// Over the platform watcher: created -> added, changed -> changed, deleted ->
// removed, a rename -> removed (old path) then added (new path).
class DefaultFileSystemWatcher final : public IFileSystemWatcher {
 public:
  // An empty directory watches nothing; a watcher that cannot be created
  // leaves the object without one and raises nothing.
  DefaultFileSystemWatcher(std::string_view directory, std::string_view filter);
  ~DefaultFileSystemWatcher() override;

  Platform::HandlerList<const FileChangedEventArgs&>& FileAdded() override { return added_; }
  Platform::HandlerList<const FileChangedEventArgs&>& FileRemoved() override { return removed_; }
  Platform::HandlerList<const FileChangedEventArgs&>& FileChanged() override { return changed_; }
  bool IsWatching() const;
  void Dispose() override;

 private:
  Platform::HandlerList<const FileChangedEventArgs&> added_, removed_, changed_;
  mutable std::mutex mutex_;  // guards watcher_
  std::unique_ptr<Platform::FileSystemWatcher> watcher_;
};

}  // namespace Quillon::Utils::EditorConfig::FileSystem

namespace Quillon::Utils::EditorConfig {

class ConventionProviderFactory {
 public:
  using WatcherCreator =
      std::function<std::shared_ptr<FileSystem::IFileSystemWatcher>(const std::string& directory,
                                                                    const std::string& filter)>;

  // The platform's watcher and file reading.
  ConventionProviderFactory();
  // A missing watcher creator means the owner forwards file events itself.
  ConventionProviderFactory(WatcherCreator watcherCreator, FileReaderCreator fileReaderCreator);

  const FileReaderCreator& FileReader() const { return fileReaderCreator_; }
  std::shared_ptr<Workspace> CreateWorkspace(std::string_view rootFolder) const;
  bool TryHookWatcher(const std::shared_ptr<Workspace>& workspace) const;

  // The file's text (UTF-8; a byte-order mark decides when there is one), or
  // none when there is no such file or it cannot be read.
  static std::optional<std::string> TryOpenFile(const std::string& path);
  static std::shared_ptr<FileSystem::IFileSystemWatcher> CreateFileSystemWatcher(const std::string& directory,
                                                                                  const std::string& filter);

 private:
  WatcherCreator watcherCreator_;
  FileReaderCreator fileReaderCreator_;
};

}  // namespace Quillon::Utils::EditorConfig
