#include "syntax/SemanticComparison.h"

#include <unicode/uchar.h>

#include <bit>
#include <cstring>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/NoDestructor.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

// Strips the enclosing forms (parentheses, braces, quotes) around an expression.
const LangElement* Unwrap(const LangElement* e) {
  while (auto* enc = FastCast<const EncapsedExpression>(e)) e = enc->GetExpression();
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
  if (auto* c = FastCast<const ClassTypeRef>(e)) return &c->ClassName();
  if (auto* t = FastCast<const TranslatedTypeRef>(e)) return &t->ClassName();
  return nullptr;
}

// A work list that keeps its first entries in place: most comparisons and
// hashes look at a handful of nodes, and the analysis asks them at every
// narrowed expression, so the common case allocates nothing.
template <class T>
class WorkStack {
 public:
  static constexpr size_t InPlace = 16;
  bool empty() const { return size_ == 0; }
  void push_back(const T& item) {
    if (size_ < InPlace) inPlace_[size_] = item;
    else spilled_.push_back(item);
    ++size_;
  }
  T pop() {
    --size_;
    if (size_ < InPlace) return inPlace_[size_];
    T item = spilled_.back();
    spilled_.pop_back();
    return item;
  }

 private:
  T inPlace_[InPlace];
  size_t size_ = 0;
  std::vector<T> spilled_;
};

// The branch a type dispatch takes for a node, remembered per most-derived
// class. `Classify` picks the branch by casts of the node alone, so its answer
// depends on nothing but that class: it runs once per class, and each later
// node costs one look-up in a table of the kind FastCast keeps, in place of
// a cast per branch passed over.
template <int (*Classify)(const LangElement*)>
Quillon::Detail::FastCastSlots g_branches;

template <int (*Classify)(const LangElement*)>
int BranchOf(const LangElement* e) {
  auto& table = g_branches<Classify>;
  // Bound to a reference first: GCC 12 folds `&typeid(*e)` to the static
  // type when it initialises a const integer in a template.
  const std::type_info& info = typeid(*e);
  const uintptr_t type = reinterpret_cast<uintptr_t>(&info);
  bool found = false;
  std::ptrdiff_t branch = 0;
  if (table.Find(type, found, branch)) {
#ifdef QUILLON_VERIFY_CASTS
    if (branch != Classify(e)) Quillon::Detail::FastCastMismatch();
#endif
    return static_cast<int>(branch);
  }
  const int chosen = Classify(e);
  table.Remember(type, true, chosen);
  return chosen;
}

struct Pair {
  const LangElement* a;
  const LangElement* b;
  bool checkOperation;  // compared through the full Equals (starts with OperationEquals)
};

// The branches of CompareNode, in the order it tries them.
enum CompareBranch : int {
  CompareEncapsed,
  CompareNull,
  CompareBool,
  CompareString,
  CompareLongInt,
  CompareDouble,
  CompareDirectVar,
  CompareStaticField,
  CompareGlobalConst,
  CompareClassConst,
  CompareNamedType,
  CompareIndirectType,
  ComparePrimitiveType,
  CompareBinary,
  CompareUnary,
  CompareConditional,
  CompareNew,
  CompareFunctionCall,
  CompareStaticMethodCall,
  CompareItem,
  CompareUnknown,
};

int ClassifyForCompare(const LangElement* a) {
  if (dynamic_cast<const EncapsedExpression*>(a)) return CompareEncapsed;
  if (dynamic_cast<const NullLiteral*>(a)) return CompareNull;
  if (dynamic_cast<const BoolLiteral*>(a)) return CompareBool;
  if (dynamic_cast<const StringLiteral*>(a)) return CompareString;
  if (dynamic_cast<const LongIntLiteral*>(a)) return CompareLongInt;
  if (dynamic_cast<const DoubleLiteral*>(a)) return CompareDouble;
  if (dynamic_cast<const DirectVarUse*>(a)) return CompareDirectVar;
  if (dynamic_cast<const DirectStFldUse*>(a)) return CompareStaticField;
  if (dynamic_cast<const GlobalConstUse*>(a)) return CompareGlobalConst;
  if (dynamic_cast<const DirectClassConstUse*>(a)) return CompareClassConst;
  if (dynamic_cast<const ClassTypeRef*>(a) || dynamic_cast<const TranslatedTypeRef*>(a)) return CompareNamedType;
  if (dynamic_cast<const IndirectTypeRef*>(a)) return CompareIndirectType;
  if (dynamic_cast<const PrimitiveTypeRef*>(a)) return ComparePrimitiveType;
  if (dynamic_cast<const BinaryEx*>(a)) return CompareBinary;
  if (dynamic_cast<const UnaryEx*>(a)) return CompareUnary;
  if (dynamic_cast<const ConditionalEx*>(a)) return CompareConditional;
  if (dynamic_cast<const NewEx*>(a)) return CompareNew;
  if (dynamic_cast<const DirectFcnCall*>(a)) return CompareFunctionCall;
  if (dynamic_cast<const DirectStMtdCall*>(a)) return CompareStaticMethodCall;
  if (dynamic_cast<const ItemUse*>(a)) return CompareItem;
  return CompareUnknown;
}

// Compares a with b without looking at their children; children to compare
// are pushed to the work list. False at the first difference.
bool CompareNode(const LangElement* a, const LangElement* b, WorkStack<Pair>& work) {
  switch (BranchOf<ClassifyForCompare>(a)) {
    case CompareEncapsed: {
      auto* enc = FastCast<const EncapsedExpression>(a);
      work.push_back({enc->GetExpression(), b, false});
      return true;
    }
    case CompareNull:
      return FastCast<const NullLiteral>(b) != nullptr;
    case CompareBool: {
      auto* x = FastCast<const BoolLiteral>(a);
      auto* y = FastCast<const BoolLiteral>(b);
      return y && x->Value() == y->Value();
    }
    case CompareString: {
      auto* x = FastCast<const StringLiteral>(a);
      auto* y = FastCast<const StringLiteral>(b);
      if (!y) return false;
      std::u16string l = StringText(*x);
      return l == StringText(*y) && ShortTextComparable(l);
    }
    case CompareLongInt: {
      auto* x = FastCast<const LongIntLiteral>(a);
      if (auto* y = FastCast<const LongIntLiteral>(b)) return x->Value() == y->Value();
      if (auto* y = FastCast<const DoubleLiteral>(b)) return static_cast<double>(x->Value()) == y->Value();
      return false;
    }
    case CompareDouble: {
      auto* x = FastCast<const DoubleLiteral>(a);
      if (auto* y = FastCast<const LongIntLiteral>(b)) return x->Value() == static_cast<double>(y->Value());
      if (auto* y = FastCast<const DoubleLiteral>(b)) return x->Value() == y->Value();
      return false;
    }
    case CompareDirectVar: {
      auto* x = FastCast<const DirectVarUse>(a);
      auto* y = FastCast<const DirectVarUse>(b);
      if (!y || x->VarName().Value() != y->VarName().Value()) return false;
      work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
      return true;
    }
    case CompareStaticField: {
      auto* x = FastCast<const DirectStFldUse>(a);
      auto* y = FastCast<const DirectStFldUse>(b);
      if (!y || x->PropertyName().Value() != y->PropertyName().Value()) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case CompareGlobalConst: {
      auto* x = FastCast<const GlobalConstUse>(a);
      auto* y = FastCast<const GlobalConstUse>(b);
      return y && x->FullName().ResolvedName.QualifiedName == y->FullName().ResolvedName.QualifiedName;
    }
    case CompareClassConst: {
      auto* x = FastCast<const DirectClassConstUse>(a);
      auto* y = FastCast<const DirectClassConstUse>(b);
      if (!y || x->ConstantName() != y->ConstantName()) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case CompareNamedType: {
      const QualifiedName* n = NamedTypeName(a);
      const QualifiedName* m = NamedTypeName(b);
      return m && *n == *m;
    }
    case CompareIndirectType: {
      auto* x = FastCast<const IndirectTypeRef>(a);
      auto* y = FastCast<const IndirectTypeRef>(b);
      if (!y) return false;
      work.push_back({x->ClassNameVar(), y->ClassNameVar(), false});
      return true;
    }
    case ComparePrimitiveType: {
      auto* x = FastCast<const PrimitiveTypeRef>(a);
      auto* y = FastCast<const PrimitiveTypeRef>(b);
      return y && x->Type() == y->Type();
    }
    case CompareBinary: {
      auto* x = FastCast<const BinaryEx>(a);
      auto* y = FastCast<const BinaryEx>(b);
      if (!y || x->Operation() != y->Operation()) return false;
      // Right is pushed first so that Left is compared first.
      work.push_back({x->Right(), y->Right(), false});
      work.push_back({x->Left(), y->Left(), false});
      return true;
    }
    case CompareUnary: {
      auto* x = FastCast<const UnaryEx>(a);
      auto* y = FastCast<const UnaryEx>(b);
      if (!y || x->Operation() != y->Operation()) return false;
      work.push_back({x->Expr(), y->Expr(), false});
      return true;
    }
    case CompareConditional: {
      auto* x = FastCast<const ConditionalEx>(a);
      auto* y = FastCast<const ConditionalEx>(b);
      if (!y) return false;
      work.push_back({x->FalseExpr(), y->FalseExpr(), false});
      work.push_back({x->TrueExpr(), y->TrueExpr(), false});
      work.push_back({x->CondExpr(), y->CondExpr(), false});
      return true;
    }
    case CompareNew: {
      auto* x = FastCast<const NewEx>(a);
      auto* y = FastCast<const NewEx>(b);
      if (!y || !SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->ClassNameRef(), y->ClassNameRef(), false});
      return true;
    }
    case CompareFunctionCall: {
      auto* x = FastCast<const DirectFcnCall>(a);
      auto* y = FastCast<const DirectFcnCall>(b);
      if (!y || !(x->FullName().ResolvedName.QualifiedName == y->FullName().ResolvedName.QualifiedName)) return false;
      if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
      return true;
    }
    case CompareStaticMethodCall: {
      auto* x = FastCast<const DirectStMtdCall>(a);
      auto* y = FastCast<const DirectStMtdCall>(b);
      if (!y || !x->MethodName().Equals(y->MethodName())) return false;
      if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case CompareItem: {
      auto* x = FastCast<const ItemUse>(a);
      auto* y = FastCast<const ItemUse>(b);
      if (!y) return false;
      work.push_back({x->Index(), y->Index(), true});
      work.push_back({x->Array(), y->Array(), true});
      return true;
    }
    default:
      return false;
  }
}

bool RunComparison(const LangElement* a, const LangElement* b) {
  WorkStack<Pair> work;
  work.push_back({a, b, true});
  while (!work.empty()) {
    const Pair p = work.pop();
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
  auto* x = FastCast<const Expression>(a);
  if (!x) return true;
  auto* y = FastCast<const Expression>(b);
  return y && x->Operation() == y->Operation();
}

bool SemanticComparer::Equals(const LangElement* a, const LangElement* b) const { return RunComparison(a, b); }

namespace {

// The branches of GetHashCode, in the order it tries them.
enum HashBranch : int {
  HashNamedType,
  HashPrimitiveType,
  HashOtherElement,
  HashNull,
  HashBool,
  HashString,
  HashLongInt,
  HashDouble,
  HashDirectVar,
  HashStaticField,
  HashGlobalConst,
  HashFunctionCall,
  HashClassConst,
  HashBinary,
  HashUnary,
  HashEncapsed,
  HashOperation,  // an expression hashed by its operation alone
};

int ClassifyForHash(const LangElement* e) {
  auto* x = dynamic_cast<const Expression*>(e);
  if (!x) {
    if (dynamic_cast<const ClassTypeRef*>(e) || dynamic_cast<const TranslatedTypeRef*>(e)) return HashNamedType;
    if (dynamic_cast<const PrimitiveTypeRef*>(e)) return HashPrimitiveType;
    return HashOtherElement;
  }
  if (dynamic_cast<const NullLiteral*>(x)) return HashNull;
  if (dynamic_cast<const BoolLiteral*>(x)) return HashBool;
  if (dynamic_cast<const StringLiteral*>(x)) return HashString;
  if (dynamic_cast<const LongIntLiteral*>(x)) return HashLongInt;
  if (dynamic_cast<const DoubleLiteral*>(x)) return HashDouble;
  if (dynamic_cast<const ILiteral*>(x)) return HashOperation;
  if (dynamic_cast<const DirectVarUse*>(x)) return HashDirectVar;
  if (dynamic_cast<const DirectStFldUse*>(x)) return HashStaticField;
  if (dynamic_cast<const GlobalConstUse*>(x)) return HashGlobalConst;
  if (dynamic_cast<const DirectFcnCall*>(x)) return HashFunctionCall;
  if (dynamic_cast<const DirectClassConstUse*>(x)) return HashClassConst;
  if (dynamic_cast<const VarLikeConstructUse*>(x)) return HashOperation;
  if (dynamic_cast<const BinaryEx*>(x)) return HashBinary;
  if (dynamic_cast<const UnaryEx*>(x)) return HashUnary;
  if (dynamic_cast<const EncapsedExpression*>(x)) return HashEncapsed;
  return HashOperation;
}

}  // namespace

int32_t SemanticComparer::GetHashCode(const LangElement* element) const {
  // Every combination is an XOR, so the parts can be gathered in any order.
  uint32_t hash = 0;
  WorkStack<const LangElement*> work;
  work.push_back(element);
  while (!work.empty()) {
    const LangElement* e = work.pop();
    if (!e) continue;
    switch (BranchOf<ClassifyForHash>(e)) {
      case HashNamedType:
        hash ^= static_cast<uint32_t>(NamedTypeName(e)->GetHashCode());
        break;
      case HashPrimitiveType:
        hash ^= static_cast<uint32_t>(FastCast<const PrimitiveTypeRef>(e)->Type());
        break;
      case HashOtherElement:
        hash ^= 255u;
        break;
      case HashNull:
        hash ^= 0x1000u;
        break;
      case HashBool:
        hash ^= 0x200u + (FastCast<const BoolLiteral>(e)->Value() ? 1u : 0u);
        break;
      case HashString:
        hash ^= static_cast<uint32_t>(StringHash(FastCast<const StringLiteral>(e)->ToString()));
        break;
      case HashLongInt:
        hash ^= static_cast<uint32_t>(DoubleHash(static_cast<double>(FastCast<const LongIntLiteral>(e)->Value())));
        break;
      case HashDouble:
        hash ^= static_cast<uint32_t>(DoubleHash(FastCast<const DoubleLiteral>(e)->Value()));
        break;
      case HashDirectVar: {
        auto* v = FastCast<const DirectVarUse>(e);
        hash ^= static_cast<uint32_t>(StringHash(v->VarName().Value())) ^ 0x100u;
        work.push_back(v->IsMemberOf());
        break;
      }
      case HashStaticField: {
        auto* f = FastCast<const DirectStFldUse>(e);
        hash ^= static_cast<uint32_t>(StringHash(f->PropertyName().Value()));
        work.push_back(f->TargetType());
        break;
      }
      case HashGlobalConst:
        hash ^= static_cast<uint32_t>(
                    FastCast<const GlobalConstUse>(e)->FullName().ResolvedName.QualifiedName.GetHashCode()) ^
                0x3000u;
        break;
      case HashFunctionCall: {
        auto* c = FastCast<const DirectFcnCall>(e);
        hash ^= 0x300u ^ static_cast<uint32_t>(c->SimpleName().GetHashCode());
        work.push_back(c->IsMemberOf());
        break;
      }
      case HashClassConst: {
        auto* k = FastCast<const DirectClassConstUse>(e);
        hash ^= 0x400u ^ static_cast<uint32_t>(StringHash(k->ConstantName()));
        work.push_back(k->TargetType());
        break;
      }
      case HashBinary: {
        auto* bin = FastCast<const BinaryEx>(e);
        work.push_back(bin->Left());
        work.push_back(bin->Right());
        break;
      }
      case HashUnary: {
        auto* u = FastCast<const UnaryEx>(e);
        hash ^= static_cast<uint32_t>(u->Operation());
        work.push_back(u->Expr());
        break;
      }
      case HashEncapsed:
        work.push_back(FastCast<const EncapsedExpression>(e)->GetExpression());
        break;
      default:
        hash ^= static_cast<uint32_t>(FastCast<const Expression>(e)->Operation()) ^ 0x9000u;
        break;
    }
  }
  return static_cast<int32_t>(hash);
}

namespace {
bool IsGlobalConstNamed(const LangElement* e, const QualifiedName& name) {
  auto* g = FastCast<const GlobalConstUse>(e);
  return g && g->FullName().ResolvedName.QualifiedName == name;
}
}  // namespace

bool SemanticEqualityExtensions::IsNullConstant(const LangElement* e) {
  return FastCast<const NullLiteral>(e) || IsGlobalConstNamed(e, QualifiedName::NullName());
}

bool SemanticEqualityExtensions::IsBoolLiteral(const LangElement* e, bool& value) {
  value = false;
  if (auto* b = FastCast<const BoolLiteral>(e)) {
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
  auto* s = FastCast<const StringLiteral>(e);
  if (!s) return false;
  value = s->ToString();
  return true;
}

bool SemanticEqualityExtensions::IsInteger(const LangElement* e, int64_t& value) {
  value = 0;
  auto* l = FastCast<const LongIntLiteral>(e);
  if (!l) return false;
  value = l->Value();
  return true;
}

bool SemanticEqualityExtensions::IsLogicNegation(const Expression* expression, Expression*& operand) {
  if (!expression) throw Platform::ArgumentNullException("expr");
  operand = nullptr;
  if (auto* u = FastCast<const UnaryEx>(expression)) {
    if (u->Operation() != Operations::LogicNegation) return false;
    operand = u->Expr();
    return true;
  }
  auto* b = FastCast<const BinaryEx>(expression);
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
  auto* b = FastCast<const BinaryEx>(Unwrap(expression));
  if (!b || b->Operation() != operation) return false;
  left = b->Left();
  right = b->Right();
  return true;
}

bool SemanticEqualityExtensions::IsFunctionCall(const Expression* expression, const QualifiedName& name,
                                                ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* c = FastCast<const DirectFcnCall>(expression);
  if (!c || c->IsMemberOf() || !(c->FullName().ResolvedName.QualifiedName == name)) return false;
  arguments = c->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsInstanceMethodCall(const Expression* expression, const Name& name,
                                                      ArrayRef<ActualParam>& arguments, Expression*& instance) {
  arguments = {};
  instance = nullptr;
  auto* c = FastCast<const DirectFcnCall>(expression);
  if (!c || !c->IsMemberOf() || !c->SimpleName().Equals(name)) return false;
  arguments = c->CallSignature().Parameters;
  instance = c->IsMemberOf();
  return true;
}

bool SemanticEqualityExtensions::IsStMtdCall(const LangElement* element, const QualifiedName& className,
                                             const Name& methodName, ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* c = FastCast<const DirectStMtdCall>(element);
  if (!c || !c->MethodName().Equals(methodName)) return false;
  const QualifiedName* target = NamedTypeName(c->TargetType());
  if (!target || !(*target == className)) return false;
  arguments = c->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsNewCall(const Expression* expression, const QualifiedName& className,
                                           ArrayRef<ActualParam>& arguments) {
  arguments = {};
  auto* n = FastCast<const NewEx>(expression);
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
