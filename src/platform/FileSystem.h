#pragma once
// The file-system service the server reads the workspace through. Paths are
// local paths or URIs (a text containing "://").
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/MemoryStream.h"

namespace Quillon::PHP::LSP::FileSystem {

// (path, is-file) pairs of one directory listing.
using DirectoryEntries = std::vector<std::pair<std::u16string, bool>>;

class IFileSystem {
 public:
  virtual ~IFileSystem() = default;
  // Appends the files and then the subdirectories directly in the directory
  // and returns how many entries were appended. Does not recurse: callers
  // that recurse must guard against linked directories that loop (see
  // FileSystemWalk).
  virtual int ReadDirectory(DirectoryEntries& entries, std::u16string_view path) = 0;
  // Writes the file's bytes into `target` at its position; returns the
  // target's length, or -1 when the path is no local file. Callers treat 0
  // or less as nothing read.
  virtual std::int64_t ReadFile(std::u16string_view path, Platform::MemoryStream& target) = 0;
  virtual bool TryGetLocalPath(std::u16string_view path, std::u16string& localPath) = 0;
  // The file's size in bytes, so that a caller can refuse a huge file before
  // reading it; -1 when unknown.
  virtual std::int64_t GetFileSize(std::u16string_view path) {
    (void)path;
    return -1;
  }
};

}  // namespace Quillon::PHP::LSP::FileSystem
