#pragma once
// Where a node is, as zero-based line and character (UTF-16 units), the way
// the protocol counts. A position never set is -1, -1.
#include <cstdint>

#include "platform/Exceptions.h"

namespace Quillon::PHP::Nodes {

struct LinePosition {
  int32_t Line = -1;
  int32_t Character = -1;
  constexpr LinePosition() = default;
  constexpr LinePosition(int32_t line, int32_t character) : Line(line), Character(character) {}
  constexpr bool operator==(const LinePosition&) const = default;
};

struct PositionRange {
  LinePosition Start;
  LinePosition End;

  constexpr PositionRange() = default;
  constexpr PositionRange(LinePosition start, LinePosition end) : Start(start), End(end) {}
  // A stretch on one line: End is `length` characters after `start`.
  PositionRange(LinePosition start, int32_t length) : Start(start), End(start.Line, start.Character + length) {
    if (length < 0) throw Platform::ArgumentOutOfRangeException("length");
  }
  static constexpr PositionRange Invalid() { return PositionRange(LinePosition(-1, -1), LinePosition(-1, -1)); }
  constexpr bool operator==(const PositionRange&) const = default;
};

}  // namespace Quillon::PHP::Nodes
