// Routine objects: bodies made for arrow functions, the scope a closure is
// bound to, constructors, $this, never-returning routines and the routine as
// type context.
#include <gtest/gtest.h>

#include "analysis/flow/RoutineHelpers.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "FlowStateTestSupport.h"
#include "syntax/Expressions.h"

namespace {

using namespace Quillon::PHP::ControlFlow;
using namespace Quillon::PHP::Syntax;
using namespace Quillon::PHP::Syntax::Ast;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;

using FlowStateTesting::Parse;

// Parses small PHP snippets, turns a syntax node into a routine through
// RoutineFactory::CreateRoutine and checks what that routine reports. The tests look at the body,
// the name, the scope a closure is bound to, $this, and the types behind self and parent.
// Questions about self and parent go through the ITypeContext side of the routine and need a
// TypeRefContext, because the masks they return are read back through that same context.
TEST(RoutinesTest, ArrowFunctionsGetOneMadeStatement) {
  auto p = Parse(u"$f = fn($x) => $x * 2;");
  auto routine = RoutineFactory::CreateRoutine(*p->First<LambdaFunctionExpr>());
  ASSERT_TRUE(routine->Body().has_value());
  ASSERT_EQ(routine->Body()->size(), 1u);
  auto* ret = dynamic_cast<JumpStmt*>((*routine->Body())[0]);
  ASSERT_NE(ret, nullptr);
  EXPECT_EQ(ret->Type(), JumpStmt::Types::Return);
  EXPECT_EQ(p->TextOf(ret->Span()), u"$x * 2");
  EXPECT_EQ(ret->ContainingElement(), routine->Element());
  EXPECT_EQ(routine->Name().QualifiedName.ToString(), u"Lambda");

  // A throw yields no value to return, so the made statement is a plain expression statement
  // instead of a return.
  auto t = Parse(u"$f = fn() => throw new E();");
  auto thrower = RoutineFactory::CreateRoutine(*t->First<LambdaFunctionExpr>());
  ASSERT_EQ(thrower->Body()->size(), 1u);
  EXPECT_NE(dynamic_cast<ExpressionStmt*>((*thrower->Body())[0]), nullptr);
}

TEST(RoutinesTest, ClosureBindGivesTheNewScope) {
  struct Case {
    std::u16string Code;
    // Three answers are told apart: no value when no new scope is recognised, an empty name when a
    // scope is given but its class isn't known, as with $scope, and otherwise the class name.
    std::optional<std::u16string> Scope;
  };
  const Case cases[] = {
      {u"Closure::bind(function () {}, null, Foo::class);", u"Foo"},
      {u"\\Closure::BIND(function () {}, null, \\A\\Foo::class);", u"A\\Foo"},
      {u"Closure::bind(function () {}, null, $scope);", u""},
      {u"Closure::bind(function () {}, null, 'Foo');", std::nullopt},
      {u"Closure::bind(function () {}, null);", std::nullopt},
      {u"Closure::bind(newScope: Foo::class, closure: function () {}, newThis: null);", u"Foo"},
      {u"Other::bind(function () {}, null, Foo::class);", std::nullopt},
      {u"Closure::fromCallable(function () {}, null, Foo::class);", std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = Parse(c.Code);
    auto routine = RoutineFactory::CreateRoutine(*p->First<LambdaFunctionExpr>());
    const auto scope = routine->NewScope();
    // Fatal on purpose: the next line reads c.Scope whenever scope has a value, which is valid
    // only if both agree.
    ASSERT_EQ(scope.has_value(), c.Scope.has_value()) << std::string(c.Code.begin(), c.Code.end());
    if (scope) EXPECT_EQ(scope->ToString(), *c.Scope);
  }
}

TEST(RoutinesTest, ThisBelongsToInstanceMethodsHooksAndEveryClosure) {
  auto p = Parse(u"class A { function m() { $f = static function () {}; } static function s() {} }");
  // The first lambda in the tree is the static closure inside m, and it is still expected to have
  // $this.
  auto* closure = p->First<LambdaFunctionExpr>();
  auto routine = RoutineFactory::CreateRoutine(*closure);
  EXPECT_TRUE(RoutineHelpers::HasThisVariable(*routine));
  // The downcast relies on a routine made from a lambda expression being a LambdaRoutine; its
  // parent is the routine of method m.
  EXPECT_TRUE(RoutineHelpers::HasThisVariable(*static_cast<LambdaRoutine&>(*routine).Parent()));
  auto* type = p->First<TypeDecl>();
  auto s = RoutineFactory::CreateRoutine(type->Members()[1]);
  EXPECT_FALSE(RoutineHelpers::HasThisVariable(*s));
  // The closure declares no type itself, so its type context is the class around the enclosing
  // method.
  EXPECT_EQ(routine->TypeCtx(), type);
}

TEST(RoutinesTest, VoidWithNoReturnAttributeStillReturns) {
  auto p = Parse(u"#[NoReturn] function f(): void {} #[NoReturn] function g() {} function h(): never {}");
  std::vector<bool> answers;
  for (Statement* s : p->Unit->Ast()->Statements())
    if (auto* f = dynamic_cast<FunctionDecl*>(s)) answers.push_back(RoutineHelpers::NeverReturns(*RoutineFactory::CreateRoutine(f)));
  // In source order f, g, h: the declared void outweighs the attribute on f, g has the attribute
  // alone, and h declares never.
  EXPECT_EQ(answers, (std::vector<bool>{false, true, true}));
}

TEST(RoutinesTest, SelfAndParentOfTypeMembers) {
  auto p = Parse(u"namespace N; class Base {} /** @extends Base<int> */ class C extends Base { function m() {} }"
                 u" trait T { function t() {} } function f() {}");
  std::vector<MethodDecl*> methods = p->All<MethodDecl>();
  ASSERT_EQ(methods.size(), 2u);
  TypeRefContext ctx;
  auto m = RoutineFactory::CreateRoutine(methods[0]);
  // A reference cast throws std::bad_cast if the routine is no type context, so the test fails
  // here rather than on a null pointer.
  auto& typeContext = dynamic_cast<ITypeContext&>(*m);
  const auto self = typeContext.GetSelfTypeRef(ctx);
  ASSERT_TRUE(self.IsSingleType());
  EXPECT_EQ(ctx.GetTypes(self).Select([](auto& t) { return t->QualifiedName().ToString(); }),
            std::vector<std::u16string>{u"N\\C"});
  const auto parent = typeContext.GetParentTypeRef(ctx);
  ASSERT_TRUE(parent.IsSingleType());
  auto parentType = *ctx.GetTypes(parent).begin();
  EXPECT_EQ(parentType->QualifiedName().ToString(), u"N\\Base");
  // The extends clause gives the name Base and the doc comment gives its argument. The hint flag
  // is cleared before the comparison, as the mask would otherwise differ from a plain int.
  ASSERT_EQ(parentType->TypeArguments().size(), 1u);
  EXPECT_EQ(parentType->TypeArguments()[0].WithIsHint(false), ctx.GetIntTypeMask());  // from PHPDoc: a hint

  auto t = RoutineFactory::CreateRoutine(methods[1]);
  // Inside a trait, self is whichever class uses the trait, so it can't be narrowed to one type.
  EXPECT_EQ(dynamic_cast<ITypeContext&>(*t).GetSelfTypeRef(ctx), TypeRefMask::AnyType());
  EXPECT_EQ(m->Name().QualifiedName.ToString(), u"m");
  auto f = RoutineFactory::CreateRoutine(p->First<FunctionDecl>());
  // A function's name carries its namespace, while the method's name above stays bare.
  EXPECT_EQ(f->Name().QualifiedName.ToString(), u"N\\f");
  EXPECT_EQ(dynamic_cast<ITypeContext&>(*f).GetSelfTypeRef(ctx), TypeRefMask::AnyType());
}

TEST(RoutinesTest, GlobalCodeIsMainOverTheWholeFile) {
  auto p = Parse(u"echo 1;");
  auto g = RoutineFactory::CreateRoutine(*p->Unit->Ast());
  EXPECT_EQ(g->Name().QualifiedName.ToString(), u"{main}");
  EXPECT_EQ(g->BodySpan().Length, static_cast<int32_t>(p->Text.size()));
  EXPECT_EQ(g->Body()->size(), 1u);
  TypeRefContext ctx;
  EXPECT_EQ(dynamic_cast<ITypeContext&>(*g).GetSelfTypeRef(ctx), TypeRefMask::AnyType());
  // An echo statement is a syntax element but no routine, and the factory must throw for it rather
  // than return null.
  EXPECT_THROW(RoutineFactory::CreateRoutine(static_cast<LangElement*>(p->First<EchoStmt>())),
               Quillon::Platform::ArgumentException);
}

}  // namespace
