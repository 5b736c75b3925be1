#pragma once
// The identity of a file node: its path. A parsed file's node gives the path
// of its unit; other file nodes carry their path themselves.
#include <string>
#include <string_view>

#include "model/contracts/Projects.h"
#include "platform/StringComparison.h"

namespace Quillon::PHP::Nodes::Project {

struct FileNodes {
  // The empty text for a null node or one that tells no path.
  static std::u16string_view GetPath(const IFileInfo* file);
};

// Every path comparison of the project model: ordinal ignoring case, so a.php
// and A.php are one file. On a case-sensitive file system two such files
// exist side by side; the model then keeps only the one updated last.
struct FilePathComparer {
  using Hash = Platform::OrdinalIgnoreCaseHash;
  using Equal = Platform::OrdinalIgnoreCaseEqual;
  static bool Equals(std::u16string_view a, std::u16string_view b) { return Platform::OrdinalIgnoreCase::Equals(a, b); }
  // Hash's value. A file event takes one path past the container and every
  // cache on one thread, each asking its hash: the thread keeps the last
  // path it hashed, told apart by its text, and answers it again at once.
  static size_t HashOf(std::u16string_view path);
};

}  // namespace Quillon::PHP::Nodes::Project
