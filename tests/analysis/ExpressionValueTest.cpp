// Constant values of expressions and PHP's truthiness of them.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/flow/ExpressionValue.h"
#include "parser/CodeSourceUnit.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"

namespace {

using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue;
using Quillon::PHP::ControlFlow::Analysis::Helpers::ValueRef;

// Keeps the parsed unit together with the expression, which is a plain pointer into the unit's
// tree. A caller must hold the whole struct while it uses Expr.
struct Parsed {
  std::shared_ptr<CodeSourceUnit> Unit;
  // Null when the last statement is not an expression statement.
  Expression* Expr;
};

// The expression of the one expression statement of `<?php code;`.
Parsed ParseExpression(std::u16string code) {
  auto unit = CodeSourceUnit::ParseCode(u"<?php " + code + u";", u"v.php");
  // The cast yields null for another kind of statement, and that null is passed on to the caller
  // instead of failing here.
  auto* stmt = dynamic_cast<ExpressionStmt*>(unit->Ast()->Statements().back());
  return {unit, stmt ? stmt->Expression() : nullptr};
}

TEST(ExpressionValueTest, SmallIntegersAndBooleansAreSharedObjects) {
  auto zero = ParseExpression(u"0"), seven = ParseExpression(u"7"), five = ParseExpression(u"5");
  EXPECT_EQ(ExpressionValue::GetValue(zero.Expr).get(), ExpressionValue::GetValue(zero.Expr).get());
  // The value of a parsed 7 and one asked for directly are the same object, so code may compare
  // such values by pointer.
  EXPECT_EQ(ExpressionValue::GetValue(seven.Expr).get(), ExpressionValue::Int(7).get());
  ValueRef a = ExpressionValue::GetValue(five.Expr), b = ExpressionValue::GetValue(five.Expr);
  // 5 is not among the shared integers: two requests give two objects with equal content.
  // Different pointers therefore do not mean different values.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->IntValue(), 5);
  auto t = ParseExpression(u"TRUE"), n = ParseExpression(u"null"), ns = ParseExpression(u"\\A\\true");
  EXPECT_EQ(ExpressionValue::GetValue(t.Expr).get(), ExpressionValue::Bool(true).get());
  EXPECT_TRUE(ExpressionValue::IsNullValue(n.Expr));
  EXPECT_TRUE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(ns.Expr)));
  auto undefined = ParseExpression(u"$x");
  // A variable without a value is unknown, which must not be mistaken for PHP's null.
  EXPECT_FALSE(ExpressionValue::IsNullValue(undefined.Expr));
}

TEST(ExpressionValueTest, LongStringsAndClassNames) {
  // The limit lies between these two: 256 characters still give a value, 257 give none. The quotes
  // are not counted.
  auto s256 = ParseExpression(u"'" + std::u16string(256, u'a') + u"'");
  auto s257 = ParseExpression(u"'" + std::u16string(257, u'a') + u"'");
  EXPECT_FALSE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(s256.Expr)));
  EXPECT_TRUE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(s257.Expr)));
  // The class name is stored without its leading backslash. What static::class yields depends on
  // the class the call was made on, so it has no constant value.
  auto cls = ParseExpression(u"\\Foo\\Bar::class"), st = ParseExpression(u"static::class");
  EXPECT_EQ(ExpressionValue::GetValue(cls.Expr)->StringValue(), u"Foo\\Bar");
  EXPECT_TRUE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(st.Expr)));
}

TEST(ExpressionValueTest, StoredValuesReplaceAndUnknownRemoves) {
  auto v = ParseExpression(u"$x");
  // The empty pointer is a real value, PHP's null, and storing it does not clear the entry. Only
  // Unknown does that, as the last step of this test shows.
  ExpressionValue::SetValue(v.Expr, nullptr);
  EXPECT_TRUE(ExpressionValue::IsNullValue(v.Expr));
  ExpressionValue::SetValue(v.Expr, ExpressionValue::Int(3));
  EXPECT_EQ(ExpressionValue::GetValue(v.Expr)->IntValue(), 3);
  ExpressionValue::SetValue(v.Expr, ExpressionValue::Unknown());
  EXPECT_TRUE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(v.Expr)));
}

// Of the strings only "" and "0" are false; "0.0", " " and "false" are true. Zero is false as an
// int of either width and as a double of either sign, and NaN is true. An unknown value gives no
// answer at all instead of false, so callers have to handle three outcomes.
TEST(ExpressionValueTest, ObjectToBoolFollowsPhp) {
  struct Case {
    ValueRef Value;
    std::optional<bool> Expected;
  } cases[] = {
      {ExpressionValue::String(u"0"), false},     {ExpressionValue::String(u""), false},
      {ExpressionValue::String(u"0.0"), true},    {ExpressionValue::String(u" "), true},
      {ExpressionValue::String(u"false"), true},  {ExpressionValue::Double(0.0), false},
      {ExpressionValue::Double(-0.0), false},     {ExpressionValue::Double(std::nan("")), true},
      {ExpressionValue::Int(0), false},           {std::make_shared<const Quillon::PHP::ControlFlow::Analysis::Helpers::ConstantValue>(int64_t{0}), false},
      {ExpressionValue::Int(-3), true},           {nullptr, false},
      {ExpressionValue::Bool(true), true},        {ExpressionValue::Unknown(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpressionValue::ObjectToBool(c.Value), c.Expected);
}

}  // namespace

// PeekValue must tell what TryGetValue tells: Unknown where no value is
// known, Known with the very object where the value is shared, and Fresh only
// where each request makes a new object (so that it equals no other value).
TEST(ExpressionValueTest, PeekValueAgreesWithTheValueItWouldMake) {
  using Peeked = ExpressionValue::Peeked;
  const std::u16string s256 = u"'" + std::u16string(256, u'a') + u"'";
  const std::u16string s257 = u"'" + std::u16string(257, u'a') + u"'";
  // The integers 0, 1, 7 and 8 are shared and therefore Known, while 5 and 9 are Fresh. -1 is
  // Unknown because PHP reads it as a minus applied to the literal 1, not as a literal.
  struct Case {
    std::u16string Code;
    Peeked Expected;
  } cases[] = {
      {u"'abc'", Peeked::Fresh},  {u"\"a\\tb\"", Peeked::Fresh}, {u"''", Peeked::Fresh},
      {s256, Peeked::Fresh},      {s257, Peeked::Unknown},       {u"1.5", Peeked::Fresh},
      {u"5", Peeked::Fresh},      {u"-1", Peeked::Unknown},      {u"0", Peeked::Known},
      {u"1", Peeked::Known},      {u"7", Peeked::Known},         {u"8", Peeked::Known},
      {u"9", Peeked::Fresh},      {u"true", Peeked::Known},      {u"null", Peeked::Known},
      {u"$x", Peeked::Unknown},   {u"\\Foo::class", Peeked::Known},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Code.begin(), c.Code.end()));
    auto parsed = ParseExpression(c.Code);
    ASSERT_NE(parsed.Expr, nullptr);
    // Starts as a real value so that the checks for Fresh and Unknown prove that PeekValue resets
    // its output and does not merely leave it alone.
    ValueRef peeked = ExpressionValue::Int(3);
    const Peeked answer = ExpressionValue::PeekValue(parsed.Expr, peeked);
    EXPECT_EQ(answer, c.Expected);
    ValueRef first, second;
    // Asking twice gives two pointers, which tell a shared value from one made at each request.
    const bool known = ExpressionValue::TryGetValue(parsed.Expr, first);
    ExpressionValue::TryGetValue(parsed.Expr, second);
    EXPECT_EQ(known, answer != Peeked::Unknown);
    if (answer == Peeked::Fresh) {
      // Fresh hands back no object: the caller learns that a value exists without one being made.
      EXPECT_EQ(peeked, nullptr);
      EXPECT_NE(first.get(), second.get()) << "a fresh value is a new object at each request";
    } else if (answer == Peeked::Known && first && first->GetKind() != Quillon::PHP::ControlFlow::Analysis::Helpers::ConstantValue::Kind::String) {
      // Strings are left out of this comparison, so for \Foo::class only the answer Known is
      // checked, not that the object is the same.
      EXPECT_EQ(peeked.get(), first.get());
    } else if (answer == Peeked::Unknown) {
      EXPECT_EQ(peeked, nullptr);
    }
  }
  // A stored value is the stored object itself.
  auto variable = ParseExpression(u"$x");
  // A string literal would be Fresh, but once a string is stored on an expression each request
  // returns that very object, so the answer becomes Known.
  const ValueRef stored = ExpressionValue::String(u"kept");
  ExpressionValue::SetValue(variable.Expr, stored);
  ValueRef peeked;
  EXPECT_EQ(ExpressionValue::PeekValue(variable.Expr, peeked), Peeked::Known);
  EXPECT_EQ(peeked.get(), stored.get());
}
