#include "analysis/flow/TablesAnalysisMemo.h"

#include <algorithm>
#include <new>

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

namespace {
// The first block holds the tables of most routines; a routine that outgrows
// it takes blocks twice as large each time. An arena keeps its blocks up to
// KeptBytes, so that one long routine does not leave much behind.
constexpr size_t FirstBlockBytes = 4096 - 64;
constexpr size_t KeptBytes = 64 * 1024;
constexpr uint32_t KeptArenas = 8;

// The list is trivially destructible, as the graphs' kept memory is: a memo
// that ends after the thread's other objects (one held by a thread_local made
// before the thread's first memo, or by a static) still finds it, closed by
// then, and lets its arena go. The kept arenas go when the thread ends.
struct KeptArenaList {
  MemoArena* Items[KeptArenas];
  uint32_t Count;
  bool Registered;
  bool Closed;
};
thread_local KeptArenaList kept{};

struct ReleaseKept {
  ~ReleaseKept() {
    kept.Closed = true;
    while (kept.Count != 0) delete kept.Items[--kept.Count];
  }
};
}  // namespace

MemoArena::MemoArena() {
  first_ = last_ = static_cast<Block*>(::operator new(sizeof(Block) + FirstBlockBytes));
  first_->Next = nullptr;
  first_->Bytes = FirstBlockBytes;
  reserved_ = FirstBlockBytes;
  Enter(first_);
}

MemoArena::~MemoArena() {
  for (Block* block = first_; block != nullptr;) {
    Block* next = block->Next;
    ::operator delete(block);
    block = next;
  }
}

MemoArena* MemoArena::Take() {
  if (kept.Count != 0) return kept.Items[--kept.Count];
  return new MemoArena();
}

void MemoArena::Give(MemoArena* arena) noexcept {
  if (kept.Closed || kept.Count >= KeptArenas) {
    delete arena;
    return;
  }
  if (!kept.Registered) {
    // The first arena kept on the thread: the kept ones go when it ends.
    thread_local ReleaseKept release;
    kept.Registered = true;
  }
  arena->Rewind();
  kept.Items[kept.Count++] = arena;
}

void MemoArena::Rewind() noexcept {
  if (reserved_ > KeptBytes) {
    for (Block* block = first_->Next; block != nullptr;) {
      Block* next = block->Next;
      ::operator delete(block);
      block = next;
    }
    first_->Next = nullptr;
    last_ = first_;
    reserved_ = first_->Bytes;
  }
  Enter(first_);
}

void* MemoArena::Grow(size_t bytes, size_t alignment) {
  // Room for the request whatever the alignment of where it starts.
  const size_t needed = bytes + alignment;
  // The blocks kept past the current one are taken again in order; one too
  // small for this request stays unused until the arena is rewound.
  Block* block = current_->Next;
  while (block != nullptr && block->Bytes < needed) block = block->Next;
  if (block == nullptr) {
    const size_t size = std::max(last_->Bytes * 2, needed);
    block = static_cast<Block*>(::operator new(sizeof(Block) + size));
    block->Next = nullptr;
    block->Bytes = size;
    last_->Next = block;
    last_ = block;
    reserved_ += size;
  }
  Enter(block);
  return do_allocate(bytes, alignment);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
