#pragma once
// The one shared empty array of each element type. Functions that hand out
// arrays by reference return it for empty results instead of making a new one.
#include <vector>

namespace Quillon::PHP::Syntax {

template <class T>
struct EmptyArray {
  static const std::vector<T>& Instance() {
    static const std::vector<T> instance;
    return instance;
  }
};

}  // namespace Quillon::PHP::Syntax
