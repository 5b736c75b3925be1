// The declaration nodes over parsed files: types with their bases, interfaces
// and members from declarations and PHPDoc tags, functions and methods with
// their parameters, types and flags, constants, fields and their expected
// types, and the records they write into the stub model.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "analysis/types/ClassRefGraph.h"
#include "analysis/types/TypeRefContext.h"
#include "model/ast/ConstantNodes.h"
#include "model/ast/FieldNodes.h"
#include "model/ast/FunctionNodes.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/PhpDocMethodNode.h"
#include "model/ast/TypeNameAndContext.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "analysis/flow/ExpectedRoutineDocType.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "support/InMemoryProject.h"
#include "support/TestProject.h"
#include "support/ParsedModelFile.h"

namespace Quillon::Testing {
namespace {

using namespace PHP;
using namespace PHP::Nodes::Ast;
using Nodes::MemberSources;
using Nodes::NodeKind;
using Nodes::TypeSources;
using PHP::ControlFlow::TypeRef::TypeRefContext;
using PHP::Nodes::TypeRef::TypeRefMask;

// A parsed file in a project whose tables hold the file's own types.
struct Model {
  // The order of members matters: they are destroyed in reverse, so the parsed file goes before
  // the project that was handed to ParseFile.
  InMemoryProject project;
  ParsedFile file;
  // Borrowed from the parsed code in file. It stays usable as long as this Model does, so the
  // references the look-ups below return must not outlive the Model either.
  GlobalCodeNode* node = nullptr;

  // The opening tag is put in front here, so the tests pass bare declarations. It adds six
  // characters and one line before the test's code, which matters wherever a test reads a
  // position.
  explicit Model(const std::u16string& code) {
    file = ParseFile(u"<?php\n" + code, &project);
    node = GlobalCodeNode::GetNode(file.Code());
    // Without this step the project's tables would not know the file's types, and whatever
    // resolves a class through them, such as Graph, would not find it. Functions and constants are
    // not added.
    for (const auto& type : node->Types()) project.TablesSource().Add(type);
  }
  // Compares names exactly, case and namespace included, and gives the first match. A miss throws,
  // which GoogleTest reports as a failure of the running test, so callers need no null check.
  const TypeNode& Type(std::u16string_view name) const {
    for (const auto& type : node->TypeNodes())
      if (type->Name() == name) return *type;
    throw std::runtime_error("no type");
  }
  // For a function in a namespace the name to pass is the whole one, such as N\M\f, because that
  // is what Name answers.
  const FunctionNode& Function(std::u16string_view name) const {
    for (const auto& function : node->FunctionNodes())
      if (function->Name() == name) return *function;
    throw std::runtime_error("no function");
  }
  // Searches the methods written in the type's body, by exact case. Methods that come from a
  // PHPDoc tag or a trait are not in this list; tests on those ask GetMethod of the type.
  const MethodNode& Method(std::u16string_view type, std::u16string_view name) const {
    for (const auto& method : Type(type).MethodsFromDecls())
      if (method->Name() == name) return *method;
    throw std::runtime_error("no method");
  }
  // Built from the project's tables, so it can hold the file's classes because the constructor
  // added them there.
  std::shared_ptr<PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph> Graph() const {
    return PHP::ControlFlow::TypeRef::Helpers::ClassRefGraph::Get(project.Tables());
  }
};

// Fixes the three print options in one place, so that the expected texts of different tests are
// written in the same form. Pass the context that the mask was made in.
std::u16string Text(const TypeRefContext& ctx, TypeRefMask mask) { return ctx.ToString(mask, true, false, true); }

TEST(TypeNodeTest, BaseClassSpecFollowsExtendsTags) {
  // The spec is the base with type arguments, taken from the tag if the tag means the declared
  // base. B<int> is kept as written, parent<int> is replaced by the base and comes out as \B<int>,
  // and C<int> names another class than B, so it gives no spec.
  struct Case {
    std::u16string doc;
    std::u16string spec;
  } cases[] = {
      {u"/** @extends B<int> */", u"B<int>"},
      {u"/** @extends parent<int> */", u"\\B<int>"},
      {u"/** @extends C<int> */", u""},
      {u"", u""},
  };
  for (const auto& c : cases) {
    // The doc comment has to stand directly before class A; placed before B it would belong to the
    // wrong type.
    Model model(u"class B {}\n" + c.doc + u"\nclass A extends B {}");
    auto base = model.Type(u"A").BaseClassName();
    // Stops the test here when there is no base, since the next two lines read its parts.
    ASSERT_TRUE(base.HasValue());
    EXPECT_EQ(base.Name.ToString(), u"B");
    EXPECT_EQ(base.Spec.value_or(u""), c.spec) << std::string(c.doc.begin(), c.doc.end());
  }
  // The word parent is reserved and cannot name a class, so this declaration counts as having no
  // base at all rather than one called parent.
  Model reserved(u"class A extends parent {}");
  EXPECT_FALSE(reserved.Type(u"A").BaseClassName().HasValue());
}

TEST(TypeNodeTest, ImplementsListsEnumInterfacesAndTagArguments) {
  Model model(u"interface I {} interface J {}\n/** @implements J<string>\n @implements K<int> */\nclass A implements I, J {}\n"
              u"/** @internal */ class B implements J {}\n/**\n * @template T\n * @implements J<T>\n */\nclass C implements J {}\n"
              u"enum E: string {} enum F: int {} enum G {}");
  // Flattens the list to Name=Spec; pairs so that one comparison covers the order, the names and
  // the arguments. An interface without arguments shows nothing after the equals sign, as in I=;.
  auto texts = [](const std::vector<Nodes::TypeRef::QualifiedNameSpec>& list) {
    std::u16string out;
    for (const auto& spec : list) out += spec.Name.ToString() + u"=" + spec.Spec.value_or(u"") + u";";
    return out;
  };
  EXPECT_EQ(texts(model.Type(u"A").Implements()), u"I=;J=J<string>;");
  // A doc comment without such tags leaves the list as declared; a tag after others still counts.
  EXPECT_EQ(texts(model.Type(u"B").Implements()), u"J=;");
  // T is a template name of the class, and it is kept as text in the argument instead of being
  // resolved.
  EXPECT_EQ(texts(model.Type(u"C").Implements()), u"J=J<T>;");
  // An enum lists its interfaces without declaring them. The backing type becomes the argument of
  // BackedEnum, which stands before UnitEnum; E is backed by string and F by int.
  EXPECT_EQ(texts(model.Type(u"E").Implements()), u"BackedEnum=\\BackedEnum<string>;UnitEnum=;");
  EXPECT_EQ(texts(model.Type(u"F").Implements()), u"BackedEnum=\\BackedEnum<int>;UnitEnum=;");
  // G has no backing type, so BackedEnum is absent and UnitEnum remains.
  EXPECT_EQ(texts(model.Type(u"G").Implements()), u"UnitEnum=;");
}

// A declared field is read-only by its list's modifier or by @readonly in its
// list's doc comment; the answer is the same however often it is asked, and
// holds for each field of the list.
TEST(TypeNodeTest, DeclaredFieldsReadOnlyByModifierOrDocTag) {
  // The tagged list holds two fields under one doc comment, which shows that the tag reaches
  // $second as well. $plain has a doc comment without the tag, so having a comment is not enough.
  Model model(
      u"class A {\n /** @readonly */\n public $tagged, $second;\n /** Just a summary. */\n public $plain;\n"
      u" public readonly int $modifier;\n protected $bare;\n}");
  const TypeNode& a = model.Type(u"A");
  const std::vector<std::pair<std::u16string, bool>> cases{
      {u"tagged", true}, {u"second", true}, {u"plain", false}, {u"modifier", true}, {u"bare", false}};
  // The shared pointer in field keeps the node alive while the cast raw pointer is used inside the
  // loop body.
  for (size_t i = 0; i < cases.size(); ++i) {
    auto field = a.GetField(Syntax::Name(cases[i].first));
    auto* node = dynamic_cast<const Nodes::IFieldNode*>(field.get());
    ASSERT_NE(node, nullptr) << i;
    // The second round catches an answer that differs once the doc comment has been read and its
    // result kept.
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_EQ(HasFlag(node->MemberAttributes(), Syntax::PhpMemberAttributes::ReadOnly), cases[i].second) << i << " " << ask;
  }
  // The shared pointer returned here is a temporary, so bare depends on the type keeping its own
  // reference to the field.
  auto* bare = dynamic_cast<const Nodes::IFieldNode*>(a.GetField(Syntax::Name(u"bare")).get());
  EXPECT_TRUE(HasFlag(bare->MemberAttributes(), Syntax::PhpMemberAttributes::Protected));
}

TEST(TypeNodeTest, MembersFromDeclarationsAndTags) {
  // The last @method tag has no name. It must not produce a method, which the counts further down
  // rely on.
  Model model(
      u"/**\n * @property int $x\n * @property-read string $ro\n * @method static Foo make(int $a)\n * @method  ()\n */\n"
      u"class A {\n public $x; public $a; public $A;\n function foo() {} function Foo() {}\n"
      u" function __construct(public readonly int $p, $plain) {}\n function other(public int $q) {}\n"
      u" const C = 1;\n}");
  const TypeNode& a = model.Type(u"A");
  // foo and Foo merge; $a and $A do not.
  auto merged = a.GetMethod(Syntax::Name(u"foo"), nullptr);
  // Method names ignore case, so one look-up for foo meets two declarations and answers with a
  // merged node that holds both, instead of picking one of them.
  auto* parts = dynamic_cast<const PHP::ControlFlow::Analysis::Tables::IMergedTableNode*>(merged.get());
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->Count(), 2u);
  // Field names are compared with their case, so these are two separate nodes.
  EXPECT_NE(a.GetField(Syntax::Name(u"a")), a.GetField(Syntax::Name(u"A")));
  // The tag's field answers before the declared one; both are listed.
  EXPECT_NE(dynamic_cast<const PhpDocFieldNode*>(a.GetField(Syntax::Name(u"x")).get()), nullptr);
  // Counts the entries named x: one from the @property tag and one from the declaration make 2, so
  // neither hides the other in the full list.
  int xs = 0;
  for (const auto& field : a.Fields()) xs += field->Name() == u"x";
  EXPECT_EQ(xs, 2);
  // Promoted parameters of the constructor only.
  std::vector<std::u16string> declared;
  for (const auto& field : a.FieldsFromDecls()) declared.emplace_back(field->Name());
  // The order is ordinal, which puts A before a. $plain is missing because it has no modifier, and
  // $q because a modifier promotes a parameter in the constructor and nowhere else.
  EXPECT_EQ(declared, (std::vector<std::u16string>{u"A", u"a", u"p", u"x"}));
  auto promoted = a.GetField(Syntax::Name(u"p"));
  // A promoted parameter has its own node class, yet it is reached by name like an ordinary field.
  EXPECT_NE(dynamic_cast<const ConstructorPropertyNode*>(promoted.get()), nullptr);
  auto* p = dynamic_cast<const Nodes::IFieldNode*>(promoted.get());
  EXPECT_TRUE(HasFlag(p->MemberAttributes(), Syntax::PhpMemberAttributes::ReadOnly));
  // @property-read is readonly; tag methods come with flags 2 only.
  auto* ro = dynamic_cast<const Nodes::IFieldNode*>(a.GetField(Syntax::Name(u"ro")).get());
  ASSERT_NE(ro, nullptr);
  // Compares the whole value rather than testing one flag, so a visibility or other bit added to
  // the tag's field would fail here.
  EXPECT_EQ(ro->MemberAttributes(), Syntax::PhpMemberAttributes::ReadOnly);
  // foo, Foo, __construct and other: both spellings count separately in the list although a
  // look-up by name merges them.
  EXPECT_EQ(a.GetMethods(nullptr, MemberSources::Declared).size(), 4u);
  // The four declared methods plus make from the tag. The nameless tag adds nothing.
  EXPECT_EQ(a.Methods().size(), 5u);
  // Asked in capitals on purpose: methods from tags are found without regard to case, as declared
  // ones are.
  auto make = a.GetMethod(Syntax::Name(u"MAKE"), nullptr);
  auto* tagMethod = dynamic_cast<const PhpDocMethodNode*>(make.get());
  ASSERT_NE(tagMethod, nullptr);
  EXPECT_EQ(tagMethod->MemberAttributes(), Syntax::PhpMemberAttributes::Static);
  EXPECT_EQ(a.Constants().size(), 1u);
}

// Every declared method is found under any case of its name, a name declared
// twice gives both declarations, and names not declared are not found, in
// types of a few and of many methods (whose look-up arrays collide and wrap).
TEST(TypeNodeTest, DeclaredMethodsAreFoundByNameIgnoringCase) {
  // Two more methods are added to each class below, so the types really hold 3, 5, 6, 11, 42 and
  // 132 methods.
  for (int count : {1, 3, 4, 9, 40, 130}) {
    std::u16string code = u"class A {";
    for (int i = 0; i < count; ++i) code += u" function m" + Platform::Utf8ToUtf16(std::to_string(i)) + u"() {}";
    // The two spellings come last in the body and must still be brought together as one name.
    code += u" function Twice() {} function tWICE() {} }";
    Model model(code);
    const TypeNode& a = model.Type(u"A");
    for (int i = 0; i < count; ++i) {
      // The methods are declared as m0, m1 and so on and looked up as M0, M1, so a hash or
      // comparison that kept the case would miss them.
      const std::u16string name = u"M" + Platform::Utf8ToUtf16(std::to_string(i));
      auto found = std::dynamic_pointer_cast<const Nodes::IMethodNode>(a.GetMethod(Syntax::Name(name), nullptr));
      ASSERT_NE(found, nullptr) << count << " " << i;
      EXPECT_TRUE(Syntax::Name(found->Name()).Equals(Syntax::Name(name)));
      // A near miss such as M0x may land on a slot that is taken. The look-up has to compare the
      // name there and go on to a null answer, not return whatever it finds.
      EXPECT_EQ(a.GetMethod(Syntax::Name(name + u"x"), nullptr), nullptr) << count << " " << i;
    }
    auto merged = a.GetMethod(Syntax::Name(u"TWICE"), nullptr);
    auto* twice = dynamic_cast<const PHP::ControlFlow::Analysis::Tables::IMergedTableNode*>(merged.get());
    ASSERT_NE(twice, nullptr) << count;
    EXPECT_EQ(twice->Count(), 2u);
    // The letter m begins the numbered names but is not a name itself, so a match on a prefix
    // would show here. The empty name on the next line must also give null.
    EXPECT_EQ(a.GetMethod(Syntax::Name(u"m"), nullptr), nullptr);
    EXPECT_EQ(a.GetMethod(Syntax::Name(u""), nullptr), nullptr);
  }
}

// Fields and constants of one node class each lie in their block in name
// order (ordinal: "B" before "a"), declared in reverse here; every one is
// read through the array, its parts and the look-up by name.
TEST(TypeNodeTest, DeclaredFieldsAndConstantsOfOneClassAreSortedByName) {
  for (int count : {1, 2, 5, 17}) {
    std::u16string fields, constants;
    std::vector<std::u16string> names;
    // Counts down from count - 1 to 0, with B for odd and a for even numbers. For 5 the
    // declarations are a4, B3, a2, B1, a0, while the sorted order is B1, B3, a0, a2, a4.
    for (int i = count; i-- > 0;) {
      const std::u16string name = (i % 2 ? u"B" : u"a") + Platform::Utf8ToUtf16(std::to_string(i));
      names.push_back(name);
      fields += u" public $" + name + u" = " + Platform::Utf8ToUtf16(std::to_string(i)) + u";";
      constants += u" const " + name + u" = " + Platform::Utf8ToUtf16(std::to_string(i)) + u";";
    }
    // The standard string comparison goes by code unit, which is the ordinal order expected of the
    // nodes. Digits are text here too: with 17 names, B11 comes before B3.
    std::sort(names.begin(), names.end());
    // Fields and constants use the same names, so they go into separate classes, each with members
    // of one kind.
    Model model(u"class F {" + fields + u" }\nclass C {" + constants + u" }");
    const TypeNode& f = model.Type(u"F");
    const TypeNode& c = model.Type(u"C");
    auto declaredFields = f.FieldsFromDecls();
    auto declaredConstants = c.ClassConstantsFromDecls();
    ASSERT_EQ(declaredFields.size(), names.size());
    ASSERT_EQ(declaredConstants.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(Platform::Utf16ToUtf8(names[i]));
      EXPECT_EQ(declaredFields[i]->Name(), names[i]);
      EXPECT_NE(dynamic_cast<const FieldDeclNode*>(declaredFields[i].get()), nullptr);
      // Compares pointers: the look-up must hand out the very node in the array, not an equal
      // second one.
      EXPECT_EQ(f.GetField(Syntax::Name(names[i])), declaredFields[i]);
      // A part of the array that starts at i must have element i first. This would fail if the
      // part counted its offset from the start of the block instead.
      EXPECT_EQ(declaredFields.subspan(i, names.size() - i)[0], declaredFields[i]);
      EXPECT_EQ(declaredFields[i]->Serialize()->Name, names[i]);
      auto* constant = dynamic_cast<const ClassConstantNode*>(declaredConstants[i].get());
      ASSERT_NE(constant, nullptr);
      EXPECT_EQ(constant->Name(), names[i]);
      EXPECT_EQ(constant->MemberName().Value(), names[i]);
      // For a class constant the qualified name is just the member's name, without the class in
      // front.
      EXPECT_EQ(constant->QualifiedName().ToString(), names[i]);
      EXPECT_EQ(c.GetConstant(Syntax::Name(names[i])), declaredConstants[i]);
      EXPECT_EQ(declaredConstants.subspan(i, names.size() - i)[0], declaredConstants[i]);
    }
  }
}

TEST(TypeNodeTest, MembersOfUsedTraits) {
  // Both traits declare a, which PHP rejects unless the conflict is settled. T::a insteadof U
  // keeps T's version under the name a, and U's version is taken in again as b.
  Model model(u"trait T { public $t; const K = 1; function a() {} }\ntrait U { function a() {} function u() {} }\n"
              u"class C { use T, U { T::a insteadof U; U::a as b; } }");
  const TypeNode& c = model.Type(u"C");
  // Gives the name of the type that owns the method, or a dash when nothing is found, so a missing
  // method fails a comparison instead of being dereferenced.
  auto owner = [&](std::u16string_view name) {
    auto method = std::dynamic_pointer_cast<const Nodes::IMethodNode>(c.GetMethod(Syntax::Name(name), nullptr));
    return method ? method->MemberOf().ToString() : std::u16string(u"-");
  };
  EXPECT_EQ(owner(u"a"), u"T");
  EXPECT_EQ(owner(u"b"), u"C");  // renamed by "as", the method is the using class's (as PHP's reflection says)
  EXPECT_EQ(owner(u"u"), u"U");
  EXPECT_EQ(owner(u"none"), u"-");
  EXPECT_NE(c.GetField(Syntax::Name(u"t")), nullptr);
  EXPECT_NE(c.GetConstant(Syntax::Name(u"K")), nullptr);
  // The body of C holds nothing but the use statement, so asking for declared members gives none.
  EXPECT_TRUE(c.GetMethods(nullptr, MemberSources::Declared).empty());
  // Counted after the rules are applied: a from T, b as the alias, and u from U. U's own a is left
  // out, or there would be four.
  EXPECT_EQ(c.GetMethods(nullptr, MemberSources::Traits).size(), 3u);
}

TEST(TypeNodeTest, KindsFlagsAndSelfMasks) {
  Model model(u"/** @internal */ class I {}\nfinal class F {}\nclass C {}\ntrait T {}\nabstract class Ab {}");
  EXPECT_EQ(static_cast<int32_t>(model.Type(u"I").Kind()), 2064);
  EXPECT_EQ(model.Type(u"C").Kind(), NodeKind::Type);
  TypeRefContext ctx;
  // Inside a trait, self means the class that uses it, which is not known from the trait alone, so
  // the mask is any type.
  EXPECT_TRUE(model.Type(u"T").GetSelfTypeRef(ctx).IsAnyType());
  // A final class cannot be extended, so its self type stands for exactly that class. C, on the
  // next line, may have subclasses and must include them.
  EXPECT_FALSE(model.Type(u"F").GetSelfTypeRef(ctx).IncludesSubclasses());
  EXPECT_TRUE(model.Type(u"C").GetSelfTypeRef(ctx).IncludesSubclasses());
  EXPECT_TRUE(model.Type(u"T").IsTrait());
  EXPECT_TRUE(model.Type(u"Ab").IsAbstract());
  EXPECT_TRUE(model.Type(u"F").IsFinal());
}

TEST(TypeNodeTest, SerialisesMembersWithoutPrivateFieldsOfClasses) {
  Model model(u"class A { private $hidden; public $shown; function f(): int { return 1; } }\ntrait T { private $kept; }\n"
              u"/**\n * @method Builder withFoo()\n * @method Builder other()\n */\ntrait W {}");
  // Collects the names of constants and properties in record order; a member without a name would
  // show as an empty string rather than be skipped.
  auto names = [](const std::shared_ptr<Manual::Model::Type>& record) {
    std::vector<std::u16string> out;
    for (const auto& member : record->ConstantsAndProperties) out.push_back(member->Name.value_or(u""));
    return out;
  };
  // The private field of a class is left out of the record, as it cannot be reached from outside
  // the class.
  EXPECT_EQ(names(model.Type(u"A").Serialize()), std::vector<std::u16string>{u"shown"});
  // A trait's private field is written, because a class that uses the trait gets it as its own
  // member.
  EXPECT_EQ(names(model.Type(u"T").Serialize()), std::vector<std::u16string>{u"kept"});
  auto w = model.Type(u"W").Serialize();
  ASSERT_EQ(w->Methods.size(), 2u);
  // The two tags declare the same return type, and the record differs by method: withFoo gets
  // static added in front of Builder, other stays as documented. The expected text is chosen by
  // name, so the order of the methods does not matter.
  for (const auto& method : w->Methods) {
    const std::u16string expected = method->Name == u"withFoo" ? u"static|Builder" : u"Builder";
    EXPECT_EQ(method->ReturnType.value_or(u""), expected);
  }
}

TEST(FunctionNodeTest, ParametersMapToTheVariadicOne) {
  Model model(u"function f(int $a, string ...$rest) {}\n/** @param mixed $m */ function g(int $m) {}");
  const FunctionNode& f = model.Function(u"f");
  // Position 5 lies beyond the two parameters, and since the last is variadic it takes the
  // arguments there, so its name is the answer.
  EXPECT_EQ(f.GetParameterName(5).value_or(u""), u"rest");
  // Unlike the name, this question is about the declared position itself: 5 is not a parameter, 1
  // is the variadic one.
  EXPECT_FALSE(f.IsParamVariadic(5));
  EXPECT_TRUE(f.IsParamVariadic(1));
  // A negative position has no name, even though the list ends with a variadic parameter that
  // takes high ones.
  EXPECT_FALSE(f.GetParameterName(-1).has_value());
  EXPECT_EQ(f.ParamsCount(), 2);
  // The variadic parameter may receive no argument, so just $a is required although there are two
  // parameters.
  EXPECT_EQ(f.RequiredParamsCount(), 1);
  const FunctionNode& g = model.Function(u"g");
  // With both sources allowed the declared int hint must still be there; the doc's mixed does not
  // replace it.
  EXPECT_NE(g.GetParameterType(0, TypeSources::PhpDoc | TypeSources::DeclaredHint).Hint, nullptr);
  // The doc says mixed, which tells nothing beyond the hint, so asking the doc alone gives an
  // empty answer.
  EXPECT_TRUE(g.GetParameterType(0, TypeSources::PhpDoc).IsEmpty());
}

// What a call asks of the parameters at each argument, for lists short enough
// to be answered from what the node keeps and for one too long for it (read
// from the list itself); the by-reference mask a call asks for all its
// arguments at once agrees with asking each position.
TEST(FunctionNodeTest, ParameterQuestionsOfACall) {
  // Builds fourteen plain parameters, $p0 to $p13, then one with a null default, one by reference
  // and a variadic one by reference. That makes 17 parameters, of which 14 are required, as the
  // table below expects.
  std::u16string longList;
  for (int i = 0; i < 14; ++i) longList += u"$p" + Platform::Utf8ToUtf16(std::to_string(i)) + u", ";
  longList += u"int $p14 = null, &$p15 = null, int &...$p16";
  struct Case {
    std::u16string declaration;  // of f, or of C::m
    // Positions of the parameters taken by reference, turned into a bit mask in the loop below.
    std::vector<int32_t> byRef;
    int32_t variadic;  // -1 for none
    int32_t count;
    int32_t required;
    int32_t nullDefault;  // a parameter whose expected type is int|null, -1 for none
  } cases[] = {
      {u"function f() {}", {}, -1, 0, 0, -1},
      {u"function f(&$a, int $b = null, int &...$rest) {}", {0, 2}, 2, 3, 1, 1},
      {u"function f($a, &$b,) {}", {1}, -1, 2, 2, -1},
      {u"function f(&...$all) {}", {0}, 0, 1, 0, -1},
      {u"function f(" + longList + u") {}", {15, 16}, 16, 17, 14, 14},
      {u"class C { function m(?int $a = null, &$b = null) {} }", {1}, -1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    // The declaration's first word decides where the routine is found: a class holds method m,
    // anything else is function f. The cast gives both branches the common base type, so one set
    // of checks serves functions and methods.
    Model model(c.declaration);
    const BaseFunctionNode& f = c.declaration.starts_with(u"class") ? static_cast<const BaseFunctionNode&>(model.Method(u"C", u"m"))
                                                                    : model.Function(u"f");
    const std::string label = Platform::Utf16ToUtf8(c.declaration);
    EXPECT_EQ(f.ParamsCount(), c.count) << label;
    EXPECT_EQ(f.RequiredParamsCount(), c.required) << label;
    // Bit i stands for parameter i. The positions 0 and 2 of the second case give binary 101,
    // which is 5.
    uint64_t byRef = 0;
    for (int32_t i : c.byRef) byRef |= uint64_t(1) << i;
    // Starts at -1 and runs past the end to ask positions that are no parameters. The check i >= 0
    // stands before the shift below because shifting by a negative count is undefined in C++.
    for (int32_t i = -1; i < c.count + 3; ++i) {
      EXPECT_EQ(f.IsParamByRef(i), i >= 0 && ((byRef >> i) & 1) != 0) << label << " at " << i;
      EXPECT_EQ(f.IsParamVariadic(i), i >= 0 && i == c.variadic) << label << " at " << i;
    }
    // Seen through the table interface, so that the mask can be asked in both ways below.
    const Nodes::Tables::ITableFunction& table = f;
    for (int32_t n = 0; n < c.count + 3; ++n) {
      // A mask of the first n positions: n = 3 gives 7, and n = 0 gives 0. With the by-reference
      // value 5, asking for one argument expects 1 and asking for three expects 5. Positions past
      // the list add no bits, even after a variadic by-reference parameter.
      const uint64_t asked = (uint64_t(1) << n) - 1;
      EXPECT_EQ(table.ParamsByRefMask(n), byRef & asked) << label << " of " << n;
      // Naming the interface in the call turns off virtual dispatch and runs the interface's own
      // version. It has to agree with the one the node answers with through the table.
      EXPECT_EQ(table.ITableFunction::ParamsByRefMask(n), byRef & asked) << label << " of " << n;
    }
    if (c.nullDefault >= 0) {
      TypeRefContext ctx;
      // A null default widens the int hint to int|null, and ?int gives the same text. The short
      // cases and the long list both ask for it.
      EXPECT_EQ(Text(ctx, f.GetExpectedParamType(ctx, c.nullDefault, nullptr)), u"int|null") << label;
    }
  }
}

TEST(FunctionNodeTest, NoReturnFlagsAndPurity) {
  // The results are compared as plain numbers, so an extra bit fails too. A never hint and a
  // @return never tag both give 9, while a @throws tag adds 2 and makes it 11.
  struct Case {
    std::u16string code;
    int flags;
  } cases[] = {
      {u"function f(): never { exit; }", 9},
      {u"/** @throws E */ function f(): never { exit; }", 11},
      {u"/** @return never */ function f() { exit; }", 9},
      {u"function f(): int { return 1; }", 1},
  };
  for (const auto& c : cases) {
    Model model(c.code);
    EXPECT_EQ(static_cast<int>(model.Function(u"f").NoReturnFlags()), c.flags) << std::string(c.code.begin(), c.code.end());
  }
  // The same tag and body that gave 9 for a function give 17 for this method, which a subclass can
  // override.
  Model overridable(u"class A { /** @return never */ function m() { exit; } }");
  EXPECT_EQ(static_cast<int>(overridable.Method(u"A", u"m").NoReturnFlags()), 17);
  Model both(u"/**\n * @pure\n * @phpstan-impure\n */\nfunction f() {}\n/** @pure */ function g() {}");
  // The two tags contradict each other, so there is no answer at all, rather than the first or the
  // last tag winning.
  EXPECT_FALSE(both.Function(u"f").IsPure().has_value());
  EXPECT_EQ(both.Function(u"g").IsPure(), std::optional<bool>(true));
}

// The flags are read on their first ask: the same for a function and a
// method, whichever thread asks first.
TEST(FunctionNodeTest, ExtraFlagsFromTheDocBlockAndAttributes) {
  using Extra = BaseFunctionNode::Extra;
  struct Case {
    std::u16string head;
    int flags;
  } cases[] = {
      {u"", 0},
      {u"/** Text only. */", 0},
      {u"/** @internal */", Extra::Internal},
      {u"/** @ignore */", Extra::Ignored},
      {u"/** @deprecated use g */", Extra::Deprecated},
      {u"#[\\Deprecated]", Extra::Deprecated},
      {u"/** @phpstan-assert int $x */", Extra::Asserts},
      {u"/** @global int $g */", Extra::Globals},
      {u"/** @pure */", Extra::Pure},
      {u"/** @phpstan-impure */", Extra::Impure},
      {u"/**\n * @internal\n * @pure\n * @deprecated\n */", Extra::Internal | Extra::Pure | Extra::Deprecated},
  };
  for (const auto& c : cases) {
    const std::string label(c.head.begin(), c.head.end());
    // The same head is placed before a function and before a method, so both kinds of routine are
    // checked against one expected number.
    Model model(c.head + u"\nfunction f($x) {}\nclass A {\n" + c.head + u"\nfunction m($x) {}\n}");
    // What every call asks after it: the same at the first ask, which reads
    // the flags, and at the next, which finds them kept.
    const ControlFlow::IRoutine& caller = model.node->Routine();
    for (const BaseFunctionNode* routine : {static_cast<const BaseFunctionNode*>(&model.Function(u"f")),
                                            static_cast<const BaseFunctionNode*>(&model.Method(u"A", u"m"))}) {
      // Two rounds over the same routine: a result that was kept wrongly after the first read
      // would differ in the second.
      for (int ask = 0; ask < 2; ++ask) {
        std::optional<Nodes::Environments::Version> version;
        std::optional<std::u16string> message, replacement;
        // Reads the deprecation through the question a call asks, and requires it to agree with
        // the flag. For this to hold, the doc tag and the attribute must lead to the same result.
        EXPECT_EQ(routine->CheckTargetPlatform({}, version, message, replacement) == Nodes::PlatformCheckResult::Deprecated,
                  (c.flags & Extra::Deprecated) != 0)
            << label;
        TypeRefContext ctx;
        std::vector<ControlFlow::PostFlowAssertion> records;
        // The answer must be true exactly when the routine has @global or assertion tags. The
        // other heads, including an empty one, must give false.
        EXPECT_EQ(routine->PostFlow(caller, ctx, nullptr, records), (c.flags & (Extra::Globals | Extra::Asserts)) != 0) << label;
      }
    }
    EXPECT_EQ(model.Function(u"f").ExtraFlags(), c.flags) << label;
    const MethodNode& method = model.Method(u"A", u"m");
    // The threads just count, and the expectation is stated once after the joins, so a failure is
    // reported from the test's own thread.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
      readers.emplace_back([&] {
        if (method.ExtraFlags() != c.flags) ++mismatches;
      });
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mismatches.load(), 0) << label;
    // The internal and ignored flags must also show in the node's kind, which is asked separately
    // from ExtraFlags.
    EXPECT_EQ(HasAnyFlag(method.Kind(), NodeKind::IsInternal), (c.flags & Extra::Internal) != 0) << label;
    EXPECT_EQ(HasAnyFlag(method.Kind(), NodeKind::IsIgnored), (c.flags & Extra::Ignored) != 0) << label;
  }
}

TEST(FunctionNodeTest, ExpectedParameterTypes) {
  Model model(u"/** @param int[] $xs */ function f(int ...$xs) {}\nfunction g($n = null, int $i = null) {}\n"
              u"class Foo {} function h(?Foo $x) {}");
  TypeRefContext ctx;
  // For a variadic parameter the doc writes int[] for the gathered array, but what is expected of
  // one argument is a single int.
  EXPECT_EQ(Text(ctx, model.Function(u"f").GetExpectedParamType(ctx, 0, nullptr)), u"int");
  // A null default without a hint or doc says nothing about what callers may pass, so the answer
  // is any type rather than null.
  EXPECT_TRUE(model.Function(u"g").GetExpectedParamType(ctx, 0, nullptr).IsAnyType());
  EXPECT_EQ(Text(ctx, model.Function(u"g").GetExpectedParamType(ctx, 1, nullptr)), u"int|null");
  EXPECT_EQ(Text(ctx, model.Function(u"h").GetExpectedParamType(ctx, 0, nullptr)), u"Foo|null");
}

TEST(FunctionNodeTest, ExpectedParameterTypesReadFromTheContextAloneOnlyWithoutNamesTheCallBinds) {
  // Told so, the type is taken as one for every call site in a context: any
  // text or hint that a call site, a template or an overridden method could
  // change must be told otherwise.
  Model model(u"class Foo {}\n"
              u"/**\n * @param string $a\n * @param int[]|null $b\n */\nfunction f($a, $b, ?Foo $c, int|string $d, $e) {}\n"
              u"/**\n * @template T\n * @param T $a\n * @param Foo $b\n * @param static $c\n */\nfunction g($a, $b, $c) {}\n"
              u"class Base {\n/** @param int $x */\nfunction m($x) {}\n}\n"
              u"class Sub extends Base {\nfunction m($x) {}\n/** @param int $x */\nfunction n(self $x) {}\n"
              u"/** @param int $x */\nfunction o(parent $x) {}\n}\n"
              u"trait Tr {\n/** @param int $x */\nfunction t(self $x) {}\n}");
  // Holds the routine by reference into the model's tree, so the model must be declared before the
  // cases and live until they have been used.
  struct Case {
    const BaseFunctionNode& routine;
    int32_t index;
    bool contextOnly;
    const char* what;
  };
  // A class name is treated by where it stands: the hint ?Foo of f can be read from the context
  // alone, while Foo in the doc text of g cannot, as it might be a template's name. Sub::m has no
  // doc of its own but overrides Base::m, whose text it may inherit.
  const Case cases[] = {
      {model.Function(u"f"), 0, true, "a keyword text"},
      {model.Function(u"f"), 1, true, "an array of a keyword, or null"},
      {model.Function(u"f"), 2, true, "a nullable class hint"},
      {model.Function(u"f"), 3, true, "a union hint"},
      {model.Function(u"f"), 4, true, "nothing declared"},
      {model.Function(u"f"), 5, true, "past the parameters"},
      {model.Function(u"g"), 0, false, "a template"},
      {model.Function(u"g"), 1, false, "a class name in a text, which a template could be"},
      {model.Function(u"g"), 2, false, "static"},
      {model.Method(u"Base", u"m"), 0, true, "a method's own keyword text"},
      {model.Method(u"Sub", u"m"), 0, false, "a text the method may inherit"},
      // A class's self and parent hints are its own and its base's names from the parse on.
      {model.Method(u"Sub", u"n"), 0, true, "a class's self hint"},
      {model.Method(u"Sub", u"o"), 0, true, "a class's parent hint"},
      {model.Method(u"Tr", u"t"), 0, false, "a trait's self hint, the class that uses the trait"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.routine.ExpectedParamTypeReadsContextOnly(c.index), c.contextOnly) << c.what;
}

// Each routine's documented types and flags are cached once per routine, in
// slots its array keeps: threads that ask the routines of one file in
// different orders at once, some the flags first and some the types, each
// read every routine's own, never a neighbour's.
TEST(FunctionNodeTest, DocTypesAndFlagsStayWithTheirRoutineUnderConcurrentReaders) {
  using Extra = BaseFunctionNode::Extra;
  // The three lists run in parallel: entry i gives the type, the tag and the expected flags of
  // routine i. Neighbours differ in their types, so reading a neighbour's slot shows up as a
  // mismatch.
  const std::u16string_view types[] = {u"int", u"string", u"float", u"bool", u"array", u"object"};
  const std::u16string_view tags[] = {u"@internal", u"", u"@deprecated", u"@pure", u"@phpstan-impure", u""};
  const int flags[] = {Extra::Internal, 0, Extra::Deprecated, Extra::Pure, Extra::Impure, 0};
  auto doc = [&](size_t i) {
    return u"/**\n * @param " + std::u16string(types[i]) + u" $x\n * " + std::u16string(tags[i]) + u"\n */\n";
  };
  std::u16string code;
  // The first three entries become the functions f0 to f2; the next loop makes the methods m3 to
  // m5 with the rest.
  for (size_t i = 0; i < 3; ++i) code += doc(i) + u"function f" + std::u16string(1, u'0' + i) + u"($x) {}\n";
  code += u"class A {\n";
  for (size_t i = 3; i < 6; ++i) code += doc(i) + u"function m" + std::u16string(1, u'0' + i) + u"($x) {}\n";
  code += u"}";
  Model model(code);
  std::vector<const BaseFunctionNode*> routines;
  // Functions are collected before methods, so that position i here matches entry i of the lists
  // above. The digits in the method names keep their sorted order equal to the declared one.
  for (const auto& function : model.node->FunctionNodes()) routines.push_back(function.get());
  for (const auto& method : model.Type(u"A").MethodsFromDecls()) routines.push_back(method.get());
  ASSERT_EQ(routines.size(), std::size(types));
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (size_t t = 0; t < 6; ++t)
    readers.emplace_back([&, t] {
      for (size_t k = 0; k < routines.size(); ++k) {
        // Each thread starts at another routine and wraps around: thread 2 visits 2, 3, 4, 5, 0,
        // 1. First asks for different routines therefore fall together.
        const size_t i = (k + t) % routines.size();
        const bool flagsFirst = t % 2 == 0;
        if (flagsFirst && routines[i]->ExtraFlags() != flags[i]) ++mismatches;
        // A new context for each read, so the threads share the nodes but not the context their
        // types are written into.
        TypeRefContext ctx;
        if (Text(ctx, routines[i]->GetExpectedParamType(ctx, 0, nullptr)) != types[i]) ++mismatches;
        if (!flagsFirst && routines[i]->ExtraFlags() != flags[i]) ++mismatches;
      }
    });
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MethodNodeTest, InheritedDocBlocksAndStaticReturns) {
  Model model(
      u"class P {\n /**\n  * Parent text.\n  * @return static\n  */\n function make(): self { return $this; }\n"
      u" /**\n  * Base.\n  * @return int the count\n  * @see Other\n  */\n function count() { return 1; }\n}\n"
      u"class S extends P {\n /** {@inheritDoc} */ function count() { return 2; }\n"
      u" function make(): self { return $this; }\n private function hidden() {}\n}");
  // S::count has just {@inheritDoc}, so its summary and return text come from the block of
  // P::count.
  const MethodNode& count = model.Method(u"S", u"count");
  EXPECT_EQ(count.Summary().value_or(u""), u"Base.");
  EXPECT_EQ(count.ReturnSummary().value_or(u""), u"the count");
  // The base block does have a @see tag, but it is not passed on; an override takes over the texts
  // above without it.
  EXPECT_FALSE(count.SeeAlso().has_value());
  // No @return of its own: the parent's static, read in the parent method.
  const MethodNode& make = model.Method(u"S", u"make");
  // S::make has neither a doc comment nor a tag, so the search goes up to P::make. The next lines
  // check the text found and also the place it has to be read in, which is the parent's method.
  auto doc = TypeNameAndContext::ResolveReturnTypeNameRecursively(make, nullptr);
  EXPECT_EQ(doc.TypeName.value_or(u""), u"static");
  EXPECT_EQ(doc.TypeContext, static_cast<const Nodes::TypeRef::ITypeContext*>(&model.Method(u"P", u"make")));
  // No parent declares hidden and it has no doc comment, so the search ends empty instead of with
  // the name of something else.
  EXPECT_TRUE(TypeNameAndContext::ResolveReturnTypeNameRecursively(model.Method(u"S", u"hidden"), nullptr).IsEmpty());
  // Called on the subclass, @return static gives the subclass.
  auto graph = model.Graph();
  // A raw pointer into the graph; the local graph must stay alive while it is used.
  auto* sub = graph->GetNode(QName(u"S"));
  TypeRefContext ctx;
  Nodes::AnalysisContext analysis;
  // The method is declared in P with a self hint, but it is asked for a call on S. The documented
  // static wins and follows the called class, so the result is S and not P.
  const TypeRefMask mask = model.Method(u"P", u"make").GetReturnType(ctx, sub, analysis);
  EXPECT_EQ(Text(ctx, mask), u"S");
}

TEST(ConstantNodeTest, DefineAndClassConstants) {
  Model model(u"define('D', 40 + 2);\nconst K = 'x';\nclass A { /** @var Foo */ const X = 1, Y = 2; const int T = 'a'; }\n"
              u"enum E { case One; }\nconst U = f();");
  auto constants = model.node->ConstantNodes();
  // The define call and the two const statements, in source order. Class constants and the enum
  // case belong to their types and are not counted here.
  ASSERT_EQ(constants.size(), 3u);
  EXPECT_EQ(constants[0]->Name(), u"D");
  EXPECT_EQ(constants[0]->Kind(), NodeKind::Constant);
  // The value is the printed expression, not its result: 40 + 2 stays 40+2 and is not worked out
  // to 42.
  EXPECT_EQ(constants[0]->KnownValue().value_or(u""), u"40+2");
  EXPECT_EQ(constants[1]->KnownType().value_or(u""), u"string");
  // Unknown: no type written, not "mixed".
  EXPECT_FALSE(constants[2]->Serialize()->Type.has_value());
  const TypeNode& a = model.Type(u"A");
  auto* x = dynamic_cast<const ConstantNode*>(a.GetConstant(Syntax::Name(u"X")).get());
  auto* y = dynamic_cast<const ConstantNode*>(a.GetConstant(Syntax::Name(u"Y")).get());
  // One @var stands above a list of two constants and applies to both. It also goes before the
  // type that the literals 1 and 2 would give.
  EXPECT_EQ(x->KnownType().value_or(u""), u"Foo");
  EXPECT_EQ(y->KnownType().value_or(u""), u"Foo");
  auto* t = dynamic_cast<const ConstantNode*>(a.GetConstant(Syntax::Name(u"T")).get());
  // The type written in the declaration decides, even though the value 'a' is a string.
  EXPECT_EQ(t->KnownType().value_or(u""), u"int");
  auto* one = dynamic_cast<const EnumCaseNode*>(model.Type(u"E").GetConstant(Syntax::Name(u"One")).get());
  ASSERT_NE(one, nullptr);
  TypeRefContext ctx;
  // A case is an instance of its enum, so its type is E and not that of a scalar value.
  EXPECT_EQ(Text(ctx, one->GetType(ctx, nullptr)), u"E");
  EXPECT_EQ(one->MemberAttributes(), Syntax::PhpMemberAttributes::Static);
  EXPECT_EQ(one->Serialize()->Uri.value_or(u""), u"#4");
}

// The doc comment standing above a define call or a const statement is
// found among the statements around it wherever that stands: first, among
// many, right after another constant, last, in a block. A constant with none
// above it takes no other's.
TEST(ConstantNodeTest, DocCommentsStandingAboveTheirConstantsAmongManyStatements) {
  // Forty simple assignments, used three times to put distance between the constants. The letters
  // start again after 26, so variable names repeat, which does no harm here.
  std::u16string filler;
  for (int i = 0; i < 40; ++i) filler += u"$v" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u" = 1;\n";
  // The values are calls to f, whose type is not known, so any type a constant reports must come
  // from a doc comment. BARE follows MIDDLE directly and would show string if the comment above
  // its neighbour were taken.
  Model model(u"/** @var int */\ndefine('FIRST', f());\n" + filler + u"/** @var string */\ndefine('MIDDLE', f());\n" +
              u"define('BARE', f());\n" + filler + u"if (true) {\n  $w = 1;\n  /** @var float */\n  define('INNER', f());\n}\n" +
              filler + u"/** @var bool */\nconst LAST = f();");
  const std::pair<std::u16string_view, std::u16string_view> cases[] = {
      {u"FIRST", u"int"}, {u"MIDDLE", u"string"}, {u"BARE", u""}, {u"INNER", u"float"}, {u"LAST", u"bool"},
  };
  auto constants = model.node->ConstantNodes();
  for (const auto& [name, type] : cases) {
    // Starts as null, so a constant that is missing from the file's list, for example the one
    // inside the if block, stops the test by name.
    const ConstantNode* found = nullptr;
    for (const auto& constant : constants)
      if (constant->Name() == name) found = constant.get();
    ASSERT_NE(found, nullptr) << Platform::Utf16ToUtf8(name);
    EXPECT_EQ(found->KnownType().value_or(u""), type) << Platform::Utf16ToUtf8(name);
  }
}

// A constant's value and the span of its name are read from its
// declaration: a const statement, a define call (its arguments by position
// or by name), a class constant and an enum case.
TEST(ConstantNodeTest, ValuesAndNameSpansComeFromTheDeclaration) {
  struct Case {
    const char16_t* code;
    const char16_t* type;  // the declaring type, or null for a global constant
    const char16_t* name;
    const char16_t* value;  // the printed value, or null for none
    const char16_t* spanned;
  };
  // The define with named arguments has the value first, so taking arguments by position would
  // swap name and value. For Q the PHP source has two backslashes inside the quotes, which mean
  // one; the name drops that leading backslash, while the span keeps the source's spelling.
  const Case cases[] = {
      {u"const K = 1 + 2;", nullptr, u"K", u"1+2", u"K"},
      {u"define('D', 40 + 2);", nullptr, u"D", u"40+2", u"D"},
      {u"define(value: 7, constant_name: 'N');", nullptr, u"N", u"7", u"N"},
      {u"define('\\\\Q', 3);", nullptr, u"Q", u"3", u"\\\\Q"},
      {u"class A { const X = 4; }", u"A", u"X", u"4", u"X"},
      {u"enum E: int { case One = 1; }", u"E", u"One", u"1", u"One"},
      {u"enum F { case Two; }", u"F", u"Two", nullptr, u"Two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.code));
    Model model(c.code);
    // Must equal the text the Model parsed, opening tag included, or the spans would point to the
    // wrong characters. In the first case K stands after the 6 characters of the tag line and the
    // 6 of "const ", so its span starts at 12.
    const std::u16string text = u"<?php\n" + std::u16string(c.code);
    const ConstantNode* constant = nullptr;
    // Keeps the looked-up class constant alive after the branch ends, since constant is a plain
    // pointer used until the end of the loop body. The type is erased because nothing is read
    // through it.
    std::shared_ptr<const void> held;
    if (c.type) {
      auto found = model.Type(c.type).GetConstant(Syntax::Name(c.name));
      constant = dynamic_cast<const ConstantNode*>(found.get());
      held = found;
    } else {
      ASSERT_EQ(model.node->ConstantNodes().size(), 1u);
      constant = model.node->ConstantNodes().Raw(0);
      EXPECT_EQ(constant->Name(), c.name);
    }
    ASSERT_NE(constant, nullptr);
    // Just the enum case without a backing value has no expression. The next line also checks the
    // printed form, with a marker text for none.
    EXPECT_EQ(constant->ValueExpression() != nullptr, c.value != nullptr);
    EXPECT_EQ(constant->KnownValue().value_or(u"(none)"), c.value ? c.value : u"(none)");
    const Text::Span span = constant->NameSpan();
    ASSERT_TRUE(span.IsValid());
    // A define call's name is the string literal, its quotes around it.
    std::u16string spanned = text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
    // Removes one quote at either end when both are there. The size check keeps a lone quote from
    // counting as both ends, which would make the new length wrap around.
    if (spanned.size() >= 2 && spanned.front() == u'\'' && spanned.back() == u'\'') spanned = spanned.substr(1, spanned.size() - 2);
    EXPECT_EQ(spanned, c.spanned);
  }
}

TEST(FieldNodeTest, ExpectedTypesMergeHintDocAndDefault) {
  Model model(
      u"class Foo {} class Bar extends Foo {} class Other {}\n"
      u"class A {\n /** @var Bar */ public ?Foo $sub;\n /** @var Other */ public ?Foo $both;\n"
      u" /** @var int */ public $n = null;\n /** @var Foo */ public $f = null;\n"
      u" /** @var Item[] */ public array $items;\n"
      u" #[\\Doctrine\\ORM\\Mapping\\OneToMany(targetEntity: Book::class)] public $books;\n"
      u" #[\\Doctrine\\ORM\\Mapping\\ManyToOne(targetEntity: 'Author')] public $author;\n"
      u" public static $s;\n}");
  const TypeNode& a = model.Type(u"A");
  // Uses a new context for each field, so the types that one question registers cannot affect the
  // text of the next.
  auto expected = [&](std::u16string_view name) {
    TypeRefContext ctx;
    auto field = a.GetField(Syntax::Name(name));
    return Text(ctx, field->GetExpectedType(ctx, nullptr, 0));
  };
  // Bar is a subclass of Foo, so the doc narrows the hint to Bar, and the null of ?Foo goes with
  // it.
  EXPECT_EQ(expected(u"sub"), u"Bar");
  // Other has no relation to Foo, so neither can replace the other: both are kept, with the null
  // from the hint.
  EXPECT_EQ(expected(u"both"), u"Foo|Other|null");
  // The null default is not added to a documented scalar, so this stays int; for the documented
  // class Foo on the next line it is, which gives Foo|null.
  EXPECT_EQ(expected(u"n"), u"int");
  EXPECT_EQ(expected(u"f"), u"Foo|null");
  // The hint says just array, and the doc's Item[] is the more exact form of it, so the element
  // type is kept and no bare array is added.
  EXPECT_EQ(expected(u"items"), u"Item[]");
  // A to-many relation is expected as an array of the target entity or as Doctrine's collection.
  // The to-one relation below gives the entity itself, and there the target is named by a string
  // instead of Book::class.
  EXPECT_EQ(expected(u"books"), u"Book[]|Doctrine\\Common\\Collections\\Collection");
  EXPECT_EQ(expected(u"author"), u"Author");
  auto* s = dynamic_cast<const Nodes::IFieldNode*>(a.GetField(Syntax::Name(u"s")).get());
  EXPECT_EQ(s->VariableKeyword().value_or(u""), u"static");
}

TEST(RoutineDocTypeTest, InheritedBlocksByRequirement) {
  Model model(u"class P {\n /**\n  * @param string $a\n  * @return int\n  */\n function m($a) {}\n}\n"
              u"class S extends P { /** @inheritDoc */ function m($a) {} }\n"
              u"class T extends P {\n /**\n  * @return\n  */\n function m($a) {}\n}\n"
              u"class U extends P { /** @inheritDoc */ private function m($a) {} }");
  // Held in a local because Resolve gets the raw pointer, and the tables must outlive the calls
  // below.
  auto tables = model.project.Tables();
  TypeRefContext ctx;
  TypeRefMask mask;
  // The last argument states what the block is needed for: the calls with 2 go on to read the
  // return type, the one with 1 reads a parameter. S::m has only @inheritDoc, so both end at the
  // block of P::m.
  auto inherited = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(nullptr, tables.get(), *model.Method(u"S", u"m").Declaration(), 2);
  ASSERT_TRUE(inherited.has_value());
  ASSERT_TRUE(inherited->TryResolveReturnType(ctx, mask));
  EXPECT_EQ(Text(ctx, mask), u"int");
  auto params = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(nullptr, tables.get(), *model.Method(u"S", u"m").Declaration(), 1);
  ASSERT_TRUE(params.has_value());
  ASSERT_TRUE(params->TryResolveParameterType(ctx, 0, u"a", mask));
  EXPECT_EQ(Text(ctx, mask), u"string");
  // A @return without type text answers false, the typed base is not asked.
  auto untyped = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(nullptr, tables.get(), *model.Method(u"T", u"m").Declaration(), 2);
  ASSERT_TRUE(untyped.has_value());
  EXPECT_FALSE(untyped->TryResolveReturnType(ctx, mask));
  // A private method keeps its own block.
  auto own = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(nullptr, tables.get(), *model.Method(u"U", u"m").Declaration(), 2);
  // A block is found, but it is the private method's own and has no @return. Private methods do
  // not override, so the int documented in P must not be taken over.
  ASSERT_TRUE(own.has_value());
  EXPECT_FALSE(own->TryResolveReturnType(ctx, mask));
}

// The form over a routine: a method whose own block serves is read in the
// routine the caller holds, as a function's is; one that only inherits
// takes the base's block in the base's context.
TEST(RoutineDocTypeTest, TheRoutineFormReadsAnOwnBlockInTheCallersRoutine) {
  Model model(u"class P {\n /**\n  * @param string $a\n  * @return int\n  */\n function m($a) {}\n}\n"
              u"class S extends P { /** @inheritDoc */ function m($a) {} }\n"
              u"class V extends P {\n /**\n  * @param self $a\n  * @return float\n  */\n function m($a) {}\n}\n");
  auto tables = model.project.Tables();
  TypeRefContext ctx;
  TypeRefMask mask;
  // The resolved doc refers back to this routine as its type context, so it has to live as long as
  // the results are read.
  PHP::ControlFlow::MethodDeclRoutine own(*model.Method(u"V", u"m").Declaration());
  for (int32_t kind : {1, 2}) {
    auto doc = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(own, kind, tables.get());
    ASSERT_TRUE(doc.has_value()) << kind;
    // Compares addresses: the context must be this very routine object, not another one made for
    // the same method. With no base's block in use, the inherited function is null.
    EXPECT_EQ(doc->TypeContext(), static_cast<const PHP::Nodes::TypeRef::ITypeContext*>(&own)) << kind;
    EXPECT_EQ(doc->InheritedFunction(), nullptr) << kind;
  }
  auto params = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(own, 1, tables.get());
  ASSERT_TRUE(params->TryResolveParameterType(ctx, 0, u"a", mask));
  // The doc says self, which is read in V where the block stands, and not in the base class P that
  // also declares m.
  EXPECT_EQ(Text(ctx, mask), u"V");
  PHP::ControlFlow::MethodDeclRoutine inheriting(*model.Method(u"S", u"m").Declaration());
  auto inherited = PHP::ControlFlow::ExpectedRoutineDocType::Resolve(inheriting, 2, tables.get());
  ASSERT_TRUE(inherited.has_value());
  // The text int would look the same from either place, so the context is checked as well: it must
  // not be the inheriting routine.
  EXPECT_NE(inherited->TypeContext(), static_cast<const PHP::Nodes::TypeRef::ITypeContext*>(&inheriting));
  ASSERT_TRUE(inherited->TryResolveReturnType(ctx, mask));
  EXPECT_EQ(Text(ctx, mask), u"int");
}

// An analysis that counts its runs and answers a table without return type.
class CountingAnalysis final : public Nodes::Project::ProjectAnalysis {
 public:
  using ProjectAnalysis::ProjectAnalysis;
  // Read by the test after each question, to tell whether asking a property's type started an
  // analysis.
  int Runs = 0;
  std::shared_ptr<const PHP::ControlFlow::Analysis::LocalsTable> EnsureRoutineAnalysed(const PHP::ControlFlow::IRoutine&,
                                                                                  Nodes::AnalysisContext&, int32_t) override {
    // Counts first and then returns an empty table with its own new context and no variables.
    // Nothing is analysed, so a change in the count can only come from a caller asking.
    ++Runs;
    return std::make_shared<PHP::ControlFlow::Analysis::LocalsTable>(std::make_shared<TypeRefContext>(),
                                                                    std::vector<PHP::ControlFlow::Analysis::LocalVariable::VarInfo>());
  }
};

TEST(FieldNodeTest, GetterUnderAnalysisReadsAsUnknownWithoutAnotherRun) {
  TestProject project;
  auto analysis = std::make_unique<CountingAnalysis>(&project);
  // Ownership moves to the project in the next line, so the plain pointer is taken before that and
  // is valid while the project keeps this analysis.
  CountingAnalysis* counter = analysis.get();
  project.SetAnalysis(std::move(analysis));
  std::shared_ptr<Syntax::SourceUnit> unit;
  std::unique_ptr<Syntax::Ast::PhpNodesFactory> factory;
  AstHelpers::CreateUnit(&project, u"<?php class A { public $p { get { return $this->p; } } }", u"/p/a.php", nullptr,
                         Syntax::LexicalStates::INITIAL, unit, factory);
  int32_t recovery = 0;
  // The tree exists after this call, so finishing the unit's properties and taking the node from
  // its tree have to come later.
  dynamic_cast<Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
  AstHelpers::FinalizeSourceUnitProperties(*unit, &project, factory.get(), {});
  auto* node = GlobalCodeNode::GetNode(unit->Ast());
  // The project's tables index the file's declarations.
  project.UpdateNode(std::shared_ptr<const Nodes::Project::IFileInfo>(unit, node), &unit->Ast()->SourceUnit()->FilePath(),
                     Nodes::Project::ContainerUpdateFlags::None);
  auto type = std::dynamic_pointer_cast<const TypeNode>(project.Tables()->GetClass(QName(u"A")));
  ASSERT_NE(type, nullptr);
  auto* property = dynamic_cast<const PropertyNode*>(type->GetField(Syntax::Name(u"p")).get());
  ASSERT_NE(property, nullptr);
  TypeRefContext ctx;
  // Finished analysis without a return: the getter gives no type.
  EXPECT_TRUE(property->GetExpectedType(ctx, nullptr, 1).IsVoid());
  // The first question for the type needed the getter analysed, and did so exactly once.
  EXPECT_EQ(counter->Runs, 1);
  std::shared_ptr<PHP::ControlFlow::IRoutine> getter;
  ASSERT_TRUE(property->TryGetGetter(getter));
  // Marks the getter as being analysed now, which is the state met when its body, return $this->p,
  // asks for the type of the property it belongs to. Starting another run from there would go
  // round without end.
  PHP::ControlFlow::RoutineAnalysisStatus running;
  running.Running = true;
  PHP::ControlFlow::RoutineAnalysisStatus::Set(*getter->Element(), running);
  // While the analysis runs the answer is any type, meaning not known yet. Void, the answer after
  // a finished run, would be a false statement at this point.
  EXPECT_TRUE(property->GetExpectedType(ctx, nullptr, 1).IsAnyType());
  EXPECT_EQ(counter->Runs, 1);
}

// A type from the declaration alone is the same at every read, so readers
// may keep it; what a get hook infers or the run-time assignments add may
// change while analyses go on, so it must never say so for those.
TEST(FieldNodeTest, ExpectedTypeTellsWhetherTheDeclarationAloneGaveIt) {
  // Covers each source a field's type can have: hint, doc, nothing, a null default, a get hook
  // with and without a hint, and promoted parameters. A get hook with a hint still counts as
  // declared, since the hint settles the type without the hook's body.
  Model model(u"class C {\n"
              u" public int $hinted;\n"
              u" /** @var string */ public $documented;\n"
              u" /** @var mixed */ public $mixedDoc;\n"
              u" public $untyped;\n"
              u" public ?C $nullable = null;\n"
              u" public int $hookedWithHint { get => 1; }\n"
              u" public $hooked { get => 1; }\n"
              u" function __construct(public $promoted, public float $promotedHint) {}\n"
              u"}\n");
  struct Case {
    std::u16string_view Field;
    bool Declared;
    std::u16string_view Type;  // empty: not compared
  };
  const Case cases[] = {
      {u"hinted", true, u"int"},
      {u"documented", true, u"string"},
      {u"mixedDoc", false, u""},
      {u"untyped", false, u""},
      {u"nullable", true, u"C|null"},
      {u"hookedWithHint", true, u"int"},
      {u"hooked", false, u""},
      // A promoted parameter's type is its hint or doc, whatever they give.
      {u"promoted", true, u""},
      {u"promotedHint", true, u"float"},
  };
  TypeRefContext ctx;
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(std::u16string(c.Field)));
    const FieldNode* field = nullptr;
    for (const auto& candidate : model.Type(u"C").FieldsFromDecls())
      if (candidate->Name() == c.Field) field = candidate.get();
    ASSERT_NE(field, nullptr);
    // Starts as the opposite of the expected answer, so a path that returns without writing the
    // flag fails the check.
    bool declared = !c.Declared;
    const TypeRefMask mask = field->ExpectedType(ctx, nullptr, 1, declared);
    EXPECT_EQ(declared, c.Declared);
    if (!c.Type.empty()) {
      EXPECT_EQ(Text(ctx, mask), c.Type);
    }
    // The plain form answers the same.
    EXPECT_EQ(field->GetExpectedType(ctx, nullptr, 1), mask);
  }
}

// Names carry their namespace; each member array is built once even when
// many threads ask for it first, and a file without declarations of a kind
// answers an empty array.
TEST(GlobalCodeNodeTest, MemberArraysAndQualifiedNames) {
  InMemoryProject project;
  ParsedFile file = ParseFile(
      u"<?php\nnamespace N\\M;\nconst K = 1;\nfunction f() {}\n"
      u"class C { public $a; function __construct(public int $p) {} public int $h { get => 1; } const X = 1; function m() {} }\n"
      u"enum E { case One; const Two = self::One; }",
      &project);
  GlobalCodeNode* node = GlobalCodeNode::GetNode(file.Code());
  // Holds the threads back until all eight have been started, so that their first asks fall close
  // together.
  std::atomic<bool> go{false};
  // The addresses one thread saw. A thread writes its own slot alone and the slots are read after
  // the joins, so they need no lock.
  struct Seen {
    const void* Functions = nullptr;
    const void* Types = nullptr;
    const void* TableTypes = nullptr;
    const void* Methods = nullptr;
    const void* Fields = nullptr;
  };
  Seen seen[8];
  std::vector<std::thread> threads;
  for (Seen& slot : seen)
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      // Asks for the arrays for the first time, straight from the threads: nothing before this
      // point has touched them in the test. The method and field arrays are reached through the
      // first type, so they depend on the type array built at the same time.
      slot.Functions = node->FunctionNodes().Storage();
      slot.TableTypes = node->Types().data();
      slot.Types = node->TypeNodes().Storage();
      slot.Methods = node->TypeNodes()[0]->MethodsFromDecls().Storage();
      slot.Fields = node->TypeNodes()[0]->FieldsFromDecls().Storage();
    });
  go = true;
  for (auto& t : threads) t.join();
  // Equal addresses mean that the threads ended up with one array. Had two threads each built and
  // kept their own, at least one slot would differ from the first.
  for (const Seen& slot : seen) {
    EXPECT_EQ(slot.Functions, seen[0].Functions);
    EXPECT_EQ(slot.Types, seen[0].Types);
    EXPECT_EQ(slot.TableTypes, seen[0].TableTypes);
    EXPECT_EQ(slot.Methods, seen[0].Methods);
    EXPECT_EQ(slot.Fields, seen[0].Fields);
  }

  ASSERT_EQ(node->FunctionNodes().size(), 1u);
  EXPECT_EQ(node->FunctionNodes()[0]->Name(), u"N\\M\\f");
  ASSERT_EQ(node->ConstantNodes().size(), 1u);
  EXPECT_EQ(node->ConstantNodes()[0]->Name(), u"N\\M\\K");
  ASSERT_EQ(node->TypeNodes().size(), 2u);
  EXPECT_EQ(node->TypeNodes()[0]->Name(), u"N\\M\\C");
  EXPECT_EQ(node->Types()[1]->QualifiedName().ToString(), u"N\\M\\E");
  // A field array of three node classes, sorted by name across them.
  std::vector<std::u16string> fields;
  for (const auto& field : node->TypeNodes()[0]->FieldsFromDecls()) fields.emplace_back(field->Name());
  // The three names come from different declarations: a plain field, a hooked property and a
  // promoted parameter. They are declared as a, p, h, so source order would give another list.
  EXPECT_EQ(fields, (std::vector<std::u16string>{u"a", u"h", u"p"}));
  EXPECT_NE(dynamic_cast<const PropertyNode*>(node->TypeNodes()[0]->FieldsFromDecls()[1].get()), nullptr);
  // Methods lie in their block in the order of their names, ignoring case.
  std::vector<std::u16string> methods;
  for (const auto& method : node->TypeNodes()[0]->MethodsFromDecls()) methods.emplace_back(method->Name());
  // Ignoring case, m is compared as M, code 77, which is below the underscore, code 95. A
  // comparison that kept the case would use 109 for m and put __construct first.
  EXPECT_EQ(methods, (std::vector<std::u16string>{u"m", u"__construct"}));
  // Constants and cases in one array: member names without the namespace.
  std::vector<std::u16string> constants;
  for (const auto& constant : node->TypeNodes()[1]->ClassConstantsFromDecls()) constants.emplace_back(constant->Name());
  EXPECT_EQ(constants, (std::vector<std::u16string>{u"One", u"Two"}));
  EXPECT_NE(dynamic_cast<const EnumCaseNode*>(node->TypeNodes()[1]->ClassConstantsFromDecls()[0].get()), nullptr);
  // An enum without fields or methods must give empty arrays that can be read like filled ones,
  // not a null or an error.
  EXPECT_TRUE(node->TypeNodes()[1]->FieldsFromDecls().empty());
  EXPECT_TRUE(node->TypeNodes()[1]->MethodsFromDecls().empty());

  // A file with a single echo, parsed into the same project: the empty answers show that the first
  // file's declarations do not leak into it.
  ParsedFile bare = ParseFile(u"<?php echo 1;", &project);
  GlobalCodeNode* empty = GlobalCodeNode::GetNode(bare.Code());
  EXPECT_TRUE(empty->FunctionNodes().empty());
  EXPECT_TRUE(empty->Functions().empty());
  EXPECT_TRUE(empty->Types().empty());
  EXPECT_TRUE(empty->ConstantNodes().empty());
  EXPECT_TRUE(empty->Constants().empty());
}

// The tables find a changed file's old nodes by their names after the old
// tree is gone: the names stay with the nodes, each as it was declared.
TEST(GlobalCodeNodeTest, NamesOutliveTheTree) {
  // What is left to check once the trees are gone: the text, the number of namespace parts, and
  // whether the name counts as fully qualified.
  struct Expected {
    std::u16string_view Name;
    size_t Namespaces;
    bool FullyQualified;
  };
  std::vector<std::shared_ptr<const Nodes::INode>> nodes;
  // QualifiedName is asked through the concrete node class, so a closure is stored next to the
  // generic pointer. It captures the shared pointer by value, which keeps the node alive beyond
  // the loop.
  std::vector<std::function<Syntax::QualifiedName()>> names;
  for (const std::u16string code : {u"<?php\nfunction g() {}\nconst L = 1;\ndefine('D', 2);\nclass C {}",
                                    u"<?php\nnamespace N\\M;\nfunction f() {}\nconst K = 1;\ndefine('N\\\\E', 2);\ninterface I {}"}) {
    // The file is local to the loop body, so its tree goes at the end of each round while the
    // nodes collected below stay.
    ParsedFile file = ParseFile(code);
    GlobalCodeNode* node = GlobalCodeNode::GetNode(file.Code());
    for (const auto& function : node->FunctionNodes()) {
      nodes.push_back(function);
      names.emplace_back([function] { return function->QualifiedName(); });
    }
    for (const auto& constant : node->ConstantNodes()) {
      nodes.push_back(constant);
      names.emplace_back([constant] { return constant->QualifiedName(); });
    }
    for (const auto& type : node->TypeNodes()) {
      nodes.push_back(type);
      names.emplace_back([type] { return type->QualifiedName(); });
    }
  }  // each file's tree is freed here
  // Listed in the order of collection: for each file functions, then constants, then types, so D
  // follows L although C is a type. In the second file the define gives N\E, with one namespace
  // part, as define takes its name as written and does not add the current namespace N\M.
  const Expected expected[] = {{u"g", 0, false},      {u"L", 0, false},      {u"D", 0, true},     {u"C", 0, true},
                               {u"N\\M\\f", 2, false}, {u"N\\M\\K", 2, true}, {u"N\\E", 1, true}, {u"N\\M\\I", 2, true}};
  ASSERT_EQ(nodes.size(), std::size(expected));
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(expected[i].Name));
    EXPECT_EQ(nodes[i]->Name(), expected[i].Name);
    // The name is rebuilt by the stored closure after the tree is freed, so a node that still
    // pointed into the tree for it would read freed memory here.
    const Syntax::QualifiedName name = names[i]();
    EXPECT_EQ(name.ToString(), expected[i].Name);
    EXPECT_EQ(name.Namespaces().size(), expected[i].Namespaces);
    EXPECT_EQ(name.IsFullyQualifiedName(), expected[i].FullyQualified);
  }
}

}  // namespace
}  // namespace Quillon::Testing
