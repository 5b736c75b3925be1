#pragma once
// A lock-free pool of reusable objects of one type.
//
// A caller takes an object with Allocate, uses it on its own thread and gives
// it back with Free, which empties it (the free contract) and parks it in a
// slot for the next taker. Ownership is explicit: an idle object belongs to
// the pool, a taken one to its caller through the std::unique_ptr it holds,
// and an object that finds no empty slot on its way back is destroyed.
//
// Both directions claim a slot with a compare-exchange. Taking exchanges a
// slot's pointer for null, so one idle object goes to at most one taker;
// giving back exchanges null for the pointer, so two threads returning at
// once can never overwrite each other's object: the loser moves on to the next
// slot and, when none is left, destroys its object. Nobody waits or spins.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Environment.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Utilities {

template <class T>
class ObjectPool {
 public:
  using Factory = std::function<std::unique_ptr<T>()>;
  using FreeContract = std::function<void(T&)>;

  // One further place of the pool; empty when it holds no pointer.
  struct Element {
    std::atomic<T*> Value{nullptr};
  };

  // The size every pool of the program is made with: twice the processors
  // available to the process, so that each parallel worker finds an idle object.
  static int32_t DefaultSize() { return 2 * Platform::Environment::ProcessorCount(); }

  explicit ObjectPool(Factory factory, FreeContract freeContract = {})
      : ObjectPool(std::move(factory), DefaultSize(), std::move(freeContract)) {}

  ObjectPool(Factory factory, int32_t size, FreeContract freeContract = {})
      : factory_(std::move(factory)), freeContract_(std::move(freeContract)) {
    if (!factory_) throw Platform::ArgumentNullException("factory");
    if (size < 1) throw Platform::ArgumentOutOfRangeException("size");
    size_ = size;
    if (size > 1) items_ = std::make_unique<Element[]>(static_cast<size_t>(size - 1));
  }

  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // Idle objects die with their pool.
  ~ObjectPool() {
    std::unique_ptr<T>(firstItem_.exchange(nullptr, std::memory_order_acquire));
    for (int32_t i = 0; i + 1 < size_; ++i)
      std::unique_ptr<T>(items_[i].Value.exchange(nullptr, std::memory_order_acquire));
  }

  int32_t Size() const { return size_; }

  // An idle object, or a new one from the factory; never null. A factory
  // error leaves the pool unchanged and reaches the caller.
  std::unique_ptr<T> Allocate() {
    T* inst = firstItem_.load(std::memory_order_relaxed);
    if (inst != nullptr &&
        firstItem_.compare_exchange_strong(inst, nullptr, std::memory_order_acquire, std::memory_order_relaxed))
      return std::unique_ptr<T>(inst);
    return AllocateSlow();
  }

  // Empties obj with the free contract and keeps it if a slot is free, else
  // destroys it. An error of the free contract reaches the caller and the
  // object is destroyed, not stored.
  void Free(std::unique_ptr<T> obj) {
    if (!obj) throw Platform::ArgumentNullException("obj");
    if (freeContract_) freeContract_(*obj);
    // The release half of the exchange publishes the emptied object to the
    // taker whose acquiring exchange picks it up.
    if (TryStore(firstItem_, obj)) return;
    for (int32_t i = 0; i + 1 < size_; ++i)
      if (TryStore(items_[i].Value, obj)) return;
    // No place left: obj is destroyed here.
  }

 private:
  std::unique_ptr<T> AllocateSlow() {
    for (int32_t i = 0; i + 1 < size_; ++i) {
      T* inst = items_[i].Value.load(std::memory_order_relaxed);
      if (inst != nullptr &&
          items_[i].Value.compare_exchange_strong(inst, nullptr, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
        return std::unique_ptr<T>(inst);
    }
    std::unique_ptr<T> created = factory_();
    if (!created) throw Platform::InvalidOperationException("The pool's factory returned no object.");
    return created;
  }

  static bool TryStore(std::atomic<T*>& slot, std::unique_ptr<T>& obj) {
    if (slot.load(std::memory_order_relaxed) != nullptr) return false;
    T* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, obj.get(), std::memory_order_release, std::memory_order_relaxed))
      return false;
    obj.release();  // the slot owns it now
    return true;
  }

  Factory factory_;
  FreeContract freeContract_;
  int32_t size_ = 1;
  std::atomic<T*> firstItem_{nullptr};
  std::unique_ptr<Element[]> items_;
};

// A taken object together with the pool it goes back to. Disposing the scope
// (or letting it go out of scope) gives the object back exactly once.
template <class T>
class ObjectPoolScope {
 public:
  ObjectPoolScope() = default;
  ObjectPoolScope(std::unique_ptr<T> obj, ObjectPool<T>& pool) : obj_(std::move(obj)), pool_(&pool) {}
  ObjectPoolScope(ObjectPoolScope&& other) noexcept = default;
  ObjectPoolScope& operator=(ObjectPoolScope&& other) noexcept {
    if (this != &other) {
      Dispose();
      obj_ = std::move(other.obj_);
      pool_ = other.pool_;
    }
    return *this;
  }
  // A failing free contract has already destroyed the object; a destructor
  // has nobody to report that to.
  ~ObjectPoolScope() {
    try {
      Dispose();
    } catch (...) {
    }
  }

  // The held object; null once given back.
  T* Object() const { return obj_.get(); }
  T* operator->() const { return obj_.get(); }
  T& operator*() const { return *obj_; }

  void Dispose() {
    if (obj_) pool_->Free(std::move(obj_));
  }

 private:
  std::unique_ptr<T> obj_;
  ObjectPool<T>* pool_ = nullptr;
};

}  // namespace Quillon::PHP::Utilities
