#pragma once
// The order of the values a PHPDoc condition compares: null first, 32-bit
// integers by value, strings by code unit, false before true.
#include <optional>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/TypeRefMaskParser.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

struct PhpValueComparer {
  using Value = TypeRef::Helpers::TypeRefMaskParser::Value;
  // Negative, 0 or positive; no answer for a pair of different kinds, which
  // PHP's loose comparison would order by rules a condition does not need.
  static std::optional<int> Compare(const Value& x, const Value& y);
  // The same order over constant values: 0 for one object, null first; any
  // other pair of kinds (64-bit integers, doubles, mixed kinds) is a
  // not-supported error, which a condition's caller takes as undecided.
  static int Compare(const ValueRef& x, const ValueRef& y);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
