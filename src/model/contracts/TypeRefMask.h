#pragma once
// A set of types inside one type context: bit i (0..61) stands for entry i of
// the TypeRefContext that made the mask, so a mask means nothing on its own
// and crosses into another context only through that context's copying.
//
//   bits 0..61  type slots of the owning context
//   bit 62      IncludesSubclasses: the object types stand for their subclasses too
//   bit 63      IsHint: the type comes from documentation, not from a declaration
//
// All 64 bits set is mixed (any type); no slot bit, whatever the flags, is
// void. A full context answers mixed instead of a slot bit, so running out of
// slots degrades a type instead of failing.
//
// The value wraps a plain uint64_t and converts from one implicitly, so that
// the syntax tree's Expression::TypeMask() (a plain uint64_t, because the
// syntax layer sits below the model) and masks pass into each other freely.
#include <cstdint>
#include <functional>
#include <string>

namespace Quillon::PHP::Nodes::TypeRef {

class TypeRefMask {
 public:
  static constexpr uint64_t TypeSlotsMask = 0x3FFFFFFFFFFFFFFFull;
  static constexpr uint64_t IncludesSubclassesFlag = 0x4000000000000000ull;
  static constexpr uint64_t IsHintFlag = 0x8000000000000000ull;
  static constexpr uint64_t AnyTypeValue = ~0ull;

  constexpr TypeRefMask() = default;
  constexpr TypeRefMask(uint64_t mask) : mask_(mask) {}  // NOLINT: masks and raw words mix freely

  // Mixed: every bit set.
  static constexpr TypeRefMask AnyType() { return TypeRefMask(AnyTypeValue); }
  static constexpr TypeRefMask VoidType() { return TypeRefMask(0); }

  constexpr uint64_t Mask() const { return mask_; }
  constexpr bool IsHint() const { return (mask_ & IsHintFlag) != 0; }
  constexpr bool IncludesSubclasses() const { return (mask_ & IncludesSubclassesFlag) != 0; }
  constexpr bool IsAnyType() const { return mask_ == AnyTypeValue; }
  constexpr bool IsVoid() const { return (mask_ & TypeSlotsMask) == 0; }
  // Exactly one slot bit (so neither void nor mixed).
  constexpr bool IsSingleType() const {
    uint64_t slots = mask_ & TypeSlotsMask;
    return slots != 0 && (slots & (slots - 1)) == 0;
  }
  // 0 for void, the largest 32-bit integer for mixed, else the slot bits set.
  constexpr int32_t Count() const {
    if (mask_ == AnyTypeValue) return 2147483647;
    return static_cast<int32_t>(__builtin_popcountll(mask_ & TypeSlotsMask));
  }

  constexpr TypeRefMask WithIsHint(bool value) const {
    return TypeRefMask(value ? (mask_ | IsHintFlag) : (mask_ & ~IsHintFlag));
  }
  constexpr TypeRefMask WithIncludesSubclasses(bool value) const {
    return TypeRefMask(value ? (mask_ | IncludesSubclassesFlag) : (mask_ & ~IncludesSubclassesFlag));
  }

  // "mixed" for -1; else the set slot numbers in ascending order joined by ","
  // (or "void"), then " (hint)" when bit 63 is set.
  std::u16string ToString() const;
  std::string ToUtf8String() const;

  constexpr int32_t GetHashCode() const { return static_cast<int32_t>(static_cast<uint32_t>(mask_) ^ static_cast<uint32_t>(mask_ >> 32)); }

  constexpr bool operator==(const TypeRefMask& other) const = default;
  constexpr bool operator==(uint64_t other) const { return mask_ == other; }

  // Union, flag bits included.
  friend constexpr TypeRefMask operator|(TypeRefMask a, TypeRefMask b) { return TypeRefMask(a.mask_ | b.mask_); }
  friend constexpr TypeRefMask operator&(TypeRefMask a, TypeRefMask b) { return TypeRefMask(a.mask_ & b.mask_); }
  friend constexpr TypeRefMask operator~(TypeRefMask a) { return TypeRefMask(~a.mask_); }
  constexpr TypeRefMask& operator|=(TypeRefMask other) {
    mask_ |= other.mask_;
    return *this;
  }
  constexpr TypeRefMask& operator&=(TypeRefMask other) {
    mask_ &= other.mask_;
    return *this;
  }
  // The folding function for sequences of masks.
  static constexpr TypeRefMask Union(TypeRefMask a, TypeRefMask b) { return a | b; }

  static constexpr std::u16string_view VoidTypeName = u"void";
  static constexpr std::u16string_view ObjectTypeName = u"object";

 private:
  uint64_t mask_ = 0;
};

}  // namespace Quillon::PHP::Nodes::TypeRef

template <>
struct std::hash<Quillon::PHP::Nodes::TypeRef::TypeRefMask> {
  size_t operator()(const Quillon::PHP::Nodes::TypeRef::TypeRefMask& m) const noexcept {
    return static_cast<uint32_t>(m.GetHashCode());
  }
};
