#pragma once
// Events: the plain base of event data, and the list of handlers an event
// keeps. The list is copied on write: subscribing and unsubscribing build a
// new array under the list's lock and publish it, raising takes the array
// published last and calls its handlers without any lock. So a handler may
// subscribe or unsubscribe (itself or others) while it runs, and a raise on
// one thread never waits for a subscription on another; a handler removed
// while a raise is under way may still be called by that raise.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>
#include "platform/AtomicSharedPtr.h"

namespace Quillon::Platform {

// The common base of event data records.
class EventArgs {
 public:
  virtual ~EventArgs() = default;
};

template <class... Args>
class HandlerList {
 public:
  using Handler = std::function<void(Args...)>;
  // Names one subscription, for Unsubscribe; never 0.
  using Token = uint64_t;

  HandlerList() = default;
  HandlerList(const HandlerList&) = delete;
  HandlerList& operator=(const HandlerList&) = delete;

  Token Subscribe(Handler handler) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<const Entries> current = entries_.load();
    auto next = current ? std::make_shared<Entries>(*current) : std::make_shared<Entries>();
    Token token = ++lastToken_;
    next->push_back({token, std::move(handler)});
    entries_.store(std::move(next));
    return token;
  }

  // False when the token names no current subscription.
  bool Unsubscribe(Token token) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<const Entries> current = entries_.load();
    if (!current) return false;
    for (size_t i = 0; i < current->size(); ++i) {
      if ((*current)[i].Id != token) continue;
      auto next = std::make_shared<Entries>(*current);
      next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
      if (next->empty())
        entries_.store(nullptr);
      else
        entries_.store(std::move(next));
      return true;
    }
    return false;
  }

  // Calls the handlers in subscription order. A handler's exception leaves
  // the raise, the later handlers are not called.
  void Invoke(Args... args) const {
    std::shared_ptr<const Entries> entries = entries_.load();
    if (!entries) return;
    for (const Entry& entry : *entries) entry.Call(args...);
  }

  bool Empty() const { return entries_.load() == nullptr; }
  size_t Count() const {
    auto entries = entries_.load();
    return entries ? entries->size() : 0;
  }

 private:
  struct Entry {
    Token Id;
    Handler Call;
  };
  using Entries = std::vector<Entry>;

  std::mutex mutex_;  // serialises writers; readers never take it
  Token lastToken_ = 0;
  AtomicSharedPtr<const Entries> entries_;
};

}  // namespace Quillon::Platform
