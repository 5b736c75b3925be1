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
// The bytes allocated and not yet freed, as malloc counts them.
std::atomic<int64_t> g_liveBytes{0};
// Every allocation, for benchmarks that check a path allocates nothing.
std::atomic<int64_t> g_allocations{0};
// The highest live count since a benchmark last set it to the live count.
std::atomic<int64_t> g_peakBytes{0};
void* CountedAlloc(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const int64_t live = g_liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed) +
                       static_cast<int64_t>(malloc_usable_size(p));
  for (int64_t peak = g_peakBytes.load(std::memory_order_relaxed);
       live > peak && !g_peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed);) {
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  g_liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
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
