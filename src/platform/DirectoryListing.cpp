/*
 * Both listing functions share one template that reads a directory once, sorts each entry into
 * file, directory or other, and keeps the paths its predicate accepts. The file variant also runs
 * the wildcard matcher on the bare name, never on the full path.
 */
#include "platform/DirectoryListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace Quillon::Platform {

namespace {

enum class Kind { File, Directory, Other };

Kind KindOf(const std::string& path, const dirent& entry) {
  switch (entry.d_type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Directory;
    // Some file systems report no type, and a link's own type says nothing of its target, so both
    // cases ask stat, which follows links.
    case DT_LNK:
    case DT_UNKNOWN: {
      struct stat st {};
      if (stat(path.c_str(), &st) != 0) return Kind::Other;  // a dangling link is neither
      if (S_ISDIR(st.st_mode)) return Kind::Directory;
      if (S_ISREG(st.st_mode)) return Kind::File;
      return Kind::Other;
    }
    default: return Kind::Other;
  }
}

template <class Accept>
std::vector<std::string> List(const std::string& directory, Accept accept) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) throw std::system_error(errno, std::generic_category(), directory);
  std::string prefix = directory;
  // "src" and "src/" both give "src/a", without a doubled slash.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> out;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = prefix + std::string(name);
    if (accept(name, KindOf(path, *entry))) out.push_back(std::move(path));
  }
  closedir(dir);
  return out;
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  // Without this shortcut "*.*" would reject names that have no dot, such as "Makefile".
  if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
  // Iterative match with one backtrack point: the last '*' seen.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching resumes after it. For
      // "abcb" against "*b", the star grows to "abc" before the final 'b' fits.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> ListFiles(const std::string& directory, std::string_view pattern) {
  return List(directory,
              [pattern](std::string_view name, Kind kind) { return kind == Kind::File && MatchesWildcard(name, pattern); });
}

std::vector<std::string> ListDirectories(const std::string& directory) {
  return List(directory, [](std::string_view, Kind kind) { return kind == Kind::Directory; });
}

}  // namespace Quillon::Platform
