#pragma once
// The base classes of the PHP syntax tree: the property-bag root, language
// elements with parent link, span and visitor dispatch, and the abstract bases
// of statements, expressions, class members and type references. Also the
// member-modifier flags, the operation kinds of expressions and the helpers
// that keep attributes and enum backing types in a node's property bag.
//
// Nodes live in the SyntaxArena of their source unit; parent links and child
// links are plain pointers. Nodes stay small: the bag is one word, many nodes
// keep only a start offset and derive their length, compact variants drop
// fields that equal their defaults.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "syntax/NodeCast.h"
#include "syntax/PropertyCollection.h"
#include "syntax/SyntaxArena.h"
#include "text/Names.h"
#include "text/PhpMemberAttributes.h"
#include "text/Span.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

class TreeVisitor;
class SourceUnit;
// The token kinds of the lexer; the node classes only pass values through.
enum class Tokens : int32_t;

// Flags of PhpMemberAttributes beyond the plain modifiers.
inline constexpr PhpMemberAttributes PhpMemberAttributesVisibilityMask = static_cast<PhpMemberAttributes>(3);
inline constexpr PhpMemberAttributes PhpMemberAttributesPromotedParameter = static_cast<PhpMemberAttributes>(0x200);
constexpr PhpMemberAttributes operator&(PhpMemberAttributes a, PhpMemberAttributes b) {
  return static_cast<PhpMemberAttributes>(static_cast<uint16_t>(a) & static_cast<uint16_t>(b));
}
constexpr PhpMemberAttributes operator~(PhpMemberAttributes a) {
  return static_cast<PhpMemberAttributes>(~static_cast<uint16_t>(a));
}
constexpr PhpMemberAttributes& operator|=(PhpMemberAttributes& a, PhpMemberAttributes b) { return a = a | b; }
constexpr bool HasFlag(PhpMemberAttributes value, PhpMemberAttributes flag) {
  return (static_cast<uint16_t>(value) & static_cast<uint16_t>(flag)) == static_cast<uint16_t>(flag);
}

namespace Ast {

using Syntax::PhpMemberAttributes;
using Syntax::Tokens;

constexpr Tokens TokenOf(char c) { return static_cast<Tokens>(static_cast<int32_t>(c)); }
// The few multi-character token kinds the node classes themselves name.
namespace TokenValues {
inline constexpr Tokens T_ENDIF = static_cast<Tokens>(310);
inline constexpr Tokens T_ELSEIF = static_cast<Tokens>(308);
inline constexpr Tokens T_ELSE = static_cast<Tokens>(309);
inline constexpr Tokens T_ENDWHILE = static_cast<Tokens>(327);
inline constexpr Tokens T_ENDFOR = static_cast<Tokens>(333);
inline constexpr Tokens T_ENDFOREACH = static_cast<Tokens>(331);
inline constexpr Tokens T_ENDSWITCH = static_cast<Tokens>(336);
inline constexpr Tokens T_ENDDECLARE = static_cast<Tokens>(337);
inline constexpr Tokens T_START_HEREDOC = static_cast<Tokens>(383);
inline constexpr Tokens T_END_HEREDOC = static_cast<Tokens>(387);
inline constexpr Tokens T_DOLLAR_OPEN_CURLY_BRACES = static_cast<Tokens>(385);
inline constexpr Tokens T_LOGICAL_OR = static_cast<Tokens>(263);
inline constexpr Tokens T_LOGICAL_XOR = static_cast<Tokens>(264);
inline constexpr Tokens T_LOGICAL_AND = static_cast<Tokens>(265);
inline constexpr Tokens T_COALESCE = static_cast<Tokens>(283);
inline constexpr Tokens T_BOOLEAN_OR = static_cast<Tokens>(284);
inline constexpr Tokens T_BOOLEAN_AND = static_cast<Tokens>(285);
inline constexpr Tokens T_IS_NOT_IDENTICAL = static_cast<Tokens>(286);
inline constexpr Tokens T_IS_IDENTICAL = static_cast<Tokens>(287);
inline constexpr Tokens T_IS_NOT_EQUAL = static_cast<Tokens>(288);
inline constexpr Tokens T_IS_EQUAL = static_cast<Tokens>(289);
inline constexpr Tokens T_SPACESHIP = static_cast<Tokens>(290);
inline constexpr Tokens T_IS_SMALLER_OR_EQUAL = static_cast<Tokens>(291);
inline constexpr Tokens T_IS_GREATER_OR_EQUAL = static_cast<Tokens>(292);
inline constexpr Tokens T_SL = static_cast<Tokens>(293);
inline constexpr Tokens T_SR = static_cast<Tokens>(294);
inline constexpr Tokens T_POW = static_cast<Tokens>(305);
inline constexpr Tokens T_PIPE_OPERATOR = static_cast<Tokens>(399);
inline constexpr Tokens T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG = static_cast<Tokens>(400);
inline constexpr Tokens T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG = static_cast<Tokens>(401);
}  // namespace TokenValues

// The kind of an expression.
enum class Operations : int32_t {
  Plus, Minus, LogicNegation, BitNegation, AtSign, Print, Clone, Match, BoolCast, Int8Cast, Int16Cast, Int32Cast,
  Int64Cast, UInt8Cast, UInt16Cast, UInt32Cast, UInt64Cast, DoubleCast, FloatCast, DecimalCast, StringCast,
  BinaryCast, UnicodeCast, ObjectCast, ArrayCast, UnsetCast, VoidCast, Xor, Or, And, BitOr, BitXor, BitAnd, Equal,
  NotEqual, Identical, NotIdentical, LessThan, GreaterThan, LessThanOrEqual, GreaterThanOrEqual, ShiftLeft,
  ShiftRight, Add, Sub, Mul, Div, Mod, Pow, Concat, Spaceship, Coalesce, Pipe, ConcatN, List, Conditional,
  AssignRef, AssignValue, AssignAdd, AssignSub, AssignMul, AssignPow, AssignDiv, AssignMod, AssignAnd, AssignOr,
  AssignXor, AssignShiftLeft, AssignShiftRight, AssignAppend, AssignPrepend, AssignCoalesce, GlobalConstUse,
  ClassConstUse, PseudoConstUse, DirectVarUse, IndirectVarUse, DirectStaticFieldUse, IndirectStaticFieldUse,
  ItemUse, NullLiteral, BoolLiteral, IntLiteral, LongIntLiteral, DoubleLiteral, StringLiteral, BinaryStringLiteral,
  DirectCall, IndirectCall, DirectStaticCall, IndirectStaticCall, New, Array, InstanceOf, TypeOf, Inclusion, Isset,
  Empty, Eval, Exit, ShellCommand, IncDec, Yield, Throw, Parenthesis, Closure, ArrowFunc,
};

class LangElement;
class TypeDecl;
class GlobalCode;
class Statement;
class Expression;
class AttributeGroup;

// Marker interfaces: tested with dynamic_cast, they carry no members.
class IAstNode {};
class IStatement {};
class IArrayExpression {};
class IAssignmentEx {};
class IBinaryExpression {};
class ILiteral {};
class IMatchEx {};
class IMatchArm {};
class IAttributeElement {};
class IAttributeGroup {};
class IMultipleTypeRef {};
class IYieldLikeEx {};

// Anything the visitor can be handed: nodes, use clauses.
class ITreeNode : public ArenaObject {
 public:
  virtual void VisitMe(TreeVisitor& visitor) = 0;
  virtual Text::Span Span() const = 0;
};

// Root of the nodes: holds the property bag, guarded by the node's lock (a
// stripe of shared re-entrant locks chosen by the node's address).
class AstNode : public ITreeNode, public PropertyCollectionClass, public IAstNode {
 public:
  const PropertyCollection& Properties() const { return PropertiesNoLock(); }
  // The arena's test for the node classes that own nothing beyond their bag
  // (see ArenaBagOnlyClass).
  static bool ArenaBagEmpty(const ArenaObject* object) {
    return static_cast<const AstNode*>(static_cast<const ITreeNode*>(object))->PropertiesNoLock().IsEmpty();
  }
};

// A node of the tree proper: parent link, span, visitor dispatch.
static_assert(IPropertyCollection<AstNode>);

class LangElement : public AstNode {
 public:
  LangElement* ContainingElement() const { return reinterpret_cast<LangElement*>(parent_ & ~KindBits); }
  void SetContainingElement(LangElement* parent) { parent_ = reinterpret_cast<uintptr_t>(parent) | (parent_ & KindBits); }

  // The nearest type declaration strictly above this node.
  virtual TypeDecl* ContainingType() const;
  // The source unit of the GlobalCode at or above this node; null when detached.
  virtual SourceUnit* ContainingSourceUnit() const;
  virtual void SetSpan(Text::Span span) = 0;
  // Cheap class tests for the parent walks (no dynamic_cast per step).
  virtual TypeDecl* AsTypeDecl() { return nullptr; }
  virtual GlobalCode* AsGlobalCode() { return nullptr; }
  // The two asked for most, answered from bits kept beside the parent link
  // (an element is 8-aligned, so the link's low bits are free).
  inline Statement* AsStatement();
  inline Expression* AsExpression();

 protected:
  // The third bit is free for a class of its own to use (see ExpressionStmt).
  static constexpr uintptr_t StatementBit = 1, ExpressionBit = 2, SpareBit = 4, KindBits = 7;
  bool HasSpareBit() const { return (parent_ & SpareBit) != 0; }
  void MarkKind(uintptr_t bit) { parent_ |= bit; }

 private:
  uintptr_t parent_ = 0;  // the parent element | kind bits
};
static_assert(alignof(LangElement) >= 8);

// Spans of nodes that keep only a start offset (-1 for none).
inline int32_t StartOf(Text::Span span) { return span.IsValid() ? span.Start : -1; }
inline Text::Span SpanOf(int32_t start, int32_t length) {
  return start < 0 ? Text::Span::Invalid() : Text::Span::Unchecked(start, length);
}
// From start to end; invalid when either bound is missing.
inline Text::Span SpanFromTo(int32_t start, Text::Span last) {
  if (start < 0 || !last.IsValid() || last.End() < start) return Text::Span::Invalid();
  return Text::Span::Unchecked(start, last.End() - start);
}
// From start to a kept end (-1 for none).
inline Text::Span SpanFromToEnd(int32_t start, int32_t end) {
  if (start < 0 || end < start) return Text::Span::Invalid();
  return Text::Span::Unchecked(start, end - start);
}
inline int32_t EndOf(Text::Span span) { return span.IsValid() ? span.End() : -1; }
inline Text::Span SpanFromTo(Text::Span first, Text::Span last) {
  return first.IsValid() ? SpanFromTo(first.Start, last) : Text::Span::Invalid();
}

class LangElementEntireSpan : public LangElement {
 public:
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }

 protected:
  explicit LangElementEntireSpan(Text::Span span) : span_(span) {}

 private:
  Text::Span span_;
};

class Statement : public LangElementEntireSpan, public IStatement {
 protected:
  explicit Statement(Text::Span span) : LangElementEntireSpan(span) { MarkKind(StatementBit); }
};

class TypeMemberDecl : public LangElementEntireSpan {
 public:
  PhpMemberAttributes Modifiers() const { return modifiers_; }
  void SetModifiers(PhpMemberAttributes m) { modifiers_ = m; }

 protected:
  TypeMemberDecl(Text::Span span, PhpMemberAttributes modifiers) : LangElementEntireSpan(span), modifiers_(modifiers) {}

 private:
  PhpMemberAttributes modifiers_;
};

class Expression : public LangElement {
 public:
  Expression() { MarkKind(ExpressionBit); }
  virtual Operations Operation() const = 0;
  // The analysis' type mask of the expression; the parser leaves it at zero.
  // Relaxed: the analyses of two routines may type a shared expression (a
  // property default, a closure) at once; each write is a whole mask and no
  // other data is published through it.
  uint64_t TypeMask() const { return typeMask_.load(std::memory_order_relaxed); }
  void SetTypeMask(uint64_t mask) { typeMask_.store(mask, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> typeMask_{0};
  static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));
};

class ExpressionEntireSpan : public Expression {
 public:
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }

 protected:
  explicit ExpressionEntireSpan(Text::Span span) : span_(span) {}

 private:
  Text::Span span_;
};

// Expressions that can be dereferenced.
class VarLikeConstructUse : public Expression {
 public:
  // The expression before "->", "?->" or "::" of which this node is a member.
  virtual Expression* IsMemberOf() const { return nullptr; }
  // Marks a member access written with "?->" (stored in the property bag).
  struct NullSafeOperationFlag {
    static const std::shared_ptr<const NullSafeOperationFlag>& Instance();
  };
  bool IsNullSafe() const { return GetProperty<std::shared_ptr<const NullSafeOperationFlag>>() != nullptr; }
};

class VariableUse : public VarLikeConstructUse {};
class CompoundVarUse : public VariableUse {};
class SimpleVarUse : public CompoundVarUse {};

// A reference to a type (Part of hints, new, instanceof, catch, extends, ...).
class TypeRef : public LangElement {
 public:
  // Value equality where a subclass defines it (named references), identity otherwise.
  virtual bool Equals(const TypeRef& other) const { return this == &other; }
  virtual int32_t GetHashCode() const { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(this) >> 4); }
  // The name, for the references that name a type by a name.
  virtual std::optional<Syntax::QualifiedName> QualifiedName() const { return std::nullopt; }
  // The type as PHP would write it.
  virtual std::u16string ToString() const = 0;
};

inline Statement* LangElement::AsStatement() {
  return (parent_ & StatementBit) ? static_cast<Statement*>(this) : nullptr;
}
inline Expression* LangElement::AsExpression() {
  return (parent_ & ExpressionBit) ? static_cast<Expression*>(this) : nullptr;
}

template <>
struct DirectNodeCast<Statement> {
  static constexpr bool Enabled = true;
  using From = LangElement;
  static Statement* Cast(LangElement* e) { return e->AsStatement(); }
};
template <>
struct DirectNodeCast<Expression> {
  static constexpr bool Enabled = true;
  using From = LangElement;
  static Expression* Cast(LangElement* e) { return e->AsExpression(); }
};

// Helpers over the property bag and the parent chain.
struct AstExtensions {
  // The element itself or the nearest element above it that is a T.
  template <class T>
  static T* LookupContainingElement(const LangElement* element) {
    for (auto* e = const_cast<LangElement*>(element); e; e = e->ContainingElement()) {
      if (auto* t = FastCast<T>(e)) return t;
    }
    return nullptr;
  }
  struct EnumBackingType {
    TypeRef* Type = nullptr;
  };
  // The attribute groups written before a declaration; null or empty removes
  // any stored list, and readers take a missing list as empty.
  static void SetAttributes(AstNode& node, ArrayRef<AttributeGroup*> attributes);
  static ArrayRef<AttributeGroup*> GetAttributes(const AstNode& node);
  static void SetEnumBackingType(TypeDecl& type, TypeRef* backingType);
  // Null unless the type is an enum with a stored backing type.
  static TypeRef* GetEnumBackingType(const TypeDecl& type);
};

// A nesting counter of the parser.
struct Scope {
  int32_t Value = 0;
  void Increment() { ++Value; }
  void Decrement() { --Value; }
};


}  // namespace Ast
}  // namespace Quillon::PHP::Syntax
