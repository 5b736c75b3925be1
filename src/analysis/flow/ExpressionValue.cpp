#include "analysis/flow/ExpressionValue.h"

#include <string_view>

#include "platform/Utf.h"
#include "syntax/Expressions.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;

namespace {

// The bag entry of a stored value; boxed, so that a stored null is an entry too.
struct StoredValue {
  ValueRef Value;
};

const ValueRef& SmallInt(int32_t v) {
  static const ValueRef zero = std::make_shared<const ConstantValue>(int32_t{0});
  static const ValueRef one = std::make_shared<const ConstantValue>(int32_t{1});
  static const ValueRef seven = std::make_shared<const ConstantValue>(int32_t{7});
  static const ValueRef eight = std::make_shared<const ConstantValue>(int32_t{8});
  switch (v) {
    case 0: return zero;
    case 1: return one;
    case 7: return seven;
    default: return eight;
  }
}

// true, false and null are never looked up as constants by PHP, whatever the
// namespace: their value is known from the name alone.
bool TryGetReservedConstant(const GlobalConstUse& use, ValueRef& value) {
  const Syntax::QualifiedName& name = use.FullName().WrittenName;
  if (!name.Namespaces().empty()) return false;
  const Syntax::Name& n = name.Name();
  if (n.Equals(Syntax::QualifiedName::TrueName().Name())) value = ExpressionValue::Bool(true);
  else if (n.Equals(Syntax::QualifiedName::FalseName().Name())) value = ExpressionValue::Bool(false);
  else if (n.Equals(Syntax::QualifiedName::NullName().Name())) value = nullptr;
  else return false;
  return true;
}

// X::class, whichever factory made it.
bool IsClassNameConstant(Expression* e) {
  if (dynamic_cast<PseudoClassConstUse*>(e)) return true;
  auto* direct = dynamic_cast<DirectClassConstUse*>(e);
  return direct && Syntax::EqualsIgnoreCase(direct->ConstantName(), u"class");
}

}  // namespace

const ValueRef& ExpressionValue::Unknown() {
  static const ValueRef unknown = std::make_shared<const ConstantValue>(ConstantValue::UnknownValueClass{});
  return unknown;
}

const ValueRef& ExpressionValue::Bool(bool value) {
  static const ValueRef yes = std::make_shared<const ConstantValue>(true);
  static const ValueRef no = std::make_shared<const ConstantValue>(false);
  return value ? yes : no;
}

ValueRef ExpressionValue::Int(int64_t value) {
  if (value == 0 || value == 1 || value == 7 || value == 8) return SmallInt(static_cast<int32_t>(value));
  return std::make_shared<const ConstantValue>(value);
}

ValueRef ExpressionValue::Double(double value) { return std::make_shared<const ConstantValue>(value); }

ValueRef ExpressionValue::String(std::u16string value) {
  return std::make_shared<const ConstantValue>(std::move(value));
}

bool ExpressionValue::TryGetValue(const Expression* expression, ValueRef& value) {
  value = nullptr;
  if (!expression) return false;
  auto* e = const_cast<Expression*>(expression);
  if (auto* literal = dynamic_cast<Literal*>(e)) {
    value = Visitors::LiteralValueVisitor::GetValue(*literal);
    if (IsUnknown(value)) {
      value = nullptr;
      return false;
    }
    return true;
  }
  StoredValue stored;
  if (e->TryGetProperty(stored)) {
    value = stored.Value;
    return true;
  }
  if (auto* use = dynamic_cast<GlobalConstUse*>(e)) return TryGetReservedConstant(*use, value);
  if (IsClassNameConstant(e)) {
    TypeRef* target = static_cast<ClassConstUse*>(e)->TargetType();
    const Syntax::QualifiedName* name = nullptr;
    if (auto* c = dynamic_cast<ClassTypeRef*>(target)) name = &c->ClassName();
    else if (auto* t = dynamic_cast<TranslatedTypeRef*>(target)) name = &t->ClassName();
    if (!name) return false;
    value = String(name->ToString());
    return true;
  }
  return false;
}

ValueRef ExpressionValue::GetValue(const Expression* expression) {
  ValueRef value;
  return TryGetValue(expression, value) ? value : Unknown();
}

bool ExpressionValue::IsNullValue(const Expression* expression) {
  ValueRef value;
  return TryGetValue(expression, value) && value == nullptr;
}

void ExpressionValue::SetValue(Expression* expression, ValueRef value) {
  if (!expression || dynamic_cast<Literal*>(expression)) return;
  if (IsUnknown(value)) {
    RemoveValue(expression);
    return;
  }
  expression->SetProperty(StoredValue{std::move(value)});
}

void ExpressionValue::RemoveValue(Expression* expression) {
  if (expression) expression->RemoveProperty<StoredValue>();
}

std::optional<bool> ExpressionValue::ObjectToBool(const ValueRef& value) {
  if (!value) return false;
  switch (value->GetKind()) {
    case ConstantValue::Kind::Bool: return value->BoolValue();
    case ConstantValue::Kind::Int32:
    case ConstantValue::Kind::Int64: return value->IntValue() != 0;
    case ConstantValue::Kind::Double: return !(value->DoubleValue() == 0.0);  // NaN is true, -0.0 false
    case ConstantValue::Kind::String: return StringToBoolean(&value->StringValue());
    case ConstantValue::Kind::Unknown: break;
  }
  return std::nullopt;
}

bool ExpressionValue::StringToBoolean(const std::u16string* text) {
  if (!text || text->empty()) return false;
  return !(text->size() == 1 && (*text)[0] == u'0');
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Helpers::ExpressionValue;
using Helpers::ValueRef;

namespace {

constexpr size_t LongestKeptString = 256;

class LiteralReader final : public Syntax::TreeVisitor {
 public:
  ValueRef Value;

  void VisitLongIntLiteral(LongIntLiteral& x) override { Value = ExpressionValue::Int(x.Value()); }
  void VisitDoubleLiteral(DoubleLiteral& x) override { Value = ExpressionValue::Double(x.Value()); }
  void VisitStringLiteral(StringLiteral& x) override {
    std::u16string text = x.ToString();
    if (text.size() <= LongestKeptString) Value = ExpressionValue::String(std::move(text));
  }
  void VisitBinaryStringLiteral(BinaryStringLiteral& x) override {
    const auto& bytes = x.Value();
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::u16string text = Platform::Utf8ToUtf16(raw);
    if (text.size() <= LongestKeptString) Value = ExpressionValue::String(std::move(text));
  }
  void VisitBoolLiteral(BoolLiteral& x) override { Value = ExpressionValue::Bool(x.Value()); }
  void VisitNullLiteral(NullLiteral&) override { Value = nullptr; }
};

}  // namespace

ValueRef LiteralValueVisitor::GetValue(Literal& literal) {
  thread_local LiteralReader reader;
  reader.Value = ExpressionValue::Unknown();
  literal.VisitMe(reader);
  ValueRef value = std::move(reader.Value);
  reader.Value = nullptr;
  return value;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
