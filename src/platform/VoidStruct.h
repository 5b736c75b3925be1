#pragma once
// An empty value type: the "no data" argument of templates that carry a value
// beside something else (a token, say).

namespace Quillon::PHP::Utilities {

struct VoidStruct {
  constexpr bool operator==(const VoidStruct&) const = default;
};

}  // namespace Quillon::PHP::Utilities
