#pragma once
// Working lists kept per thread from one build or walk to the next, so that
// handling a small routine allocates nothing for them. A use that starts while
// another one on the same thread holds them gets lists of its own; the lists go
// back however the use ends.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Quillon::PHP::ControlFlow::Graph {

// TLists has a `void Recycle()` that empties it for the next use. The lists
// are used in place (a reference to the thread's), not moved in and out.
template <class TLists>
class ThreadKept {
 public:
  ThreadKept() : Lists(Acquire(own_)) {}
  ~ThreadKept() {
    if (own_) return;
    Lists.Recycle();
    GetSlot().InUse = false;
  }
  ThreadKept(const ThreadKept&) = delete;
  ThreadKept& operator=(const ThreadKept&) = delete;

 private:
  // Lists of its own for a use inside another; declared before Lists, which
  // it may stand behind.
  std::unique_ptr<TLists> own_;

 public:
  TLists& Lists;

 private:
  struct Slot {
    TLists Lists;
    bool InUse = false;
  };
  static Slot& GetSlot() {
    thread_local Slot slot;
    return slot;
  }
  static TLists& Acquire(std::unique_ptr<TLists>& own) {
    Slot& slot = GetSlot();
    if (slot.InUse) {
      own = std::make_unique<TLists>();
      return *own;
    }
    slot.InUse = true;
    return slot.Lists;
  }
};

// Empties a kept list; one that grew past `most` entries gives its room back.
template <class T>
void RecycleList(std::vector<T>& list, size_t most = 4096) {
  list.clear();
  if (list.capacity() > most) std::vector<T>().swap(list);
}

}  // namespace Quillon::PHP::ControlFlow::Graph
