// PHPDoc conditional types and template-type lookups at a call site: what the
// call's arguments, bindings and PHP environment say about a condition.
#include <limits>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/PhpValueComparer.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "platform/Utf.h"
#include "syntax/AstNode.h"
#include "syntax/SyntaxFacts.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

namespace {

using Analysis::Helpers::ExpressionValue;
using Analysis::Helpers::PhpValueComparer;
using Analysis::Helpers::ValueRef;

// The server's own system, as PHP names it.
struct OperatingSystem {
  std::u16string_view Os;
  std::u16string_view Family;
};

// The system is chosen at compile time, so the answer describes the platform this program was
// built for. A platform outside the three branches gives nullopt, which leaves conditions on
// PHP_OS and PHP_OS_FAMILY undecided.
std::optional<OperatingSystem> CurrentOperatingSystem() {
#if defined(_WIN32)
  return OperatingSystem{u"WINNT", u"Windows"};
#elif defined(__APPLE__)
  return OperatingSystem{u"Darwin", u"Darwin"};
#elif defined(__linux__)
  return OperatingSystem{u"Linux", u"Linux"};
#else
  return std::nullopt;
#endif
}

// Takes the parameter name without its dollar sign and finds its position in the signature of the
// called function. Null when the call has no arguments or the function has no such parameter, so
// callers must test the result.
const Syntax::Ast::Expression* ArgumentFor(const FunctionCallContext& call, std::u16string_view parameter) {
  int32_t index = 0;
  if (!call.ArgumentsRef() || !call.Function()->TryGetParamByName(parameter, index)) return nullptr;
  return Syntax::SyntaxFacts::GetParamExpr(call.ArgumentsRef(), index, parameter);
}

// False means that the constant has a kind a condition cannot compare, not that it is null.
bool FromExpressionValue(const ValueRef& constant, TypeRefMaskParser::Value& value) {
  using Kind = Analysis::Helpers::ConstantValue::Kind;
  // An empty reference stands for PHP null here and counts as a successful conversion.
  if (!constant) {
    value = std::monostate{};
    return true;
  }
  switch (constant->GetKind()) {
    case Kind::Bool: value = constant->BoolValue(); return true;
    case Kind::Int32: value = static_cast<int32_t>(constant->IntValue()); return true;
    case Kind::String: value = constant->StringValue(); return true;
    default: return false;
  }
}

bool FromTableValue(const PHP::Nodes::ConstantValue& constant, TypeRefMaskParser::Value& value) {
  if (std::holds_alternative<std::monostate>(constant)) {
    value = std::monostate{};
    return true;
  }
  if (auto* b = std::get_if<bool>(&constant)) {
    value = *b;
    return true;
  }
  if (auto* i = std::get_if<int64_t>(&constant)) {
    // Integers beyond 32 bits are refused instead of narrowed: 3000000000 would otherwise wrap to
    // -1294967296 and decide a condition wrongly.
    if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(*i);
    return true;
  }
  if (auto* s = std::get_if<std::string>(&constant)) {
    // Table strings are UTF-8 while Value holds UTF-16, so they are converted before any
    // comparison.
    value = Platform::Utf8ToUtf16(*s);
    return true;
  }
  return false;
}

}  // namespace

const FunctionCallContext* TypeRefMaskParser::CallOf(const Data& data) {
  if (auto* call = FastCast<const FunctionCallContext>(data.Types)) return call;
  return FastCast<const FunctionCallContext>(data.CallSite);
}

bool TypeRefMaskParser::TryResolveIdentifier(TypeRefContext& context, const FunctionCallContext& call, std::u16string_view identifier,
                                             TypeRefMask& mask, const Syntax::Ast::Expression*& argument) {
  argument = nullptr;
  // A `$param` without a matching argument does not fail here but falls through to the identifier
  // test below.
  if (!identifier.empty() && identifier.front() == u'$' && call.ArgumentsRef()) {
    if (const Syntax::Ast::Expression* expression = ArgumentFor(call, identifier.substr(1))) {
      // The expression is handed back along with its mask because EvaluateIsCondition passes it on
      // to the assignability test. It stays null when a template binding supplies the mask.
      argument = expression;
      mask = expression->TypeMask();
      return true;
    }
  }
  if (Syntax::SyntaxFacts::IsValidIdentifier(identifier, false)) return call.TryBindTemplateType(Syntax::Name(identifier), context, mask);
  mask = 0;
  return false;
}

// The answer has three states: true when every type of the subject fits the operand, false when
// none does, nullopt when that cannot be told. A subject with two type slots of which one is
// assignable therefore stays undecided.
std::optional<bool> TypeRefMaskParser::EvaluateIsCondition(const Data& data, std::u16string_view identifier, TypeRefMask operand) {
  const FunctionCallContext* call = CallOf(data);
  if (!call) return std::nullopt;
  TypeRefContext& context = *data.MaskContext;
  TypeRefMask resolved;
  const Syntax::Ast::Expression* argument = nullptr;
  if (!TryResolveIdentifier(context, *call, identifier, resolved, argument) || (resolved.IsVoid() && !resolved.IsAnyType()))
    return std::nullopt;
  // A mixed subject may hold any value, so only a mixed operand is certain to match it.
  if (TypeRefContextExtensions::IsMixedOnly(context, resolved)) {
    if (TypeRefContextExtensions::IsMixedOnly(context, operand)) return true;
    return std::nullopt;
  }
  // Equal type slots settle the question without asking for assignability; bits outside
  // TypeSlotsMask play no part in the comparison.
  if ((resolved.Mask() & TypeRefMask::TypeSlotsMask) == (operand.Mask() & TypeRefMask::TypeSlotsMask)) return true;
  int32_t matched = 0, missed = 0;
  // Visits the set slots from the lowest up. With bits 0110, `bits & ~(bits - 1)` isolates 0010,
  // and `bits &= bits - 1` then leaves 0100 for the next round.
  for (uint64_t bits = resolved.Mask() & TypeRefMask::TypeSlotsMask; bits; bits &= bits - 1) {
    const TypeRefMask bit = TypeRefMask(bits & ~(bits - 1));
    if (TypeRefHelpers::IsAssignableFrom(context, operand, bit, argument, &call->Graph(), call->Bindings()))
      ++matched;
    else
      ++missed;
  }
  if (missed == 0) return true;
  if (matched == 0) return false;
  return std::nullopt;
}

bool TypeRefMaskParser::TryGetValue(const Data&, const FunctionCallContext& call, std::u16string_view identifier, Value& value) {
  if (!identifier.empty() && identifier.front() == u'$') {
    const Syntax::Ast::Expression* argument = ArgumentFor(call, identifier.substr(1));
    ValueRef constant;
    return argument && ExpressionValue::TryGetValue(argument, constant) && FromExpressionValue(constant, value);
  }
  // Class constants are not evaluated, so a condition on one stays undecided.
  if (identifier.find(u"::") != std::u16string_view::npos) return false;
  const auto& environment = call.CallEnvironment();
  // With a major version of 0, or an environment that is not PHP, these names are looked up in the
  // constant table like other globals. So are PHP_ names that no branch below handles.
  if (identifier.starts_with(u"PHP_") && environment.Version.Major != 0 && environment.IsPhp()) {
    const auto& version = environment.Version;
    if (identifier == u"PHP_MAJOR_VERSION") {
      value = version.Major;
      return true;
    }
    if (identifier == u"PHP_MINOR_VERSION") {
      value = version.Minor;
      return true;
    }
    if (identifier == u"PHP_VERSION_ID") {
      // Version 8.1.12 gives 80000 + 100 + 12 = 80112.
      value = version.Major * 10000 + version.Minor * 100 + version.Build;
      return true;
    }
    if (identifier == u"PHP_OS" || identifier == u"PHP_OS_FAMILY") {
      const auto system = CurrentOperatingSystem();
      if (!system) return false;
      value = std::u16string(identifier == u"PHP_OS" ? system->Os : system->Family);
      return true;
    }
  }
  auto constant = call.Tables()->GetConstant(Syntax::QualifiedName::Parse(identifier, false));
  PHP::Nodes::ConstantValue stored;
  return constant && constant->TryGetValue(stored) && FromTableValue(stored, value);
}

// Type tests go to EvaluateIsCondition; other conditions compare two values. The left side is read
// from the call, the right side must be a literal that TryParseValue accepts, and if either is
// unknown the result is nullopt rather than false.
std::optional<bool> TypeRefMaskParser::EvaluateConditionAtCall(const Data& data, const Condition& condition) {
  if (condition.IsInstanceOf()) return EvaluateIsCondition(data, condition.Subject, condition.Operand);
  const FunctionCallContext* call = CallOf(data);
  if (!call) return std::nullopt;
  Value left, right;
  if (!TryGetValue(data, *call, condition.Subject, left) || !TryParseValue(condition.Value, right)) return std::nullopt;
  const std::optional<int> comparison = PhpValueComparer::Compare(left, right);
  if (!comparison) return std::nullopt;
  return ResolveOperation(condition.Operator, *comparison);
}

// Binds the class of `type` to its type arguments, then walks the graph from that node until a
// bound node named `className` can supply the template. False when the walk ends without one.
bool TypeRefMaskParser::TryGetTemplateTypeOfBase(const FunctionCallContext& call, TypeRefContext& context, const ITypeRef& type,
                                                 const Syntax::QualifiedName& className, std::u16string_view name, TypeRefMask& mask) {
  ClassRefGraph& graph = call.Graph();
  const auto arguments = type.TypeArguments();
  ClassRefNode* node = graph.GetNode(type.QualifiedName())->Bind(graph, context, arguments);
  const Syntax::Name templateName(name);
  for (ClassRefGraph::BaseTypesEnumerator walk(node, graph.NextGeneration()); walk.Current(); walk.MoveNext()) {
    ClassRefNode* reached = walk.Current();
    if (!reached->IsBound() || !reached->Name().Equals(className)) continue;
    // A node that cannot bind the template does not end the search; the walk goes on to the
    // remaining nodes.
    if (reached->TryBindTemplateType(templateName, context, mask)) return true;
  }
  return false;
}

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
