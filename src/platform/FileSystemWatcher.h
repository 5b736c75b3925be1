#pragma once
// A recursive watcher of one directory tree. On Linux it keeps one inotify
// watch per directory, adds watches for directories as they appear, pairs the
// two halves of a move by their cookie into one rename, reports a move out of
// the tree as a deletion and a move into it as a creation, and rescans the
// tree when the kernel's queue overflowed. When the kernel refuses another
// watch (the per-user limit), it falls back to polling the tree, so events
// keep coming, only later. Events are delivered on the watcher's own thread,
// one at a time, in the order they were seen.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Quillon::Platform {

enum class WatcherChangeType : uint8_t { Created = 1, Deleted = 2, Changed = 4, Renamed = 8 };

// What the watcher reports; a bit set.
enum class NotifyFilters : uint8_t {
  FileName = 1,       // files created, deleted, renamed
  DirectoryName = 2,  // directories created, deleted, renamed
  LastWrite = 4,      // files written
  CreationTime = 8,   // files whose times or attributes were set
};
constexpr NotifyFilters operator|(NotifyFilters a, NotifyFilters b) {
  return static_cast<NotifyFilters>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(NotifyFilters set, NotifyFilters flag) {
  return (static_cast<uint8_t>(set) & static_cast<uint8_t>(flag)) != 0;
}

struct FileSystemEvent {
  WatcherChangeType ChangeType;
  std::string FullPath;     // UTF-8, as the file system has it
  std::string OldFullPath;  // renames only
  bool IsDirectory = false;
};

struct FileSystemWatcherOptions {
  std::string Directory;
  // A wildcard on the last name (MatchesWildcard); empty, "*" and "*.*" take every name.
  std::string Filter = "*";
  bool IncludeSubdirectories = true;
  NotifyFilters Notify = NotifyFilters::FileName | NotifyFilters::DirectoryName | NotifyFilters::LastWrite;
  // Polling instead of inotify from the start.
  bool ForcePolling = false;
  std::chrono::milliseconds PollInterval{1000};
  // Watches this watcher may hold before it falls back to polling; 0 leaves
  // the limit to the kernel.
  size_t MaxWatches = 0;
};

class FileSystemWatcher {
 public:
  using Handler = std::function<void(const FileSystemEvent&)>;

  // Takes the tree's first snapshot and places the watches before it returns,
  // so every change made after construction is seen. A directory that cannot
  // be read throws std::system_error. The handler must not throw (what it
  // throws is dropped).
  FileSystemWatcher(FileSystemWatcherOptions options, Handler handler);
  ~FileSystemWatcher();
  FileSystemWatcher(const FileSystemWatcher&) = delete;
  FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

  // Stops the thread; no event is delivered after it returns (unless it is
  // called from a handler, which may be running it). Safe to call twice.
  void Dispose();
  // True once the watcher polls (forced or after running out of watches).
  bool IsPolling() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace Quillon::Platform
