/*
 * Reports the processor count, computed on the first call and kept in a static, and the process
 * id.
 */
#include "platform/Environment.h"

#include <sched.h>
#include <unistd.h>

#include <thread>

namespace Quillon::Platform {

namespace {
int32_t ReadProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // Reached when the affinity call fails; hardware_concurrency may itself return 0 for unknown.
  unsigned hw = std::thread::hardware_concurrency();
  return hw > 0 ? static_cast<int32_t>(hw) : 1;
}
}  // namespace

int32_t Environment::ProcessorCount() {
  static const int32_t count = ReadProcessorCount();
  return count;
}

int32_t Environment::ProcessId() { return static_cast<int32_t>(getpid()); }

}  // namespace Quillon::Platform
