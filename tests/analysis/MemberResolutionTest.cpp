// Member resolution over parsed code in a project: static-call decisions,
// which candidates fit a call, weak trait properties, narrowing a class that
// has helper-stub declarations, visibility fallbacks, magic methods and
// function look-up through the fallback name and the secondary tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "analysis/flow/MergedTableNodes.h"
#include "analysis/flow/PhpMemberResolution.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "model/ast/AstHelpers.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::Testing {
namespace {

namespace Flow = PHP::ControlFlow;
namespace Ast = PHP::Syntax::Ast;
using Resolution = Flow::Analysis::Helpers::PhpMemberResolution;
using Flow::TypeRef::Helpers::ClassRefGraph;
using Flow::TypeRef::Helpers::ClassRefNode;

// A fixed project whose directory is the prefix of the paths the tests add, so the sources count
// as files of one project although nothing is read from disk.
class MembersProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"members"; }
  std::u16string ProjectDir() const override { return u"/project"; }
};

// Holds a project together with the sources put into it. texts[i] is the text that files[i] was
// parsed from, and Call depends on that pairing. The texts sit in a deque because adding to its
// end leaves references to earlier elements valid, which a growing vector would not promise.
struct Code {
  MembersProject project;
  std::deque<std::u16string> texts;
  std::vector<Parsed> files;

  // Parses one source and enters its declarations in the project's tables. Add the sources before
  // asking for Graph, as the tests here do, since the graph is taken from those tables.
  Code& Add(const std::u16string& path, const std::u16string& code) {
    // The opening tag becomes part of the stored text, so spans count its six characters: code
    // that begins the argument starts at offset 6. Call cuts its slices from this same text.
    texts.push_back(u"<?php " + code);
    files.push_back(Parse(texts.back(), path, &project));
    // Parsing alone gives only a tree. This step puts the declarations into the tables that Graph,
    // Method and the resolver read.
    project.UpdateNode(files.back().node, texts.back(), ProjectNs::ContainerUpdateFlags::None);
    return *this;
  }
  std::shared_ptr<ClassRefGraph> Graph() const { return ClassRefGraph::Get(project.Tables()); }

  // The routine of a method (in the first file declaring the class) or of a function.
  std::shared_ptr<Flow::IRoutine> Routine(std::u16string_view type, std::u16string_view name) const {
    for (const auto& file : files) {
      // An empty type name asks for a function, so the types of the file are skipped and the
      // search goes on with the next file.
      if (type.empty()) {
        for (auto* function : PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(file.unit->Ast()))
          if (function->Name().Equals(name)) return Flow::RoutineFactory::CreateRoutine(function);
        continue;
      }
      for (auto* declaration : PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(file.unit->Ast())) {
        // A declaration of the class without the method does not end the search. When several
        // files declare the class, the first one that has the method supplies the routine.
        if (!declaration->QualifiedName().Equals(QName(type))) continue;
        for (auto* member : declaration->Members())
          if (auto* method = dynamic_cast<Ast::MethodDecl*>(member); method && method->Name().Name.Equals(name))
            return Flow::RoutineFactory::CreateRoutine(method);
      }
    }
    // Null means that neither a function nor a method matched. Tests that pass the result on
    // unchecked must name a routine their code declares.
    return nullptr;
  }
  // Looks the method up in the tables, not in the trees, and gives null when the class is unknown.
  // Some tests dereference the result directly, so their class and method must exist.
  std::shared_ptr<const TablesNs::ITableFunction> Method(std::u16string_view type, std::u16string_view name) const {
    auto declaration = project.Tables()->GetClass(QName(type));
    return declaration ? declaration->GetMethod(Name(name), nullptr) : nullptr;
  }
  // The signature of the first call written exactly so.
  const Ast::CallSignature* Call(const std::u16string& written) const {
    struct Walker : PHP::Syntax::TreeVisitor {
      const std::u16string* code = nullptr;
      const std::u16string* text = nullptr;
      const Ast::FunctionCall* found = nullptr;
      void VisitElement(Ast::LangElement* e) override {
        // The first match in walking order is kept; once found is set, later calls with the same
        // text are ignored.
        if (auto* call = dynamic_cast<const Ast::FunctionCall*>(e); call && !found) {
          const auto s = call->Span();
          // The bounds are tested before the slice is compared, because compare throws when the
          // start lies beyond the text. The whole span must match, spaces included: a search for
          // $o->one(1) does not stop at $o->one(1, 2).
          if (s.IsValid() && static_cast<size_t>(s.End()) <= code->size() &&
              code->compare(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length), *text) == 0)
            found = call;
        }
        // Going on into the children is what takes the walk from the root to calls inside function
        // bodies and to calls nested in other calls.
        TreeVisitor::VisitElement(e);
      }
    };
    // Files are searched in the order they were added, each tree against its own text; a span cut
    // from another file's text would give unrelated characters.
    for (size_t i = 0; i < files.size(); ++i) {
      Walker walker;
      walker.code = &texts[i];
      walker.text = &written;
      walker.VisitElement(files[i].unit->Ast());
      // The address points into the tree kept by files, so the signature is usable only while this
      // Code lives.
      if (walker.found) return &walker.found->CallSignature();
    }
    return nullptr;
  }
};

// Type references built by hand in the tests have no place in a source text, so they carry an
// invalid span.
PHP::Text::Span NoSpan() { return PHP::Text::Span::Invalid(); }

// Registers the class in the context and returns its mask. The mask has a meaning only together
// with that context, so the same context must go to the resolver.
TypeRefMask ClassMask(Flow::TypeRef::TypeRefContext& context, std::u16string_view name) {
  return context.AddToContextMask(context.CreateClassTypeRef(QName(name), {}));
}

// Turns the three possible answers into words, so that a failed expectation shows which one came
// back. The outer test asks whether there is an answer, the inner one what it is.
std::string Kind(std::optional<bool> value) { return value ? (*value ? "static" : "instance") : "undecided"; }

TEST(MemberResolutionTest, CallsThroughTheOwnClassFromInstanceMethodsAreUndecided) {
  Code code;
  code.Add(u"/project/a.php",
           u"class P {} class A extends P { function inst() {} static function st() {} } class B {} function g() {}");
  auto graph = code.Graph();
  // A is the class of the calling routine, P its base and B unrelated. In PHP, A::x() or P::x()
  // inside an instance method of A may pass $this along, so the syntax alone does not settle the
  // call; B::x() cannot do so.
  Ast::ClassTypeRef own(NoSpan(), QName(u"A")), ancestor(NoSpan(), QName(u"P")),
      other(NoSpan(), QName(u"B"));
  Ast::ReservedTypeRef self(NoSpan(), Ast::ReservedTypeRef::ReservedType::Self);
  Ast::ReservedTypeRef parent(NoSpan(), Ast::ReservedTypeRef::ReservedType::Parent);
  // A null target stands for a call on an object. In inst, self and parent are expected to be
  // instance calls while the class names A and P stay undecided. In st there is no $this, so A,
  // self and B all give static.
  struct Case {
    const char16_t* routine;
    const Ast::TypeRef* target;
    const char* expected;
  } cases[] = {
      {u"inst", &own, "undecided"},  {u"inst", &ancestor, "undecided"}, {u"inst", &other, "static"},
      {u"inst", &self, "instance"},  {u"inst", &parent, "instance"},    {u"inst", nullptr, "instance"},
      {u"st", &own, "static"},       {u"st", &self, "static"},          {u"st", &other, "static"},
  };
  for (const Case& c : cases) {
    auto routine = code.Routine(u"A", c.routine);
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(Kind(Resolution::IsStaticCall(routine.get(), *graph, c.target)), c.expected)
        << Platform::Utf16ToUtf8(c.routine) << " " << (c.target ? Platform::Utf16ToUtf8(c.target->ToString()) : "(instance call)");
  }
  // Outside classes every call through a class is static.
  EXPECT_EQ(Kind(Resolution::IsStaticCall(code.Routine(u"", u"g").get(), *graph, &own)), "static");
}

TEST(MemberResolutionTest, ArgumentCountsDecideWhichCandidatesFit) {
  Code code;
  code.Add(u"/project/a.php",
           u"class C { function one($a) {} function opt($a, $b = 1) {} function rest($a, ...$r) {} function none() {} }\n"
           u"function g(C $o) { $o->one(); $o->one(1); $o->one(1, 2); $o->opt(1, 2, 3); $o->rest(1, 2, 3); $o->none(...); "
           u"$o->none(1); }");
  auto graph = code.Graph();
  auto routine = code.Routine(u"", u"g");
  // The fitting counts are exactly one for one, one or two for opt, and one or more for rest. So
  // one fails with zero and with two arguments, opt fails with three, and rest takes three.
  // none(...) makes a callable and passes no arguments, so it fits, while none(1) has one too
  // many.
  struct Case {
    const char16_t* method;
    const char16_t* call;
    bool fits;
  } cases[] = {
      {u"one", u"$o->one()", false},           {u"one", u"$o->one(1)", true},         {u"one", u"$o->one(1, 2)", false},
      {u"opt", u"$o->opt(1, 2, 3)", false},    {u"rest", u"$o->rest(1, 2, 3)", true}, {u"none", u"$o->none(...)", true},
      {u"none", u"$o->none(1)", false},
  };
  for (const Case& c : cases) {
    auto method = code.Method(u"C", c.method);
    // The string must repeat the call exactly as the source above writes it; otherwise Call
    // returns null and the assertion below stops the test.
    const auto* signature = code.Call(c.call);
    ASSERT_NE(method, nullptr);
    ASSERT_NE(signature, nullptr) << Platform::Utf16ToUtf8(c.call);
    // The null target makes these object calls, so the static or instance question does not
    // interfere and the argument list alone decides.
    EXPECT_EQ(Resolution::IsValidMethodCall(routine.get(), *graph, *method, 0, nullptr, signature), c.fits)
        << Platform::Utf16ToUtf8(c.call);
  }
  // Without an argument list every candidate fits.
  EXPECT_TRUE(Resolution::IsValidMethodCall(routine.get(), *graph, *code.Method(u"C", u"one"), 0, nullptr, nullptr));
}

TEST(MemberResolutionTest, InstanceMethodsCalledStaticallyAreRejectedUnlessTheEntryAllowsIt) {
  Code code;
  code.Add(u"/project/a.php", u"class C { function m() {} static function s() {} } function g() {}");
  auto graph = code.Graph();
  auto routine = code.Routine(u"", u"g");
  Ast::ClassTypeRef target(NoSpan(), QName(u"C"));
  // The first two expectations differ only in the fourth argument: with 0 the instance method m is
  // refused for a call through C, with 8 it is accepted.
  EXPECT_FALSE(Resolution::IsValidMethodCall(routine.get(), *graph, *code.Method(u"C", u"m"), 0, &target, nullptr));
  EXPECT_TRUE(Resolution::IsValidMethodCall(routine.get(), *graph, *code.Method(u"C", u"m"), 8, &target, nullptr));
  // With the fourth argument back at 0, the static s fits a call through the class, and m fits
  // once the target is null, which makes it a call on an object.
  EXPECT_TRUE(Resolution::IsValidMethodCall(routine.get(), *graph, *code.Method(u"C", u"s"), 0, &target, nullptr));
  EXPECT_TRUE(Resolution::IsValidMethodCall(routine.get(), *graph, *code.Method(u"C", u"m"), 0, nullptr, nullptr));
}

TEST(MemberResolutionTest, CallsKeepTheFittingDeclarationsOrAllWhenNoneFits) {
  Code code;
  code.Add(u"/project/a.php", u"class C { static function m() {} function n() {} } function g() {}");
  // The second declaration of C differs from the first in m, which is not static here. n is an
  // instance method in both.
  code.Add(u"/project/b.php", u"class C { function m() {} function n() {} }");
  auto graph = code.Graph();
  auto routine = code.Routine(u"", u"g");
  Ast::ClassTypeRef target(NoSpan(), QName(u"C"));
  Flow::TypeRef::TypeRefContext context;
  // The calls go through the class from a function outside it. Of the two m only the static one
  // fits, so one remains. Neither n fits, and instead of an empty result both are kept.
  struct Case {
    const char16_t* method;
    int32_t count;
  } cases[] = {{u"m", 1}, {u"n", 2}};
  for (const Case& c : cases) {
    Resolution::ResultList<TablesNs::ITableFunction> found;
    // The target names the class to search, so the mask is left at any type; the check of the
    // context names below shows that only C was searched.
    auto result = Resolution::ResolveMethodCall(routine.get(), *graph, context, found, TypeRefMask::AnyType(), &target, Name(c.method),
                                                nullptr);
    EXPECT_EQ(result.Count, c.count) << Platform::Utf16ToUtf8(c.method);
    ASSERT_EQ(found.size(), static_cast<size_t>(c.count));
    EXPECT_TRUE(result.HasClasses);
    // Both declarations are named C, so this cannot tell which of them was kept. The check after
    // the loop does that through the member's attributes.
    for (const auto& member : found) EXPECT_EQ(member.Context->Name().ToString(), u"C");
  }
  // Only the static m fits the static call.
  Resolution::ResultList<TablesNs::ITableFunction> found;
  Resolution::ResolveMethodCall(routine.get(), *graph, context, found, TypeRefMask::AnyType(), &target, Name(u"m"), nullptr);
  // The attributes are read through the type member interface, which the function interface used
  // for the result list does not offer without a cast. at(0) throws on an empty list, where an
  // index would be undefined behaviour.
  auto* member = dynamic_cast<const TablesNs::ITableTypeMember*>(found.at(0).Member.get());
  ASSERT_NE(member, nullptr);
  EXPECT_NE(static_cast<uint16_t>(member->MemberAttributes()) & 8, 0);
}

TEST(MemberResolutionTest, UndocumentedTraitPropertiesAreWeakAndTheWalkGoesOn) {
  Code code;
  code.Add(u"/project/a.php",
           u"trait T { public $p; /** @var int */ public $q; }\n"
           u"class Base { /** @var string */ public $p; public $q; }\n"
           u"class U extends Base { use T; }");
  auto graph = code.Graph();
  Flow::TypeRef::TypeRefContext context;
  const TypeRefMask mask = ClassMask(context, u"U");

  Resolution::ResultList<TablesNs::ITableVar> weak;
  // The lookup of p meets the undocumented property from T first, marks it with 0x40 and continues
  // to Base, whose p is documented and unmarked. The list keeps this order.
  auto result = Resolution::ResolveMember<TablesNs::ITableVar>(nullptr, *graph, context, weak, mask, nullptr, &Resolution::FieldLookup,
                                                               Name(u"p"), Name());
  ASSERT_EQ(result.Count, 2);
  EXPECT_EQ(weak[0].Flags, 0x40);
  // The node reported for a trait's property is the class that uses the trait: U appears here, not
  // T.
  EXPECT_EQ(weak[0].DeclaringNode->Name().ToString(), u"U");
  EXPECT_EQ(weak[1].Flags, 0);
  EXPECT_EQ(weak[1].DeclaringNode->Name().ToString(), u"Base");

  // A documented trait property is complete: the base class is not reached.
  Resolution::ResultList<TablesNs::ITableVar> complete;
  // T documents q as int, so the search ends there with one unmarked entry, although Base declares
  // a q as well.
  result = Resolution::ResolveMember<TablesNs::ITableVar>(nullptr, *graph, context, complete, mask, nullptr, &Resolution::FieldLookup,
                                                          Name(u"q"), Name());
  ASSERT_EQ(result.Count, 1);
  EXPECT_EQ(complete[0].Flags, 0);

  // The weak member's type counts only when the others give none.
  struct Visitor {
  } visitor;
  // Gives each member a fixed type by its declaring class, int for the weak one of U and string
  // for the one of Base, so the merged mask shows whose type was used.
  auto typeOf = [&](const Resolution::ResolvedMember<TablesNs::ITableVar>& m, const PHP::Nodes::TypeRef::ICallSiteContext*, Visitor&) {
    return m.DeclaringNode->Name().ToString() == u"U" ? context.GetIntTypeMask() : context.GetStringTypeMask();
  };
  // Over both members the result is string alone, as the weak int is left out. Over the first
  // member only, the weak int is all there is and is used. Over no members there is no value at
  // all, which is not the same as an empty mask.
  EXPECT_EQ(*Resolution::MergeType(context, weak, 0, 2, typeOf, visitor), context.GetStringTypeMask());
  EXPECT_EQ(*Resolution::MergeType(context, weak, 0, 1, typeOf, visitor), context.GetIntTypeMask());
  EXPECT_FALSE(Resolution::MergeType(context, weak, 0, 0, typeOf, visitor).has_value());
}

TEST(MemberResolutionTest, AClassWithAHelperStubNarrowsToItsOwnDeclarationsInsideIt) {
  // Builds a project with one ordinary User, the given number of helper stubs and of further
  // ordinary declarations, and returns how many declarations are seen from inside User::f and from
  // outside any routine, in that order.
  auto declarationsSeen = [](size_t stubs, size_t others) {
    Code code;
    // Only this declaration has f, so the routine looked up below belongs to this file whatever
    // else is added.
    code.Add(u"/project/app/User.php", u"class User { function f() {} }");
    // The path is what sets a stub apart here: the class text is as plain as that of the others.
    if (stubs > 0) code.Add(u"/project/_ide_helper_models.php", u"class User { function g() {} }");
    if (stubs > 1) code.Add(u"/project/.phpstorm/_laravel_idea/User.php", u"class User { function h() {} }");
    // The digit is a single character counted up from 0, so the file names stay sensible for up to
    // ten further declarations.
    for (size_t i = 0; i < others; ++i)
      code.Add(u"/project/lib/User" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".php", u"class User {}");
    auto graph = code.Graph();
    Flow::TypeRef::TypeRefContext context;
    ClassRefNode* inside = Resolution::ResolveClassNode(code.Routine(u"User", u"f").get(), *graph, context, QName(u"User"));
    ClassRefNode* outside = Resolution::ResolveClassNode(nullptr, *graph, context, QName(u"User"));
    auto count = [](ClassRefNode* node) {
      const Flow::Analysis::Tables::MergedClass::Parts_t* parts = nullptr;
      // A merged node lists its declarations as parts. A node that is not merged stands for one
      // declaration, and parts is then not read.
      return Flow::Analysis::Tables::MergedClass::IsMerged(node->TableType(), parts) ? parts->size() : size_t{1};
    };
    // Asked again, the same node comes back.
    EXPECT_EQ(Resolution::ResolveClassNode(code.Routine(u"User", u"f").get(), *graph, context, QName(u"User")), inside);
    return std::make_pair(count(inside), count(outside));
  };
  EXPECT_EQ(declarationsSeen(1, 0), std::make_pair(size_t{2}, size_t{2}));  // both accepted: nothing to narrow
  EXPECT_EQ(declarationsSeen(1, 1), std::make_pair(size_t{2}, size_t{3}));  // the third one is dropped
  EXPECT_EQ(declarationsSeen(0, 1), std::make_pair(size_t{1}, size_t{2}));
  // The own declaration and both stubs are all accepted, so the three seen outside remain inside.
  EXPECT_EQ(declarationsSeen(2, 0), std::make_pair(size_t{3}, size_t{3}));
  EXPECT_EQ(declarationsSeen(2, 1), std::make_pair(size_t{4}, size_t{4}));  // four: never narrowed
}

TEST(MemberResolutionTest, HiddenMembersComeBackWhenNothingVisibleExists) {
  Code code;
  code.Add(u"/project/a.php",
           u"class K { private function hidden() {} }\n"
           u"class M { function __call($n, $a) {} public static function __callStatic($n, $a) {} }\n"
           u"class stdClass {} class D extends \\stdClass {}\n"
           u"function g() {}");
  auto graph = code.Graph();
  auto routine = code.Routine(u"", u"g");
  Flow::TypeRef::TypeRefContext context;

  // hidden is private to K and g is a plain function, so it is not visible there. As nothing
  // visible has the name, the private method is returned rather than nothing.
  Resolution::ResultList<TablesNs::ITableFunction> hidden;
  auto result = Resolution::ResolveMethodCall(routine.get(), *graph, context, hidden, ClassMask(context, u"K"), nullptr,
                                              Name(u"hidden"), nullptr);
  EXPECT_EQ(result.Count, 1);
  EXPECT_FALSE(result.MagicMethod.Member);

  // The form of the call selects the magic method: on an object of M it is __call, through the
  // class name it is __callStatic.
  struct Case {
    bool viaClass;
    const char16_t* magic;
  } cases[] = {{false, u"__call"}, {true, u"__callStatic"}};
  Ast::ClassTypeRef target(NoSpan(), QName(u"M"));
  for (const Case& c : cases) {
    Resolution::ResultList<TablesNs::ITableFunction> none;
    // An object call names its class through the mask and has no target; a call through the class
    // has a target and leaves the mask open.
    result = Resolution::ResolveMethodCall(routine.get(), *graph, context, none,
                                           c.viaClass ? TypeRefMask::AnyType() : ClassMask(context, u"M"), c.viaClass ? &target : nullptr,
                                           Name(u"missing"), nullptr);
    // A magic method is not counted as a match. The list stays empty and the method is reported
    // apart, in MagicMethod.
    EXPECT_EQ(result.Count, 0);
    ASSERT_TRUE(result.MagicMethod.Member);
    auto* magic = dynamic_cast<const PHP::Nodes::IHasName*>(result.MagicMethod.Member.get());
    ASSERT_NE(magic, nullptr);
    EXPECT_EQ(std::u16string(magic->Name()), c.magic);
    EXPECT_EQ(result.MagicMethod.DeclaringNode->Name().ToString(), u"M");
    EXPECT_FALSE(result.AllowsDynamicMembers);
  }

  Resolution::ResultList<TablesNs::ITableVar> fields;
  // D declares no property, but it extends stdClass, so an unknown name gives no members together
  // with the permission for dynamic ones.
  result = Resolution::ResolveMember<TablesNs::ITableVar>(routine.get(), *graph, context, fields, ClassMask(context, u"D"), nullptr,
                                                          &Resolution::FieldLookup, Name(u"anything"), Name());
  EXPECT_EQ(result.Count, 0);
  EXPECT_TRUE(result.AllowsDynamicMembers);
}

TEST(MemberResolutionTest, SelfInsideATraitSearchesTheClassesThatUseIt) {
  Code code;
  code.Add(u"/project/a.php",
           u"trait T { function t() {} }\n"
           u"class A { use T; const X = 1; }\n"
           u"class B { use T; const X = 2; }\n"
           u"class C { use T; }");
  auto graph = code.Graph();
  auto routine = code.Routine(u"T", u"t");
  ASSERT_NE(routine, nullptr);
  Flow::TypeRef::TypeRefContext context;
  // In a trait, self means the class that uses it. A and B each supply an X and C has none, so the
  // two users with the constant give the two results.
  Ast::ReservedTypeRef self(NoSpan(), Ast::ReservedTypeRef::ReservedType::Self);
  Resolution::ResultList<TablesNs::ITableConstant> found;
  auto result = Resolution::ResolveMember<TablesNs::ITableConstant>(routine.get(), *graph, context, found, TypeRefMask::AnyType(), &self,
                                                                    &Resolution::ConstantLookup, Name(u"X"), Name());
  ASSERT_EQ(result.Count, 2);
  std::vector<std::u16string> declaring;
  for (const auto& member : found) declaring.push_back(member.DeclaringNode->Name().ToString());
  // The order in which the users of a trait are searched is not part of the expectation, so the
  // names are sorted first.
  std::sort(declaring.begin(), declaring.end());
  EXPECT_EQ(declaring, (std::vector<std::u16string>{u"A", u"B"}));
}

TEST(MemberResolutionTest, FunctionsAreLookedUpByNameThenFallbackInThePrimaryTablesFirst) {
  Code primary, secondary;
  primary.Add(u"/project/a.php", u"function f() {} namespace N; function h() {}");
  secondary.Add(u"/project/b.php", u"namespace N; function g() {} function f() {}");
  // N\f shows the order. With a fallback, the global f of the primary tables wins over the exact
  // N\f of the secondary ones; without it, the secondary N\f is found. N\g exists only in the
  // secondary tables and N\x in neither, which also reports false for the primary.
  struct Case {
    const char16_t* name;
    bool withFallback;
    bool found;
    bool inPrimary;
  } cases[] = {
      {u"N\\h", true, true, true},  {u"N\\f", true, true, true},   {u"N\\f", false, true, false},
      {u"N\\g", true, true, false}, {u"N\\x", true, false, false},
  };
  for (const Case& c : cases) {
    PHP::Syntax::TranslatedQualifiedName name(QName(c.name), NoSpan());
    // The fallback is the last part of the name without its namespaces, so N\f falls back to f, as
    // PHP does for unqualified function calls.
    if (c.withFallback) name.FallbackName = PHP::Syntax::QualifiedName(QName(c.name).Name());
    // Starting from true makes the rows that expect false prove that the look-up sets the flag,
    // even when it finds nothing.
    bool inPrimary = true;
    auto function = Resolution::GetFunction(*primary.project.Tables(), secondary.project.Tables().get(), name, inPrimary);
    EXPECT_EQ(function != nullptr, c.found) << Platform::Utf16ToUtf8(c.name);
    EXPECT_EQ(inPrimary, c.inPrimary) << Platform::Utf16ToUtf8(c.name);
  }
}

}  // namespace
}  // namespace Quillon::Testing
