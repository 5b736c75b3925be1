#pragma once
// A last-in first-out stack and a first-in first-out queue whose Clear keeps
// the storage they have grown (what pooling them is for).
#include <cstddef>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace Quillon::Platform {

template <class T>
class Stack {
 public:
  size_t Count() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  size_t Capacity() const { return items_.capacity(); }
  void Clear() { items_.clear(); }

  void Push(T item) { items_.push_back(std::move(item)); }
  template <class... Args>
  T& Emplace(Args&&... args) { return items_.emplace_back(std::forward<Args>(args)...); }
  T Pop() {
    if (items_.empty()) throw InvalidOperationException("Stack empty.");
    T item = std::move(items_.back());
    items_.pop_back();
    return item;
  }
  bool TryPop(T& item) {
    if (items_.empty()) return false;
    item = std::move(items_.back());
    items_.pop_back();
    return true;
  }
  T& Peek() {
    if (items_.empty()) throw InvalidOperationException("Stack empty.");
    return items_.back();
  }
  const T& Peek() const { return const_cast<Stack*>(this)->Peek(); }

  // Bottom to top.
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};

template <class T>
class Queue {
 public:
  size_t Count() const { return items_.size() - head_; }
  bool IsEmpty() const { return Count() == 0; }
  size_t Capacity() const { return items_.capacity(); }
  void Clear() {
    items_.clear();
    head_ = 0;
  }

  void Enqueue(T item) { items_.push_back(std::move(item)); }
  T Dequeue() {
    if (IsEmpty()) throw InvalidOperationException("Queue empty.");
    T item = std::move(items_[head_++]);
    Compact();
    return item;
  }
  bool TryDequeue(T& item) {
    if (IsEmpty()) return false;
    item = std::move(items_[head_++]);
    Compact();
    return true;
  }
  T& Peek() {
    if (IsEmpty()) throw InvalidOperationException("Queue empty.");
    return items_[head_];
  }
  const T& Peek() const { return const_cast<Queue*>(this)->Peek(); }

  // Front to back.
  auto begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  auto end() const { return items_.end(); }

 private:
  // The consumed front is dropped once it is at least half the storage, so a
  // long-lived queue stays bounded at amortised constant cost per element.
  void Compact() {
    if (head_ == items_.size()) {
      Clear();
    } else if (head_ >= 32 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  std::vector<T> items_;
  size_t head_ = 0;
};

}  // namespace Quillon::Platform
