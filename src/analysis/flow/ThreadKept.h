#pragma once
// Working lists kept per thread from one build or walk to the next, so that
// handling a small routine allocates nothing for them. A use that starts while
// another one on the same thread holds them gets lists of its own; the lists go
// back however the use ends.
#include <cstddef>
#include <utility>
#include <vector>

namespace Quillon::PHP::ControlFlow::Graph {

// TLists has a `void Recycle()` that empties it for the next use.
template <class TLists>
class ThreadKept {
 public:
  ThreadKept() {
    Slot& slot = GetSlot();
    if (slot.InUse) return;
    slot.InUse = true;
    owns_ = true;
    std::swap(Lists, slot.Lists);
  }
  ~ThreadKept() {
    if (!owns_) return;
    Slot& slot = GetSlot();
    Lists.Recycle();
    std::swap(Lists, slot.Lists);
    slot.InUse = false;
  }
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;

  TLists Lists;

 private:
  struct Slot {
    TLists Lists;
    bool InUse = false;
  };
  static Slot& GetSlot() {
    thread_local Slot slot;
    return slot;
  }
  bool owns_ = false;
};

// Empties a kept list; one that grew past `most` entries gives its room back.
template <class T>
void RecycleList(std::vector<T>& list, size_t most = 4096) {
  list.clear();
  if (list.capacity() > most) std::vector<T>().swap(list);
}

}  // namespace Quillon::PHP::ControlFlow::Graph
