#include "platform/Cancellation.h"

#include <atomic>

#include "platform/Exceptions.h"
#include "platform/Timer.h"

namespace Quillon::Platform {

namespace Detail {
struct CancellationState {
  std::stop_source source;
  std::atomic<bool> disposed{false};
  std::mutex mutex;  // guards errors and links
  std::vector<std::exception_ptr> errors;
  std::vector<CancellationTokenRegistration> links;

  void Record(std::exception_ptr error) {
    std::lock_guard lock(mutex);
    errors.push_back(std::move(error));
  }
};
}  // namespace Detail

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledException();
}

CancellationTokenRegistration CancellationToken::Register(std::function<void()> callback) const {
  CancellationTokenRegistration registration;
  if (!callback || !token_.stop_possible()) return registration;
  std::weak_ptr<Detail::CancellationState> weak = state_;
  // A callback must not throw out of request_stop; its error is kept for the
  // cancelling Cancel call to rethrow.
  std::function<void()> guarded = [callback = std::move(callback), weak]() {
    try {
      callback();
    } catch (...) {
      if (auto state = weak.lock()) state->Record(std::current_exception());
    }
  };
  // Registering on a cancelled token runs the callback here and now; its
  // error goes to this caller.
  const bool cancelledAlready = token_.stop_requested();
  registration.callback_ = std::make_unique<CancellationTokenRegistration::Callback>(token_, std::move(guarded));
  if (cancelledAlready && state_) {
    std::exception_ptr first;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->errors.empty()) {
        first = state_->errors.front();
        state_->errors.clear();
      }
    }
    if (first) std::rethrow_exception(first);
  }
  return registration;
}

CancellationTokenSource::CancellationTokenSource() : state_(std::make_shared<Detail::CancellationState>()) {}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(const std::vector<CancellationToken>& tokens) {
  CancellationTokenSource linked;
  Detail::CancellationState* raw = linked.state_.get();
  for (const auto& token : tokens) {
    if (token.IsCancellationRequested()) {
      raw->source.request_stop();
      break;
    }
    // The links die with the state (in Dispose or the destructor) before the
    // state itself, so the raw pointer never dangles.
    auto link = token.Register([raw] {
      if (!raw->disposed.load()) raw->source.request_stop();
    });
    std::lock_guard lock(raw->mutex);
    raw->links.push_back(std::move(link));
  }
  return linked;
}

CancellationTokenSource::~CancellationTokenSource() {
  if (state_) Dispose();
}

CancellationToken CancellationTokenSource::Token() const { return CancellationToken(state_->source.get_token(), state_); }

bool CancellationTokenSource::IsCancellationRequested() const { return state_->source.stop_requested(); }

bool CancellationTokenSource::IsDisposed() const { return state_->disposed.load(); }

void CancellationTokenSource::Cancel() {
  if (state_->disposed.load()) return;
  if (!state_->source.request_stop()) return;
  std::exception_ptr first;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->errors.empty()) {
      first = state_->errors.front();
      state_->errors.clear();
    }
  }
  if (first) std::rethrow_exception(first);
}

void CancellationTokenSource::CancelAfter(std::chrono::milliseconds delay) {
  if (state_->disposed.load()) return;
  std::weak_ptr<Detail::CancellationState> weak = state_;
  TimerQueue::Default().Schedule(delay, [weak] {
    auto state = weak.lock();
    if (!state || state->disposed.load()) return;
    state->source.request_stop();
    std::lock_guard lock(state->mutex);
    state->errors.clear();
  });
}

void CancellationTokenSource::Dispose() {
  if (state_->disposed.exchange(true)) return;
  std::vector<CancellationTokenRegistration> links;
  {
    std::lock_guard lock(state_->mutex);
    links.swap(state_->links);
  }
  links.clear();  // unregistered outside the lock: a running link may be waited for
}

}  // namespace Quillon::Platform
