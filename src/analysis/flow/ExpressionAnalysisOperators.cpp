// Literals, operators, increments, concatenation, the conditional and match
// expressions, and the tests isset, empty and instanceof with what they tell
// each outcome of a condition.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/flow/AstUtils.h"
#include "analysis/flow/BinaryExEvaluator.h"
#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/IntrinsicFcnEvaluator.h"
#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "syntax/Expressions.h"
#include "syntax/SemanticComparison.h"
#include "syntax/Statements.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"
#include "platform/InlineStack.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using Helpers::AstUtils;

using namespace Syntax::Ast;
using Helpers::BinaryExEvaluator;
using Helpers::ExpressionValue;
using Helpers::ValueRef;
using TypeRef::TypeRefContextExtensions;

namespace {

// The literal constants, asked at every constant use: of known length.
constexpr std::u16string_view NullName = u"null";
constexpr std::u16string_view TrueName = u"true";
constexpr std::u16string_view FalseName = u"false";

// Operators whose operands the tree walk leaves to the operator itself: ??
// always, && and || while their narrowing is still followed.
bool IsWalkedWhole(const BinaryEx& x, bool logicalToo) {
  // The operation rules out most operators before the class is asked.
  const Operations op = x.Operation();
  if (op != Operations::Coalesce && !(logicalToo && (op == Operations::And || op == Operations::Or))) return false;
  return FastCast<const BinaryEx::CommonBinaryEx>(&x) != nullptr;
}

const INamedTypeRef* DirectClassName(Syntax::Ast::TypeRef* ref) {
  if (auto* c = FastCast<ClassTypeRef>(ref)) return c;
  if (auto* t = FastCast<TranslatedTypeRef>(ref)) return t;
  return nullptr;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A numeric string starts with white space, a sign, a digit or a point.
bool MayStartNumber(char16_t c) { return IsDigit(c) || IsSpace(c) || c == u'+' || c == u'-' || c == u'.'; }

}  // namespace

// ---- literals and constants ----

void ExpressionAnalysisVisitor::VisitNullLiteral(NullLiteral& x) { x.SetTypeMask(TypeCtx().GetNullTypeMask().Mask()); }
void ExpressionAnalysisVisitor::VisitBoolLiteral(BoolLiteral& x) { x.SetTypeMask(TypeCtx().GetBooleanTypeMask().Mask()); }
void ExpressionAnalysisVisitor::VisitLongIntLiteral(LongIntLiteral& x) { x.SetTypeMask(TypeCtx().GetIntTypeMask().Mask()); }
void ExpressionAnalysisVisitor::VisitDoubleLiteral(DoubleLiteral& x) { x.SetTypeMask(TypeCtx().GetDoubleTypeMask().Mask()); }
void ExpressionAnalysisVisitor::VisitBinaryStringLiteral(BinaryStringLiteral& x) {
  x.SetTypeMask(TypeCtx().GetStringTypeMask().Mask());
}

// PHP's numeric strings: white space around, a sign, digits with at most one
// point and an exponent; no hexadecimal, separators, INF or NAN. An integer
// string too large for 64 bits is a float, as PHP converts it.
ExpressionAnalysisVisitor::NumericKind ExpressionAnalysisVisitor::ClassifyNumericString(std::u16string_view text) {
  // Most literals are words: a numeric string starts with white space, a
  // sign, a digit or a point.
  if (text.empty() || !MayStartNumber(text.front())) return NumericKind::None;
  size_t i = 0, n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  while (n > i && IsSpace(text[n - 1])) --n;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) ++i;
  const size_t digitsStart = i;
  uint64_t value = 0;
  bool overflow = false;
  while (i < n && IsDigit(text[i])) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
    if (value > (uint64_t{INT64_MAX} - digit) / 10) overflow = true;
    else value = value * 10 + digit;
    ++i;
  }
  size_t digits = i - digitsStart;
  bool isFloat = false;
  if (i < n && text[i] == u'.') {
    isFloat = true;
    ++i;
    const size_t fractionStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    digits += i - fractionStart;
  }
  if (digits == 0) return NumericKind::None;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == u'+' || text[j] == u'-')) ++j;
    const size_t exponentStart = j;
    while (j < n && IsDigit(text[j])) ++j;
    if (j == exponentStart) return NumericKind::None;
    isFloat = true;
    i = j;
  }
  if (i != n) return NumericKind::None;
  return isFloat || overflow ? NumericKind::Float : NumericKind::Int;
}

namespace {

// The type of a string literal whose text may read as a number: the string
// type, and int or float too when PHP's numeric-string rule makes one of the
// text (strict mode gives every literal the string type alone). `text` is the
// literal's text when the tree holds it (inTree), else the text is made here.
// Out of line, so that the common literal, a word, costs its visit only the
// first test.
[[gnu::noinline]] TypeRefMask NumericLiteralType(ExpressionAnalysisVisitor& visitor, StringLiteral& x, bool inTree,
                                                 std::u16string_view text, TypeRefMask type) {
  if (visitor.IsStrictMode()) return type;
  std::u16string copy;
  if (!inTree) {
    copy = x.ToString();
    text = copy;
  }
  switch (ExpressionAnalysisVisitor::ClassifyNumericString(text)) {
    case ExpressionAnalysisVisitor::NumericKind::Int: return type | visitor.TypeCtx().GetIntTypeMask();
    case ExpressionAnalysisVisitor::NumericKind::Float: return type | visitor.TypeCtx().GetDoubleTypeMask();
    case ExpressionAnalysisVisitor::NumericKind::None: break;
  }
  return type;
}

}  // namespace

void ExpressionAnalysisVisitor::VisitStringLiteral(StringLiteral& x) {
  const TypeRefMask type = TypeCtx().GetStringTypeMask();
  // Most literals hold their text in the tree: it is read there, no copy
  // made. Most are words, told apart by their first character.
  std::u16string_view text;
  bool inTree = true;
  if (auto* simple = FastCast<StringLiteral::Utf8SimpleStringLiteral>(&x)) text = simple->Value();
  else if (auto* plain = FastCast<StringLiteral::Utf8StringLiteral>(&x)) text = plain->Value();
  else inTree = false;
  if (inTree && (text.empty() || !MayStartNumber(text.front()))) {
    x.SetTypeMask(type.Mask());
    return;
  }
  x.SetTypeMask(NumericLiteralType(*this, x, inTree, text, type).Mask());
}

void ExpressionAnalysisVisitor::VisitGlobalConstUse(GlobalConstUse& x) {
  // The written name's own part, read where the use keeps it.
  const Syntax::Name* written = x.WrittenSimpleName();
  TypeRefMask type;
  if (written && *written == NullName) type = TypeCtx().GetNullTypeMask();
  else if (written && (*written == TrueName || *written == FalseName)) type = TypeCtx().GetBooleanTypeMask();
  else type = HandleGlobalConstant(x);
  x.SetTypeMask(type.Mask());
}

void ExpressionAnalysisVisitor::VisitConcatEx(ConcatEx& x) {
  for (Expression* part : x.Expressions()) {
    VisitOperand(part);
    CheckConcatExpression(x, part);
  }
  x.SetTypeMask(TypeCtx().GetStringTypeMask().Mask());
}

// ---- binary operators ----

TypeRefMask ExpressionAnalysisVisitor::PlainArrayMask() { return TypeCtx().GetArrayTypeMask(); }

TypeRefMask ExpressionAnalysisVisitor::ApplyBcMathRule(TypeRefMask left, TypeRefMask right, TypeRefMask result) const {
  const TypeRefContext& ctx = TypeCtx();
  for (TypeRefMask side : {left, right}) {
    const TypeRefMask classes(ctx.GetObjectsFromMask(side).Mask() & ~ctx.IsPrimitiveMask().Mask());
    if (classes.IsVoid()) continue;
    if (ctx.GetTypes(classes).Any(NameUtils::SpecialNames::BcMath_Number())) return ctx.GetObjectsFromMask(side);
  }
  return result;
}

TypeRefMask ExpressionAnalysisVisitor::GetBitOperationType(TypeRefMask left, TypeRefMask right) {
  TypeRefMask result = TypeCtx().GetIntTypeMask();
  if ((left.IsAnyType() && right.IsAnyType()) || (TypeCtx().IsString(left) && TypeCtx().IsString(right)))
    result |= TypeCtx().GetStringTypeMask();
  return result;
}

TypeRefMask ExpressionAnalysisVisitor::GetNumberOperationType(TypeRefMask left, TypeRefMask right) {
  TypeRefContext& ctx = TypeCtx();
  TypeRefMask result = 0;
  if (ctx.IsDouble(left) || ctx.IsDouble(right)) result |= ctx.GetDoubleTypeMask();
  if (ctx.IsInteger(left) || ctx.IsInteger(right)) result |= ctx.GetIntTypeMask();
  result = ApplyBcMathRule(left, right, result);
  if (!left.IsAnyType() && !right.IsAnyType() && !result.IsVoid()) return result;
  return result | ctx.GetNumberTypeMask();
}

TypeRefMask ExpressionAnalysisVisitor::GetDivisionOperationType(TypeRefMask left, TypeRefMask right) {
  TypeRefMask result = GetNumberOperationType(left, right);
  if (TypeCtx().IsInteger(result)) result |= TypeCtx().GetDoubleTypeMask();  // 1 / 2, 2 ** -1
  return result;
}

TypeRefMask ExpressionAnalysisVisitor::HandlePlusOperator(TypeRefMask left, Text::Span, TypeRefMask right, Text::Span) {
  TypeRefContext& ctx = TypeCtx();
  if (left.IsAnyType() && right.IsAnyType()) return TypeRefMask::AnyType();
  TypeRefMask result = ctx.GetArraysFromMask(left) | ctx.GetArraysFromMask(right);
  if (!result.IsVoid() && (left.IsAnyType() || right.IsAnyType())) result |= PlainArrayMask();
  if (ctx.IsDouble(left) || ctx.IsDouble(right)) result |= ctx.GetDoubleTypeMask();
  if (ctx.IsInteger(left) || ctx.IsInteger(right)) result |= ctx.GetIntTypeMask();
  result = ApplyBcMathRule(left, right, result);
  return result.IsVoid() ? TypeRefMask::AnyType() : result;
}

void ExpressionAnalysisVisitor::VisitBinaryEx(BinaryEx& x, ConditionBranch branch) {
  const Operations op = x.Operation();
  const bool logical = op == Operations::And || op == Operations::Or;
  // Only &&, || and ?? of the common operator class are walked on their own.
  const bool common = (logical || op == Operations::Coalesce) && FastCast<BinaryEx::CommonBinaryEx>(&x) != nullptr;
  if (common && logical && narrowingDepth_ == 0 &&
      CountLogicalOperators(&x, MaxNarrowedOperators) > MaxNarrowedOperators) {
    VisitBinaryTree(x, branch, false);  // too large to narrow: every operand once, plainly
    return;
  }
  if (common && logical) {
    VisitShortCircuitOp(x.Left(), x.Right(), op == Operations::And, branch);
  } else if (common && op == Operations::Coalesce) {
    VisitCoalesce(x);
  } else if (!FastCast<BinaryEx>(x.Left()) && !FastCast<BinaryEx>(x.Right())) {
    AnalysisVisitor::VisitBinaryEx(x, branch);
  } else {
    VisitBinaryTree(x, branch, true);
    return;
  }
  ResolveBinaryEx(x, branch);
}

void ExpressionAnalysisVisitor::VisitCoalesce(BinaryEx& x) {
  VisitWithAccess(x.Left(), Access::Check());
  VisitElement(x.Right());
}

// Long chains (a . b . c ..., 1 + 2 + ...) nest deeply on one side: the tree is
// walked with explicit stacks. A logical operator or ?? inside it is visited
// whole where it stands, so that its operands are seen only as that operator
// sees them (under the narrowed states, or tested).
void ExpressionAnalysisVisitor::VisitBinaryTree(BinaryEx& root, ConditionBranch branch, bool narrowLogic) {
  // An operator resolved here, and which of its operands are too.
  struct Pending {
    BinaryEx* node;
    bool leftPending;
    bool rightPending;
  };
  // An operand still to walk, and the operator it belongs to (none for the root).
  struct Operand {
    Expression* expression;
    size_t parent;
    bool isLeft;
  };
  constexpr size_t NoParent = ~size_t{0};
  InlineStack<Operand, 32> work;
  InlineStack<Pending, 32> pending;
  work.push_back({&root, NoParent, false});
  while (!work.empty()) {
    const Operand operand = work.pop();
    auto* b = FastCast<BinaryEx>(operand.expression);
    if (b && !IsWalkedWhole(*b, narrowLogic)) {
      if (operand.parent != NoParent) {
        Pending& parent = pending[operand.parent];
        (operand.isLeft ? parent.leftPending : parent.rightPending) = true;
      }
      const size_t index = pending.size();
      pending.push_back({b, false, false});
      work.push_back({b->Right(), index, false});
      work.push_back({b->Left(), index, true});
    } else {
      VisitOperand(operand.expression);
    }
  }
  // A node's span is found from its leftmost operand down the chain. The
  // operators are resolved children first (the right operand's subtree, then
  // the left one's), each leaving its span on a stack that its own operator
  // takes: the left operand's on top, the right one's beneath it. Other
  // operands give their own span.
  InlineStack<Text::Span, 32> spans;
  while (!pending.empty()) {
    const Pending p = pending.pop();
    BinaryEx* b = p.node;
    const Text::Span left = p.leftPending ? spans.pop() : b->Left() ? b->Left()->Span() : Text::Span::Invalid();
    const Text::Span right = p.rightPending ? spans.pop() : b->Right() ? b->Right()->Span() : Text::Span::Invalid();
    ResolveBinaryEx(*b, b == &root ? branch : ConditionBranch::AnyResult, left, right);
    spans.push_back(SpanFromTo(left, right));
  }
}

// The && and || operators of a condition, through parentheses and negations;
// counting stops past the limit.
int32_t ExpressionAnalysisVisitor::CountLogicalOperators(Expression* root, int32_t limit) {
  InlineStack<Expression*, 32> work;
  work.push_back(root);
  int32_t count = 0;
  while (!work.empty() && count <= limit) {
    Expression* e = work.pop();
    if (!e) continue;
    // The operation tells which one class the node may be; one cast confirms it.
    switch (e->Operation()) {
      case Operations::Parenthesis:
        if (auto* paren = FastCast<EncapsedExpression::ParenthesisExpression>(e)) work.push_back(paren->GetExpression());
        break;
      case Operations::LogicNegation:
        if (auto* unary = FastCast<UnaryEx>(e)) work.push_back(unary->Expr());
        break;
      case Operations::And:
      case Operations::Or:
        if (auto* b = FastCast<BinaryEx::CommonBinaryEx>(e)) {
          ++count;
          work.push_back(b->Left());
          work.push_back(b->Right());
        }
        break;
      default: break;
    }
  }
  return count;
}

void ExpressionAnalysisVisitor::VisitShortCircuitOp(Expression* left, Expression* right, bool isAnd, ConditionBranch branch) {
  struct Depth {
    int32_t& depth;
    explicit Depth(int32_t& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(narrowingDepth_);
  std::unique_ptr<LocalsState> saved = TakeSaved();
  const ConditionBranch leftToRight = isAnd ? ConditionBranch::ToTrue : ConditionBranch::ToFalse;
  const bool both = (isAnd && branch == ConditionBranch::ToTrue) || (!isAnd && branch == ConditionBranch::ToFalse);
  VisitCondition(left, leftToRight);
  VisitCondition(right, branch);
  if (!both) {
    // The outcome is also reached when the left operand alone decides it.
    auto kept = std::make_unique<LocalsState>(State());
    State().CopyFrom(*saved);
    VisitCondition(left, Opposite(leftToRight));
    State().MergeFrom(*kept);
  }
  GiveBackSaved(std::move(saved));
}

void ExpressionAnalysisVisitor::ResolveBinaryEx(BinaryEx& x, ConditionBranch branch) {
  ResolveBinaryEx(x, branch, x.Left() ? x.Left()->Span() : Text::Span::Invalid(),
                  x.Right() ? x.Right()->Span() : Text::Span::Invalid());
}

void ExpressionAnalysisVisitor::ResolveBinaryEx(BinaryEx& x, ConditionBranch branch, Text::Span ls, Text::Span rs) {
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask l = x.Left() ? TypeRefMask(x.Left()->TypeMask()) : TypeRefMask::AnyType();
  const TypeRefMask r = x.Right() ? TypeRefMask(x.Right()->TypeMask()) : TypeRefMask::AnyType();
  TypeRefMask type;
  const Operations op = x.Operation();
  switch (op) {
    case Operations::BitOr:
    case Operations::BitXor:
    case Operations::BitAnd: type = GetBitOperationType(l, r); break;
    case Operations::ShiftLeft:
    case Operations::ShiftRight:
    case Operations::Mod:
    case Operations::Spaceship: type = ctx.GetIntTypeMask(); break;
    case Operations::Add:
      CheckPlusOperation(l, ls, r, rs);
      type = HandlePlusOperator(l, ls, r, rs);
      break;
    case Operations::Sub:
    case Operations::Mul: type = GetNumberOperationType(l, r); break;
    case Operations::Div:
    case Operations::Pow: type = GetDivisionOperationType(l, r); break;
    case Operations::Concat: type = ctx.GetStringTypeMask(); break;
    case Operations::Coalesce: type = ctx.WithoutNull(l) | r; break;
    case Operations::Pipe:
      if (IsTableAware()) {
        CheckPipeOperation(nullptr, x.Right());
        type = HandleCallableResultTypeRefMask(r);
      } else {
        type = TypeRefMask::AnyType();
      }
      break;
    case Operations::Xor:
    case Operations::Or:
    case Operations::And:
    case Operations::Equal:
    case Operations::NotEqual:
    case Operations::Identical:
    case Operations::NotIdentical:
    case Operations::LessThan:
    case Operations::GreaterThan:
    case Operations::LessThanOrEqual:
    case Operations::GreaterThanOrEqual: type = ctx.GetBooleanTypeMask(); break;
    default: type = TypeRefMask::AnyType(); break;
  }
  if (branch != ConditionBranch::AnyResult) BinaryExEvaluator::UpdateState(ctx, State(), x, branch);
  if (BinaryExEvaluator::MayTellValue(op)) ExpressionValue::SetValue(&x, BinaryExEvaluator::Evaluate(ctx, State(), x));
  else ExpressionValue::RemoveValue(&x);
  x.SetTypeMask(type.Mask());
}

// ---- unary operators and increments ----

void ExpressionAnalysisVisitor::VisitUnaryEx(UnaryEx& x, ConditionBranch branch) {
  Expression* operand = x.Expr();
  if (branch != ConditionBranch::AnyResult && x.Operation() == Operations::LogicNegation) {
    VisitCondition(operand, Opposite(branch));
  } else {
    VisitElement(operand);
  }
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask t = operand ? TypeRefMask(operand->TypeMask()) : TypeRefMask::AnyType();
  const Operations operation = x.Operation();
  // The operand's value, read by ! and @ only, and only for a plain visit,
  // the one that stores the value: otherwise it is not made.
  ValueRef v;
  if (branch == ConditionBranch::AnyResult && (operation == Operations::LogicNegation || operation == Operations::AtSign))
    v = operand ? ExpressionValue::GetValue(operand) : ExpressionValue::Unknown();
  ValueRef value = ExpressionValue::Unknown();
  TypeRefMask type = t;
  switch (operation) {
    case Operations::Plus:
    case Operations::Minus: {
      TypeRefMask part;
      type = ctx.IsNumber(t, part) ? part : ctx.GetNumberTypeMask();
      break;
    }
    case Operations::LogicNegation: {
      type = ctx.GetBooleanTypeMask();
      if (!ExpressionValue::IsUnknown(v)) {
        if (std::optional<bool> b = ExpressionValue::ObjectToBool(v)) value = ExpressionValue::Bool(!*b);
      }
      break;
    }
    case Operations::AtSign: value = v; break;
    case Operations::Print:
      type = ctx.GetIntTypeMask();
      value = ExpressionValue::Int(1);
      break;
    case Operations::Clone: type = Helpers::IntrinsicFcnEvaluator::HandleClone(ctx, operand); break;
    case Operations::BoolCast: type = ctx.GetBooleanTypeMask(); break;
    case Operations::Int8Cast:
    case Operations::Int16Cast:
    case Operations::Int32Cast:
    case Operations::Int64Cast:
    case Operations::UInt8Cast:
    case Operations::UInt16Cast:
    case Operations::UInt32Cast:
    case Operations::UInt64Cast:
    case Operations::DecimalCast: type = ctx.GetIntTypeMask(); break;
    case Operations::DoubleCast:
    case Operations::FloatCast: type = ctx.GetDoubleTypeMask(); break;
    case Operations::StringCast:
    case Operations::BinaryCast:
    case Operations::UnicodeCast: type = ctx.GetStringTypeMask(); break;
    case Operations::ObjectCast: {
      const TypeRefMask object = ctx.GetObjectTypeMask();
      type = object.IsAnyType() ? object : object.WithIncludesSubclasses(true);
      break;
    }
    case Operations::ArrayCast: type = PlainArrayMask(); break;
    case Operations::UnsetCast:
      type = ctx.GetNullTypeMask();
      value = nullptr;
      break;
    default: break;
  }
  // A plain visit stores what it found, an unknown value too: a value from an
  // earlier round of a loop must not outlive the round that widened the operand.
  if (branch == ConditionBranch::AnyResult) ExpressionValue::SetValue(&x, std::move(value));
  x.SetTypeMask(type.Mask());
}

void ExpressionAnalysisVisitor::VisitIncDecEx(IncDecEx& x) {
  VariableUse* variable = x.Variable();
  VisitElement(variable);
  TypeRefContext& ctx = TypeCtx();
  const TypeRefMask t = variable ? TypeRefMask(variable->TypeMask()) : TypeRefMask::AnyType();
  TypeRefMask m;
  if (t.Mask() == 0 || t.IsAnyType() || ctx.IsInteger(t)) m = ctx.GetIntTypeMask();
  else if (x.Inc() && TypeRef::Helpers::TypeHelpers::IsStringOnly(t, ctx)) m = t;
  else m = ctx.GetNumberTypeMask();
  if (x.IsPost()) {
    x.SetTypeMask(t.Mask());
    if (variable) ExpressionValue::SetValue(&x, ExpressionValue::GetValue(variable));
  } else {
    x.SetTypeMask(m.Mask());
  }
  if (variable) HandleAssignment(variable, m, Text::Span::Invalid(), ExpressionValue::Unknown());
}

// ---- conditional expressions ----

void ExpressionAnalysisVisitor::VisitConditionalEx(ConditionalEx& x) {
  Expression* condition = x.CondExpr();
  Expression* valueExpression;
  std::unique_ptr<LocalsState> trueState;
  if (x.TrueExpr() && x.TrueExpr() != condition) {
    auto before = std::make_unique<LocalsState>(State());
    if (VisitCondition(condition, ConditionBranch::ToTrue)) {
      VisitElement(x.TrueExpr());
      trueState = std::make_unique<LocalsState>(State());
      State().CopyFrom(*before);
      VisitCondition(condition, ConditionBranch::ToFalse);
    } else {
      auto afterCondition = std::make_unique<LocalsState>(State());
      VisitElement(x.TrueExpr());
      trueState = std::make_unique<LocalsState>(State());
      State().CopyFrom(*afterCondition);
    }
    valueExpression = x.TrueExpr();
  } else {
    VisitElement(condition);
    trueState = std::make_unique<LocalsState>(State());
    valueExpression = condition;
  }
  VisitElement(x.FalseExpr());
  CurrentSlot() = std::make_unique<LocalsState>(State(), *trueState);
  TypeRefMask type = valueExpression ? TypeRefMask(valueExpression->TypeMask()) : TypeRefMask(0);
  if (x.FalseExpr()) type |= x.FalseExpr()->TypeMask();
  x.SetTypeMask(type.Mask());
}

void ExpressionAnalysisVisitor::VisitMatchEx(MatchEx& x) {
  VisitElement(x.MatchValue());
  const bool trueMatch = Syntax::SemanticEqualityExtensions::IsTrueConstant(x.MatchValue());
  auto before = std::make_unique<LocalsState>(State());
  auto joined = std::make_unique<LocalsState>(State());
  TypeRefMask type = 0;
  for (MatchArm* arm : x.MatchItems()) {
    State().CopyFrom(*before);
    const auto& conditions = arm->ConditionList();
    if (trueMatch && conditions.size() == 1) {
      VisitCondition(conditions[0], ConditionBranch::ToTrue);
      VisitElement(arm->GetExpression());
    } else {
      for (Expression* c : conditions) VisitElement(c);
      VisitElement(arm->GetExpression());
      if (!HandleMatchArm(*arm)) continue;
    }
    joined = std::make_unique<LocalsState>(*joined, State());
    if (arm->GetExpression()) type |= arm->GetExpression()->TypeMask();
  }
  CurrentSlot() = std::move(joined);
  x.SetTypeMask(type.Mask());
}

void ExpressionAnalysisVisitor::VisitEncapsedExpression(EncapsedExpression& x, ConditionBranch branch) {
  Expression* inner = x.GetExpression();
  VisitCondition(inner, branch);
  HandleEncapsedExpression(x);
  x.SetTypeMask(inner ? inner->TypeMask() : 0);
}

// ---- tests ----

void ExpressionAnalysisVisitor::VisitIssetEx(IssetEx& x, ConditionBranch branch) {
  TypeRefContext& ctx = TypeCtx();
  for (Expression* e : x.VarList()) VisitWithAccess(e, Access::Check());
  ExpressionValue::RemoveValue(&x);
  const bool single = x.VarList().size() == 1;
  for (Expression* e : x.VarList()) {
    if (!e) continue;
    TypeRefMask t = e->TypeMask();
    DirectVarUse* variable = AstUtils::PlainVariable(e);
    const int32_t index = variable ? State().Common().IndexOf(variable->VarName()) : -1;
    if (index >= 0) {
      if (t.Mask() == 0 && State().Common().Locals().Variables()[static_cast<size_t>(index)].Kind() == VarKind::Global)
        t = TypeRefMask::AnyType();
      if (branch == ConditionBranch::ToTrue) {
        if (!t.IsAnyType()) t = ctx.WithoutNull(t);
        if (t.IsVoid()) t = TypeRefMask(t.Mask() & TypeRefMask::IsHintFlag);
        State().SetVarInternal(index, t);
        // Set: also when no type is left (setting a void type would clear the mark).
        State().SetVarInitialized(index, true);
      } else if (branch == ConditionBranch::ToFalse) {
        // One of several tested values is null: each of them only may be.
        State().SetVarInternal(index, single || t.IsAnyType() ? ctx.GetNullTypeMask() : t | ctx.GetNullTypeMask());
      }
    } else if (branch == ConditionBranch::ToTrue && (t.IsVoid() || t.IsAnyType())) {
      State().SetExpressionType(e, TypeRefMask::AnyType());
    }
  }
  x.SetTypeMask(ctx.GetBooleanTypeMask().Mask());
}

void ExpressionAnalysisVisitor::VisitEmptyEx(EmptyEx& x, ConditionBranch branch) {
  Expression* e = x.GetExpression();
  if (FastCast<VarLikeConstructUse>(e)) VisitWithAccess(e, Access::Check());
  else VisitElement(e);
  if (branch == ConditionBranch::ToFalse) {
    if (DirectVarUse* variable = AstUtils::PlainVariable(e)) State().SetVarInitialized(State().Common().IndexOf(variable->VarName()), true);
  }
  x.SetTypeMask(TypeCtx().GetBooleanTypeMask().Mask());
}

void ExpressionAnalysisVisitor::VisitInstanceOfEx(InstanceOfEx& x, ConditionBranch branch) {
  TypeRefContext& ctx = TypeCtx();
  Expression* tested = x.GetExpression();
  VisitElement(tested);
  VisitElement(x.ClassNameRef());
  x.SetTypeMask(ctx.GetBooleanTypeMask().Mask());
  const TypeRefMask c =
      TypeRefContextExtensions::AsObjectTypeMask(ctx, x.ClassNameRef(), RoutineTypeContext(), nullptr, true);
  if (c.IsVoid() || c.IsAnyType() || branch == ConditionBranch::AnyResult || !tested) return;
  Expression* narrowed = tested;
  if (auto* assignment = FastCast<AssignEx>(tested)) narrowed = assignment->Target();
  const TypeRefMask d = tested->TypeMask();
  const INamedTypeRef* named = DirectClassName(x.ClassNameRef());
  if (branch == ConditionBranch::ToTrue) {
    State().SetExpressionType(narrowed, MergeInstanceOfToTrue(d, c));
    if (named) State().SetConstraint(LocalsState::ClassConstraint, named->ClassName().ToString(), true);
  } else if (!d.IsAnyType() && named) {
    State().SetExpressionType(narrowed, MergeInstanceOfToFalse(d, c).WithIsHint(true));
  }
}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
