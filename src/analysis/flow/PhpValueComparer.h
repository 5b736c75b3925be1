#pragma once
// The order of the values a PHPDoc condition compares: null first, 32-bit
// integers by value, strings by code unit, false before true.
#include <optional>

#include "analysis/types/TypeRefMaskParser.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

struct PhpValueComparer {
  using Value = TypeRef::Helpers::TypeRefMaskParser::Value;
  // Negative, 0 or positive; no answer for a pair of different kinds, which
  // PHP's loose comparison would order by rules a condition does not need.
  static std::optional<int> Compare(const Value& x, const Value& y);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
