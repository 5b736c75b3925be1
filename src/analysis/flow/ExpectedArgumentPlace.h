#pragma once
// Where an argument stands for the rules of expected argument values: its
// index (negative for any argument) and a kind the rules give it.
#include <cstdint>
#include <functional>

namespace Quillon::PHP::ControlFlow::Nodes {

struct ExpectedArgumentPlace {
  int32_t ArgumentIndex = 0;
  int32_t PlaceKind = 0;

  static constexpr ExpectedArgumentPlace Create(int32_t index, int32_t kind) { return {index, kind}; }
  // The index in the low and the kind in the high 32 bits.
  constexpr uint64_t Packed() const {
    return static_cast<uint32_t>(ArgumentIndex) | (static_cast<uint64_t>(static_cast<uint32_t>(PlaceKind)) << 32);
  }
  // A negative index matches every index of the same kind.
  constexpr bool operator==(const ExpectedArgumentPlace& other) const {
    return PlaceKind == other.PlaceKind &&
           (ArgumentIndex == other.ArgumentIndex || ArgumentIndex < 0 || other.ArgumentIndex < 0);
  }
  // Independent of the index, so that a place of any index finds the entries
  // of every index in a hash table.
  constexpr int32_t GetHashCode() const { return static_cast<int32_t>(static_cast<uint32_t>(PlaceKind) * 2u); }
  struct Hash {
    size_t operator()(const ExpectedArgumentPlace& p) const { return static_cast<uint32_t>(p.GetHashCode()); }
  };
};

}  // namespace Quillon::PHP::ControlFlow::Nodes
