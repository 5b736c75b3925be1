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
  explicit Elements(SA::GlobalCode* root) { VisitElement(root); }
  void VisitElement(SA::LangElement* element) override {
    if (element) all.push_back(element);
    TreeVisitor::VisitElement(element);
  }
  template <class T>
  std::vector<T*> Of() const {
    std::vector<T*> result;
    for (auto* e : all)
      if (auto* typed = dynamic_cast<T*>(e)) result.push_back(typed);
    return result;
  }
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
  project.UpdateNode(classes.node, u"", ContainerUpdateFlags::None);
  project.UpdateNode(tools.node, u"", ContainerUpdateFlags::None);
  Elements first(classes.unit->Ast()), second(tools.unit->Ast());

  std::shared_ptr<const TablesNs::ITableFunction> routine;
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
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, arrays[2], routine));
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, first.String(u"::bar"), routine));
  EXPECT_FALSE(ProjectExtension::TryResolveCallable(&project, first.String(u"bar::"), routine));
  EXPECT_EQ(routine, nullptr);
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, first.String(u"helper"), routine));
  EXPECT_EQ(routine, project.GetFunction(QName(u"helper")));
  EXPECT_TRUE(ProjectExtension::TryResolveCallable(&project, second.String(u"\\tools"), routine));
  EXPECT_EQ(routine, project.GetFunction(QName(u"App\\tools")));
  EXPECT_THROW(ProjectExtension::TryResolveCallable(nullptr, nullptr, routine), Platform::ArgumentException);
}

TEST(ProjectQueriesTest, LanguageLevelsFollowThePhpVersion) {
  struct Case {
    int32_t major, minor, flags;
    bool known;
  } cases[] = {{5, 4, 0x10, true},    {5, 6, 0x70, true},    {7, 0, 0xf0, true},    {7, 4, 0xff0, true},
               {8, 0, 0x1ff0, true},  {8, 4, 0x1fff0, true}, {8, 5, 0x3fff0, true}, {9, 0, 0x1fff0, false}};
  for (const Case& c : cases) {
    int32_t flags = 0;
    EXPECT_EQ(ProjectExtension::TryGetLanguageFeaturesForPhpVersion(c.major, c.minor, flags), c.known) << c.major << "." << c.minor;
    EXPECT_EQ(flags, c.flags) << c.major << "." << c.minor;
  }
  using Id = PHP::Nodes::Environments::PhpEnvironmentId;
  const Id old{u"", std::nullopt, {5, 6}, nullptr, 1}, current{u"", std::nullopt, {8, 1}, nullptr, 1},
      other{u"", std::u16string(u"hhvm"), {8, 1}, nullptr, 1};
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&old), 0x71);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&current), 0x3ff0);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&current, true), 0x3ff1);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(&other), 0x1fff1);
  EXPECT_EQ(ProjectExtension::GetLanguageFeaturesForEnvironment(nullptr), 0x1fff0);
}

TEST(AstExtensionTest, SpansNamesAndLiterals) {
  const Text::Span spans[] = {Text::Span(5, 3), Text::Span(2, 1), Text::Span::Invalid()};
  EXPECT_EQ(AstExtension::Combine(spans), Text::Span(2, 6));
  EXPECT_EQ(AstExtension::Combine(std::span<const Text::Span>(spans + 2, 1)), Text::Span::Invalid());
  EXPECT_EQ(AstExtension::Combine({}), Text::Span::Invalid());

  EXPECT_EQ(AstExtension::StringLength(QName(u"\\A\\B\\C"), AstExtension::AllParts), 6);
  EXPECT_EQ(AstExtension::StringLength(PHP::Syntax::QualifiedName::Parse(u"A\\B\\C", false), AstExtension::AllParts), 5);
  EXPECT_EQ(AstExtension::StringLength(QName(u"\\A\\B\\C"), AstExtension::NamePart), 1);
  char16_t buffer[8];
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
  EXPECT_TRUE(AstExtension::TryGetORMRepositoryClass(*types[0], repository));
  EXPECT_EQ(repository, QName(u"UserRepository"));
  EXPECT_FALSE(AstExtension::TryGetORMRepositoryClass(*types[1], repository));
  const auto& members = types[0]->Members();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_TRUE(AstExtension::TryResolve_ORM(*members[0], collection, single));
  EXPECT_EQ(collection, QName(u"Comment"));
  EXPECT_FALSE(AstExtension::TryResolve_ORM(*members[1], collection, single));
  // An argument named in another letter case is not the argument.
  EXPECT_FALSE(AstExtension::TryResolve_ORM(*members[2], collection, single));
  EXPECT_TRUE(AstExtension::TryResolve_ORM(*members[3], collection, single));
  EXPECT_TRUE(single.Name().IsEmpty());
}

}  // namespace
}  // namespace Quillon::Testing
