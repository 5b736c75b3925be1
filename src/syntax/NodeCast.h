#pragma once
// A dynamic_cast for the hot paths of tree building, where every operand of
// every node is checked against the class it must have. The answer depends on
// the node's most-derived class only: no node class has virtual bases, and a
// source class occurs once in every node class, so the step from the source
// pointer to the target is one fixed offset per most-derived class. Each
// thread remembers the offsets it has found in a small table per (source,
// target) pair, refusals included; a class not in the table takes the
// ordinary dynamic_cast once.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace Quillon::PHP::Syntax::Ast {

// The classes asked for most (expressions, statements) answer through a
// virtual function of the element class instead; specialized beside them.
template <class T>
struct DirectNodeCast {
  static constexpr bool Enabled = false;
  using From = void;  // no class derives from it
  static T* Cast(void*) { return nullptr; }
};

template <class T, class U>
T* NodeCast(U* node) {
  static_assert(std::is_polymorphic_v<U>);
  if (!node) return nullptr;
  using Target = std::remove_cv_t<T>;
  using Source = std::remove_cv_t<U>;
  if constexpr (std::is_base_of_v<Target, Source>) {
    return node;
  } else if constexpr (DirectNodeCast<Target>::Enabled &&
                       std::is_base_of_v<typename DirectNodeCast<Target>::From, Source>) {
    return DirectNodeCast<Target>::Cast(const_cast<Source*>(node));
  } else {
    struct Entry {
      const std::type_info* Type = nullptr;
      std::ptrdiff_t Offset = 0;
      bool Found = false;
    };
    constexpr size_t Slots = 64;
    thread_local Entry table[Slots];
    const std::type_info* type = &typeid(*node);
    Entry& e = table[((reinterpret_cast<uintptr_t>(type) >> 4) ^ (reinterpret_cast<uintptr_t>(type) >> 10)) % Slots];
    char* from = reinterpret_cast<char*>(const_cast<Source*>(node));
    if (e.Type == type) return e.Found ? reinterpret_cast<T*>(from + e.Offset) : nullptr;
    T* cast = dynamic_cast<T*>(node);
    e.Type = type;
    e.Found = cast != nullptr;
    e.Offset = cast ? reinterpret_cast<char*>(const_cast<Target*>(cast)) - from : 0;
    return cast;
  }
}

}  // namespace Quillon::PHP::Syntax::Ast
