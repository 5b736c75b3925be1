#pragma once
// The one shared empty array of each element type. Functions that hand out
// arrays by reference return it for empty results instead of making a new one.
#include <vector>

#include "platform/NoDestructor.h"

namespace Quillon::PHP::Syntax {

template <class T>
struct EmptyArray {
  static const std::vector<T>& Instance() {
    static const Platform::NoDestructor<std::vector<T>> instance;
    return instance.Get();
  }
};

}  // namespace Quillon::PHP::Syntax
