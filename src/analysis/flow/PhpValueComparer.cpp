/*
 * Orders two constant values in two layers: the overload over references turns each operand into a
 * variant, and the variant overload does the ordering. An empty result from the latter becomes an
 * exception in the former.
 */
#include "analysis/flow/PhpValueComparer.h"

#include <string>

#include "platform/Exceptions.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

std::optional<int> PhpValueComparer::Compare(const Value& x, const Value& y) {
  const bool xNull = std::holds_alternative<std::monostate>(x);
  const bool yNull = std::holds_alternative<std::monostate>(y);
  if (xNull || yNull) return xNull == yNull ? 0 : (xNull ? -1 : 1);
  // Past this check both hold the same alternative, so std::get on y matches what get_if found in
  // x.
  if (x.index() != y.index()) return std::nullopt;
  auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  if (auto* a = std::get_if<int32_t>(&x)) return sign(*a, std::get<int32_t>(y));
  if (auto* a = std::get_if<bool>(&x)) return sign(*a, std::get<bool>(y));
  const int c = std::get<std::u16string>(x).compare(std::get<std::u16string>(y));
  // compare may return any magnitude, so only its sign is kept.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

PhpValueComparer::Value ToComparable(const ValueRef& v) {
  if (!v) return std::monostate{};
  switch (v->GetKind()) {
    case ConstantValue::Kind::Bool: return v->BoolValue();
    case ConstantValue::Kind::Int32: return static_cast<int32_t>(v->IntValue());
    case ConstantValue::Kind::String: return v->StringValue();
    default: throw Platform::NotSupportedException("Values of this kind are not compared.");
  }
}

}  // namespace

int PhpValueComparer::Compare(const ValueRef& x, const ValueRef& y) {
  // Tested before conversion, so one object of an unsupported kind equals itself instead of
  // throwing.
  if (x.get() == y.get()) return 0;
  const auto order = Compare(ToComparable(x), ToComparable(y));
  if (!order) throw Platform::NotSupportedException("Values of different kinds are not compared.");
  return *order;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
