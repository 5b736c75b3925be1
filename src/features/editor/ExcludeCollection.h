#pragma once
// Whether a workspace-relative path is excluded: a segment equals one of the
// plain names (default names, and names that "**/name" patterns reduce to),
// or a glob pattern matches the path. Readers (the folder walks on worker
// threads) take the current snapshot without a lock; changes, made from the
// settings handling, copy it.
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/editor/SubPathMatchFactory.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Editor {

class ExcludeCollection {
 public:
  explicit ExcludeCollection(std::vector<std::u16string> defaultNames = {});

  // Back to the default names, without patterns.
  void Clear();
  void AddExcludes(const std::vector<std::u16string>& patterns);
  // Nothing for "", "." and ".."; "{a,b}" groups expand; "**/name" adds the
  // plain name as well as its matcher.
  void AddExclude(std::u16string_view pattern);
  bool IsExcluded(std::u16string_view relativePath) const;

  const std::vector<std::u16string>& DefaultNames() const { return defaultNames_; }

 private:
  struct State {
    std::set<std::u16string, std::less<>> Names;
    std::vector<SubPathPattern> Matchers;
  };
  void AddExclude(std::u16string_view pattern, State& state) const;

  std::vector<std::u16string> defaultNames_;
  std::mutex writeLock_;  // serialises writers; readers use state_ alone
  Platform::AtomicSharedPtr<const State> state_;
};

// Filters a sequence of files through a collection: a file inside a folder
// of the workspace is left out when the collection excludes its path relative
// to that folder; the kept file always stays.
class ExcludeCollectionExtensions {
 public:
  ExcludeCollectionExtensions() = delete;
  // `relativePath` gives a file's path relative to the workspace folder that
  // holds it, or false when no folder does.
  template <class File>
  static std::vector<File> Exclude(const std::vector<File>& files, const ExcludeCollection& collection,
                                   const std::function<bool(const File&, std::u16string& relativePath)>& relativePath,
                                   const File* kept = nullptr) {
    std::vector<File> result;
    result.reserve(files.size());
    std::u16string relative;
    for (const auto& file : files) {
      if (kept && file == *kept) {
        result.push_back(file);
        continue;
      }
      relative.clear();
      if (relativePath && relativePath(file, relative) && collection.IsExcluded(relative)) continue;
      result.push_back(file);
    }
    return result;
  }
};

}  // namespace Quillon::PHP::Editor
