#pragma once
// What routines cache after they are made, kept by the member array the
// routine lies in rather than by the node: each routine's own documented types
// and its flags word. Most routines are never asked, so an array holds one
// word until the first of its routines is, and then one slot of each kind per
// routine; a node without the word of its own is one word smaller, and an
// array holds many.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Quillon::PHP::Nodes::Ast {

// Defined with the routine nodes.
struct RoutineDocTypes;

class RoutineSlots {
 public:
  using DocTypesSlot = std::atomic<const RoutineDocTypes*>;
  using FlagsSlot = std::atomic<uint64_t>;

  RoutineSlots() = default;
  RoutineSlots(const RoutineSlots&) = delete;
  RoutineSlots& operator=(const RoutineSlots&) = delete;
  // Ends the cached types and the slots.
  ~RoutineSlots();

  // The slots of the routine at `index` of the array's `count`; the slots
  // are made on the first call and published with a compare-exchange.
  DocTypesSlot& DocTypesAt(size_t index, size_t count) const { return Ensure(count)->DocTypes()[index]; }
  FlagsSlot& FlagsAt(size_t index, size_t count) const { return Ensure(count)->Flags()[index]; }
  // The flags word of the routine at `index` without making the slots: 0
  // until they are made.
  uint64_t LoadFlags(size_t index) const {
    Slots* slots = slots_.load(std::memory_order_acquire);
    return slots ? slots->Flags()[index].load(std::memory_order_relaxed) : 0;
  }

 private:
  // The count, then one doc-types slot per routine, then one flags word per
  // routine.
  struct Slots {
    size_t Count;
    DocTypesSlot* DocTypes() { return reinterpret_cast<DocTypesSlot*>(this + 1); }
    FlagsSlot* Flags() { return reinterpret_cast<FlagsSlot*>(DocTypes() + Count); }
  };
  static_assert(sizeof(Slots) % alignof(DocTypesSlot) == 0 && alignof(DocTypesSlot) % alignof(FlagsSlot) == 0);
  Slots* Ensure(size_t count) const {
    if (Slots* slots = slots_.load(std::memory_order_acquire)) return slots;
    return Make(count);
  }
  Slots* Make(size_t count) const;
  mutable std::atomic<Slots*> slots_{nullptr};
};

// What a member array of nodes other than routines holds in its place.
struct NoRoutineSlots {};

// A routine's place among the slots of the array that holds it: null slots
// for a node no published array holds (none is handed out so), whose caches
// are then read anew at every ask.
struct RoutineSlotsRef {
  const RoutineSlots* Slots = nullptr;
  size_t Index = 0;
  size_t Count = 0;
};

}  // namespace Quillon::PHP::Nodes::Ast
