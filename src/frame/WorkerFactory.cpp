/*
 * Runs a worker's loop on the calling thread or inside a pool task. Both task starters check the
 * worker first, so a missing one throws in the caller and not in the task, and then queue a lambda
 * around the one synchronous loop. That lambda shares ownership of the worker, which keeps it
 * alive until the loop ends.
 */
#include "frame/WorkerFactory.h"

#include "platform/Exceptions.h"
#include "platform/ThreadPool.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::LanguageServer::Threading {

using LSP::Threading::IWorker;
using Platform::CancellationToken;
using Platform::Task;

void WorkerFactoryExtensions::Run(const std::shared_ptr<IWorker>& worker, const CancellationToken& token) {
  // A worker loop holds its thread for its whole life; let the pool make up
  // for it.
  Platform::ThreadPool::BlockingScope blocking;
  try {
    for (;;) {
      (void)worker->WaitForWorkAsync().Get();
      // Tested after the wait, so a cancelled token starts no further piece even when the wait
      // ended because work had arrived.
      if (token.IsCancellationRequested()) break;
      if (!worker->NextAsync(token).Get()) break;
    }
  } catch (const Platform::OperationCanceledException&) {
    // Cancellation ends the loop quietly.
  }
  if (auto disposable = FastPointerCast<Platform::IDisposable>(worker)) {
    try {
      disposable->Dispose();
    } catch (...) {
    }
  }
}

Task<void> WorkerFactoryExtensions::RunAsync(std::shared_ptr<IWorker> worker, CancellationToken token) {
  if (!worker) throw Platform::ArgumentNullException("worker");
  return Task<void>::Run([worker = std::move(worker), token] { Run(worker, token); });
}

Task<void> WorkerFactory::StartBackgroundWorker(std::shared_ptr<IWorker> worker, CancellationToken token) {
  if (!worker) throw Platform::ArgumentNullException("worker");
  // The token is given twice: to the loop, which tests it between pieces, and to the task itself,
  // which RunAsync does not do.
  return Task<void>::Run([worker = std::move(worker), token] { WorkerFactoryExtensions::Run(worker, token); }, token);
}

}  // namespace Quillon::PHP::LanguageServer::Threading
