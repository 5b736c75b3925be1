// Routine variables: which names are variables and of which kind, the types
// parameters start with, the initial state, Blade data and generators.
#include <gtest/gtest.h>

#include "FlowStateTestSupport.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsVisitor.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeHelpers.h"
#include "model/contracts/Providers.h"
#include "platform/Utf.h"
#include "syntax/Expressions.h"

namespace {

using namespace Quillon::PHP::ControlFlow;
using namespace Quillon::PHP::ControlFlow::Analysis;
using namespace Quillon::PHP::Syntax::Ast;
using FlowStateTesting::Parse;
using FlowStateTesting::Parsed;
namespace Syntax = Quillon::PHP::Syntax;
namespace Tables = Quillon::PHP::Nodes::Tables;
namespace Providers = Quillon::PHP::Nodes::Providers;

// Keeps a routine together with the table and state built from it, so the routine stays alive as
// long as the helpers below read the other two.
struct Made {
  std::shared_ptr<IRoutine> Routine;
  std::shared_ptr<LocalsTable> Table;
  std::unique_ptr<LocalsState> State;

  // Gives -1 for a name that is no variable of the routine, so check a name before using the
  // result as a position.
  int Index(std::u16string_view name) const { return State->Common().IndexOf(name); }
  // The mask is turned into text by the type context of the same table, since the bits of a mask
  // have a meaning only in the context that handed them out.
  std::string Type(std::u16string_view name) const {
    return Quillon::Platform::Utf16ToUtf8(Table->TypeCtx().ToString(State->GetVarType(name), false, false, true));
  }
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (auto& v : Table->Variables()) names.push_back(v.VarName);
    return names;
  }
  VarKind Kind(std::u16string_view name) const { return Table->GetVarInfo(name).Kind(); }
  // The bit at a variable's index says whether it is used. Pass a name the routine has: for an
  // unknown one Index gives -1, and a shift by a negative count is undefined.
  bool Used(std::u16string_view name) const { return (State->Common().UsedVars() >> Index(name)) & 1; }
};

// The routine is moved into the result first and the table is then created from that stored
// object, not from the parameter, which is empty after the move. Tables may be null, as they are
// for most tests here.
Made Make(std::shared_ptr<IRoutine> routine, const Tables::ITables* tables = nullptr) {
  Made m;
  m.Routine = std::move(routine);
  LocalsTable::Create(*m.Routine, tables, {}, m.Table, m.State);
  return m;
}

// Counts function declarations from zero in the order the tree yields them. The index is not
// checked, so the source must declare more than that many functions.
Made OfFunction(const Parsed& p, size_t which = 0) { return Make(RoutineFactory::CreateRoutine(p.All<FunctionDecl>()[which])); }
Made OfGlobal(const Parsed& p, const Tables::ITables* tables = nullptr) {
  return Make(RoutineFactory::CreateRoutine(*p.Unit->Ast()), tables);
}

TEST(LocalsTableTest, VariablesInOrderOfFirstUse) {
  auto p = Parse(u"function f() { $x; $x; $y; }");
  auto m = OfFunction(*p);
  EXPECT_EQ(m.Names(), (std::vector<std::u16string>{u"x", u"y"}));
  EXPECT_EQ(m.Kind(u"x"), VarKind::Local);
  // Searching the text finds the first $x, at offset 15, so the second use must not overwrite the
  // recorded place.
  EXPECT_EQ(m.Table->Variables()[0].SpanStart, static_cast<int32_t>(p->Text.find(u"$x")));
  // A plain local starts uninitialized, in contrast to the globals, bound variables and statics in
  // the tests below.
  EXPECT_FALSE(m.State->IsVarInitialized(0));
}

// The order of first use inside calls, arrays, assignments and item uses:
// the object before the arguments, keys before values, the target before the
// assigned value, an index before the array it reads.
TEST(LocalsTableTest, OrderOfFirstUseInsideExpressions) {
  struct Case {
    const char16_t* Body;
    std::vector<std::u16string> Names;
  };
  const Case cases[] = {
      {u"g($a, h($b), ...$c);", {u"a", u"b", u"c"}},
      {u"$o->m($a)->n($b);", {u"o", u"a", u"b"}},
      {u"[$k => $v, $w, 'x' => [$deep]];", {u"k", u"v", u"w", u"deep"}},
      {u"$t = $r;", {u"t", u"r"}},
      {u"$t = $u = $r;", {u"t", u"u", u"r"}},
      {u"$arr[$i];", {u"i", u"arr"}},
      {u"$obj->p[$i];", {u"i", u"obj"}},
      {u"[, $second, [$inner]] = $pair;", {u"second", u"inner", u"pair"}},
      {u"list('a' => $first) = $pair;", {u"first", u"pair"}},
      {u"g(h(i($x)) + $y, [$z]);", {u"x", u"y", u"z"}},
      {u"A::m($a); $cls::n($b);", {u"a", u"cls", u"b"}},
      {u"if ($a) { $b; } elseif ($c) { $d; } else { $e; }", {u"a", u"b", u"c", u"d", u"e"}},
  };
  // Each body is wrapped in a function of its own, so names from one case cannot change the order
  // seen in the next.
  for (const Case& c : cases) {
    auto p = Parse(std::u16string(u"function f() { ") + c.Body + u" }");
    EXPECT_EQ(OfFunction(*p).Names(), c.Names) << Quillon::Platform::Utf16ToUtf8(c.Body);
  }
}

TEST(LocalsTableTest, GlobalsBySyntaxAndPlace) {
  auto global = Parse(u"$a = 1; $GLOBALS['g']; $this;");
  auto g = OfGlobal(*global);
  // In global code a literal key of $GLOBALS counts as a variable. The index is visited before the
  // array it reads, so g lands ahead of GLOBALS.
  EXPECT_EQ(g.Names(), (std::vector<std::u16string>{u"a", u"g", u"GLOBALS", u"this"}));
  EXPECT_EQ(g.Kind(u"a"), VarKind::Global);
  // A variable of global code starts out initialized, used and as a reference, even though nothing
  // has flowed through the state yet.
  EXPECT_TRUE(g.State->IsVarInitialized(g.Index(u"a")));
  EXPECT_TRUE(g.Used(u"a"));
  EXPECT_TRUE(g.Table->IsReference(g.Index(u"a")));
  EXPECT_EQ(g.Kind(u"g"), VarKind::Global);
  EXPECT_EQ(g.Kind(u"this"), VarKind::This);
  // With no class around it, $this is typed as plain object, and subclasses are included so that
  // an instance of some class still fits.
  EXPECT_TRUE(g.State->GetVarType(u"this").IncludesSubclasses());
  EXPECT_EQ(g.Type(u"this"), "object");

  auto f = Parse(u"function f() { global $b; $_GET; $GLOBALS['h']; }");
  auto m = OfFunction(*f);
  EXPECT_EQ(m.Names(), (std::vector<std::u16string>{u"b", u"_GET", u"GLOBALS"}));  // no h in a function
  EXPECT_EQ(m.Kind(u"b"), VarKind::Global);
  EXPECT_TRUE(m.Table->GetVarInfo(u"b").IsGlobalStatement());
  // Index 0 is b. The global statement makes it initialized from the start, but unlike a variable
  // of global code it is neither marked as used nor a reference.
  EXPECT_TRUE(m.State->IsVarInitialized(0));
  EXPECT_FALSE(m.Used(u"b"));
  EXPECT_FALSE(m.Table->IsReference(0));
  EXPECT_EQ(m.Kind(u"_GET"), VarKind::Global);
}

// Declarations in a routine are walked for what their expressions use, doc
// comments and all, without entering the routines they declare.
TEST(LocalsTableTest, DeclarationsInGlobalCodeGiveOnlyTheirExpressionsVariables) {
  auto p = Parse(
      u"/** @var int $doc */\n"
      u"/** A. */ class A { /** C. */ const C = 1; /** P. */ public $p = 1; public $h { get { return $inHook; } }\n"
      u"  /** M. */ function m($param) { $inMethod; } }\n"
      u"$a = new class($b) { /** Q. */ public $q; function n() { $inAnon; } };\n"
      u"/** @var int $x */ $x = 1;\n"
      u"function f() { /** @var int $y */ $y = $z; }");
  auto g = OfGlobal(*p);
  // b counts because the constructor argument of the anonymous class is evaluated by the
  // surrounding code. The names inside the hook, the methods and f belong to other routines, and
  // doc is named in a comment only.
  EXPECT_EQ(g.Names(), (std::vector<std::u16string>{u"a", u"b", u"x"}));
  EXPECT_EQ(g.Kind(u"b"), VarKind::Global);
  // Index 0 is f although the methods m and n stand earlier in the text, so methods are not among
  // the function declarations found.
  auto f = OfFunction(*p);
  EXPECT_EQ(f.Names(), (std::vector<std::u16string>{u"y", u"z"}));
}

TEST(LocalsTableTest, ParameterTypesFromHintsAndDocs) {
  struct Case {
    std::u16string Code;
    std::string Type;
  };
  // On a variadic parameter a doc type of int becomes int[], while a doc type that is already
  // int[] is not wrapped again. The doc type wins over the hint, as string does over int, but the
  // null of a nullable hint is still added to Foo.
  const Case cases[] = {
      {u"function f(int ...$a) {}", "int[]"},
      {u"/** @param int[] $a */ function f(...$a) {}", "int[]"},
      {u"/** @param int $a */ function f(...$a) {}", "int[]"},
      {u"/** @param Foo $a */ function f(?Foo $a = null) {}", "Foo|null"},
      {u"function f(?Foo $a = null) {}", "Foo|null"},
      {u"function f($a) {}", "mixed"},
      {u"function f(...$a) {}", "array"},
      {u"/** @param string $a */ function f(int $a) {}", "string"},
      {u"function f(/** @var int */ $a) {}", "int"},
  };
  for (const Case& c : cases) {
    auto p = Parse(c.Code);
    auto m = OfFunction(*p);
    const std::string code = Quillon::Platform::Utf16ToUtf8(c.Code);
    EXPECT_EQ(m.Kind(u"a"), VarKind::Parameter) << code;
    // Mixed is compared as a mask, the exact value the analysis uses for an unknown type, and not
    // through its text.
    if (c.Type == "mixed") {
      EXPECT_EQ(m.State->GetVarType(u"a"), TypeRefMask::AnyType()) << code;
    } else {
      EXPECT_EQ(m.Type(u"a"), c.Type) << code;
    }
  }
}

TEST(LocalsTableTest, StringOrMixedParameters) {
  using Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeHelpers;
  auto p = Parse(u"function f(string $s, $m, int $i, int|string $u, ?string $n, array $a) {}");
  auto m = OfFunction(*p);
  const auto& ctx = m.Table->TypeCtx();
  // A union qualifies when string is one of its parts, so int|string and ?string count as much as
  // string alone.
  const std::pair<std::u16string_view, bool> cases[] = {
      {u"s", true}, {u"m", true}, {u"u", true}, {u"n", true}, {u"i", false}, {u"a", false},
      // Not a variable of the routine, though the state answers mixed for it.
      {u"missing", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(TypeHelpers::IsStringOrMixed(m.State.get(), name, ctx), expected) << Quillon::Platform::Utf16ToUtf8(name);
  // A null state is accepted and answers false, even for a name that would otherwise qualify.
  EXPECT_FALSE(TypeHelpers::IsStringOrMixed(nullptr, u"s", ctx));
}

TEST(LocalsTableTest, SetHookGetsTheValueOfItsProperty) {
  auto p = Parse(u"class A { public int $p { set { $x = $value; } } public $q { set { } } }");
  auto hooks = p->All<PropertyHookDecl>();
  // An assertion, not an expectation, because hooks[0] and hooks[1] are read below and must exist.
  ASSERT_EQ(hooks.size(), 2u);
  auto typed = Make(RoutineFactory::CreateRoutine(hooks[0]));
  // The body meets $x before $value, yet value has index 0: the implicit parameter is entered
  // before the body is walked.
  EXPECT_EQ(typed.Names()[0], u"value");
  EXPECT_EQ(typed.Kind(u"value"), VarKind::Parameter);
  EXPECT_EQ(typed.Type(u"value"), "int");
  auto untyped = Make(RoutineFactory::CreateRoutine(hooks[1]));
  // The second hook never mentions $value, has an empty body and belongs to a property with no
  // type, and still gets the parameter, as mixed.
  EXPECT_EQ(untyped.State->GetVarType(u"value"), TypeRefMask::AnyType());
}

TEST(LocalsTableTest, ClosuresShareOnlyWhatTheyBind) {
  auto p = Parse(u"function f() { $c = function () use ($a, &$b) {}; }");
  // Only the by-reference binding shows up in f as a variable. The by-value $a is left out of the
  // outer table, though the closure itself has it.
  EXPECT_EQ(OfFunction(*p).Names(), (std::vector<std::u16string>{u"c", u"b"}));
  auto inner = Make(RoutineFactory::CreateRoutine(*p->First<LambdaFunctionExpr>()));
  // The bound names come first in the order of the use list, and this follows even though the body
  // is empty.
  EXPECT_EQ(inner.Names(), (std::vector<std::u16string>{u"a", u"b", u"this"}));
  EXPECT_EQ(inner.Kind(u"a"), VarKind::UseVariable);
  EXPECT_TRUE(inner.State->IsVarInitialized(0));

  auto arrow = Parse(u"function f() { $g = fn() => function () use ($a, &$b) {}; }");
  // The search meets the outer arrow function before the closure nested in it. The cast checks
  // that, as both kinds of node match the type searched for.
  auto* fn = dynamic_cast<ArrowFunctionExpr*>(arrow->First<LambdaFunctionExpr>());
  ASSERT_NE(fn, nullptr);
  // Inside an arrow function the by-value $a is listed as well, unlike in the plain function
  // above.
  EXPECT_EQ(Make(RoutineFactory::CreateRoutine(*fn)).Names(), (std::vector<std::u16string>{u"a", u"b", u"this"}));

  auto q = Parse(u"function f() { $h = fn($p) => $p + $q; }");
  // An arrow function takes outer variables without a use list, so q counts as a variable of f,
  // while its parameter p does not.
  EXPECT_EQ(OfFunction(*q).Names(), (std::vector<std::u16string>{u"h", u"q"}));
  auto arrowTable = Make(RoutineFactory::CreateRoutine(*q->First<LambdaFunctionExpr>()));
  EXPECT_EQ(arrowTable.Names(), (std::vector<std::u16string>{u"p", u"q", u"this"}));

  // A parameter hides its name inside its arrow function only (nested ones too).
  auto later = Parse(u"function f() { $h = fn($p) => fn($p) => $p + $r; $p = 1; }");
  // p comes last because it is the assignment after the arrow functions that adds it. Were the
  // name still hidden there, p would be missing; were it not hidden inside, p would stand before
  // r.
  EXPECT_EQ(OfFunction(*later).Names(), (std::vector<std::u16string>{u"h", u"r", u"p"}));
}

TEST(LocalsTableTest, ManyNamesKeepTheirFirstOccurrence) {
  // Enough names for the visitor's name table to grow several times, each
  // name met again after the growth.
  std::u16string code = u"function f() {";
  // The second round runs backwards, from v99 to v0, so a name that was lost and added again would
  // show up as a duplicate or in the wrong place.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100; ++i) {
      const int k = round == 0 ? i : 99 - i;
      code += u" $v" + Quillon::Platform::Utf8ToUtf16(std::to_string(k)) + u" = 1;";
    }
  code += u" }";
  auto p = Parse(code);
  std::vector<std::u16string> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(u"v" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)));
  auto m = OfFunction(*p);
  EXPECT_EQ(m.Names(), expected);
  // The analysis looks them up in the table the visitor grew: by text and by
  // a name of another text block, each finds its own index.
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(m.Index(expected[static_cast<size_t>(i)]), i) << i;
    EXPECT_EQ(m.State->Common().IndexOf(Syntax::VariableName(expected[static_cast<size_t>(i)])), i) << i;
  }
  // Near misses: one number past the last, a bare prefix, a trailing space and an unrelated name.
  // A lookup that compared only part of the text would find some of them.
  for (std::u16string_view absent : {u"v100", u"v", u"v1 ", u"x"}) EXPECT_EQ(m.Index(absent), -1);
}

TEST(LocalsTableTest, ForeachVariablesComeFirstAndStaticsAreInitialized) {
  auto p = Parse(u"function f() { foreach ($list as $k => $v) {} static $s = $init; }");
  auto m = OfFunction(*p);
  // For foreach the order is value, key, then the list that is iterated, the reverse of how they
  // are written. For static the initial value comes before the variable it sets.
  EXPECT_EQ(m.Names(), (std::vector<std::u16string>{u"v", u"k", u"list", u"init", u"s"}));
  EXPECT_EQ(m.Kind(u"s"), VarKind::Static);
  EXPECT_TRUE(m.State->IsVarInitialized(m.Index(u"s")));
}

// Component data of Blade templates, as a framework would give it.
class FakeBladeTables final : public Tables::ITables, public Providers::IBladeFileScopeProvider {
 public:
  int32_t Version() const override { return 1; }
  std::shared_ptr<const Tables::ITableType> GetClass(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Tables::ITableFunction> GetFunction(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Tables::ITableConstant> GetConstant(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Tables::ITableVar> GetGlobalVar(std::u16string_view) const override { return nullptr; }
  std::shared_ptr<const Quillon::PHP::Nodes::Project::IFileInfo> GetFile(std::u16string_view) const override {
    return nullptr;
  }
  std::optional<std::vector<Providers::BladeComponentVariable>> GetCorrespondingComponentData(
      const Syntax::SourceUnit&) const override {
    // Counts the requests, so that the test can tell a template that asked for data from one that
    // did not.
    ++Asked;
    // The name this is given twice, first with a class and then without one, to show that the
    // first entry stands and the repeat adds no second variable.
    return std::vector<Providers::BladeComponentVariable>{
        {u"this", Syntax::QualifiedName(Syntax::Name(u"Foo"))}, {u"title", std::nullopt}, {u"this", std::nullopt}};
  }
  // Mutable because the provider method that counts is const.
  mutable int Asked = 0;
};

TEST(LocalsTableTest, BladeTemplatesGetTheirComponentData) {
  // Declared before the results that are built from its address, so it is destroyed after them.
  FakeBladeTables tables;
  auto p = Parse(u"echo $title;", u"file:///v/x.blade.php");
  auto m = OfGlobal(*p, &tables);
  // The echo of $title finds the entry made from the component data instead of adding another one,
  // and both names come in the order of the data.
  EXPECT_EQ(m.Names(), (std::vector<std::u16string>{u"this", u"title"}));
  EXPECT_EQ(m.Type(u"this"), "Foo");
  // The class given by the component is taken as exact, whereas $this in ordinary global code
  // includes subclasses.
  EXPECT_FALSE(m.State->GetVarType(u"this").IncludesSubclasses());
  EXPECT_EQ(m.Kind(u"title"), VarKind::ComponentData);
  EXPECT_EQ(m.State->GetVarType(u"title"), TypeRefMask::AnyType());
  auto upper = Parse(u"echo $title;", u"file:///v/x.BLADE.PHP");
  // The file suffix is matched by case: with the upper-case one, title is an ordinary global and
  // the provider is not asked, so the count below stays at 1.
  EXPECT_EQ(OfGlobal(*upper, &tables).Kind(u"title"), VarKind::Global);
  EXPECT_EQ(tables.Asked, 1);
}

TEST(LocalsTableTest, GeneratorsResolveToGeneratorOfTheirTypes) {
  auto p = Parse(u"function g() { yield 1; return 'a'; } function h() { yield; }");
  auto m = OfFunction(*p);
  // A yield in the body selects this kind of table, which the calls below rely on to gather the
  // types.
  ASSERT_NE(dynamic_cast<LocalsTable::LocalsTableWithYield*>(m.Table.get()), nullptr);
  auto& ctx = m.Table->TypeCtx();
  // The test feeds the types in by hand, as no analysis runs here. The key mask is 0, meaning no
  // key type was seen.
  m.Table->FlowThroughYield(0, ctx.GetIntTypeMask());
  m.Table->FlowThroughReturn(ctx.GetStringTypeMask());
  const TypeRefMask result = m.Table->GetResolvedResultType(*m.Routine);
  ASSERT_TRUE(result.IsSingleType());
  auto generator = *ctx.GetTypes(result).begin();
  EXPECT_EQ(generator->QualifiedName().ToString(), u"Generator");
  const auto args = generator->TypeArguments();
  // The arguments stand for key, value, sent value and return value. The empty key mask turns into
  // mixed at position 0, int and string arrive at 1 and 3, and the sent type is mixed.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], TypeRefMask::AnyType());
  EXPECT_EQ(args[1], ctx.GetIntTypeMask());
  EXPECT_EQ(args[2], TypeRefMask::AnyType());
  EXPECT_EQ(args[3], ctx.GetStringTypeMask());
  // A second pass starts with an empty result, so types gathered in the first are not carried
  // over.
  m.Table->StartSecondPass();
  EXPECT_EQ(m.Table->ResultType(), 0u);

  // Nothing is fed into the table of h, so its result is still Generator but has no type arguments
  // at all, rather than four times mixed.
  auto plain = OfFunction(*p, 1);
  const TypeRefMask bare = plain.Table->GetResolvedResultType(*plain.Routine);
  ASSERT_TRUE(bare.IsSingleType());
  EXPECT_TRUE((*plain.Table->TypeCtx().GetTypes(bare).begin())->TypeArguments().empty());
}

// A depth of 2 around $v gives f(f($v)). The opening and closing parts are added in loops, so
// building the text needs no recursion of its own.
std::u16string NestedCalls(int depth, std::u16string_view inner) {
  std::u16string code;
  for (int i = 0; i < depth; ++i) code += u"f(";
  code += inner;
  code.append(static_cast<size_t>(depth), u')');
  return code;
}

TEST(LocalsTableTest, DeepNestingIsNotSearchedButDoesNotFail) {
  auto shallow = Parse(u"function g() { " + NestedCalls(1000, u"$v") + u"; }");
  EXPECT_EQ(OfFunction(*shallow).Names(), std::vector<std::u16string>{u"v"});
  // The limit of the search lies between 1000 and 1100 nested calls. Past it the variable is
  // simply not found, with no error.
  auto deep = Parse(u"function g() { " + NestedCalls(1100, u"$v") + u"; }");
  EXPECT_TRUE(OfFunction(*deep).Names().empty());
  auto deeper = Parse(u"function g() { $w = " + NestedCalls(20000, u"$v") + u"; }");
  // Only the part that is too deep is skipped: w, the target of the assignment, sits above it and
  // is still found.
  EXPECT_EQ(OfFunction(*deeper).Names(), std::vector<std::u16string>{u"w"});

  std::u16string many = u"function g() { ";
  for (int i = 0; i < 10000; ++i) many += u"$v" + Quillon::Platform::Utf8ToUtf16(std::to_string(i)) + u" = 1; ";
  auto wide = Parse(many + u"}");
  auto m = OfFunction(*wide);
  EXPECT_EQ(m.Table->Count(), 10000);
  // This is a local like $x in the first test, where index 0 answers false. An index this high
  // answers true although no assignment has been analysed, so callers cannot read it as proof of
  // one.
  EXPECT_TRUE(m.State->IsVarInitialized(9999));
}

}  // namespace
