#pragma once
// Runs workers: the loop of wait-for-work and next that every background
// worker of the server (and the server's own request loop) is driven by.
#include <memory>

#include "platform/Disposable.h"
#include "platform/Threading.h"

namespace Quillon::PHP::LanguageServer::Threading {

struct WorkerFactoryExtensions {
  // Waits for work, then does the next piece, until the worker says it is
  // finished or the token is cancelled; a cancellation inside the worker
  // ends the loop quietly. A disposable worker is disposed at the end (its
  // disposal errors are swallowed). Any other error fails the task and
  // leaves the worker undisposed.
  static Platform::Task<void> RunAsync(std::shared_ptr<LSP::Threading::IWorker> worker,
                                       Platform::CancellationToken token = {});
  // The same loop on the calling thread.
  static void Run(const std::shared_ptr<LSP::Threading::IWorker>& worker, const Platform::CancellationToken& token = {});
};

class WorkerFactory final : public LSP::Threading::IWorkerFactory, public Platform::IDisposable {
 public:
  // A missing worker is an argument-null error naming "worker". A token
  // cancelled before the loop starts means the loop never runs.
  Platform::Task<void> StartBackgroundWorker(std::shared_ptr<LSP::Threading::IWorker> worker,
                                             Platform::CancellationToken token = {}) override;
  // Loops already started end through their tokens or their workers.
  void Dispose() override {}
};

}  // namespace Quillon::PHP::LanguageServer::Threading
