#pragma once
// The nodes of one member array (a file's functions, a type's methods, its
// fields of the three kinds, ...) built side by side in one allocation, and
// the list through which their holders read them. Every pointer handed out
// shares the block's count, so the block and all its nodes live while any one
// of them is held; a node costs its own size and nothing else: no control
// block, no allocator rounding and no shared pointer of its own. The block's
// count, its header, the nodes and a tail its holder asks for (the array's
// bookkeeping) are one allocation.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Quillon::PHP::Nodes::Ast {

// Room a block's holder asks for after the nodes: `Fixed` bytes and
// `PerNode` more for each node the block has room for. The tail is aligned
// for pointers and for the block's node classes, no more.
struct NodeBlockTail {
  size_t Fixed = 0;
  size_t PerNode = 0;
};

// Room for a fixed number of nodes of each of the classes `Ts` and a tail,
// after the block's header in the allocation of its control block; the nodes
// of one class lie in the order they were made. The header keeps two counts
// per class: where a class's nodes start follows from the counts of room.
template <class... Ts>
class NodeBlock {
 public:
  static constexpr size_t Kinds = sizeof...(Ts);
  // The nodes' runs and the tail are aligned for every node class and for
  // pointers (what a holder keeps in the tail), and no more.
  static constexpr size_t kAlign = std::max({alignof(Ts)..., alignof(void*)});

  // Room for capacities[k] nodes of the k-th class; null for none at all.
  static std::shared_ptr<NodeBlock> Create(const std::array<size_t, Kinds>& capacities, NodeBlockTail tail = {}) {
    size_t total = 0;
    for (size_t capacity : capacities) {
      if (capacity > UINT32_MAX) throw std::length_error("node block too large");
      total += capacity;
    }
    if (total == 0) return nullptr;
    t_extra = OffsetOf(capacities, Kinds) + tail.Fixed + total * tail.PerNode;
    return std::allocate_shared<NodeBlock>(Padded<NodeBlock>(), Key{}, capacities);
  }

  // The tail: Fixed + capacity * PerNode bytes, aligned as the runs are.
  void* Tail() const { return Storage() + OffsetOf(Capacities(), Kinds); }

 private:
  struct Key {};
  static constexpr size_t AlignTo(size_t size, size_t align) { return (size + align - 1) / align * align; }
  // Where the run of the kind-th class starts, counted from the storage;
  // for kind == Kinds, where the tail starts.
  static size_t OffsetOf(const std::array<size_t, Kinds>& capacities, size_t kind) {
    constexpr std::array<size_t, Kinds> aligns{alignof(Ts)...};
    constexpr std::array<size_t, Kinds> sizes{sizeof(Ts)...};
    size_t size = 0;
    for (size_t k = 0; k < kind; ++k) size = AlignTo(size, aligns[k]) + capacities[k] * sizes[k];
    return AlignTo(size, kind < Kinds ? aligns[kind] : kAlign);
  }
  template <class T>
  static constexpr size_t IndexOf() {
    constexpr bool same[] = {std::is_same_v<T, Ts>...};
    for (size_t k = 0; k < Kinds; ++k)
      if (same[k]) return k;
    return Kinds;
  }
  // The bytes of the nodes and the tail for the next allocation of this
  // thread: the allocator below is stateless, so that the control block
  // holds no copy of it.
  static inline thread_local size_t t_extra = 0;
  // Allocates the control block rounded up to kAlign, then t_extra bytes.
  // The header lies in the control block, so the aligned end of the
  // header is at most the rounded end of the control block: the nodes and
  // the tail fit.
  template <class T>
  struct Padded {
    using value_type = T;
    Padded() = default;
    template <class U>
    Padded(const Padded<U>&) {}
    T* allocate(size_t n) {
      const size_t head = AlignTo(n * sizeof(T), kAlign);
      return static_cast<T*>(::operator new(head + t_extra));
    }
    void deallocate(T* p, size_t) { ::operator delete(static_cast<void*>(p)); }
    template <class U>
    bool operator==(const Padded<U>&) const { return true; }
  };
  template <class T>
  struct Slot {
    uint32_t Count = 0;
    uint32_t Capacity = 0;
  };
  char* Storage() const {
    return reinterpret_cast<char*>(AlignTo(reinterpret_cast<uintptr_t>(this + 1), kAlign));
  }
  std::array<size_t, Kinds> Capacities() const { return {size_t(std::get<Slot<Ts>>(slots_).Capacity)...}; }
  template <class T>
  T* MutableItems() const {
    return reinterpret_cast<T*>(Storage() + OffsetOf(Capacities(), IndexOf<T>()));
  }

 public:
  NodeBlock(Key, const std::array<size_t, Kinds>& capacities) {
    [&]<size_t... K>(std::index_sequence<K...>) {
      ((std::get<K>(slots_).Capacity = static_cast<uint32_t>(capacities[K])), ...);
    }(std::index_sequence_for<Ts...>{});
  }

  NodeBlock(const NodeBlock&) = delete;
  NodeBlock& operator=(const NodeBlock&) = delete;
  ~NodeBlock() {
    auto destroy = [&]<class T>(const Slot<T>& slot) {
      T* items = MutableItems<T>();
      for (size_t i = slot.Count; i-- > 0;) items[i].~T();
    };
    std::apply([&](auto&... slots) { (destroy(slots), ...); }, slots_);
  }

  // Builds the next node of class T in place. A constructor that throws
  // leaves the block as it was.
  template <class T, class... Args>
  const T* Emplace(Args&&... args) {
    Slot<T>& slot = std::get<Slot<T>>(slots_);
    if (slot.Count == slot.Capacity) throw std::length_error("node block full");
    T* node = ::new (static_cast<void*>(MutableItems<T>() + slot.Count)) T(std::forward<Args>(args)...);
    ++slot.Count;
    return node;
  }

  // The nodes of class T made so far, in the order they were made.
  template <class T>
  const T* Items() const {
    return MutableItems<T>();
  }
  template <class T>
  size_t Count() const {
    return std::get<Slot<T>>(slots_).Count;
  }

 private:
  // The plain allocation functions align for every node class.
  static_assert(kAlign <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

  // The nodes, then the tail, lie in the same allocation after the header.
  std::tuple<Slot<Ts>...> slots_;
};

// The nodes of one class made side by side in a block, from the first on:
// the owner shares the block's count and points at the first node.
template <class T>
struct NodeRun {
  std::shared_ptr<const void> Owner;
  size_t Count = 0;
  // The block's tail; null for an empty run.
  void* Tail = nullptr;
  const T* First() const { return static_cast<const T*>(Owner.get()); }

  // The run of all nodes of class T in `block`; empty for none.
  template <class... Ts>
  static NodeRun Of(const std::shared_ptr<NodeBlock<Ts...>>& block) {
    NodeRun run;
    if (!block || block->template Count<T>() == 0) return run;
    run.Count = block->template Count<T>();
    run.Tail = block->Tail();
    run.Owner = std::shared_ptr<const void>(block, static_cast<const void*>(block->template Items<T>()));
    return run;
  }
};

// A member array as its holders read it: the nodes of one class lying side
// by side in a block (in the block's order), or those a list of pointers
// picks from a block (in the list's order). The class of the nodes side by
// side may derive from T: they lie `stride` bytes apart, the size of that
// class. Each node goes out as a shared pointer sharing the count of the
// block's owner; the list itself is a view, valid while the object that gave
// it lives.
template <class T>
class NodeList {
 public:
  NodeList() = default;
  // `count` nodes from `first` on, each `stride` bytes after the one before.
  NodeList(const std::shared_ptr<const void>* owner, const T* first, size_t count, size_t stride = sizeof(T))
      : owner_(owner), first_(first), count_(static_cast<uint32_t>(count)), stride_(static_cast<uint32_t>(stride)) {}
  // The nodes `items` points to.
  NodeList(const std::shared_ptr<const void>* owner, const T* const* items, size_t count)
      : owner_(owner), items_(items), count_(static_cast<uint32_t>(count)) {}

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The node alone, for a caller that holds the list's owner anyway.
  const T* Raw(size_t index) const { return items_ ? items_[index] : At(index); }
  std::shared_ptr<const T> operator[](size_t index) const { return std::shared_ptr<const T>(*owner_, Raw(index)); }
  std::shared_ptr<const T> front() const { return (*this)[0]; }
  std::shared_ptr<const T> back() const { return (*this)[count_ - 1]; }
  NodeList subspan(size_t offset, size_t count) const {
    NodeList part = *this;
    if (items_) part.items_ += offset;
    else part.first_ = At(offset);
    part.count_ = static_cast<uint32_t>(count);
    return part;
  }
  // Where the list reads its nodes from: the first node, or the first of
  // the picked pointers (the same for every list a published array gives).
  const void* Storage() const { return items_ ? static_cast<const void*>(items_) : static_cast<const void*>(first_); }

  class iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::input_iterator_tag;
    using value_type = std::shared_ptr<const T>;
    using difference_type = std::ptrdiff_t;
    using reference = std::shared_ptr<const T>;
    using pointer = void;

    iterator() = default;
    iterator(const NodeList& list, size_t index) : list_(list), index_(index) {}
    std::shared_ptr<const T> operator*() const { return list_[index_]; }
    std::shared_ptr<const T> operator[](difference_type n) const { return list_[index_ + n]; }
    iterator& operator++() { ++index_; return *this; }
    iterator operator++(int) { iterator old = *this; ++index_; return old; }
    iterator& operator--() { --index_; return *this; }
    iterator operator--(int) { iterator old = *this; --index_; return old; }
    iterator& operator+=(difference_type n) { index_ += n; return *this; }
    iterator& operator-=(difference_type n) { index_ -= n; return *this; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.index_ <=> b.index_; }

   private:
    NodeList list_;
    size_t index_ = 0;
  };
  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, count_); }

 private:
  const T* At(size_t index) const {
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(first_) + index * stride_);
  }
  const std::shared_ptr<const void>* owner_ = nullptr;
  const T* first_ = nullptr;
  const T* const* items_ = nullptr;
  // Member arrays are counted in 32 bits (NodeBlock's counts).
  uint32_t count_ = 0;
  uint32_t stride_ = sizeof(T);
};

}  // namespace Quillon::PHP::Nodes::Ast
