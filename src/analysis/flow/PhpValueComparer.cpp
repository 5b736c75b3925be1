#include "analysis/flow/PhpValueComparer.h"

#include <string>

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

std::optional<int> PhpValueComparer::Compare(const Value& x, const Value& y) {
  const bool xNull = std::holds_alternative<std::monostate>(x);
  const bool yNull = std::holds_alternative<std::monostate>(y);
  if (xNull || yNull) return xNull == yNull ? 0 : (xNull ? -1 : 1);
  if (x.index() != y.index()) return std::nullopt;
  auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  if (auto* a = std::get_if<int32_t>(&x)) return sign(*a, std::get<int32_t>(y));
  if (auto* a = std::get_if<bool>(&x)) return sign(*a, std::get<bool>(y));
  const int c = std::get<std::u16string>(x).compare(std::get<std::u16string>(y));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
