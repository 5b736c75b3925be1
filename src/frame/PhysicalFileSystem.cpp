/*
 * Lists directories, reads files and walks whole trees on the local disk, taking either plain
 * paths or URIs. The methods first map their argument with TryGetLocalPath and convert it to UTF-8
 * for the system calls. WalkFiles goes through the file system interface and relies on
 * ReadDirectory to append files and subdirectories with a flag telling them apart. Links to
 * directories are handled in two places: ReadDirectory drops those leading back up, and WalkFiles
 * reads each canonical directory once.
 */
#include "frame/PhysicalFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "frame/ClientUri.h"
#include "platform/FileLinks.h"
#include "platform/Utf.h"

namespace Quillon::PHP::LanguageServer::FileSystem {

namespace {

using LSP::FileSystem::DirectoryEntries;

// Resolves links and relative parts through realpath, which allocates the result with malloc. An
// empty string means the path could not be resolved; the callers test for that.
std::string Canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// Whether `ancestor` is `path` or one of its parent directories (both canonical).
bool IsSelfOrAncestor(const std::string& ancestor, const std::string& path) {
  if (ancestor.empty() || path.empty()) return false;
  // The root needs its own case because it already ends in a slash: in "/usr" the character after
  // the prefix "/" is 'u', not '/'.
  if (ancestor == "/") return true;
  // The slash after the prefix keeps siblings apart: "/a/b" is an ancestor of "/a/b/c" but not of
  // "/a/bc", where index 4 holds 'c'.
  return path == ancestor || (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
                              path[ancestor.size()] == '/');
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string Join(const std::string& directory, const char* name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

}  // namespace

bool PhysicalFileSystem::TryGetLocalPath(std::u16string_view path, std::u16string& localPath) {
  localPath = std::u16string(path);
  // Text without "://" is taken as a local path already and handed back unchanged.
  if (path.find(u"://") == std::u16string_view::npos) return true;
  ::Quillon::LanguageServer::TextDocument::ClientUri uri{path};
  return uri.TryGetLocalPath(localPath);
}

int PhysicalFileSystem::ReadDirectory(DirectoryEntries& entries, std::u16string_view path) {
  // Entries are appended to what the caller passed in, so the return value counts only the new
  // ones.
  const std::size_t before = entries.size();
  std::u16string local;
  if (!TryGetLocalPath(path, local)) return 0;
  try {
    const std::string directory = Platform::Utf16ToUtf8(local);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return 0;
    std::string canonicalDirectory;  // computed when the first link is met
    // Held back until the loop ends, so that the files come before the subdirectories in the list.
    std::vector<std::u16string> subdirectories;
    while (dirent* entry = ::readdir(dir.get())) {
      const char* name = entry->d_name;
      // Skips just "." and "..", which would lead a walk in circles or upwards; other names with a
      // leading dot are listed.
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      std::string full = Join(directory, name);
      struct stat st {};
      // lstat describes the link itself, so links reach their own branch below. An entry that has
      // vanished since readdir is passed over.
      if (::lstat(full.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode)) {
        entries.emplace_back(Platform::Utf8ToUtf16(full), true);
      } else if (S_ISDIR(st.st_mode)) {
        subdirectories.push_back(Platform::Utf8ToUtf16(full));
      } else if (S_ISLNK(st.st_mode)) {
        std::u16string target;
        if (Platform::TryResolveDirectoryLink(Platform::Utf8ToUtf16(full), target)) {
          if (canonicalDirectory.empty()) canonicalDirectory = Canonical(directory);
          // In "/a/b" a link to "/a" is dropped, since following it would lead back here, while a
          // link to "/a/c" is listed under its target path.
          if (IsSelfOrAncestor(Platform::Utf16ToUtf8(target), canonicalDirectory)) continue;
          subdirectories.push_back(std::move(target));
        } else if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          entries.emplace_back(Platform::Utf8ToUtf16(full), true);
        }
      }
    }
    for (auto& subdirectory : subdirectories) entries.emplace_back(std::move(subdirectory), false);
  } catch (...) {
    // What was listed stays listed.
  }
  return static_cast<int>(entries.size() - before);
}

std::int64_t PhysicalFileSystem::ReadFile(std::u16string_view path, Platform::MemoryStream& target) {
  std::u16string local;
  if (!TryGetLocalPath(path, local)) return -1;
  const std::string file = Platform::Utf16ToUtf8(local);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  // O_NONBLOCK keeps open from waiting for a writer should the path have become a FIFO since the
  // check above.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A missing or non-regular file gives -1, but one that passed the check and cannot be opened or
  // read throws.
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + file);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Checked again on the open descriptor: the path may have been swapped meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is simply repeated.
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "read " + file);
    }
    if (n == 0) break;
    target.Write(chunk, static_cast<std::size_t>(n));
  }
  // This is the length of the whole stream, so it equals the file's size only when the target came
  // in empty.
  return static_cast<std::int64_t>(target.Length());
}

std::int64_t PhysicalFileSystem::GetFileSize(std::u16string_view path) {
  std::u16string local;
  if (!TryGetLocalPath(path, local)) return -1;
  struct stat st {};
  // An empty file gives 0, so -1 remains distinct as the sign that there is no regular file.
  if (::stat(Platform::Utf16ToUtf8(local).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

void WalkFiles(LSP::FileSystem::IFileSystem& fileSystem, std::u16string_view root,
               const std::function<void(const std::u16string& path)>& onFile) {
  // Canonical paths of the directories already read. They end link cycles and keep a directory
  // reachable by two paths from being listed twice.
  std::set<std::string> visited;
  // Used as a stack, so the walk goes depth first without recursion and the subdirectory listed
  // last is entered first.
  std::vector<std::u16string> pending{std::u16string(root)};
  DirectoryEntries entries;
  while (!pending.empty()) {
    std::u16string directory = std::move(pending.back());
    pending.pop_back();
    std::u16string local;
    if (!fileSystem.TryGetLocalPath(directory, local)) continue;
    std::string canonical = Canonical(Platform::Utf16ToUtf8(local));
    if (canonical.empty() || !visited.insert(canonical).second) continue;
    // ReadDirectory appends, so entries of the previous directory would otherwise be reported
    // again.
    entries.clear();
    fileSystem.ReadDirectory(entries, directory);
    for (auto& [path, isFile] : entries) {
      if (isFile) {
        onFile(path);
      } else {
        pending.push_back(std::move(path));
      }
    }
  }
}

}  // namespace Quillon::PHP::LanguageServer::FileSystem
