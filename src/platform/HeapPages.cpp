// Large pages for the heap, in every executable that links the library (the
// build compiles this file into each of them: a static library would drop an
// object that nothing calls).
//
// The analysis walks syntax trees, type tables and block states of the whole
// project, a few hundred megabytes reached in no order a cache could follow;
// with 4 KiB pages most of those reads also miss the address translation
// cache. The allocator then asks the system for 2 MiB pages for its segments
// (transparent huge pages, where the system grants them): the analysis of a
// whole project takes some 4-8% less time for about 4% more resident memory.
// A MIMALLOC_LARGE_OS_PAGES setting in the environment is left to decide.
#include <mimalloc.h>

#include <cstdlib>

namespace {

const bool largePages = [] {
  if (std::getenv("MIMALLOC_LARGE_OS_PAGES") == nullptr) mi_option_set_enabled(mi_option_large_os_pages, true);
  return true;
}();

}  // namespace
