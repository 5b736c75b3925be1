#include "syntax/SyntaxArena.h"

#include <algorithm>
#include <bit>

namespace Quillon::PHP::Syntax {

namespace {
// Chunks start small, so a tiny tree stays small, and grow to this size.
constexpr size_t MaxChunkBytes = 4 * 1024;
constexpr size_t FirstChunkBytes = 512;
// Blocks from the system: the first sized from the expected tree (or small),
// each next one a quarter of all so far (a hint that fell a little short costs
// little), within these bounds.
constexpr size_t MinBlockBytes = 1024;
constexpr size_t NextBlockBytes = 4 * 1024;
constexpr size_t MaxBlockBytes = 1024 * 1024;
}  // namespace

void SyntaxArena::Pool::DestroyObjects() {
  // A pool left alone since a reset holds nothing.
  if (Last == nullptr) return;
  // Objects that own nothing but what their bag holds: most bags are empty.
  const RunDestroy destroy = BagOnlyDestroy ? BagOnlyDestroy : &DestroyRun;
  // The full chunks before the last one in use keep their counts; the chunks
  // after it (kept over a reset) hold nothing.
  for (const PoolChunk* c = First; c != Last; c = c->Next) {
    if (c->Used != 0) destroy(PoolChunk::Slots(c), c->Used, SlotSize);
  }
  if (const uint32_t used = UsedIn(Last)) destroy(PoolChunk::Slots(Last), used, SlotSize);
}

namespace {
template <class F>
void ForEachBit(uint64_t bits, F&& f) {
  while (bits != 0) {
    f(static_cast<size_t>(std::countr_zero(bits)));
    bits &= bits - 1;
  }
}
}  // namespace

SyntaxArena::~SyntaxArena() {
  ForEachBit(usedPools_, [&](size_t i) { pools_[i].DestroyObjects(); });
  ForEachBit(usedBagOnlyPools_, [&](size_t i) { bagOnlyPools_[i].DestroyObjects(); });
}

// A pool keeps its chunks over a reset, linked as before, with their counts 0
// (so that the walks over a pool's chunks find nothing in them); its chunks
// after the first are taken again when the one before is full. A pool that
// made objects since the reset before starts again at its first chunk at once:
// the users of a reused arena mostly make the same kinds of objects. One that
// made none is left without a current chunk and its bit cleared, so that the
// resets and the end look no more at it; its next object goes through Grow,
// which takes its first chunk again and sets its bit. A data chunk with
// nothing used is one kept from before the reset: a chunk in use holds at
// least the block it was made for.
void SyntaxArena::Reset() {
  auto rewind = [](Pool& pool, uint64_t& bits, size_t i) {
    // No chunk when the pool's first one could not be had.
    if (pool.Last == nullptr || (pool.Last == pool.First && pool.Next == PoolChunk::Slots(pool.First))) {
      pool.Last = nullptr;
      pool.Next = pool.End = nullptr;
      bits &= ~(uint64_t{1} << i);
      return;
    }
    pool.DestroyObjects();
    for (PoolChunk* c = pool.First; c != pool.Last; c = c->Next) c->Used = 0;
    pool.Last->Used = 0;
    pool.Last = pool.First;
    pool.Next = PoolChunk::Slots(pool.First);
    pool.End = pool.Next + static_cast<size_t>(pool.First->Capacity) * pool.SlotSize;
  };
  ForEachBit(usedPools_, [&](size_t i) { rewind(pools_[i], usedPools_, i); });
  ForEachBit(usedBagOnlyPools_, [&](size_t i) { rewind(bagOnlyPools_[i], usedBagOnlyPools_, i); });
  if (data_.empty()) return;
  for (Chunk& chunk : data_) chunk.Used = 0;
  // The largest goes on first: most users fit in it.
  auto largest = std::max_element(data_.begin(), data_.end(),
                                   [](const Chunk& a, const Chunk& b) { return a.Capacity < b.Capacity; });
  std::swap(*largest, data_.back());
  unusedKeptChunks_ = data_.size() - 1;
}

void SyntaxArena::Pool::Grow(SyntaxArena& arena, size_t slotSize, RunDestroy bagOnlyDestroy) {
  if (Last == nullptr) {
    // The pool's first object since it was made or reset. Only the pools of
    // bag-only objects are given a bag test.
    (bagOnlyDestroy ? arena.usedBagOnlyPools_ : arena.usedPools_) |= uint64_t{1} << (slotSize / Granule - 1);
    if (First != nullptr) [[likely]] {
      // The first chunk, kept over the reset (the pool's slot size and bag
      // test are as they were).
      Last = First;
      Next = PoolChunk::Slots(First);
      End = Next + static_cast<size_t>(First->Capacity) * SlotSize;
      return;
    }
  } else {
    // The chunk that is full keeps its count from here on.
    Last->Used = UsedIn(Last);
    if (Last->Next != nullptr) {
      // A chunk kept over a reset.
      Last = Last->Next;
      Next = PoolChunk::Slots(Last);
      End = Next + static_cast<size_t>(Last->Capacity) * SlotSize;
      return;
    }
  }
  SlotSize = slotSize;
  BagOnlyDestroy = bagOnlyDestroy;
  size_t want = std::min(MaxChunkBytes, std::max(NextBytes, SlotSize * 4));
  NextBytes = std::min(MaxChunkBytes, want * 2);
  // The record comes on top of the slots' room.
  size_t got = 0;
  std::byte* memory = arena.Carve(want + sizeof(PoolChunk), SlotSize * 4 + sizeof(PoolChunk), got);
  auto* chunk = ::new (memory) PoolChunk{nullptr, 0, static_cast<uint32_t>((got - sizeof(PoolChunk)) / SlotSize)};
  if (Last != nullptr) Last->Next = chunk;
  else First = chunk;
  Last = chunk;
  Next = PoolChunk::Slots(chunk);
  End = Next + static_cast<size_t>(chunk->Capacity) * SlotSize;
}

std::byte* SyntaxArena::Carve(size_t want, size_t least, size_t& got) {
  // Every chunk starts on an 8-byte boundary (slots and data sizes are multiples of 8).
  want = (want + 7) & ~size_t(7);
  least = (std::min(least, want) + 7) & ~size_t(7);
  if (least > blockLeft_) {
    size_t size;
    if (blocks_.empty()) {
      size = std::clamp(expectedBytes_, MinBlockBytes, MaxBlockBytes);
      blocks_.reserve(8);
    } else {
      size = std::clamp(bytesReserved_ / 4, NextBlockBytes, MaxBlockBytes);
    }
    if (size < want) {
      // A chunk larger than a block gets a block of its own; the current
      // block's rest stays usable.
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(want));
      if (blocks_.size() == 1) firstBlockBytes_ = want;
      bytesReserved_ += want;
      got = want;
      return blocks_.back().get();
    }
    blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    if (blocks_.size() == 1) firstBlockBytes_ = size;
    bytesReserved_ += size;
    blockNext_ = blocks_.back().get();
    blockLeft_ = size;
  }
  // The block's rest, when it holds less than wanted but enough.
  got = std::min(want, blockLeft_);
  std::byte* p = blockNext_;
  blockNext_ += got;
  blockLeft_ -= got;
  return p;
}

void* SyntaxArena::AllocateBytesInNewChunk(size_t size) {
  size_t got = 0;
  // A chunk kept over a reset, when one is large enough; it becomes the
  // current chunk when it has more room left than the current one.
  for (size_t i = 0; unusedKeptChunks_ != 0 && i + 1 < data_.size(); ++i) {
    Chunk& kept = data_[i];
    if (kept.Used != 0 || kept.Capacity < size) continue;
    kept.Used = static_cast<uint32_t>(size);
    void* p = kept.Memory;
    if (kept.Capacity - kept.Used > data_.back().Capacity - data_.back().Used) std::swap(kept, data_.back());
    // The chunk taken is in use now; the current one it may have changed
    // places with is unused still when nothing went into it since the reset.
    if (data_[i].Used != 0) --unusedKeptChunks_;
    return p;
  }
  // A large block gets a chunk of its own (just its size) behind the current
  // one, so the current chunk's free space stays usable.
  if (size > MaxChunkBytes / 4 && !data_.empty()) {
    Chunk own;
    own.Memory = Carve(size, size, got);
    own.Capacity = static_cast<uint32_t>(got);
    own.Used = static_cast<uint32_t>(size);
    data_.insert(data_.end() - 1, own);
    return own.Memory;
  }
  if (data_.empty()) data_.reserve(8);
  size_t lastBytes = data_.empty() ? FirstChunkBytes / 2 : data_.back().Capacity;
  size_t bytes = std::max(std::min(MaxChunkBytes, lastBytes * 2), size);
  Chunk chunk;
  chunk.Memory = Carve(bytes, size, got);
  chunk.Capacity = static_cast<uint32_t>(got);
  chunk.Used = static_cast<uint32_t>(size);
  // The current chunk falls behind the new one, unused when a reset left it
  // too small for everything asked since.
  if (!data_.empty() && data_.back().Used == 0) ++unusedKeptChunks_;
  data_.push_back(chunk);
  return chunk.Memory;
}

size_t SyntaxArena::BytesUsed() const {
  size_t n = 0;
  for (const Pool* pools : {pools_, bagOnlyPools_}) {
    for (size_t p = 0; p < MaxObjectSize / Granule; ++p) {
      for (const PoolChunk* c = pools[p].First; c != nullptr; c = c->Next) n += pools[p].UsedIn(c) * pools[p].SlotSize;
    }
  }
  for (const Chunk& chunk : data_) n += chunk.Used;
  return n;
}

size_t SyntaxArena::ObjectCount() const {
  size_t n = 0;
  for (const Pool* pools : {pools_, bagOnlyPools_}) {
    for (size_t p = 0; p < MaxObjectSize / Granule; ++p) {
      for (const PoolChunk* c = pools[p].First; c != nullptr; c = c->Next) n += pools[p].UsedIn(c);
    }
  }
  return n;
}

}  // namespace Quillon::PHP::Syntax
