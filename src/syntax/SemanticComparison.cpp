#include "syntax/SemanticComparison.h"

#include <unicode/uchar.h>

#include <bit>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

// Strips the enclosing forms (parentheses, braces, quotes) around an expression.
const LangElement* Unwrap(const LangElement* e) {
  while (auto* enc = dynamic_cast<const EncapsedExpression*>(e)) e = enc->GetExpression();
  return e;
}

std::u16string StringText(const StringLiteral& s) { return s.ToString(); }

// Short texts with a character above U+007F that is no letter never compare
// equal: such one-to-four-character strings are mostly byte sequences whose
// meaning depends on the file's encoding.
bool ShortTextComparable(std::u16string_view text) {
  if (text.size() > 4) return true;
  for (char16_t c : text)
    if (c > 0x7F && !u_isalpha(c)) return false;
  return true;
}

int32_t StringHash(std::u16string_view s) {
  uint32_t h = 2166136261u;
  for (char16_t c : s) {
    h ^= c;
    h *= 16777619u;
  }
  return static_cast<int32_t>(h);
}

int32_t DoubleHash(double d) {
  uint64_t bits = std::bit_cast<uint64_t>(d);
  if (d != d || d == 0.0) bits &= 0x7FF0000000000000ull;  // NaNs alike, both zeros alike
  return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

const QualifiedName* NamedTypeName(const LangElement* e) {
  if (auto* c = dynamic_cast<const ClassTypeRef*>(e)) return &c->ClassName();
  if (auto* t = dynamic_cast<const TranslatedTypeRef*>(e)) return &t->ClassName();
  return nullptr;
}

struct Pair {
  const LangElement* a;
  const LangElement* b;
  bool checkOperation;  // compared through the full Equals (starts with OperationEquals)
};

// Compares a with b without looking at their children; children to compare
// are pushed to the work list. False at the first difference.
bool CompareNode(const LangElement* a, const LangElement* b, std::vector<Pair>& work) {
  if (auto* enc = dynamic_cast<const EncapsedExpression*>(a)) {
    work.push_back({enc->GetExpression(), b, false});
    return true;
  }
  if (dynamic_cast<const NullLiteral*>(a)) return dynamic_cast<const NullLiteral*>(b) != nullptr;
  if (auto* x = dynamic_cast<const BoolLiteral*>(a)) {
    auto* y = dynamic_cast<const BoolLiteral*>(b);
    return y && x->Value() == y->Value();
  }
  if (auto* x = dynamic_cast<const StringLiteral*>(a)) {
    auto* y = dynamic_cast<const StringLiteral*>(b);
    if (!y) return false;
    std::u16string l = StringText(*x);
    return l == StringText(*y) && ShortTextComparable(l);
  }
  if (auto* x = dynamic_cast<const LongIntLiteral*>(a)) {
    if (auto* y = dynamic_cast<const LongIntLiteral*>(b)) return x->Value() == y->Value();
    if (auto* y = dynamic_cast<const DoubleLiteral*>(b)) return static_cast<double>(x->Value()) == y->Value();
    return false;
  }
  if (auto* x = dynamic_cast<const DoubleLiteral*>(a)) {
    if (auto* y = dynamic_cast<const LongIntLiteral*>(b)) return x->Value() == static_cast<double>(y->Value());
    if (auto* y = dynamic_cast<const DoubleLiteral*>(b)) return x->Value() == y->Value();
    return false;
  }
  if (auto* x = dynamic_cast<const DirectVarUse*>(a)) {
    auto* y = dynamic_cast<const DirectVarUse*>(b);
    if (!y || x->VarName().Value() != y->VarName().Value()) return false;
    work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const DirectStFldUse*>(a)) {
    auto* y = dynamic_cast<const DirectStFldUse*>(b);
    if (!y || x->PropertyName().Value() != y->PropertyName().Value()) return false;
    work.push_back({x->TargetType(), y->TargetType(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const GlobalConstUse*>(a)) {
    auto* y = dynamic_cast<const GlobalConstUse*>(b);
    return y && x->FullName().ResolvedName.QualifiedName == y->FullName().ResolvedName.QualifiedName;
  }
  if (auto* x = dynamic_cast<const DirectClassConstUse*>(a)) {
    auto* y = dynamic_cast<const DirectClassConstUse*>(b);
    if (!y || x->ConstantName() != y->ConstantName()) return false;
    work.push_back({x->TargetType(), y->TargetType(), false});
    return true;
  }
  if (const QualifiedName* n = NamedTypeName(a)) {
    const QualifiedName* m = NamedTypeName(b);
    return m && *n == *m;
  }
  if (auto* x = dynamic_cast<const IndirectTypeRef*>(a)) {
    auto* y = dynamic_cast<const IndirectTypeRef*>(b);
    if (!y) return false;
    work.push_back({x->ClassNameVar(), y->ClassNameVar(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const PrimitiveTypeRef*>(a)) {
    auto* y = dynamic_cast<const PrimitiveTypeRef*>(b);
    return y && x->Type() == y->Type();
  }
  if (auto* x = dynamic_cast<const BinaryEx*>(a)) {
    auto* y = dynamic_cast<const BinaryEx*>(b);
    if (!y || x->Operation() != y->Operation()) return false;
    // Right is pushed first so that Left is compared first.
    work.push_back({x->Right(), y->Right(), false});
    work.push_back({x->Left(), y->Left(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const UnaryEx*>(a)) {
    auto* y = dynamic_cast<const UnaryEx*>(b);
    if (!y || x->Operation() != y->Operation()) return false;
    work.push_back({x->Expr(), y->Expr(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const ConditionalEx*>(a)) {
    auto* y = dynamic_cast<const ConditionalEx*>(b);
    if (!y) return false;
    work.push_back({x->FalseExpr(), y->FalseExpr(), false});
    work.push_back({x->TrueExpr(), y->TrueExpr(), false});
    work.push_back({x->CondExpr(), y->CondExpr(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const NewEx*>(a)) {
    auto* y = dynamic_cast<const NewEx*>(b);
    if (!y || !SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
    work.push_back({x->ClassNameRef(), y->ClassNameRef(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const DirectFcnCall*>(a)) {
    auto* y = dynamic_cast<const DirectFcnCall*>(b);
    if (!y || !(x->FullName().ResolvedName.QualifiedName == y->FullName().ResolvedName.QualifiedName)) return false;
    if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
    work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const DirectStMtdCall*>(a)) {
    auto* y = dynamic_cast<const DirectStMtdCall*>(b);
    if (!y || !x->MethodName().Equals(y->MethodName())) return false;
    if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
    work.push_back({x->TargetType(), y->TargetType(), false});
    return true;
  }
  if (auto* x = dynamic_cast<const ItemUse*>(a)) {
    auto* y = dynamic_cast<const ItemUse*>(b);
    if (!y) return false;
    work.push_back({x->Index(), y->Index(), true});
    work.push_back({x->Array(), y->Array(), true});
    return true;
  }
  return false;
}

bool RunComparison(const LangElement* a, const LangElement* b) {
  std::vector<Pair> work;
  work.push_back({a, b, true});
  while (!work.empty()) {
    Pair p = work.back();
    work.pop_back();
    const LangElement* l = p.a;
    const LangElement* r = p.b;
    if (p.checkOperation) {
      if (l == r) continue;
      if (!l || !r) return false;
      if (!SemanticComparer::OperationEquals(l, r)) return false;
    }
    r = Unwrap(r);
    if (l == r) continue;
    if (!l || !r) return false;
    if (!CompareNode(l, r, work)) return false;
  }
  return true;
}

}  // namespace

const SemanticComparer& SemanticComparer::Instance() {
  static const Platform::NoDestructor<SemanticComparer> instance;
  return instance.Get();
}

bool SemanticComparer::OperationEquals(const LangElement* a, const LangElement* b) {
  auto* x = dynamic_cast<const Expression*>(a);
  if (!x) return true;
  auto* y = dynamic_cast<const Expression*>(b);
  return y && x->Operation() == y->Operation();
}

bool SemanticComparer::Equals(const LangElement* a, const LangElement* b) const { return RunComparison(a, b); }

int32_t SemanticComparer::GetHashCode(const LangElement* element) const {
  // Every combination is an XOR, so the parts can be gathered in any order.
  uint32_t hash = 0;
  std::vector<const LangElement*> work{element};
  while (!work.empty()) {
    const LangElement* e = work.back();
    work.pop_back();
    if (!e) continue;
    auto* x = dynamic_cast<const Expression*>(e);
    if (!x) {
      if (const QualifiedName* n = NamedTypeName(e)) hash ^= static_cast<uint32_t>(n->GetHashCode());
      else if (auto* p = dynamic_cast<const PrimitiveTypeRef*>(e)) hash ^= static_cast<uint32_t>(p->Type());
      else hash ^= 255u;
      continue;
    }
    auto other = [&] { hash ^= static_cast<uint32_t>(x->Operation()) ^ 0x9000u; };
    if (dynamic_cast<const NullLiteral*>(x)) hash ^= 0x1000u;
    else if (auto* b = dynamic_cast<const BoolLiteral*>(x)) hash ^= 0x200u + (b->Value() ? 1u : 0u);
    else if (auto* s = dynamic_cast<const StringLiteral*>(x)) hash ^= static_cast<uint32_t>(StringHash(s->ToString()));
    else if (auto* l = dynamic_cast<const LongIntLiteral*>(x)) hash ^= static_cast<uint32_t>(DoubleHash(static_cast<double>(l->Value())));
    else if (auto* d = dynamic_cast<const DoubleLiteral*>(x)) hash ^= static_cast<uint32_t>(DoubleHash(d->Value()));
    else if (dynamic_cast<const ILiteral*>(x)) other();
    else if (auto* v = dynamic_cast<const DirectVarUse*>(x)) {
      hash ^= static_cast<uint32_t>(StringHash(v->VarName().Value())) ^ 0x100u;
      work.push_back(v->IsMemberOf());
    } else if (auto* f = dynamic_cast<const DirectStFldUse*>(x)) {
      hash ^= static_cast<uint32_t>(StringHash(f->PropertyName().Value()));
      work.push_back(f->TargetType());
    } else if (auto* g = dynamic_cast<const GlobalConstUse*>(x)) {
      hash ^= static_cast<uint32_t>(g->FullName().ResolvedName.QualifiedName.GetHashCode()) ^ 0x3000u;
    } else if (auto* c = dynamic_cast<const DirectFcnCall*>(x)) {
      hash ^= 0x300u ^ static_cast<uint32_t>(c->SimpleName().GetHashCode());
      work.push_back(c->IsMemberOf());
    } else if (auto* k = dynamic_cast<const DirectClassConstUse*>(x)) {
      hash ^= 0x400u ^ static_cast<uint32_t>(StringHash(k->ConstantName()));
      work.push_back(k->TargetType());
    } else if (dynamic_cast<const VarLikeConstructUse*>(x)) other();
    else if (auto* bin = dynamic_cast<const BinaryEx*>(x)) {
      work.push_back(bin->Left());
      work.push_back(bin->Right());
    } else if (auto* u = dynamic_cast<const UnaryEx*>(x)) {
      hash ^= static_cast<uint32_t>(u->Operation());
      work.push_back(u->Expr());
    } else if (auto* enc = dynamic_cast<const EncapsedExpression*>(x)) {
      work.push_back(enc->GetExpression());
    } else other();
  }
  return static_cast<int32_t>(hash);
}

namespace {
bool IsGlobalConstNamed(const LangElement* e, const QualifiedName& name) {
  auto* g = dynamic_cast<const GlobalConstUse*>(e);
  return g && g->FullName().ResolvedName.QualifiedName == name;
}
}  // namespace

bool SemanticEqualityExtensions::IsNullConstant(const LangElement* e) {
  return dynamic_cast<const NullLiteral*>(e) || IsGlobalConstNamed(e, QualifiedName::NullName());
}

bool SemanticEqualityExtensions::IsBoolLiteral(const LangElement* e, bool& value) {
  value = false;
  if (auto* b = dynamic_cast<const BoolLiteral*>(e)) {
    value = b->Value();
    return true;
  }
  if (IsGlobalConstNamed(e, QualifiedName::TrueName())) return value = true;
  return IsGlobalConstNamed(e, QualifiedName::FalseName());
}

bool SemanticEqualityExtensions::IsTrueConstant(const LangElement* e) {
  bool v;
  return IsBoolLiteral(e, v) && v;
}

bool SemanticEqualityExtensions::IsFalseConstant(const LangElement* e) {
  bool v;
  return IsBoolLiteral(e, v) && !v;
}

bool SemanticEqualityExtensions::IsStringLiteral(const LangElement* e, std::u16string& value) {
  value.clear();
  auto* s = dynamic_cast<const StringLiteral*>(e);
  if (!s) return false;
  value = s->ToString();
  return true;
}

bool SemanticEqualityExtensions::IsInteger(const LangElement* e, int64_t& value) {
  value = 0;
  auto* l = dynamic_cast<const LongIntLiteral*>(e);
  if (!l) return false;
  value = l->Value();
  return true;
}

bool SemanticEqualityExtensions::IsLogicNegation(const Expression* expression, Expression*& operand) {
  if (!expression) throw Platform::ArgumentNullException("expr");
  operand = nullptr;
  if (auto* u = dynamic_cast<const UnaryEx*>(expression)) {
    if (u->Operation() != Operations::LogicNegation) return false;
    operand = u->Expr();
    return true;
  }
  auto* b = dynamic_cast<const BinaryEx*>(expression);
  if (!b) return false;
  bool (*side)(const LangElement*) = nullptr;
  switch (b->Operation()) {
    case Operations::Equal:
    case Operations::Identical: side = &IsFalseConstant; break;
    case Operations::NotEqual:
    case Operations::NotIdentical: side = &IsTrueConstant; break;
    default: return false;
  }
  if (side(b->Right())) operand = b->Left();
  else if (side(b->Left())) operand = b->Right();
  return operand != nullptr;
}

bool SemanticEqualityExtensions::IsBinaryEx(const Expression* expression, Operations operation, Expression*& left,
                                            Expression*& right) {
  left = right = nullptr;
  auto* b = dynamic_cast<const BinaryEx*>(Unwrap(expression));
  if (!b || b->Operation() != operation) return false;
  left = b->Left();
  right = b->Right();
  return true;
}

bool SemanticEqualityExtensions::IsFunctionCall(const Expression* expression, const QualifiedName& name,
                                                ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* c = dynamic_cast<const DirectFcnCall*>(expression);
  if (!c || c->IsMemberOf() || !(c->FullName().ResolvedName.QualifiedName == name)) return false;
  arguments = c->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsInstanceMethodCall(const Expression* expression, const Name& name,
                                                      ArrayRef<ActualParam>& arguments, Expression*& instance) {
  arguments = {};
  instance = nullptr;
  auto* c = dynamic_cast<const DirectFcnCall*>(expression);
  if (!c || !c->IsMemberOf() || !c->SimpleName().Equals(name)) return false;
  arguments = c->CallSignature().Parameters;
  instance = c->IsMemberOf();
  return true;
}

bool SemanticEqualityExtensions::IsStMtdCall(const LangElement* element, const QualifiedName& className,
                                             const Name& methodName, ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* c = dynamic_cast<const DirectStMtdCall*>(element);
  if (!c || !c->MethodName().Equals(methodName)) return false;
  const QualifiedName* target = NamedTypeName(c->TargetType());
  if (!target || !(*target == className)) return false;
  arguments = c->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsNewCall(const Expression* expression, const QualifiedName& className,
                                           ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* n = dynamic_cast<const NewEx*>(expression);
  if (!n) return false;
  const QualifiedName* target = NamedTypeName(n->ClassNameRef());
  if (!target || !(*target == className)) return false;
  arguments = n->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsSame(const CallSignature& a, const CallSignature& b) {
  if (a.Parameters.size() == 0) return b.Parameters.size() == 0;
  if (a.Parameters.size() != b.Parameters.size()) return false;
  for (size_t i = 0; i < a.Parameters.size(); ++i) {
    const ActualParam& x = a.Parameters[i];
    const ActualParam& y = b.Parameters[i];
    if (x.GetFlags() != y.GetFlags()) return false;
    if (!SemanticComparer::Instance().Equals(x.GetExpression(), y.GetExpression())) return false;
  }
  return true;
}

}  // namespace Quillon::PHP::Syntax
