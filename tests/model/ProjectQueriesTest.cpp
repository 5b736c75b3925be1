// Project queries (callables, language levels) and the small syntax-tree
// operations shared by validation and refactoring.
#include <gtest/gtest.h>

#include "model/project/AstExtension.h"
#include "model/project/ProjectExtension.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "text/TextUtils.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TreeVisitor.h"
#include "syntax/Variables.h"

namespace Quillon::Testing {
namespace {

namespace Text = PHP::Text;

namespace SA = PHP::Syntax::Ast;
using PHP::Nodes::AstExtension;
using PHP::Nodes::Helpers::ProjectExtension;
using ProjectNs::ContainerUpdateFlags;

// Every element of a tree in visiting order.
class Elements final : public PHP::Syntax::TreeVisitor {
 public:
  // The walk may start here because the list is already constructed when the body runs, and a
  // virtual call from this constructor reaches the override below.
  explicit Elements(SA::GlobalCode* root) { VisitElement(root); }
  // An element is recorded before its children are visited. The tests pick elements by index and
  // rely on that order.
  void VisitElement(SA::LangElement* element) override {
    if (element) all.push_back(element);
    TreeVisitor::VisitElement(element);
  }
  // Keeps the visiting order. The pointers belong to the parsed tree, so the Parsed object must
  // outlive their use.
  template <class T>
  std::vector<T*> Of() const {
    std::vector<T*> result;
    for (auto* e : all)
      if (auto* typed = dynamic_cast<T*>(e)) result.push_back(typed);
    return result;
  }
  // Answers the first literal with this text, or null when there is none; a misspelt text
  // therefore hands null to the call under test.
  const SA::StringLiteral* String(std::u16string_view text) const {
    for (auto* literal : Of<SA::StringLiteral>())
      if (literal->ToString() == text) return literal;
    return nullptr;
  }
  std::vector<SA::LangElement*> all;
};

TEST(ProjectQueriesTest, CallableValuesResolveThroughTheClassGraph) {
  TestProject project;
  Parsed classes = Parse(u"<?php class Foo { function bar() {} } function helper() {}\n"
                         u"$a = 'Foo::bar'; $b = ['Foo', 'bar']; $c = [Foo::class, 'bar']; $d = '::bar'; $e = 'bar::';\n"
                         u"call_user_func('helper'); $f = ['', 'bar'];",
                         u"/p/a.php", &project);
  Parsed tools = Parse(u"<?php namespace App; function tools() {} $g = __NAMESPACE__ . '\\tools';", u"/p/b.php", &project);
  // The lookups below go through the project, so both files have to be put into it first.
  project.UpdateNode(classes.node, u"", ContainerUpdateFlags::None);
  project.UpdateNode(tools.node, u"", ContainerUpdateFlags::None);
  Elements first(classes.unit->Ast()), second(tools.unit->Ast());

  std::shared_ptr<const TablesNs::ITableFunction> routine;
  // This method is kept as the yardstick: the array forms below must lead to the very same object,
  // not just to one of the same name.
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, first.String(u"Foo::bar"), routine));
  auto method = routine;
  ASSERT_NE(method, nullptr);
  auto arrays = first.Of<SA::ArrayEx>();
  ASSERT_EQ(arrays.size(), 3u);
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, arrays[0], routine));
  EXPECT_EQ(routine, method);
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, arrays[1], routine));
  EXPECT_EQ(routine, method);
  // The method name inside an array resolves the array.
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, arrays[1]->Items()[1].Value, routine));
  // A callable with one half missing resolves to nothing: an empty class name in the array, or
  // nothing on one side of the double colon.
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, arrays[2], routine));
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, first.String(u"::bar"), routine));
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, first.String(u"bar::"), routine));
  // The routine still held the method from the calls before, so this shows that a failed call
  // clears it.
  EXPECT_EQ(routine, nullptr);
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, first.String(u"helper"), routine));
  EXPECT_EQ(routine, project.GetFunction(QName(u"helper")));
  // The literal alone reads \tools. Its namespace comes from the __NAMESPACE__ it is joined to, so
  // the resolver has to look at the expression around the literal to arrive at App\tools.
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, second.String(u"\\tools"), routine));
  EXPECT_EQ(routine, project.GetFunction(QName(u"App\\tools")));
  EXPECT_THROW(ProjectExtension::TryResolveCallable(nullptr, nullptr, routine), Platform::ArgumentException);
}

// A callable held in a variable: the object's class comes from the analysis
// of the routine the variable is in. [$object, 'method'] is that method, the
// variable itself its __invoke; a class without the method, or a variable
// of no class, resolves to nothing.
TEST(ProjectQueriesTest, CallablesInVariablesResolveThroughTheTypesTheAnalysisGivesThem) {
  TestProject project;
  Parsed file = Parse(u"<?php class Foo { function bar() {} function __invoke() {} } class Plain { function bar() {} }\n"
                      u"function run(Plain $p, $any) { $o = new Foo; $a = [$o, 'bar']; $o(); $b = [$p, 'bar']; $p();"
                      u" $c = [$any, 'bar']; $d = [$p, 'nothing']; }",
                      u"/p/a.php", &project);
  project.UpdateNode(file.node, u"", ContainerUpdateFlags::None);
  Elements all(file.unit->Ast());
  // The last use matters for $o: its first use is the assignment, the last one the call $o().
  auto last = [&](std::u16string_view name) {
    const SA::DirectVarUse* found = nullptr;
    for (auto* variable : all.Of<SA::DirectVarUse>())
      if (variable->VarName().Value() == name) found = variable;
    return found;
  };
  auto foo = project.GetClass(QName(u"Foo"));
  auto plain = project.GetClass(QName(u"Plain"));
  ASSERT_NE(foo, nullptr);
  ASSERT_NE(plain, nullptr);
  auto arrays = all.Of<SA::ArrayEx>();
  ASSERT_EQ(arrays.size(), 4u);
  std::shared_ptr<const TablesNs::ITableFunction> routine;
  // The type of $o comes from the assignment of new Foo, that of $p in arrays[1] from the
  // parameter's declared type.
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, arrays[0], routine));
  EXPECT_EQ(routine, foo->GetMethod(PHP::Syntax::Name(u"bar"), nullptr));
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, last(u"o"), routine));
  EXPECT_EQ(routine, foo->GetMethod(PHP::Syntax::Name(u"__invoke"), nullptr));
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, arrays[1], routine));
  EXPECT_EQ(routine, plain->GetMethod(PHP::Syntax::Name(u"bar"), nullptr));
  // Plain has no __invoke, so the variable is no callable, and the method found just before must
  // be cleared from the result.
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, last(u"p"), routine));
  EXPECT_EQ(routine, nullptr);
  // These two fail for different reasons: $any has no known class, while the class of $p is known
  // but has no method of that name.
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, arrays[2], routine));
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, arrays[3], routine));
}

TEST(ProjectQueriesTest, LanguageLevelsFollowThePhpVersion) {
  struct Case {
    int32_t major, minor, flags;
    bool known;
  } cases[] = {{5, 4, 0x10, true},    {5, 6, 0x70, true},    {7, 0, 0xf0, true},    {7, 4, 0xff0, true},
               {8, 0, 0x1ff0, true},  {8, 4, 0x1fff0, true}, {8, 5, 0x3fff0, true}, {9, 0, 0x1fff0, false}};
  // The flags add up: 5.6 gives 0x70, which contains the 0x10 of 5.4. An unknown version returns
  // false but still fills in flags that can be used; 9.0 gets 0x1fff0, the same as 8.4 and less
  // than 8.5.
  for (const Case& c : cases) {
    int32_t flags = 0;
    EXPECT_EQ(ProjectExtension::TryGetLanguageFeaturesForPhpVersion(c.major, c.minor, flags), c.known) << c.major << "." << c.minor;
    EXPECT_EQ(flags, c.flags) << c.major << "." << c.minor;
  }
  using Id = PHP::Nodes::Environments::PhpEnvironmentId;
  const Id old{u"", std::nullopt, {5, 6}, nullptr, 1}, current{u"", std::nullopt, {8, 1}, nullptr, 1},
      other{u"", std::u16string(u"hhvm"), {8, 1}, nullptr, 1};
  // Version 5.6 gives 0x70 in the table above and 0x71 here, with the lowest bit added. For 8.1
  // that bit appears only when the second argument asks for it.
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&old), 0x71);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&current), 0x3ff0);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&current, true), 0x3ff1);
  // Another runtime is not judged by its version: 8.1 under hhvm does not give the 0x3ff0 of PHP
  // 8.1. Without an environment the same high bits come back, but the lowest bit is clear.
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&other), 0x1fff1);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(nullptr), 0x1fff0);
}

TEST(ProjectQueriesTest, AProjectsRootDirectoryIsEnumeratedOnceAndAnEmptyOneIsSkipped) {
  TestProject project;
  PHP::Nodes::Helpers::ProjectRootDirsEnumerator roots(&project);
  ASSERT_TRUE(roots.MoveNext());
  EXPECT_EQ(roots.Current(), std::optional<std::u16string>(u"/p"));
  EXPECT_FALSE(roots.MoveNext());
  // Past the end there is no current directory, not the last one again.
  EXPECT_EQ(roots.Current(), std::nullopt);

  class NoDirectory final : public ProjectNs::Containers::ProjectContainer {
    std::u16string ProjectName() const override { return u"none"; }
    std::u16string ProjectDir() const override { return u""; }
  } empty;
  EXPECT_FALSE(PHP::Nodes::Helpers::ProjectRootDirsEnumerator(&empty).MoveNext());
  // With false as second argument an empty directory is enumerated like any other, as an empty
  // text and not as a missing value.
  PHP::Nodes::Helpers::ProjectRootDirsEnumerator kept(&empty, false);
  EXPECT_TRUE(kept.MoveNext());
  EXPECT_EQ(kept.Current(), std::optional<std::u16string>(u""));
}

TEST(AstExtensionTest, SpansNamesAndLiterals) {
  const Text::Span spans[] = {Text::Span(5, 3), Text::Span(2, 1), Text::Span::Invalid()};
  // The result runs from the smallest start to the largest end: 5 to 8 and 2 to 3 give 2 to 8, a
  // length of 6. Invalid spans are skipped, and if no valid one is left the result is invalid.
  EXPECT_EQ(AstExtension::Combine(spans), Text::Span(2, 6));
  EXPECT_EQ(AstExtension::Combine(std::span<const Text::Span>(spans + 2, 1)), Text::Span::Invalid());
  EXPECT_EQ(AstExtension::Combine({}), Text::Span::Invalid());

  // A fully qualified name counts its leading backslash, hence 6 against 5 for the same parts
  // without it.
  EXPECT_EQ(AstExtension::StringLength(QName(u"\\A\\B\\C"), AstExtension::AllParts), 6);
  EXPECT_EQ(AstExtension::StringLength(PHP::Syntax::QualifiedName::Parse(u"A\\B\\C", false), AstExtension::AllParts), 5);
  EXPECT_EQ(AstExtension::StringLength(QName(u"\\A\\B\\C"), AstExtension::NamePart), 1);
  char16_t buffer[8];
  // The returned span covers just the characters written, 6 of the 8 here. A buffer that is too
  // short throws instead of cutting the name.
  auto written = AstExtension::WriteTo(QName(u"\\A\\B\\C"), buffer, AstExtension::AllParts);
  EXPECT_EQ(std::u16string(written.begin(), written.end()), u"\\A\\B\\C");
  EXPECT_THROW(AstExtension::WriteTo(QName(u"\\A\\B\\C"), std::span<char16_t>(buffer, 3), AstExtension::AllParts),
               Platform::ArgumentOutOfRangeException);
  EXPECT_TRUE(AstExtension::IsClass(u"CLASS"));

  Parsed file = Parse(u"<?php $a = 1.5; $b = null; $c = 'x'; $d = [1]; $e = 2; $f = true;\n"
                      u"class K { public static function foo() {} public function &bar() {} }",
                      u"/p/k.php");
  Elements elements(file.unit->Ast());
  using Primitive = SA::PrimitiveTypeRef::PrimitiveType;
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(elements.Of<SA::DoubleLiteral>()[0]), int32_t(Primitive::Float));
  auto constants = elements.Of<SA::GlobalConstUse>();
  ASSERT_EQ(constants.size(), 2u);
  // The constants come in source order, null before true. The literal null is reported as Object,
  // while an array and a missing expression have no primitive type and give -1.
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(constants[0]), int32_t(Primitive::Object));
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(constants[1]), int32_t(Primitive::Bool));
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(elements.Of<SA::StringLiteral>()[0]), int32_t(Primitive::String));
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(elements.Of<SA::LongIntLiteral>()[0]), int32_t(Primitive::Int));
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(elements.Of<SA::ArrayEx>()[0]), -1);
  EXPECT_EQ(AstExtension::GetLiteralPrimitiveType(nullptr), -1);
  auto methods = elements.Of<SA::MethodDecl>();
  ASSERT_EQ(methods.size(), 2u);
  // "public static function" and "public function &".
  EXPECT_EQ(AstExtension::ModifiersSpan(*methods[0]).Length, 22);
  // 15 is the length of "public function", so the & of a method returning by reference lies
  // outside the span.
  EXPECT_EQ(AstExtension::ModifiersSpan(*methods[1]).Length, 15);
}

TEST(AstExtensionTest, DoctrineMappingAttributes) {
  Parsed file = Parse(u"<?php use Doctrine\\ORM\\Mapping as ORM;\n"
                      u"#[ORM\\Entity(repositoryClass: UserRepository::class)]\n"
                      u"class User {\n"
                      u"#[ORM\\OneToMany(targetEntity: Comment::class, mappedBy: 'post')] public $comments;\n"
                      u"#[ORM\\ManyToOne(inversedBy: 'comments')] public $post;\n"
                      u"#[ORM\\ManyToOne(TargetEntity: Comment::class)] public $other;\n"
                      u"#[ORM\\ManyToOne(targetEntity: $x)] public $odd;\n"
                      u"}\n"
                      u"#[ORM\\Entity] class Plain {}",
                      u"/p/e.php");
  Elements elements(file.unit->Ast());
  auto types = elements.Of<SA::TypeDecl>();
  ASSERT_EQ(types.size(), 2u);
  QualifiedName repository, collection, single;
  // The class is read from the repositoryClass argument. Plain carries the same attribute without
  // that argument and gives false.
  EXPECT_TRUE(AstExtension::TryGetORMRepositoryClass(*types[0], repository));
  EXPECT_EQ(repository, QName(u"UserRepository"));
  EXPECT_FALSE(AstExtension::TryGetORMRepositoryClass(*types[1], repository));
  const auto& members = types[0]->Members();
  ASSERT_EQ(members.size(), 4u);
  // OneToMany fills the collection and leaves the single entity to the other kind of mapping. The
  // second member names no targetEntity, and inversedBy is no substitute.
  EXPECT_TRUE(AstExtension::TryResolve_ORM(*members[0], collection, single));
  EXPECT_EQ(collection, QName(u"Comment"));
  EXPECT_FALSE(AstExtension::TryResolve_ORM(*members[1], collection, single));
  // An argument named in another letter case is not the argument.
  EXPECT_FALSE(AstExtension::TryResolve_ORM(*members[2], collection, single));
  // The argument is there, so the call succeeds, but $x names no class and the name stays empty.
  // Success alone does not promise a usable class name.
  EXPECT_TRUE(AstExtension::TryResolve_ORM(*members[3], collection, single));
  EXPECT_TRUE(single.Name().IsEmpty());
}

}  // namespace
}  // namespace Quillon::Testing
