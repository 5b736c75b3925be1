#pragma once
// What a project folder reports about one changed file: the kind of change and
// the file's full path.
#include <cstdint>
#include <optional>
#include <string>

namespace Quillon::PHP::Nodes::Project {

class FolderContentChangedEventArgs {
 public:
  // 0 added, 1 changed, 2 removed; other values (-1 for a change the editor
  // does not name) are kept as they come.
  using ChangeKind = int32_t;
  static constexpr ChangeKind Added = 0;
  static constexpr ChangeKind Changed = 1;
  static constexpr ChangeKind Removed = 2;

  // A missing path is an argument-null error naming "fullpath".
  FolderContentChangedEventArgs(ChangeKind kind, const std::optional<std::u16string>& fullPath);

  ChangeKind Kind() const { return kind_; }
  const std::u16string& FullPath() const { return fullPath_; }

 private:
  ChangeKind kind_;
  std::u16string fullPath_;
};

}  // namespace Quillon::PHP::Nodes::Project
