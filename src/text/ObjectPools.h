#pragma once
// The process-wide pools of working collections and string builders, and the
// operations that copy a pooled object's content out and give the object back
// in one step.
//
// Calling order for every pooled object: take it (Allocate or Scoped), use it
// on one thread, give it back exactly once (Free, the scope's Dispose, or a
// copy-out-and-free operation), and never touch it again: the next taker may
// already be using it. A pooled string builder is a std::u16string.
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Containers.h"
#include "platform/NoDestructor.h"
#include "text/ObjectPool.h"

namespace Quillon::PHP::DocComments::ObjectPool {

template <class T>
struct ListPool {
  using List = std::vector<T>;

  static Utilities::ObjectPool<List>& Pool() {
    static Platform::NoDestructor<Utilities::ObjectPool<List>> pool(
        [] { return std::make_unique<List>(); }, Utilities::ObjectPool<List>::DefaultSize(),
        [](List& l) { l.clear(); });
    return pool.Get();
  }
  static std::unique_ptr<List> Allocate() { return Pool().Allocate(); }
  static void Free(std::unique_ptr<List> list) {
    if (list) Pool().Free(std::move(list));
  }
  static Utilities::ObjectPoolScope<List> Scoped(List*& list) {
    Utilities::ObjectPoolScope<List> scope(Pool().Allocate(), Pool());
    list = scope.Object();
    return scope;
  }
  // The elements as a new array in list order (empty, with no storage, when
  // there are none); the list goes back to this pool, empty or not.
  static std::vector<T> GetArrayAndFree(std::unique_ptr<List> list) {
    if (!list) return {};
    std::vector<T> result;
    if (!list->empty())
      result.assign(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    Free(std::move(list));
    return result;
  }
};

template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
struct HashSetPool {
  using Set = std::unordered_set<T, Hash, Equal>;

  static Utilities::ObjectPool<Set>& Pool() {
    static Platform::NoDestructor<Utilities::ObjectPool<Set>> pool(
        [] { return std::make_unique<Set>(); }, Utilities::ObjectPool<Set>::DefaultSize(),
        [](Set& s) { s.clear(); });
    return pool.Get();
  }
  static std::unique_ptr<Set> Allocate() { return Pool().Allocate(); }
  static void Free(std::unique_ptr<Set> set) {
    if (set) Pool().Free(std::move(set));
  }
};

template <class T>
struct StackPool {
  using StackType = Platform::Stack<T>;

  static Utilities::ObjectPool<StackType>& Pool() {
    static Platform::NoDestructor<Utilities::ObjectPool<StackType>> pool(
        [] { return std::make_unique<StackType>(); }, Utilities::ObjectPool<StackType>::DefaultSize(),
        [](StackType& s) { s.Clear(); });
    return pool.Get();
  }
  static std::unique_ptr<StackType> Allocate() { return Pool().Allocate(); }
  static void Free(std::unique_ptr<StackType> stack) {
    if (stack) Pool().Free(std::move(stack));
  }
  static Utilities::ObjectPoolScope<StackType> Scoped(StackType*& stack) {
    Utilities::ObjectPoolScope<StackType> scope(Pool().Allocate(), Pool());
    stack = scope.Object();
    return scope;
  }
};

template <class T>
struct QueuePool {
  using QueueType = Platform::Queue<T>;

  static Utilities::ObjectPool<QueueType>& Pool() {
    static Platform::NoDestructor<Utilities::ObjectPool<QueueType>> pool(
        [] { return std::make_unique<QueueType>(); }, Utilities::ObjectPool<QueueType>::DefaultSize(),
        [](QueueType& q) { q.Clear(); });
    return pool.Get();
  }
  static std::unique_ptr<QueueType> Allocate() { return Pool().Allocate(); }
  static void Free(std::unique_ptr<QueueType> queue) {
    if (queue) Pool().Free(std::move(queue));
  }
};

struct ObjectPools {
  // String builders start with room for 16 code units and are emptied (their
  // storage kept) on the way back.
  static Utilities::ObjectPool<std::u16string>& StringBuilderPool();
};

struct ObjectPoolsExtensions {
  template <class T>
  static Utilities::ObjectPoolScope<T> Scoped(Utilities::ObjectPool<T>& pool, T*& obj) {
    Utilities::ObjectPoolScope<T> scope(pool.Allocate(), pool);
    obj = scope.Object();
    return scope;
  }

  // The list goes back to ListPool of T.
  template <class T>
  static std::vector<T> GetArrayAndFree(std::unique_ptr<std::vector<T>> list) {
    return ListPool<T>::GetArrayAndFree(std::move(list));
  }

  // The set's elements in its iteration order; the set goes back to HashSetPool.
  template <class T, class Hash, class Equal>
  static std::vector<T> GetArrayAndFree(std::unique_ptr<std::unordered_set<T, Hash, Equal>> set) {
    if (!set) return {};
    std::vector<T> result;
    if (!set->empty()) result.assign(set->begin(), set->end());
    HashSetPool<T, Hash, Equal>::Free(std::move(set));
    return result;
  }

  // The builder's text (the empty text for no builder); the builder goes back
  // to ObjectPools::StringBuilderPool.
  static std::u16string GetStringAndFree(std::unique_ptr<std::u16string> builder);
};

}  // namespace Quillon::PHP::DocComments::ObjectPool
