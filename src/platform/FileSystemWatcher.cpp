#include "platform/FileSystemWatcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/DirectoryListing.h"
#include "platform/Exceptions.h"

namespace Quillon::Platform {

namespace {

// What the snapshot keeps of an entry: enough to tell a rewrite from no change.
struct Stamp {
  bool isDir = false;
  int64_t mtimeNs = 0;
  int64_t size = 0;
  uint64_t inode = 0;
  bool operator==(const Stamp&) const = default;
};

bool StatEntry(const std::string& path, Stamp& stamp) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  stamp.isDir = S_ISDIR(st.st_mode);
  stamp.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.size = st.st_size;
  stamp.inode = st.st_ino;
  return true;
}

// Parent of a relative path ("a/b" -> "a", "a" -> "").
std::string_view LastName(std::string_view rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? rel : rel.substr(slash + 1);
}

bool IsUnder(std::string_view rel, std::string_view dir) {
  return rel.size() > dir.size() && rel.compare(0, dir.size(), dir) == 0 && rel[dir.size()] == '/';
}

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// How long the first half of a move waits for its second half; after that it
// moved out of the tree.
constexpr int kMovePairingMs = 25;

}  // namespace

struct FileSystemWatcher::Impl {
  FileSystemWatcherOptions options;
  Handler handler;
  std::string root;
  bool allNames = true;

  // Owned by the watcher thread once it runs (and by the constructor before).
  int inotifyFd = -1;
  int wakeFd = -1;
  std::unordered_map<int, std::string> wdToRel;
  std::unordered_map<std::string, int> relToWd;
  std::map<std::string, Stamp> snapshot;  // relative path -> stamp; the root itself is not in it
  struct PendingMove {
    uint32_t cookie;
    std::string rel;
    bool isDir;
  };
  std::optional<PendingMove> pendingMove;

  std::atomic<bool> polling{false};
  std::atomic<bool> stopping{false};
  std::jthread thread;
  std::mutex disposeMutex;

  ~Impl() {
    if (inotifyFd >= 0) close(inotifyFd);
    if (wakeFd >= 0) close(wakeFd);
  }

  std::string Full(std::string_view rel) const {
    if (rel.empty()) return root;
    std::string full = root;
    if (full.empty() || full.back() != '/') full += '/';
    full += rel;
    return full;
  }
  std::string Join(const std::string& dir, std::string_view name) const {
    return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
  }

  bool InScope(std::string_view rel) const {
    return options.IncludeSubdirectories || rel.find('/') == std::string_view::npos;
  }

  void Emit(WatcherChangeType type, const std::string& rel, bool isDir, const std::string& oldRel = {}) {
    if (stopping.load()) return;
    bool scoped = InScope(rel) || (!oldRel.empty() && InScope(oldRel));
    if (!scoped) return;
    if (type == WatcherChangeType::Changed) {
      if (isDir) return;
      if (!HasFlag(options.Notify, NotifyFilters::LastWrite) && !HasFlag(options.Notify, NotifyFilters::CreationTime))
        return;
    } else if (!HasFlag(options.Notify, isDir ? NotifyFilters::DirectoryName : NotifyFilters::FileName)) {
      return;
    }
    if (!allNames) {
      bool match = MatchesWildcard(LastName(rel), options.Filter);
      if (!match && !oldRel.empty()) match = MatchesWildcard(LastName(oldRel), options.Filter);
      if (!match) return;
    }
    FileSystemEvent event{type, Full(rel), oldRel.empty() ? std::string() : Full(oldRel), isDir};
    try {
      handler(event);
    } catch (...) {
    }
  }

  // Reads a directory's entries into `out` (relative paths), breadth first,
  // without following links to directories.
  void Scan(const std::string& startRel, std::map<std::string, Stamp>& out, std::vector<std::string>* dirs) {
    std::deque<std::string> queue{startRel};
    while (!queue.empty()) {
      std::string dirRel = std::move(queue.front());
      queue.pop_front();
      if (dirs != nullptr) dirs->push_back(dirRel);
      DIR* dir = opendir(Full(dirRel).c_str());
      if (dir == nullptr) continue;  // gone or unreadable: its content is simply not there
      while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = Join(dirRel, name);
        Stamp stamp;
        if (!StatEntry(Full(rel), stamp)) continue;
        out[rel] = stamp;
        if (stamp.isDir && options.IncludeSubdirectories) queue.push_back(rel);
      }
      closedir(dir);
    }
  }

  // False when no watch could be placed; the watcher then polls.
  bool AddWatch(const std::string& rel) {
    if (polling.load()) return false;
    if (relToWd.count(rel) != 0) return true;
    if (options.MaxWatches != 0 && relToWd.size() >= options.MaxWatches) {
      SwitchToPolling();
      return false;
    }
    int wd = inotify_add_watch(inotifyFd, Full(rel).c_str(), kWatchMask);
    if (wd < 0) {
      if (errno == ENOSPC || errno == ENOMEM) SwitchToPolling();
      return false;  // other errors: the directory went away meanwhile
    }
    // A directory moved away and back may get its old descriptor again.
    auto old = wdToRel.find(wd);
    if (old != wdToRel.end()) relToWd.erase(old->second);
    wdToRel[wd] = rel;
    relToWd[rel] = wd;
    return true;
  }

  void RemoveWatchesUnder(const std::string& rel, bool includeSelf) {
    for (auto it = relToWd.begin(); it != relToWd.end();) {
      if ((includeSelf && it->first == rel) || IsUnder(it->first, rel)) {
        inotify_rm_watch(inotifyFd, it->second);
        wdToRel.erase(it->second);
        it = relToWd.erase(it);
      } else {
        ++it;
      }
    }
  }

  void SwitchToPolling() {
    if (polling.exchange(true)) return;
    if (inotifyFd >= 0) close(inotifyFd);
    inotifyFd = -1;
    wdToRel.clear();
    relToWd.clear();
    pendingMove.reset();
  }

  // A directory that appeared (created or moved in): watch it and everything
  // below it, then report it and whatever it already holds, since files made
  // before the watch was in place raise no event of their own.
  void AddTree(const std::string& rel) {
    Stamp stamp;
    if (!StatEntry(Full(rel), stamp)) return;
    if (options.IncludeSubdirectories) AddWatch(rel);
    bool known = snapshot.count(rel) != 0;
    snapshot[rel] = stamp;
    if (!known) Emit(WatcherChangeType::Created, rel, true);
    if (!options.IncludeSubdirectories) return;
    std::map<std::string, Stamp> found;
    std::vector<std::string> dirs;
    Scan(rel, found, &dirs);
    for (const std::string& dir : dirs)
      if (dir != rel) AddWatch(dir);
    for (auto& [childRel, childStamp] : found) {
      auto [it, inserted] = snapshot.emplace(childRel, childStamp);
      if (inserted) Emit(WatcherChangeType::Created, childRel, childStamp.isDir);
    }
  }

  // Deletes an entry and its subtree from the snapshot; reports the files
  // below a directory (deepest first) and then the entry itself.
  void RemoveTree(const std::string& rel, bool isDir, bool reportChildren) {
    if (isDir) {
      RemoveWatchesUnder(rel, true);
      std::string prefix = rel + "/";
      auto first = snapshot.lower_bound(prefix);
      auto last = first;
      while (last != snapshot.end() && IsUnder(last->first, rel)) ++last;
      if (reportChildren) {
        std::vector<std::pair<std::string, bool>> children;
        for (auto it = first; it != last; ++it) children.emplace_back(it->first, it->second.isDir);
        snapshot.erase(first, last);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
          Emit(WatcherChangeType::Deleted, it->first, it->second);
      } else {
        snapshot.erase(first, last);
      }
    }
    auto it = snapshot.find(rel);
    if (it == snapshot.end()) return;
    bool wasDir = it->second.isDir;
    snapshot.erase(it);
    Emit(WatcherChangeType::Deleted, rel, wasDir);
  }

  void Rename(const std::string& from, const std::string& to, bool isDir) {
    // Whatever stood at the target before was replaced.
    if (snapshot.count(to) != 0) RemoveTree(to, snapshot[to].isDir, false);
    auto node = snapshot.extract(from);
    Stamp stamp;
    if (node.empty()) {
      StatEntry(Full(to), stamp);
    } else {
      stamp = node.mapped();
    }
    snapshot[to] = stamp;
    if (isDir) {
      std::vector<std::pair<std::string, Stamp>> moved;
      for (auto it = snapshot.lower_bound(from + "/"); it != snapshot.end() && IsUnder(it->first, from);) {
        moved.emplace_back(to + it->first.substr(from.size()), it->second);
        it = snapshot.erase(it);
      }
      for (auto& [rel, st] : moved) snapshot[rel] = st;
      // The kernel's watches follow the directory; only their names change.
      std::vector<std::pair<std::string, int>> renamed;
      for (auto it = relToWd.begin(); it != relToWd.end();) {
        if (it->first == from || IsUnder(it->first, from)) {
          renamed.emplace_back(to + it->first.substr(from.size()), it->second);
          it = relToWd.erase(it);
        } else {
          ++it;
        }
      }
      for (auto& [rel, wd] : renamed) {
        relToWd[rel] = wd;
        wdToRel[wd] = rel;
      }
    }
    bool fromInside = InScope(from), toInside = InScope(to);
    if (fromInside && toInside) {
      Emit(WatcherChangeType::Renamed, to, isDir, from);
    } else if (fromInside) {
      Emit(WatcherChangeType::Deleted, from, isDir);
    } else if (toInside) {
      Emit(WatcherChangeType::Created, to, isDir);
    }
  }

  void FlushPendingMove() {
    if (!pendingMove) return;
    PendingMove move = std::move(*pendingMove);
    pendingMove.reset();
    RemoveTree(move.rel, move.isDir, true);
  }

  // Compares the tree with the snapshot and reports the difference: what
  // polling does every interval and what an overflowed queue needs.
  void Rescan() {
    std::map<std::string, Stamp> fresh;
    std::vector<std::string> dirs;
    Scan("", fresh, &dirs);
    if (!polling.load()) {
      for (auto it = relToWd.begin(); it != relToWd.end();) {
        if (!it->first.empty() && fresh.count(it->first) == 0) {
          inotify_rm_watch(inotifyFd, it->second);
          wdToRel.erase(it->second);
          it = relToWd.erase(it);
        } else {
          ++it;
        }
      }
      for (const std::string& dir : dirs) AddWatch(dir);
    }
    std::vector<std::pair<std::string, bool>> deleted;
    for (auto& [rel, stamp] : snapshot)
      if (fresh.count(rel) == 0) deleted.emplace_back(rel, stamp.isDir);
    std::map<std::string, Stamp> old = std::move(snapshot);
    snapshot = fresh;
    for (auto it = deleted.rbegin(); it != deleted.rend(); ++it) Emit(WatcherChangeType::Deleted, it->first, it->second);
    for (auto& [rel, stamp] : fresh) {
      auto was = old.find(rel);
      if (was == old.end()) {
        Emit(WatcherChangeType::Created, rel, stamp.isDir);
      } else if (was->second.isDir != stamp.isDir) {
        Emit(WatcherChangeType::Deleted, rel, was->second.isDir);
        Emit(WatcherChangeType::Created, rel, stamp.isDir);
      } else if (!(was->second == stamp)) {
        Emit(WatcherChangeType::Changed, rel, stamp.isDir);
      }
    }
  }

  void HandleEvent(const inotify_event& e) {
    if (e.mask & IN_Q_OVERFLOW) {
      FlushPendingMove();
      Rescan();
      return;
    }
    if (e.mask & IN_IGNORED) {
      auto it = wdToRel.find(e.wd);
      if (it != wdToRel.end()) {
        relToWd.erase(it->second);
        wdToRel.erase(it);
      }
      return;
    }
    auto dirIt = wdToRel.find(e.wd);
    if (dirIt == wdToRel.end() || e.len == 0) return;  // events on the directory itself come from its parent
    std::string rel = Join(dirIt->second, e.name);
    bool isDir = (e.mask & IN_ISDIR) != 0;

    if (pendingMove && !((e.mask & IN_MOVED_TO) && e.cookie == pendingMove->cookie)) FlushPendingMove();

    if (e.mask & IN_MOVED_FROM) {
      pendingMove = PendingMove{e.cookie, rel, isDir};
    } else if (e.mask & IN_MOVED_TO) {
      if (pendingMove) {
        PendingMove move = std::move(*pendingMove);
        pendingMove.reset();
        Rename(move.rel, rel, isDir);
      } else if (isDir) {
        AddTree(rel);
      } else {
        Created(rel);
      }
    } else if (e.mask & IN_CREATE) {
      if (isDir) {
        AddTree(rel);
      } else {
        Created(rel);
      }
    } else if (e.mask & IN_DELETE) {
      RemoveTree(rel, isDir, false);
    } else if (e.mask & (IN_MODIFY | IN_ATTRIB)) {
      if (isDir) return;
      Stamp stamp;
      if (!StatEntry(Full(rel), stamp)) return;
      auto [it, inserted] = snapshot.insert_or_assign(rel, stamp);
      (void)it;
      if (inserted) {
        Emit(WatcherChangeType::Created, rel, false);
      } else if ((e.mask & IN_MODIFY) ? HasFlag(options.Notify, NotifyFilters::LastWrite)
                                      : HasFlag(options.Notify, NotifyFilters::CreationTime)) {
        Emit(WatcherChangeType::Changed, rel, false);
      }
    }
  }

  void Created(const std::string& rel) {
    Stamp stamp;
    if (!StatEntry(Full(rel), stamp)) return;
    auto [it, inserted] = snapshot.insert_or_assign(rel, stamp);
    (void)it;
    if (inserted) Emit(WatcherChangeType::Created, rel, stamp.isDir);
  }

  void Run() {
    alignas(inotify_event) char buffer[64 * 1024];
    while (!stopping.load()) {
      if (polling.load()) {
        pollfd wake{wakeFd, POLLIN, 0};
        int rc = poll(&wake, 1, int(options.PollInterval.count()));
        if (stopping.load() || (rc > 0 && (wake.revents & POLLIN))) break;
        Rescan();
        continue;
      }
      pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      int rc = poll(fds, 2, pendingMove ? kMovePairingMs : -1);
      if (stopping.load() || (fds[1].revents & POLLIN)) break;
      if (rc < 0) {
        if (errno == EINTR) continue;
        SwitchToPolling();
        continue;
      }
      if (rc == 0) {
        FlushPendingMove();
        continue;
      }
      for (;;) {
        if (polling.load()) break;
        ssize_t got = read(inotifyFd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (char* p = buffer; p < buffer + got && !polling.load();) {
          const auto* event = reinterpret_cast<const inotify_event*>(p);
          HandleEvent(*event);
          p += sizeof(inotify_event) + event->len;
        }
      }
      // A switch to polling mid-way: the next poll's diff reports what the
      // rest of the batch would have.
      if (polling.load()) Rescan();
    }
  }
};

FileSystemWatcher::FileSystemWatcher(FileSystemWatcherOptions options, Handler handler)
    : impl_(std::make_shared<Impl>()) {
  if (!handler) throw ArgumentNullException("handler");
  Impl& s = *impl_;
  s.options = std::move(options);
  s.handler = std::move(handler);
  s.root = s.options.Directory;
  while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
  if (s.root.empty()) throw ArgumentException("Cannot be empty.", "directory");
  const std::string& filter = s.options.Filter;
  s.allNames = filter.empty() || filter == "*" || filter == "*.*";
  struct stat st {};
  if (stat(s.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::system_error(errno != 0 ? errno : ENOTDIR, std::generic_category(), "watch " + s.root);

  s.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  if (s.options.ForcePolling) {
    s.polling = true;
  } else {
    s.inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s.inotifyFd < 0) s.polling = true;  // no inotify instance left: poll
  }
  // Watches first, then the snapshot: a file made in between is both in the
  // snapshot and in an event, and the snapshot turns the event into nothing.
  std::vector<std::string> dirs;
  std::map<std::string, Stamp> found;
  if (!s.polling) s.AddWatch("");
  s.Scan("", found, &dirs);
  if (!s.polling)
    for (const std::string& dir : dirs)
      if (!dir.empty()) s.AddWatch(dir);
  s.snapshot = std::move(found);
  std::shared_ptr<Impl> keep = impl_;
  s.thread = std::jthread([keep] { keep->Run(); });
}

FileSystemWatcher::~FileSystemWatcher() { Dispose(); }

void FileSystemWatcher::Dispose() {
  if (!impl_) return;
  Impl& s = *impl_;
  std::lock_guard lock(s.disposeMutex);
  if (s.stopping.exchange(true)) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t ignored = write(s.wakeFd, &one, sizeof one);
  if (s.thread.joinable()) {
    if (s.thread.get_id() == std::this_thread::get_id()) {
      s.thread.detach();  // disposed from its own handler: the loop ends after it
    } else {
      s.thread.join();
    }
  }
  // The thread (if detached) still holds the state; the descriptors close
  // with the last owner.
}

bool FileSystemWatcher::IsPolling() const { return impl_->polling.load(); }

}  // namespace Quillon::Platform
