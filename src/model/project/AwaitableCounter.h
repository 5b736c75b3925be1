#pragma once
// A counter whose awaitable completes when it drops to zero: work queues
// count their pending items, and whoever must wait for them to drain awaits
// zero. The count and the completion source change only atomically.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Task.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::Nodes::Helpers {

class AwaitableCounter {
 public:
  AwaitableCounter() = default;
  AwaitableCounter(const AwaitableCounter&) = delete;
  AwaitableCounter& operator=(const AwaitableCounter&) = delete;
  ~AwaitableCounter() { Dispose(); }

  void Increment();
  void Decrement() { Decrement(1); }
  // Subtracts n; reaching zero or below completes the waiters.
  void Decrement(int32_t n);
  // Complete at once (with true) at zero; otherwise the one task all waiters share.
  Platform::Task<bool> AwaitZero();
  // Cancels a pending wait and forgets its source.
  void Dispose();

  int32_t Count() const { return count_.load(); }

 private:
  using Source = Platform::TaskCompletionSource<bool>;
  std::atomic<int32_t> count_{0};
  Platform::AtomicSharedPtr<Source> source_;
};

}  // namespace Quillon::PHP::Nodes::Helpers
