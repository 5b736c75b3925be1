#include "analysis/flow/BinaryExEvaluator.h"

#include "analysis/flow/AstUtils.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "syntax/Expressions.h"
#include "syntax/SyntaxFacts.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Analysis::Helpers {

using namespace Syntax::Ast;
using Visitors::ConditionBranch;

namespace {

std::optional<bool> Truth(const ValueRef& value) {
  if (ExpressionValue::IsUnknown(value)) return std::nullopt;
  return ExpressionValue::ObjectToBool(value);
}

bool IsString(const ValueRef& v) { return v && v->GetKind() == ConstantValue::Kind::String; }

// A single concrete type whose kind the mask tells for sure: not a hint (a
// PHPDoc type may lie), not a template parameter, not mixed or callable.
const TypeRef::ITypeRef* ConcreteSingleType(const TypeRefContext& ctx, TypeRefMask mask) {
  if (!mask.IsSingleType() || mask.IsHint()) return nullptr;
  if ((mask & (ctx.IsTypeArgumentMask() | ctx.IsMixedMask() | ctx.IsLambdaMask())).Mask() != 0) return nullptr;
  const int32_t index = __builtin_ctzll(mask.Mask() & TypeRefMask::TypeSlotsMask);
  if (index >= ctx.Count()) return nullptr;
  const TypeRef::ITypeRef* entry = ctx.Entry(index).get();
  if (!entry || entry->TypeCode() == PHP::Nodes::TypeRef::TypeRefTypeCode::Callable) return nullptr;
  return entry;
}

}  // namespace

std::optional<bool> BinaryExEvaluator::EvaluateAnd(const ValueRef& left, const ValueRef& right) {
  const std::optional<bool> l = Truth(left), r = Truth(right);
  if (l.has_value()) return *l ? r : std::optional<bool>(false);
  if (r.has_value() && !*r) return false;
  return std::nullopt;
}

std::optional<bool> BinaryExEvaluator::EvaluateOr(const ValueRef& left, const ValueRef& right) {
  const std::optional<bool> l = Truth(left), r = Truth(right);
  if (l.has_value()) return *l ? std::optional<bool>(true) : r;
  if (r.has_value() && *r) return true;
  return std::nullopt;
}

bool BinaryExEvaluator::MayTellValue(Operations operation) {
  switch (operation) {
    case Operations::Equal:
    case Operations::NotEqual:
    case Operations::Concat:
    case Operations::Or:
    case Operations::And:
    case Operations::Identical:
    case Operations::NotIdentical: return true;
    default: return false;
  }
}

ValueRef BinaryExEvaluator::Evaluate(TypeRefContext& ctx, LocalsState&, BinaryEx& node) {
  const Operations op = node.Operation();
  // Only these operators ever give a value: for the others no operand's
  // value is made (a literal's is a new object each time it is asked).
  if (!MayTellValue(op)) return ExpressionValue::Unknown();
  if (op == Operations::Equal || op == Operations::NotEqual || op == Operations::Identical ||
      op == Operations::NotIdentical) {
    // A comparison asks only whether each side is known and whether both are
    // one object, so a literal's new value object is not made.
    ValueRef lv, rv;
    const ExpressionValue::Peeked lp = ExpressionValue::PeekValue(node.Left(), lv);
    if (op == Operations::Equal || op == Operations::NotEqual) {
      // Values are the same only as the same object: equal literals elsewhere
      // stay unknown, and so does the comparison whose left value is no object
      // known, whatever the right one is.
      if (lp != ExpressionValue::Peeked::Known) return ExpressionValue::Unknown();
      const bool same = ExpressionValue::PeekValue(node.Right(), rv) == ExpressionValue::Peeked::Known && lv == rv;
      return same ? ExpressionValue::Bool(op == Operations::Equal) : ExpressionValue::Unknown();
    }
    const ExpressionValue::Peeked rp = ExpressionValue::PeekValue(node.Right(), rv);
    if (lp == ExpressionValue::Peeked::Unknown && rp == ExpressionValue::Peeked::Unknown) return ExpressionValue::Unknown();
    const TypeRef::ITypeRef* l = ConcreteSingleType(ctx, node.Left() ? node.Left()->TypeMask() : 0);
    const TypeRef::ITypeRef* r = ConcreteSingleType(ctx, node.Right() ? node.Right()->TypeMask() : 0);
    if (l && r && l->TypeCode() != r->TypeCode()) return ExpressionValue::Bool(op == Operations::NotIdentical);
    return ExpressionValue::Unknown();
  }
  if (op == Operations::Concat) {
    // Known only when both sides are: a literal's value is made only then.
    ValueRef lv, rv;
    const ExpressionValue::Peeked lp = ExpressionValue::PeekValue(node.Left(), lv);
    if (lp == ExpressionValue::Peeked::Unknown) return ExpressionValue::Unknown();
    const ExpressionValue::Peeked rp = ExpressionValue::PeekValue(node.Right(), rv);
    if (rp == ExpressionValue::Peeked::Unknown) return ExpressionValue::Unknown();
    if (lp == ExpressionValue::Peeked::Fresh) lv = ExpressionValue::GetValue(node.Left());
    if (rp == ExpressionValue::Peeked::Fresh) rv = ExpressionValue::GetValue(node.Right());
    if (IsString(lv) && IsString(rv) &&
        (lv->StringValue().size() + rv->StringValue().size() < 32 ||
         FastCast<const PseudoConstUse>(node.Left()) != nullptr)) {
      return ExpressionValue::String(lv->StringValue() + rv->StringValue());
    }
    return ExpressionValue::Unknown();
  }
  const ValueRef lv = ExpressionValue::GetValue(node.Left());
  const ValueRef rv = ExpressionValue::GetValue(node.Right());
  const bool lk = !ExpressionValue::IsUnknown(lv), rk = !ExpressionValue::IsUnknown(rv);
  if (!lk && !rk) return ExpressionValue::Unknown();
  switch (op) {
    case Operations::Or: {
      const std::optional<bool> b = EvaluateOr(lv, rv);
      return b ? ExpressionValue::Bool(*b) : ExpressionValue::Unknown();
    }
    case Operations::And: {
      const std::optional<bool> b = EvaluateAnd(lv, rv);
      return b ? ExpressionValue::Bool(*b) : ExpressionValue::Unknown();
    }
    default: return ExpressionValue::Unknown();
  }
}

void BinaryExEvaluator::UpdateState(TypeRefContext& ctx, LocalsState& state, BinaryEx& node, ConditionBranch branch) {
  const Operations op = node.Operation();
  if (op != Operations::Equal && op != Operations::NotEqual && op != Operations::Identical &&
      op != Operations::NotIdentical)
    return;
  if (branch == ConditionBranch::AnyResult) return;
  const bool positive = op == Operations::Equal || op == Operations::Identical;
  const bool holds = positive == (branch == ConditionBranch::ToTrue);
  Expression* left = node.Left();
  Expression* right = node.Right();

  const DirectVarUse* leftVariable = AstUtils::PlainVariable(left);
  const DirectVarUse* rightVariable = AstUtils::PlainVariable(right);
  // Without a plain variable on either side nothing narrows.
  if (!leftVariable && !rightVariable) return;

  // Each compared variable gains the other side's type.
  if (holds) {
    struct Side {
      Expression* side;
      Expression* other;
      const DirectVarUse* variable;
    };
    const Side sides[] = {{left, right, leftVariable}, {right, left, rightVariable}};
    for (const auto& [side, other, variable] : sides) {
      if (!variable || !other) continue;
      const TypeRefMask d = other->TypeMask();
      if (ctx.IsMixed(d)) continue;
      const TypeRefMask merged = TypeRef::TypeRefContextExtensions::MergeMixedAware(ctx, side->TypeMask(), d);
      if (!merged.IsVoid() && !merged.IsAnyType()) state.SetVarInternal(state.Common().IndexOf(variable->VarName()), merged);
    }
  }

  // A variable compared with a known value: the variable side's value is
  // unknown, the other's known. A side's value is made only when that
  // answer still depends on it.
  // The constant side's value is peeked: a literal whose value would be a
  // new object (Fresh) has that object made only where the state keeps it,
  // for the other uses it is known and not null.
  const DirectVarUse* variable = nullptr;
  Expression* constant = nullptr;
  ValueRef c;
  ExpressionValue::Peeked known;
  ValueRef peeked;
  if (const ExpressionValue::Peeked leftPeek = ExpressionValue::PeekValue(left, peeked);
      leftPeek == ExpressionValue::Peeked::Unknown) {
    if (!leftVariable) return;
    variable = leftVariable;
    constant = right;
    known = ExpressionValue::PeekValue(right, c);
  } else {
    if (!rightVariable || ExpressionValue::PeekValue(right, c) != ExpressionValue::Peeked::Unknown) return;
    variable = rightVariable;
    constant = left;
    known = leftPeek;
    c = std::move(peeked);
  }
  if (!variable || !constant || known == ExpressionValue::Peeked::Unknown) return;
  const bool fresh = known == ExpressionValue::Peeked::Fresh;
  auto value = [&]() -> const ValueRef& {
    if (fresh && !c) c = ExpressionValue::GetValue(constant);
    return c;
  };
  const int32_t index = state.Common().IndexOf(variable->VarName());
  const TypeRefMask type = variable->TypeMask();
  const TypeRefMask constantType = constant->TypeMask();
  const bool isNull = !fresh && c == nullptr;

  if (op == Operations::Identical || op == Operations::NotIdentical) {
    if (holds) {
      Syntax::Ast::TypeRef* classRef = nullptr;
      if (Syntax::SyntaxFacts::IsClassConstUse(constant, classRef) &&
          (FastCast<ClassTypeRef>(classRef) || FastCast<TranslatedTypeRef>(classRef))) {
        const auto& name = static_cast<INamedTypeRef*>(classRef)->ClassName();
        TypeRefMask classMask;
        if (name.IsReservedClassName()) {
          TypeRef::TypeContextExtensions::TypeContext typeContext(constant);
          classMask = ctx.GetTypeMaskOfReservedClassName(name.Name(), &typeContext, nullptr, {});
        } else {
          classMask = ctx.AddToContextMask(ctx.CreateClassTypeRef(name, {}));
        }
        state.SetVarInternal(index, ctx.AddToContextMask(std::make_shared<const TypeRef::ClassStringTypeRef>(classMask)));
        state.SetVarInitialized(index, true);
        return;
      }
      state.SetVarInternal(index, constantType);
      // Setting the type forgets the value, so the value comes after it.
      if (op == Operations::Identical) state.SetVarValueInternal(index, value());
    } else if (isNull && ctx.IsNull(type)) {
      state.SetVarInternal(index, ctx.WithoutNull(type));
    }
  } else {
    // A fresh value is a string, a float or an integer.
    const auto kind = c ? c->GetKind() : ConstantValue::Kind::Unknown;
    const bool scalar = isNull || fresh || kind == ConstantValue::Kind::Int32 || kind == ConstantValue::Kind::Int64 ||
                        kind == ConstantValue::Kind::String || kind == ConstantValue::Kind::Double;
    if (holds && scalar) {
      state.SetVarInternal(index, constantType);
      state.SetVarValueInternal(index, value());
    } else if (isNull) {
      state.SetVarInternal(index, ctx.WithoutNull(type));
    }
  }
  state.SetVarInitialized(index, true);
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Helpers
