/*
 * Hands messages from the reading side to the consumer through a queue guarded by one mutex.
 * Enqueue, Wake, Dispose and CompleteAdding change state under the lock and then notify;
 * WaitForRequest sleeps until one of those changes shows. A consumer waits, takes messages with
 * TryGetRequest and stops once IsFinished is true.
 */
#include "frame/CommonMessageReader.h"

#include <chrono>

#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::JsonRpc {

CommonMessageReader::CommonMessageReader(std::shared_ptr<CommonMessageWriter> writer) : writer_(std::move(writer)) {
  if (!writer_) throw Platform::ArgumentNullException("writer");
}

void CommonMessageReader::Enqueue(RpcRequest message) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(message));
  }
  signal_.notify_all();
}

bool CommonMessageReader::WaitForRequest(int timeoutMilliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  auto ready = [this] { return !queue_.empty() || disposed_ || completed_ || woken_; };
  if (timeoutMilliseconds > 0) {
    signal_.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds), ready);
  } else {
    signal_.wait(guard, ready);
  }
  // Cleared on each return, so several Wake calls before a wait end just one wait, while a Wake
  // that comes before the wait is not lost.
  woken_ = false;
  // May be true for a disposed reader with messages left, so the consumer must go by the result of
  // TryGetRequest.
  return !queue_.empty();
}

void CommonMessageReader::Wake() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
  }
  signal_.notify_all();
}

bool CommonMessageReader::TryGetRequest(RpcRequest& message) {
  std::lock_guard<std::mutex> guard(lock_);
  if (disposed_ || queue_.empty()) return false;
  message = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void CommonMessageReader::Dispose() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    disposed_ = true;
  }
  signal_.notify_all();
}

void CommonMessageReader::CompleteAdding() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    completed_ = true;
  }
  signal_.notify_all();
}

bool CommonMessageReader::IsFinished() const {
  std::lock_guard<std::mutex> guard(lock_);
  return disposed_ || (completed_ && queue_.empty());
}

bool CommonMessageReader::IsDisposed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return disposed_;
}

void CommonMessageReader::Log(const std::exception& error) { writer_->WriteExceptionTelemetry(error); }

}  // namespace Quillon::LanguageServer::JsonRpc
