#pragma once
// The memory of one syntax tree. Nodes, the arrays of their children and their
// texts are allocated here and live exactly as long as the arena (that is, as
// long as the source unit that parsed them); inside the tree they point to each
// other with plain pointers.
//
// Nodes are kept in chunks per size class (all objects of one chunk have the
// same size), so the arena can run every node's destructor at the end without
// any bookkeeping per node. Arrays and texts are trivially destructible and
// live in plain bump-allocated chunks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <concepts>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ForceInline.h"

namespace Quillon::PHP::Syntax {

// Root of everything an arena holds; the arena destroys its objects through it.
class ArenaObject {
 public:
  virtual ~ArenaObject() = default;
};

// A class whose destructor has nothing to do unless its object's property bag
// holds something says so with `using ArenaBagOnly = TheClass;` (a class
// derived from it does not inherit the claim: the name must be its own) and a
// static `bool ArenaBagEmpty(const ArenaObject*)`. The arena keeps such objects
// apart and, at its end, runs the destructors of only those whose bag is not
// empty.
template <class T>
concept ArenaBagOnlyClass = requires { typename T::ArenaBagOnly; } && std::is_same_v<typename T::ArenaBagOnly, T> &&
                            requires(const ArenaObject* o) {
                              { T::ArenaBagEmpty(o) } -> std::same_as<bool>;
                            };

namespace Detail {
struct ArrayHeader {
  uint32_t Count;
  uint32_t Reserved;
};
inline const ArrayHeader EmptyArrayHeader{0, 0};
}  // namespace Detail

// An immutable array in an arena: one pointer to a counted block. Never null:
// the shared empty block stands for none.
template <class T>
class ArrayRef {
  static_assert(std::is_trivially_destructible_v<T>, "arena arrays hold trivially destructible items");
  static_assert(alignof(T) <= alignof(Detail::ArrayHeader) * 2);

 public:
  ArrayRef() noexcept : header_(&Detail::EmptyArrayHeader) {}
  explicit ArrayRef(const Detail::ArrayHeader* header) noexcept : header_(header) {}
  static ArrayRef Empty() noexcept { return ArrayRef(); }

  size_t size() const noexcept { return header_->Count; }
  bool empty() const noexcept { return header_->Count == 0; }
  const T* data() const noexcept { return reinterpret_cast<const T*>(header_ + 1); }
  T* data() noexcept { return const_cast<T*>(reinterpret_cast<const T*>(header_ + 1)); }
  const T* begin() const noexcept { return data(); }
  const T* end() const noexcept { return data() + size(); }
  T* begin() noexcept { return data(); }
  T* end() noexcept { return data() + size(); }
  const T& operator[](size_t i) const noexcept { return data()[i]; }
  T& operator[](size_t i) noexcept { return data()[i]; }
  const T& front() const noexcept { return data()[0]; }
  const T& back() const noexcept { return data()[size() - 1]; }
  std::span<const T> Span() const noexcept { return {data(), size()}; }
  bool SameArray(const ArrayRef& other) const noexcept { return header_ == other.header_; }
  const Detail::ArrayHeader* Header() const noexcept { return header_; }

 private:
  const Detail::ArrayHeader* header_;
};

// An immutable text in an arena: one pointer to a counted block of UTF-16 units.
class TextRef {
 public:
  TextRef() noexcept : header_(&Detail::EmptyArrayHeader) {}
  explicit TextRef(const Detail::ArrayHeader* header) noexcept : header_(header) {}
  std::u16string_view View() const noexcept {
    return {reinterpret_cast<const char16_t*>(header_ + 1), header_->Count};
  }
  operator std::u16string_view() const noexcept { return View(); }
  size_t size() const noexcept { return header_->Count; }
  bool empty() const noexcept { return header_->Count == 0; }

 private:
  const Detail::ArrayHeader* header_;
};

class SyntaxArena {
 public:
  SyntaxArena() = default;
  SyntaxArena(const SyntaxArena&) = delete;
  SyntaxArena& operator=(const SyntaxArena&) = delete;
  ~SyntaxArena();

  // Destroys every object and forgets every array and text, keeping all the
  // memory taken from the system laid out as it was: each pool starts again
  // at its first chunk and goes on into its others, the data chunks are taken
  // again before any new one is cut. An arena made and dropped over and over
  // (one per small graph) then neither asks the system for memory nor cuts
  // chunks: the next user's objects go where the last one's were.
  void Reset();

  template <class T, class... Args>
  T* New(Args&&... args) {
    static_assert(std::is_base_of_v<ArenaObject, T>, "arena objects derive from ArenaObject");
    static_assert(alignof(T) <= Granule);
    // The pool is known from the class's size alone.
    constexpr size_t index = (sizeof(T) + Granule - 1) / Granule - 1;
    static_assert(index < MaxObjectSize / Granule, "arena objects are at most MaxObjectSize bytes");
    Pool* chosen = &pools_[index];
    RunDestroy destroy = nullptr;
    if constexpr (ArenaBagOnlyClass<T>) {
      chosen = &bagOnlyPools_[index];
      destroy = &DestroyBagOnlyRun<T>;
    }
    Pool& pool = *chosen;
    void* slot = pool.Take(*this, (index + 1) * Granule, destroy);
    try {
      return ::new (slot) T(std::forward<Args>(args)...);
    } catch (...) {
      pool.GiveBack();
      throw;
    }
  }

  template <class T>
  ArrayRef<T> NewArray(std::span<const T> items) {
    if (items.empty()) return ArrayRef<T>();
    auto* header = static_cast<Detail::ArrayHeader*>(
        AllocateBytes(sizeof(Detail::ArrayHeader) + sizeof(T) * items.size(), alignof(Detail::ArrayHeader) * 2));
    header->Count = static_cast<uint32_t>(items.size());
    header->Reserved = 0;
    T* out = const_cast<T*>(reinterpret_cast<const T*>(header + 1));
    for (size_t i = 0; i < items.size(); ++i) ::new (out + i) T(items[i]);
    return ArrayRef<T>(header);
  }
  template <class T>
  ArrayRef<T> NewArray(const std::vector<T>& items) {
    return NewArray(std::span<const T>(items.data(), items.size()));
  }
  template <class T>
  ArrayRef<T> NewArray(std::initializer_list<T> items) {
    return NewArray(std::span<const T>(items.begin(), items.size()));
  }

  // An array of `count` items written in place by `fill(T* out)`, for items
  // computed from another form (no temporary copy); T must be trivial.
  template <class T, class Fill>
  ArrayRef<T> NewArrayFilled(size_t count, Fill&& fill) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (count == 0) return ArrayRef<T>();
    auto* header = static_cast<Detail::ArrayHeader*>(
        AllocateBytes(sizeof(Detail::ArrayHeader) + sizeof(T) * count, alignof(Detail::ArrayHeader) * 2));
    header->Count = static_cast<uint32_t>(count);
    header->Reserved = 0;
    fill(const_cast<T*>(reinterpret_cast<const T*>(header + 1)));
    return ArrayRef<T>(header);
  }

  // Inline: the literals of a tree take most of their texts one at a time.
  TextRef NewText(std::u16string_view text) {
    if (text.empty()) return TextRef();
    auto* header = static_cast<Detail::ArrayHeader*>(
        AllocateBytes(sizeof(Detail::ArrayHeader) + text.size() * sizeof(char16_t), alignof(Detail::ArrayHeader)));
    header->Count = static_cast<uint32_t>(text.size());
    header->Reserved = 0;
    std::memcpy(header + 1, text.data(), text.size() * sizeof(char16_t));
    return TextRef(header);
  }

  // Room for an object that its user constructs and destroys in place: the
  // arena runs nothing for it and frees the memory with the rest.
  void* AllocateUnmanaged(size_t size) { return AllocateBytes(size, alignof(void*)); }

  // A hint before the tree is built: about this many bytes will be asked for.
  // The first block the arena takes from the system is sized from it (within
  // bounds), so a large tree starts without a run of small blocks.
  void ExpectBytes(size_t bytes) { expectedBytes_ = bytes; }

  // Bytes taken from the system for this tree (chunks of nodes, arrays, texts).
  size_t BytesReserved() const { return bytesReserved_; }
  // Bytes handed out to nodes, arrays and texts: counted over the chunks when
  // asked, so that making an object counts nothing.
  size_t BytesUsed() const;
  size_t ObjectCount() const;
  // Every object made with New, pool by pool in the order of making: two
  // arenas filled by the same steps list the same objects at the same places.
  template <class F>
  void ForEachObject(F&& f) const {
    for (const Pool* pools : {pools_, bagOnlyPools_}) {
      for (size_t p = 0; p < MaxObjectSize / Granule; ++p) {
        const Pool& pool = pools[p];
        for (const PoolChunk* c = pool.First; c != nullptr; c = c->Next) {
          std::byte* base = PoolChunk::Slots(c);
          const uint32_t used = pool.UsedIn(c);
          for (uint32_t i = 0; i < used; ++i) {
            f(std::launder(reinterpret_cast<ArenaObject*>(base + i * pool.SlotSize)));
          }
        }
      }
    }
  }

 private:
  static constexpr size_t Granule = 8;
  static constexpr size_t MaxObjectSize = 512;
  // Ends the `count` objects of a run of slots (a chunk's used part).
  using RunDestroy = void (*)(std::byte* slots, uint32_t count, size_t slotSize);
  static void DestroyRun(std::byte* slots, uint32_t count, size_t slotSize) {
    for (uint32_t i = 0; i < count; ++i) std::launder(reinterpret_cast<ArenaObject*>(slots + i * slotSize))->~ArenaObject();
  }
  // The objects of a pool of bag-only objects whose bag holds something: the
  // class's test inlined into the loop over a whole chunk (a small graph ends
  // a few dozen blocks and edges, nearly all with empty bags).
  template <class T>
  static void DestroyBagOnlyRun(std::byte* slots, uint32_t count, size_t slotSize) {
    for (uint32_t i = 0; i < count; ++i) {
      auto* object = std::launder(reinterpret_cast<ArenaObject*>(slots + i * slotSize));
      if (!T::ArenaBagEmpty(object)) [[unlikely]] object->~ArenaObject();
    }
  }

  // A stretch of a block that holds arrays and texts.
  struct Chunk {
    std::byte* Memory = nullptr;
    uint32_t Used = 0;      // bytes
    uint32_t Capacity = 0;  // bytes
  };
  // A chunk of a pool: its record heads its own memory, the slots follow, and
  // the chunks of a pool are linked in the order they were made (no list of
  // records to allocate beside them; most pools of a small tree have one chunk).
  struct PoolChunk {
    PoolChunk* Next;
    uint32_t Used;      // objects, once the chunk is full (see Pool::UsedIn)
    uint32_t Capacity;  // objects
    static std::byte* Slots(const PoolChunk* c) {
      return const_cast<std::byte*>(reinterpret_cast<const std::byte*>(c + 1));
    }
  };
  static_assert(sizeof(PoolChunk) % Granule == 0, "slots after the record stay aligned");
  // Nodes are made one after another from the pool's current chunk: a slot is
  // taken by moving a cursor, and the chunk's count is worked out from the
  // cursor when it is needed (a full chunk records its count as the next one
  // starts). A reset leaves a pool it finds unused without one (see Reset).
  struct Pool {
    std::byte* Next = nullptr;  // the next free slot of the last chunk
    std::byte* End = nullptr;   // the end of the last chunk's slots
    size_t SlotSize = 0;
    size_t NextBytes = 512;  // the size of the next chunk, doubling to a bound
    PoolChunk* First = nullptr;
    PoolChunk* Last = nullptr;
    // How the objects of a pool of ArenaBagOnly objects end (those whose bag
    // holds something), set as its first chunk is made (every object of a
    // pool came through there first); none for the other pools.
    RunDestroy BagOnlyDestroy = nullptr;
    // Inlined into every New: it is a handful of instructions beside the call.
    // Nothing is counted here: the bytes used are worked out from the chunks.
    QUILLON_FORCE_INLINE void* Take(SyntaxArena& arena, size_t slotSize, RunDestroy bagOnlyDestroy) {
      if (Next == End) [[unlikely]] Grow(arena, slotSize, bagOnlyDestroy);
      void* slot = Next;
      Next += slotSize;
      return slot;
    }
    void Grow(SyntaxArena& arena, size_t slotSize, RunDestroy bagOnlyDestroy);
    // Runs the destructors of the pool's objects (of those whose bag holds
    // something, for a pool of bag-only objects).
    void DestroyObjects();
    void GiveBack() { Next -= SlotSize; }
    // The objects made in chunk c.
    uint32_t UsedIn(const PoolChunk* c) const {
      if (c != Last) return c->Used;
      return static_cast<uint32_t>(static_cast<size_t>(Next - PoolChunk::Slots(c)) / SlotSize);
    }
  };

  // Arrays and texts: the current data chunk's next bytes, or a new chunk.
  void* AllocateBytes(size_t size, size_t align) {
    // Every block starts on an 8-byte boundary, whatever it holds.
    (void)align;
    size = (size + 7) & ~size_t(7);
    if (!data_.empty()) {
      Chunk& chunk = data_.back();
      if (chunk.Capacity - chunk.Used >= size) {
        void* p = chunk.Memory + chunk.Used;
        chunk.Used += static_cast<uint32_t>(size);
        return p;
      }
    }
    return AllocateBytesInNewChunk(size);
  }
  void* AllocateBytesInNewChunk(size_t size);
  // Memory for a chunk, cut from the current block; a new block when it has
  // too little left.
  // `want` bytes, or the block's rest when that holds at least `least`; `got`
  // says how many.
  std::byte* Carve(size_t want, size_t least, size_t& got);

  Pool pools_[MaxObjectSize / Granule];
  // The objects of ArenaBagOnly classes (each pool with the test of their bags).
  Pool bagOnlyPools_[MaxObjectSize / Granule];
  // The pools that have a current chunk (bit i for pool i), cleared by a reset
  // that finds its pool unused: the end and a reset skip the other pools.
  static_assert(MaxObjectSize / Granule == 64);
  uint64_t usedPools_ = 0;
  uint64_t usedBagOnlyPools_ = 0;
  std::vector<Chunk> data_;
  // How many of the data chunks before the current one have nothing used (the
  // chunks a reset kept): a new chunk looks through them only when there are
  // any, so that filling a fresh arena does not scan every chunk made so far.
  size_t unusedKeptChunks_ = 0;
  // The blocks taken from the system; chunks are cut from the last one.
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* blockNext_ = nullptr;
  size_t blockLeft_ = 0;
  size_t expectedBytes_ = 0;
  size_t bytesReserved_ = 0;
  size_t firstBlockBytes_ = 0;
};

}  // namespace Quillon::PHP::Syntax
