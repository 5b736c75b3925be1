#pragma once
// The file-system service over the local disk. Stateless; any thread.
#include <functional>

#include "platform/FileSystem.h"

namespace Quillon::PHP::LanguageServer::FileSystem {

class PhysicalFileSystem final : public LSP::FileSystem::IFileSystem {
 public:
  // Files first, then subdirectories, each in the order the directory lists
  // them. A linked subdirectory is listed under its target's full path, but
  // a link to the directory itself or to one of its ancestors is left out:
  // following it would list the same tree again without end. Entries that
  // are neither regular files nor directories (pipes, sockets, devices) are
  // left out too: reading them could block. Errors part-way keep what was
  // listed.
  int ReadDirectory(LSP::FileSystem::DirectoryEntries& entries, std::u16string_view path) override;
  // -1 for a path that is no local regular file; open and read errors are
  // raised (std::system_error).
  std::int64_t ReadFile(std::u16string_view path, Platform::MemoryStream& target) override;
  bool TryGetLocalPath(std::u16string_view path, std::u16string& localPath) override;
  // -1 for a path that is no local regular file.
  std::int64_t GetFileSize(std::u16string_view path) override;
};

// Walks a directory tree through a file system, calling `onFile` for every
// file path. Each directory is entered once, by its canonical path, so links
// between directories (even sibling links that point at each other) never
// make the walk loop.
void WalkFiles(LSP::FileSystem::IFileSystem& fileSystem, std::u16string_view root,
               const std::function<void(const std::u16string& path)>& onFile);

}  // namespace Quillon::PHP::LanguageServer::FileSystem
