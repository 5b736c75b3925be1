#pragma once
// A stack whose first entries live in place: the walks that use one look at a
// handful of nodes as a rule, and the common case allocates nothing; a long
// walk spills the rest to the heap.
#include <cstddef>
#include <vector>

namespace Quillon {

template <class T, size_t InPlace>
class InlineStack {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  void push_back(const T& item) {
    if (size_ < InPlace) inPlace_[size_] = item;
    else spilled_.push_back(item);
    ++size_;
  }
  T pop() {
    --size_;
    if (size_ < InPlace) return inPlace_[size_];
    T item = spilled_.back();
    spilled_.pop_back();
    return item;
  }
  T& operator[](size_t i) { return i < InPlace ? inPlace_[i] : spilled_[i - InPlace]; }

 private:
  T inPlace_[InPlace];
  size_t size_ = 0;
  std::vector<T> spilled_;
};

}  // namespace Quillon
