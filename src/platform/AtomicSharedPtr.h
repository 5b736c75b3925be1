#pragma once
// A shared pointer that threads read and replace at once, as
// std::atomic<std::shared_ptr<T>> promises. The standard library of our
// compiler (libstdc++ 12) releases its internal lock after a load with relaxed
// ordering, so a load and a later exchange on another thread are formally
// unordered and the thread sanitizer reports them; this one takes a one-byte
// spin lock with acquire and release on both sides. The lock only covers a
// pointer copy; the old value is released outside it.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace Quillon::Platform {

template <class T>
class AtomicSharedPtr {
 public:
  AtomicSharedPtr() noexcept = default;
  explicit AtomicSharedPtr(std::shared_ptr<T> value) noexcept : value_(std::move(value)) {}
  AtomicSharedPtr(const AtomicSharedPtr&) = delete;
  AtomicSharedPtr& operator=(const AtomicSharedPtr&) = delete;

  // The orders are accepted for the interface's sake; every operation is
  // sequentially consistent through the lock.
  std::shared_ptr<T> load(std::memory_order = std::memory_order_seq_cst) const noexcept {
    Guard guard(lock_);
    return value_;
  }
  void store(std::shared_ptr<T> value, std::memory_order = std::memory_order_seq_cst) noexcept {
    exchange(std::move(value));
  }
  std::shared_ptr<T> exchange(std::shared_ptr<T> value, std::memory_order = std::memory_order_seq_cst) noexcept {
    {
      Guard guard(lock_);
      value_.swap(value);
    }
    return value;
  }
  bool compare_exchange_strong(std::shared_ptr<T>& expected, std::shared_ptr<T> desired,
                               std::memory_order = std::memory_order_seq_cst) noexcept {
    std::shared_ptr<T> released;
    Guard guard(lock_);
    if (value_ == expected) {
      released = std::exchange(value_, std::move(desired));
      return true;
    }
    expected = value_;
    return false;
  }
  // Never fails spuriously.
  bool compare_exchange_weak(std::shared_ptr<T>& expected, std::shared_ptr<T> desired,
                             std::memory_order order = std::memory_order_seq_cst) noexcept {
    return compare_exchange_strong(expected, std::move(desired), order);
  }

 private:
  struct Guard {
    std::atomic_flag& flag;
    explicit Guard(std::atomic_flag& f) noexcept : flag(f) {
      while (flag.test_and_set(std::memory_order_acquire)) {
        while (flag.test(std::memory_order_relaxed)) std::this_thread::yield();
      }
    }
    ~Guard() { flag.clear(std::memory_order_release); }
  };

  mutable std::atomic_flag lock_ = ATOMIC_FLAG_INIT;
  std::shared_ptr<T> value_;
};

}  // namespace Quillon::Platform
