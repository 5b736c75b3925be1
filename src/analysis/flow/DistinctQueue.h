#pragma once
// A first-in first-out queue that holds each item at most once: queueing an
// item that is already waiting does nothing. Taking an item forgets it, so it
// may be queued again later (a block whose entry state grew once more).
#include <deque>
#include <unordered_set>

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

template <class T, class Hash = std::hash<T>>
class DistinctQueue {
 public:
  // Whether the item was added (false when it was waiting already).
  bool Enqueue(const T& item) {
    if (!set_.insert(item).second) return false;
    queue_.push_back(item);
    return true;
  }
  bool TryDequeue(T& item) {
    if (queue_.empty()) return false;
    item = queue_.front();
    queue_.pop_front();
    set_.erase(item);
    return true;
  }
  bool Contains(const T& item) const { return set_.count(item) != 0; }
  size_t Count() const { return queue_.size(); }
  bool Empty() const { return queue_.empty(); }
  void Clear() {
    queue_.clear();
    set_.clear();
  }
  auto begin() const { return queue_.begin(); }
  auto end() const { return queue_.end(); }

 private:
  std::deque<T> queue_;
  std::unordered_set<T, Hash> set_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
