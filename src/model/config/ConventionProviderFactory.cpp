/*
 * Gives convention workspaces their file reader and feeds file changes back to them.
 * CreateWorkspace only hands over the reader; TryHookWatcher is a separate step that subscribes to
 * a watcher and ties its end to the workspace's disposal. Platform events pass through the handler
 * lists of DefaultFileSystemWatcher and end in InvalidateEditorConfigFile, with true for an added
 * file and false for a changed or removed one. A failure to watch or to read comes back as false,
 * as no value or as an object without a platform watcher.
 */
#include "model/config/ConventionProviderFactory.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/config/EncodingDetector.h"
#include "platform/Exceptions.h"
#include "platform/FileSystemWatcher.h"
#include "platform/Utf.h"

namespace Quillon::Utils::EditorConfig::FileSystem {

FileChangedEventArgs::FileChangedEventArgs(std::string fullPath) : FullPath(std::move(fullPath)) {
  // The member is tested because the parameter has already been moved from.
  if (FullPath.empty()) throw Platform::ArgumentNullException("fullpath");
}

DefaultFileSystemWatcher::DefaultFileSystemWatcher(std::string_view directory, std::string_view filter) {
  if (directory.empty()) return;
  Platform::FileSystemWatcherOptions options;
  options.Directory = std::string(directory);
  options.Filter = filter.empty() ? "*.*" : std::string(filter);
  options.IncludeSubdirectories = true;
  options.Notify = Platform::NotifyFilters::FileName | Platform::NotifyFilters::LastWrite;
  try {
    // The callback captures this and uses the three handler lists, so the platform watcher has to
    // be stopped before they are destroyed; the destructor does that through Dispose.
    watcher_ = std::make_unique<Platform::FileSystemWatcher>(options, [this](const Platform::FileSystemEvent& e) {
      using Platform::WatcherChangeType;
      // The arguments are built only when someone listens, so an event without subscribers copies
      // no path.
      auto raise = [](const Platform::HandlerList<const FileChangedEventArgs&>& handlers, const std::string& path) {
        if (!handlers.Empty()) RaiseQuietly<const FileChangedEventArgs&>(handlers, FileChangedEventArgs(path));
      };
      switch (e.ChangeType) {
        case WatcherChangeType::Created: raise(added_, e.FullPath); break;
        case WatcherChangeType::Changed: raise(changed_, e.FullPath); break;
        case WatcherChangeType::Deleted: raise(removed_, e.FullPath); break;
        case WatcherChangeType::Renamed:
          raise(removed_, e.OldFullPath);
          raise(added_, e.FullPath);
          break;
      }
    });
  } catch (const std::exception&) {
    watcher_.reset();
  }
}

DefaultFileSystemWatcher::~DefaultFileSystemWatcher() { Dispose(); }

bool DefaultFileSystemWatcher::IsWatching() const {
  std::lock_guard lock(mutex_);
  return watcher_ != nullptr;
}

void DefaultFileSystemWatcher::Dispose() {
  // The pointer is taken out under the lock and disposed after it is released, so a handler that
  // calls IsWatching meanwhile does not wait for the shutdown. A second call finds null and does
  // nothing, which lets the destructor follow an explicit Dispose.
  std::unique_ptr<Platform::FileSystemWatcher> watcher;
  {
    std::lock_guard lock(mutex_);
    watcher = std::move(watcher_);
  }
  if (watcher) watcher->Dispose();
}

}  // namespace Quillon::Utils::EditorConfig::FileSystem

namespace Quillon::Utils::EditorConfig {

ConventionProviderFactory::ConventionProviderFactory()
    : ConventionProviderFactory(&ConventionProviderFactory::CreateFileSystemWatcher,
                                &ConventionProviderFactory::TryOpenFile) {}

ConventionProviderFactory::ConventionProviderFactory(WatcherCreator watcherCreator,
                                                     FileReaderCreator fileReaderCreator)
    : watcherCreator_(std::move(watcherCreator)), fileReaderCreator_(std::move(fileReaderCreator)) {
  // Refused here, since an empty std::function would otherwise throw only when it is first called
  // to read a file. An empty watcher creator is accepted and makes TryHookWatcher answer false.
  if (!fileReaderCreator_) throw Platform::ArgumentNullException("fileReaderCreator");
}

std::shared_ptr<Workspace> ConventionProviderFactory::CreateWorkspace(std::string_view rootFolder) const {
  return std::make_shared<Workspace>(rootFolder, fileReaderCreator_);
}

bool ConventionProviderFactory::TryHookWatcher(const std::shared_ptr<Workspace>& workspace) const {
  if (!workspace || !watcherCreator_) return false;
  try {
    std::shared_ptr<FileSystem::IFileSystemWatcher> watcher = watcherCreator_(workspace->Root(), ".editorconfig");
    if (!watcher) return false;
    // The watcher holds the workspace weakly: the workspace's disposal ends it.
    std::weak_ptr<Workspace> weak = workspace;
    watcher->FileAdded().Subscribe([weak](const FileSystem::FileChangedEventArgs& e) {
      if (auto ws = weak.lock()) ws->InvalidateEditorConfigFile(e.FullPath, true);
    });
    auto invalidate = [weak](const FileSystem::FileChangedEventArgs& e) {
      if (auto ws = weak.lock()) ws->InvalidateEditorConfigFile(e.FullPath, false);
    };
    watcher->FileChanged().Subscribe(invalidate);
    watcher->FileRemoved().Subscribe(invalidate);
    // This handler holds the only lasting strong reference to the watcher taken here. The
    // workspace thus keeps the watcher alive, while the watcher's own handlers hold the workspace
    // weakly; a strong reference there would form a cycle and neither would be freed.
    workspace->OnDisposed().Subscribe([watcher](const Workspace&) { watcher->Dispose(); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> ConventionProviderFactory::TryOpenFile(const std::string& path) {
  std::error_code ec;
  // The overload with an error code reports a missing or inaccessible path as false instead of
  // throwing. Directories are turned away here as well.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  try {
    // Binary mode keeps the bytes as stored; newline translation could damage UTF-16 or UTF-32
    // content before the encoding is known.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    std::optional<std::u16string> unused;
    // UTF-8 is passed as the default, so the result holds an encoding even without a mark and can
    // be dereferenced below.
    auto encoding =
        Utils::FileSystem::EncodingDetectorByPreamble::Instance().GetTextEncoding(bytes, 0, bytes.size(), unused,
                                                                           Platform::TextEncoding::Utf8());
    std::u16string text = encoding->Decode(bytes);
    // A mark that was decoded along with the text would otherwise become part of the first line.
    if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return Platform::Utf16ToUtf8(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::shared_ptr<FileSystem::IFileSystemWatcher> ConventionProviderFactory::CreateFileSystemWatcher(
    const std::string& directory, const std::string& filter) {
  return std::make_shared<FileSystem::DefaultFileSystemWatcher>(directory, filter);
}

}  // namespace Quillon::Utils::EditorConfig
