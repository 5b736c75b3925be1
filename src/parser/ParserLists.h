#pragma once
// The sequences the grammar actions build one item at a time (statements,
// names, parameters, arguments, array items, attribute groups, branches) live
// in lists taken from a pool per element type; when the construct is complete
// the list becomes an array of the tree and goes back to its pool.
//
// A pooled list is a handle that gives the list back to its pool when it is
// dropped, so a list is returned even when an action fails half-way, and a
// list that went back can no longer be reached through its handle.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/NoDestructor.h"
#include "syntax/Declarations.h"
#include "syntax/NodeCast.h"
#include "syntax/SyntaxArena.h"

namespace Quillon::PHP::Syntax {

// A bounded pool of lists of one element type (capacity twice the number of
// processors); lists are emptied when they come back. Each thread keeps a few
// lists of its own in front of the shared ones, so the lists of one parse come
// and go without taking the pool's lock.
template <class T>
class ListPool {
 public:
  // Never destroyed: worker threads that end after the process's static
  // objects are gone still give their lists back to it from their exit.
  static ListPool& Shared() {
    static Platform::NoDestructor<ListPool> pool;
    return pool.Get();
  }
  std::vector<T>* Take() {
    ThreadLists& own = t_own;
    if (own.Count > 0) [[likely]] return own.Lists[--own.Count];
    {
      std::lock_guard guard(lock_);
      if (!kept_.empty()) {
        std::vector<T>* list = kept_.back().release();
        kept_.pop_back();
        return list;
      }
    }
    return std::make_unique<std::vector<T>>().release();
  }
  void GiveBack(std::vector<T>* list) {
    if (!list) return;
    list->clear();
    ThreadLists& own = t_own;
    // A list grown far beyond the usual goes back to the shared pool's rules.
    if (own.State == 1 && own.Count < ThreadLists::Capacity && list->capacity() <= 1024) [[likely]] {
      own.Lists[own.Count++] = list;
      return;
    }
    GiveBackSlow(list);
  }
  // The lists kept: the shared ones and those of the calling thread.
  size_t KeptCount() {
    std::lock_guard guard(lock_);
    return kept_.size() + t_own.Count;
  }

 private:
  // The lists of a thread in front of the shared ones. Trivially destructible
  // and constant-initialized, so Take and GiveBack read it without a guard.
  // State: 0 before the thread keeps its first list, 1 while it keeps them
  // (the thread's exit then lets them go), 2 once they are gone (a list given
  // back during or after the thread's exit goes to the shared pool).
  struct ThreadLists {
    static constexpr size_t Capacity = 8;
    std::vector<T>* Lists[Capacity];
    size_t Count;
    uint8_t State;
  };
  struct ThreadExit {
    ~ThreadExit() {
      ThreadLists& own = t_own;
      own.State = 2;
      for (size_t i = 0; i < own.Count; ++i) std::unique_ptr<std::vector<T>> gone(own.Lists[i]);
      own.Count = 0;
    }
  };
  static constinit thread_local ThreadLists t_own;

  [[gnu::noinline]] void GiveBackSlow(std::vector<T>* list) {
    std::unique_ptr<std::vector<T>> owned(list);
    ThreadLists& own = t_own;
    if (own.State == 0) {
      // The thread's first list kept: from now on its exit lets them go.
      thread_local ThreadExit atExit;
      (void)atExit;
      own.State = 1;
    }
    if (own.State == 1 && own.Count < ThreadLists::Capacity && owned->capacity() <= 1024) {
      own.Lists[own.Count++] = owned.release();
      return;
    }
    std::lock_guard guard(lock_);
    if (kept_.size() < capacity_) kept_.push_back(std::move(owned));
  }

  std::mutex lock_;
  std::vector<std::unique_ptr<std::vector<T>>> kept_;
  size_t capacity_ = 2 * std::max(1u, std::thread::hardware_concurrency());
};

template <class T>
constinit thread_local typename ListPool<T>::ThreadLists ListPool<T>::t_own{};

template <class T>
struct ListReturner {
  void operator()(std::vector<T>* list) const { ListPool<T>::Shared().GiveBack(list); }
};
template <class T>
using PooledList = std::unique_ptr<std::vector<T>, ListReturner<T>>;

struct ParserLists {
  template <class T>
  static PooledList<T> NewList() {
    return PooledList<T>(ListPool<T>::Shared().Take());
  }
  template <class T>
  static PooledList<T> NewList(T item) {
    auto list = NewList<T>();
    list->push_back(std::move(item));
    return list;
  }
  template <class T>
  static PooledList<T> NewList(T first, T second) {
    auto list = NewList<T>();
    list->push_back(std::move(first));
    list->push_back(std::move(second));
    return list;
  }
  template <class T>
  static PooledList<T>& AddToList(PooledList<T>& list, T item) {
    list->push_back(std::move(item));
    return list;
  }
  template <class T>
  static PooledList<T>& Add(PooledList<T>& list, T item) {
    return AddToList(list, std::move(item));
  }
  template <class T>
  static PooledList<T>& AddNotNull(PooledList<T>& list, T item) {
    if (item) list->push_back(std::move(item));
    return list;
  }
  // A trailing comma stays as one empty last item.
  template <class T>
  static PooledList<T>& AddTrailingComma(PooledList<T>& list, bool trailingComma) {
    if (trailingComma) list->push_back(T{});
    return list;
  }
  // The items as an array of the tree; the list goes back to its pool. No list
  // gives the empty array.
  template <class T>
  static ArrayRef<T> GetArrayAndFreeList(SyntaxArena& arena, PooledList<T> list) {
    if (!list) return {};
    return arena.NewArray<T>(std::span<const T>(list->data(), list->size()));
  }
  // The items cast to another element type (pointers to nodes, checked).
  template <class TOut, class T>
  static ArrayRef<TOut> GetArrayAndFree(SyntaxArena& arena, PooledList<T> list) {
    if (!list) return {};
    std::vector<TOut> cast;
    cast.reserve(list->size());
    for (auto& item : *list) {
      if constexpr (std::is_pointer_v<TOut> && std::is_pointer_v<T>) {
        TOut out = Ast::NodeCast<std::remove_pointer_t<TOut>>(item);
        if (item && !out) throw std::bad_cast();
        cast.push_back(out);
      } else {
        cast.push_back(static_cast<TOut>(item));
      }
    }
    return arena.NewArray<TOut>(cast);
  }
  template <class T>
  static void FreeList(PooledList<T> list) {
    list.reset();
  }
  // Attaches the attribute groups of the list to the node; a missing or empty
  // list leaves the node as it is.
  template <class TNode>
  static TNode* FinalizeAttributes(SyntaxArena& arena, TNode* node, PooledList<Ast::AttributeGroup*> attributes) {
    if (!attributes || attributes->empty()) return node;
    Ast::AstExtensions::SetAttributes(*node, GetArrayAndFreeList(arena, std::move(attributes)));
    return node;
  }
};

}  // namespace Quillon::PHP::Syntax
