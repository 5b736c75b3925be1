// Spans of long operator, call and member-access chains: every level answers
// its span without walking the chain below it, so asking each level of a
// chain thousands of levels long stays linear (a walk per level was quadratic,
// asking a call's target twice was exponential).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TreeFixture.h"
#include "parser/CodeSourceUnit.h"
#include "syntax/Variables.h"

namespace TreeTesting {
namespace {

TEST(ChainSpanTest, DeepUnaryChainAnswersEveryLevel) {
  // "!!!...!$a": level i starts at i and ends after "$a".
  constexpr int32_t depth = 100000;
  Fixture x;
  LangElement* e = x.Var(u"a", depth);
  std::vector<LangElement*> levels(depth);
  for (int32_t i = depth - 1; i >= 0; --i) {
    e = x.f.UnaryOperation(Span(i, depth + 2 - i), Operations::LogicNegation, e);
    levels[static_cast<size_t>(i)] = e;
  }
  for (int32_t i = 0; i < depth; ++i) {
    ASSERT_EQ(levels[static_cast<size_t>(i)]->Span(), Span(i, depth + 2 - i)) << "level " << i;
  }
  // A throw chain keeps its operand's end the same way.
  LangElement* t = x.Var(u"e", 3000 * 6);
  for (int32_t i = 2999; i >= 0; --i) t = x.f.Throw(Span(i * 6, 3000 * 6 + 2 - i * 6), t);
  EXPECT_EQ(t->Span(), Span(0, 3000 * 6 + 2));
}

// An expression that counts how often its span is asked for.
using TextSpan = Quillon::PHP::Text::Span;
class CountingExpression final : public Expression {
 public:
  explicit CountingExpression(TextSpan span) : span_(span) {}
  TextSpan Span() const override {
    ++Asked;
    return span_;
  }
  void SetSpan(TextSpan span) override { span_ = span; }
  Operations Operation() const override { return Operations::NullLiteral; }
  void VisitMe(TreeVisitor&) override {}
  mutable int Asked = 0;

 private:
  TextSpan span_;
};

TEST(ChainSpanTest, AnArrowFunctionAsksItsBodyOnce) {
  Fixture x;
  CountingExpression body(Span(10, 2));
  LangElement* arrow = x.f.ArrowFunc(Span(0, 12), Span(0, 5), false, nullptr, {}, Span(2, 2), &body);
  const int asked = body.Asked;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(arrow->Span(), Span(0, 12));
  EXPECT_EQ(body.Asked, asked);
  EXPECT_LE(asked, 1);
}

TEST(ChainSpanTest, DeepArrowFunctionChainAnswersEveryLevel) {
  // "fn()=>fn()=>...$a": level i starts at 6 i and ends after "$a".
  constexpr int32_t depth = 20000;
  constexpr int32_t end = depth * 6 + 2;
  Fixture x;
  LangElement* e = x.Var(u"a", depth * 6);
  std::vector<LangElement*> levels(depth);
  for (int32_t i = depth - 1; i >= 0; --i) {
    e = x.f.ArrowFunc(Span(i * 6, end - i * 6), Span(i * 6, 4), false, nullptr, {}, Span(i * 6 + 2, 2), e);
    levels[static_cast<size_t>(i)] = e;
  }
  for (int32_t i = 0; i < depth; ++i) {
    ASSERT_EQ(levels[static_cast<size_t>(i)]->Span(), Span(i * 6, end - i * 6)) << "level " << i;
  }
}

// Parses "$x = $a<link>...<link>;" and checks the span of every link, from the
// outermost inwards: each one starts at "$a" and ends after its own text.
void ExpectChainSpans(const char* link, int32_t length, const char* start = "$a") {
  std::string code = std::string("<?php $x = ") + start;
  const int32_t origin = 11;  // where the chain starts
  const int32_t startLength = static_cast<int32_t>(std::string(start).size());
  const std::string piece(link);
  for (int32_t i = 0; i < length; ++i) code += piece;
  code += ";";
  auto unit = CodeSourceUnit::ParseCode(std::u16string(code.begin(), code.end()), u"c.php");
  ASSERT_NE(unit->Ast(), nullptr) << link;
  auto* statement = dynamic_cast<ExpressionStmt*>(unit->Ast()->Statements()[0]);
  ASSERT_NE(statement, nullptr);
  auto* assign = dynamic_cast<AssignEx*>(statement->Expression());
  ASSERT_NE(assign, nullptr);
  LangElement* e = assign->RValue();
  for (int32_t level = length; level > 0; --level) {
    ASSERT_NE(e, nullptr) << link << " level " << level;
    Span expected(origin, startLength + level * static_cast<int32_t>(piece.size()));
    ASSERT_EQ(e->Span(), expected) << link << " level " << level;
    LangElement* next = nullptr;
    if (auto* call = dynamic_cast<StaticMtdCall*>(e)) {
      next = call->TargetType();
      if (auto* indirect = dynamic_cast<IndirectTypeRef*>(next)) next = indirect->ClassNameVar();
    } else if (auto* use = dynamic_cast<VarLikeConstructUse*>(e)) {
      next = use->IsMemberOf();
    }
    e = next;
  }
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Span(), Span(origin, startLength)) << link;
}

TEST(ChainSpanTest, LongCallAndMemberChainsAnswerEveryLevel) {
  ExpectChainSpans("->b()", 5000);
  ExpectChainSpans("?->b()", 5000);
  ExpectChainSpans("->$m()", 5000);
  ExpectChainSpans("->b", 5000);
  ExpectChainSpans("::b()", 5000, "A::b()");
}

}  // namespace
}  // namespace TreeTesting
