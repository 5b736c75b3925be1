#include "analysis/flow/ExpressionValue.h"

#include <string_view>

#include "analysis/PathUtils.h"
#include "analysis/flow/AstUtils.h"
#include "analysis/flow/IRoutine.h"
#include "analysis/types/TypeRefContext.h"
#include "syntax/SourceUnit.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/Expressions.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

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
  const Syntax::Name* written = use.WrittenSimpleName();
  if (written == nullptr) return false;
  const Syntax::Name& n = *written;
  if (n.Equals(Syntax::QualifiedName::TrueName().Name())) value = ExpressionValue::Bool(true);
  else if (n.Equals(Syntax::QualifiedName::FalseName().Name())) value = ExpressionValue::Bool(false);
  else if (n.Equals(Syntax::QualifiedName::NullName().Name())) value = nullptr;
  else return false;
  return true;
}

// X::class, whichever factory made it.
bool IsClassNameConstant(Expression* e) {
  if (FastCast<PseudoClassConstUse>(e)) return true;
  auto* direct = FastCast<DirectClassConstUse>(e);
  return direct && Syntax::EqualsIgnoreCase(direct->ConstantName(), u"class");
}

}  // namespace

const ValueRef& ExpressionValue::Bool(bool value) {
  static const ValueRef yes = std::make_shared<const ConstantValue>(true);
  static const ValueRef no = std::make_shared<const ConstantValue>(false);
  return value ? yes : no;
}

namespace {

// The integers whose value objects are shared; any other makes a new one.
bool IsSharedInt(int64_t value) { return value == 0 || value == 1 || value == 7 || value == 8; }

}  // namespace

ValueRef ExpressionValue::Int(int64_t value) {
  if (IsSharedInt(value)) return SmallInt(static_cast<int32_t>(value));
  return std::make_shared<const ConstantValue>(value);
}

ValueRef ExpressionValue::Double(double value) { return std::make_shared<const ConstantValue>(value); }

ValueRef ExpressionValue::String(std::u16string value) {
  return std::make_shared<const ConstantValue>(std::move(value));
}

namespace {

bool IsLiteralOperation(Operations op) {
  return op == Operations::NullLiteral || op == Operations::BoolLiteral || op == Operations::IntLiteral ||
         op == Operations::LongIntLiteral || op == Operations::DoubleLiteral || op == Operations::StringLiteral ||
         op == Operations::BinaryStringLiteral;
}

// TryGetValue past its first test: a literal, a stored value or a constant
// that the syntax may tell. Kept out of line, so that the common answer
// (nothing known) costs the caller no more than that test.
[[gnu::noinline]] bool TryGetKnownValue(Expression& expression, Operations op, ValueRef& value) {
  Expression* e = &expression;
  if (auto* literal = IsLiteralOperation(op) ? FastCast<Literal>(e) : nullptr) {
    value = Visitors::LiteralValueVisitor::GetValue(*literal);
    if (ExpressionValue::IsUnknown(value)) {
      value = nullptr;
      return false;
    }
    return true;
  }
  // An empty bag is told by one acquire load of its word, which pairs with
  // the release store that publishes a first entry (a value stored by
  // another thread is seen whole or not at all), and the locked lookup is
  // left for a bag that holds something.
  if (!expression.Properties().IsEmpty()) {
    StoredValue stored;
    if (expression.TryGetProperty(stored)) {
      value = stored.Value;
      return true;
    }
  }
  if (op == Operations::PseudoConstUse) {
    auto* use = FastCast<PseudoConstUse>(e);
    if (!use || use->Type() != PseudoConstUse::Types::Dir) return false;
    std::optional<std::u16string> directory;
    if (!PseudoConstEvaluator::TryGetDirConst(AstUtils::GetContainingSourceUnit(e), directory) || !directory)
      return false;
    value = ExpressionValue::String(std::move(*directory));
    return true;
  }
  if (op == Operations::GlobalConstUse) {
    auto* use = FastCast<GlobalConstUse>(e);
    return use && TryGetReservedConstant(*use, value);
  }
  if (op == Operations::ClassConstUse && IsClassNameConstant(e)) {
    Syntax::Ast::TypeRef* target = static_cast<ClassConstUse*>(e)->TargetType();
    const Syntax::QualifiedName* name = nullptr;
    if (auto* c = FastCast<ClassTypeRef>(target)) name = &c->ClassName();
    else if (auto* t = FastCast<TranslatedTypeRef>(target)) name = &t->ClassName();
    if (!name) return false;
    value = ExpressionValue::String(name->ToString());
    return true;
  }
  return false;
}

}  // namespace

bool ExpressionValue::TryGetValue(const Expression* expression, ValueRef& value) {
  value = nullptr;
  if (!expression) return false;
  const Operations op = expression->Operation();
  // Most expressions are no literal, have no value stored and are none of
  // the constants whose value the syntax tells.
  if (!IsLiteralOperation(op) && expression->Properties().IsEmpty() && op != Operations::PseudoConstUse &&
      op != Operations::GlobalConstUse && op != Operations::ClassConstUse)
    return false;
  return TryGetKnownValue(*const_cast<Expression*>(expression), op, value);
}

ExpressionValue::Peeked ExpressionValue::PeekValue(const Expression* expression, ValueRef& value) {
  value = nullptr;
  if (expression) {
    // The literals whose value LiteralValueVisitor makes anew at each request.
    switch (expression->Operation()) {
      case Operations::StringLiteral:
        if (auto* simple = FastCast<const StringLiteral::Utf8SimpleStringLiteral>(expression))
          return simple->Value().size() <= Visitors::LiteralValueVisitor::LongestKeptString ? Peeked::Fresh : Peeked::Unknown;
        if (auto* plain = FastCast<const StringLiteral::Utf8StringLiteral>(expression))
          return plain->Value().size() <= Visitors::LiteralValueVisitor::LongestKeptString ? Peeked::Fresh : Peeked::Unknown;
        break;
      case Operations::DoubleLiteral:
        if (FastCast<const DoubleLiteral>(expression)) return Peeked::Fresh;
        break;
      case Operations::LongIntLiteral:
        if (auto* integer = FastCast<const LongIntLiteral>(expression))
          if (!IsSharedInt(integer->Value())) return Peeked::Fresh;
        break;
      default: break;
    }
  }
  return TryGetValue(expression, value) ? Peeked::Known : Peeked::Unknown;
}

ValueRef ExpressionValue::GetValue(const Expression* expression) {
  ValueRef value;
  return TryGetValue(expression, value) ? value : Unknown();
}

bool ExpressionValue::IsNullValue(const Expression* expression) {
  ValueRef value;
  return TryGetValue(expression, value) && value == nullptr;
}

namespace {

// SetValue of a known value: out of line, so that the common store (of the
// unknown value, into an empty bag) costs its caller only its tests.
[[gnu::noinline]] void StoreKnownValue(Expression& expression, ValueRef value) {
  if (FastCast<Literal>(&expression)) return;
  expression.SetProperty(StoredValue{std::move(value)});
}

}  // namespace

void ExpressionValue::SetValue(Expression* expression, ValueRef value) {
  if (!expression) return;
  // Most stores are of the unknown value. A literal is never given a value,
  // so removing one from it changes nothing and needs no test for a literal.
  if (IsUnknown(value)) {
    RemoveValue(expression);
    return;
  }
  StoreKnownValue(*expression, std::move(value));
}

void ExpressionValue::RemoveValue(Expression* expression) {
  // Most bags are empty: told by one load, as TryGetValue tells it.
  if (expression && !expression->Properties().IsEmpty()) expression->RemoveProperty<StoredValue>();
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

// ---- pseudo-constants ----

namespace {

bool IsTraitDecl(const TypeDecl* type) { return type && (static_cast<uint16_t>(type->Modifiers()) & 0x100) != 0; }

// The empty text outside a namespace and in an unnamed one.
std::u16string NamespaceOf(const LangElement* use) {
  auto* ns = AstExtensions::LookupContainingElement<NamespaceDecl>(use);
  if (!ns) return {};
  // A namespace's name is all namespace parts; its last name part is empty.
  const Syntax::QualifiedName& name = ns->QualifiedName().QualifiedName;
  std::u16string text;
  for (const Syntax::Name& part : name.Namespaces()) {
    if (!text.empty()) text += u'\\';
    text += part.Value();
  }
  if (!name.Name().Value().empty()) {
    if (!text.empty()) text += u'\\';
    text += name.Name().Value();
  }
  return text;
}

}  // namespace

bool PseudoConstEvaluator::TryGetDirConst(const Syntax::SourceUnit* unit, std::optional<std::u16string>& directory) {
  directory.reset();
  if (!unit) return false;
  const std::u16string path = PathUtils::TrimFileScheme(unit->FilePath());
  const std::u16string_view dir = PathUtils::GetDirectoryName(path);
  if (!dir.empty()) directory = std::u16string(dir);
  return true;
}

bool PseudoConstEvaluator::HandlePseudoConstUse(PseudoConstUse& use, TypeRef::TypeRefContext& ctx,
                                                const IRoutine& routine) {
  using Types = PseudoConstUse::Types;
  const Types kind = use.Type();
  if (static_cast<int32_t>(kind) < 0 || static_cast<int32_t>(kind) > static_cast<int32_t>(Types::Dir)) return false;
  use.SetTypeMask((kind == Types::Line ? ctx.GetIntTypeMask() : ctx.GetStringTypeMask()).Mask());
  LangElement* element = routine.Element();
  TypeDecl* type = routine.TypeCtx();
  const bool isMethod = FastCast<MethodDecl>(element) != nullptr;
  const bool isFunction = FastCast<FunctionDecl>(element) != nullptr;
  const bool isClosure = FastCast<LambdaFunctionExpr>(element) != nullptr;
  auto store = [&](std::u16string text) { ExpressionValue::SetValue(&use, ExpressionValue::String(std::move(text))); };
  switch (kind) {
    case Types::Line:
    case Types::Dir:
      return true;
    case Types::File:
      if (Syntax::SourceUnit* unit = routine.SourceUnit()) store(PathUtils::TrimFileScheme(unit->FilePath()));
      return true;
    case Types::Namespace:
      store(NamespaceOf(&use));
      return true;
    case Types::Function:
      if (isFunction || isMethod) store(routine.Name().QualifiedName.ToString());
      return isFunction || isMethod || isClosure;
    case Types::Method:
      if (isMethod && type) store(type->QualifiedName().ToString() + u"::" + routine.Name().QualifiedName.ToString());
      else if (isFunction) store(routine.Name().QualifiedName.ToString());
      return (isMethod && type) || isFunction || isClosure;
    case Types::Property: {
      auto* hook = FastCast<PropertyHookDecl>(element);
      Syntax::VariableNameRef name;
      Syntax::Ast::TypeRef* hint = nullptr;
      if (!hook || !Syntax::SyntaxFacts::TryGetPropertyDesc(hook, name, hint)) return false;
      store(std::u16string(name.Name().Value()));
      return true;
    }
    case Types::Class:
      if (!type) return false;
      if (!IsTraitDecl(type)) store(type->QualifiedName().ToString());  // a trait's class is its user's
      return true;
    case Types::Trait:
      if (!IsTraitDecl(type)) return false;
      store(type->QualifiedName().ToString());
      return true;
  }
  return false;
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;
using Helpers::ExpressionValue;
using Helpers::ValueRef;

namespace {

class LiteralReader final : public Syntax::TreeVisitor {
 public:
  ValueRef Value;

  void VisitLongIntLiteral(LongIntLiteral& x) override { Value = ExpressionValue::Int(x.Value()); }
  void VisitDoubleLiteral(DoubleLiteral& x) override { Value = ExpressionValue::Double(x.Value()); }
  void VisitStringLiteral(StringLiteral& x) override {
    // Most literals hold their text in the tree: a long one is told without a copy.
    std::u16string_view view;
    if (auto* simple = FastCast<StringLiteral::Utf8SimpleStringLiteral>(&x)) view = simple->Value();
    else if (auto* plain = FastCast<StringLiteral::Utf8StringLiteral>(&x)) view = plain->Value();
    else return Keep(x.ToString());
    if (view.size() <= LiteralValueVisitor::LongestKeptString) Value = ExpressionValue::String(std::u16string(view));
  }
  void VisitBinaryStringLiteral(BinaryStringLiteral& x) override {
    const auto& bytes = x.Value();
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Keep(Platform::Utf8ToUtf16(raw));
  }
  void VisitBoolLiteral(BoolLiteral& x) override { Value = ExpressionValue::Bool(x.Value()); }
  void VisitNullLiteral(NullLiteral&) override { Value = nullptr; }

 private:
  void Keep(std::u16string text) {
    if (text.size() <= LiteralValueVisitor::LongestKeptString) Value = ExpressionValue::String(std::move(text));
  }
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
