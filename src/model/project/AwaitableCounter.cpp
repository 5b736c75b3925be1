#include "model/project/AwaitableCounter.h"

namespace Quillon::PHP::Nodes::Helpers {

void AwaitableCounter::Increment() {
  if (count_.fetch_add(1) != 0) return;
  // Leaving zero: a source whose task already completed served the last wait;
  // the next waiter needs a fresh one.
  std::shared_ptr<Source> source = source_.load();
  if (source && source->GetTask().IsCompleted()) source_.compare_exchange_strong(source, nullptr);
}

void AwaitableCounter::Decrement(int32_t n) {
  if (count_.fetch_sub(n) - n > 0) return;
  std::shared_ptr<Source> source = source_.load();
  // TrySetResult fails only when another thread completed it first; the
  // task's state is complete once either call returns.
  if (source) source->TrySetResult(true);
}

Platform::Task<bool> AwaitableCounter::AwaitZero() {
  if (count_.load() <= 0) return Platform::Task<bool>::FromResult(true);
  std::shared_ptr<Source> source = source_.load();
  if (!source) {
    auto fresh = std::make_shared<Source>();
    if (source_.compare_exchange_strong(source, fresh)) source = std::move(fresh);
  }
  // The count may have reached zero before the source was published.
  if (count_.load() <= 0) source->TrySetResult(true);
  return source->GetTask();
}

void AwaitableCounter::Dispose() {
  if (std::shared_ptr<Source> source = source_.exchange(nullptr)) source->TrySetCanceled();
}

}  // namespace Quillon::PHP::Nodes::Helpers
