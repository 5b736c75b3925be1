/*
 * Lists the files below a project folder and reports changes to them. Both ways of listing, a lazy
 * sequence and a callback, use one breadth-first walk that leaves out version-control and editor
 * folders. Change events come from a watcher that EnsureFsWatcher creates on first demand; they
 * are filtered by path and passed to subscribers until Dispose.
 */
#include "model/project/FolderContentService.h"

#include <deque>
#include <system_error>
#include <unordered_set>

#include "analysis/PathUtils.h"
#include "platform/DirectoryListing.h"
#include "platform/Exceptions.h"
#include "platform/FileSystemWatcher.h"
#include "platform/Utf.h"

namespace Quillon::PHP::Nodes::Project {

namespace {

using ControlFlow::PathUtils;
using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

// Folds only A to Z, which is enough for the names it is used on; .Git equals .git, while other
// letters must match exactly.
bool EqualsAsciiIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// Version control, editor settings and macOS metadata; "$tf..." is the
// metadata folder of one version-control system.
bool IsExcludedName(std::u16string_view name) {
  // A path that ends in a separator has an empty last segment and so counts as excluded.
  if (name.empty()) return true;
  for (std::u16string_view excluded : {u".vs", u".vscode", u".git", u".svn", u".gh", u".DS_Store"})
    if (EqualsAsciiIgnoreCase(name, excluded)) return true;
  return name.size() >= 3 && EqualsAsciiIgnoreCase(name.substr(0, 3), u"$tf");
}

std::u16string_view LastSegment(std::u16string_view path) {
  size_t at = path.find_last_of(u"\\/");
  return at == std::u16string_view::npos ? path : path.substr(at + 1);
}

// For the lazy form, which takes an extension with or without its dot: php and .php both become
// *.php.
std::string LazyPattern(std::u16string_view pattern) {
  if (pattern.empty()) return "*";
  if (pattern[0] == u'.') return "*" + Utf16ToUtf8(pattern);
  return "*." + Utf16ToUtf8(pattern);
}

// For the callback form, where text without a leading dot is already a whole pattern: .php becomes
// *.php, but index.php stays as it is.
std::string CallbackPattern(std::u16string_view pattern) {
  if (pattern.empty()) return "*";
  if (pattern[0] == u'.') return "*" + Utf16ToUtf8(pattern);
  return Utf16ToUtf8(pattern);
}

// The breadth-first walk both forms share: each directory once, links to
// directories followed to their targets, excluded folders never queued.
class Walk {
 public:
  // The start is queued without the name check, so a root that is itself called .vs is still
  // walked.
  explicit Walk(const std::u16string& start) { queue_.push_back(Utf16ToUtf8(start)); }

  // The next directory to list (its resolved path), or false at the end.
  bool NextDirectory(std::string& directory) {
    while (!queue_.empty()) {
      std::string candidate = std::move(queue_.front());
      queue_.pop_front();
      std::u16string target;
      if (PathUtils::TryResolveLinkTarget(Utf8ToUtf16(candidate), target)) candidate = Utf16ToUtf8(target);
      if (!visited_.insert(candidate).second) continue;  // a link cycle, or a second way to one directory
      directory = std::move(candidate);
      return true;
    }
    return false;
  }

  // Queues the included subdirectories; a directory that cannot be listed has none.
  void QueueSubdirectories(const std::string& directory) {
    std::vector<std::string> subdirectories;
    try {
      subdirectories = Platform::ListDirectories(directory);
    } catch (const std::system_error&) {
      return;
    }
    for (std::string& sub : subdirectories)
      if (FolderContentService::IsIncludedFolder(Utf8ToUtf16(sub))) queue_.push_back(std::move(sub));
  }

 private:
  std::deque<std::string> queue_;
  std::unordered_set<std::string> visited_;
};

}  // namespace

FolderContentService::FolderContentService(const std::optional<std::u16string>& path, bool watch) : watch_(watch) {
  if (!path) throw Platform::ArgumentNullException("path");
  if (path->empty()) throw Platform::ArgumentException("Cannot be empty.", "path");
  root_ = *path;
}

FolderContentService::~FolderContentService() { Dispose(); }

bool FolderContentService::IsIncludedFolder(std::u16string_view path) { return !IsExcludedName(LastSegment(path)); }

// Cuts the root off by length alone, so the path must lie below the root. Only the first folder
// under it is judged: with root /p, /p/src/a.php leaves src/a.php and tests src.
bool FolderContentService::IsIncludedFile(std::u16string_view path) const {
  if (path.size() <= root_.size()) return false;
  std::u16string_view rest = path.substr(root_.size());
  if (!rest.empty() && rest[0] == u'/') rest.remove_prefix(1);
  // The search skips the first character because a leading backslash may still be there. From
  // \src\a.php it finds the separator at 4, and LastSegment later reduces \src to src.
  size_t separator = rest.size() > 1 ? rest.find_first_of(u"\\/", 1) : std::u16string_view::npos;
  if (separator == std::u16string_view::npos) return true;  // directly in the root
  return IsIncludedFolder(rest.substr(0, separator));
}

Sequence<std::u16string> FolderContentService::EnumerateFiles(std::u16string_view pattern) const {
  struct State {
    explicit State(const std::u16string& root) : walk(root) {}
    Walk walk;
    std::vector<std::string> files;
    size_t next = 0;
  };
  std::string filePattern = LazyPattern(pattern);
  std::u16string root = root_;
  // Root and pattern are copied in, so the sequence may outlive the service. Each cursor gets its
  // own state and walks from the start.
  return Sequence<std::u16string>([root, filePattern]() -> Sequence<std::u16string>::Cursor {
    auto state = std::make_shared<State>(root);
    return [state, filePattern]() -> std::optional<std::u16string> {
      // Loops because a directory may have no matching file; the next ones are then listed until
      // one has, or the walk ends.
      while (state->next >= state->files.size()) {
        std::string directory;
        if (!state->walk.NextDirectory(directory)) return std::nullopt;
        // A directory whose files cannot be listed is the consumer's problem.
        state->files = Platform::ListFiles(directory, filePattern);
        state->next = 0;
        state->walk.QueueSubdirectories(directory);
      }
      return Utf8ToUtf16(state->files[state->next++]);
    };
  });
}

void FolderContentService::EnumerateFiles(const FileCallback& callback,
                                          const std::optional<std::u16string>& startDirectory,
                                          std::u16string_view pattern, const FileFilter& filter,
                                          const Platform::CancellationToken& token) const {
  if (token.IsCancellationRequested()) return;
  std::u16string start = startDirectory ? *startDirectory : root_;
  // A start outside the root reports nothing and raises no error.
  if (!root_.empty() && !PathUtils::IsSubPath(root_, start, Platform::StringComparison::OrdinalIgnoreCase)) return;
  std::string filePattern = CallbackPattern(pattern);
  Walk walk(start);
  std::string directory;
  while (walk.NextDirectory(directory)) {
    std::vector<std::string> files;
    try {
      files = Platform::ListFiles(directory, filePattern);
    } catch (const std::system_error&) {
      continue;  // gone meanwhile or not readable: skipped, the walk goes on
    }
    for (const std::string& file : files) {
      // Cancellation is asked for between files and around the queueing of subdirectories; a
      // callback already running is not interrupted.
      if (token.IsCancellationRequested()) return;
      std::u16string path = Utf8ToUtf16(file);
      if (!filter || filter(path)) callback(path);
    }
    if (token.IsCancellationRequested()) return;
    walk.QueueSubdirectories(directory);
    if (token.IsCancellationRequested()) return;
  }
}

Platform::FileSystemWatcher* FolderContentService::EnsureFsWatcher() {
  // The usual path, without a lock. The pointer is published only after the watcher is fully
  // built, and withdrawn by Dispose.
  if (Platform::FileSystemWatcher* existing = published_.load()) return existing;
  if (!watch_ || disposed_.load() != 0) return nullptr;
  // One watcher per service: creating it under the lock means no second one
  // ever runs, not even briefly.
  std::lock_guard lock(watcherMutex_);
  if (watcher_) return watcher_.get();
  // Asked again under the lock. Dispose sets its flag before it takes this lock, so either the
  // flag is seen here or Dispose finds the new watcher and stops it.
  if (disposed_.load() != 0) return nullptr;
  Platform::FileSystemWatcherOptions options;
  options.Directory = Utf16ToUtf8(root_);
  options.IncludeSubdirectories = true;
  options.Notify = Platform::NotifyFilters::FileName | Platform::NotifyFilters::DirectoryName |
                   Platform::NotifyFilters::LastWrite | Platform::NotifyFilters::CreationTime;
  // On failure watcher_ stays null, so a later call tries again.
  try {
    watcher_ = std::make_unique<Platform::FileSystemWatcher>(
        options, [this](const Platform::FileSystemEvent& e) { OnWatcherEvent(e); });
  } catch (const std::exception&) {
    return nullptr;  // a root that cannot be watched (missing, unreadable) reports nothing
  }
  published_.store(watcher_.get());
  return watcher_.get();
}

void FolderContentService::Raise(int32_t kind, const std::u16string& path) {
  try {
    fileEvent_.Invoke(*this, FolderContentChangedEventArgs(kind, path));
  } catch (...) {
    // A subscriber's failure is its own; the watcher goes on.
  }
}

void FolderContentService::OnWatcherEvent(const Platform::FileSystemEvent& e) {
  if (disposed_.load() != 0) return;
  std::u16string path = Utf8ToUtf16(e.FullPath);
  switch (e.ChangeType) {
    case Platform::WatcherChangeType::Created:
      if (IsIncludedFile(path)) Raise(FolderContentChangedEventArgs::Added, path);
      break;
    case Platform::WatcherChangeType::Changed:
      if (IsIncludedFile(path)) Raise(FolderContentChangedEventArgs::Changed, path);
      break;
    case Platform::WatcherChangeType::Deleted:
      if (IsIncludedFile(path)) Raise(FolderContentChangedEventArgs::Removed, path);
      break;
    case Platform::WatcherChangeType::Renamed: {
      std::u16string oldPath = Utf8ToUtf16(e.OldFullPath);
      // A rename is reported if either path is included, always as a removal of the old path
      // followed by an addition of the new one.
      if (!IsIncludedFile(path) && !IsIncludedFile(oldPath)) break;
      Raise(FolderContentChangedEventArgs::Removed, oldPath);
      Raise(FolderContentChangedEventArgs::Added, path);
      break;
    }
  }
}

void FolderContentService::Dispose() {
  // The exchange lets only the first call through, so an explicit Dispose and the destructor's do
  // not collide.
  if (disposed_.exchange(1) != 0) return;
  std::unique_ptr<Platform::FileSystemWatcher> watcher;
  {
    std::lock_guard lock(watcherMutex_);
    watcher = std::move(watcher_);
    published_.store(nullptr);
  }
  // Stopped outside the lock, so a handler still running can call EnsureFsWatcher without waiting
  // for the stop to finish.
  if (watcher) watcher->Dispose();
}

}  // namespace Quillon::PHP::Nodes::Project
