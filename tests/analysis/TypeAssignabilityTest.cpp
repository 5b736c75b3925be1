// Assignability of type references and masks, binding at a call site, the type
// predicates that relate classes, and merged declarations.
#include <gtest/gtest.h>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/FunctionCallContext.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/InMemoryTables.h"
#include "syntax/Variables.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"

namespace {

using namespace Quillon::Testing;
using Quillon::PHP::ControlFlow::Analysis::Tables::MergedClass;
using Quillon::PHP::ControlFlow::Analysis::Tables::MergedConstant;
using Quillon::PHP::ControlFlow::Analysis::Tables::MergedFunction;
using Quillon::PHP::ControlFlow::Analysis::Tables::TablesHelpers;
using Quillon::PHP::ControlFlow::TypeRef::ClassStringTypeRef;
using Quillon::PHP::ControlFlow::TypeRef::FunctionCallContext;
using Quillon::PHP::ControlFlow::TypeRef::LambdaTypeRef;
using Quillon::PHP::ControlFlow::TypeRef::NumericStringTypeRef;
using Quillon::PHP::ControlFlow::TypeRef::PrimitiveTypeRef;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefHelpers;
using Quillon::PHP::ControlFlow::TypeRef::TypeRefPtr;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::ClassRefNode;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeHelpers;
using Quillon::PHP::Nodes::TypeRef::TemplateBindingsSlot;
using Quillon::PHP::Nodes::TypeRef::TypeRefTypeCode;
using Quillon::PHP::Syntax::CodeSourceUnit;
namespace Ast = Quillon::PHP::Syntax::Ast;

// Checks which types the analysis accepts for which, over classes declared in memory rather than
// read from PHP sources. A test first fills the tables, then builds type masks in one shared
// context and asks either the mask helpers or a class node taken from the graph. The bindings slot
// is an output as well as an input: matching against a template parameter records a type there,
// and later checks in the same test see it. Masks are read back through the context that made
// them, so a test keeps to a single one. Later tests cover call sites, merged declarations and
// bound class nodes.
class TypeAssignabilityTest : public ::testing::Test {
 protected:
  std::shared_ptr<InMemoryTables> tables = std::make_shared<InMemoryTables>();
  TypeRefContext context;
  TemplateBindingsSlot bindings;
  // Must stay declared after the tables: members are initialised in declaration order, and the
  // graph is constructed from that pointer.
  std::shared_ptr<ClassRefGraph> graph = std::make_shared<ClassRefGraph>(tables);

  // Gives the class no type arguments, so a generic class named this way is unbound. Tests that
  // need Box<T> build the reference themselves.
  TypeRefMask Class(std::u16string_view name) { return context.AddToContextMask(context.CreateClassTypeRef(QName(name), {})); }
  // The target comes first and the source second, as in an assignment. A check against a template
  // parameter also writes to the fixture's bindings, so the order of calls within a test can
  // matter.
  bool Accepts(TypeRefMask target, TypeRefMask source, const Ast::LangElement* expression = nullptr) {
    return TypeRefHelpers::IsAssignableFrom(context, target, source, expression, graph.get(), bindings);
  }
};

TEST_F(TypeAssignabilityTest, PrimitiveTargets) {
  // The rows are not symmetric: an int target refuses a string, while a string target accepts an
  // int. A source union needs only one fitting member, so null accepts null|string although it
  // refuses string alone.
  const TypeRefMask boolean = context.GetBooleanTypeMask(), integer = context.GetIntTypeMask(), dbl = context.GetDoubleTypeMask(),
                    null = context.GetNullTypeMask(), string = context.GetStringTypeMask(), array = context.GetArrayTypeMask();
  struct Case {
    TypeRefMask Target, Source;
    bool Expected;
  } cases[] = {
      {boolean, integer, true}, {integer, dbl, true},   {dbl, integer, true},      {null, null | string, true},
      {null, string, false},    {null, integer, false}, {integer, string, false}, {string, integer, true},
      {string, array, false},   {array, string, false},
  };
  for (const auto& c : cases) EXPECT_EQ(Accepts(c.Target, c.Source), c.Expected) << c.Target.ToUtf8String() << " <- " << c.Source.ToUtf8String();
  // Calls the primitive type directly instead of going through masks, and shows that a source of
  // any type is accepted for each code from 1 to 10.
  for (int code = 1; code <= 10; ++code) {
    PrimitiveTypeRef type(static_cast<TypeRefTypeCode>(code));
    EXPECT_TRUE(type.IsAssignableFrom(context, TypeRefMask::AnyType(), nullptr, graph.get(), bindings)) << code;
  }
}

TEST_F(TypeAssignabilityTest, ClassTargetsAskTheGraph) {
  tables->Add(u"Base");
  tables->Add(u"Derived")->Extends(u"Base");
  tables->Add(u"Other");
  // Both classes are declared and linked, so the graph can prove the relation. In the next check
  // it knows both classes and finds no link, which is a definite no; an undeclared class or a bare
  // object leaves the answer open and is accepted.
  EXPECT_TRUE(Accepts(Class(u"Base"), Class(u"Derived")));
  EXPECT_FALSE(Accepts(Class(u"Base"), Class(u"Other")));
  EXPECT_TRUE(Accepts(Class(u"Base"), Class(u"NotDeclared"))) << "the graph cannot tell";
  EXPECT_TRUE(Accepts(Class(u"Base"), context.GetObjectTypeMask()));
}

TEST_F(TypeAssignabilityTest, GenericSourcesBindThroughBoundBases) {
  auto box = tables->Add(u"Box");
  box->Template(u"T");
  // The second argument carries the base with its type arguments. Without Box<int> there, the base
  // would name Box alone and give nothing to bind T to.
  tables->Add(u"IntBox")->Extends(u"Box", u"Box<int>");
  // The target's argument is the template parameter itself, not a concrete type, so that matching
  // has something to bind.
  TypeRefPtr parameter = std::make_shared<const Quillon::PHP::ControlFlow::TypeRef::TemplateArgumentTypeRef>(Name(u"T"));
  const TypeRefMask t = context.AddToContextMask(parameter);
  const TypeRefMask target = context.AddToContextMask(context.CreateClassTypeRef(QName(u"Box"), std::vector<TypeRefMask>{t}));
  // The target is Box<T> and the source is IntBox. The source reaches its base Box<int>, the
  // arguments are matched by position, and T is recorded as int in the fixture's bindings.
  EXPECT_TRUE(Accepts(target, Class(u"IntBox")));
  ASSERT_NE(bindings.Get(), nullptr);
  TypeRefMask bound;
  ASSERT_TRUE(bindings.Get()->TryGet(Name(u"T"), bound));
  // From the doc text of the base: a hint.
  EXPECT_EQ(bound.WithIsHint(false), context.GetIntTypeMask());
  // Template arguments gather every source under their name.
  EXPECT_TRUE(Accepts(t, context.GetStringTypeMask()));
  ASSERT_TRUE(bindings.Get()->TryGet(Name(u"T"), bound));
  // The second source does not replace the first: int was recorded through IntBox, string came
  // from the direct check, and T now reads int|string. The hint flag is cleared because it is part
  // of the mask and would otherwise take part in the comparison.
  EXPECT_EQ(bound.WithIsHint(false), context.GetIntTypeMask() | context.GetStringTypeMask());
}

TEST_F(TypeAssignabilityTest, ClassStringAcceptsLiteralsOfKnownClasses) {
  // The doubled backslash is C++ escaping; the declared name is Foo\Bar, and the PHP literals
  // below spell it the same way.
  tables->Add(u"Foo\\Bar");
  const TypeRefMask target = context.AddToContextMask(std::make_shared<const ClassStringTypeRef>());
  const TypeRefMask string = context.GetStringTypeMask();
  // Returns the source unit together with the expression, because the raw pointer refers into that
  // unit's syntax tree and is usable only while the unit is held.
  auto literal = [](std::u16string code) {
    auto unit = CodeSourceUnit::ParseCode(u"<?php " + code + u";", u"t.php");
    auto* statement = dynamic_cast<Ast::ExpressionStmt*>(unit->Ast()->Statements().back());
    return std::make_pair(unit, statement ? statement->Expression() : nullptr);
  };
  // One literal names a declared class, one is a well-formed name that no table holds, and one
  // contains spaces and so cannot be a class name. The last two are both refused, unlike an
  // undeclared class type, which a class target accepts.
  auto known = literal(u"'Foo\\Bar'"), unknown = literal(u"'Foo\\Baz'"), invalid = literal(u"'not a class'");
  EXPECT_TRUE(Accepts(target, string, known.second));
  EXPECT_FALSE(Accepts(target, string, unknown.second));
  EXPECT_FALSE(Accepts(target, string, invalid.second));
  EXPECT_TRUE(Accepts(target, string)) << "a plain string without an expression";
}

TEST_F(TypeAssignabilityTest, ClosureTargetsAcceptArraysAndCallables) {
  // Two closures that differ only in their result, int against string, so a different answer for
  // them can come only from the result type.
  auto closure = LambdaTypeRef::Create(&context, context.GetIntTypeMask(), TypeRefMask::AnyType(), {});
  const TypeRefMask target = context.AddToContextMask(closure);
  auto other = LambdaTypeRef::Create(&context, context.GetStringTypeMask(), TypeRefMask::AnyType(), {});
  // PHP can write a callable as an array, which is why a closure target takes a plain array and
  // also a typed array of strings. A string is refused in the check after them, although PHP also
  // allows function names as callables.
  EXPECT_TRUE(Accepts(target, context.GetArrayTypeMask()));
  EXPECT_TRUE(Accepts(target, context.AddToContextMask(std::make_shared<const Quillon::PHP::ControlFlow::TypeRef::ArrayTypeRef>(
                                  context.GetStringTypeMask()))));
  EXPECT_FALSE(Accepts(target, context.GetStringTypeMask()));
  // A separately created closure with the same int result is accepted, so the match goes by the
  // signature and does not need the same object.
  EXPECT_TRUE(Accepts(target, context.AddToContextMask(LambdaTypeRef::Create(&context, context.GetIntTypeMask(), TypeRefMask::AnyType(), {}))));
  EXPECT_FALSE(closure->IsAssignableFrom(context, context.AddToContextMask(other), nullptr, graph.get(), bindings))
      << "a string result does not fit an int one";
}

// ---------------------------------------------------------------- call sites

TEST_F(TypeAssignabilityTest, CallSiteBindsTheCallingType) {
  tables->Add(u"Box")->Template(u"T");
  // The member names Box as its declaring class, and the call below is given the Box node both as
  // calling type and as the class itself.
  auto method = std::make_shared<TestMember>(u"get", QName(u"Box"));
  auto* box = graph->GetNode(QName(u"Box"));
  FunctionCallContext call(tables, {}, method, &context, nullptr, box, box);
  const TypeRefMask plain = call.GetCallingTypeRef(context, {});
  EXPECT_EQ(context.GetTypes(plain).begin() != context.GetTypes(plain).end(), true);
  EXPECT_TRUE((*context.GetTypes(plain).begin())->TypeArguments().empty()) << "nothing bound: the plain class";
  // Has to be asked before the next statement, since GetOrCreate puts a binding set into the slot.
  EXPECT_TRUE(call.IsEmptyBinding());
  // Binding T by hand changes what the same call reports: the calling type goes from plain Box to
  // Box<int>, with one type argument taken from the class's single template parameter.
  call.Bindings().GetOrCreate().Add(Name(u"T"), context.GetIntTypeMask());
  const TypeRefMask bound = call.GetCallingTypeRef(context, {});
  ASSERT_TRUE(bound.IsSingleType());
  const TypeRefPtr& entry = *context.GetTypes(bound).begin();
  EXPECT_EQ(entry->QualifiedName().ToString(), u"Box");
  ASSERT_EQ(entry->TypeArguments().size(), 1u);
  EXPECT_EQ(entry->TypeArguments()[0], context.GetIntTypeMask());
  // Self and the node's own mask stand for exactly Box here. If the subclasses flag were set, the
  // type would also cover classes derived from it.
  EXPECT_FALSE(call.GetSelfTypeRef(context).IncludesSubclasses());
  EXPECT_FALSE(box->GetTypeRefMask(context, call).IncludesSubclasses()) << "an object made through a call";
}

TEST_F(TypeAssignabilityTest, CallSiteRequiresTablesFirst) {
  try {
    // Both the tables and the function are null, so the reported name shows which is checked
    // first. The second attempt supplies the tables and thereby reaches the check of the function.
    FunctionCallContext call(nullptr, {}, nullptr, nullptr);
    // Reached only when the constructor did not throw; it ends the test at once, so the second
    // attempt does not run either.
    FAIL();
  } catch (const Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "tables");
  }
  try {
    FunctionCallContext call(tables, {}, nullptr, nullptr);
    FAIL();
  } catch (const Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "function");
  }
  auto trait = tables->Add(u"T");
  trait->Trait = true;
  auto method = std::make_shared<TestMember>(u"m", QName(u"T"));
  // A trait's code runs as part of whichever class uses it, so self has no fixed class here and
  // the result is any type rather than T.
  FunctionCallContext inTrait(tables, {}, method, &context, nullptr, nullptr, graph->GetNode(QName(u"T")));
  EXPECT_EQ(inTrait.GetSelfTypeRef(context), TypeRefMask::AnyType());
}

// ---------------------------------------------------------------- predicates

TEST_F(TypeAssignabilityTest, Visibility) {
  tables->Add(u"Base");
  tables->Add(u"Child")->Extends(u"Base");
  auto member = std::make_shared<TestMember>(u"m", QName(u"Child"));
  auto unit = CodeSourceUnit::ParseCode(u"<?php trait T {} class K {}", u"t.php");
  // IsVisible takes the calling type as a syntax node, so the trait and the class are parsed from
  // source; they need not be in the tables.
  auto* trait = dynamic_cast<const Ast::TypeDecl*>(unit->Ast()->Statements()[0]);
  auto* klass = dynamic_cast<const Ast::TypeDecl*>(unit->Ast()->Statements()[1]);
  ASSERT_TRUE(trait && klass);
  // With neither a calling declaration nor a calling class, 0 is visible and 2 is not: the
  // caller's identity matters only for the restricted values.
  EXPECT_TRUE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), nullptr, std::nullopt, *graph, 0));
  EXPECT_FALSE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), nullptr, std::nullopt, *graph, 2));
  EXPECT_TRUE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), trait, std::nullopt, *graph, 1));
  EXPECT_FALSE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), klass, std::nullopt, *graph, 2));
  // Base is given by name only, without a declaration, and the graph supplies the link from Child
  // to it. The two checks differ only in the last argument, 2 against 1, and their answers are
  // opposite.
  EXPECT_TRUE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), nullptr, QName(u"Base"), *graph, 2)) << "a parent sees its child's";
  EXPECT_FALSE(TypeHelpers::IsVisible(member.get(), QName(u"Child"), nullptr, QName(u"Base"), *graph, 1));
}

TEST_F(TypeAssignabilityTest, StrictAndLooseConversions) {
  const TypeRefMask integer = context.GetIntTypeMask(), dbl = context.GetDoubleTypeMask(), string = context.GetStringTypeMask();
  // A numeric string is a type of its own, distinct from string. That is what lets the table
  // expect true for it and false for a plain string against the same int target.
  const TypeRefMask numeric = context.AddToContextMask(NumericStringTypeRef::Instance());
  struct Case {
    TypeRefMask Target, Value;
    bool Strict, Expected;
  } cases[] = {
      {integer, string, false, false}, {integer, numeric, false, true}, {dbl, integer, true, true},
      {integer, dbl, true, false},     {integer, dbl, false, true},     {string, integer, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TypeHelpers::IsAssignableFrom(c.Target, c.Value, context, *graph, c.Strict), c.Expected)
        << c.Target.ToUtf8String() << " <- " << c.Value.ToUtf8String() << (c.Strict ? " strict" : "");
  tables->Add(u"A");
  tables->Add(u"B");
  // Loose mode relaxes scalars, not classes: two declared, unrelated classes stay incompatible.
  // With an undeclared class the relation cannot be decided, and the answer is yes.
  EXPECT_FALSE(TypeHelpers::IsAssignableFrom(Class(u"A"), Class(u"B"), context, *graph, false));
  EXPECT_TRUE(TypeHelpers::IsAssignableFrom(Class(u"A"), Class(u"Unknown"), context, *graph, false));
}

TEST_F(TypeAssignabilityTest, CallableAndTraversable) {
  // The __invoke method alone makes the objects callable; Plain has the same declaration without
  // it and is refused.
  tables->Add(u"Invokable")->Method(u"__invoke");
  tables->Add(u"Plain");
  tables->Add(u"Traversable")->Interface = true;
  tables->Add(u"Items")->Implement(u"Traversable");
  EXPECT_TRUE(TypeHelpers::IsCallable(context.GetArrayTypeMask(), context, graph.get()));
  EXPECT_TRUE(TypeHelpers::IsCallable(Class(u"Invokable"), context, graph.get()));
  EXPECT_FALSE(TypeHelpers::IsCallable(Class(u"Plain"), context, graph.get()));
  // Closure is not declared in these tables, and the mask is marked as a hint; it still counts as
  // callable.
  EXPECT_TRUE(TypeHelpers::IsCallable(Class(u"Closure").WithIsHint(true), context, graph.get()));
  EXPECT_TRUE(TypeHelpers::IsTraversable(Class(u"Items"), context, *graph));
  EXPECT_FALSE(TypeHelpers::IsTraversable(context.GetStringTypeMask(), context, *graph));
  // The mask 0 holds no types at all, and the predicate answers yes for it instead of treating it
  // as a type without array access.
  EXPECT_TRUE(TypeHelpers::HasArrayAccess(0, context, *graph));
  // Rejected in turn for being empty, for starting with a digit, for a space and for a hyphen. The
  // namespace separator in the following check is allowed.
  for (std::u16string_view bad : {u"", u"1Foo", u"Foo Bar", u"a-b"}) EXPECT_FALSE(TypeHelpers::IsValidClassName(bad));
  EXPECT_TRUE(TypeHelpers::IsValidClassName(u"Foo\\Bar"));
}

// ---------------------------------------------------------------- merged declarations

TEST_F(TypeAssignabilityTest, MergedDeclarations) {
  auto two = std::make_shared<TestMember>(u"f", QualifiedName());
  two->Params = 2;
  two->Required = 1;
  auto three = std::make_shared<TestMember>(u"f", QualifiedName());
  three->Params = 3;
  three->Required = 2;
  std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableFunction> single = two;
  // A single part comes back as the very same object, with no wrapper, and an empty list gives
  // null. Callers therefore cannot assume that the result of Merge is a MergedFunction.
  EXPECT_EQ(MergedFunction::Merge({single}), single);
  EXPECT_EQ(MergedFunction::Merge(MergedFunction::Parts_t{}), nullptr);
  auto merged = MergedFunction::Merge({two, three});
  // The counts combine in opposite directions: the larger parameter count, 3 of 2 and 3, and the
  // smaller required count, 1 of 1 and 2. The merged function thus admits each call that one of
  // its parts would admit.
  EXPECT_EQ(merged->ParamsCount(), 3);
  EXPECT_EQ(merged->RequiredParamsCount(), 1);
  auto again = MergedFunction::Merge(merged, two);
  // Merging into a merged function flattens it, and duplicates are kept: two, three and two again
  // make three parts.
  EXPECT_EQ(MergedFunction::Split(again).size(), 3u);
  // One set bit selects one part, and that part is returned itself, as in a merge of a single
  // declaration.
  EXPECT_EQ(MergedFunction::Merge(MergedFunction::Split(again), 0b100u), two);

  auto final = std::make_shared<TestClass>(u"C");
  final->Final = true;
  final->Extends(u"Base");
  auto open = std::make_shared<TestClass>(u"C");
  auto merged_class = MergedClass::Merge({final, open});
  // One declaration that is not final is enough to make the merged class not final.
  EXPECT_FALSE(merged_class->IsFinal());
  // The second declaration names no base, which does not count as a conflict, so Base is kept. Two
  // different bases do conflict, and the merged class then reports none.
  EXPECT_EQ(merged_class->BaseClassName().Name.ToString(), u"Base");
  auto other = std::make_shared<TestClass>(u"C");
  other->Extends(u"Elsewhere");
  EXPECT_FALSE(MergedClass::Merge({final, other})->BaseClassName().HasValue());

  auto a = std::make_shared<TestMember>(u"K", QualifiedName());
  a->Value = int64_t(1);
  auto b = std::make_shared<TestMember>(u"K", QualifiedName());
  b->Value = int64_t(1);
  Quillon::PHP::Nodes::ConstantValue value;
  // Both constants hold 1, yet no value is given: a merged constant leaves its value open even
  // when the parts agree.
  EXPECT_FALSE(MergedConstant::Merge({a, b})->TryGetValue(value));

  std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableTypeMember> member;
  EXPECT_TRUE(TablesHelpers::TryGetNodeContract(merged_class, member) == false);
  // The merged pointer is converted to the function interface first. A class has no member
  // contract to offer, whereas a function merged from members does.
  EXPECT_TRUE(TablesHelpers::TryGetNodeContract(std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableFunction>(merged), member));
}

}  // namespace

namespace {

// A declaration whose calls assert something of the caller's variable $v.
class AssertingFunction final : public Quillon::PHP::Nodes::Tables::ITableFunction,
                                public Quillon::PHP::ControlFlow::IFlowThroughBehavior {
 public:
  AssertingFunction(int32_t kind, bool apply) : kind_(kind), apply_(apply) {}
  // The return type is written in full because the method of the same name hides the type inside
  // the class; the same goes for NoReturnFlags below.
  Quillon::PHP::Syntax::QualifiedName QualifiedName() const override { return QName(u"f"); }
  Quillon::PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetReturnType(TypeRefContext&, const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*,
                            Quillon::PHP::Nodes::AnalysisContext&) const override { return 0; }
  bool ReturnsStatic() const override { return false; }
  bool ReturnsByRef() const override { return false; }
  Quillon::PHP::Nodes::Tables::NoReturnFlags NoReturnFlags() const override { return {}; }
  int32_t ParamsCount() const override { return 0; }
  int32_t RequiredParamsCount() const override { return 0; }
  // The comma expression sets the index to 0 and then yields false, so the output is defined even
  // though no parameter is found.
  bool TryGetParamByName(std::u16string_view, int32_t& index) const override { return (index = 0), false; }
  TypeRefMask GetExpectedParamType(TypeRefContext&, int32_t, const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*) const override {
    return 0;
  }
  bool IsParamByRef(int32_t) const override { return false; }
  bool IsParamVariadic(int32_t) const override { return false; }
  // Appends one record and leaves those already in the vector alone. The returned flag is separate
  // from the record: with apply false the record is still added.
  bool PostFlow(const Quillon::PHP::ControlFlow::IRoutine&, TypeRefContext&, const Quillon::PHP::Nodes::TypeRef::ICallSiteContext*,
                std::vector<Quillon::PHP::ControlFlow::PostFlowAssertion>& assertions) const override {
    Quillon::PHP::ControlFlow::PostFlowAssertion record;
    record.Kind = kind_;
    record.Variable = u"v";
    assertions.push_back(std::move(record));
    return apply_;
  }
  bool TryGetSummary(std::u16string&) const override { return false; }

 private:
  int32_t kind_;
  bool apply_;
};

TEST_F(TypeAssignabilityTest, MergedFunctionPostFlowAsksEveryPart) {
  auto parsed = CodeSourceUnit::ParseCode(u"<?php $v;", u"file:///a.php");
  // PostFlow needs a calling routine, so one is made from the script's global code.
  // AssertingFunction ignores it, and the outcomes depend on the parts alone.
  auto caller = Quillon::PHP::ControlFlow::RoutineFactory::CreateRoutine(*parsed->Ast());
  auto plain = std::make_shared<TestMember>(u"f", QualifiedName());
  struct Case {
    std::vector<std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableFunction>> Parts;
    bool Apply;
    std::vector<int32_t> Kinds;
  };
  const Case cases[] = {
      // A later part that asks to apply wins over an earlier one that does not,
      // and the earlier part's records are kept.
      {{std::make_shared<AssertingFunction>(1, false), std::make_shared<AssertingFunction>(2, true)}, true, {1, 2}},
      // The parts after one that asks to apply are still asked.
      {{std::make_shared<AssertingFunction>(1, true), plain, std::make_shared<AssertingFunction>(2, false)}, true, {1, 2}},
      {{std::make_shared<AssertingFunction>(0, false), plain}, false, {0}},
      {{plain, plain}, false, {}},
  };
  for (const auto& c : cases) {
    // Each case has at least two parts, so Merge builds a wrapper and the cast succeeds; a lone
    // part would come back unwrapped.
    auto merged = std::dynamic_pointer_cast<const MergedFunction>(MergedFunction::Merge(c.Parts));
    ASSERT_TRUE(merged);
    std::vector<Quillon::PHP::ControlFlow::PostFlowAssertion> records(1);  // already there: never removed
    EXPECT_EQ(merged->PostFlow(*caller, context, nullptr, records), c.Apply);
    // Guards the indexing below. The expected size counts the record that was there beforehand,
    // which is also why the kinds are compared from index 1.
    ASSERT_EQ(records.size(), c.Kinds.size() + 1);
    for (size_t i = 0; i < c.Kinds.size(); ++i) EXPECT_EQ(records[i + 1].Kind, c.Kinds[i]);
  }
}

TEST_F(TypeAssignabilityTest, BoundNodesBindTheirArgumentsByPosition) {
  tables->Add(u"Pair")->Template(u"K").Template(u"V");
  auto* pair = graph->GetNode(QName(u"Pair"));
  const TypeRefMask integer = context.GetIntTypeMask();
  // An empty argument list binds nothing and returns the definition itself. With int given, a
  // distinct node results: K is int, and V has no argument.
  EXPECT_EQ(pair->Bind(*graph, context, {}), pair);
  auto* bound = pair->Bind(*graph, context, std::vector<TypeRefMask>{integer});
  ASSERT_NE(bound, pair);
  EXPECT_EQ(bound->Definition(), pair);
  // Binding a node that is already bound starts again from its definition, so Definition leads
  // back to Pair in one step.
  EXPECT_EQ(bound->Bind(*graph, context, std::vector<TypeRefMask>{integer})->Definition(), pair) << "never wrapped twice";
  EXPECT_EQ(pair->Bind(*graph, context, std::vector<TypeRefMask>{integer}), bound) << "equal bindings share a node";
  EXPECT_NE(pair->Bind(*graph, context, std::vector<TypeRefMask>{context.GetStringTypeMask()}), bound);
  TypeRefMask mask;
  // The template was declared as K and is looked up as k: these names match regardless of case.
  EXPECT_TRUE(bound->TryBindTemplateType(Name(u"k"), context, mask));
  EXPECT_EQ(mask, integer);
  EXPECT_FALSE(bound->TryBindTemplateType(Name(u"V"), context, mask)) << "beyond the bound arguments";
  // The mask still held int from the lookup of K, so this shows that a failed lookup resets its
  // output to 0.
  EXPECT_EQ(mask, TypeRefMask(0));
  EXPECT_FALSE(pair->TryBindTemplateType(Name(u"K"), context, mask));
  const TypeRefMask boundMask = bound->GetTypeRefMask(context, {});
  ASSERT_TRUE(boundMask.IsSingleType());
  EXPECT_FALSE(boundMask.IncludesSubclasses());
  // The type carries only the one argument that was bound; it is not padded to Pair's two
  // parameters.
  EXPECT_EQ((*context.GetTypes(boundMask).begin())->TypeArguments().size(), 1u);
}

TEST_F(TypeAssignabilityTest, CallableConvertIsOneMarkedArgument) {
  // Only the bare marker f(...) turns a call into a callable. In f(...$rest, $b) the dots unpack
  // an argument and there are two of them, and f() has none to carry the marker.
  struct Case {
    const char16_t* Code;
    bool Expected;
  } cases[] = {{u"f(...)", true}, {u"f($a)", false}, {u"f(...$rest, $b)", false}, {u"f()", false}};
  auto method = std::make_shared<TestMember>(u"f", QualifiedName());
  for (const auto& c : cases) {
    auto unit = CodeSourceUnit::ParseCode(u"<?php " + std::u16string(c.Code) + u";", u"t.php");
    auto* statement = dynamic_cast<Ast::ExpressionStmt*>(unit->Ast()->Statements().back());
    auto* call = statement ? dynamic_cast<Ast::FunctionCall*>(statement->Expression()) : nullptr;
    ASSERT_NE(call, nullptr);
    // Named with a trailing underscore so that it does not hide the fixture's context, which is
    // passed in the same line. The call is given the address of the parsed arguments, so the unit
    // has to live through the check.
    FunctionCallContext context_(tables, {}, method, &context, &call->CallSignature().Parameters);
    EXPECT_EQ(context_.IsCallableConvert(), c.Expected) << Quillon::Platform::Utf16ToUtf8(c.Code);
  }
}

}  // namespace

namespace {

TEST_F(TypeAssignabilityTest, BoundNodesPassTheirArgumentsToBasesOfAsManyParameters) {
  tables->Add(u"Box")->Template(u"T");
  // The base is named without type arguments. SubBox and Box each have one parameter, so the int
  // bound to U is handed on to T by position, although the names differ.
  tables->Add(u"SubBox")->Extends(u"Box").Template(u"U");
  tables->Add(u"Wide")->Template(u"A").Template(u"B");
  // Narrow has one parameter and Wide has two, so passing by position does not apply. Only A
  // exists in both and receives string.
  tables->Add(u"Narrow")->Extends(u"Wide").Template(u"A");
  auto* sub = graph->GetNode(QName(u"SubBox"))->Bind(*graph, context, std::vector<TypeRefMask>{context.GetIntTypeMask()});
  auto bases = sub->BaseTypes();
  ASSERT_EQ(bases.size(), 1u);
  TypeRefMask mask;
  ASSERT_TRUE(bases[0]->TryBindTemplateType(Name(u"T"), context, mask));
  EXPECT_EQ(mask, context.GetIntTypeMask());
  // A name the owner binds is passed by name.
  auto* narrow = graph->GetNode(QName(u"Narrow"))->Bind(*graph, context, std::vector<TypeRefMask>{context.GetStringTypeMask()});
  ASSERT_EQ(narrow->BaseTypes().size(), 1u);
  ClassRefNode* wide = narrow->BaseTypes()[0];
  ASSERT_TRUE(wide->TryBindTemplateType(Name(u"A"), context, mask));
  EXPECT_EQ(mask, context.GetStringTypeMask());
  // The lookup of B succeeds, unlike one on an unbound node, but what it yields is the template
  // parameter and not a concrete type.
  ASSERT_TRUE(wide->TryBindTemplateType(Name(u"B"), context, mask));
  EXPECT_TRUE(context.IsTypeArgument(mask)) << "B stays the template parameter";
}

}  // namespace
