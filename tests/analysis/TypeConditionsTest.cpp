// PHPDoc conditional types and template types evaluated at a call site: the
// call's PHP environment, its arguments, its bindings and the class graph.
#include <gtest/gtest.h>

#include "analysis/flow/PhpValueComparer.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "support/InMemoryTables.h"
#include "analysis/types/TypeContextExtensions.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace {

using namespace Quillon::Testing;
using Quillon::PHP::ControlFlow::Analysis::Helpers::PhpValueComparer;
using Quillon::PHP::ControlFlow::TypeRef::FunctionCallContext;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContextExtensions;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeRefMaskParser;
using Quillon::PHP::Nodes::Environments::PhpEnvironmentId;
using Quillon::PHP::Nodes::Environments::Version;
using Quillon::PHP::Syntax::CodeSourceUnit;
namespace Ast = Quillon::PHP::Syntax::Ast;

// Evaluates PHPDoc type expressions as seen from a particular call and compares the result as
// text. The environment made here goes into a call context, together with the tables, the function
// and, where needed, the parsed arguments; the type text is then parsed against that call. A
// condition that can be decided yields one branch, and one that cannot yields the union of both.
// The last two tests stand apart from the fixture: they cover the ordering that comparisons rest
// on and the class named by a new expression.
PhpEnvironmentId Php(Version version) {
  PhpEnvironmentId id;
  id.Name = u"PHP";
  id.Version = version;
  return id;
}

class TypeConditionsTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemoryTables> tables = std::make_shared<InMemoryTables>();
  TypeRefContext context;
  std::shared_ptr<TestMember> function = std::make_shared<TestMember>(u"f", QualifiedName());

  // The same call is passed for both trailing parameters, so conditions and template types are
  // resolved against one call site.
  TypeRefMask Eval(const FunctionCallContext& call, std::u16string_view text) {
    return TypeRefMaskParser::GetTypeMask(context, text, nullptr, &call, &call);
  }
  // A union is not printed in the order of its branches: an undecided "int : bool" reads bool|int.
  std::string Text(TypeRefMask mask) { return Quillon::Platform::Utf16ToUtf8(context.ToString(mask)); }
};

TEST_F(TypeConditionsTest, VersionConstantsOfTheEnvironment) {
  // PHP_VERSION_ID is major * 10000 + minor * 100 + patch, so 8.1.27 gives 80127, and 8.1 without
  // a patch gives 80100. An empty version or an unknown constant leaves the condition undecided,
  // hence int|string. The PHP_OS rows follow the system the test is built for, so they are
  // compiled only on Linux.
  struct Case {
    Version Environment;
    const char16_t* Type;
    const char* Expected;
  } cases[] = {
      {Version(8, 1, 27), u"(PHP_VERSION_ID == 80127 ? int : string)", "int"},
      {Version(8, 1), u"(PHP_VERSION_ID == 80100 ? int : string)", "int"},
      {Version(8, 1), u"(PHP_VERSION_ID >= 80200 ? int : string)", "string"},
      {Version(7, 4), u"(PHP_MAJOR_VERSION < 8 ? int : string)", "int"},
      {Version(8, 3), u"(PHP_MINOR_VERSION == 3 ? int : string)", "int"},
#if defined(__linux__)
      {Version(8, 3), u"(PHP_OS == 'Linux' ? int : string)", "int"},
      {Version(8, 3), u"(PHP_OS_FAMILY == 'Linux' ? int : string)", "int"},
#endif
      {Version(8, 3), u"(UNKNOWN_CONSTANT == 1 ? int : string)", "int|string"},
      {Version(), u"(PHP_VERSION_ID >= 80000 ? int : string)", "int|string"},
  };
  for (const auto& c : cases) {
    FunctionCallContext call(tables, Php(c.Environment), function, &context);
    EXPECT_EQ(Text(Eval(call, c.Type)), c.Expected) << Quillon::Platform::Utf16ToUtf8(c.Type);
  }
  // A named environment is referred to rather than copied, and read the same.
  const PhpEnvironmentId named = Php(Version(7, 4));
  FunctionCallContext byName(tables, named, function, &context);
  // Compares addresses, not contents: the call keeps a reference, so a named environment has to
  // outlive it.
  EXPECT_EQ(&byName.CallEnvironment(), &named);
  EXPECT_EQ(Text(Eval(byName, u"(PHP_MAJOR_VERSION < 8 ? int : string)")), "int");
  // Constants declared in the tables can be used in conditions too. FLAG is 3, so FLAG > 2 selects
  // int.
  tables->AddConstant(u"FLAG", int64_t(3));
  FunctionCallContext call(tables, Php(Version(8, 3)), function, &context);
  EXPECT_EQ(Text(Eval(call, u"(FLAG > 2 ? int : string)")), "int");
  EXPECT_EQ(Text(Eval(call, u"(FLAG > 'x' ? int : string)")), "int|string") << "a number against a string: undecided";
}

TEST_F(TypeConditionsTest, ArgumentsDecideParameterConditions) {
  // Conditions name parameters, and these names link them to arguments by position: $value is
  // 'text' and $flag is true.
  function->ParamNames = {u"value", u"flag"};
  auto unit = CodeSourceUnit::ParseCode(u"<?php f('text', true);", u"t.php");
  auto* statement = dynamic_cast<Ast::ExpressionStmt*>(unit->Ast()->Statements().back());
  auto* callExpression = dynamic_cast<Ast::FunctionCall*>(statement->Expression());
  ASSERT_NE(callExpression, nullptr);
  const auto& arguments = callExpression->CallSignature().Parameters;
  // The code is only parsed, with no flow analysis to assign types, so the type of the first
  // argument is set by hand. It has to come from the context that Eval uses. The second argument
  // gets no type, and its condition is decided by the literal.
  arguments[0].GetExpression()->SetTypeMask(context.GetStringTypeMask().Mask());
  FunctionCallContext call(tables, Php(Version(8, 3)), function, &context, &arguments);
  EXPECT_EQ(Text(Eval(call, u"($value is string ? int : bool)")), "int");
  EXPECT_EQ(Text(Eval(call, u"($value is array ? int : bool)")), "bool");
  EXPECT_EQ(Text(Eval(call, u"($flag == true ? int : bool)")), "int");
  // No parameter has this name, so the condition stays undecided and both branches remain.
  EXPECT_EQ(Text(Eval(call, u"($missing is string ? int : bool)")), "bool|int");
}

TEST_F(TypeConditionsTest, TemplateTypesThroughBoundBases) {
  tables->Add(u"Box")->Template(u"T");
  // IntBox has no template of its own. The lookup follows it to its base Box<int> and reads T
  // there, giving int; Other is not among its bases, so the second lookup ends in any type.
  tables->Add(u"IntBox")->Extends(u"Box", u"Box<int>");
  FunctionCallContext call(tables, Php(Version(8, 3)), function, &context);
  EXPECT_EQ(Text(Eval(call, u"template-type<IntBox, Box, 'T'>")), "int");
  EXPECT_EQ(Eval(call, u"template-type<IntBox, Other, 'T'>"), TypeRefMask::AnyType());
}

TEST(PhpValueComparerTest, OrdersWhatConditionsCompare) {
  using Value = PhpValueComparer::Value;
  // Null is held as std::monostate, equals itself and sorts before the other values. 2 against 10
  // gives -1 because numbers compare by value; as text the order would be reversed. Apart from
  // null, values of different kinds have no order, so 1 against "1" gives no result, which is what
  // leaves a condition undecided.
  struct Case {
    Value X, Y;
    std::optional<int> Expected;
  } cases[] = {
      {std::monostate{}, std::monostate{}, 0}, {std::monostate{}, 1, -1},    {u"a", std::monostate{}, 1},
      {2, 10, -1},                             {std::u16string(u"b"), std::u16string(u"a"), 1},
      {false, true, -1},                       {1, std::u16string(u"1"), std::nullopt},
      {true, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PhpValueComparer::Compare(c.X, c.Y), c.Expected);
}

}  // namespace

namespace {

// Class names of `new`: reserved names through the enclosing class, variables
// through their values, and -1 when no class results.
TEST(AsObjectTypeMaskTest, ClassNamesOfNew) {
  auto unit = CodeSourceUnit::ParseCode(
      u"<?php class B {} class A extends B { function f($x) { new self; new parent; new Foo; new $x; new static; } }", u"t.php");
  struct Collect : Quillon::PHP::Syntax::TreeVisitor {
    std::vector<Ast::NewEx*> News;
    // Calls the base visitor after recording, so that the walk goes on into the arguments. The
    // expressions are collected in source order, which the expected list relies on.
    void VisitNewEx(Ast::NewEx& x) override {
      News.push_back(&x);
      TreeVisitor::VisitNewEx(x);
    }
  } collect;
  unit->Ast()->VisitMe(collect);
  ASSERT_EQ(collect.News.size(), 5u);
  // The tables stay empty, so self, parent and static can be resolved only from the syntax tree
  // around each expression.
  auto tables = std::make_shared<InMemoryTables>();
  Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph graph(tables);
  std::vector<std::string> texts;
  for (Ast::NewEx* expression : collect.News) {
    // A new context for each expression keeps types registered for one from affecting the next;
    // the mask is turned into text before its context goes away.
    TypeRefContext context;
    Quillon::PHP::ControlFlow::TypeRef::TypeContextExtensions::TypeContext inside(expression);
    const TypeRefMask mask = TypeRefContextExtensions::AsObjectTypeMask(context, expression->ClassNameRef(), &inside, &graph, true);
    texts.push_back(mask.IsAnyType() ? "-1" : Quillon::Platform::Utf16ToUtf8(context.ToString(mask)));
  }
  // In order: self is A, parent is B, Foo stands as written, $x has no known value and gives -1,
  // and static is reported as the enclosing class A.
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "B", "Foo", "-1", "A"}));
}

}  // namespace
