#pragma once
// Storage for a process-wide object that is built on first use and never
// destroyed. Pools and other shared singletons use it so that code running
// during static destruction (or a pool thread still finishing at exit) never
// touches an object whose destructor has already run.
#include <memory>
#include <new>
#include <utility>

namespace Quillon::Platform {

template <class T>
class NoDestructor {
 public:
  template <class... Args>
  explicit NoDestructor(Args&&... args) {
    std::construct_at(reinterpret_cast<T*>(storage_), std::forward<Args>(args)...);
  }
  NoDestructor(const NoDestructor&) = delete;
  NoDestructor& operator=(const NoDestructor&) = delete;

  T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& Get() const { return *std::launder(reinterpret_cast<const T*>(storage_)); }
  T* operator->() { return &Get(); }
  T& operator*() { return Get(); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace Quillon::Platform
