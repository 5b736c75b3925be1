#include "text/StringTable.h"

#include "platform/NoDestructor.h"
#include "text/Names.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>

namespace Quillon::PHP::Utilities {

using Text::SharedString;

namespace {

uint32_t TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

// A slot of the process-wide table. Threads read and overwrite slots without a
// lock. The text is an atomic shared pointer, so a reader gets either the old
// or the new string and owns a reference to it: a string stays alive for as
// long as anyone who loaded it holds it, even after its slot was overwritten.
// The hash is only a filter; a reader compares the whole text before it
// accepts an entry, so a slot caught half-rewritten can only cause a miss.
struct SharedEntry {
  std::atomic<int32_t> HashCode{0};
  std::atomic<SharedString> Text;
};

struct SharedState {
  std::array<SharedEntry, StringTable::SharedSize> Table;
  std::atomic<uint32_t> Random{TickCount()};
};

SharedState& Shared() {
  static Platform::NoDestructor<SharedState> state;
  return state.Get();
}

SharedString MakeString(std::u16string_view text) { return std::make_shared<const std::u16string>(text); }

void WriteSlot(SharedEntry& slot, int32_t hash, const SharedString& text) {
  slot.HashCode.store(hash, std::memory_order_relaxed);
  slot.Text.store(text, std::memory_order_release);
}

}  // namespace

StringTable::StringTable() : localRandom_(TickCount()) {}

StringTable::StringTable(ObjectPool<StringTable>* pool) : localRandom_(TickCount()), pool_(pool) {}

ObjectPool<StringTable>& StringTable::Pool() {
  // No free contract: a table keeps its entries across users.
  static Platform::NoDestructor<ObjectPool<StringTable>> pool(
      [] { return std::make_unique<StringTable>(&Pool()); }, ObjectPool<StringTable>::DefaultSize());
  return pool.Get();
}

bool StringTable::TextEqualsCore(const std::u16string& text, std::u16string_view slice) {
  return std::memcmp(text.data(), slice.data(), text.size() * sizeof(char16_t)) == 0;
}

SharedString StringTable::Add(std::u16string_view text) {
  if (text.empty()) return StringInterns::Empty();
  int32_t hash = Hash::GetFNVHashCode(text);
  Entry& local = localTable_[static_cast<size_t>(LocalIndex(hash))];
  if (local.Text && local.HashCode == hash && TextEquals(*local.Text, text)) return local.Text;
  if (SharedString shared = FindSharedEntry(text, hash)) {
    local.Text = shared;
    local.HashCode = hash;
    return shared;
  }
  return AddItem(text, hash);
}

SharedString StringTable::AddItem(std::u16string_view text, int32_t hash) {
  SharedString item = MakeString(text);
  AddCore(item, hash);
  return item;
}

void StringTable::AddCore(const SharedString& text, int32_t hash) {
  AddSharedEntry(hash, text);
  Entry& local = localTable_[static_cast<size_t>(LocalIndex(hash))];
  local.Text = text;
  local.HashCode = hash;
}

SharedString StringTable::FindSharedEntry(std::u16string_view text, int32_t hash) {
  auto& table = Shared().Table;
  const int start = SharedIndex(hash);
  for (int i = 0; i < SharedBucketSize; ++i) {
    SharedEntry& slot = table[static_cast<size_t>(ProbeIndex(start, i))];
    // The hash first: loading the atomic string takes its lock and a
    // reference, which a probe of a full bucket would pay sixteen times per
    // miss. A slot with another hash than 0 is taken (or being written).
    const int32_t slotHash = slot.HashCode.load(std::memory_order_relaxed);
    if (slotHash != hash && slotHash != 0) continue;
    SharedString candidate = slot.Text.load(std::memory_order_acquire);
    if (!candidate) {
      if (slotHash == 0) return nullptr;
      continue;
    }
    if (slot.HashCode.load(std::memory_order_relaxed) == hash && TextEquals(*candidate, text)) return candidate;
  }
  return nullptr;
}

namespace {

// Whether a slot holds no string: a hash other than 0 marks it taken without
// loading the string.
bool IsFree(SharedEntry& slot) {
  return slot.HashCode.load(std::memory_order_relaxed) == 0 && !slot.Text.load(std::memory_order_relaxed);
}

}  // namespace

void StringTable::AddSharedEntry(int32_t hash, const SharedString& text) {
  auto& table = Shared().Table;
  const int start = SharedIndex(hash);
  for (int i = 0; i < SharedBucketSize; ++i) {
    SharedEntry& slot = table[static_cast<size_t>(ProbeIndex(start, i))];
    if (IsFree(slot)) {
      WriteSlot(slot, hash, text);
      return;
    }
  }
  // The bucket is full: overwrite one of its 16 slots, picked by this table's counter.
  uint32_t r = localRandom_++ & 15u;
  WriteSlot(table[static_cast<size_t>(ProbeIndex(start, static_cast<int>(r)))], hash, text);
}

SharedString StringTable::AddSharedSlow(int32_t hash, const SharedString& text) {
  auto& shared = Shared();
  const int start = SharedIndex(hash);
  for (int i = 0; i < SharedBucketSize; ++i) {
    SharedEntry& slot = shared.Table[static_cast<size_t>(ProbeIndex(start, i))];
    if (IsFree(slot)) {
      WriteSlot(slot, hash, text);
      return text;
    }
  }
  uint32_t r = (shared.Random.fetch_add(1, std::memory_order_relaxed) + 1) & 15u;
  WriteSlot(shared.Table[static_cast<size_t>(ProbeIndex(start, static_cast<int>(r)))], hash, text);
  return text;
}

SharedString StringTable::AddShared(std::u16string_view text) {
  int32_t hash = Hash::GetFNVHashCode(text);
  if (SharedString found = FindSharedEntry(text, hash)) return found;
  return AddSharedSlow(hash, MakeString(text));
}

SharedString StringTable::SharedSlotText(int index) {
  return Shared().Table[static_cast<size_t>(index & (SharedSize - 1))].Text.load(std::memory_order_acquire);
}

// ---- ThreadStringTable ----

// The strings and their keys, in chunks that never move, so that a string handed
// out stays where it is while more are added.
struct ThreadStringTable::Store {
  static constexpr size_t StringChunk = 256;
  static constexpr size_t KeyChunk = 8192;  // words
  std::vector<std::unique_ptr<Stored[]>> Strings;
  std::vector<std::unique_ptr<uint64_t[]>> Keys;
  size_t StringsUsed = StringChunk;  // of the last chunk
  size_t KeysUsed = KeyChunk;

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  // The names made from the strings keep their blocks; the store's references go.
  ~Store() {
    for (size_t c = 0; c < Strings.size(); ++c) {
      const size_t used = c + 1 == Strings.size() ? StringsUsed : StringChunk;
      for (size_t i = 0; i < used; ++i)
        if (Syntax::Detail::NameText* name = Strings[c][i].Name) name->Release();
    }
  }

  // A new string with its key, which is 8-aligned and padded with zeros to whole words.
  const uint64_t* Add(std::u16string_view text) {
    if (StringsUsed == StringChunk) {
      Strings.push_back(std::make_unique<Stored[]>(StringChunk));
      StringsUsed = 0;
    }
    std::u16string& added = Strings.back()[StringsUsed++].Text;
    added.assign(text);
    const size_t words = 1 + (text.size() * sizeof(char16_t) + 7) / 8;
    if (KeysUsed + words > KeyChunk) {
      Keys.push_back(std::make_unique<uint64_t[]>(KeyChunk));  // zeroed
      KeysUsed = 0;
    }
    uint64_t* at = Keys.back().get() + KeysUsed;
    KeysUsed += words;
    const std::u16string* pointer = &added;
    std::memcpy(at, &pointer, sizeof pointer);
    std::memcpy(at + 1, text.data(), text.size() * sizeof(char16_t));
    return at;
  }
};

namespace {

constexpr size_t kFirstSlotCount = 1024;

}  // namespace

ThreadStringTable::ThreadStringTable() { StartOver(); }

ThreadStringTable::~ThreadStringTable() {
  if (current_ == this) current_ = nullptr;
}

ThreadStringTable& ThreadStringTable::MakeForThisThread() {
  thread_local ThreadStringTable table;
  current_ = &table;
  return table;
}

// Not among the texts found last: the slots, and the text becomes a recent one.
const std::u16string* ThreadStringTable::FindNotRecent(std::u16string_view text, uint64_t hash) {
  const size_t length = text.size();
  const std::u16string* found = FindInSlots(text, hash);
  if (length == 0 || length > RecentUnits) return found;
  Recent& recent = recent_[RecentIndex(text)];
  recent.Text = found;
  recent.Length = static_cast<uint32_t>(length);
  // A word at a time, the last one overlapping the word before: a copy of
  // a length known only here would go unit by unit.
  const char* const from = reinterpret_cast<const char*>(text.data());
  char* const to = reinterpret_cast<char*>(recent.Units);
  const size_t bytes = length * sizeof(char16_t);
  if (bytes >= 8) {
    for (size_t i = 0; i + 8 < bytes; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + bytes - 8, from + bytes - 8, 8);
  } else {
    for (size_t i = 0; i < length; ++i) recent.Units[i] = text[i];
  }
  return found;
}

const std::u16string* ThreadStringTable::FindInSlots(std::u16string_view text, uint64_t hash) {
  const uint32_t high = static_cast<uint32_t>(hash >> 32);
  const uint32_t length = static_cast<uint32_t>(text.size());
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.Key == nullptr) break;
    if (slot.Hash == high && slot.Length == length && SameUnits(KeyUnits(slot.Key), text.data(), text.size()))
      return KeyText(slot.Key);
  }
  // A new text: the table starts over when full and grows at half load, so the
  // free slot is looked for again.
  if (count_ == MaxCount) StartOver();
  if ((count_ + 1) * 2 > slots_.size()) Rehash(slots_.size() * 2);
  const uint64_t* key = store_->Add(text);
  const size_t newMask = slots_.size() - 1;
  size_t i = static_cast<size_t>(hash) & newMask;
  while (slots_[i].Key != nullptr) i = (i + 1) & newMask;
  slots_[i] = Slot{high, length, key};
  ++count_;
  return KeyText(key);
}

SharedString ThreadStringTable::Add(std::u16string_view text, uint64_t hash) {
  if (text.size() > MaxLength) return MakeString(text);
  if (text.empty()) return StringInterns::Empty();
  const std::u16string* found = Find(text, hash);
  return SharedString(store_, found);
}

void ThreadStringTable::Rehash(size_t slotCount) {
  std::vector<Slot> old(slotCount);
  old.swap(slots_);
  const size_t mask = slotCount - 1;
  for (const Slot& slot : old) {
    if (slot.Key == nullptr) continue;
    // The low half of the hash is gone: the key's units give it again.
    const uint64_t hash = HashText(std::u16string_view(KeyUnits(slot.Key), slot.Length));
    size_t i = static_cast<size_t>(hash) & mask;
    while (slots_[i].Key != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void ThreadStringTable::StartOver() {
  store_ = std::make_shared<Store>();
  owner_ = store_;
  slots_.assign(kFirstSlotCount, Slot{});
  count_ = 0;
  for (size_t i = 0; i < RecentCount; ++i) recent_[i] = Recent{};
}

// ---- StringInterns ----

namespace {

struct Interns {
  SharedString Empty = MakeString(u"");
  std::array<SharedString, 128> Single{};  // by code unit, ASCII only
  std::array<std::vector<SharedString>, 9> ByLength;

  Interns() {
    static constexpr std::u16string_view singles =
        u"\n\r \"'()+,-./012345678:;=>?ABC[]_abcdefghimnsuxyz{}~<@\\|";
    for (char16_t c : singles) Single[c] = MakeString(std::u16string(1, c));
    static constexpr std::u16string_view longer[] = {
        u"\r\n", u"\"\"", u"''", u"->", u"//", u"[]", u"fn", u"id",
        u"/..", u"[?]", u"int", u"key", u"use",
        u"bool", u"case", u"enum", u"echo", u"null", u"name", u"type", u"text", u"true", u"this", u"void",
        u"UTF-8", u"array", u"class", u"false", u"float", u"mixed", u"value",
        u"public", u"static", u"string",
        u"callable", u"stdClass", u"function",
    };
    for (auto t : longer) ByLength[t.size()].push_back(MakeString(t));
  }
};

const Interns& TheInterns() {
  static const Platform::NoDestructor<Interns> interns;
  return interns.Get();
}

}  // namespace

const SharedString& StringInterns::Empty() { return TheInterns().Empty; }

SharedString StringInterns::TryIntern(std::u16string_view text) {
  const Interns& in = TheInterns();
  switch (text.size()) {
    case 0:
      return in.Empty;
    case 1:
      return text[0] < 128 ? in.Single[text[0]] : nullptr;
    default:
      if (text.size() >= in.ByLength.size()) return nullptr;
      for (const SharedString& s : in.ByLength[text.size()]) {
        if ((*s)[0] == text[0] && *s == text) return s;
      }
      return nullptr;
  }
}

SharedString StringInterns::WithIntern(std::u16string_view text) {
  if (SharedString s = TryIntern(text)) return s;
  return MakeString(text);
}

}  // namespace Quillon::PHP::Utilities
