#pragma once
// Facts about the running process that the platform reports.
#include <cstdint>

namespace Quillon::Platform {

struct Environment {
  // The number of processors this process may run on (its CPU affinity, not
  // the machine's total), at least 1. Read once per process and then cached.
  static int32_t ProcessorCount();
  // The operating system's id of the current process.
  static int32_t ProcessId();
};

}  // namespace Quillon::Platform
