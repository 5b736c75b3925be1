#pragma once
// The cache of a routine's own documented types, kept by the member array the
// routine lies in rather than by the node: most routines are never asked, so
// an array holds one word until the first of its routines is, and then one
// slot per routine.
#include <atomic>
#include <cstddef>

namespace Quillon::PHP::Nodes::Ast {

// Defined with the routine nodes.
struct RoutineDocTypes;

class RoutineDocSlots {
 public:
  RoutineDocSlots() = default;
  RoutineDocSlots(const RoutineDocSlots&) = delete;
  RoutineDocSlots& operator=(const RoutineDocSlots&) = delete;
  // Ends the cached types and the slots.
  ~RoutineDocSlots();

  // The slot of the routine at `index` of the array's `count`; the slots are
  // made on the first call and published with a compare-exchange.
  std::atomic<const RoutineDocTypes*>& At(size_t index, size_t count) const {
    if (Slots* slots = slots_.load(std::memory_order_acquire)) return slots->Items()[index];
    return Make(count)->Items()[index];
  }

 private:
  using Slot = std::atomic<const RoutineDocTypes*>;
  // The count, then one slot per routine of the array.
  struct Slots {
    size_t Count;
    Slot* Items() { return reinterpret_cast<Slot*>(this + 1); }
  };
  static_assert(sizeof(Slots) % alignof(Slot) == 0);
  Slots* Make(size_t count) const;
  mutable std::atomic<Slots*> slots_{nullptr};
};

// What a member array of nodes other than routines holds in its place.
struct NoRoutineDocSlots {};

}  // namespace Quillon::PHP::Nodes::Ast
