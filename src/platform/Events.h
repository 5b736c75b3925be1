#pragma once
// Events: the plain base of event data, and the list of handlers an event
// keeps. The list is copied on write: subscribing and unsubscribing build a
// new array under the list's lock and publish it, raising takes the array
// published last and calls its handlers without any lock. So a handler may
// subscribe or unsubscribe (itself or others) while it runs, and a raise on
// one thread never waits for a subscription on another. Unsubscribing
// returns only once no call of the handler is under way on another thread,
// and a raise under way does not call it any more: an object that
// unsubscribes its handler and then goes is never called after it went (a
// handler that unsubscribes itself, or is unsubscribed from a call of its own
// on the same thread, does not wait for itself).
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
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
    next->push_back({token, std::move(handler), std::make_shared<Calls>()});
    entries_.store(std::move(next));
    return token;
  }

  // False when the token names no current subscription. Waits for the calls
  // of the handler under way on other threads.
  bool Unsubscribe(Token token) {
    std::shared_ptr<Calls> calls;
    {
      std::lock_guard lock(mutex_);
      std::shared_ptr<const Entries> current = entries_.load();
      if (!current) return false;
      for (size_t i = 0; i < current->size(); ++i) {
        if ((*current)[i].Id != token) continue;
        calls = (*current)[i].InFlight;
        auto next = std::make_shared<Entries>(*current);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        if (next->empty())
          entries_.store(nullptr);
        else
          entries_.store(std::move(next));
        break;
      }
    }
    if (!calls) return false;
    // Outside the list's lock: a handler being waited for may subscribe.
    calls->Remove();
    return true;
  }

  // Calls the handlers in subscription order. A handler's exception leaves
  // the raise, the later handlers are not called.
  void Invoke(Args... args) const {
    std::shared_ptr<const Entries> entries = entries_.load();
    if (!entries) return;
    for (const Entry& entry : *entries) {
      if (!entry.InFlight->Enter()) continue;  // unsubscribed since the list was taken
      struct Leave {
        Calls& calls;
        ~Leave() { calls.Leave(); }
      } leave{*entry.InFlight};
      entry.Call(args...);
    }
  }

  bool Empty() const { return entries_.load() == nullptr; }
  size_t Count() const {
    auto entries = entries_.load();
    return entries ? entries->size() : 0;
  }

 private:
  // The calls of one handler under way, by thread.
  class Calls {
   public:
    // False once the handler is unsubscribed.
    bool Enter() {
      std::lock_guard lock(mutex_);
      if (removed_) return false;
      threads_.push_back(std::this_thread::get_id());
      return true;
    }
    void Leave() {
      std::lock_guard lock(mutex_);
      threads_.erase(std::find(threads_.begin(), threads_.end(), std::this_thread::get_id()));
      done_.notify_all();
    }
    // No call starts after this; the calls on other threads have ended when it returns.
    void Remove() {
      std::unique_lock lock(mutex_);
      removed_ = true;
      const auto self = std::this_thread::get_id();
      done_.wait(lock, [&] { return std::all_of(threads_.begin(), threads_.end(), [&](std::thread::id id) { return id == self; }); });
    }

   private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool removed_ = false;
    std::vector<std::thread::id> threads_;  // one entry per call under way
  };
  struct Entry {
    Token Id;
    Handler Call;
    std::shared_ptr<Calls> InFlight;
  };
  using Entries = std::vector<Entry>;

  std::mutex mutex_;  // serialises writers; readers never take it
  Token lastToken_ = 0;
  AtomicSharedPtr<const Entries> entries_;
};

}  // namespace Quillon::Platform
