#pragma once
// Lists the files below a project's root and reports later changes to them.
// Tool folders (version control, editor settings, macOS metadata) are never
// entered and their changes never reported; every other folder is, hidden
// ones and node_modules included. Listing works with or without watching.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "model/contracts/Sequence.h"
#include "model/project/IProjectFolderContentService.h"
#include "platform/Disposable.h"

namespace Quillon::Platform {
class FileSystemWatcher;
struct FileSystemEvent;
}  // namespace Quillon::Platform

namespace Quillon::PHP::Nodes::Project {

class FolderContentService final : public IProjectFolderContentService, public Platform::IDisposable {
 public:
  // A missing path is an argument-null error naming "path", an empty one an
  // argument error "Cannot be empty.".
  FolderContentService(const std::optional<std::u16string>& path, bool watch);
  ~FolderContentService() override;
  FolderContentService(const FolderContentService&) = delete;
  FolderContentService& operator=(const FolderContentService&) = delete;

  const std::u16string& Root() const { return root_; }

  // Lazy: the directories are read as the sequence is enumerated, anew for
  // each enumeration. "php" and ".php" both list *.php. A directory whose
  // files cannot be listed throws from the enumeration.
  Sequence<std::u16string> EnumerateFiles(std::u16string_view pattern) const;
  // With the pattern as the platform takes it ("php" is the name php; ".php"
  // becomes "*.php"); unreadable directories are skipped.
  void EnumerateFiles(const FileCallback& callback, const std::optional<std::u16string>& startDirectory,
                      std::u16string_view pattern, const FileFilter& filter,
                      const Platform::CancellationToken& token) const override;

  FileEventHandlers& FileEvent() override { return fileEvent_; }

  // Starts watching the root on the first call (when watching is allowed
  // and the service is not disposed); the watcher, or null.
  Platform::FileSystemWatcher* EnsureFsWatcher();

  // The folder-name test on the last segment of a path.
  static bool IsIncludedFolder(std::u16string_view path);
  // Whether a change of this path is reported: only the first directory
  // below the root decides.
  bool IsIncludedFile(std::u16string_view path) const;

  void Dispose() override;

 private:
  void OnWatcherEvent(const Platform::FileSystemEvent& e);
  void Raise(int32_t kind, const std::u16string& path);

  std::mutex watcherMutex_;  // guards watcher_ while it is created or taken out
  std::unique_ptr<Platform::FileSystemWatcher> watcher_;
  std::atomic<Platform::FileSystemWatcher*> published_{nullptr};
  FileEventHandlers fileEvent_;
  std::u16string root_;
  std::atomic<int32_t> disposed_{0};
  bool watch_;
};

}  // namespace Quillon::PHP::Nodes::Project
