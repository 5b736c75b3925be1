#pragma once
// Background loops ("workers") and the factory that runs them.
#include <memory>

#include "platform/Cancellation.h"
#include "platform/Task.h"

namespace Quillon::PHP::LSP::Threading {

class IWorker {
 public:
  virtual ~IWorker() = default;
  // Does the next piece of work; false when the worker has finished for good.
  virtual Platform::Task<bool> NextAsync(Platform::CancellationToken token) = 0;
  // Completes when there may be work, or after a time-out of the worker's
  // own choosing; the loop does not use the result.
  virtual Platform::Task<bool> WaitForWorkAsync() = 0;
};

class IWorkerFactory {
 public:
  virtual ~IWorkerFactory() = default;
  // Runs the worker's loop on the thread pool; returns the loop's task.
  virtual Platform::Task<void> StartBackgroundWorker(std::shared_ptr<IWorker> worker,
                                                     Platform::CancellationToken token = {}) = 0;
};

}  // namespace Quillon::PHP::LSP::Threading
