#pragma once
// Counting of live heap bytes for the benchmarks that measure what a
// structure holds: the global allocation operators are replaced, so include
// this in exactly one file of a benchmark executable.
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// The highest live count since a benchmark last set it to the live count.
std::atomic<int64_t> g_peakBytes{0};

// Cleared while a benchmark times what users run: counting asks malloc for the
// usable size of every block allocated and freed, which would be timed too.
std::atomic<bool> g_heapCounting{true};

// Each thread keeps its counts to itself until they grow past a threshold:
// one counter that every core adds to on every allocation would make the
// benchmarks that run on all cores measure mostly the fight over its cache
// line. A read adds the reading thread's pending counts first, so a
// benchmark that allocates on the thread that reads gets exact figures; other
// threads' pending counts stay below the threshold each, and the peak is
// seen with that resolution.
constexpr int64_t kPendingBytes = 64 * 1024;
constexpr int64_t kPendingAllocations = 1024;
thread_local int64_t t_pendingBytes = 0;
thread_local int64_t t_pendingAllocations = 0;

struct CountedTotal {
  std::atomic<int64_t> value{0};
  int64_t load() const;
};
// The bytes allocated and not yet freed, as malloc counts them.
CountedTotal g_liveBytes;
// Every allocation, for benchmarks that check a path allocates nothing.
CountedTotal g_allocations;

void FlushPending() {
  if (t_pendingAllocations != 0) {
    g_allocations.value.fetch_add(t_pendingAllocations, std::memory_order_relaxed);
    t_pendingAllocations = 0;
  }
  if (t_pendingBytes == 0) return;
  const int64_t live = g_liveBytes.value.fetch_add(t_pendingBytes, std::memory_order_relaxed) + t_pendingBytes;
  t_pendingBytes = 0;
  for (int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
       live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed);) {
  }
}
int64_t CountedTotal::load() const {
  FlushPending();
  return value.load(std::memory_order_relaxed);
}

void* CountedAlloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (!g_heapCounting.load(std::memory_order_relaxed)) return p;
  t_pendingBytes += static_cast<int64_t>(malloc_usable_size(p));
  if (++t_pendingAllocations >= kPendingAllocations || t_pendingBytes >= kPendingBytes) FlushPending();
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  if (!g_heapCounting.load(std::memory_order_relaxed)) {
    std::free(p);
    return;
  }
  t_pendingBytes -= static_cast<int64_t>(malloc_usable_size(p));
  if (t_pendingBytes <= -kPendingBytes) FlushPending();
  std::free(p);
}
// Stops counting for its lifetime. A block allocated inside and freed after
// it takes off bytes that were never added, so the live count is then off by
// a constant: the figures are differences taken within one counted stretch,
// which stay exact.
class UncountedRegion {
 public:
  UncountedRegion() { g_heapCounting.store(false, std::memory_order_relaxed); }
  ~UncountedRegion() { g_heapCounting.store(true, std::memory_order_relaxed); }
  UncountedRegion(const UncountedRegion&) = delete;
  UncountedRegion& operator=(const UncountedRegion&) = delete;
};
}  // namespace

void* operator new(size_t n) { return CountedAlloc(n); }
void* operator new[](size_t n) { return CountedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return CountedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
