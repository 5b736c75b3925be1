#pragma once
// Follows the disk: the client's file-watcher events are filtered on the
// request loop, deletions applied at once, and creations and changes queued
// until the disk has been quiet for a moment, so that a checkout or a build
// that touches thousands of files costs one pass instead of one per event,
// while a single saved file reaches the open documents well within a second.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "frame/ClientUri.h"
#include "platform/Disposable.h"
#include "platform/Threading.h"
#include "server/protocol/WorkspaceRecords.h"

namespace Quillon::PHP::LanguageServer {

class PhpLanguageServer;
class WorkspaceProject;
using ::Quillon::LanguageServer::TextDocument::ClientUri;

class FileChangesWorker final : public LSP::Threading::IWorker,
                                public Platform::IDisposable,
                                public std::enable_shared_from_this<FileChangesWorker> {
 public:
  using FileEvent = ::Quillon::LanguageServer::Protocol::FileEvent;
  using Clock = std::chrono::steady_clock;

  // Quiet time before a burst is processed, and events per pass.
  static constexpr std::chrono::milliseconds kQuietTime{200};
  static constexpr std::chrono::milliseconds kIdleWait{3000};
  static constexpr int kPassBudget = 1024;
  // Above this many queued events a pass logs its size.
  static constexpr std::size_t kLogThreshold = 8;

  explicit FileChangesWorker(PhpLanguageServer& server);
  ~FileChangesWorker() override;
  FileChangesWorker(const FileChangesWorker&) = delete;
  FileChangesWorker& operator=(const FileChangesWorker&) = delete;

  // Makes the worker and runs it on the server's worker factory, under the
  // server's cancellation (an object-disposed error for a stopped server).
  static std::shared_ptr<FileChangesWorker> Start(PhpLanguageServer& server, LSP::Threading::IWorkerFactory& factory,
                                                  Platform::CancellationToken token);

  // Filters one event of the client: dropped, processed at once (deleted)
  // or queued (created or changed PHP files, archives and folders).
  void EnqueueFileEvent(const FileEvent& event);
  // Applies one event to its project.
  void ProcessFileEvent(const FileEvent& event);
  // Reads the file again from disk, unless the editor holds it (not forced).
  void ProcessDocumentChange(WorkspaceProject& project, const ClientUri& uri, bool forced);
  // A rename that changes letter case only: the open document moves to the
  // new URI. False when the old URI was not open (or the URIs are equal).
  bool HandleCaseSensitiveRenameEvent(const ClientUri& oldUri, const ClientUri& newUri);

  Platform::Task<bool> WaitForWorkAsync() override;
  Platform::Task<bool> NextAsync(Platform::CancellationToken token) override;
  // No pass starts after this returns, and none is under way.
  void Dispose() override;
  bool IsDisposed() const { return disposed_.load(); }

  std::size_t QueuedCount() const { return count_.load(); }
  // The earliest time the queued events may be processed.
  Clock::time_point NotBefore() const { return Clock::time_point(Clock::duration(notBefore_.load())); }
  // Moves the quiet time's end (for tests, which need not wait for it).
  void SetNotBefore(Clock::time_point time) { notBefore_.store(time.time_since_epoch().count()); }

 private:
  // A lock-free stack the loop pushes onto; the worker takes it whole and
  // keeps the events in their order in `taken_`, which only it touches.
  struct Node {
    FileEvent Event;
    Node* Next = nullptr;
  };
  void Push(const FileEvent& event);
  void TakePushed();
  void ProcessPass();

  PhpLanguageServer& server_;
  std::atomic<Node*> pushed_{nullptr};
  std::deque<FileEvent> taken_;
  std::atomic<std::size_t> count_{0};
  std::atomic<Clock::rep> notBefore_;
  std::atomic<bool> disposed_{false};
  std::mutex passLock_;  // held by a pass; disposal waits for it
  std::mutex waitLock_;
  std::condition_variable wake_;
};

}  // namespace Quillon::PHP::LanguageServer
