// Behaviour of the node classes: creation of compact variants, derived spans,
// visitor dispatch.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/Exceptions.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/SourceUnit.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/UpdateParents.h"
#include "syntax/Variables.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax::Ast {

using Platform::ArgumentException;
using Platform::ArgumentNullException;
using Platform::ArgumentOutOfRangeException;

namespace {
// Throws for a null pointer and otherwise hands the same pointer back, so a constructor can check
// a child inside its initializer list, at the point where it is first used. The name is the
// parameter name that the exception reports.
template <class T>
T* Required(T* p, const char* name) {
  if (!p) throw ArgumentNullException(name);
  return p;
}
}  // namespace

// ---- Expressions ----

UnaryEx::UnaryEx(Text::Span span, Operations operation, Expression* expr)
    : expr_(Required(expr, "expr")), start_(StartOf(span)), end_(EndOf(expr->Span())), operation_(operation) {}
// The virtual call finds the node's class and VisitMe then names the visitor method for it. The
// bodies in this file do no more than that, so going down into the children is left to the
// visitor.
void UnaryEx::VisitMe(TreeVisitor& visitor) { visitor.VisitUnaryEx(*this); }

// Concatenation and == have classes of their own that are built without a token, since the class
// already says which operator it is; other operators store theirs. The span argument is ignored
// because Span() works the range out from the operands.
BinaryEx* BinaryEx::Create(SyntaxArena& arena, Text::Span, Tokens operatorToken, Expression* left, Expression* right) {
  if (operatorToken == TokenOf('.')) return arena.New<ConcatBinaryEx>(left, right);
  if (operatorToken == TokenValues::T_IS_EQUAL) return arena.New<IsEqualBinaryEx>(left, right);
  return arena.New<CommonBinaryEx>(operatorToken, left, right);
}

namespace {
// Has to stay usable at compile time, because the table below is filled from it and checked
// against it. Single-character operators are matched by their character code, the named tokens one
// by one after the switch.
constexpr Operations OperationOfOperatorToken(Tokens token) {
  using namespace TokenValues;
  switch (static_cast<int32_t>(token)) {
    case '%': return Operations::Mod;
    case '*': return Operations::Mul;
    case '+': return Operations::Add;
    case '-': return Operations::Sub;
    case '.': return Operations::Concat;
    case '/': return Operations::Div;
    case '<': return Operations::LessThan;
    case '>': return Operations::GreaterThan;
    case '^': return Operations::BitXor;
    case '|': return Operations::BitOr;
    default: break;
  }
  // The word form and the symbol form of an operator differ in precedence alone. The shape of the
  // tree already expresses that, so both map to one operation.
  if (token == T_LOGICAL_OR || token == T_BOOLEAN_OR) return Operations::Or;
  if (token == T_LOGICAL_XOR) return Operations::Xor;
  if (token == T_LOGICAL_AND || token == T_BOOLEAN_AND) return Operations::And;
  if (token == T_COALESCE) return Operations::Coalesce;
  if (token == T_IS_NOT_IDENTICAL) return Operations::NotIdentical;
  if (token == T_IS_IDENTICAL) return Operations::Identical;
  if (token == T_IS_NOT_EQUAL) return Operations::NotEqual;
  if (token == T_IS_EQUAL) return Operations::Equal;
  if (token == T_SPACESHIP) return Operations::Spaceship;
  if (token == T_IS_SMALLER_OR_EQUAL) return Operations::LessThanOrEqual;
  if (token == T_IS_GREATER_OR_EQUAL) return Operations::GreaterThanOrEqual;
  if (token == T_SL) return Operations::ShiftLeft;
  if (token == T_SR) return Operations::ShiftRight;
  if (token == T_POW) return Operations::Pow;
  if (token == T_PIPE_OPERATOR) return Operations::Pipe;
  // The lexer tells the two ampersands apart by what follows them; between two operands both mean
  // the same bitwise operator.
  if (token == T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG || token == T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG)
    return Operations::BitAnd;
  // Any token not listed above ends here as Plus, which is a different value from the Add that '+'
  // gives. A new binary operator therefore needs a line above, or its nodes will report Plus
  // without any error.
  return Operations::Plus;
}

// The operation of every token below the bound, looked up in place of the
// chain of tests above: the analysis asks a binary node for its operation
// at every visit. Tokens from the bound on take the chain.
constexpr int32_t OperatorTokenBound = 512;
// One byte per token, so the table takes 512 bytes, and the constexpr constructor lets the
// compiler fill it.
struct OperatorTokenTable {
  uint8_t operation[OperatorTokenBound] = {};
  constexpr OperatorTokenTable() {
    // Tokens that are no operators get an entry too, the chain's fallback of Plus, so a look-up
    // needs no marker for an unused slot.
    for (int32_t t = 0; t < OperatorTokenBound; ++t)
      operation[t] = static_cast<uint8_t>(OperationOfOperatorToken(static_cast<Tokens>(t)));
  }
};
constexpr OperatorTokenTable operatorTokens;

// Converts each stored byte back and compares it with the chain. An operation numbered 256 or more
// would lose its upper bits in the byte, come back as another operation, and stop the build at the
// assertion below.
constexpr bool OperatorTokenTableMatchesChain() {
  for (int32_t t = 0; t < OperatorTokenBound; ++t)
    if (static_cast<Operations>(operatorTokens.operation[t]) != OperationOfOperatorToken(static_cast<Tokens>(t)))
      return false;
  return true;
}
static_assert(OperatorTokenTableMatchesChain(), "every operation fits in a byte");
}  // namespace

// Table and chain give the same answer for every token below the bound, so moving the bound
// changes speed and memory but no result.
Operations BinaryEx::TokenToBinaryOperation(Tokens token) {
  const auto t = static_cast<int32_t>(token);
  // The test for negative values matters because the token is used as an array index; a negative
  // one goes to the chain instead.
  if (t >= 0 && t < OperatorTokenBound) return static_cast<Operations>(operatorTokens.operation[t]);
  return OperationOfOperatorToken(token);
}

// Chains of operators nest deeply (a long concatenation is a left spine of
// binary nodes, nested conditionals a spine of either side), so the bounding operands are found by walking the spines
// instead of recursing through every level.
namespace {
// Follows the operand that is written first: the left side of an operator, the target of an
// assignment, the condition of a conditional. For $a . $b . $c, stored as ($a . $b) . $c, it steps
// to the inner concatenation and then to $a.
const Expression* LeftmostOperand(const Expression* e) {
  while (true) {
    if (auto* b = FastCast<const BinaryEx>(e)) e = b->Left();
    else if (auto* a = FastCast<const AssignEx>(e)) e = a->Target();
    else if (auto* c = FastCast<const ConditionalEx>(e)) e = c->CondExpr();
    else return e;
    // A missing operand ends the walk with null, which SpanOfOperands turns into an invalid span.
    if (!e) return nullptr;
  }
}
// The mirror of LeftmostOperand, and the kinds may alternate on the way down. In $x = $a ? $b : $c
// + $d it goes from the assignment to the conditional, then to the addition, and stops at $d.
const Expression* RightmostOperand(const Expression* e) {
  while (true) {
    if (auto* b = FastCast<const BinaryEx>(e)) e = b->Right();
    else if (auto* a = FastCast<const AssignEx>(e)) e = a->RValue();
    else if (auto* c = FastCast<const ConditionalEx>(e)) e = c->FalseExpr();
    else return e;
    if (!e) return nullptr;
  }
}
// The two operands found are of none of the three spine classes, so asking them for their spans
// does not start this walk again for the levels just passed. The result is computed on each call;
// a caller that needs it often should keep it.
Text::Span SpanOfOperands(const Expression* self) {
  const Expression* first = LeftmostOperand(self);
  const Expression* last = RightmostOperand(self);
  if (!first || !last) return Text::Span::Invalid();
  return SpanFromTo(first->Span(), last->Span());
}
}  // namespace

Text::Span BinaryEx::Span() const { return SpanOfOperands(this); }
Text::Span AssignEx::Span() const { return SpanOfOperands(this); }
void BinaryEx::VisitMe(TreeVisitor& visitor) { visitor.VisitBinaryEx(*this); }

AssignEx::AssignEx(VarLikeConstructUse* target, Expression* rValue)
    : target_(Required(target, "target")), rValue_(Required(rValue, "rValue")) {}

ValueAssignEx* ValueAssignEx::Create(SyntaxArena& arena, Text::Span, Operations operation, VarLikeConstructUse* target,
                                     Expression* value) {
  // Both operands are refused here before the arena is asked for a node.
  Required(target, "target");
  Required(value, "rValue");
  // A plain = is told by its class and stores no operation; the other value assignments, such as
  // +=, take the general class, which is given theirs.
  if (operation == Operations::AssignValue) return arena.New<AssignValue>(target, value);
  return arena.New<GenericValueAssignEx>(operation, target, value);
}
void ValueAssignEx::VisitMe(TreeVisitor& visitor) { visitor.VisitValueAssignEx(*this); }
void RefAssignEx::VisitMe(TreeVisitor& visitor) { visitor.VisitRefAssignEx(*this); }
void IncDecEx::VisitMe(TreeVisitor& visitor) { visitor.VisitIncDecEx(*this); }

// The middle operand plays no part in the range, so the short form $a ?: $c is handled like the
// full one.
Text::Span ConditionalEx::Span() const {
  if (!condExpr_ || !falseExpr_) return Text::Span::Invalid();
  return SpanOfOperands(this);
}
void ConditionalEx::VisitMe(TreeVisitor& visitor) { visitor.VisitConditionalEx(*this); }

// The first and last parts bound the range, so just those two are checked; a null in between does
// not affect the result.
Text::Span ConcatEx::Span() const {
  if (expressions_.empty() || !expressions_.front() || !expressions_.back()) return Text::Span::Invalid();
  return SpanFromTo(expressions_.front()->Span(), expressions_.back()->Span());
}
void ConcatEx::VisitMe(TreeVisitor& visitor) { visitor.VisitConcatEx(*this); }

Text::Span InstanceOfEx::Span() const {
  if (!expression_ || !classNameRef_) return Text::Span::Invalid();
  return SpanFromTo(expression_->Span(), classNameRef_->Span());
}
void InstanceOfEx::VisitMe(TreeVisitor& visitor) { visitor.VisitInstanceOfEx(*this); }

// The start comes from the given span but the end from the thrown expression, whatever end the
// caller passed. Both are fixed at construction and do not follow a later change of the
// expression.
ThrowEx::ThrowEx(Text::Span span, Expression* expression)
    : expression_(Required(expression, "expression")), start_(StartOf(span)), end_(EndOf(expression->Span())) {}
void ThrowEx::VisitMe(TreeVisitor& visitor) { visitor.VisitThrowEx(*this); }

// ---- Literals ----

Literal* Literal::Create(SyntaxArena& arena, Text::Span span, const LiteralValue& value, std::u16string_view text) {
  // The branch is chosen at compile time for each type the variant can hold. A new alternative
  // falls into the last branch unless it gets its own, and compiles there only if a byte array can
  // be made from it.
  return std::visit(
      [&](const auto& v) -> Literal* {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return arena.New<NullLiteral>(span);
        } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, int32_t>) {
          // Both integer widths end in the one 64-bit literal class. The text serves for the flags
          // alone on this path and is not stored with the node; LongIntLiteral::Create is the way
          // that keeps it.
          return arena.New<LongIntLiteral>(span, static_cast<int64_t>(v), DetermineNumberLiteralFlags(text));
        } else if constexpr (std::is_same_v<V, double>) {
          // Floating is added because of the value's type, since the text need not show it:
          // 9223372036854775808 is written with digits alone, but is one too large for a 64-bit
          // integer and so has a double as its value.
          return arena.New<DoubleLiteral>(span, v, DetermineNumberLiteralFlags(text) | NumberLiteralFlags::Floating);
        } else if constexpr (std::is_same_v<V, bool>) {
          return arena.New<BoolLiteral>(span, v);
        } else if constexpr (std::is_same_v<V, std::u16string>) {
          return StringLiteral::Create(arena, span, v);
        } else if constexpr (std::is_same_v<V, std::shared_ptr<const IStringLiteralValue>>) {
          // The variant can hold an empty pointer, which has to be refused before the calls below
          // use it.
          if (!v) throw ArgumentNullException("value");
          // Without raw bytes the value is fully described by its characters, so an ordinary
          // string literal is made from them and the value object is not kept. TextView is tried
          // first because ToString has to build a string.
          if (!v->Contains8bitText()) {
            std::u16string_view chars;
            if (v->TextView(chars)) return StringLiteral::Create(arena, span, chars);
            return StringLiteral::Create(arena, span, v->ToString());
          }
          // Raw bytes have no exact text form, so the node shares ownership of the value object
          // and can still give the bytes unchanged.
          return arena.New<StringLiteral::RawStringLiteral>(span, v);
        } else {
          return arena.New<BinaryStringLiteral>(span, arena.NewArray<uint8_t>(v));
        }
      },
      value);
}

// Works from the spelling alone, and the value is not consulted. Base, exponent and separators are
// separate flags that are combined, so 0b1_0 gives Binary together with Separators.
NumberLiteralFlags Literal::DetermineNumberLiteralFlags(std::u16string_view text) {
  auto flags = NumberLiteralFlags::None;
  if (text.empty()) return flags;
  if (text.size() > 1 && text[0] == u'0') {
    switch (text[1]) {
      case u'b': flags = NumberLiteralFlags::Binary; break;
      // The prefix gets a flag of its own so that 0o17 and 017, equal in value and base, can still
      // be told apart: the second gets Octal alone from the default case.
      case u'o': flags = NumberLiteralFlags::Octal | NumberLiteralFlags::OctalPrefix; break;
      case u'x': flags = NumberLiteralFlags::Hexadecimal; break;
      case u'_': break;
      default: flags = NumberLiteralFlags::Octal; break;
    }
  }
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == u'e' || text[i] == u'E') {
      flags = flags | NumberLiteralFlags::Exponent;
      break;
    }
  }
  // Separators do not depend on the base, so they are looked for in the whole text after the base
  // is settled: 1_000 has this flag and no other.
  if (text.find(u'_') != std::u16string_view::npos) flags = flags | NumberLiteralFlags::Separators;
  return flags;
}

// The written text can be held in three ways, asked in this order: a string shared between
// literals, a compact form inside the node, and a string of its own among the node's properties.
std::u16string Literal::SourceText() const {
  // A factory that shares equal texts stores them as shared strings.
  if (auto shared = SharedText()) return *shared;
  std::u16string text;
  // The compact form is rebuilt from the value on each call. False means that the node holds none,
  // and the property is read instead.
  if (WrittenText(text)) return text;
  return GetProperty<std::u16string>();
}
// Drops the two forms that SourceText asks first, as either would otherwise hide the text stored
// here. Null clears the third as well, so that no written text remains.
void Literal::SetSourceText(const std::u16string* text) {
  ForgetWrittenText();
  RemoveProperty<SharedSourceText>();
  if (text) SetProperty(*text);
  else RemoveProperty<std::u16string>();
}

void NullLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitNullLiteral(*this); }
void BoolLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitBoolLiteral(*this); }
void LongIntLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitLongIntLiteral(*this); }

LongIntLiteral* LongIntLiteral::Create(SyntaxArena& arena, Text::Span span, int64_t value, std::u16string_view writtenText) {
  // Plain digits without a leading zero (nearly every integer of code) have
  // no flags, and short enough they are the written text exactly when they
  // read as the value: KeepWrittenText's answer, without its divisions.
  if (!writtenText.empty() && writtenText.size() <= 18 && (writtenText[0] != u'0' || writtenText.size() == 1)) {
    // At most 18 digits are read, so the largest result is 999999999999999999, well under the
    // 64-bit limit of about 9.2 times ten to the 18th, and the multiplication below cannot
    // overflow.
    int64_t read = 0;
    bool digits = true;
    for (char16_t c : writtenText) {
      if (c < u'0' || c > u'9') {
        digits = false;
        break;
      }
      read = read * 10 + (c - u'0');
    }
    if (digits) {
      auto* literal = arena.New<LongIntLiteral>(span, value, NumberLiteralFlags::None);
      // For 42 written as 42 the flag is enough and no string is stored. Digits that do not read
      // as the given value are kept as a string, because they could not be made again from it.
      if (read == value) literal->writtenDecimal_ = true;
      else literal->PropertiesNoLock().SetProperty(std::u16string(writtenText), arena);
      return literal;
    }
  }
  // Reached by texts with a prefix, separator or leading zero, by those of 19 characters or more,
  // and by an empty one. A decimal of 19 digits may still be kept in compact form by
  // KeepWrittenText; an empty text stores nothing.
  auto* literal = arena.New<LongIntLiteral>(span, value, DetermineNumberLiteralFlags(writtenText));
  if (!writtenText.empty() && !literal->KeepWrittenText(writtenText)) {
    literal->PropertiesNoLock().SetProperty(std::u16string(writtenText), arena);
  }
  return literal;
}

// Tells whether the text is exactly the value in decimal, and if so keeps a flag in place of the
// string. Digits are compared from the last to the first: for 305 it matches 5, 0 and 3, and then
// both text and value must be used up.
bool LongIntLiteral::KeepWrittenText(std::u16string_view text) {
  // The largest 64-bit value has 19 digits, so a longer text cannot match. Negative values are
  // refused because the remainders below would be negative too, and a leading zero because
  // WrittenText could not produce it again.
  if (text.empty() || text.size() > 19 || value_ < 0 || (text[0] == u'0' && text.size() > 1)) return false;
  int64_t v = value_;
  size_t i = text.size();
  // The body has to run once even for the value 0, whose text is the single digit 0.
  do {
    // Reaching the front of the text while the value still has digits means that the text is too
    // short.
    if (i == 0 || text[--i] != static_cast<char16_t>(u'0' + v % 10)) return false;
    v /= 10;
  } while (v != 0);
  // Characters left over at the front, such as the 1 when 1305 is compared with 305, mean that the
  // text is not this value.
  if (i != 0) return false;
  writtenDecimal_ = true;
  return true;
}

bool LongIntLiteral::WrittenText(std::u16string& text) const {
  if (!writtenDecimal_) return false;
  // A 64-bit value that is not negative has at most 19 digits, so the buffer is large enough.
  char16_t digits[20];
  size_t n = 0;
  int64_t v = value_;
  // Division yields the lowest digit first, so 305 is stored as 5, 0, 3. The reverse iterators
  // below put the digits back in reading order.
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  text.assign(std::make_reverse_iterator(digits + n), std::make_reverse_iterator(digits));
  return true;
}
void DoubleLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitDoubleLiteral(*this); }

// A span two characters longer than the value has room for the quotes and nothing else. 'abc' has
// 3 characters in a span of 5 and takes the simple variant; 'it\'s' has 4 in a span of 7 and takes
// the general one.
StringLiteral* StringLiteral::Create(SyntaxArena& arena, Text::Span span, std::u16string_view value) {
  if (static_cast<int64_t>(value.size()) + 2 == span.Length) {
    return arena.New<Utf8SimpleStringLiteral>(span, arena.NewText(value));
  }
  return arena.New<Utf8StringLiteral>(span, arena.NewText(value));
}
// Makes the same choice of variant as the overload above and also keeps the written text, in
// compact form where the variant can and as a property otherwise. An empty written text stores
// nothing.
StringLiteral* StringLiteral::Create(SyntaxArena& arena, Text::Span span, std::u16string_view value,
                                     std::u16string_view writtenText) {
  // Each variant asked directly: the class is known here, so no virtual call.
  if (static_cast<int64_t>(value.size()) + 2 == span.Length) {
    auto* literal = arena.New<Utf8SimpleStringLiteral>(span, arena.NewText(value));
    // A matching length does not prove that the text is the value between two quotes, so the
    // variant compares them and the full text is stored if they differ.
    if (!writtenText.empty() && !literal->KeepWrittenTextAround(writtenText, value)) {
      literal->PropertiesNoLock().SetProperty(std::u16string(writtenText), arena);
    }
    return literal;
  }
  auto* literal = arena.New<Utf8StringLiteral>(span, arena.NewText(value));
  if (!writtenText.empty() && !literal->KeepWrittenText(writtenText)) {
    literal->PropertiesNoLock().SetProperty(std::u16string(writtenText), arena);
  }
  return literal;
}
void StringLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitStringLiteral(*this); }

void StringLiteral::Utf8SimpleStringLiteral::KeepWrittenTextInBag(std::u16string_view text) {
  PropertiesNoLock().SetProperty(std::u16string(text));
}

// Accepts a text that is the value with the same character on both sides, and then stores that one
// character instead of the text. The length is tested first, which guarantees at least two
// characters before front and back are read. A zero character is refused because quote_ uses zero
// for no text kept.
bool StringLiteral::Utf8SimpleStringLiteral::KeepWrittenText(std::u16string_view text) {
  std::u16string_view value = value_.View();
  // Compared as bytes: the unit-by-unit compare of the text traits costs
  // several times more on long strings.
  if (text.size() != value.size() + 2 || text.front() != text.back() || text.front() == 0 ||
      std::memcmp(text.data() + 1, value.data(), value.size() * sizeof(char16_t)) != 0)
    return false;
  quote_ = text.front();
  return true;
}

bool StringLiteral::Utf8SimpleStringLiteral::WrittenText(std::u16string& text) const {
  if (quote_ == 0) return false;
  std::u16string_view value = value_.View();
  // Fills the whole length with the quote and then writes the value over the inside: for abc, five
  // quote characters become 'abc'.
  text.assign(value.size() + 2, quote_);
  std::copy(value.begin(), value.end(), text.begin() + 1);
  return true;
}

StringLiteral::RawStringLiteral::RawStringLiteral(Text::Span span, std::shared_ptr<const IStringLiteralValue> value)
    : value_(std::move(value)), span_(span) {
  // Tests the member and not the parameter, because the parameter has been moved from by now and
  // would be empty even for a good value.
  if (!value_) throw ArgumentNullException("value");
}

// Throws on every call, so code that handles literals of unknown kind has to tell binary ones
// apart before it asks for text.
std::u16string BinaryStringLiteral::ToString() const {
  throw Platform::NotSupportedException("a binary string has no text form");
}
void BinaryStringLiteral::VisitMe(TreeVisitor& visitor) { visitor.VisitBinaryStringLiteral(*this); }

// The enumeration value is the index into the list, so the texts have to stay in the order of
// Types. The views refer to string literals and stay valid for the whole run.
std::u16string_view PseudoConstUse::TypeToDefaultString(Types t) {
  static constexpr std::u16string_view texts[] = {u"__LINE__",   u"__FILE__",     u"__CLASS__",
                                                  u"__TRAIT__",  u"__FUNCTION__", u"__METHOD__",
                                                  u"__PROPERTY__", u"__NAMESPACE__", u"__DIR__"};
  auto i = static_cast<size_t>(t);
  // A negative value turns into a very large one in the conversion to size_t, so this one
  // comparison refuses both ends of the range.
  if (i >= std::size(texts)) throw ArgumentOutOfRangeException("t");
  return texts[i];
}
// Just the start is stored, since the length follows from the kind: 8 for __LINE__, 13 for
// __NAMESPACE__. Writing the name in another case does not change its length.
Text::Span PseudoConstUse::Span() const {
  return SpanOf(start_, static_cast<int32_t>(TypeToDefaultString(type_).size()));
}
void PseudoConstUse::VisitMe(TreeVisitor& visitor) { visitor.VisitPseudoConstUse(*this); }

void IncludingEx::VisitMe(TreeVisitor& visitor) { visitor.VisitIncludingEx(*this); }
void IssetEx::VisitMe(TreeVisitor& visitor) { visitor.VisitIssetEx(*this); }
EmptyEx::EmptyEx(Text::Span span, Expression* expression)
    : ExpressionEntireSpan(span), expression_(Required(expression, "expression")) {}
void EmptyEx::VisitMe(TreeVisitor& visitor) { visitor.VisitEmptyEx(*this); }
void EvalEx::VisitMe(TreeVisitor& visitor) { visitor.VisitEvalEx(*this); }
void ExitEx::VisitMe(TreeVisitor& visitor) { visitor.VisitExitEx(*this); }
void ShellEx::VisitMe(TreeVisitor& visitor) { visitor.VisitShellEx(*this); }

YieldEx::YieldEx(Text::Span span, Expression* keyExpr, Expression* valueExpr)
    : ExpressionEntireSpan(span), keyExpr_(keyExpr), valueExpr_(valueExpr) {
  // A bare yield and a yield with a value alone are both allowed; a key without a value is the one
  // combination refused.
  if (keyExpr && !valueExpr) throw ArgumentException("a yielded key needs a value", "valueExpr");
}
void YieldEx::VisitMe(TreeVisitor& visitor) { visitor.VisitYieldEx(*this); }
YieldFromEx::YieldFromEx(Text::Span span, Expression* valueExpr) : ExpressionEntireSpan(span), valueExpr_(valueExpr) {
  if (!valueExpr) throw ArgumentException("yield from needs a value", "valueExpr");
}
void YieldFromEx::VisitMe(TreeVisitor& visitor) { visitor.VisitYieldFromEx(*this); }

MatchArm::MatchArm(Text::Span span, ArrayRef<Expression*> conditionList, Expression* expression)
    : LangElementEntireSpan(span), conditionList_(conditionList), expression_(Required(expression, "expression")) {}
void MatchArm::VisitMe(TreeVisitor& visitor) { visitor.VisitMatchItem(*this); }
MatchEx::MatchEx(Text::Span span, Expression* matchValue, ArrayRef<MatchArm*> matchItems)
    : ExpressionEntireSpan(span), matchValue_(Required(matchValue, "value")), matchItems_(matchItems) {}
void MatchEx::VisitMe(TreeVisitor& visitor) { visitor.VisitMatchEx(*this); }

void EncapsedExpression::VisitMe(TreeVisitor& visitor) { visitor.VisitEncapsedExpression(*this); }
// For the label EOT this gives <<<'EOT' followed by a carriage return and line feed. The line
// break is fixed and not taken from the source.
std::u16string EncapsedExpression::NowDocExpression::OpenLabel() const {
  return u"<<<'" + std::u16string(label_.View()) + u"'\r\n";
}
// The quotes are put back only when the source had them, so <<<"EOT" and <<<EOT each get their own
// spelling again.
std::u16string EncapsedExpression::HereDocExpression::QuotedLabel() const {
  return isLabelQuoted_ ? u"\"" + std::u16string(label_.View()) + u"\"" : std::u16string(label_.View());
}

// ---- Variables, constants, calls, arrays ----

Text::Span ActualParam::Span() const {
  // A negative start stands for a parameter without a position, as in the other nodes that store
  // just their start.
  if (start_ < 0) return Text::Span::Invalid();
  Expression* e = GetExpression();
  // The range begins at the stored start and not at the expression, because the argument can begin
  // earlier, as in ...$args.
  if (Text::Span s = e ? e->Span() : Text::Span::Invalid(); s.IsValid()) return SpanFromTo(start_, s);
  // The placeholder in f(...) has no expression to take an end from, so the length is that of the
  // three dots.
  if (flags_ & IsCallableConvert) return Text::Span::Unchecked(start_, 3);
  return Text::Span::Invalid();
}
void ActualParam::VisitMe(TreeVisitor& visitor) const { visitor.VisitActualParam(*this); }

// Represents f(...) as a signature with one flagged argument, so code that walks the arguments of
// a call has to expect a null expression there. The cast gives the null pointer the type the
// constructor needs.
CallSignature CallSignature::CreateCallableConvert(SyntaxArena& arena, Text::Span span) {
  ActualParam placeholder(span, static_cast<Expression*>(nullptr), ActualParam::IsCallableConvert);
  return CallSignature(arena.NewArray<ActualParam>({placeholder}), span);
}

ArrayItem ArrayItem::CreateFromCompressed(Expression* key, Expression* value, uint8_t flags) {
  // With nothing given at all the item is an empty position, such as the first one in [, $b] =
  // $pair. It is allowed, while a key or flags without a value are refused below.
  if (!key && !value && flags == 0) return ArrayItem();
  if (!value) throw ArgumentNullException("value");
  // The members take the value before the key, the reverse of this function's parameters; swapping
  // the two would still compile, since both are expressions.
  return ArrayItem{value, key, flags};
}

void DirectVarUse::VisitMe(TreeVisitor& visitor) { visitor.VisitDirectVarUse(*this); }
// For $a->b the range begins at the object, and the stored start gives that position without
// asking the object for its span. In a long chain of members this avoids a walk through every
// link.
Text::Span DirectVarUse::MemberDirectVarUse::Span() const {
  Text::Span name = NameSpan();
  if (!isMemberOf_) return name;
  return SpanFromTo(memberStart_, name);
}

void IndirectVarUse::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectVarUse(*this); }
void ItemUse::VisitMe(TreeVisitor& visitor) { visitor.VisitItemUse(*this); }

// Covers A::$b from the class to the end of the name. Without a class or a valid name there is no
// range, rather than one that covers half of the use.
Text::Span StaticFieldUse::Span() const {
  Text::Span name = NamePartSpan();
  if (!targetType_ || !name.IsValid()) return Text::Span::Invalid();
  return SpanFromTo(targetType_->Span(), name);
}
void DirectStFldUse::VisitMe(TreeVisitor& visitor) { visitor.VisitDirectStFldUse(*this); }
Text::Span IndirectStFldUse::NamePartSpan() const {
  return fieldNameExpr_ ? fieldNameExpr_->Span() : Text::Span::Invalid();
}
void IndirectStFldUse::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectStFldUse(*this); }

// The compact node is enough when resolving the name changed nothing: no fallback, same span, same
// name. One name and the fully qualified flag are then passed on; in other cases the node gets the
// whole translation.
GlobalConstUse* GlobalConstUse::Create(SyntaxArena& arena, Text::Span span, const TranslatedQualifiedName& fullName) {
  if (!fullName.FallbackName && fullName.ResolvedName.Span == span &&
      fullName.ResolvedName.QualifiedName == fullName.WrittenName) {
    return arena.New<SimpleGlobalConstUse>(span, fullName.ResolvedName.QualifiedName,
                                           fullName.WrittenName.IsFullyQualifiedName());
  }
  return arena.New<TranslatedGlobalConstUse>(span, fullName);
}
void GlobalConstUse::VisitMe(TreeVisitor& visitor) { visitor.VisitGlobalConstUse(*this); }
const std::optional<QualifiedName>& GlobalConstUse::SimpleGlobalConstUse::FallbackQualifiedName() const {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  // Create picks this variant only for names without a fallback, so one shared empty value serves
  // every node.
  static const std::optional<QualifiedName> none;
  return none;
}
void DirectClassConstUse::VisitMe(TreeVisitor& visitor) { visitor.VisitDirectClassConstUse(*this); }
IndirectClassConstUse::IndirectClassConstUse(Text::Span span, TypeRef* targetType, Expression* nameExpr)
    : ClassConstUse(span, targetType), nameExpr_(Required(nameExpr, "nameExpr")) {}
void IndirectClassConstUse::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectClassConstUse(*this); }
void PseudoClassConstUse::VisitMe(TreeVisitor& visitor) { visitor.VisitPseudoClassConstUse(*this); }

// A call on an object starts at the object, so $a->f() begins at $a and not at f. Without a valid
// name span the answer is -1, the mark for no position.
int32_t FunctionCall::StartPosition() const {
  if (Expression* m = IsMemberOf()) return StartOf(m->Span());
  Text::Span name = NameSpan();
  return name.IsValid() ? name.Start : -1;
}
Text::Span FunctionCall::Span() const {
  Text::Span name = NameSpan();
  if (!name.IsValid()) return Text::Span::Invalid();
  // A call whose signature has no span ends at its name.
  return SpanFromTo(StartPosition(), signature_.Span.IsValid() ? signature_.Span : name);
}

DirectFcnCall* DirectFcnCall::Create(SyntaxArena& arena, Text::Span, const TranslatedQualifiedName& name,
                                     Ast::CallSignature signature) {
  const QualifiedName& written = name.WrittenName;
  // The compact node keeps just the short name and its start, so it is used only if FullName can
  // rebuild the translation from these. A namespace part, a fallback, a different resolved name or
  // a leading backslash would be lost, so each of them leads to the full node.
  if (written.Namespaces().empty() && !name.FallbackName && name.ResolvedName.QualifiedName == written &&
      !written.IsFullyQualifiedName()) {
    return arena.New<SimpleLocalDirectFcnCall>(StartOf(name.ResolvedName.Span), Syntax::Name(written.Name()), signature);
  }
  return arena.New<LocalDirectFcnCall>(name, signature);
}

DirectFcnCall* DirectFcnCall::Create(SyntaxArena& arena, Text::Span, const NameRef& name, Ast::CallSignature signature,
                                     Expression* isMemberOf) {
  if (isMemberOf) return arena.New<MemberDirectFcnCall>(isMemberOf, StartOf(name.Span), Syntax::Name(name.Name), signature);
  return arena.New<SimpleLocalDirectFcnCall>(StartOf(name.Span), Syntax::Name(name.Name), signature);
}
void DirectFcnCall::VisitMe(TreeVisitor& visitor) { visitor.VisitDirectFcnCall(*this); }

namespace {
// Gives the compact call nodes the full form of their name, without a fallback. The result is made
// anew on each call and returned by value, so callers should not keep references into a temporary.
TranslatedQualifiedName Simple(Text::Span span, const Name& name) {
  // From a name of its own: the translation takes it for one of its two parts.
  return TranslatedQualifiedName(QualifiedName(name), span);
}
}  // namespace
TranslatedQualifiedName DirectFcnCall::SimpleLocalDirectFcnCall::FullName() const { return Simple(NameSpan(), simpleName_); }
TranslatedQualifiedName DirectFcnCall::MemberDirectFcnCall::FullName() const { return Simple(NameSpan(), simpleName_); }
// The clone call stores no name, as it is the same for all of them, and supplies the fixed one
// here.
TranslatedQualifiedName DirectFcnCall::CloneFcnCall::FullName() const {
  return Simple(NameSpan(), Syntax::Name::CloneFunctionName());
}

void IndirectFcnCall::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectFcnCall(*this); }
// For A::f() the call starts at the class, not at the name, and the stored position is returned
// without asking the type reference.
int32_t StaticMtdCall::StartPosition() const { return targetStart_; }
void DirectStMtdCall::VisitMe(TreeVisitor& visitor) { visitor.VisitDirectStMtdCall(*this); }
void IndirectStMtdCall::VisitMe(TreeVisitor& visitor) { visitor.VisitIndirectStMtdCall(*this); }

NewEx::NewEx(Text::Span span, TypeRef* classNameRef, ArrayRef<ActualParam> arguments, Text::Span parentheses)
    : classNameRef_(Required(classNameRef, "classNameRef")), start_(StartOf(span)), signature_(arguments, parentheses) {}
// new A(1) ends with its parentheses. These are optional in PHP, so for new A the range ends with
// the class reference.
Text::Span NewEx::Span() const {
  if (start_ < 0) return Text::Span::Invalid();
  return SpanFromTo(start_, signature_.Span.IsValid() ? signature_.Span : classNameRef_->Span());
}
void NewEx::VisitMe(TreeVisitor& visitor) { visitor.VisitNewEx(*this); }

// Arrays and lists share one node class and differ in a flag, which later decides the visitor
// method. ShortSyntax records the bracket form, so [1] and array(1) stay distinguishable.
ArrayEx* ArrayEx::CreateArray(SyntaxArena& arena, Text::Span span, ArrayRef<ArrayItem> items, bool bracketSyntax) {
  return arena.New<ArrayEx>(span, items, IsArray | (bracketSyntax ? ShortSyntax : 0));
}
ArrayEx* ArrayEx::CreateList(SyntaxArena& arena, Text::Span span, ArrayRef<ArrayItem> items, bool bracketSyntax) {
  return arena.New<ArrayEx>(span, items, IsList | (bracketSyntax ? ShortSyntax : 0));
}
void ArrayEx::VisitMe(TreeVisitor& visitor) {
  // The flag given at creation decides, so an override for arrays does not see the list patterns
  // on the left of an assignment.
  if (flags_ & IsArray) visitor.VisitArrayEx(*this);
  else visitor.VisitListEx(*this);
}

// ---- Statements ----

GlobalCode::GlobalCode(Text::Span span, ArrayRef<Statement*> statements, Syntax::SourceUnit* sourceUnit)
    : LangElementEntireSpan(span), statements_(statements), sourceUnit_(Required(sourceUnit, "sourceUnit")) {}
void GlobalCode::VisitMe(TreeVisitor& visitor) { visitor.VisitGlobalCode(*this); }
void BlockStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitBlockStmt(*this); }
void NamespaceDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitNamespaceDecl(*this); }
void NamespaceDecl::SetBody(BlockStmt* body) {
  body_ = body;
  // Links the block to this namespace as its parent, so that a search upwards from a declaration
  // inside, such as ContainingNamespace makes, can arrive here.
  if (body) body->SetContainingElement(this);
}
// Marks statements that consist of a throw or an exit once, at construction, so that later
// questions can read a bit instead of examining the expression. A null expression is accepted and
// leaves the bit unset.
ExpressionStmt::ExpressionStmt(Text::Span span, Ast::Expression* expression) : Statement(span), expression_(expression) {
  if (!expression) return;
  // The operation is compared first, so the cast is tried only for the two operations that can
  // match.
  const Operations op = expression->Operation();
  if ((op == Operations::Throw && FastCast<ThrowEx>(expression)) ||
      (op == Operations::Exit && FastCast<ExitEx>(expression)))
    MarkKind(SpareBit);
}
void ExpressionStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitExpressionStmt(*this); }
void EmptyStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitEmptyStmt(*this); }
void HaltCompiler::VisitMe(TreeVisitor& visitor) { visitor.VisitHaltCompiler(*this); }
// The base class is initialized before the members, so the span is read from the pointer before
// the move empties it. Required stops a null document before Span is called on it.
PHPDocStmt::PHPDocStmt(std::shared_ptr<IDocBlock> doc)
    : Statement(Required(doc.get(), "doc")->Span()), doc_(std::move(doc)) {}
void PHPDocStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitPHPDocStmt(*this); }

// Covers one parameter held directly, a list, or neither. The exceptions differ: an index outside
// the list throws IndexOutOfRangeException, a wrong index in the other two cases
// ArgumentOutOfRangeException.
Expression* ParametersEnumerable::operator[](size_t index) const {
  if (Single) {
    if (index != 0) throw ArgumentOutOfRangeException("index");
    return Single;
  }
  if (Many) {
    if (index >= Many->size()) throw Platform::IndexOutOfRangeException();
    return (*Many)[index];
  }
  throw ArgumentOutOfRangeException("index");
}
void EchoStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitEchoStmt(*this); }
void UnsetStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitUnsetStmt(*this); }
void GlobalStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitGlobalStmt(*this); }

// static $a = 1 extends to the end of the initializer, while static $a covers just the name.
Text::Span StaticVarDecl::Span() const {
  if (start_ < 0) return Text::Span::Invalid();
  if (initializer_) return SpanFromTo(start_, initializer_->Span());
  return NameSpan();
}
void StaticVarDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitStaticVarDecl(*this); }
void StaticStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitStaticStmt(*this); }
void DeclareStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitDeclareStmt(*this); }
void ConditionalStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitConditionalStmt(*this); }
void IfStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitIfStmt(*this); }
void WhileStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitWhileStmt(*this); }
void ForStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitForStmt(*this); }
void ForeachVar::VisitMe(TreeVisitor& visitor) { visitor.VisitForeachVar(this); }
void ForeachStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitForeachStmt(*this); }
void CaseItem::VisitMe(TreeVisitor& visitor) { visitor.VisitCaseItem(*this); }
void DefaultItem::VisitMe(TreeVisitor& visitor) { visitor.VisitDefaultItem(*this); }
void SwitchStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitSwitchStmt(*this); }
void FinallyItem::VisitMe(TreeVisitor& visitor) { visitor.VisitFinallyItem(*this); }
void CatchItem::VisitMe(TreeVisitor& visitor) { visitor.VisitCatchItem(*this); }
void TryStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitTryStmt(*this); }
void JumpStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitJumpStmt(*this); }
void GotoStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitGotoStmt(*this); }
void LabelStmt::VisitMe(TreeVisitor& visitor) { visitor.VisitLabelStmt(*this); }

const std::shared_ptr<const GlobalConstantDecl::IsConditionalProperty>& GlobalConstantDecl::IsConditionalProperty::Instance() {
  // The local static is created at the first call, once even when several threads arrive together,
  // and every declaration can then share it.
  static const auto instance = std::make_shared<const IsConditionalProperty>();
  return instance;
}
void GlobalConstantDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitGlobalConstantDecl(*this); }
void GlobalConstDeclList::VisitMe(TreeVisitor& visitor) { visitor.VisitGlobalConstDeclList(*this); }
void UseStatement::VisitMe(TreeVisitor& visitor) { visitor.VisitUseStatement(*this); }

// ---- Declarations ----

namespace {
// The heading of function f($a): int ends with the return type if there is one and with the
// parameter list if not. The body is left out in both cases.
Text::Span Heading(Text::Span node, TypeRef* returnType, Text::Span params) {
  if (!node.IsValid()) return Text::Span::Invalid();
  Text::Span end = returnType ? returnType->Span() : params;
  return SpanFromTo(node.Start, end);
}
}  // namespace

Text::Span FunctionDecl::HeadingSpan() const { return Heading(Span(), returnType_, signature_.Span); }
void FunctionDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitFunctionDecl(*this); }

MethodDecl::MethodDecl(Text::Span span, const NameRef& name, bool aliasReturn, ArrayRef<FormalParam*> parameters,
                       Text::Span parenthesesSpan, ArrayRef<FormalTypeParam*> typeParameters, BlockStmt* body,
                       PhpMemberAttributes modifiers, ArrayRef<ActualParam> baseCtorParameters, TypeRef* returnType)
    : TypeMemberDecl(span, modifiers), body_(body), returnType_(returnType), nameStart_(StartOf(name.Span)),
      name_(Intern(name.Name)), signature_(aliasReturn, parameters, parenthesesSpan) {
  // Type parameters and base constructor arguments are stored as properties only when present, so
  // a method without them carries no entry. Each is wrapped in a type of its own because
  // properties are looked up by type.
  if (!typeParameters.empty()) PropertiesNoLock().SetProperty(TypeSignature{typeParameters});
  if (!baseCtorParameters.empty()) PropertiesNoLock().SetProperty(BaseCtorParamsHolder{baseCtorParameters});
}

// Replaces a special name such as __construct by the table's own object, so that methods with that
// name use the same one.
Syntax::Name MethodDecl::Intern(const Syntax::Name& name) {
  auto v = name.Value();
  // The special names begin with an underscore, so most method names skip the look-up. The test
  // for an empty name has to come first, as the first character is read right after it.
  if (v.empty() || v[0] != u'_') return name;
  const auto& table = Syntax::Name::SpecialMethodNames::ByName();
  auto it = table.find(name);
  // The entry is taken only if its text equals the written one character for character, so a name
  // in another case, such as __Construct, keeps the spelling of the source.
  if (it != table.end() && it->second.Value() == v) return it->second;
  return name;
}
Text::Span MethodDecl::HeadingSpan() const { return Heading(Span(), returnType_, signature_.Span); }
void MethodDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitMethodDecl(*this); }

void LambdaFunctionExpr::SetIsStatic(bool value) {
  modifiers_ = value ? (modifiers_ | PhpMemberAttributes::Static) : (modifiers_ & ~PhpMemberAttributes::Static);
}
Text::Span LambdaFunctionExpr::HeadingSpan() const {
  // The span below is built without checks, so an unset start or an end before the start has to be
  // caught here; the length is then zero or more.
  if (start_ < 0 || headingEnd_ < start_) return Text::Span::Invalid();
  return Text::Span::Unchecked(start_, headingEnd_ - start_);
}
void LambdaFunctionExpr::VisitMe(TreeVisitor& visitor) { visitor.VisitLambdaFunctionExpr(*this); }
void PropertyHookDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitPropertyHookDecl(*this); }

FormalParam* FormalParam::Create(SyntaxArena& arena, const VariableNameRef& name) {
  return arena.New<FormalParam>(name.Span(), name.Name());
}
FormalParam* FormalParam::Create(SyntaxArena& arena, Text::Span span, const VariableNameRef& name, TypeRef* typeHint,
                                 uint8_t flags, Expression* initValue, PhpMemberAttributes constructorPropertyFlags,
                                 ArrayRef<PropertyHookDecl*> hooks) {
  // A parameter that is nothing but its name, such as $a, takes the small node. A span that
  // differs from the name's is enough to need the larger one, since the small node has room for a
  // single span.
  if (span == name.Span() && !typeHint && !initValue && hooks.empty() && flags == 0 &&
      constructorPropertyFlags == PhpMemberAttributes::None) {
    return Create(arena, name);
  }
  auto* p = arena.New<FormalParamEx>(span, name, typeHint, flags, initValue, constructorPropertyFlags);
  // Hooks are stored as a property and only when there are any, so other parameters have no entry
  // for them.
  if (!hooks.empty()) p->PropertiesNoLock().SetProperty(hooks);
  return p;
}
void FormalParam::VisitMe(TreeVisitor& visitor) { visitor.VisitFormalParam(*this); }

namespace {
// Packs the parameter's flags and the promotion to a property into one byte. Bits 3 and 4 hold the
// visibility (8, 16 or 24), bits 5 and 6 the visibility for writing (32, 64 or 96), and bit 7
// readonly. A private readonly parameter without other flags gives 16 + 128 = 144.
uint8_t EncodePromotion(uint8_t flags, PhpMemberAttributes c) {
  // The parts are added and not combined bit by bit, so the caller's flags have to stay within 0
  // to 7; a higher bit would carry into the visibility.
  uint32_t f = flags;
  if (c != PhpMemberAttributes::None) {
    auto visibility = c & PhpMemberAttributesVisibilityMask;
    // Anything that is neither private nor protected counts as 8. A parameter promoted by readonly
    // alone thus becomes 8 + 128 = 136.
    f += visibility == PhpMemberAttributes::Private ? 16 : visibility == PhpMemberAttributes::Protected ? 24 : 8;
    if (HasFlag(c, PhpMemberAttributes::PublicSet)) f += 32;
    else if (HasFlag(c, PhpMemberAttributes::PrivateSet)) f += 64;
    else if (HasFlag(c, PhpMemberAttributes::ProtectedSet)) f += 96;
    if (HasFlag(c, PhpMemberAttributes::ReadOnly)) f += 0x80;
  }
  // The largest sum is 7 + 24 + 96 + 128 = 255, so no bit is lost here.
  return static_cast<uint8_t>(f);
}
}  // namespace

FormalParamEx::FormalParamEx(Text::Span span, const VariableNameRef& name, TypeRef* typeHint, uint8_t flags,
                             Expression* initValue, PhpMemberAttributes constructorPropertyFlags)
    : FormalParam(span, name.Name()), typeHint_(typeHint), initValue_(initValue), nameSpan_(name.Span()),
      flags_(EncodePromotion(flags, constructorPropertyFlags)) {}

// Reverses EncodePromotion, so the masks and numbers of both have to change together. For 144, the
// mask 0x18 leaves 16 for private, 0x60 leaves nothing, and 0x80 is set for readonly.
PhpMemberAttributes FormalParamEx::ConstructorPropertyFlags() const {
  auto result = PhpMemberAttributes::None;
  // The 8 that EncodePromotion writes when the visibility is neither private nor protected adds no
  // flag to the result.
  switch (flags_ & 0x18) {
    case 16: result = PhpMemberAttributes::Private; break;
    case 24: result = PhpMemberAttributes::Protected; break;
    default: break;
  }
  switch (flags_ & 0x60) {
    case 32: result |= PhpMemberAttributes::PublicSet; break;
    case 64: result |= PhpMemberAttributes::PrivateSet; break;
    case 96: result |= PhpMemberAttributes::ProtectedSet; break;
    default: break;
  }
  if (flags_ & 0x80) result |= PhpMemberAttributes::ReadOnly;
  return result;
}

TypeDecl::TypeDecl(Text::Span span, Text::Span headingSpan, bool isConditional, PhpMemberAttributes modifiers,
                   ArrayRef<FormalTypeParam*> typeParameters, INamedTypeRef* baseClass,
                   ArrayRef<INamedTypeRef*> implementsList, ArrayRef<TypeMemberDecl*> members, Text::Span bodySpan)
    : Statement(span), baseClass_(baseClass), implementsList_(implementsList), members_(members), modifiers_(modifiers),
      headingSpan_(headingSpan), bodySpan_(bodySpan) {
  // The data object is made only for conditional types, and bit 1 of its flags records the fact;
  // for other types the constructor creates none.
  if (isConditional) TypeDeclData::GetOrAdd(*this)->Flags |= 1;
  if (!typeParameters.empty()) PropertiesNoLock().SetProperty(TypeSignature{typeParameters});
}

// Reads the property without creating it, so asking does not add data to a type that has none; a
// missing object means not conditional.
bool TypeDecl::IsConditional() const {
  auto data = GetProperty<std::shared_ptr<TypeDeclData>>();
  return data && (data->Flags & 1);
}
// Returns the data already attached to the type, or attaches a new object first. The pointer is
// shared, so a change made through it is seen by later readers of the same type.
std::shared_ptr<TypeDecl::TypeDeclData> TypeDecl::TypeDeclData::GetOrAdd(TypeDecl& type) {
  auto data = type.GetProperty<std::shared_ptr<TypeDeclData>>();
  if (!data) {
    data = std::make_shared<TypeDeclData>();
    type.SetProperty(data);
  }
  return data;
}
// An empty holder removes the property, so that a later GetOrAdd starts with fresh data and does
// not find a null entry.
void TypeDecl::TypeDeclData::Set(TypeDecl& type, std::shared_ptr<TypeDeclData> holder) {
  if (holder) type.SetProperty(std::move(holder));
  else type.RemoveProperty<std::shared_ptr<TypeDeclData>>();
}

NamespaceDecl* NamedTypeDecl::ContainingNamespace() const {
  // A type outside any namespace keeps its own address as the answer found,
  // so that the walk up the tree is made once in either case (most types of
  // code without namespaces ask on every look-up of their name).
  auto* none = reinterpret_cast<NamespaceDecl*>(const_cast<NamedTypeDecl*>(this));
  // Null means not asked yet, the type's own address means no namespace, and other values are the
  // namespace itself. Threads that arrive together make the same walk and store the same answer,
  // so relaxed ordering is enough.
  NamespaceDecl* known = namespace_.load(std::memory_order_relaxed);
  if (!known) {
    // The walk follows the parent links, and its answer is stored even when nothing is found. The
    // links therefore have to be in place before the first call.
    NamespaceDecl* found = AstExtensions::LookupContainingElement<NamespaceDecl>(this);
    known = found ? found : none;
    namespace_.store(known, std::memory_order_relaxed);
  }
  // The marker is turned back into null here, so the type's own address does not reach a caller as
  // a namespace.
  return known == none ? nullptr : known;
}
// For a type C in namespace A\B, the namespace's name has the part A and the last name B. Both
// become parts of the new name, which gives A\B\C.
Syntax::QualifiedName NamedTypeDecl::QualifiedName() const {
  NamespaceDecl* ns = ContainingNamespace();
  if (ns && ns->QualifiedName().HasValue()) {
    const auto& q = ns->QualifiedName().QualifiedName;
    std::vector<Syntax::Name> parts(q.Namespaces().begin(), q.Namespaces().end());
    if (!q.Name().IsEmpty()) parts.push_back(q.Name());
    if (!parts.empty()) return Syntax::QualifiedName(name_, parts, true);
  }
  // Used for a type outside any namespace and for one in a namespace block without a name. The
  // name has no parts but still counts as fully qualified.
  return Syntax::QualifiedName(name_, std::span<const Syntax::Name>(), true);
}
void NamedTypeDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitNamedTypeDecl(*this); }

// Builds the name from the anonymous class prefix, a zero character, the file path and the start
// position. The same class in the same file gets the same name on each call, and two classes in
// one file differ by their position.
std::u16string AnonymousTypeDecl::GeneratePhpLikeName(const Syntax::SourceUnit* unit, int32_t start) {
  std::u16string name(Syntax::Name::AnonymousClassName().Value());
  // Appended as a single character because a zero inside a string literal would end the text
  // there. Code that uses the name has to go by its length and not stop at the first zero.
  name += u'\0';
  if (unit && !unit->FilePath().empty()) name += unit->FilePath();
  else name += u"<unknown>";
  char hex[16];
  // Pads to eight hexadecimal digits, so a start of 255 gives 000000FF. The conversion to unsigned
  // turns a start of -1 into FFFFFFFF, and eight digits with the terminator fit in the buffer.
  std::snprintf(hex, sizeof hex, "%08X", static_cast<uint32_t>(start));
  for (const char* p = hex; *p; ++p) name += static_cast<char16_t>(*p);
  return name;
}
// The name is built again on each call and has an invalid span, because it is written nowhere in
// the source.
NameRef AnonymousTypeDecl::Name() const {
  return NameRef(Text::Span::Invalid(), Syntax::Name(GeneratePhpLikeName(ContainingSourceUnit(), Span().Start)));
}
Syntax::QualifiedName AnonymousTypeDecl::QualifiedName() const {
  return Syntax::QualifiedName(Name().Name, std::span<const Syntax::Name>(), true);
}
void AnonymousTypeDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitAnonymousTypeDecl(*this); }

// One word holds either form: an array header's address with the lowest bit clear, or a single
// field's address with that bit set. This needs both kinds of object to lie at even addresses.
FieldList::FieldList(ArrayRef<FieldDecl*> many) : bits_(reinterpret_cast<uintptr_t>(many.Header())) {}
namespace {
// Zero stands for an empty list, so it must not be passed on as a header address.
ArrayRef<FieldDecl*> ManyOf(uintptr_t bits) {
  return bits ? ArrayRef<FieldDecl*>(reinterpret_cast<const Detail::ArrayHeader*>(bits)) : ArrayRef<FieldDecl*>();
}
}  // namespace
size_t FieldList::size() const {
  if (bits_ & 1) return 1;
  return ManyOf(bits_).size();
}
FieldDecl* FieldList::operator[](size_t index) const {
  if (bits_ & 1) {
    if (index != 0) throw ArgumentOutOfRangeException("index");
    // The mark has to be cleared first, as the address with it points one byte into the field.
    return reinterpret_cast<FieldDecl*>(bits_ & ~uintptr_t(1));
  }
  ArrayRef<FieldDecl*> many = ManyOf(bits_);
  // An empty list has size 0 and so refuses every index, with the same exception as the single
  // form.
  if (index >= many.size()) throw ArgumentOutOfRangeException("index");
  return many[index];
}
// Lets a field that stands alone be used as a list of one: index 0 is the field itself and any
// other is refused.
FieldDecl* FieldDecl::operator[](size_t index) {
  if (index != 0) throw ArgumentOutOfRangeException("index");
  return this;
}
void FieldDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitFieldDecl(*this); }
void FieldDeclList::VisitMe(TreeVisitor& visitor) { visitor.VisitFieldDeclList(*this); }
void ClassConstantDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitClassConstantDecl(*this); }
void ConstDeclList::VisitMe(TreeVisitor& visitor) { visitor.VisitConstDeclList(*this); }
void EnumCaseDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitEnumCaseDecl(*this); }
void PropertyDecl::VisitMe(TreeVisitor& visitor) { visitor.VisitPropertyDecl(*this); }
void TraitAdaptationPrecedence::VisitMe(TreeVisitor& visitor) { visitor.VisitTraitAdaptationPrecedence(*this); }
void TraitAdaptationAlias::VisitMe(TreeVisitor& visitor) { visitor.VisitTraitAdaptationAlias(*this); }
void TraitAdaptationBlock::VisitMe(TreeVisitor& visitor) { visitor.VisitTraitAdaptationBlock(*this); }
// The heading ends with the last trait named; without one, or with a null in the last place, the
// answer is -1.
int32_t TraitsUse::HeadingEndPosition() const {
  return traits_.empty() || !traits_.back() ? -1 : traits_.back()->Span().End();
}
void TraitsUse::VisitMe(TreeVisitor& visitor) { visitor.VisitTraitsUse(*this); }

// An attribute without parentheses, such as A in #[A], covers just its class name; with arguments
// the range goes on to the end of the signature.
Text::Span AttributeElement::Span() const {
  if (!classRef_) return Text::Span::Invalid();
  if (!signature_.Span.IsValid()) return classRef_->Span();
  return SpanFromTo(classRef_->Span(), signature_.Span);
}
void AttributeElement::VisitMe(TreeVisitor& visitor) { visitor.VisitAttribute(*this); }
void AttributeGroup::VisitMe(TreeVisitor& visitor) { visitor.VisitAttributeGroup(*this); }

// An empty list removes the property instead of storing it, so attributes from an earlier call do
// not stay behind.
void AstExtensions::SetAttributes(AstNode& node, ArrayRef<AttributeGroup*> attributes) {
  if (!attributes.empty()) node.SetProperty(attributes);
  else node.RemoveProperty<ArrayRef<AttributeGroup*>>();
  // The groups become the node's children where its traversal includes them,
  // as the tree's walk links them.
  if (!attributes.empty()) {
    // The parent links are set for language elements alone; on a node of another class the groups
    // are stored without being linked.
    if (auto* element = FastCast<LangElement>(&node)) Utilities::UpdateParentHelper::LinkAttributes(element);
  }
}
ArrayRef<AttributeGroup*> AstExtensions::GetAttributes(const AstNode& node) {
  return node.GetProperty<ArrayRef<AttributeGroup*>>();
}
// The type is wrapped in a struct of its own because properties are found by their type. Null
// removes the entry, which turns the enum back into one without a backing type.
void AstExtensions::SetEnumBackingType(TypeDecl& type, TypeRef* backingType) {
  if (backingType) type.SetProperty(AstExtensions::EnumBackingType{backingType});
  else type.RemoveProperty<AstExtensions::EnumBackingType>();
  // No walk goes through the backing type: the parts of a composite one are
  // left without parents, as a walk leaves them (a factory links them as built).
  Utilities::UpdateParentHelper::UnlinkDescendants(backingType);
}
TypeRef* AstExtensions::GetEnumBackingType(const TypeDecl& type) {
  // Types that are no enums are answered from their modifiers without a search of the properties,
  // and a backing type set on such a type is not reported.
  if (!HasFlag(type.Modifiers(), PhpMemberAttributes::Enum)) return nullptr;
  return type.GetProperty<AstExtensions::EnumBackingType>().Type;
}

}  // namespace Quillon::PHP::Syntax::Ast
