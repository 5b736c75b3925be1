#include "text/StringTable.h"

#include "platform/NoDestructor.h"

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
    SharedString candidate = slot.Text.load(std::memory_order_acquire);
    if (!candidate) return nullptr;
    if (slot.HashCode.load(std::memory_order_relaxed) == hash && TextEquals(*candidate, text)) return candidate;
  }
  return nullptr;
}

void StringTable::AddSharedEntry(int32_t hash, const SharedString& text) {
  auto& table = Shared().Table;
  const int start = SharedIndex(hash);
  for (int i = 0; i < SharedBucketSize; ++i) {
    SharedEntry& slot = table[static_cast<size_t>(ProbeIndex(start, i))];
    if (!slot.Text.load(std::memory_order_relaxed)) {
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
    if (!slot.Text.load(std::memory_order_relaxed)) {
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
