#pragma once
// Per-thread reuse of the scratch vectors that type-expression parses need (token
// buffers, argument and entry lists). Doc comments of every file are parsed, often by
// several factories in a row, so the lists are taken and given back instead of being
// allocated per parse. A parse may nest (a factory that parses another text), hence a
// small stack of free lists rather than one.
#include <cstddef>
#include <utility>
#include <vector>

namespace Quillon::PHP::DocComments::Detail {

template <class T>
class ScratchLists {
 public:
  static std::vector<T> Take() {
    auto& free = FreeLists();
    if (free.empty()) return {};
    std::vector<T> list = std::move(free.back());
    free.pop_back();
    return list;
  }

  static void Give(std::vector<T>&& list) {
    auto& free = FreeLists();
    // Lists that grew on hostile input are not kept, so a thread never holds much.
    if (free.size() >= kMaxLists || list.capacity() > kMaxCapacity) return;
    list.clear();
    free.push_back(std::move(list));
  }

 private:
  static constexpr size_t kMaxLists = 16;
  static constexpr size_t kMaxCapacity = 1024;

  static std::vector<std::vector<T>>& FreeLists() {
    thread_local std::vector<std::vector<T>> free;
    return free;
  }
};

// A list taken for one scope and given back when the scope ends, also on an exception.
template <class T>
class ScratchList {
 public:
  ScratchList() : list_(ScratchLists<T>::Take()) {}
  ~ScratchList() { ScratchLists<T>::Give(std::move(list_)); }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& operator*() { return list_; }
  std::vector<T>* operator->() { return &list_; }
  std::vector<T>* Get() { return &list_; }

 private:
  std::vector<T> list_;
};

}  // namespace Quillon::PHP::DocComments::Detail
