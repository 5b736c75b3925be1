#pragma once
// ValueList: a growable list that is a value of two fields (the backing
// array and the count), embedded directly in the object that owns it (the
// type table of a type context, the break and continue stack of the graph
// builder, the block list of a graph). A default list owns nothing and is a
// valid empty list.
//
// Copying a list copies the array reference and the count: the copies share
// the array until one of them needs a larger one. Owners keep the list as a
// field and work on it in place.
//
// No lock is taken. Add and the enumerating AddRange store the item first
// and then raise the count with a fully ordered atomic increment, so a
// reader on another thread that sees the new count finds the item in place;
// appending into capacity reserved beforehand is therefore safe beside
// readers (the type table reserves all its slots up front). Growth replaces
// the array, so it must never run beside a reader; a reader holding the old
// array keeps seeing the old items. The other changes write the count plainly.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <ranges>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "text/CollectionUtils.h"

namespace Quillon::PHP::ControlFlow::Collections {

// The backing store: a fixed-length array (its length is the capacity),
// shared by reference.
template <class T>
using ValueArray = std::shared_ptr<std::vector<T>>;

template <class T>
struct SharedEmptyArray {
  // One per element type; stands for "no storage" where an array must be handed out.
  static const ValueArray<T>& Instance() {
    static const ValueArray<T> instance = std::make_shared<std::vector<T>>();
    return instance;
  }
};

template <class T>
class ValueList {
 public:
  // A read-only view of the first `count` items of an array, sharing it.
  class ArraySegmentClass {
   public:
    ArraySegmentClass(ValueArray<T> array, int32_t count) : array_(std::move(array)), count_(count) {
      if (!array_) throw Platform::ArgumentNullException("array");
    }
    int32_t Count() const { return count_; }
    // Only the array's bounds are checked; callers stay below Count.
    const T& operator[](int32_t index) const {
      if (index < 0 || static_cast<size_t>(index) >= array_->size()) throw Platform::IndexOutOfRangeException();
      return (*array_)[static_cast<size_t>(index)];
    }
    const ValueArray<T>& Array() const { return array_; }
    const T* begin() const { return array_->data(); }
    const T* end() const { return array_->data() + count_; }

   private:
    ValueArray<T> array_;
    int32_t count_;
  };

  // Captures the array and the count when made, so items appended later
  // are not visited and growth does not disturb it.
  class ValueEnumerator {
   public:
    ValueEnumerator(ValueArray<T> array, int32_t count) : array_(std::move(array)), count_(count) {}
    bool MoveNext() { return ++index_ < count_; }
    const T& Current() const { return (*array_)[static_cast<size_t>(index_)]; }
    const T* begin() const { return array_ ? array_->data() : nullptr; }
    const T* end() const { return array_ ? array_->data() + count_ : nullptr; }

   private:
    ValueArray<T> array_;
    int32_t count_;
    int32_t index_ = -1;
  };

  ValueList() = default;
  explicit ValueList(int32_t capacity) {
    if (capacity < 0) throw Platform::ArgumentOutOfRangeException("capacity");
    array_ = capacity == 0 ? SharedEmptyArray<T>::Instance() : std::make_shared<std::vector<T>>(static_cast<size_t>(capacity));
  }
  ValueList(const ValueList& other) : array_(other.array_), count_(other.count_.load(std::memory_order_acquire)) {}
  ValueList& operator=(const ValueList& other) {
    array_ = other.array_;
    count_.store(other.count_.load(std::memory_order_acquire), std::memory_order_release);
    return *this;
  }

  int32_t Count() const { return count_.load(std::memory_order_acquire); }
  int32_t Capacity() const { return array_ ? static_cast<int32_t>(array_->size()) : 0; }

  // Never shrinks: a value not above the current capacity (0 included, on a
  // list that holds items or not) leaves the list as it is; a larger one
  // moves the whole array into a new one of exactly that many slots.
  void SetCapacity(int32_t value) {
    if (value < 0) throw Platform::ArgumentOutOfRangeException("value");
    if (value <= Capacity()) {
      if (!array_) array_ = SharedEmptyArray<T>::Instance();
      return;
    }
    auto grown = std::make_shared<std::vector<T>>(static_cast<size_t>(value));
    if (array_) std::copy(array_->begin(), array_->end(), grown->begin());
    array_ = std::move(grown);
  }

  const T& operator[](int32_t index) const { return (*array_)[Checked(index)]; }
  T& operator[](int32_t index) { return (*array_)[Checked(index)]; }

  void Add(T item) {
    const int32_t count = count_.load(std::memory_order_relaxed);
    Grow(count + 1);
    (*array_)[static_cast<size_t>(count)] = std::move(item);
    count_.fetch_add(1, std::memory_order_seq_cst);
  }

  // A sized range is copied in one go and the count written once; any other
  // range is appended item by item as Add does. A missing range adds nothing.
  template <std::ranges::input_range R>
  void AddRange(R&& items) {
    if constexpr (std::ranges::sized_range<R> && std::ranges::forward_range<R>) {
      const auto n = static_cast<int32_t>(std::ranges::size(items));
      if (n == 0) return;
      const int32_t count = count_.load(std::memory_order_relaxed);
      Grow(count + n);
      std::ranges::copy(items, array_->begin() + count);
      count_.store(count + n, std::memory_order_release);
    } else {
      for (auto&& item : items) Add(static_cast<T>(item));
    }
  }
  template <std::ranges::input_range R>
  void AddRange(const R* items) {
    if (items != nullptr) AddRange(*items);
  }

  void Insert(int32_t index, T item) {
    const int32_t count = Count();
    if (index < 0 || index > count) throw Platform::ArgumentOutOfRangeException("index");
    Grow(count + 1);
    auto& a = *array_;
    std::move_backward(a.begin() + index, a.begin() + count, a.begin() + count + 1);
    count_.store(count + 1, std::memory_order_release);
    a[static_cast<size_t>(index)] = std::move(item);
  }

  void RemoveAt(int32_t index) {
    T removed;
    RemoveAt(index, removed);
  }
  void RemoveAt(int32_t index, T& removed) {
    const int32_t count = Count();
    if (index < 0 || index >= count) throw Platform::ArgumentOutOfRangeException("index");
    auto& a = *array_;
    removed = std::move(a[static_cast<size_t>(index)]);
    count_.store(count - 1, std::memory_order_release);
    std::move(a.begin() + index + 1, a.begin() + count, a.begin() + index);
    // The slot the move leaves behind would otherwise keep its item alive.
    a[static_cast<size_t>(count - 1)] = T();
  }

  bool Remove(const T& item) {
    int32_t index = IndexOf(item);
    if (index < 0) return false;
    RemoveAt(index);
    return true;
  }

  // Under the element type's own equality (for shared pointers, that of the
  // objects pointed to where they have one).
  int32_t IndexOf(const T& item) const {
    if (!array_) return -1;
    const int32_t count = Count();
    for (int32_t i = 0; i < count; ++i)
      if (Syntax::Detail::ElementEquals<T>((*array_)[static_cast<size_t>(i)], item)) return i;
    return -1;
  }
  bool Contains(const T& item) const { return IndexOf(item) >= 0; }

  // The array stays.
  void Clear() {
    const int32_t count = Count();
    if (count == 0) return;
    std::fill(array_->begin(), array_->begin() + count, T());
    count_.store(0, std::memory_order_release);
  }

  T Pop() {
    const int32_t count = Count();
    if (count <= 0) throw Platform::InvalidOperationException();
    count_.store(count - 1, std::memory_order_release);
    return (*array_)[static_cast<size_t>(count - 1)];
  }

  void CopyTo(std::vector<T>& target, int32_t index) const {
    const int32_t count = Count();
    if (count == 0) return;
    if (index < 0) throw Platform::ArgumentOutOfRangeException("index");
    if (static_cast<size_t>(index) + static_cast<size_t>(count) > target.size())
      throw Platform::ArgumentException("Destination array was not long enough.");
    std::copy(array_->begin(), array_->begin() + count, target.begin() + index);
  }

  // The backing array itself when the list fills it exactly (later in-place
  // changes show through it until the list grows), else a new array of the
  // items; the shared empty array when there are none.
  ValueArray<T> ToArray() const {
    const int32_t count = Count();
    if (count == 0) return SharedEmptyArray<T>::Instance();
    if (static_cast<size_t>(count) == array_->size()) return array_;
    return std::make_shared<std::vector<T>>(array_->begin(), array_->begin() + count);
  }

  ArraySegmentClass AsReadOnly() const {
    const int32_t count = Count();
    if (count == 0) return ArraySegmentClass(SharedEmptyArray<T>::Instance(), 0);
    return ArraySegmentClass(array_, count);
  }

  std::span<T> AsSegment() const {
    const int32_t count = Count();
    if (count == 0) return {};
    return std::span<T>(array_->data(), static_cast<size_t>(count));
  }

  ValueEnumerator GetEnumerator() const { return ValueEnumerator(array_, Count()); }
  const T* begin() const { return array_ ? array_->data() : nullptr; }
  const T* end() const { return array_ ? array_->data() + Count() : nullptr; }

 private:
  size_t Checked(int32_t index) const {
    if (index < 0 || index >= Count()) throw Platform::ArgumentOutOfRangeException("index");
    return static_cast<size_t>(index);
  }
  // Doubles, or jumps straight to what is needed; no minimum first size.
  void Grow(int32_t needed) {
    const int32_t capacity = Capacity();
    if (needed <= capacity) return;
    const int64_t doubled = static_cast<int64_t>(capacity) * 2;
    SetCapacity(static_cast<int32_t>(std::clamp<int64_t>(doubled, needed, INT32_MAX)));
  }

  ValueArray<T> array_;
  std::atomic<int32_t> count_{0};
};

struct ReadOnlyListExtension {
  template <class List>
  static int32_t CountOf(const List& list) {
    if constexpr (requires { list.Count(); })
      return static_cast<int32_t>(list.Count());
    else
      return static_cast<int32_t>(std::size(list));
  }

  // Reads the list's count again after every item; a target shorter than
  // the list is an index-out-of-range error.
  template <class List, class T>
  static void CopyTo(const List& list, std::span<T> target) {
    for (int32_t i = 0; i < CountOf(list); ++i) {
      if (static_cast<size_t>(i) >= target.size()) throw Platform::IndexOutOfRangeException();
      target[static_cast<size_t>(i)] = list[i];
    }
  }
};

struct ValueUtils {
  // Stores `value` and answers whether it differs from what the location
  // held: same object for pointers, same bits for values; no equality
  // operator is called. Not atomic: the caller owns the location.
  template <class T>
  static bool ExchangeCompare(T& location, T value) {
    bool changed;
    if constexpr (Syntax::Detail::IsSharedPtr<T>::value) {
      changed = location.get() != value.get();
    } else if constexpr (std::is_pointer_v<T>) {
      changed = location != value;
    } else {
      static_assert(std::is_trivially_copyable_v<T>, "values are compared bit by bit");
      changed = std::memcmp(&location, &value, sizeof(T)) != 0;
    }
    location = std::move(value);
    return changed;
  }
};

}  // namespace Quillon::PHP::ControlFlow::Collections
