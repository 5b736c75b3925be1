#pragma once
// Interning of identifier texts. The lexer asks for the text of every
// identifier-like token; a small per-lexer cache in front of a small
// process-wide cache hands out one shared string per distinct text most of the
// time. Both are lossy caches: an entry may be overwritten at any moment, and
// the only promise is that the string returned equals the code units asked for.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/ObjectPool.h"

namespace Quillon::PHP::Text {

// A string shared by everyone who asked for the same text. Holding it keeps it
// alive, whatever happens to the cache slot it came from.
using SharedString = std::shared_ptr<const std::u16string>;

class IStringTable {
 public:
  virtual ~IStringTable() = default;
  // A shared string equal to `text`; never null.
  virtual SharedString GetOrAdd(std::u16string_view text) = 0;
};

}  // namespace Quillon::PHP::Text

namespace Quillon::PHP::Utilities {

class Hash {
 public:
  Hash() = delete;
  // 32-bit FNV-1a over whole UTF-16 code units.
  static constexpr int32_t GetFNVHashCode(std::u16string_view text) {
    uint32_t h = 2166136261u;
    for (char16_t u : text) h = (h ^ u) * 16777619u;
    return static_cast<int32_t>(h);
  }
};

class StringTable final : public Text::IStringTable {
 public:
  static constexpr int LocalSize = 256;
  static constexpr int SharedSize = 256;
  static constexpr int SharedBucketSize = 16;

  // One slot of the per-instance table.
  struct Entry {
    Text::SharedString Text;
    int32_t HashCode = 0;
  };

  // Tables are made by Pool(); one made directly belongs to no pool.
  StringTable();
  explicit StringTable(ObjectPool<StringTable>* pool);

  // The process-wide pool of tables. A table given back keeps its entries for
  // the next user. Take one, use it on one thread, give it back with Free.
  static ObjectPool<StringTable>& Pool();
  // The pool this table was made for, or null.
  ObjectPool<StringTable>* OwnerPool() const { return pool_; }

  Text::SharedString GetOrAdd(std::u16string_view text) override { return Add(text); }
  // The local table, then the shared one; a new string goes into both.
  Text::SharedString Add(std::u16string_view text);
  // Through the shared table only, for callers without an instance.
  static Text::SharedString AddShared(std::u16string_view text);

  static bool TextEquals(const std::u16string& text, std::u16string_view slice) {
    return text.size() == slice.size() && TextEqualsCore(text, slice);
  }

  // Where a hash lands: the local slot, and the first of the shared slots it probes.
  static constexpr int LocalIndex(int32_t hash) { return static_cast<int>(static_cast<uint32_t>(hash) & 255u); }
  static constexpr int SharedIndex(int32_t hash) {
    uint32_t h = static_cast<uint32_t>(hash);
    return static_cast<int>((h ^ (h >> 8)) & 255u);
  }
  // The i-th probe (0 .. 15) of a bucket starting at `start`: start plus the i-th triangular number.
  static constexpr int ProbeIndex(int start, int i) { return (start + i * (i + 1) / 2) & (SharedSize - 1); }

  // Inspection of the shared table (diagnostics and tests): the text in a slot, or null.
  static Text::SharedString SharedSlotText(int index);

 private:
  static bool TextEqualsCore(const std::u16string& text, std::u16string_view slice);
  static Text::SharedString FindSharedEntry(std::u16string_view text, int32_t hash);
  Text::SharedString AddItem(std::u16string_view text, int32_t hash);
  void AddCore(const Text::SharedString& text, int32_t hash);
  void AddSharedEntry(int32_t hash, const Text::SharedString& text);
  static Text::SharedString AddSharedSlow(int32_t hash, const Text::SharedString& text);

  std::array<Entry, LocalSize> localTable_;
  uint32_t localRandom_;
  ObjectPool<StringTable>* pool_ = nullptr;
};

// Ready-made strings for very common short texts, found without hashing.
class StringInterns {
 public:
  StringInterns() = delete;
  // The interned string equal to `text`, or null.
  static Text::SharedString TryIntern(std::u16string_view text);
  // TryIntern, or else a new string.
  static Text::SharedString WithIntern(std::u16string_view text);
  static const Text::SharedString& Empty();
};

}  // namespace Quillon::PHP::Utilities
