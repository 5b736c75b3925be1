#pragma once
// A stretch of text: start offset and length in UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Text {

struct Span {
  int32_t Start = 0;
  int32_t Length = 0;

  constexpr Span() = default;
  // Checking constructor: negative values are refused.
  Span(int32_t start, int32_t length) : Start(start), Length(length) {
    if ((start | length) < 0) [[unlikely]] Refuse(start < 0 ? "start" : "length");
  }
  // Forms a span from its two fields without checks (the invalid span of tracking, say).
  static constexpr Span Unchecked(int32_t start, int32_t length) {
    Span s;
    s.Start = start;
    s.Length = length;
    return s;
  }
  static constexpr Span Invalid() { return Unchecked(0, -1); }

  constexpr int32_t End() const { return Start + Length; }
  constexpr bool IsEmpty() const { return Length == 0; }
  constexpr bool IsValid() const { return Length >= 0; }

  static Span FromBounds(int32_t start, int32_t end) {
    if (start < 0) [[unlikely]] Refuse("start");
    if (end < start) [[unlikely]] Refuse("length");
    return Unchecked(start, end - start);
  }
  static Span Combine(Span first, Span second) { return FromBounds(first.Start, second.End()); }

  constexpr bool OverlapsWith(Span other) const {
    int32_t s = Start > other.Start ? Start : other.Start;
    int32_t e = End() < other.End() ? End() : other.End();
    return s < e;
  }
  constexpr bool IntersectsWith(Span other) const { return other.Start <= End() && other.End() >= Start; }
  // The sub-span `count` long that starts `offset` units after Start; it must lie inside this span.
  Span Slice(int32_t offset, int32_t count) const {
    if (offset < 0) throw Platform::ArgumentOutOfRangeException("offset");
    if (count < 0) throw Platform::ArgumentOutOfRangeException("count");
    if (offset > Length) throw Platform::ArgumentOutOfRangeException("offset");
    if (static_cast<int64_t>(offset) + count > Length) throw Platform::ArgumentOutOfRangeException("count");
    return Span(Start + offset, count);
  }

  constexpr bool operator==(const Span&) const = default;
  std::string ToString() const { return "[" + std::to_string(Start) + ".." + std::to_string(End()) + ")"; }

 private:
  // Out of line, so that the checks stay a compare and a branch where spans are made.
  [[noreturn, gnu::cold, gnu::noinline]] static void Refuse(const char* what) {
    throw Platform::ArgumentOutOfRangeException(what);
  }
};

}  // namespace Quillon::PHP::Text

template <>
struct std::hash<Quillon::PHP::Text::Span> {
  size_t operator()(const Quillon::PHP::Text::Span& s) const noexcept {
    return static_cast<size_t>(static_cast<uint32_t>(s.Start ^ s.Length));
  }
};
