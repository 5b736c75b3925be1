#pragma once
// The queue of received messages: filled by the read loop, drained by the
// server's worker loop.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include "frame/CommonMessageWriter.h"
#include "frame/RpcMessages.h"

namespace Quillon::LanguageServer::JsonRpc {

class CommonMessageReader {
 public:
  explicit CommonMessageReader(std::shared_ptr<CommonMessageWriter> writer);
  virtual ~CommonMessageReader() = default;
  CommonMessageReader(const CommonMessageReader&) = delete;
  CommonMessageReader& operator=(const CommonMessageReader&) = delete;

  void Enqueue(RpcRequest message);

  // Waits until a message is queued, the reader is disposed, Wake is called or
  // the time-out (milliseconds; 0 or less waits without one) has passed.
  // Returns whether a message is waiting; the message is not taken.
  bool WaitForRequest(int timeoutMilliseconds);

  // Ends the consumer's wait (the one under way, or else its next one) without
  // a message: work of its own is ready, such as diagnostics to publish.
  void Wake();

  // Takes the oldest message; false when there is none or the reader is disposed.
  bool TryGetRequest(RpcRequest& message);

  // From now on no message is given out. Wakes waiters, so that the consumer
  // notices at once rather than at the end of its wait.
  virtual void Dispose();
  bool IsDisposed() const;

  // No more messages will come (the input has ended). Messages already
  // queued are still given out: a client that sends its last messages and
  // closes the stream right away must not lose them.
  void CompleteAdding();
  // Disposed, or no more messages will come and none is waiting: the
  // consumer can stop.
  bool IsFinished() const;

  // Reports an error of reading as a telemetry event.
  void Log(const std::exception& error);

  CommonMessageWriter& Writer() const { return *writer_; }

 private:
  std::shared_ptr<CommonMessageWriter> writer_;
  mutable std::mutex lock_;
  std::condition_variable signal_;
  std::deque<RpcRequest> queue_;
  bool disposed_ = false;
  bool completed_ = false;
  bool woken_ = false;
};

}  // namespace Quillon::LanguageServer::JsonRpc
