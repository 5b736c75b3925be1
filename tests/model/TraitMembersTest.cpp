// Members that trait uses bring in, with their adaptation rules, over trait
// uses parsed from stub texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/library/AliasedMethodNode.h"
#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryTypeNode.h"
#include "model/project/TraitHelpers.h"

using namespace Quillon::PHP::Nodes::Library;
using Quillon::PHP::Manual::ContentJsonContext;
using Quillon::PHP::Nodes::INode;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::PhpMemberAttributes;
using Quillon::PHP::Syntax::QualifiedName;

namespace {

// Traits A, B and X each with foo (A's is static); one user class per case.
std::shared_ptr<LibraryNode> Build(const std::vector<std::u16string>& uses) {
  // Next to foo, A also declares other and X declares x. No rule in these tests touches those two
  // names, so their presence in a result shows that the trait itself was walked.
  auto content = ContentJsonContext::ReadContent(R"({"t":[
    {"n":"A","a":256,"m":[{"n":"foo","a":16},{"n":"other"}]},
    {"n":"B","a":256,"m":[{"n":"foo","a":2}]},
    {"n":"X","a":256,"m":[{"n":"x"}]}]})");
  // The position in uses becomes the class name: uses[0] is C0 and uses[4] is C4. The name has a
  // single digit, so a list may hold at most ten entries; an eleventh would be named with the
  // character after '9'.
  for (size_t i = 0; i < uses.size(); ++i) {
    auto type = std::make_shared<Quillon::PHP::Manual::Model::Type>();
    type->Name = u"C" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    // The text is PHP source and may hold several use statements, as in "use B; use X { ... }".
    // That is how the cases below test rules that reach from one statement into another.
    type->TraitUses = uses[i];
    content->Types.push_back(type);
  }
  // The library has to exist before its types, because each type node is given a plain pointer to
  // it. Callers keep the returned shared_ptr for as long as they use the nodes.
  auto library = LibraryNode::Create(u"book", u"en");
  LibraryNode::NodeList types;
  for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
  library->SetTypes(std::move(types));
  return library;
}

// A method reduced to plain values, so that a test can compare name, origin and attributes without
// knowing which kind of node carried them.
struct Seen {
  std::u16string name;
  std::u16string of;  // the trait that declares it
  int attributes;
};

// Lists what the type gets from its traits, in the order GetMethods returns it; the tests below
// index into that order. The type must be one of the library's, since the node is used without a
// null check.
std::vector<Seen> TraitMethods(const LibraryNode& library, std::u16string_view type) {
  auto node = std::dynamic_pointer_cast<const LibraryTypeNode>(library.GetClass(QualifiedName::Parse(type, true)));
  std::vector<Seen> seen;
  for (const auto& method : node->GetMethods(nullptr, LibraryTypeNode::Traits)) {
    // A method changed by an adaptation rule arrives as a wrapper that reports the using class as
    // its owner, so the declaring trait has to be read from its target. Name and attributes are
    // still taken from the wrapper, because they show the effect of the rule.
    auto* aliased = dynamic_cast<const AliasedMethodNode*>(method.get());
    const auto& declared = aliased ? aliased->Target() : method;
    seen.push_back({std::u16string(method->Name()), declared->MemberOf().ToString(), static_cast<int>(method->MemberAttributes())});
  }
  return seen;
}

}  // namespace

TEST(TraitMembers, AdaptationRules) {
  auto library = Build({
      u"use A { foo as protected; }",
      u"use A { foo as bar; }",
      u"use A, B { B::foo insteadof A; A::foo as afoo; }",
      u"use B; use X { A::foo insteadof B; }",
      u"use X { A::foo insteadof B; } use B;",
      u"use A, A; use A;",
  });
  // A rule that gives only a visibility adds no method: A's foo and other stay two. Protected
  // replaces the visibility of foo while its static flag survives, hence the two flags joined
  // below.
  auto visibility = TraitMethods(*library, u"C0");
  ASSERT_EQ(visibility.size(), 2u);
  EXPECT_EQ(visibility[0].name, u"foo");
  EXPECT_EQ(visibility[0].attributes, static_cast<int>(PhpMemberAttributes::Protected) | static_cast<int>(PhpMemberAttributes::Static));

  // A rule that gives a name adds a method instead of replacing one: A's two methods become three,
  // and the alias is listed directly before the original.
  auto renamed = TraitMethods(*library, u"C1");
  ASSERT_EQ(renamed.size(), 3u);
  EXPECT_EQ(renamed[0].name, u"bar");
  EXPECT_EQ(renamed[1].name, u"foo");
  EXPECT_EQ(renamed[2].name, u"other");
  auto c1 = library->GetClass(QualifiedName::Parse(u"C1", true));
  // The lookup ignores case, but the node found answers with the spelling of the rule: asked for
  // BAR, it is called bar.
  auto bar = std::dynamic_pointer_cast<const INode>(c1->GetMethod(Name(u"BAR"), nullptr));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->Name(), u"bar");
  auto foo = std::dynamic_pointer_cast<const INode>(c1->GetMethod(Name(u"foo"), nullptr));
  ASSERT_TRUE(foo);
  EXPECT_EQ(foo->Name(), u"foo");  // still there under its own name

  // A is walked first. Its foo is excluded under its own name but still comes in as afoo, followed
  // by other; then B adds the foo that won. That makes three methods in exactly this order.
  auto precedence = TraitMethods(*library, u"C2");
  ASSERT_EQ(precedence.size(), 3u);
  EXPECT_EQ(precedence[0].name, u"afoo");
  EXPECT_EQ(precedence[0].of, u"A");
  EXPECT_EQ(precedence[1].name, u"other");
  EXPECT_EQ(precedence[2].name, u"foo");
  EXPECT_EQ(precedence[2].of, u"B");
  auto c2 = library->GetClass(QualifiedName::Parse(u"C2", true));
  // The lookup by name has to agree with the list. B as the owner also shows that this foo is the
  // trait's own method, because a wrapper would answer C2.
  auto found = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::IMethodNode>(c2->GetMethod(Name(u"foo"), nullptr));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->MemberOf().ToString(), u"B");

  // The rule names A as the winner although C3 does not use A. Once B's foo is dropped nothing
  // takes its place, and x from X is all that is left.
  auto later = TraitMethods(*library, u"C3");  // a later statement hides B's foo
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].name, u"x");
  EXPECT_EQ(TraitMethods(*library, u"C4").size(), 2u);  // an earlier one does not

  // A stands three times in the text, twice in one statement and once in the next. The size of 2
  // is its foo and other, not six methods.
  EXPECT_EQ(TraitMethods(*library, u"C5").size(), 2u);  // a trait listed twice counts once
}

TEST(TraitMembers, AliasedMethodKeepsTheTargetsAnswers) {
  auto library = Build({u"use B { foo as protected; }"});
  auto c0 = library->GetClass(QualifiedName::Parse(u"C0", true));
  // The cast succeeds only if the method is a wrapper, so this also checks that a rule without a
  // new name goes through AliasedMethodNode.
  auto method = std::dynamic_pointer_cast<const AliasedMethodNode>(c0->GetMethod(Name(u"foo"), nullptr));
  ASSERT_TRUE(method);  // B's private foo made protected
  const int attributes = static_cast<int>(method->MemberAttributes());
  // The mask keeps the two lowest bits, which hold the visibility, so other flags on the method
  // cannot disturb the comparison.
  EXPECT_EQ(attributes & 3, static_cast<int>(PhpMemberAttributes::Protected));
  // The wrapper belongs to the class that uses the trait, and its target to the trait. Code that
  // needs the place of declaration must go through Target, as TraitMethods does.
  EXPECT_EQ(method->MemberOf().ToString(), u"C0");
  EXPECT_EQ(method->ParamsCount(), 0);
  EXPECT_EQ(method->Target()->MemberOf().ToString(), u"B");
  EXPECT_EQ(c0->GetMethod(Name(u"missing"), nullptr), nullptr);
}

#include "model/project/ProjectTablesWithReferences.h"
#include "support/TestProject.h"

namespace {

// A trait declared in six files: the walk takes the first five declarations.
TEST(TraitMembers, ATraitDeclaredManyTimesIsVisitedInAtMostFiveDeclarations) {
  using namespace Quillon::Testing;
  // The project is declared before the files and is therefore destroyed after them; the parses
  // were given a pointer to it.
  TestProject project;
  std::vector<Parsed> files;
  // Parsing alone is not enough: UpdateNode hands the file's declarations to the project, and the
  // tables queried below answer from there.
  auto add = [&](const std::u16string& code, const std::u16string& path) {
    files.push_back(Parse(code, path, &project));
    project.UpdateNode(files.back().node, code, ProjectNs::ContainerUpdateFlags::None);
  };
  // The declarations go to t0.php up to t5.php, and each has a method of its own, m0 to m5. A
  // method found on the class thus stands for one declaration visited.
  for (int i = 0; i < 6; ++i) {
    const std::u16string n(1, static_cast<char16_t>(u'0' + i));
    add(u"<?php trait T { function m" + n + u"() {} }", u"/project/t" + n + u".php");
  }
  add(u"<?php class C { use T; }", u"/project/c.php");
  auto type = project.Analysis().Tables().GetClass(QualifiedName::Parse(u"C", true));
  ASSERT_NE(type, nullptr);
  int found = 0;
  // Counting the hits leaves open which of the six declarations is passed over; only the limit is
  // checked.
  for (int i = 0; i < 6; ++i)
    if (type->GetMethod(Name(u"m" + std::u16string(1, static_cast<char16_t>(u'0' + i))), nullptr)) ++found;
  EXPECT_EQ(found, 5);
}

}  // namespace

#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeRefContext.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace {

// A library trait with a template parameter, used with an argument by one
// class and without by another.
TEST(TraitMembers, ALibraryTraitUseBindsTheTraitsTemplates) {
  // In this raw string the doubled backslashes are JSON escapes, so the trait is named Lib\Tr.
  // Bound carries its template argument in the doc comment before the use statement, and its rule
  // adds fetch beside get; Plain has neither.
  auto content = ContentJsonContext::ReadContent(R"({"t":[
    {"n":"Foo"},
    {"n":"Lib\\Tr","a":256,"ta":["T"],"m":[{"n":"get","t":"T"},{"n":"put","p":[{"n":"x","t":"T"}]}]},
    {"n":"Lib\\Bound","td":"/** @use \\Lib\\Tr<\\Foo> */ use \\Lib\\Tr { get as fetch; }"},
    {"n":"Lib\\Plain","td":"use \\Lib\\Tr;"}]})");
  auto library = LibraryNode::Create(u"book", u"en");
  LibraryNode::NodeList types;
  for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
  library->SetTypes(std::move(types));
  using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
  auto returned = [&](std::u16string_view type, std::u16string_view method) {
    auto found = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::IMethodNode>(
        library->GetClass(QualifiedName::Parse(type, true))->GetMethod(Name(method), nullptr));
    if (!found) return std::string("<none>");
    // A type mask has meaning only together with the context it was made in, so the same ctx is
    // filled by GetReturnType and then used to print.
    TypeRefContext ctx;
    Quillon::PHP::Nodes::AnalysisContext analysis;
    return Quillon::Platform::Utf16ToUtf8(ctx.ToString(found->GetReturnType(ctx, nullptr, analysis), false, false, true));
  };
  // For Bound, T stands for \Foo, and both the original name and the alias must give it. Plain
  // binds nothing, so its get keeps the bare parameter name T.
  EXPECT_EQ(returned(u"Lib\\Bound", u"get"), "Foo");
  EXPECT_EQ(returned(u"Lib\\Bound", u"fetch"), "Foo");
  EXPECT_EQ(returned(u"Lib\\Plain", u"get"), "T");
  auto bound = library->GetClass(QualifiedName::Parse(u"Lib\\Bound", true));
  // Parameters are bound like return types: parameter 0 of put is declared as T and has to be read
  // as Foo in Bound.
  auto put = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::IMethodNode>(bound->GetMethod(Name(u"put"), nullptr));
  ASSERT_TRUE(put);
  TypeRefContext ctx;
  EXPECT_EQ(Quillon::Platform::Utf16ToUtf8(ctx.ToString(put->GetExpectedParamType(ctx, 0, nullptr), false, false, true)), "Foo");
  // An adapted method of the library's own trait is made once.
  EXPECT_EQ(bound->GetMethod(Name(u"fetch"), nullptr).get(), bound->GetMethod(Name(u"FETCH"), nullptr).get());
}

// A library trait's self and parent are the using class's, both in what a
// call returns and in the hint that hover and completion read.
TEST(TraitMembers, ALibraryTraitMethodReadsSelfAndParentInTheUsingClass) {
  // Renamed reaches the trait's methods through rules that keep their names, and Bound uses the
  // trait without rules. Both extend Lib\Base, so self and parent are checked with and without a
  // wrapper around the method.
  auto content = ContentJsonContext::ReadContent(R"({"t":[
    {"n":"Foo"},{"n":"Lib\\Base"},
    {"n":"Lib\\Tr","a":256,"ta":["T"],"m":[{"n":"me","t":"self"},{"n":"up","t":"parent"},{"n":"get","t":"T"},{"n":"put","p":[{"n":"x","t":"self"}]}]},
    {"n":"Lib\\Renamed","b":"Lib\\Base","td":"use \\Lib\\Tr { me as public; up as public; put as public; }"},
    {"n":"Lib\\Bound","b":"Lib\\Base","td":"/** @use \\Lib\\Tr<\\Foo> */ use \\Lib\\Tr;"}]})");
  auto library = LibraryNode::Create(u"book", u"en");
  LibraryNode::NodeList types;
  for (const auto& type : content->Types) types.push_back(std::make_unique<LibraryTypeNode>(*type, library.get()));
  library->SetTypes(std::move(types));
  using Quillon::PHP::ControlFlow::TypeRef::TypeRefContext;
  using Quillon::Platform::Utf16ToUtf8;
  // Gives null when the type lacks the method. The loop below asserts the result for that reason
  // before it uses it.
  auto method = [&](std::u16string_view type, std::u16string_view name) {
    return std::dynamic_pointer_cast<const Quillon::PHP::Nodes::IMethodNode>(
        library->GetClass(QualifiedName::Parse(type, true))->GetMethod(Name(name), nullptr));
  };
  // The two expected texts differ in the last row alone: the return type of get is Foo once the
  // template is bound, while its hint still says T.
  struct Case {
    const char16_t* type;
    const char16_t* method;
    const char* returned;
    // What the hint alone says, without a call that binds the trait's templates.
    const char* hinted;
  } cases[] = {
      {u"Lib\\Renamed", u"me", "Lib\\Renamed", "Lib\\Renamed"}, {u"Lib\\Renamed", u"up", "Lib\\Base", "Lib\\Base"},
      {u"Lib\\Bound", u"me", "Lib\\Bound", "Lib\\Bound"},       {u"Lib\\Bound", u"up", "Lib\\Base", "Lib\\Base"},
      {u"Lib\\Bound", u"get", "Foo", "T"},
  };
  for (const Case& c : cases) {
    auto found = method(c.type, c.method);
    ASSERT_TRUE(found) << Utf16ToUtf8(c.method);
    TypeRefContext ctx;
    Quillon::PHP::Nodes::AnalysisContext analysis;
    EXPECT_EQ(Utf16ToUtf8(ctx.ToString(found->GetReturnType(ctx, nullptr, analysis), false, false, true)), c.returned)
        << Utf16ToUtf8(std::u16string(c.type) + u"::" + c.method);
    // The hint is read in a context of the using class.
    const auto hint = found->GetReturnType(Quillon::PHP::Nodes::TypeSources::DeclaredHint | Quillon::PHP::Nodes::TypeSources::PhpDoc);
    ASSERT_NE(hint.Owner, nullptr);
    // A second, empty context keeps whatever the first query put into ctx out of the text printed
    // for the hint.
    TypeRefContext fromHint;
    EXPECT_EQ(Utf16ToUtf8(fromHint.ToString(Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeHelpers::GetTypeMask(hint, fromHint, nullptr, nullptr),
                                            false, false, true)),
              c.hinted);
  }
  TypeRefContext ctx;
  // self in a parameter follows the same rule: x of put is read as Lib\Renamed, the using class,
  // and not as the trait Lib\Tr.
  EXPECT_EQ(Utf16ToUtf8(ctx.ToString(method(u"Lib\\Renamed", u"put")->GetExpectedParamType(ctx, 0, nullptr), false, false, true)),
            "Lib\\Renamed");
}

TEST(TraitMembers, TraitMemberTypeContextNeedsAllThree) {
  auto library = Build({u"use A { foo as bar; }"});
  auto user = std::dynamic_pointer_cast<const LibraryTypeNode>(library->GetClass(QualifiedName::Parse(u"C0", true)));
  auto trait = std::dynamic_pointer_cast<const LibraryTypeNode>(library->GetClass(QualifiedName::Parse(u"A", true)));
  auto foo = std::dynamic_pointer_cast<const Quillon::PHP::Nodes::IMethodNode>(trait->GetMethod(Name(u"foo"), nullptr));
  ASSERT_TRUE(user && trait && foo);
  using Context = AliasedMethodNode::TraitMemberTypeContext;
  // Runs the callable and turns an ArgumentNullException into the name of the parameter it
  // reports. An exception of another type is not caught and fails the test.
  auto nameOfError = [](auto make) -> std::string {
    try {
      make();
    } catch (const Quillon::Platform::ArgumentNullException& e) {
      return e.ParamName();
    }
    return "<none>";
  };
  // Each of the first three calls leaves out a different argument, so the reported name tells
  // which check fired. The fourth passes all of them and shows that the constructor accepts a
  // complete set.
  EXPECT_EQ(nameOfError([&] { Context(nullptr, trait.get(), foo.get()); }), "containingType");
  EXPECT_EQ(nameOfError([&] { Context(user.get(), nullptr, foo.get()); }), "traitTypeNode");
  EXPECT_EQ(nameOfError([&] { Context(user.get(), trait.get(), nullptr); }), "trait_methodNode");
  EXPECT_EQ(nameOfError([&] { Context(user.get(), trait.get(), foo.get()); }), "<none>");
}

}  // namespace

TEST(TraitMembers, IsMethodAliasedNamesTheRenamingRule) {
  using Quillon::PHP::Nodes::Helpers::TraitHelpers;
  auto library = Build({
      u"use A { foo as bar; }",
      u"use A { foo as protected; }",
      u"use A { A::foo as FOO; }",
      u"use A, B { B::foo as bfoo; }",
      u"use X; use A { foo as protected bar; }",
  });
  // effective is the expected output name for both outcomes: the new name when a rule renames the
  // method, otherwise the name to go on using.
  struct Case {
    const char16_t* type;
    const char16_t* trait;
    const char16_t* method;
    bool aliased;
    std::u16string effective;
  } cases[] = {
      {u"C0", u"A", u"foo", true, u"bar"},
      {u"C0", u"A", u"FOO", true, u"bar"},     // method names ignore case
      {u"C0", u"A", u"other", false, u"other"},
      {u"C1", u"A", u"foo", false, u"foo"},    // visibility only
      {u"C2", u"A", u"foo", false, u"FOO"},    // renamed to itself in another case
      {u"C3", u"A", u"foo", false, u"foo"},    // the rule names B
      {u"C3", u"B", u"foo", true, u"bfoo"},
      {u"C4", u"A", u"foo", true, u"bar"},     // a later statement's rule
      {u"C0", u"A", u"", false, u""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The rows share the assertions below, so the index is what tells a reader which row failed.
    SCOPED_TRACE("case " + std::to_string(i));
    auto type = std::dynamic_pointer_cast<const LibraryTypeNode>(library->GetClass(QualifiedName::Parse(c.type, true)));
    ASSERT_NE(type, nullptr);
    // A new Name for each row, so that a call which leaves the output unset cannot pass on the
    // value of the row before.
    Name effective;
    EXPECT_EQ(TraitHelpers::IsMethodAliased(type.get(), QualifiedName::Parse(c.trait, true), Name(c.method), effective), c.aliased);
    // Compared as plain strings, so that case counts: C2 must give FOO as written in its rule,
    // although the call reports no alias.
    EXPECT_EQ(std::u16string(effective.Value()), c.effective);
  }
  Name effective;
  // Without a type there are no rules to look through; the answer is false, and the output still
  // receives the name that was asked for.
  EXPECT_FALSE(TraitHelpers::IsMethodAliased(nullptr, QualifiedName::Parse(u"A", true), Name(u"foo"), effective));
  EXPECT_EQ(std::u16string(effective.Value()), u"foo");
}
