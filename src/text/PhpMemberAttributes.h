#pragma once
// Modifier flags of declarations (visibility, static, abstract, final, readonly,
// set-visibility) and the type-kind bits of type declarations.
#include <cstdint>

namespace Quillon::PHP::Syntax {

enum class PhpMemberAttributes : uint16_t {
  None = 0,
  Public = 0,
  Private = 1,
  Protected = 2,
  ReadOnly = 4,
  Static = 8,
  Abstract = 0x20,
  Final = 0x40,
  Interface = 0x80,
  Trait = 0x100,
  Enum = 0x400,
  PublicSet = 0x1000,
  PrivateSet = 0x2000,
  ProtectedSet = 0x4000,
};

constexpr PhpMemberAttributes operator|(PhpMemberAttributes a, PhpMemberAttributes b) {
  return static_cast<PhpMemberAttributes>(static_cast<uint16_t>(a) | static_cast<uint16_t>(b));
}

}  // namespace Quillon::PHP::Syntax
