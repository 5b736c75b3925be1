// Pseudo-constants, the order of constant values, and PHP's own answer on
// the truthiness of values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "FlowStateTestSupport.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/PhpValueComparer.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/Exceptions.h"
#include "syntax/Expressions.h"

namespace {

using namespace Quillon::PHP::ControlFlow;
using namespace Quillon::PHP::ControlFlow::Analysis::Helpers;
using namespace Quillon::PHP::Syntax::Ast;
using FlowStateTesting::Parse;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;

// Meaningful is what the evaluator returned and Value is what was left on the node. They vary
// separately: __LINE__ is meaningful with no value stored.
struct Answer {
  bool Meaningful = false;
  ValueRef Value;  // Unknown when none was stored
};

// The answer for the first pseudo-constant use of the snippet, in the routine around it.
Answer Evaluate(const FlowStateTesting::Parsed& p) {
  auto* use = p.First<PseudoConstUse>();
  EXPECT_NE(use, nullptr);
  std::shared_ptr<IRoutine> routine;
  // Walks outward from the use and stops at the first function declaration, or at the global code
  // when no function encloses it. A use inside a method is therefore judged in the method's
  // routine, not the file's. The loop has to find a routine, since it is dereferenced below.
  for (LangElement* e = use; e && !routine; e = e->ContainingElement()) {
    if (dynamic_cast<IFunctionDeclaration*>(e)) routine = RoutineFactory::CreateRoutine(e);
    else if (GlobalCode* g = e->AsGlobalCode()) routine = RoutineFactory::CreateRoutine(*g);
  }
  TypeRefContext ctx;
  Answer a;
  // Has to run before the type mask is read, because the evaluator reports its results partly
  // through the node.
  a.Meaningful = PseudoConstEvaluator::HandlePseudoConstUse(*use, ctx, *routine);
  a.Value = ExpressionValue::GetValue(use);
  // The type is expected even where the constant has no meaning or no known value: an integer for
  // __LINE__, a string for every other kind.
  EXPECT_EQ(use->TypeMask(), (use->Type() == PseudoConstUse::Types::Line ? ctx.GetIntTypeMask() : ctx.GetStringTypeMask()).Mask());
  return a;
}

TEST(ConstantValuesTest, PseudoConstantsByPlace) {
  struct Case {
    std::u16string Code;
    bool Meaningful;
    std::optional<std::u16string> Value;
  };
  // An empty optional means the value must stay unknown, which is not the same as a known string
  // without characters. In a trait, __CLASS__ is meaningful but unknown, because PHP resolves it
  // to the class that uses the trait. The file rows rely on the path that Parse gives a snippet
  // when none is passed.
  const Case cases[] = {
      {u"namespace A; class B { function m() { __METHOD__; } }", true, u"A\\B::m"},
      {u"function f() { $c = function () { __METHOD__; }; }", true, std::nullopt},
      {u"__METHOD__;", false, std::nullopt},
      {u"namespace N; function f() { __METHOD__; }", true, u"N\\f"},
      {u"namespace N; function f() { __FUNCTION__; }", true, u"N\\f"},
      {u"class A { function m() { __FUNCTION__; } }", true, u"m"},
      {u"__FUNCTION__;", false, std::nullopt},
      {u"class A { function m() { __TRAIT__; } }", false, std::nullopt},
      {u"trait T { function m() { __TRAIT__; } }", true, u"T"},
      {u"trait T { function m() { __CLASS__; } }", true, std::nullopt},
      {u"namespace N; class A { function m() { __CLASS__; } }", true, u"N\\A"},
      {u"__CLASS__;", false, std::nullopt},
      {u"namespace A\\B; __NAMESPACE__;", true, u"A\\B"},
      {u"__NAMESPACE__;", true, u""},
      {u"__FILE__;", true, u"/a/b/c.php"},
      {u"__DIR__;", true, u"/a/b"},
      {u"__LINE__;", true, std::nullopt},
      {u"class A { public int $p { get { return __PROPERTY__; } } }", true, u"p"},
      {u"class A { function m() { __PROPERTY__; } }", false, std::nullopt},
  };
  for (const Case& c : cases) {
    auto p = Parse(c.Code);
    const Answer a = Evaluate(*p);
    // Narrows unit by unit, which is enough because the snippets are plain ASCII and the result
    // only labels failures.
    const std::string code(c.Code.begin(), c.Code.end());
    EXPECT_EQ(a.Meaningful, c.Meaningful) << code;
    // An assertion rather than an expectation: it ends the test before the next line could
    // dereference a value that is missing.
    ASSERT_EQ(!ExpressionValue::IsUnknown(a.Value), c.Value.has_value()) << code;
    if (c.Value) EXPECT_EQ(a.Value->StringValue(), *c.Value) << code;
  }
}

TEST(ConstantValuesTest, DirIsKnownFromTheFileAlone) {
  auto p = Parse(u"__DIR__;", u"file:///a/b/c.php");
  // No evaluator call comes first here: the directory can be read from the node right after
  // parsing, without a routine or a type context.
  EXPECT_EQ(ExpressionValue::GetValue(p->First<PseudoConstUse>())->StringValue(), u"/a/b");
  // A file name without a directory part leaves the constant unknown instead of giving an empty or
  // relative path.
  auto bare = Parse(u"__DIR__;", u"c.php");
  EXPECT_TRUE(ExpressionValue::IsUnknown(ExpressionValue::GetValue(bare->First<PseudoConstUse>())));
  std::optional<std::u16string> dir;
  EXPECT_FALSE(PseudoConstEvaluator::TryGetDirConst(nullptr, dir));
}

TEST(ConstantValuesTest, ComparerOrdersNullBooleansIntegersAndStrings) {
  const auto one = ExpressionValue::Int(1);
  const auto two = std::make_shared<const ConstantValue>(int32_t{2});
  EXPECT_EQ(PhpValueComparer::Compare(one, two), -1);
  EXPECT_EQ(PhpValueComparer::Compare(ExpressionValue::Bool(false), ExpressionValue::Bool(true)), -1);
  // Only the sign is checked. The order is case-sensitive: 'a' is 97 and 'B' is 66, so "a" comes
  // after "B", while an order that ignored case would put it first.
  EXPECT_GT(PhpValueComparer::Compare(ExpressionValue::String(u"a"), ExpressionValue::String(u"B")), 0);
  // A missing value sorts before a present one, and two missing values are equal, so neither
  // argument has to be checked for null by the caller.
  EXPECT_EQ(PhpValueComparer::Compare(ValueRef(), one), -1);
  EXPECT_EQ(PhpValueComparer::Compare(one, ValueRef()), 1);
  EXPECT_EQ(PhpValueComparer::Compare(ValueRef(), ValueRef()), 0);
  const auto big = ExpressionValue::Int(5);
  EXPECT_EQ(PhpValueComparer::Compare(big, big), 0);  // the same object
  // Two distinct objects from Int() are refused, although the int32_t 2 above was ordered against
  // Int(1). Callers can't assume that every pair of integers has an order.
  EXPECT_THROW(PhpValueComparer::Compare(big, ExpressionValue::Int(6)), Quillon::Platform::NotSupportedException);
  // There is no PHP-style conversion between types: 1 and "1" throw instead of comparing equal.
  EXPECT_THROW(PhpValueComparer::Compare(one, ExpressionValue::String(u"1")), Quillon::Platform::NotSupportedException);
}

// What php-cli prints for var_dump((bool) <literal>), or nothing without PHP.
std::optional<bool> PhpBool(const std::string& literal) {
  // The literal lands inside a double-quoted shell argument, so strings in it must use PHP's
  // single quotes, as the rows below do. The -n switch ignores php.ini, which keeps local settings
  // out of the answer.
  const std::string command = "php -n -r \"var_dump((bool) " + literal + ");\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  // This covers only a failure to start the shell. When php itself is missing, popen still
  // succeeds, the output is empty and the function falls through to its last return.
  if (!pipe) return std::nullopt;
  char buffer[64] = {};
  const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  const std::string out(buffer, n);
  // Compares the start only, because var_dump ends its output with a line break.
  if (out.rfind("bool(true)", 0) == 0) return true;
  if (out.rfind("bool(false)", 0) == 0) return false;
  return std::nullopt;
}

TEST(ConstantValuesTest, TruthinessAgreesWithPhp) {
  // Tests whether there was an answer at all, not whether it was true; without this probe each row
  // would be compared with an empty optional.
  if (!PhpBool("1")) GTEST_SKIP() << "php-cli is not installed";
  // Each row pairs a PHP literal with the same value built here. The traps are '0', which is false
  // while '0.0', ' ' and 'false' are true, and NAN, which is true although both zeros, 0.0 and
  // -0.0, are false.
  const std::pair<std::string, ValueRef> rows[] = {
      {"'0'", ExpressionValue::String(u"0")},       {"''", ExpressionValue::String(u"")},
      {"'0.0'", ExpressionValue::String(u"0.0")},   {"' '", ExpressionValue::String(u" ")},
      {"'false'", ExpressionValue::String(u"false")}, {"0.0", ExpressionValue::Double(0.0)},
      {"-0.0", ExpressionValue::Double(-0.0)},      {"NAN", ExpressionValue::Double(std::nan(""))},
      {"0", std::make_shared<const ConstantValue>(int64_t{0})}, {"null", nullptr},
      {"-3", ExpressionValue::Int(-3)},
  };
  for (const auto& [literal, value] : rows) EXPECT_EQ(ExpressionValue::ObjectToBool(value), PhpBool(literal)) << literal;
}

}  // namespace
