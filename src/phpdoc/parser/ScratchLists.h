#pragma once
// A scratch list of the type-expression parser, taken from the shared list pool when it
// is first needed and given back when its scope ends, also on an exception. Most types
// have no argument, shape or parameter list, so nothing is taken for them.
#include <memory>
#include <vector>

#include "text/ListObjectPool.h"

namespace Quillon::PHP::DocComments::Detail {

template <class T>
class ScratchList {
 public:
  ScratchList() = default;
  ~ScratchList() { Utilities::ListObjectPool<T>::Free(std::move(list_)); }
  ScratchList(const ScratchList&) = delete;
  ScratchList& operator=(const ScratchList&) = delete;

  std::vector<T>& operator*() { return *Get(); }
  std::vector<T>* operator->() { return Get(); }
  std::vector<T>* Get() {
    if (!list_) list_ = Utilities::ListObjectPool<T>::Allocate();
    return list_.get();
  }
  bool Empty() const { return !list_ || list_->empty(); }
  void Clear() {
    if (list_) list_->clear();
  }

 private:
  std::unique_ptr<std::vector<T>> list_;
};

}  // namespace Quillon::PHP::DocComments::Detail
