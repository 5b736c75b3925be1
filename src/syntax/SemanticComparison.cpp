/*
 * Decides whether two syntax trees mean the same, computes a hash that agrees with that decision,
 * and recognises some common expression shapes such as a null constant, a negation or a call to a
 * given function. A comparison sorts the left node into a class, checks that the right node fits
 * it, and queues their children as pairs until the list runs empty or a difference turns up. The
 * hash sorts expressions with the same classifier and gathers parts from its own list. The two
 * must change together: whatever the comparison accepts as equal has to hash alike, while unequal
 * elements may share a hash. Call arguments link the halves, since comparing them starts a fresh
 * comparison for each argument.
 */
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
#include "platform/InlineStack.h"

namespace Quillon::PHP::Syntax {

using namespace Ast;

namespace {

// The element as an expression, told by the kind bit it carries: no cast's look-up.
const Expression* AsExpressionOf(const LangElement* e) {
  // The const is dropped just for the call; the result is handed back as const. A null element
  // gives null, which lets the helpers below take optional children without a test of their own.
  return e ? const_cast<LangElement*>(e)->AsExpression() : nullptr;
}

// Every enclosing form, and nothing else, tells the Parenthesis operation, as
// every direct variable tells DirectVarUse: one virtual call rules a node out.
bool HasOperation(const Expression* x, Operations operation) { return x && x->Operation() == operation; }

const DirectVarUse* AsDirectVarUse(const LangElement* e) {
  const Expression* x = AsExpressionOf(e);
  return HasOperation(x, Operations::DirectVarUse) ? static_cast<const DirectVarUse*>(x) : nullptr;
}

// Strips the enclosing forms (parentheses, braces, quotes) around an expression.
const LangElement* Unwrap(const LangElement* e) {
  // Loops because wrappers nest: (($x)) takes two rounds to reach $x. A null element, or a wrapper
  // with nothing inside, ends the loop and comes back as null.
  while (HasOperation(AsExpressionOf(e), Operations::Parenthesis)) {
    auto* enc = FastCast<const EncapsedExpression>(e);
    // Without this exit, a node that tells Parenthesis but fails the cast would keep the loop
    // running forever.
    if (!enc) break;
    e = enc->GetExpression();
  }
  return e;
}

// The literal's text: in place for the literals that hold it in the tree,
// else a copy made in `copy`.
std::u16string_view StringText(const StringLiteral& s, std::u16string& copy) {
  // The returned view points either into the literal or into `copy`, so both must outlive it. Two
  // texts held at the same time need two separate buffers.
  if (auto* simple = FastCast<const StringLiteral::Utf8SimpleStringLiteral>(&s)) return simple->Value();
  if (auto* plain = FastCast<const StringLiteral::Utf8StringLiteral>(&s)) return plain->Value();
  copy = s.ToString();
  return copy;
}

// The classes that the comparison and the hash tell apart. They share no
// instances, so a node is of at most one; an expression's operation names
// the class it most likely is, which one cast then confirms, in place of a
// cast to each class in turn.
enum class NodeClass : uint8_t {
  Encapsed, Null, Bool, String, LongInt, Double, DirectVar, StaticField, GlobalConst, ClassConst,
  NamedType, IndirectType, PrimitiveType, Binary, Unary, Conditional, New, DirectCall, StaticCall, Item, Other
};

NodeClass ClassOfExpression(const Expression* x) {
  // The operation is only a first guess. When its cast fails, control leaves the switch and runs
  // through the full list of casts below, so a wrong guess costs time but does not change the
  // answer.
  switch (x->Operation()) {
    // The one case with no confirming cast, and direct variables are also absent from the list
    // below: the operation alone settles them.
    case Operations::DirectVarUse: return NodeClass::DirectVar;
    case Operations::ItemUse:
      if (FastCast<const ItemUse>(x)) return NodeClass::Item;
      break;
    case Operations::StringLiteral:
      if (FastCast<const StringLiteral>(x)) return NodeClass::String;
      break;
    case Operations::DirectCall:
      if (FastCast<const DirectFcnCall>(x)) return NodeClass::DirectCall;
      break;
    case Operations::Parenthesis:
      if (FastCast<const EncapsedExpression>(x)) return NodeClass::Encapsed;
      break;
    case Operations::LongIntLiteral:
      if (FastCast<const LongIntLiteral>(x)) return NodeClass::LongInt;
      break;
    case Operations::GlobalConstUse:
      if (FastCast<const GlobalConstUse>(x)) return NodeClass::GlobalConst;
      break;
    case Operations::ClassConstUse:
      if (FastCast<const DirectClassConstUse>(x)) return NodeClass::ClassConst;
      break;
    case Operations::DirectStaticFieldUse:
      if (FastCast<const DirectStFldUse>(x)) return NodeClass::StaticField;
      break;
    case Operations::DirectStaticCall:
      if (FastCast<const DirectStMtdCall>(x)) return NodeClass::StaticCall;
      break;
    default: break;
  }
  // Binary and unary nodes always arrive here, as one class covers many operations and so has no
  // case above. Because the classes share no instances, the order of these casts affects speed,
  // not the result.
  if (FastCast<const BinaryEx>(x)) return NodeClass::Binary;
  if (FastCast<const UnaryEx>(x)) return NodeClass::Unary;
  if (FastCast<const EncapsedExpression>(x)) return NodeClass::Encapsed;
  if (FastCast<const NullLiteral>(x)) return NodeClass::Null;
  if (FastCast<const BoolLiteral>(x)) return NodeClass::Bool;
  if (FastCast<const StringLiteral>(x)) return NodeClass::String;
  if (FastCast<const LongIntLiteral>(x)) return NodeClass::LongInt;
  if (FastCast<const DoubleLiteral>(x)) return NodeClass::Double;
  if (FastCast<const DirectStFldUse>(x)) return NodeClass::StaticField;
  if (FastCast<const GlobalConstUse>(x)) return NodeClass::GlobalConst;
  if (FastCast<const DirectClassConstUse>(x)) return NodeClass::ClassConst;
  if (FastCast<const ConditionalEx>(x)) return NodeClass::Conditional;
  if (FastCast<const NewEx>(x)) return NodeClass::New;
  if (FastCast<const DirectFcnCall>(x)) return NodeClass::DirectCall;
  if (FastCast<const DirectStMtdCall>(x)) return NodeClass::StaticCall;
  if (FastCast<const ItemUse>(x)) return NodeClass::Item;
  return NodeClass::Other;
}

// Declared ahead of its definition because ClassOf needs it first.
const QualifiedName* NamedTypeName(const LangElement* e);

NodeClass ClassOf(const LangElement* e) {
  // Expressions are split off first, so the type casts below run for non-expressions only.
  if (const Expression* x = AsExpressionOf(e)) return ClassOfExpression(x);
  if (NamedTypeName(e)) return NodeClass::NamedType;
  if (FastCast<const IndirectTypeRef>(e)) return NodeClass::IndirectType;
  if (FastCast<const PrimitiveTypeRef>(e)) return NodeClass::PrimitiveType;
  return NodeClass::Other;
}

// Short texts with a character above U+007F that is no letter never compare
// equal: such one-to-four-character strings are mostly byte sequences whose
// meaning depends on the file's encoding.
bool ShortTextComparable(std::u16string_view text) {
  // The length counts UTF-16 units. "100€" has four units and a non-letter above U+007F, so it is
  // not comparable; "100 €" has five and is. A character stored as a surrogate pair takes two
  // units, and neither half counts as a letter.
  if (text.size() > 4) return true;
  for (char16_t c : text)
    if (c > 0x7F && !u_isalpha(c)) return false;
  return true;
}

// FNV-1a, fed with whole 16-bit units instead of bytes. The arithmetic is unsigned so that
// overflow wraps, which signed arithmetic would not guarantee.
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
  // The comparison uses ==, under which -0.0 equals 0.0 although their sign bits differ, so the
  // hash has to drop that bit. The mask keeps just the exponent: zero for both zeros, all ones for
  // a NaN.
  if (d != d || d == 0.0) bits &= 0x7FF0000000000000ull;  // NaNs alike, both zeros alike
  // Folds the high half into the low one. 1.0 has the bits 0x3FF0000000000000, so its low half is
  // zero and taking that half alone would lose the value; the fold gives 0x3FF00000.
  return static_cast<int32_t>(static_cast<uint32_t>(bits) ^ static_cast<uint32_t>(bits >> 32));
}

// Both kinds of type reference yield a name, so a ClassTypeRef and a TranslatedTypeRef with the
// same name compare equal and hash alike. The pointer refers into the node; null means the element
// carries no fixed class name, as with an indirect type.
const QualifiedName* NamedTypeName(const LangElement* e) {
  if (auto* c = FastCast<const ClassTypeRef>(e)) return &c->ClassName();
  if (auto* t = FastCast<const TranslatedTypeRef>(e)) return &t->ClassName();
  return nullptr;
}

// Most comparisons and hashes look at a handful of nodes, and the analysis
// asks them at every narrowed expression: the work list keeps them in place.
template <class T>
using WorkStack = InlineStack<T, 16>;

// One comparison still to be done. Either side may be null for an optional child; two nulls count
// as equal, one null as a difference.
struct Pair {
  const LangElement* a;
  const LangElement* b;
  bool checkOperation;  // compared through the full Equals (starts with OperationEquals)
};

// Compares a with b without looking at their children; children to compare
// are pushed to the work list. False at the first difference.
bool CompareNode(const LangElement* a, const LangElement* b, WorkStack<Pair>& work) {
  // Expects both nodes to be non-null and b to be already unwrapped; RunComparison sees to both.
  // Only a is classified, so each case must check b itself before reading it.
  switch (ClassOf(a)) {
    case NodeClass::Encapsed:
      // Wrappers on the left come off here, one per step, while those on the right were stripped
      // by Unwrap before the call. The flag is false because the inner node's operation need not
      // match that of the wrapper.
      work.push_back({static_cast<const EncapsedExpression*>(a)->GetExpression(), b, false});
      return true;
    case NodeClass::Null: return FastCast<const NullLiteral>(b) != nullptr;
    case NodeClass::Bool: {
      auto* x = static_cast<const BoolLiteral*>(a);
      auto* y = FastCast<const BoolLiteral>(b);
      return y && x->Value() == y->Value();
    }
    case NodeClass::String: {
      auto* y = FastCast<const StringLiteral>(b);
      if (!y) return false;
      std::u16string leftCopy, rightCopy;
      const std::u16string_view l = StringText(*static_cast<const StringLiteral*>(a), leftCopy);
      // Two separate nodes holding the same short text, such as "€", are therefore unequal. A node
      // compared with itself never gets this far, as RunComparison accepts identical pointers
      // first.
      return l == StringText(*y, rightCopy) && ShortTextComparable(l);
    }
    case NodeClass::LongInt: {
      auto* x = static_cast<const LongIntLiteral*>(a);
      if (auto* y = FastCast<const LongIntLiteral>(b)) return x->Value() == y->Value();
      // An integer and a double meet as doubles, so 1 equals 1.0 when they are operands. Large
      // values round: 9007199254740993 becomes 9007199254740992.0 and equals that double, whereas
      // two integers are compared exactly above.
      if (auto* y = FastCast<const DoubleLiteral>(b)) return static_cast<double>(x->Value()) == y->Value();
      return false;
    }
    case NodeClass::Double: {
      auto* x = static_cast<const DoubleLiteral*>(a);
      if (auto* y = FastCast<const LongIntLiteral>(b)) return x->Value() == static_cast<double>(y->Value());
      if (auto* y = FastCast<const DoubleLiteral>(b)) return x->Value() == y->Value();
      return false;
    }
    case NodeClass::DirectVar: {
      auto* x = static_cast<const DirectVarUse*>(a);
      auto* y = AsDirectVarUse(b);
      if (!y || x->VarName().Value() != y->VarName().Value()) return false;
      // The object the variable is a member of is part of its identity. For a plain variable both
      // sides are null and the pair passes, while $x against $o->x fails on the single null.
      work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
      return true;
    }
    case NodeClass::StaticField: {
      auto* x = static_cast<const DirectStFldUse*>(a);
      auto* y = FastCast<const DirectStFldUse>(b);
      if (!y || x->PropertyName().Value() != y->PropertyName().Value()) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case NodeClass::GlobalConst: {
      auto* x = static_cast<const GlobalConstUse*>(a);
      auto* y = FastCast<const GlobalConstUse>(b);
      return y && x->ResolvedQualifiedName() == y->ResolvedQualifiedName();
    }
    case NodeClass::ClassConst: {
      auto* x = static_cast<const DirectClassConstUse*>(a);
      auto* y = FastCast<const DirectClassConstUse>(b);
      if (!y || x->ConstantName() != y->ConstantName()) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case NodeClass::NamedType: {
      const QualifiedName* m = NamedTypeName(b);
      return m && *NamedTypeName(a) == *m;
    }
    case NodeClass::IndirectType: {
      auto* x = static_cast<const IndirectTypeRef*>(a);
      auto* y = FastCast<const IndirectTypeRef>(b);
      if (!y) return false;
      work.push_back({x->ClassNameVar(), y->ClassNameVar(), false});
      return true;
    }
    case NodeClass::PrimitiveType: {
      auto* x = static_cast<const PrimitiveTypeRef*>(a);
      auto* y = FastCast<const PrimitiveTypeRef>(b);
      return y && x->Type() == y->Type();
    }
    case NodeClass::Binary: {
      auto* x = static_cast<const BinaryEx*>(a);
      auto* y = FastCast<const BinaryEx>(b);
      // BinaryEx stands for all binary operators, so the class alone does not tell $a + $b from $a
      // - $b. Operand order counts too: $a + $b and $b + $a are different.
      if (!y || x->Operation() != y->Operation()) return false;
      // Right is pushed first so that Left is compared first.
      work.push_back({x->Right(), y->Right(), false});
      work.push_back({x->Left(), y->Left(), false});
      return true;
    }
    case NodeClass::Unary: {
      auto* x = static_cast<const UnaryEx*>(a);
      auto* y = FastCast<const UnaryEx>(b);
      if (!y || x->Operation() != y->Operation()) return false;
      work.push_back({x->Expr(), y->Expr(), false});
      return true;
    }
    case NodeClass::Conditional: {
      auto* x = static_cast<const ConditionalEx*>(a);
      auto* y = FastCast<const ConditionalEx>(b);
      if (!y) return false;
      // Pushed in reverse, so the condition is taken off the list first, then the true branch,
      // then the false one. A branch that is null on both sides counts as equal.
      work.push_back({x->FalseExpr(), y->FalseExpr(), false});
      work.push_back({x->TrueExpr(), y->TrueExpr(), false});
      work.push_back({x->CondExpr(), y->CondExpr(), false});
      return true;
    }
    case NodeClass::New: {
      auto* x = static_cast<const NewEx*>(a);
      auto* y = FastCast<const NewEx>(b);
      // Arguments are compared at once through a nested Equals instead of being queued, so native
      // stack use follows how deeply calls are nested within arguments, not how long an operator
      // chain is.
      if (!y || !SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->ClassNameRef(), y->ClassNameRef(), false});
      return true;
    }
    case NodeClass::DirectCall: {
      auto* x = static_cast<const DirectFcnCall*>(a);
      auto* y = FastCast<const DirectFcnCall>(b);
      if (!y || !(x->FullName().ResolvedName.QualifiedName == y->FullName().ResolvedName.QualifiedName)) return false;
      if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->IsMemberOf(), y->IsMemberOf(), false});
      return true;
    }
    case NodeClass::StaticCall: {
      auto* x = static_cast<const DirectStMtdCall*>(a);
      auto* y = FastCast<const DirectStMtdCall>(b);
      if (!y || !x->MethodName().Equals(y->MethodName())) return false;
      if (!SemanticEqualityExtensions::IsSame(x->CallSignature(), y->CallSignature())) return false;
      work.push_back({x->TargetType(), y->TargetType(), false});
      return true;
    }
    case NodeClass::Item: {
      auto* x = static_cast<const ItemUse*>(a);
      auto* y = FastCast<const ItemUse>(b);
      if (!y) return false;
      // The true flag gives index and array the same treatment as two elements passed to Equals:
      // their operations must match before any wrapper is stripped. $a[1] and $a[1.0] therefore
      // differ, although 1 and 1.0 are equal as operands of an operator.
      work.push_back({x->Index(), y->Index(), true});
      work.push_back({x->Array(), y->Array(), true});
      return true;
    }
    // A kind without a case of its own is equal only to the very same node, which RunComparison
    // has already accepted by pointer. A new kind needs a class, a case here and a matching look
    // at the hash.
    case NodeClass::Other: break;
  }
  return false;
}

bool RunComparison(const LangElement* a, const LangElement* b) {
  WorkStack<Pair> work;
  work.push_back({a, b, true});
  while (!work.empty()) {
    const Pair p = work.pop();
    const LangElement* l = p.a;
    const LangElement* r = p.b;
    // Applies to the root pair and to the parts of an item use. The test sees the nodes as given,
    // before Unwrap, so at these places a wrapper and a bare node count as different operations.
    if (p.checkOperation) {
      if (l == r) continue;
      if (!l || !r) return false;
      if (!SemanticComparer::OperationEquals(l, r)) return false;
    }
    r = Unwrap(r);
    // Tested again because stripping wrappers may have led r to the same node as l, or to null.
    // This must come before the null check, so that two missing children pass.
    if (l == r) continue;
    if (!l || !r) return false;
    if (!CompareNode(l, r, work)) return false;
  }
  // The list ran empty without a difference, so the trees are equal.
  return true;
}

}  // namespace

const SemanticComparer& SemanticComparer::Instance() {
  // Built on the first call. The comparer holds no data, so one shared instance can serve all
  // callers.
  static const Platform::NoDestructor<SemanticComparer> instance;
  return instance.Get();
}

bool SemanticComparer::OperationEquals(const LangElement* a, const LangElement* b) {
  const Expression* x = AsExpressionOf(a);
  // True here means only "not ruled out yet". A type on the left and an expression on the right
  // pass this test and are told apart later, in CompareNode.
  if (!x) return true;
  const Expression* y = AsExpressionOf(b);
  return y && x->Operation() == y->Operation();
}

bool SemanticComparer::Equals(const LangElement* a, const LangElement* b) const {
  // Most pairs asked (an assignment's target and value) differ at the top:
  // told before a work list is made.
  if (a == b) return true;
  // One null is a difference; two nulls were already accepted as identical above. RunComparison
  // repeats the operation test for the root, which is harmless.
  if (!a || !b || !OperationEquals(a, b)) return false;
  return RunComparison(a, b);
}

int32_t SemanticComparer::GetHashCode(const LangElement* element) const {
  // Every combination is an XOR, so the parts can be gathered in any order.
  uint32_t hash = 0;
  WorkStack<const LangElement*> work;
  // A null element is skipped in the loop like a missing child, so its hash is 0.
  work.push_back(element);
  while (!work.empty()) {
    const LangElement* e = work.pop();
    if (!e) continue;
    const Expression* x = AsExpressionOf(e);
    if (!x) {
      if (const QualifiedName* n = NamedTypeName(e)) hash ^= static_cast<uint32_t>(n->GetHashCode());
      else if (auto* p = FastCast<const PrimitiveTypeRef>(e)) hash ^= static_cast<uint32_t>(p->Type());
      else hash ^= 255u;
      continue;
    }
    // Any other literal, construct or expression adds its operation.
    switch (ClassOfExpression(x)) {
      case NodeClass::Null: hash ^= 0x1000u; break;
      case NodeClass::Bool: hash ^= 0x200u + (static_cast<const BoolLiteral*>(x)->Value() ? 1u : 0u); break;
      case NodeClass::String: {
        std::u16string copy;
        hash ^= static_cast<uint32_t>(StringHash(StringText(*static_cast<const StringLiteral*>(x), copy)));
        break;
      }
      case NodeClass::LongInt:
        // Hashed as a double because 1 and 1.0 can compare equal as operands; both give
        // 0x3FF00000. Distinct large integers that round to the same double merely collide.
        hash ^= static_cast<uint32_t>(DoubleHash(static_cast<double>(static_cast<const LongIntLiteral*>(x)->Value())));
        break;
      case NodeClass::Double: hash ^= static_cast<uint32_t>(DoubleHash(static_cast<const DoubleLiteral*>(x)->Value())); break;
      case NodeClass::DirectVar: {
        auto* v = static_cast<const DirectVarUse*>(x);
        // The constant keeps the variable $a from sharing a hash with the string literal "a",
        // whose text is hashed by the same function.
        hash ^= static_cast<uint32_t>(StringHash(v->VarName().Value())) ^ 0x100u;
        work.push_back(v->IsMemberOf());
        break;
      }
      case NodeClass::StaticField: {
        auto* f = static_cast<const DirectStFldUse*>(x);
        hash ^= static_cast<uint32_t>(StringHash(f->PropertyName().Value()));
        work.push_back(f->TargetType());
        break;
      }
      case NodeClass::GlobalConst:
        hash ^= static_cast<uint32_t>(static_cast<const GlobalConstUse*>(x)->ResolvedQualifiedName().GetHashCode()) ^
                0x3000u;
        break;
      case NodeClass::DirectCall: {
        auto* c = static_cast<const DirectFcnCall*>(x);
        // The arguments stay out of the hash, so f(1) and f(2) land on the same value and Equals
        // separates them.
        hash ^= 0x300u ^ static_cast<uint32_t>(c->SimpleName().GetHashCode());
        work.push_back(c->IsMemberOf());
        break;
      }
      case NodeClass::ClassConst: {
        auto* k = static_cast<const DirectClassConstUse*>(x);
        hash ^= 0x400u ^ static_cast<uint32_t>(StringHash(k->ConstantName()));
        work.push_back(k->TargetType());
        break;
      }
      case NodeClass::Binary: {
        auto* bin = static_cast<const BinaryEx*>(x);
        // The operator is not mixed in and XOR ignores order, so $a + $b and $b - $a collide. Two
        // equal operands cancel out: $a . $a hashes to 0.
        work.push_back(bin->Left());
        work.push_back(bin->Right());
        break;
      }
      case NodeClass::Unary: {
        auto* u = static_cast<const UnaryEx*>(x);
        hash ^= static_cast<uint32_t>(u->Operation());
        work.push_back(u->Expr());
        break;
      }
      // A wrapper adds nothing of its own. It must not, since ($x) + 1 and $x + 1 compare equal
      // and so need the same hash.
      case NodeClass::Encapsed: work.push_back(static_cast<const EncapsedExpression*>(x)->GetExpression()); break;
      // Conditionals, object creations, static calls and item uses end up here as well. Their
      // children are not visited, so $a[1] and $b[2] share a hash and rely on Equals.
      default: hash ^= static_cast<uint32_t>(x->Operation()) ^ 0x9000u; break;
    }
  }
  return static_cast<int32_t>(hash);
}

namespace {
bool IsGlobalConstNamed(const LangElement* e, const QualifiedName& name) {
  auto* g = FastCast<const GlobalConstUse>(e);
  return g && g->ResolvedQualifiedName() == name;
}
}  // namespace

bool SemanticEqualityExtensions::IsNullConstant(const LangElement* e) {
  // Null can appear either as a literal node or as a use of the global constant that resolves to
  // that name; both forms count. The boolean tests below follow the same pattern.
  return FastCast<const NullLiteral>(e) || IsGlobalConstNamed(e, QualifiedName::NullName());
}

bool SemanticEqualityExtensions::IsBoolLiteral(const LangElement* e, bool& value) {
  // On return, false in `value` may mean either the constant false or no boolean at all, so
  // callers must look at the result first.
  value = false;
  if (auto* b = FastCast<const BoolLiteral>(e)) {
    value = b->Value();
    return true;
  }
  // The single = is intended: it stores true in `value` and returns true as well.
  if (IsGlobalConstNamed(e, QualifiedName::TrueName())) return value = true;
  return IsGlobalConstNamed(e, QualifiedName::FalseName());
}

bool SemanticEqualityExtensions::IsTrueConstant(const LangElement* e) {
  bool v;
  // The left operand of && runs first and always sets v, so v is never read uninitialised.
  return IsBoolLiteral(e, v) && v;
}

bool SemanticEqualityExtensions::IsFalseConstant(const LangElement* e) {
  bool v;
  return IsBoolLiteral(e, v) && !v;
}

bool SemanticEqualityExtensions::IsStringLiteral(const LangElement* e, std::u16string& value) {
  // Cleared up front so that a false result does not leave the text of an earlier call behind. On
  // success the caller gets its own copy, without the short-text rule of the comparison.
  value.clear();
  auto* s = FastCast<const StringLiteral>(e);
  if (!s) return false;
  value = s->ToString();
  return true;
}

bool SemanticEqualityExtensions::IsInteger(const LangElement* e, int64_t& value) {
  value = 0;
  // Accepts integer literals only; a double literal such as 5.0 is refused even though its value
  // is whole.
  auto* l = FastCast<const LongIntLiteral>(e);
  if (!l) return false;
  value = l->Value();
  return true;
}

bool SemanticEqualityExtensions::IsLogicNegation(const Expression* expression, Expression*& operand) {
  // A null expression throws here instead of returning false. Wrappers are not stripped, so (!$x)
  // as a whole is not recognised, while !($x) is, with ($x) as the operand.
  if (!expression) throw Platform::ArgumentNullException("expr");
  operand = nullptr;
  if (auto* u = FastCast<const UnaryEx>(expression)) {
    if (u->Operation() != Operations::LogicNegation) return false;
    operand = u->Expr();
    return true;
  }
  auto* b = FastCast<const BinaryEx>(expression);
  if (!b) return false;
  // Holds the test for the constant that turns the comparison into a negation: false for the
  // equality operators, true for the inequality ones. So $x == false and $x != true both yield $x,
  // but $x == true yields nothing.
  bool (*side)(const LangElement*) = nullptr;
  switch (b->Operation()) {
    case Operations::Equal:
    case Operations::Identical: side = &IsFalseConstant; break;
    case Operations::NotEqual:
    case Operations::NotIdentical: side = &IsTrueConstant; break;
    default: return false;
  }
  // The right side is tried first. In false === false both sides qualify, and the left one becomes
  // the operand.
  if (side(b->Right())) operand = b->Left();
  else if (side(b->Left())) operand = b->Right();
  return operand != nullptr;
}

bool SemanticEqualityExtensions::IsBinaryEx(const Expression* expression, Operations operation, Expression*& left,
                                            Expression*& right) {
  left = right = nullptr;
  // Only wrappers around the whole expression are removed; the operands are returned with any
  // parentheses of their own.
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
  // A call on an object is refused even if the name matches, so $o->f() does not pass for the
  // function f().
  if (!c || c->IsMemberOf() || !(c->FullName().ResolvedName.QualifiedName == name)) return false;
  arguments = c->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsInstanceMethodCall(const Expression* expression, const Name& name,
                                                      ArrayRef<ActualParam>& arguments, Expression*& instance) {
  arguments = {};
  instance = nullptr;
  auto* c = FastCast<const DirectFcnCall>(expression);
  // The mirror image of IsFunctionCall: an object is required. Only the method name is checked,
  // not the class of the object, which is handed back for the caller to judge.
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
  // A class given through a variable, as in $c::m(), has no fixed name and gives null here, so it
  // never matches.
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
  // As with static calls, new $c has no name to compare and is refused.
  const QualifiedName* target = NamedTypeName(n->ClassNameRef());
  if (!target || !(*target == className)) return false;
  arguments = n->CallSignature().Parameters;
  return true;
}

bool SemanticEqualityExtensions::IsSame(const CallSignature& a, const CallSignature& b) {
  if (a.Parameters.size() == 0) return b.Parameters.size() == 0;
  if (a.Parameters.size() != b.Parameters.size()) return false;
  // Arguments are matched by position, so the same expressions in another order are not the same.
  // The flags go first because they are cheaper to compare than whole expressions.
  for (size_t i = 0; i < a.Parameters.size(); ++i) {
    const ActualParam& x = a.Parameters[i];
    const ActualParam& y = b.Parameters[i];
    if (x.GetFlags() != y.GetFlags()) return false;
    if (!SemanticComparer::Instance().Equals(x.GetExpression(), y.GetExpression())) return false;
  }
  return true;
}

}  // namespace Quillon::PHP::Syntax
