#pragma once
// Interning of identifier texts. A small per-instance cache in front of a small
// process-wide cache hands out one shared string per distinct text most of the
// time. Both are lossy caches: an entry may be overwritten at any moment, and
// the only promise is that the string returned equals the code units asked for.
// The lexer's names go through a table of the calling thread instead, which
// keeps every text it was given (up to a bound) and needs no atomic slot per lookup.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "text/ObjectPool.h"

namespace Quillon::PHP::Syntax::Detail {
struct NameText;
}  // namespace Quillon::PHP::Syntax::Detail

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

// The strings of one thread's lexers: an exact table (a text once added is found
// again until the table starts over) from texts to shared strings. The strings
// live in a store that every string handed out shares, so a new text costs no
// control block of its own and a text already seen costs no allocation at all.
// The table is the calling thread's alone; the strings it hands out may go to
// any thread and keep their store alive wherever they are.
class ThreadStringTable final : public Text::IStringTable {
 public:
  // Longer texts are seldom repeated: each gets a string of its own.
  static constexpr size_t MaxLength = 64;
  // After this many texts the table starts over with a new store, so that a
  // long-running thread holds a bounded number of strings; the old store goes
  // when the last string from it is dropped.
  static constexpr size_t MaxCount = size_t{1} << 15;

  ThreadStringTable();
  ~ThreadStringTable() override;
  ThreadStringTable(const ThreadStringTable&) = delete;
  ThreadStringTable& operator=(const ThreadStringTable&) = delete;

  // The calling thread's table.
  static ThreadStringTable& OfThisThread() {
    if (ThreadStringTable* table = current_) [[likely]] return *table;
    return MakeForThisThread();
  }

  Text::SharedString GetOrAdd(std::u16string_view text) override { return Add(text, HashText(text)); }
  // hash: HashText(text).
  Text::SharedString Add(std::u16string_view text, uint64_t hash);
  // The table's string equal to `text` (1 to MaxLength code units), added when
  // new. It lives as long as a reference to Owner() does; a new text may start
  // the table over, so Owner() is asked for after Find.
  const std::u16string* Find(std::u16string_view text, uint64_t hash) {
    if (const std::u16string* s = FindRecent(text)) return s;
    return FindNotRecent(text, hash);
  }
  // The same without the hash: a text found last needs none, so it is
  // computed only when the text has to be looked for in the table.
  const std::u16string* Find(std::u16string_view text) {
    if (const std::u16string* s = FindRecent(text)) return s;
    return FindNotRecent(text, HashText(text));
  }
  // Find's string when `text` is among the texts found last, else null (and
  // nothing is added): a lookup that never calls out, for a caller that
  // keeps its way to Find out of line.
  const std::u16string* FindRecent(std::u16string_view text) const {
    const size_t length = text.size();
    if (length - 1 < RecentUnits) {
      const Recent& recent = recent_[RecentIndex(text)];
      if (recent.Length == length && SameUnits(recent.Units, text.data(), length)) return recent.Text;
    }
    return nullptr;
  }
  // Find for a text that FindRecent did not find (or found in a store the
  // caller no longer holds): the texts found last are not looked at again.
  const std::u16string* FindNotFoundRecently(std::u16string_view text) {
    return FindNotRecent(text, HashText(text));
  }
  const std::shared_ptr<const void>& Owner() const { return owner_; }
  // Beside each string of the store, the name block the parser made from it,
  // so that a text gets its block once per thread rather than once per file.
  // The slot of `text` when `owner` (the reference that came with it) is the
  // current store's, else null: a string of another thread's table or of a
  // store this table started over from has none. Only the thread of the table
  // reads and writes the slots; the store holds one reference to each block,
  // which it lets go when it goes.
  Syntax::Detail::NameText** NameSlot(const std::u16string* text, const std::shared_ptr<const void>& owner) {
    if (owner.owner_before(owner_) || owner_.owner_before(owner)) return nullptr;
    // A string of the store is the first member of its entry.
    return &reinterpret_cast<Stored*>(const_cast<std::u16string*>(text))->Name;
  }
  // The same slot for a string that Find returned, from a store that the
  // caller keeps alive and that is (or was, before the table started over)
  // this table's. Only the table's thread may use it.
  static Syntax::Detail::NameText** NameSlotOf(const std::u16string* text) {
    return &reinterpret_cast<Stored*>(const_cast<std::u16string*>(text))->Name;
  }
  // The texts the table holds now.
  size_t Count() const { return count_; }

  // A hash of whole code units, a word of four at a time.
  static uint64_t HashText(std::u16string_view text) {
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    const char* p = reinterpret_cast<const char*>(text.data());
    const size_t n = text.size() * sizeof(char16_t);
    uint64_t h = n * k;
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8) h = Mix(h, Load64(p + i));
      h = Mix(h, Load64(p + n - 8));  // the last four units, overlapping the word before
    } else {
      uint64_t w = 0;
      for (size_t i = 0; i < text.size(); ++i) w |= static_cast<uint64_t>(text[i]) << (16 * i);
      h = Mix(h, w);
    }
    h = (h ^ (h >> 29)) * k;
    return h ^ (h >> 32);
  }

 private:
  struct Store;
  struct Stored {
    std::u16string Text;
    Syntax::Detail::NameText* Name = nullptr;
  };
  static_assert(std::is_standard_layout_v<Stored>, "an entry is found from the address of its string");
  // A text's key, packed with the other keys so that a lookup reads one place for
  // the comparison: a word with the address of its string, then its code units.
  struct Slot {
    uint32_t Hash = 0;  // the high half of the text's hash
    uint32_t Length = 0;
    const uint64_t* Key = nullptr;
  };
  static const char16_t* KeyUnits(const uint64_t* key) { return reinterpret_cast<const char16_t*>(key + 1); }
  static const std::u16string* KeyText(const uint64_t* key) {
    const std::u16string* text;
    std::memcpy(&text, key, sizeof text);
    return text;
  }
  static uint64_t Load64(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static uint64_t Mix(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 32);
  }
  // Equal code units, n of them (at most MaxLength): a word at a time, which
  // beats a library call for names. Up to sixteen units the words overlap
  // rather than loop, and their differences are taken together.
  static bool SameUnits(const char16_t* a, const char16_t* b, size_t n) {
    const char* x = reinterpret_cast<const char*>(a);
    const char* y = reinterpret_cast<const char*>(b);
    const size_t bytes = n * sizeof(char16_t);
    if (bytes >= 8) {
      const uint64_t last = Load64(x + bytes - 8) ^ Load64(y + bytes - 8);
      if (bytes <= 16) return ((Load64(x) ^ Load64(y)) | last) == 0;
      if (bytes <= 32) {
        return ((Load64(x) ^ Load64(y)) | (Load64(x + 8) ^ Load64(y + 8)) |
                (Load64(x + bytes - 16) ^ Load64(y + bytes - 16)) | last) == 0;
      }
      for (size_t i = 0; i + 8 < bytes; i += 8)
        if (Load64(x + i) != Load64(y + i)) return false;
      return last == 0;
    }
    // One to three units: the first, the middle and the last are all of them.
    return n == 0 || (a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1]);
  }
  static ThreadStringTable& MakeForThisThread();
  const std::u16string* FindNotRecent(std::u16string_view text, uint64_t hash);
  const std::u16string* FindInSlots(std::u16string_view text, uint64_t hash);
  void Rehash(size_t slotCount);
  void StartOver();

  std::shared_ptr<Store> store_;
  std::shared_ptr<const void> owner_;  // the store again
  std::vector<Slot> slots_;  // open addressing with linear probing; a power of two
  // The texts found last, a cache line each, with their code units at hand: most
  // names come again soon, and are then found without reading the slots and keys.
  // Four thousand of them keep the names of a whole group of files; a quarter
  // as many lost one name in eight to the slower way.
  static constexpr size_t RecentUnits = 22;
  static constexpr size_t RecentCount = 4096;
  struct alignas(64) Recent {
    const std::u16string* Text = nullptr;
    uint32_t Length = 0;  // 0: unused
    char16_t Units[RecentUnits] = {};
  };
  // A text's place among them, from its length and its first and last four
  // units (those of a shorter one, 1 to RecentUnits of them): cheaper than
  // the hash, which a text found there never needs.
  static size_t RecentIndex(std::u16string_view text) {
    const size_t n = text.size();
    const char16_t* const p = text.data();
    uint64_t w;
    if (n >= 4) {
      w = Load64(reinterpret_cast<const char*>(p)) ^ (Load64(reinterpret_cast<const char*>(p + n - 4)) >> 7);
    } else {
      w = static_cast<uint64_t>(p[0]) | (static_cast<uint64_t>(p[n / 2]) << 16) |
          (static_cast<uint64_t>(p[n - 1]) << 32);
    }
    w = (w + n) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(w >> (64 - 12)) & (RecentCount - 1);
  }
  static_assert(RecentCount == size_t{1} << 12);
  std::unique_ptr<Recent[]> recent_ = std::make_unique<Recent[]>(RecentCount);
  size_t count_ = 0;
  // The table of this thread once it is made; null again when it is gone.
  static constinit inline thread_local ThreadStringTable* current_ = nullptr;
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
