/*
 * Holds the installed pattern checker in one atomic pointer, null until set; the release store
 * pairs with the acquire load.
 */
#include <atomic>

#include "analysis/validation/IPatternChecker.h"

namespace Quillon::PHP::Language::Nodes::Validation {

namespace {
std::atomic<const IPatternChecker*> installed{nullptr};
}

const IPatternChecker* InstalledPatternChecker() { return installed.load(std::memory_order_acquire); }

void InstallPatternChecker(const IPatternChecker* checker) { installed.store(checker, std::memory_order_release); }

}  // namespace Quillon::PHP::Language::Nodes::Validation
