#pragma once
// One count of declaration changes for the whole process: it moves whenever
// the declarations of a project or of one of its references may have
// changed (a file added, changed or removed, the references or the
// environment replaced). What is worked out from the tables holds while the
// stamp it was read at is the current one, and a reader tells that with one
// atomic load, without asking the project or its references.
#include <atomic>
#include <cstdint>

namespace Quillon::PHP::Nodes::Project {

class DeclarationsStamp {
 public:
  // Never 0: a kept stamp of 0 may stand for "none".
  static uint64_t Current() { return stamp_.load(std::memory_order_acquire); }
  // Moves the stamp on; returns the new one.
  static uint64_t Advance() { return stamp_.fetch_add(1, std::memory_order_acq_rel) + 1; }
  // The stamp as the 32-bit version of the tables.
  static int32_t AsVersion(uint64_t stamp) { return static_cast<int32_t>(static_cast<uint32_t>(stamp)); }

 private:
  static inline std::atomic<uint64_t> stamp_{1};
};

}  // namespace Quillon::PHP::Nodes::Project
