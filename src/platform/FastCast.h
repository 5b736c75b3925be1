#pragma once
// A dynamic_cast that remembers its answers. The C++ runtime's dynamic_cast
// walks the class hierarchy on every call and compares type names with strcmp
// on the way; the analysis casts declaration and syntax nodes millions of
// times, so that walk was a third of its time.
//
// The answer depends only on the object's most-derived class: every class
// that is cast from here occurs once in each most-derived class (interfaces
// are virtual bases, and no class repeats a non-virtual base), so the step
// from the source pointer to the target is one fixed offset per most-derived
// class. Each (source, target) pair keeps a small table, shared by all
// threads, from the most-derived class's type_info to that offset (or to a
// refusal); a class not in the table takes the ordinary dynamic_cast once.
// An entry is one 64-bit word, so a reader sees either a whole entry or none.
//
// Builds with QUILLON_VERIFY_CASTS (the sanitized test build) check every
// remembered answer against the runtime's own cast.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace Quillon {

namespace Detail {

// Entry layout: type_info address >> 3 in the high 44 bits, the offset
// biased by 2^19 in the low 20 bits; 0 in the low bits is a refusal and the
// all-zero word an empty slot (no type_info lives at address 0).
struct FastCastSlots {
  static constexpr unsigned OffsetBits = 20;
  static constexpr std::intptr_t Bias = std::intptr_t{1} << (OffsetBits - 1);
  static constexpr uint64_t OffsetMask = (uint64_t{1} << OffsetBits) - 1;
  static constexpr size_t Count = 256;  // power of two
  // A class is looked for in this many slots from its own. Slots are never
  // emptied, so an empty one ends a search early.
  static constexpr int Probes = 4;

  std::atomic<uint64_t> Slots[Count] = {};

  static size_t Index(uintptr_t type) { return ((type >> 4) ^ (type >> 12)) & (Count - 1); }

  static bool Encodable(uintptr_t type) { return (type >> 47) == 0 && (type & 7) == 0; }

  // Returns true and sets `found`/`offset` when the table knows `type`.
  bool Find(uintptr_t type, bool& found, std::ptrdiff_t& offset) const {
    const uint64_t key = static_cast<uint64_t>(type >> 3);
    size_t i = Index(type);
    for (int probe = 0; probe < Probes; ++probe, i = (i + 1) & (Count - 1)) {
      const uint64_t v = Slots[i].load(std::memory_order_relaxed);
      if (v == 0) return false;
      if ((v >> OffsetBits) == key) {
        const uint64_t enc = v & OffsetMask;
        found = enc != 0;
        offset = found ? static_cast<std::ptrdiff_t>(static_cast<std::intptr_t>(enc) - Bias) : 0;
        return true;
      }
    }
    return false;
  }

  void Remember(uintptr_t type, bool found, std::ptrdiff_t offset) {
    if (!Encodable(type)) return;
    uint64_t enc = 0;
    if (found) {
      if (offset <= -Bias || offset >= Bias) return;  // too far to pack: ask the runtime each time
      enc = static_cast<uint64_t>(offset + Bias);
    }
    const uint64_t v = (static_cast<uint64_t>(type >> 3) << OffsetBits) | enc;
    const size_t first = Index(type);
    // Take the first empty slot of the window; when all are taken the first is
    // overwritten (a lost entry only costs one more runtime cast). Two threads
    // may take one empty slot at once: the later store wins, and the class it
    // pushed out is cast by the runtime once more.
    size_t i = first;
    for (int probe = 0; probe < Probes; ++probe, i = (i + 1) & (Count - 1)) {
      if (Slots[i].load(std::memory_order_relaxed) == 0) {
        Slots[i].store(v, std::memory_order_relaxed);
        return;
      }
    }
    Slots[first].store(v, std::memory_order_relaxed);
  }
};

template <class Target, class Source>
inline FastCastSlots g_fastCastSlots;

[[noreturn]] inline void FastCastMismatch() { std::abort(); }

}  // namespace Detail

// FastCast<T>(p) answers what dynamic_cast<T*>(p) answers; T may be const.
template <class T, class U>
T* FastCast(U* node) {
  static_assert(std::is_polymorphic_v<U>, "FastCast needs a polymorphic source");
  using Target = std::remove_cv_t<T>;
  using Source = std::remove_cv_t<U>;
  static_assert(!std::is_void_v<Target>, "use dynamic_cast<void*> for the most-derived object");
  if constexpr (std::is_base_of_v<Target, Source>) {
    return node;
  } else {
    if (!node) return nullptr;
    const uintptr_t type = reinterpret_cast<uintptr_t>(&typeid(*node));
    char* from = reinterpret_cast<char*>(const_cast<Source*>(node));
    auto& table = Detail::g_fastCastSlots<Target, Source>;
    bool found = false;
    std::ptrdiff_t offset = 0;
    if (table.Find(type, found, offset)) {
      T* answer = found ? reinterpret_cast<T*>(from + offset) : nullptr;
#ifdef QUILLON_VERIFY_CASTS
      if (answer != dynamic_cast<T*>(node)) Detail::FastCastMismatch();
#endif
      return answer;
    }
    T* cast = dynamic_cast<T*>(node);
    table.Remember(type, cast != nullptr,
                   cast ? reinterpret_cast<char*>(const_cast<Target*>(cast)) - from : 0);
    return cast;
  }
}

// The shared-pointer form of FastCast, as std::dynamic_pointer_cast.
template <class T, class U>
std::shared_ptr<T> FastPointerCast(const std::shared_ptr<U>& p) {
  if (T* t = FastCast<T>(p.get())) return std::shared_ptr<T>(p, t);
  return nullptr;
}

template <class T, class U>
std::shared_ptr<T> FastPointerCast(std::shared_ptr<U>&& p) {
  if (T* t = FastCast<T>(p.get())) return std::shared_ptr<T>(std::move(p), t);
  return nullptr;
}

}  // namespace Quillon
