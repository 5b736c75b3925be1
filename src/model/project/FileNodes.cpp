/*
 * Finds the path of a file node and hashes paths ignoring case, remembering the last one per
 * thread.
 */
#include "model/project/FileNodes.h"

#include <cstring>

#include "model/ast/GlobalCodeNode.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Nodes::Project {

std::u16string_view FileNodes::GetPath(const IFileInfo* file) {
  if (file == nullptr) return {};
  if (auto* code = FastCast<const Ast::GlobalCodeNode>(file)) return code->Name();
  if (auto* withPath = FastCast<const IFileWithPath>(file)) return withPath->FilePath();
  return {};
}

size_t FilePathComparer::HashOf(std::u16string_view path) {
  // Paths longer than this are hashed each time.
  constexpr size_t kHeld = 240;
  struct Last {
    char16_t Text[kHeld];
    size_t Size = 0;
    size_t Hash = 0;
  };
  // An empty path must not get past here: a size of 0 marks the slot as unused.
  if (path.empty() || path.size() > kHeld) return Hash{}(path);
  thread_local Last last;
  // Compares exact text, so A.php after a.php is hashed again, to the same value.
  if (last.Size == path.size() && std::memcmp(last.Text, path.data(), path.size() * sizeof(char16_t)) == 0) return last.Hash;
  const size_t hash = Hash{}(path);
  std::memcpy(last.Text, path.data(), path.size() * sizeof(char16_t));
  last.Size = path.size();
  last.Hash = hash;
  return hash;
}

}  // namespace Quillon::PHP::Nodes::Project
