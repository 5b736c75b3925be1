#pragma once
// One count of declaration changes for the whole process: it moves whenever
// the declarations of a project or of one of its references may have
// changed (a file added, changed or removed, the references or the
// environment replaced). A cache of what was worked out from the tables
// holds while the stamp it was read at is the current one, and a reader
// tells that with one atomic load, without asking the project or its
// references for their versions.
#include <atomic>
#include <cstdint>

namespace Quillon::PHP::Nodes::Project {

class DeclarationsStamp {
 public:
  // Never 0: a kept stamp of 0 may stand for "none".
  static uint64_t Current() { return stamp_.load(std::memory_order_acquire); }
  // Moves the stamp on; returns the new one.
  static uint64_t Advance() { return stamp_.fetch_add(1, std::memory_order_acq_rel) + 1; }

 private:
  static inline std::atomic<uint64_t> stamp_{1};
};

}  // namespace Quillon::PHP::Nodes::Project
