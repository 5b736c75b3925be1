#pragma once
// Constant values of expressions: what the syntax makes known (literals, the
// constants true, false and null, X::class), values that the analysis stores
// on an expression, and PHP's truthiness of a value.
//
// A value is an immutable object behind a shared pointer; the null pointer is
// the PHP value null and `Unknown` is one shared object that stands for "not
// known". Which object a value is matters to its users (two values count as
// equal only when they are the same object), so booleans and the small integers
// 0, 1, 7 and 8 are shared objects.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "syntax/AstNode.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class Literal;
class PseudoConstUse;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::ControlFlow {
class IRoutine;
namespace TypeRef {
class TypeRefContext;
}
}  // namespace Quillon::PHP::ControlFlow

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

class ConstantValue final {
 public:
  enum class Kind : uint8_t { Bool, Int32, Int64, Double, String, Unknown };
  struct UnknownValueClass {};

  explicit ConstantValue(bool value) : kind_(Kind::Bool), integer_(value ? 1 : 0) {}
  explicit ConstantValue(int32_t value) : kind_(Kind::Int32), integer_(value) {}
  explicit ConstantValue(int64_t value) : kind_(Kind::Int64), integer_(value) {}
  explicit ConstantValue(double value) : kind_(Kind::Double), double_(value) {}
  explicit ConstantValue(std::u16string value) : kind_(Kind::String), text_(std::move(value)) {}
  explicit ConstantValue(UnknownValueClass) : kind_(Kind::Unknown) {}

  Kind GetKind() const { return kind_; }
  bool BoolValue() const { return integer_ != 0; }
  // The value of either integer kind.
  int64_t IntValue() const { return integer_; }
  double DoubleValue() const { return double_; }
  const std::u16string& StringValue() const { return text_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  double double_ = 0;
  std::u16string text_;
};

using ValueRef = std::shared_ptr<const ConstantValue>;

class ExpressionValue {
 public:
  // The shared "not known" object. Inline, since the analysis asks for it at
  // nearly every expression: one guard test, no call.
  static const ValueRef& Unknown() {
    static const ValueRef unknown = std::make_shared<const ConstantValue>(ConstantValue::UnknownValueClass{});
    return unknown;
  }
  static bool IsUnknown(const ValueRef& value) { return value.get() == Unknown().get(); }
  // The shared booleans and the value objects of the other kinds.
  static const ValueRef& Bool(bool value);
  static ValueRef Int(int64_t value);  // the shared 32-bit objects for 0, 1, 7 and 8
  static ValueRef Double(double value);
  static ValueRef String(std::u16string value);

  // The known value of the expression (null included); false and none when unknown.
  static bool TryGetValue(const Syntax::Ast::Expression* expression, ValueRef& value);
  static ValueRef GetValue(const Syntax::Ast::Expression* expression);
  // What TryGetValue tells, without making a value that would be a new
  // object (a string, float or larger integer literal): Fresh says such a
  // value is known and leaves `value` null. A new object is the same object
  // as no other value, which is all that a comparison of two values asks.
  enum class Peeked : uint8_t { Unknown, Known, Fresh };
  static Peeked PeekValue(const Syntax::Ast::Expression* expression, ValueRef& value);
  static bool IsNullValue(const Syntax::Ast::Expression* expression);
  // Stores a value on a non-literal expression; Unknown removes it.
  static void SetValue(Syntax::Ast::Expression* expression, ValueRef value);
  static void RemoveValue(Syntax::Ast::Expression* expression);

  // PHP's conversion to bool; no value when it cannot be told.
  static std::optional<bool> ObjectToBool(const ValueRef& value);
  static bool StringToBoolean(const std::u16string* text);
};

// __LINE__ ... __DIR__: each records its type on the use and, when the routine
// tells it, its value; the answer says whether the constant means anything
// where it is written (a misplaced one is reported by the caller).
class PseudoConstEvaluator {
 public:
  static bool HandlePseudoConstUse(Syntax::Ast::PseudoConstUse& use, TypeRef::TypeRefContext& ctx,
                                   const IRoutine& routine);
  // The directory of the unit's path, file scheme removed; false without a unit.
  static bool TryGetDirConst(const Syntax::SourceUnit* unit, std::optional<std::u16string>& directory);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

// The values of literal nodes.
class LiteralValueVisitor {
 public:
  // The longest string literal whose value is known.
  static constexpr size_t LongestKeptString = 256;
  // Unknown for a string over 256 characters and for bytes that are no text.
  static Helpers::ValueRef GetValue(Syntax::Ast::Literal& literal);
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
