#pragma once
// The nodes of one member array (a file's functions, a type's methods, ...)
// built side by side in one allocation. Every pointer handed out shares the
// block's count, so the block and all its nodes live while any one of them is
// held; a node costs its own size and nothing else: no control block and no
// allocator rounding of its own.
#include <cstddef>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace Quillon::PHP::Nodes::Ast {

template <class T>
class NodeBlock {
 public:
  // Room for `capacity` nodes; null for none.
  static std::shared_ptr<NodeBlock> Create(size_t capacity) {
    if (capacity == 0) return nullptr;
    // The block's header shares the allocation of its control block.
    return std::make_shared<NodeBlock>(Key{}, capacity);
  }

 private:
  struct Key {};

 public:
  NodeBlock(Key, size_t capacity)
      : items_(static_cast<T*>(::operator new(capacity * sizeof(T)))), capacity_(capacity) {}

  NodeBlock(const NodeBlock&) = delete;
  NodeBlock& operator=(const NodeBlock&) = delete;
  ~NodeBlock() {
    for (size_t i = count_; i-- > 0;) items_[i].~T();
    ::operator delete(static_cast<void*>(items_));
  }

  // Builds the next node in place; `self` is the block's own pointer. A
  // constructor that throws leaves the block as it was.
  template <class... Args>
  static std::shared_ptr<const T> Emplace(const std::shared_ptr<NodeBlock>& self, Args&&... args) {
    if (!self || self->count_ == self->capacity_) throw std::length_error("node block full");
    T* node = ::new (static_cast<void*>(self->items_ + self->count_)) T(std::forward<Args>(args)...);
    ++self->count_;
    return std::shared_ptr<const T>(self, node);
  }

 private:
  // The plain allocation functions align for every node class.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  T* items_;
  size_t count_ = 0;
  size_t capacity_;
};

// A block for the nodes of one class of an array: a first pass over the
// declarations counts them, Open makes the block, Make builds each node.
template <class T>
struct CountedNodeBlock {
  size_t Count = 0;
  std::shared_ptr<NodeBlock<T>> Block;
  void Open() { Block = NodeBlock<T>::Create(Count); }
  template <class... Args>
  std::shared_ptr<const T> Make(Args&&... args) {
    return NodeBlock<T>::Emplace(Block, std::forward<Args>(args)...);
  }
};

}  // namespace Quillon::PHP::Nodes::Ast
