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
    std::vector<SubPathMatchCallback> Matchers;
  };
  void AddExclude(std::u16string_view pattern, State& state) const;

  std::vector<std::u16string> defaultNames_;
  std::mutex writeLock_;  // serialises writers; readers use state_ alone
  Platform::AtomicSharedPtr<const State> state_;
};

}  // namespace Quillon::PHP::Editor
