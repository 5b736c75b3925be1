#pragma once
// The order the task pool's library sets between threads, told to the
// thread sanitizer. The library spawns, runs and joins its tasks (and passes
// a pipeline's items from stage to stage) in code that is not built with the
// sanitizer, so a task's reads of what its spawner wrote, or the spawner's
// reads of what its tasks wrote, look unordered to it and are reported as
// races. These marks name exactly those hand-offs: the spawn (what was done
// before it happens before the task), the task's end (before the join), and
// an item's passage between two stages of a pipeline. Without the sanitizer
// they are empty.
#include <cstddef>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define QUILLON_POOL_EDGES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#include <sanitizer/tsan_interface.h>
#define QUILLON_POOL_EDGES 1
#endif
#endif

namespace Quillon::Platform {

// What a thread did before it releases an address happens before what a
// thread does after it acquires the same address.
inline void ReleaseEdge([[maybe_unused]] const void* address) noexcept {
#if defined(QUILLON_POOL_EDGES)
  __tsan_release(const_cast<void*>(address));
#endif
}
inline void AcquireEdge([[maybe_unused]] const void* address) noexcept {
#if defined(QUILLON_POOL_EDGES)
  __tsan_acquire(const_cast<void*>(address));
#endif
}

// One fork and join of tasks: made (or Spawning called) by the thread that
// hands the work to the pool, a Task scope around each task's body, Joined
// once the pool's call has returned. Tasks are not ordered among themselves.
class ForkJoinEdges {
 public:
  ForkJoinEdges() noexcept { Spawning(); }
  ForkJoinEdges(const ForkJoinEdges&) = delete;
  ForkJoinEdges& operator=(const ForkJoinEdges&) = delete;

  // Before a task is spawned from a thread other than the maker's (a task
  // that spawns more).
  void Spawning() const noexcept { ReleaseEdge(&fork_); }
  class Task {
   public:
    explicit Task(const ForkJoinEdges& edges) noexcept : edges_(edges) { AcquireEdge(&edges_.fork_); }
    ~Task() { ReleaseEdge(&edges_.join_); }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

   private:
    const ForkJoinEdges& edges_;
  };
  // After the call that ran the tasks returned.
  void Joined() const noexcept { AcquireEdge(&join_); }

 private:
  char fork_ = 0;
  char join_ = 0;
};

// A pipeline of numbered items: each stage's body of an item in a Stage
// scope. An item's earlier stages happen before its later ones; a serial
// stage's bodies happen one after another; the start before every body, and
// every body before Joined.
class PipelineEdges {
 public:
  // Items numbered from 0 below items; any other number shares one mark.
  explicit PipelineEdges(size_t items) : items_(std::make_unique<char[]>(items + 1)), count_(items) {
    ReleaseEdge(&fork_);
  }
  PipelineEdges(const PipelineEdges&) = delete;
  PipelineEdges& operator=(const PipelineEdges&) = delete;

  class Stage {
   public:
    // serial: the address of the stage's own mark when it runs its items one at a time; null otherwise.
    Stage(const PipelineEdges& edges, size_t item, const void* serial = nullptr) noexcept
        : edges_(edges), item_(edges.ItemMark(item)), serial_(serial) {
      AcquireEdge(&edges_.fork_);
      AcquireEdge(item_);
      if (serial_) AcquireEdge(serial_);
    }
    ~Stage() {
      if (serial_) ReleaseEdge(serial_);
      ReleaseEdge(item_);
      ReleaseEdge(&edges_.join_);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

   private:
    const PipelineEdges& edges_;
    const void* item_;
    const void* serial_;
  };
  void Joined() const noexcept { AcquireEdge(&join_); }

 private:
  const void* ItemMark(size_t item) const noexcept { return &items_[item < count_ ? item : count_]; }
  std::unique_ptr<char[]> items_;
  size_t count_;
  char fork_ = 0;
  char join_ = 0;
};

}  // namespace Quillon::Platform
