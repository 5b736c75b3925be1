#pragma once
// Process-wide pools of lists and stacks used by the parser for its item lists
// and context stacks. Each element type has its own pool, made on first use.
#include <memory>
#include <vector>

#include "platform/NoDestructor.h"
#include "text/ObjectPool.h"

namespace Quillon::PHP::Utilities {

template <class T>
struct ListObjectPool {
  using List = std::vector<T>;

  static ObjectPool<List>& Pool() {
    static Platform::NoDestructor<ObjectPool<List>> pool(
        [] { return std::make_unique<List>(); }, ObjectPool<List>::DefaultSize(), [](List& l) { l.clear(); });
    return pool.Get();
  }
  static std::unique_ptr<List> Allocate() { return Pool().Allocate(); }
  static void Free(std::unique_ptr<List> list) {
    if (list) Pool().Free(std::move(list));
  }
  // The list's elements as a new array (empty, with no storage, when there are
  // none); the list goes back to this pool. The elements are moved out, since
  // the list is cleared on its way back anyway.
  static std::vector<T> GetArrayAndFree(std::unique_ptr<List> list) {
    if (!list) return {};
    std::vector<T> result;
    if (!list->empty())
      result.assign(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    Free(std::move(list));
    return result;
  }
};

}  // namespace Quillon::PHP::Utilities
