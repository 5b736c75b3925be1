#pragma once
// Cancellation sources and tokens over std::stop_source / std::stop_token.
//
// A source cancels its tokens once; callbacks registered on a token run on
// the thread that cancels (or at once on the registering thread when the
// token is already cancelled). Cancelling a disposed source does nothing, so
// late cancellations at shutdown need no guard. A callback's exception does
// not stop the other callbacks: the first one is rethrown by Cancel.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "platform/Disposable.h"

namespace Quillon::Platform {

class CancellationTokenSource;

namespace Detail {
struct CancellationState;
}

// Undoes a registration when disposed or destroyed. Disposing waits for the
// callback to finish if it is running on another thread right now.
class CancellationTokenRegistration : public IDisposable {
 public:
  CancellationTokenRegistration() = default;
  CancellationTokenRegistration(CancellationTokenRegistration&&) noexcept = default;
  CancellationTokenRegistration& operator=(CancellationTokenRegistration&&) noexcept = default;
  ~CancellationTokenRegistration() override = default;
  void Dispose() override { callback_.reset(); }

 private:
  friend class CancellationToken;
  using Callback = std::stop_callback<std::function<void()>>;
  std::unique_ptr<Callback> callback_;
};

class CancellationToken {
 public:
  // The token that is never cancelled.
  CancellationToken() = default;
  static CancellationToken None() { return {}; }

  bool IsCancellationRequested() const { return token_.stop_requested(); }
  bool CanBeCanceled() const { return token_.stop_possible(); }
  // OperationCanceledException when cancelled.
  void ThrowIfCancellationRequested() const;

  // The callback runs once, on the cancelling thread; at once (on this
  // thread) when the token is already cancelled.
  CancellationTokenRegistration Register(std::function<void()> callback) const;

  const std::stop_token& StopToken() const { return token_; }

 private:
  friend class CancellationTokenSource;
  CancellationToken(std::stop_token token, std::shared_ptr<Detail::CancellationState> state)
      : token_(std::move(token)), state_(std::move(state)) {}
  std::stop_token token_;
  std::shared_ptr<Detail::CancellationState> state_;
};

class CancellationTokenSource : public IDisposable {
 public:
  CancellationTokenSource();
  // A source that is also cancelled when any of the given tokens is.
  static CancellationTokenSource CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens);
  CancellationTokenSource(CancellationTokenSource&&) noexcept = default;
  CancellationTokenSource& operator=(CancellationTokenSource&&) noexcept = default;
  ~CancellationTokenSource() override;

  CancellationToken Token() const;
  bool IsCancellationRequested() const;
  bool IsDisposed() const;

  // Cancels and runs the callbacks here; rethrows the first exception of a
  // callback after all of them have run. Does nothing once disposed or
  // already cancelled.
  void Cancel();
  // Cancels once the delay has passed, unless cancelled or disposed before.
  // Callbacks then run on a pool thread; their errors are dropped there.
  void CancelAfter(std::chrono::milliseconds delay);
  // Drops the links to parent tokens; the tokens already handed out keep
  // their state. Repeated calls are harmless.
  void Dispose() override;

 private:
  std::shared_ptr<Detail::CancellationState> state_;
};

}  // namespace Quillon::Platform
