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
#include <utility>

#include "platform/ForceInline.h"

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

  // The low bits of the entry's key: the inlined look-up derives both from
  // one shift. (type_info objects are spread over the image much as random
  // addresses are; mixing in higher bits places them no better.)
  static size_t Index(uintptr_t type) { return (type >> 3) & (Count - 1); }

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

// The part of a cast that the inlined hit path leaves: the rest of the probe
// window and, for a class not in the table yet, the runtime's cast. Kept out
// of line so that every call site inlines only the first-slot look-up.
template <class T, class U>
[[gnu::noinline]] T* FastCastSlow(U* node, uintptr_t type) {
  using Target = std::remove_cv_t<T>;
  using Source = std::remove_cv_t<U>;
  char* from = reinterpret_cast<char*>(const_cast<Source*>(node));
  auto& table = g_fastCastSlots<Target, Source>;
  bool found = false;
  std::ptrdiff_t offset = 0;
  if (table.Find(type, found, offset)) {
    T* answer = found ? reinterpret_cast<T*>(from + offset) : nullptr;
#ifdef QUILLON_VERIFY_CASTS
    if (answer != dynamic_cast<T*>(node)) FastCastMismatch();
#endif
    return answer;
  }
  T* cast = dynamic_cast<T*>(node);
  table.Remember(type, cast != nullptr, cast ? reinterpret_cast<char*>(const_cast<Target*>(cast)) - from : 0);
  return cast;
}

// A final class is never a base, so an object that is cast to one succeeds
// exactly when the object itself is of that class. When the source class is
// an unambiguous public base the runtime finds the object's one source
// subobject inside it, and the cast is the plain step down to the whole
// object. (Not asked when the source is a non-public or repeated base: the
// runtime may refuse those, and the table answers.)
template <class Target, class Source>
inline constexpr bool FastCastByExactType =
    std::is_final_v<Target> && std::is_base_of_v<Source, Target> && std::is_convertible_v<Target*, Source*>;

// The whole object of most-derived class T that `node` is a part of.
template <class T, class U>
T* FastCastToWhole(U* node) {
  if constexpr (requires { static_cast<T*>(std::declval<U*>()); }) {
    return static_cast<T*>(node);  // a non-virtual base: a fixed step
  } else {
    return static_cast<T*>(dynamic_cast<std::conditional_t<std::is_const_v<U>, const void, void>*>(node));
  }
}

}  // namespace Detail

// FastCast<T>(p) answers what dynamic_cast<T*>(p) answers; T may be const.
template <class T, class U>
QUILLON_FORCE_INLINE inline T* FastCast(U* node) {
  static_assert(std::is_polymorphic_v<U>, "FastCast needs a polymorphic source");
  using Target = std::remove_cv_t<T>;
  using Source = std::remove_cv_t<U>;
  static_assert(!std::is_void_v<Target>, "use dynamic_cast<void*> for the most-derived object");
  if constexpr (std::is_base_of_v<Target, Source>) {
    return node;
  } else {
    if (!node) return nullptr;
    const std::type_info& info = typeid(*node);
    if constexpr (Detail::FastCastByExactType<Target, Source>) {
      // One class may in principle have two type_info objects; one that is
      // not this address goes on to the table, which knows either way.
      if (&info == &typeid(Target)) {
        T* answer = Detail::FastCastToWhole<T>(node);
#ifdef QUILLON_VERIFY_CASTS
        if (answer != dynamic_cast<T*>(node)) Detail::FastCastMismatch();
#endif
        return answer;
      }
    }
    using Slots = Detail::FastCastSlots;
    const uintptr_t type = reinterpret_cast<uintptr_t>(&info);
    const uint64_t key = static_cast<uint64_t>(type >> 3);
    const uint64_t v = Detail::g_fastCastSlots<Target, Source>.Slots[Slots::Index(type)].load(std::memory_order_relaxed);
    // The class's own slot is where it is nearly always found; an empty slot
    // never matches (no type_info lives below address 8).
    if ((v >> Slots::OffsetBits) == key) {
      const uint64_t enc = v & Slots::OffsetMask;
      char* from = reinterpret_cast<char*>(const_cast<Source*>(node));
      T* answer = enc != 0 ? reinterpret_cast<T*>(from + (static_cast<std::intptr_t>(enc) - Slots::Bias)) : nullptr;
#ifdef QUILLON_VERIFY_CASTS
      if (answer != dynamic_cast<T*>(node)) Detail::FastCastMismatch();
#endif
      return answer;
    }
    return Detail::FastCastSlow<T>(node, type);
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
