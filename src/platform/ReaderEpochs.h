#pragma once
// Grace periods for data that readers use without a lock. A reader brackets
// its use of a published pointer with a ReadScope (two atomic operations on a
// counter of its own cache line, never a wait); a writer that has published
// a replacement calls Synchronize, which returns once every reader that might
// still see the replaced data has left, so the writer may free it.
//
// Readers count themselves under one of two phases. Synchronize flips the
// phase and waits for the old phase's readers to drain, twice: new readers
// enter under the other phase, so a steady stream of them cannot hold the
// writer, and after both rounds no reader from before the call remains.
// Concurrent Synchronize calls take turns.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Quillon::Platform {

class ReaderEpochs {
 public:
  static constexpr size_t kStripes = 16;

  ReaderEpochs() = default;
  ReaderEpochs(const ReaderEpochs&) = delete;
  ReaderEpochs& operator=(const ReaderEpochs&) = delete;

  class ReadScope {
   public:
    explicit ReadScope(const ReaderEpochs& epochs) : counter_(&epochs.Enter()) {}
    ~ReadScope() { counter_->fetch_sub(1, std::memory_order_release); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

   private:
    std::atomic<int32_t>* counter_;
  };

  void Synchronize() {
    std::lock_guard lock(writers_);
    for (int round = 0; round < 2; ++round) {
      const uint32_t old = phase_.fetch_xor(1, std::memory_order_seq_cst) & 1;
      for (Stripe& stripe : stripes_[old]) {
        for (int spins = 0; stripe.Readers.load(std::memory_order_seq_cst) != 0; ++spins)
          if (spins > 64) std::this_thread::yield();
      }
    }
  }

 private:
  struct alignas(64) Stripe {
    std::atomic<int32_t> Readers{0};
  };

  static size_t ThreadStripe() {
    static std::atomic<uint32_t> next{0};
    thread_local const size_t stripe = next.fetch_add(1, std::memory_order_relaxed) % kStripes;
    return stripe;
  }

  // The seq_cst increment orders the reader's later load of the published
  // pointer after it: a writer that saw the counter at zero had already
  // published, so this reader gets the new data.
  std::atomic<int32_t>& Enter() const {
    const uint32_t phase = phase_.load(std::memory_order_seq_cst) & 1;
    std::atomic<int32_t>& counter = stripes_[phase][ThreadStripe()].Readers;
    counter.fetch_add(1, std::memory_order_seq_cst);
    return counter;
  }

  std::mutex writers_;
  std::atomic<uint32_t> phase_{0};
  mutable Stripe stripes_[2][kStripes];
};

}  // namespace Quillon::Platform
