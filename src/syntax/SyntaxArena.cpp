#include "syntax/SyntaxArena.h"

#include <algorithm>

namespace Quillon::PHP::Syntax {

namespace {
// Chunks start small, so a tiny tree stays small, and grow to this size.
constexpr size_t MaxChunkBytes = 16 * 1024;
constexpr size_t FirstChunkBytes = 512;
}  // namespace

SyntaxArena::~SyntaxArena() {
  for (Pool& pool : pools_) {
    for (Chunk& chunk : pool.Chunks) {
      std::byte* base = chunk.Memory.get();
      for (uint32_t i = 0; i < chunk.Used; ++i) {
        std::launder(reinterpret_cast<ArenaObject*>(base + i * pool.SlotSize))->~ArenaObject();
      }
    }
  }
}

void SyntaxArena::Pool::Grow(SyntaxArena& arena, size_t slotSize) {
  SlotSize = slotSize;
  size_t lastBytes = Chunks.empty() ? FirstChunkBytes / 2 : Chunks.back().Capacity * SlotSize;
  size_t bytes = std::min(MaxChunkBytes, std::max(lastBytes * 2, SlotSize * 4));
  Chunk chunk;
  chunk.Capacity = static_cast<uint32_t>(bytes / SlotSize);
  chunk.Memory = std::make_unique_for_overwrite<std::byte[]>(chunk.Capacity * SlotSize);
  arena.bytesReserved_ += chunk.Capacity * SlotSize;
  Chunks.push_back(std::move(chunk));
}

void* SyntaxArena::AllocateBytes(size_t size, size_t align) {
  // Every block starts on an 8-byte boundary, whatever it holds.
  (void)align;
  size = (size + 7) & ~size_t(7);
  if (data_.empty() || data_.back().Capacity - data_.back().Used < size) {
    size_t lastBytes = data_.empty() ? FirstChunkBytes / 2 : data_.back().Capacity;
    size_t bytes = std::max(std::min(MaxChunkBytes, lastBytes * 2), size);
    Chunk chunk;
    chunk.Capacity = static_cast<uint32_t>(bytes);
    chunk.Memory = std::make_unique_for_overwrite<std::byte[]>(bytes);
    bytesReserved_ += bytes;
    // A large block gets a chunk of its own behind the current one, so the
    // current chunk's free space stays usable.
    if (size > MaxChunkBytes / 4 && !data_.empty()) {
      data_.insert(data_.end() - 1, std::move(chunk));
      Chunk& own = data_[data_.size() - 2];
      own.Used = static_cast<uint32_t>(size);
      bytesUsed_ += size;
      return own.Memory.get();
    }
    data_.push_back(std::move(chunk));
  }
  Chunk& chunk = data_.back();
  void* p = chunk.Memory.get() + chunk.Used;
  chunk.Used += static_cast<uint32_t>(size);
  bytesUsed_ += size;
  return p;
}

TextRef SyntaxArena::NewText(std::u16string_view text) {
  if (text.empty()) return TextRef();
  auto* header = static_cast<Detail::ArrayHeader*>(
      AllocateBytes(sizeof(Detail::ArrayHeader) + text.size() * sizeof(char16_t), alignof(Detail::ArrayHeader)));
  header->Count = static_cast<uint32_t>(text.size());
  header->Reserved = 0;
  std::memcpy(header + 1, text.data(), text.size() * sizeof(char16_t));
  return TextRef(header);
}

size_t SyntaxArena::ObjectCount() const {
  size_t n = 0;
  for (const Pool& pool : pools_) {
    for (const Chunk& chunk : pool.Chunks) n += chunk.Used;
  }
  return n;
}

}  // namespace Quillon::PHP::Syntax
