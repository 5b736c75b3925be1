#pragma once
// A shared pointer that many threads read and few replace, read without a
// lock: a load copies the pointer inside a grace-period scope (no wait, and
// no lock a descheduled thread could hold), while a replacement waits for
// the loads already under way before it frees the slot they may be reading.
// Every instance shares one set of grace periods; replacements take turns.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/ReaderEpochs.h"

namespace Quillon::Platform {

template <class T>
class ReadMostlySharedPtr {
 public:
  ReadMostlySharedPtr() noexcept = default;
  ReadMostlySharedPtr(const ReadMostlySharedPtr&) = delete;
  ReadMostlySharedPtr& operator=(const ReadMostlySharedPtr&) = delete;
  ~ReadMostlySharedPtr() { delete slot_.load(std::memory_order_relaxed); }

  std::shared_ptr<T> load() const noexcept {
    ReaderEpochs::ReadScope scope(Epochs());
    const Slot* slot = slot_.load(std::memory_order_seq_cst);
    return slot ? slot->Value : nullptr;
  }
  void store(std::shared_ptr<T> value) { exchange(std::move(value)); }
  std::shared_ptr<T> exchange(std::shared_ptr<T> value) {
    Slot* old;
    {
      std::lock_guard lock(writer_);
      old = slot_.exchange(Make(std::move(value)), std::memory_order_seq_cst);
    }
    return Free(old);
  }
  bool compare_exchange_strong(std::shared_ptr<T>& expected, std::shared_ptr<T> desired) {
    Slot* old;
    {
      std::lock_guard lock(writer_);
      Slot* current = slot_.load(std::memory_order_relaxed);
      if ((current ? current->Value.get() : nullptr) != expected.get()) {
        expected = current ? current->Value : nullptr;
        return false;
      }
      old = slot_.exchange(Make(std::move(desired)), std::memory_order_seq_cst);
    }
    Free(old);
    return true;
  }

 private:
  struct Slot {
    std::shared_ptr<T> Value;
  };
  static Slot* Make(std::shared_ptr<T> value) { return value ? new Slot{std::move(value)} : nullptr; }
  // Waits out the loads that may still read the slot, outside the writer's
  // mutex, and hands back its value for the caller to release.
  static std::shared_ptr<T> Free(Slot* old) {
    if (old == nullptr) return nullptr;
    Epochs().Synchronize();
    std::shared_ptr<T> value = std::move(old->Value);
    delete old;
    return value;
  }
  static ReaderEpochs& Epochs() {
    static ReaderEpochs* epochs = new ReaderEpochs();
    return *epochs;
  }

  std::mutex writer_;
  std::atomic<Slot*> slot_{nullptr};
};

}  // namespace Quillon::Platform
