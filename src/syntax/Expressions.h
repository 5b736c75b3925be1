/*
 * Models PHP expression syntax as arena-made tree nodes that point at their operands by raw
 * pointer and dispatch themselves to a TreeVisitor through VisitMe. A consumer holding an
 * Expression reads Operation() to learn its kind, then goes to the concrete type for the children.
 * Position is handled in three ways: some nodes store a whole span, some store just a start (with
 * an end or a length worked out from the value), and some store nothing and ignore SetSpan. Where
 * several layouts exist for one construct, static Create functions return the base type, so
 * callers should go through the virtual members. Literals can also remember how they were written,
 * either inside the node or in its property bag.
 */
#pragma once
// Expression nodes that are not variables, constants, calls, arrays or
// functions: unary and binary operations, assignments, increments, the
// conditional operator, concatenation lists, instanceof, throw, literals, magic
// constants, the language constructs, enclosed expressions, yield and match.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "syntax/AstNode.h"
#include "syntax/IStringLiteralValue.h"

namespace Quillon::PHP::Syntax::Ast {

// The stored end is a snapshot of the operand's position at construction. If the operand is moved
// afterwards, this node keeps reporting the old end.
class UnaryEx final : public Expression {
 public:
  using ArenaBagOnly = UnaryEx;  // owns nothing beyond its bag
  UnaryEx(Text::Span span, Operations operation, Expression* expr);
  Expression* Expr() const { return expr_; }
  Operations Operation() const override { return operation_; }
  // The operand's end is read once, when the node is made: asking the operand
  // each time would walk a chain of unary operators to its end.
  Text::Span Span() const override { return SpanFromToEnd(start_, end_); }
  // Only the start is taken over; the end of the given span is dropped, since it belongs to the
  // operand. With start 10 and end 25, setting a span that begins at 4 makes the node cover 4 to
  // 25, whatever length was passed.
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* expr_;
  int32_t start_;
  int32_t end_;
  Operations operation_;
};

// Abstract base that holds just the two operands. The operator is left to the subclass, so the
// frequent "." and "==" nodes need no token field, and OperatorToken and Operation must agree
// within each subclass.
class BinaryEx : public Expression, public IBinaryExpression {
 public:
  // "." and "==" get classes of their own; other operators keep their token.
  static BinaryEx* Create(SyntaxArena& arena, Text::Span span, Tokens operatorToken, Expression* left, Expression* right);
  // CommonBinaryEx calls this on each Operation() query instead of storing the result, so a new
  // operator token has to be mapped here before such a node can report its operation.
  static Operations TokenToBinaryOperation(Tokens token);

  Expression* Left() const { return left_; }
  Expression* Right() const { return right_; }
  virtual Tokens OperatorToken() const = 0;
  Text::Span Span() const override;
  // Deliberately does nothing: the node has no position field, so there is nothing to update. Code
  // that shifts positions has to move the operands instead. The other nodes with an empty SetSpan
  // behave the same way.
  void SetSpan(Text::Span) override {}
  void VisitMe(TreeVisitor& visitor) override;

  // Declared here and defined after the class, because each derives from BinaryEx and a base class
  // must be complete at that point.
  class CommonBinaryEx;
  class ConcatBinaryEx;
  class IsEqualBinaryEx;

 protected:
  BinaryEx(Expression* left, Expression* right) : left_(left), right_(right) {}

 private:
  Expression* left_;
  Expression* right_;
};

// Fallback layout for operators without a class of their own. The token is the single stored fact,
// and the operation is computed from it, so the two cannot drift apart.
class BinaryEx::CommonBinaryEx final : public BinaryEx {
 public:
  using ArenaBagOnly = CommonBinaryEx;  // owns nothing beyond its bag
  // The token is narrowed to 16 bits and widened again in OperatorToken. A token value above 65535
  // would come back as a different token, so token numbering has to stay within that range.
  CommonBinaryEx(Tokens token, Expression* left, Expression* right)
      : BinaryEx(left, right), token_(static_cast<uint16_t>(token)) {}
  Tokens OperatorToken() const override { return static_cast<Tokens>(token_); }
  Operations Operation() const override { return TokenToBinaryOperation(OperatorToken()); }

 private:
  uint16_t token_;
};

// Covers the two-operand "." and reports Concat. ConcatEx, which holds a list of parts, reports
// ConcatN, so code interested in all concatenation has to handle both.
class BinaryEx::ConcatBinaryEx final : public BinaryEx {
 public:
  using ArenaBagOnly = ConcatBinaryEx;  // owns nothing beyond its bag
  ConcatBinaryEx(Expression* left, Expression* right) : BinaryEx(left, right) {}
  Tokens OperatorToken() const override { return TokenOf('.'); }
  Operations Operation() const override { return Operations::Concat; }
};

class BinaryEx::IsEqualBinaryEx final : public BinaryEx {
 public:
  using ArenaBagOnly = IsEqualBinaryEx;  // owns nothing beyond its bag
  IsEqualBinaryEx(Expression* left, Expression* right) : BinaryEx(left, right) {}
  Tokens OperatorToken() const override { return TokenValues::T_IS_EQUAL; }
  Operations Operation() const override { return Operations::Equal; }
};

// Shared part of by-value and by-reference assignment. The target is typed as VarLikeConstructUse
// rather than Expression, which keeps arbitrary expressions off the left side at compile time. No
// position is stored, so SetSpan has no effect.
class AssignEx : public Expression, public IAssignmentEx {
 public:
  VarLikeConstructUse* Target() const { return target_; }
  Expression* RValue() const { return rValue_; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}

 protected:
  AssignEx(VarLikeConstructUse* target, Expression* rValue);

 private:
  VarLikeConstructUse* target_;
  Expression* rValue_;
};

// Groups plain and compound assignment under one visitor method; the two differ only in what
// Operation() returns. Use Create rather than naming a subclass, so that the choice of layout
// stays in one place.
class ValueAssignEx : public AssignEx {
 public:
  static ValueAssignEx* Create(SyntaxArena& arena, Text::Span span, Operations operation, VarLikeConstructUse* target,
                               Expression* value);
  void VisitMe(TreeVisitor& visitor) override;
  class AssignValue;
  class GenericValueAssignEx;

 protected:
  using AssignEx::AssignEx;
};

// Plain "=" needs no operation field, because the type itself tells the operation. The compound
// forms pay for the field in GenericValueAssignEx.
class ValueAssignEx::AssignValue final : public ValueAssignEx {
 public:
  using ArenaBagOnly = AssignValue;  // owns nothing beyond its bag
  AssignValue(VarLikeConstructUse* target, Expression* value) : ValueAssignEx(target, value) {}
  Operations Operation() const override { return Operations::AssignValue; }
};

class ValueAssignEx::GenericValueAssignEx final : public ValueAssignEx {
 public:
  using ArenaBagOnly = GenericValueAssignEx;  // owns nothing beyond its bag
  // The operation is stored as given, without a check that it is an assignment, so the caller must
  // pass a suitable one.
  GenericValueAssignEx(Operations operation, VarLikeConstructUse* target, Expression* value)
      : ValueAssignEx(target, value), operation_(operation) {}
  Operations Operation() const override { return operation_; }

 private:
  Operations operation_;
};

// Kept beside ValueAssignEx, not under it, so a visitor receives reference assignment through a
// separate VisitMe and a test for ValueAssignEx does not match it.
class RefAssignEx final : public AssignEx {
 public:
  using ArenaBagOnly = RefAssignEx;  // owns nothing beyond its bag
  RefAssignEx(VarLikeConstructUse* target, Expression* value) : AssignEx(target, value) {}
  Operations Operation() const override { return Operations::AssignRef; }
  void VisitMe(TreeVisitor& visitor) override;
};

// One node type for all four forms, with direction and position packed into flags. Operation() is
// IncDec for each of them, so callers must ask Inc() and IsPost() to tell them apart.
class IncDecEx final : public ExpressionEntireSpan {
 public:
  using ArenaBagOnly = IncDecEx;  // owns nothing beyond its bag
  // Bits that combine: $i++ gives 1 | 2 = 3, ++$i gives 1, $i-- gives 2 and --$i gives 0. None is
  // therefore a real state, the prefix decrement, and must not be read as "not set".
  enum Flags : uint8_t { None = 0, Incrementation = 1, Post = 2 };
  IncDecEx(Text::Span span, bool increment, bool post, VariableUse* variable)
      : ExpressionEntireSpan(span), variable_(variable),
        flags_(static_cast<uint8_t>((increment ? Incrementation : 0) | (post ? Post : 0))) {}
  VariableUse* Variable() const { return variable_; }
  uint8_t GetFlags() const { return flags_; }
  bool Inc() const { return flags_ & Incrementation; }
  bool IsPost() const { return flags_ & Post; }
  Operations Operation() const override { return Operations::IncDec; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  VariableUse* variable_;
  uint8_t flags_;
};

// Serves both the full conditional and the short form. The position is worked out from the parts
// on request, so none of it is stored here.
class ConditionalEx final : public Expression {
 public:
  using ArenaBagOnly = ConditionalEx;  // owns nothing beyond its bag
  ConditionalEx(Expression* condExpr, Expression* trueExpr, Expression* falseExpr)
      : condExpr_(condExpr), trueExpr_(trueExpr), falseExpr_(falseExpr) {}
  Expression* CondExpr() const { return condExpr_; }
  // Visitors and other readers must test this for null before following it: for $a ?: $b the
  // condition also supplies the result, and it is not repeated here.
  Expression* TrueExpr() const { return trueExpr_; }  // null for "?:"
  Expression* FalseExpr() const { return falseExpr_; }
  Operations Operation() const override { return Operations::Conditional; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* condExpr_;
  Expression* trueExpr_;
  Expression* falseExpr_;
};

// A flat list of parts in one node, which avoids the deep left-leaning chain that nested
// two-operand nodes would form. The parts are read in list order.
class ConcatEx final : public Expression {
 public:
  using ArenaBagOnly = ConcatEx;  // owns nothing beyond its bag
  explicit ConcatEx(ArrayRef<Expression*> expressions) : expressions_(expressions) {}
  const ArrayRef<Expression*>& Expressions() const { return expressions_; }
  Operations Operation() const override { return Operations::ConcatN; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Expression*> expressions_;
};

// The right side is a TypeRef, not an Expression, so a walk over child expressions alone will not
// reach the class name.
class InstanceOfEx final : public Expression {
 public:
  using ArenaBagOnly = InstanceOfEx;  // owns nothing beyond its bag
  InstanceOfEx(Expression* expression, TypeRef* classNameRef) : expression_(expression), classNameRef_(classNameRef) {}
  Expression* GetExpression() const { return expression_; }
  TypeRef* ClassNameRef() const { return classNameRef_; }
  Operations Operation() const override { return Operations::InstanceOf; }
  Text::Span Span() const override;
  void SetSpan(Text::Span) override {}
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* expression_;
  TypeRef* classNameRef_;
};

class ThrowEx final : public Expression {
 public:
  using ArenaBagOnly = ThrowEx;  // owns nothing beyond its bag
  ThrowEx(Text::Span span, Expression* expression);
  Expression* GetExpression() const { return expression_; }
  Operations Operation() const override { return Operations::Throw; }
  Text::Span Span() const override { return SpanFromToEnd(start_, end_); }  // the operand's end kept, as for UnaryEx
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* expression_;
  int32_t start_;
  int32_t end_;
};

// ---- Literals ----

enum class NumberLiteralFlags : uint8_t {
  // Each non-zero value is a separate bit, so several can describe one literal: Floating |
  // Exponent is 1 | 64 = 65. With Exponent at 64, a single bit (128) is still free in the uint8_t.
  None = 0, Floating = 1, Binary = 2, Octal = 4, OctalPrefix = 8, Hexadecimal = 16, Separators = 32, Exponent = 64
};
// A scoped enum has no built-in "|", hence the round trip through uint8_t. There is no matching
// "&" beside it, so testing a single flag needs the same kind of cast.
constexpr NumberLiteralFlags operator|(NumberLiteralFlags a, NumberLiteralFlags b) {
  return static_cast<NumberLiteralFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// The decoded value a literal is made from.
using LiteralValue = std::variant<std::monostate, int64_t, int32_t, double, bool, std::u16string,
                                  std::shared_ptr<const IStringLiteralValue>, std::vector<uint8_t>>;

// Base for constant values, with a protocol for the written text. KeepWrittenText tries to record
// it inside the node, WrittenText rebuilds it, and ForgetWrittenText drops it. A subclass that
// overrides one of the three has to override the others as well, or it will claim text it cannot
// return or cannot clear.
class Literal : public Expression, public ILiteral {
 public:
  static Literal* Create(SyntaxArena& arena, Text::Span span, const LiteralValue& value, std::u16string_view sourceText);
  static NumberLiteralFlags DetermineNumberLiteralFlags(std::u16string_view text);
  // The literal as written, kept in the property bag when the factory had it.
  std::u16string SourceText() const;
  void SetSourceText(const std::u16string* text);
  // The written text as a string shared with equal literals (bag key of its own).
  struct SharedSourceText {
    // Wrapped in a struct because the property bag is queried by type: this gives the shared text
    // an entry distinct from a plain stored string. The pointee is const since several literals
    // may refer to it.
    std::shared_ptr<const std::u16string> Text;
  };
  std::shared_ptr<const std::u16string> SharedText() const { return GetProperty<SharedSourceText>().Text; }
  // Keeps the written text in the node itself, without a bag entry, when the
  // node's value tells it (a plain integer, a string without escapes); false
  // when the text has to be stored some other way.
  virtual bool KeepWrittenText(std::u16string_view text) { return false; }

 protected:
  // The text kept by KeepWrittenText, and its removal.
  virtual bool WrittenText(std::u16string& text) const { return false; }
  // An empty body is right for the default, because the base KeepWrittenText never records
  // anything in the node.
  virtual void ForgetWrittenText() {}
};

// Keeps just the start, since the keyword has four letters in whatever case it is written.
class NullLiteral final : public Literal {
 public:
  using ArenaBagOnly = NullLiteral;  // owns nothing beyond its bag
  explicit NullLiteral(Text::Span span) : start_(StartOf(span)) {}
  Operations Operation() const override { return Operations::NullLiteral; }
  // The length is a constant, so the length of a span passed to the constructor or to SetSpan has
  // no influence.
  Text::Span Span() const override { return SpanOf(start_, 4); }
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  int32_t start_;
};

// Derives its length from the value: a literal starting at 10 covers four characters for true and
// five for false. Like NullLiteral, it ignores the length of any span it is given.
class BoolLiteral final : public Literal {
 public:
  using ArenaBagOnly = BoolLiteral;  // owns nothing beyond its bag
  BoolLiteral(Text::Span span, bool value) : start_(StartOf(span)), value_(value) {}
  bool Value() const { return value_; }
  Operations Operation() const override { return Operations::BoolLiteral; }
  Text::Span Span() const override { return SpanOf(start_, value_ ? 4 : 5); }
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  int32_t start_;
  bool value_;
};

// Stores a full span because the value does not determine the length: 42, 0x2A and 4_2 differ in
// width or form though each denotes 42.
class LongIntLiteral final : public Literal {
 public:
  using ArenaBagOnly = LongIntLiteral;  // owns nothing beyond its bag
  // Takes the flags as given and leaves writtenDecimal_ false, so a literal built this way
  // remembers no source text until KeepWrittenText succeeds.
  LongIntLiteral(Text::Span span, int64_t value, NumberLiteralFlags flags) : value_(value), span_(span), flags_(flags) {}
  // The literal as written (none: empty), with the flags of that text; the
  // literal keeps the text when it can say it from its value, else its bag
  // holds a copy.
  static LongIntLiteral* Create(SyntaxArena& arena, Text::Span span, int64_t value, std::u16string_view writtenText);
  int64_t Value() const { return value_; }
  NumberLiteralFlags NumberFlags() const { return flags_; }
  Operations Operation() const override { return Operations::LongIntLiteral; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  // Dispatches as an integer literal; the notation it was written in has to be read from
  // NumberFlags().
  void VisitMe(TreeVisitor& visitor) override;
  // A decimal number written without sign, leading zeros or separators.
  bool KeepWrittenText(std::u16string_view text) override;

 protected:
  bool WrittenText(std::u16string& text) const override;
  void ForgetWrittenText() override { writtenDecimal_ = false; }

 private:
  int64_t value_;
  Text::Span span_;
  NumberLiteralFlags flags_;
  // One bool stands in for a copy of the text. For value 42 written as "42" it is enough to print
  // the value again; "042" or "4_2" could not be rebuilt that way and must leave it false.
  bool writtenDecimal_ = false;  // the written text is the value in decimal
};

// Has no override of KeepWrittenText, so the base answer of false applies and the written form
// must be stored outside the node. A double does not tell its spelling: 1.0, 1.00 and 1e0 are the
// same value.
class DoubleLiteral final : public Literal {
 public:
  using ArenaBagOnly = DoubleLiteral;  // owns nothing beyond its bag
  DoubleLiteral(Text::Span span, double value, NumberLiteralFlags flags) : value_(value), span_(span), flags_(flags) {}
  double Value() const { return value_; }
  NumberLiteralFlags NumberFlags() const { return flags_; }
  Operations Operation() const override { return Operations::DoubleLiteral; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  double value_;
  Text::Span span_;
  NumberLiteralFlags flags_;
};

// Abstract front for three layouts: text with a full span, text with just a start, and a shared
// value that may hold 8-bit data. Callers should use ToString() and Contains8bitText() instead of
// assuming a layout.
class StringLiteral : public Literal {
 public:
  // A plain quoted string (value length + 2 == span length) keeps only its start.
  static StringLiteral* Create(SyntaxArena& arena, Text::Span span, std::u16string_view value);
  // The same with the text as written (none: empty): the literal keeps it when
  // it can say it from its value, else its bag holds a copy.
  static StringLiteral* Create(SyntaxArena& arena, Text::Span span, std::u16string_view value,
                               std::u16string_view writtenText);
  // The same for a value that lies in place between the delimiters of the
  // written text (a quoted literal without escapes); inline for the plain
  // quoted string, which most literals of code are.
  static StringLiteral* CreateInPlace(SyntaxArena& arena, Text::Span span, std::u16string_view value,
                                      std::u16string_view writtenText);
  // The two text layouts inherit this false; RawStringLiteral asks its value instead.
  virtual bool Contains8bitText() const { return false; }
  virtual std::u16string ToString() const = 0;
  Operations Operation() const override { return Operations::StringLiteral; }
  void VisitMe(TreeVisitor& visitor) override;
  class Utf8StringLiteral;
  class Utf8SimpleStringLiteral;
  class RawStringLiteral;
};

// For literals whose written width is not the value plus two quotes. The source "a\n" takes five
// characters with its quotes but has a value of two, and 2 + 2 is not 5, so the span has to be
// stored.
class StringLiteral::Utf8StringLiteral final : public StringLiteral {
 public:
  using ArenaBagOnly = Utf8StringLiteral;  // owns nothing beyond its bag
  Utf8StringLiteral(Text::Span span, TextRef value) : value_(value), span_(span) {}
  std::u16string_view Value() const { return value_; }
  // Builds a new string on every call. Value() returns a view without copying, valid as long as
  // the text behind value_ lives.
  std::u16string ToString() const override { return std::u16string(value_.View()); }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }

 private:
  TextRef value_;
  Text::Span span_;
};

// Compact layout for plain quoted strings: the span's length is recomputed from the value and the
// quote is one character. It is valid only while value length + 2 equals the source width, so a
// literal with escapes must use Utf8StringLiteral.
class StringLiteral::Utf8SimpleStringLiteral final : public StringLiteral {
 public:
  using ArenaBagOnly = Utf8SimpleStringLiteral;  // owns nothing beyond its bag
  Utf8SimpleStringLiteral(Text::Span span, TextRef value) : value_(value), start_(StartOf(span)) {}
  std::u16string_view Value() const { return value_; }
  std::u16string ToString() const override { return std::u16string(value_.View()); }
  // For 'abc' starting at 7 the value has 3 units, giving a span of start 7 and length 5. Lengths
  // count char16_t units, so a character stored as a surrogate pair adds two.
  Text::Span Span() const override { return SpanOf(start_, static_cast<int32_t>(value_.size()) + 2); }
  // The new length is ignored. Giving the node a span that does not fit its value does not resize
  // it.
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  // The value between two equal delimiters, as written.
  bool KeepWrittenText(std::u16string_view text) override;
  // A written text the literal cannot say from its value, kept in its bag.
  [[gnu::noinline]] void KeepWrittenTextInBag(std::u16string_view text);
  // KeepWrittenText for a literal made of `body`: when that is the very text
  // between text's delimiters, the value is known to match and only the
  // delimiters are checked.
  bool KeepWrittenTextAround(std::u16string_view text, std::u16string_view body) {
    // Pointer identity replaces a character comparison: body must begin one unit after text and be
    // exactly two units shorter, as with 'abc' (5) around abc (3). The comparison with value_
    // checks the size alone, so the caller must pass the very text this literal was made from.
    // Anything else takes the slower KeepWrittenText.
    if (body.data() != text.data() + 1 || text.size() != body.size() + 2 || body.size() != value_.size()) {
      return KeepWrittenText(text);
    }
    // The size test above guarantees at least two units here, so front and back exist even for an
    // empty string such as ''. A zero delimiter is refused because 0 in quote_ means that no text
    // is kept.
    if (text.front() != text.back() || text.front() == 0) return false;
    quote_ = text.front();
    return true;
  }

 protected:
  bool WrittenText(std::u16string& text) const override;
  void ForgetWrittenText() override { quote_ = 0; }

 private:
  TextRef value_;
  int32_t start_;
  // Together with value_ this is the entire written text: quote, value, quote. That is why no
  // separate copy is needed when both delimiters are equal.
  char16_t quote_ = 0;  // the delimiter around the value as written; 0 when not kept
};

inline StringLiteral* StringLiteral::CreateInPlace(SyntaxArena& arena, Text::Span span, std::u16string_view value,
                                                  std::u16string_view writtenText) {
  // Leaves the fast path when the value plus two quotes does not fill the span or when there is no
  // written text to keep. For b'abc' the value has 3 units and the span 6, so 5 differs from 6 and
  // Create picks the layout. The cast to a signed 64-bit type keeps the sum and the comparison
  // free of unsigned conversion.
  if (static_cast<int64_t>(value.size()) + 2 != span.Length || writtenText.empty()) [[unlikely]] {
    return Create(arena, span, value, writtenText);
  }
  auto* literal = arena.New<Utf8SimpleStringLiteral>(span, arena.NewText(value));
  // The node gets the first chance to keep the text. Only if the delimiters cannot be expressed by
  // a single quote_ does the text go to the bag, so it is not held twice.
  if (!literal->KeepWrittenTextAround(writtenText, value)) [[unlikely]] literal->KeepWrittenTextInBag(writtenText);
  return literal;
}

// Holds a reference-counted value, so the node does own something beyond its bag. That is why it
// lacks the ArenaBagOnly alias; adding it would contradict what the alias states.
class StringLiteral::RawStringLiteral final : public StringLiteral {
 public:
  RawStringLiteral(Text::Span span, std::shared_ptr<const IStringLiteralValue> value);
  // Dereferences without a test, as do Contains8bitText and ToString, so the pointer must be
  // non-null for the node's whole life.
  const IStringLiteralValue& Value() const { return *value_; }
  bool Contains8bitText() const override { return value_->Contains8bitText(); }
  std::u16string ToString() const override { return value_->ToString(); }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }

 private:
  std::shared_ptr<const IStringLiteralValue> value_;
  Text::Span span_;
};

// Derives from Literal, not StringLiteral, so it has its own operation and visitor method, and
// code that handles StringLiteral does not see it. Contains8bitText and ToString share names with
// that class but are not virtual here.
class BinaryStringLiteral final : public Literal {
 public:
  BinaryStringLiteral(Text::Span span, ArrayRef<uint8_t> value) : value_(value), span_(span) {}
  const ArrayRef<uint8_t>& Value() const { return value_; }
  bool Contains8bitText() const { return true; }
  // Raw bytes have no text form.
  std::u16string ToString() const;
  Operations Operation() const override { return Operations::BinaryStringLiteral; }
  Text::Span Span() const override { return span_; }
  void SetSpan(Text::Span span) override { span_ = span; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<uint8_t> value_;
  Text::Span span_;
};

// Remembers which magic constant was used, not what it evaluates to. Only the start is stored, so
// the length of a span given to the constructor or SetSpan is dropped.
class PseudoConstUse final : public Expression {
 public:
  enum class Types : int32_t { Line, File, Class, Trait, Function, Method, Property, Namespace, Dir };
  PseudoConstUse(Text::Span span, Types type) : start_(StartOf(span)), type_(type) {}
  Types Type() const { return type_; }
  static std::u16string_view TypeToDefaultString(Types t);
  Operations Operation() const override { return Operations::PseudoConstUse; }
  Text::Span Span() const override;
  void SetSpan(Text::Span span) override { start_ = StartOf(span); }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  int32_t start_;
  Types type_;
};

// ---- Language constructs ----

enum class InclusionTypes : int32_t { Include, IncludeOnce, Require, RequireOnce };

// All four inclusion forms report the single operation Inclusion; InclusionType() tells include
// from require and the once variants.
class IncludingEx final : public ExpressionEntireSpan {
 public:
  IncludingEx(Text::Span span, bool isConditional, InclusionTypes type, Expression* target)
      : ExpressionEntireSpan(span), target_(target), type_(type), isConditional_(isConditional) {}
  Expression* Target() const { return target_; }
  InclusionTypes InclusionType() const { return type_; }
  bool IsConditional() const { return isConditional_; }
  Operations Operation() const override { return Operations::Inclusion; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* target_;
  InclusionTypes type_;
  bool isConditional_;
};

// Keeps all arguments of one isset in a single node, in list order, instead of a chain of nodes
// joined by "and".
class IssetEx final : public ExpressionEntireSpan {
 public:
  using ArenaBagOnly = IssetEx;  // owns nothing beyond its bag
  IssetEx(Text::Span span, ArrayRef<Expression*> varList) : ExpressionEntireSpan(span), varList_(varList) {}
  const ArrayRef<Expression*>& VarList() const { return varList_; }
  Operations Operation() const override { return Operations::Isset; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Expression*> varList_;
};

class EmptyEx final : public ExpressionEntireSpan {
 public:
  using ArenaBagOnly = EmptyEx;  // owns nothing beyond its bag
  EmptyEx(Text::Span span, Expression* expression);
  Expression* GetExpression() const { return expression_; }
  Operations Operation() const override { return Operations::Empty; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* expression_;
};

class EvalEx final : public ExpressionEntireSpan {
 public:
  EvalEx(Text::Span span, Expression* code) : ExpressionEntireSpan(span), code_(code) {}
  Expression* Code() const { return code_; }
  Operations Operation() const override { return Operations::Eval; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* code_;
};

// The pointer is stored unchecked, and PHP allows exit without an argument, so readers should be
// prepared for a null ResultExpr().
class ExitEx final : public ExpressionEntireSpan {
 public:
  ExitEx(Text::Span span, Expression* resultExpr) : ExpressionEntireSpan(span), resultExpr_(resultExpr) {}
  Expression* ResultExpr() const { return resultExpr_; }
  Operations Operation() const override { return Operations::Exit; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* resultExpr_;
};

class ShellEx final : public ExpressionEntireSpan {
 public:
  ShellEx(Text::Span span, Expression* command) : ExpressionEntireSpan(span), command_(command) {}
  Expression* Command() const { return command_; }
  Operations Operation() const override { return Operations::ShellCommand; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* command_;
};

// Represents three shapes: a bare yield with neither part, a value alone, and key => value.
// Readers must allow for null in both accessors, but a key implies a value.
class YieldEx final : public ExpressionEntireSpan, public IYieldLikeEx {
 public:
  // A key without a value is refused.
  YieldEx(Text::Span span, Expression* keyExpr, Expression* valueExpr);
  Expression* KeyExpr() const { return keyExpr_; }
  Expression* ValueExpr() const { return valueExpr_; }
  Operations Operation() const override { return Operations::Yield; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* keyExpr_;
  Expression* valueExpr_;
};

class YieldFromEx final : public ExpressionEntireSpan, public IYieldLikeEx {
 public:
  YieldFromEx(Text::Span span, Expression* valueExpr);
  Expression* ValueExpr() const { return valueExpr_; }
  // The same operation as YieldEx, so a switch on Operation() cannot separate the two; use the
  // concrete type or the visitor where delegation matters.
  Operations Operation() const override { return Operations::Yield; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* valueExpr_;
};

// A part of a match and not an expression itself: it has no Operation() and is reached through
// MatchEx::MatchItems().
class MatchArm final : public LangElementEntireSpan, public IMatchArm {
 public:
  // An empty condition list is the "default" arm.
  MatchArm(Text::Span span, ArrayRef<Expression*> conditionList, Expression* expression);
  // Check for an empty list before reading conditions; in that case the arm is the default and
  // there is no first element.
  const ArrayRef<Expression*>& ConditionList() const { return conditionList_; }
  Expression* GetExpression() const { return expression_; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  ArrayRef<Expression*> conditionList_;
  Expression* expression_;
};

// The arms are kept in the order of the list given, which matters because PHP tries match
// conditions from first to last.
class MatchEx final : public ExpressionEntireSpan, public IMatchEx {
 public:
  MatchEx(Text::Span span, Expression* matchValue, ArrayRef<MatchArm*> matchItems);
  Expression* MatchValue() const { return matchValue_; }
  const ArrayRef<MatchArm*>& MatchItems() const { return matchItems_; }
  Operations Operation() const override { return Operations::Match; }
  void VisitMe(TreeVisitor& visitor) override;

 private:
  Expression* matchValue_;
  ArrayRef<MatchArm*> matchItems_;
};

// ---- Enclosed expressions ----

class EncapsedExpression : public ExpressionEntireSpan {
 public:
  // The expression between the delimiters. The node's own span is stored separately, so it does
  // not follow changes to this child.
  Expression* GetExpression() const { return expression_; }
  virtual Tokens OpenToken() const = 0;
  virtual Tokens CloseToken() const = 0;
  // Every subclass inherits Parenthesis, including the quoted and heredoc forms. To find out which
  // delimiters were used, ask OpenToken() and CloseToken() or test the concrete type.
  Operations Operation() const override { return Operations::Parenthesis; }
  void VisitMe(TreeVisitor& visitor) override;

  class ParenthesisExpression;
  class BracesExpression;
  class DollarBracesExpression;
  class StringEncapsedExpression;
  class SingleQuotedExpression;
  class DoubleQuotedExpression;
  class BackQuotedExpression;
  class NowDocExpression;
  class HereDocExpression;

 protected:
  EncapsedExpression(Text::Span span, Expression* expression) : ExpressionEntireSpan(span), expression_(expression) {}

 private:
  Expression* expression_;
};

// Generates subclasses that differ just in their two delimiter tokens. The macros are undefined
// right after use, so they do not leak into files that include this header.
#define QUILLON_ENCAPSED(Name, Base, Open, Close)                           \
  class EncapsedExpression::Name final : public Base {                      \
   public:                                                                  \
    using ArenaBagOnly = Name;                                              \
    Name(Text::Span span, Expression* expression) : Base(span, expression) {} \
    Tokens OpenToken() const override { return Open; }                      \
    Tokens CloseToken() const override { return Close; }                    \
  };
// Note the third use below: "${" is one token of its own, yet it is closed by the ordinary "}".
QUILLON_ENCAPSED(ParenthesisExpression, EncapsedExpression, TokenOf('('), TokenOf(')'))
QUILLON_ENCAPSED(BracesExpression, EncapsedExpression, TokenOf('{'), TokenOf('}'))
QUILLON_ENCAPSED(DollarBracesExpression, EncapsedExpression, TokenValues::T_DOLLAR_OPEN_CURLY_BRACES, TokenOf('}'))
#undef QUILLON_ENCAPSED

class EncapsedExpression::StringEncapsedExpression : public EncapsedExpression {
 public:
  // Labels are the delimiters as text, which a token cannot give for heredoc and nowdoc, where the
  // label is chosen by the programmer.
  virtual std::u16string OpenLabel() const = 0;
  virtual std::u16string CloseLabel() const = 0;

 protected:
  using EncapsedExpression::EncapsedExpression;
};

// The same character serves as opening and closing token and as both labels. The labels are
// one-character strings built on each call, so for '"' OpenLabel() and CloseLabel() both return a
// single double quote.
#define QUILLON_QUOTED(Name, Quote)                                                    \
  class EncapsedExpression::Name final : public StringEncapsedExpression {             \
   public:                                                                             \
    using ArenaBagOnly = Name;                                                         \
    Name(Text::Span span, Expression* expression) : StringEncapsedExpression(span, expression) {} \
    Tokens OpenToken() const override { return TokenOf(Quote); }                       \
    Tokens CloseToken() const override { return TokenOf(Quote); }                      \
    std::u16string OpenLabel() const override { return std::u16string(1, Quote); }     \
    std::u16string CloseLabel() const override { return std::u16string(1, Quote); }    \
  };
QUILLON_QUOTED(SingleQuotedExpression, '\'')
QUILLON_QUOTED(DoubleQuotedExpression, '"')
QUILLON_QUOTED(BackQuotedExpression, '`')
#undef QUILLON_QUOTED

class EncapsedExpression::NowDocExpression final : public StringEncapsedExpression {
 public:
  using ArenaBagOnly = NowDocExpression;  // owns nothing beyond its bag
  NowDocExpression(Text::Span span, Expression* expression, TextRef label)
      : StringEncapsedExpression(span, expression), label_(label) {}
  std::u16string_view Label() const { return label_; }
  // Shares both tokens with HereDocExpression, so tokens alone do not tell nowdoc from heredoc;
  // the concrete type does.
  Tokens OpenToken() const override { return TokenValues::T_START_HEREDOC; }
  Tokens CloseToken() const override { return TokenValues::T_END_HEREDOC; }
  std::u16string OpenLabel() const override;
  std::u16string CloseLabel() const override { return std::u16string(label_.View()); }

 private:
  TextRef label_;
};

class EncapsedExpression::HereDocExpression final : public StringEncapsedExpression {
 public:
  using ArenaBagOnly = HereDocExpression;  // owns nothing beyond its bag
  HereDocExpression(Text::Span span, Expression* expression, TextRef label, bool isLabelQuoted)
      : StringEncapsedExpression(span, expression), label_(label), isLabelQuoted_(isLabelQuoted) {}
  std::u16string_view Label() const { return label_; }
  // Affects the opening line through QuotedLabel(); CloseLabel() returns the bare label, since PHP
  // never quotes the closing one.
  bool IsLabelQuoted() const { return isLabelQuoted_; }
  std::u16string QuotedLabel() const;
  Tokens OpenToken() const override { return TokenValues::T_START_HEREDOC; }
  Tokens CloseToken() const override { return TokenValues::T_END_HEREDOC; }
  // Rebuilds the opening line instead of quoting the source. The line break is a fixed "\r\n", so
  // the length of this string should not be used to compute source offsets.
  std::u16string OpenLabel() const override { return u"<<<" + QuotedLabel() + u"\r\n"; }
  std::u16string CloseLabel() const override { return std::u16string(label_.View()); }

 private:
  TextRef label_;
  bool isLabelQuoted_;
};

}  // namespace Quillon::PHP::Syntax::Ast
