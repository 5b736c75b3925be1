// Type contexts of syntax elements: self, parent and template parameters from the
// class declaration and the doc comments around an element; imported aliases.
#include <gtest/gtest.h>

#include "analysis/flow/ExpressionValue.h"
#include "analysis/types/ITypeInheritanceGraph.h"
#include "analysis/types/LambdaTypeRef.h"
#include "analysis/types/TemplateTypeHelpers.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "analysis/types/TypeRefMaskParser.h"
#include "parser/SyntaxErrors.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Utf.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/Declarations.h"
#include "syntax/ParsedFileUnit.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Statements.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace {

using namespace Quillon::PHP::ControlFlow::TypeRef;
using Helpers::TypeRefMaskParser;
using Quillon::Platform::Utf16ToUtf8;
namespace Syntax = Quillon::PHP::Syntax;
namespace Ast = Quillon::PHP::Syntax::Ast;
namespace Model = Quillon::PHP::Nodes;

// PHP snippets are parsed into a tree, visitors collect the nodes of interest, and the tests ask
// those nodes for type masks and compare the printed result. A mask is read back through the
// TypeRefContext that made it, so the query and Print are given the same one. Parsed keeps the
// text, unit and factory together, because the collected node pointers are raw and must not
// outlive them. Further down, small implementations of the class table, type context and call site
// interfaces give fixed answers, so that alias loops, static and bound templates can be tried
// without a whole project.
struct Parsed {
  std::u16string Text, Path = u"t.php";
  std::shared_ptr<Syntax::AstSourceUnit> Unit;
  Quillon::PHP::Errors::EmptyErrorSink<Quillon::PHP::Text::Span> Sink;
  std::unique_ptr<Ast::PhpNodesFactory> Factory;
  std::vector<Ast::TypeDecl*> Types;
  std::vector<Ast::MethodDecl*> Methods;
};

// Returned by pointer because the unit is given the addresses of Text, Path and Sink; handing over
// the unique_ptr leaves the object itself where it is.
std::unique_ptr<Parsed> Parse(std::u16string code) {
  auto p = std::make_unique<Parsed>();
  // The text must be in its final place before the unit is made, since the unit gets the address
  // of p->Text.
  p->Text = std::move(code);
  p->Unit = std::make_shared<Syntax::AstSourceUnit>(&p->Text, &p->Path, Syntax::LanguageFeatures::Php84Set);
  p->Factory = std::make_unique<Ast::PhpNodesFactory>(p->Unit, &p->Sink, &Quillon::PHP::DocComments::DocBlockFactory::Instance());
  int32_t recovery = 0;
  // Neither the sink nor recovery is looked at afterwards, so a snippet that parses wrongly shows
  // up as a wrong node count or type in the test that uses it.
  p->Unit->Parse(p->Factory.get(), &p->Sink, recovery);
  // Records types and methods in the order the visitor meets them. Each override also calls the
  // base visitor; without that the walk would stop at the class and its methods would not be
  // reached.
  struct Collect : Syntax::TreeVisitor {
    Parsed* P;
    void VisitTypeDecl(Ast::TypeDecl& x) override {
      P->Types.push_back(&x);
      TreeVisitor::VisitTypeDecl(x);
    }
    void VisitMethodDecl(Ast::MethodDecl& x) override {
      P->Methods.push_back(&x);
      TreeVisitor::VisitMethodDecl(x);
    }
  } collect;
  collect.P = p.get();
  p->Unit->Ast()->VisitMe(collect);
  return p;
}

// Types a closure with nothing known around it: the second argument is null and the mask is
// AnyType, so what the result says about parameters comes from the closure's own hints and doc
// comment.
std::shared_ptr<const LambdaTypeRef> LambdaTypeRefFor(TypeRefContext& c, const Ast::LambdaFunctionExpr& closure) {
  return LambdaTypeRef::FromLambdaExpression(c, nullptr, TypeRefMask::AnyType(), closure);
}

// One set of flags for all tests, so that expected strings are comparable. The text depends on c
// as well as on the mask: the same parent query prints App\Base<int> from one context and App\Base
// from another.
std::string Print(const TypeRefContext& c, TypeRefMask mask) { return Utf16ToUtf8(c.ToString(mask, false, false, true, 0, nullptr, 2, 3)); }

TEST(TypeContextTest, SelfAndParentComeFromTheDeclaration) {
  auto p = Parse(u"<?php namespace App; /** @extends Base<int> */ class Foo extends Base { function f() {} }\n"
                 u"class Bar extends Base {}\ntrait T { function g() {} }\n/** @extends parent */ class Odd extends Base {}\n");
  ASSERT_EQ(p->Types.size(), 4u);
  TypeRefContext c;
  // Types holds Foo, Bar, T and Odd in that order; Methods[0] is Foo::f and Methods[1] is T::g.
  // Two contexts start at a method and two at the type itself, so both ways of finding the
  // enclosing declaration are used.
  const TypeContextExtensions::TypeContext foo(p->Methods[0]), bar(p->Types[1]), trait(p->Methods[1]), odd(p->Types[3]);
  EXPECT_EQ(Print(c, foo.GetSelfTypeRef(c)), "App\\Foo");
  // Must run before the parent query for bar: it brings Base<int> into c, and that entry is what
  // the later lookup meets.
  EXPECT_EQ(Print(c, foo.GetParentTypeRef(c)), "App\\Base<int>");
  // A plain class finds the generic entry of its name; in a table of its own it is plain.
  EXPECT_EQ(Print(c, bar.GetParentTypeRef(c)), "App\\Base<int>");
  TypeRefContext d;
  EXPECT_EQ(Print(d, bar.GetParentTypeRef(d)), "App\\Base");
  // Inside a trait, self and parent mean those of the class that uses it, which the declaration
  // cannot tell, so the answer is unknown rather than App\T.
  EXPECT_EQ(trait.GetSelfTypeRef(c), TypeRefMask::AnyType());
  EXPECT_EQ(trait.GetParentTypeRef(c), TypeRefMask::AnyType());
  // An @extends that names parent would ask the same question again: unknown instead.
  EXPECT_EQ(odd.GetParentTypeRef(c), TypeRefMask::AnyType());
  EXPECT_THROW(TypeContextExtensions::TypeContext(nullptr), Quillon::Platform::ArgumentNullException);
  // self and static in PHPDoc resolve through the type context.
  EXPECT_EQ(Print(c, TypeRefMaskParser::GetTypeMask(c, u"self|static", nullptr, &foo)), "App\\Foo");
  // At run time static may be a class derived from Foo. The printed name does not show this, so
  // the flag is checked on its own.
  EXPECT_TRUE(TypeRefMaskParser::GetTypeMask(c, u"static", nullptr, &foo).IncludesSubclasses());
}

TEST(TypeContextTest, TemplatesAndAliasesAreVisibleFromInside) {
  auto p = Parse(u"<?php\n/**\n * @template T of Countable\n * @phpstan-type Id = int|string\n */\nclass Box {\n"
                 u"  /** @template U */\n  function map() {}\n}\n");
  ASSERT_EQ(p->Methods.size(), 1u);
  TypeRefContext c;
  const TypeContextExtensions::TypeContext inside(p->Methods[0]);
  // T is declared on the class but looked up from a method, so the search has to go outwards
  // through the enclosing declarations.
  const TypeRefMask t = TypeRefMaskParser::GetTypeMask(c, u"T", nullptr, &inside);
  EXPECT_EQ(Print(c, t), "T");
  // The mask keeps the parameter itself; its bound is fetched as a separate step.
  EXPECT_EQ(Print(c, c.TypeArgumentsConstraints(t, false)), "Countable");
  // T gives way to its bound and the other members of the union stay: T|int becomes Countable|int.
  EXPECT_EQ(Print(c, c.ReplaceTypeArgumentsConstraints(t | c.GetIntTypeMask(), false)), "Countable|int");
  // The alias is replaced by its definition before the brackets apply, so Id[] becomes an array of
  // int|string and not an array of a class named Id.
  EXPECT_EQ(Print(c, TypeRefMaskParser::GetTypeMask(c, u"Id[]", nullptr, &inside)), "array<int|string>");
  EXPECT_EQ(Print(c, TypeRefMaskParser::GetTypeMask(c, u"U", nullptr, &inside)), "U");
  // Names are matched exactly; an unknown name stays a class.
  EXPECT_EQ(Print(c, TypeRefMaskParser::GetTypeMask(c, u"t", nullptr, &inside)), "t");

  // Both are filled in by the lookups below; owner is the element whose doc comment declares the
  // template.
  const Quillon::PHP::DocComments::TypeAliasTag* tag = nullptr;
  const Ast::LangElement* owner = nullptr;
  // The lookup takes a Syntax::Name, which compares ignoring case, so u finds U. This differs from
  // the parser above, which left t as a class name.
  ASSERT_TRUE(Helpers::TemplateTypeHelpers::TryGetTemplateVar(p->Methods[0], Syntax::Name(u"u"), tag, owner));
  EXPECT_EQ(owner, p->Methods[0]);
  // The method declares no T, so the search goes on to the class, and owner tells the two levels
  // apart.
  ASSERT_TRUE(Helpers::TemplateTypeHelpers::TryGetTemplateVar(p->Methods[0], Syntax::Name(u"T"), tag, owner));
  EXPECT_EQ(owner, p->Types[0]);
  // A qualified name is not a template parameter, even when its last part matches one.
  EXPECT_FALSE(Helpers::TemplateTypeHelpers::TryGetTemplateVar(p->Methods[0], Syntax::Name(u"A\\T"), tag, owner));
}

// Two classes that import an alias from each other.
class ImportingType final : public Model::Tables::ITableType {
 public:
  // Both arguments are plain names: the class itself and the class its alias X comes from. The
  // source is looked up by name later, so two objects can import from each other without either
  // having to exist first.
  ImportingType(std::u16string name, std::u16string from) : name_(Syntax::QualifiedName::Parse(name, false)) {
    alias_ = std::make_shared<Model::TypeRef::TypeAliasRef::TypeRef>(Syntax::Name(u"X"), 0, u"", nullptr, nullptr, u"X", false,
                                                                    Syntax::QualifiedName::Parse(from, false));
  }
  // Not owned, and null until the test sets it, because the tables object contains this one and
  // has to be built first.
  const Model::Tables::ITables* Tables = nullptr;
  // Mutable because the counting happens in a const method.
  mutable int Asked = 0;

  Syntax::QualifiedName QualifiedName() const override { return name_; }
  Model::TypeRef::TypeAliasRefs TypeArguments() const override { return {}; }
  TypeRefMask GetSelfTypeRef(TypeRefContext&) const override { return 0; }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  // Ignores the requested name and answers with this class's own imported alias, which calls
  // GetImportedTypeMask again. Two such classes therefore send the lookup back and forth unless
  // GetImportedTypeMask notices that it is already working on an alias.
  bool TryGetTypeArgument(TypeRefContext& c, const Syntax::Name&, const Model::TypeRef::ICallSiteContext*,
                          TypeRefMask& mask) const override {
    ++Asked;
    mask = TypeRefContextExtensions::GetImportedTypeMask(c, Tables, alias_.get(), nullptr);
    return true;
  }
  Model::TypeRef::QualifiedNameSpec BaseClassName() const override { return {}; }
  std::vector<Model::TypeRef::QualifiedNameSpec> Implements() const override { return {}; }
  bool IsFinal() const override { return false; }
  bool IsInterface() const override { return false; }
  bool IsEnum() const override { return false; }
  bool IsTrait() const override { return false; }
  bool IsAbstract() const override { return false; }
  bool IsAnonymous() const override { return false; }
  std::shared_ptr<const Model::Tables::ITableFunction> GetMethod(const Syntax::Name&, Model::Tables::VisitedTypes*) const override {
    return nullptr;
  }
  std::shared_ptr<const Model::Tables::ITableConstant> GetConstant(const Syntax::Name&) const override { return nullptr; }
  std::shared_ptr<const Model::Tables::ITableVar> GetField(const Syntax::Name&) const override { return nullptr; }
  // Public so that a test can start the lookup from it. It is passed on as a raw pointer, so this
  // object has to outlive the call.
  std::shared_ptr<const Model::TypeRef::TypeAliasRef> alias_;

 private:
  Syntax::QualifiedName name_;
};

// A symbol table that knows two classes, A and B; lookups of other classes, functions, constants,
// variables and files give null.
class TwoClasses final : public Model::Tables::ITables {
 public:
  // A takes X from B and B takes X from A, which closes the circle.
  std::shared_ptr<ImportingType> A = std::make_shared<ImportingType>(u"A", u"B");
  std::shared_ptr<ImportingType> B = std::make_shared<ImportingType>(u"B", u"A");
  int32_t Version() const override { return 1; }
  std::shared_ptr<const Model::Tables::ITableType> GetClass(const Syntax::QualifiedName& name) const override {
    if (name.Equals(A->QualifiedName())) return A;
    if (name.Equals(B->QualifiedName())) return B;
    return nullptr;
  }
  std::shared_ptr<const Model::Tables::ITableFunction> GetFunction(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Model::Tables::ITableConstant> GetConstant(const Syntax::QualifiedName&) const override { return nullptr; }
  std::shared_ptr<const Model::Tables::ITableVar> GetGlobalVar(std::u16string_view) const override { return nullptr; }
  std::shared_ptr<const Model::Project::IFileInfo> GetFile(std::u16string_view) const override { return nullptr; }
};

TEST(TypeContextTest, AnAliasImportedBackAndForthIsUnknown) {
  TwoClasses tables;
  // Set once both classes exist. The pointer refers to a local, so the classes must not be used
  // after this test returns.
  tables.A->Tables = tables.B->Tables = &tables;
  TypeRefContext c;
  // The walk goes from A's alias to class B, from B's alias to class A, and then meets A's alias a
  // second time, where it stops with AnyType.
  EXPECT_EQ(TypeRefContextExtensions::GetImportedTypeMask(c, &tables, tables.A->alias_.get(), nullptr), TypeRefMask::AnyType());
  // One question to each class shows that the walk made a single round before it ended.
  EXPECT_EQ(tables.A->Asked, 1);
  EXPECT_EQ(tables.B->Asked, 1);
  // Nothing stays pending: asking again takes the same way.
  EXPECT_EQ(TypeRefContextExtensions::GetImportedTypeMask(c, &tables, tables.A->alias_.get(), nullptr), TypeRefMask::AnyType());
  EXPECT_EQ(tables.B->Asked, 2);
  // Two different failures: without tables the source class cannot be found, so the type is
  // unknown; without an alias there is nothing to import, so the mask is empty.
  EXPECT_EQ(TypeRefContextExtensions::GetImportedTypeMask(c, nullptr, tables.A->alias_.get(), nullptr), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContextExtensions::GetImportedTypeMask(c, &tables, nullptr, nullptr), 0u);
}

TEST(TypeContextTest, TheEmptyGraphKnowsNoSubTypes) {
  const auto& graph = Quillon::PHP::ControlFlow::Analysis::Tables::EmptyTypeInheritanceGraph::Instance();
  EXPECT_TRUE(graph.GetSubTypes(Syntax::QualifiedName::Parse(u"A", false)).empty());
  EXPECT_TRUE(graph.GetTraitUsers(Syntax::QualifiedName::Parse(u"T", false)).empty());
  // Compares addresses: the empty graph is one shared object, not a new one for each call.
  EXPECT_EQ(&graph, &Quillon::PHP::ControlFlow::Analysis::Tables::EmptyTypeInheritanceGraph::Instance());
  EXPECT_TRUE(TypeContextExtensions::IsEmptyBinding(nullptr));
}

}  // namespace

namespace {

// Gathers named functions and closures in source order. The base calls let the walk go into the
// bodies, so nested functions are found too.
struct Functions : Syntax::TreeVisitor {
  std::vector<Ast::FunctionDecl*> Decls;
  std::vector<Ast::LambdaFunctionExpr*> Closures;
  void VisitFunctionDecl(Ast::FunctionDecl& x) override {
    Decls.push_back(&x);
    TreeVisitor::VisitFunctionDecl(x);
  }
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override {
    Closures.push_back(&x);
    TreeVisitor::VisitLambdaFunctionExpr(x);
  }
};

TEST(TypeContextTest, ArrayShapeAttributesGiveShapes) {
  auto p = Parse(u"<?php\n#[ArrayShape]\nfunction a() {}\n"
                 u"#[\\JetBrains\\PhpStorm\\ArrayShape(['id' => 'int', 'user' => User::class, 3 => 'string|null'])]\nfunction b() {}\n"
                 u"#[Other\\ArrayShape(['id' => 'int'])]\nfunction c() {}\n#[Other]\nfunction d() {}\n");
  Functions f;
  p->Unit->Ast()->VisitMe(f);
  ASSERT_EQ(f.Decls.size(), 4u);
  // One row for each of the functions a to d. The attribute without arguments still means array.
  // In b the strings are read as types and User::class as a class, and key 3 is printed first
  // though written last. An ArrayShape from another namespace does not count, and neither does an
  // unrelated attribute.
  struct Case {
    bool Found;
    const char* Expected;
  } cases[] = {{true, "array"}, {true, "array{3: string|null, id: int, user: User}"}, {false, "void"}, {false, "void"}};
  for (size_t i = 0; i < f.Decls.size(); ++i) {
    auto groups = Ast::AstExtensions::GetAttributes(*f.Decls[i]);
    ASSERT_EQ(groups.size(), 1u);
    TypeRefContext c;
    // Starts non-zero, so that a mask the call leaves alone differs from an empty one.
    TypeRefMask mask = 1;
    EXPECT_EQ(TypeRefContextExtensions::TryGetArrayShapeTypeMask(c, nullptr, nullptr, groups[0]->Attributes()[0], mask), cases[i].Found);
    EXPECT_EQ(Print(c, mask), cases[i].Expected) << i;
  }
}

TEST(TypeContextTest, ClosuresAreTypedByTheirDocCommentThenTheirHints) {
  auto p = Parse(u"<?php\n$f = /** @param int $a */ function ($a, string $b = '', &...$rest) {};\n");
  Functions f;
  p->Unit->Ast()->VisitMe(f);
  ASSERT_EQ(f.Closures.size(), 1u);
  TypeRefContext c;
  auto closure = LambdaTypeRefFor(c, *f.Closures[0]);
  ASSERT_EQ(closure->ParamsCount(), 3);
  // The doc comment says nothing of $b, so its type comes from the hint.
  EXPECT_EQ(Print(c, closure->GetParameterType(1)), "string");
  // $rest has neither a hint nor a @param tag, which leaves it unknown.
  EXPECT_EQ(closure->GetParameterType(2), TypeRefMask::AnyType());
  EXPECT_TRUE(closure->IsParamVariadic(2));
  EXPECT_TRUE(closure->IsParamByRef(2));
  // Of the three, $b has a default and $rest is variadic, which leaves $a as the one required
  // parameter.
  EXPECT_EQ(closure->RequiredParamsCount(), 1);
  // The comment stands between the assignment and the closure, and must be attached to the closure
  // for the next check: $a has no hint, so int can come from nowhere else.
  ASSERT_NE(Ast::PHPDocBlockHelper::GetDocComment(*f.Closures[0]), nullptr);
  EXPECT_EQ(Print(c, closure->GetParameterType(0)), "int");
}

}  // namespace

namespace {

// A type context whose self is always Foo, with no parent and no templates. Foo is added to
// whichever TypeRefContext is passed in, so one instance can serve several of them.
class FooContext final : public Model::TypeRef::ITypeContext {
 public:
  TypeRefMask GetSelfTypeRef(TypeRefContext& c) const override { return c.GetClassTypeMask(Syntax::QualifiedName::Parse(u"Foo", false)); }
  TypeRefMask GetParentTypeRef(TypeRefContext&) const override { return 0; }
  bool TryGetTypeArgument(TypeRefContext&, const Syntax::Name&, const Model::TypeRef::ICallSiteContext*, TypeRefMask& mask) const override {
    mask = 0;
    return false;
  }
};

TEST(TypeContextTest, AVariableUsedAsAClassNamesItsValueOrItsClassString) {
  auto p = Parse(u"<?php new $cls; new $this; new $other;");
  struct News : Syntax::TreeVisitor {
    std::vector<Ast::IndirectTypeRef*> Refs;
    void VisitNewEx(Ast::NewEx& x) override {
      // Keeps class names given by an expression; a class named directly has another node type and
      // is skipped by the cast.
      if (auto* r = dynamic_cast<Ast::IndirectTypeRef*>(x.ClassNameRef())) Refs.push_back(r);
      TreeVisitor::VisitNewEx(x);
    }
  } news;
  p->Unit->Ast()->VisitMe(news);
  ASSERT_EQ(news.Refs.size(), 3u);
  namespace Values = Quillon::PHP::ControlFlow::Analysis::Helpers;
  // Attaches a known string to the variable. Its leading backslash marks a full name and is gone
  // from the resolved class: \A\B gives A\B.
  Values::ExpressionValue::SetValue(news.Refs[0]->ClassNameVar(), Values::ExpressionValue::String(u"\\A\\B"));
  TypeRefContext c;
  const FooContext foo;
  EXPECT_EQ(Print(c, c.GetTypeMask(news.Refs[0], &foo, nullptr)), "A\\B");
  // $this is at least the self type of the context, but may be an object of a derived class, hence
  // the subclass flag checked below.
  const TypeRefMask self = c.GetTypeMask(news.Refs[1], &foo, nullptr);
  EXPECT_EQ(Print(c, self), "Foo");
  EXPECT_TRUE(self.IncludesSubclasses());
  // Without a known value only the expression's own type may tell, and only when asked to.
  EXPECT_EQ(c.GetTypeMask(news.Refs[2], &foo, nullptr), TypeRefMask::AnyType());
  // The mask is made in c because it is read back through c; a mask from another context would
  // refer to that context's types.
  news.Refs[2]->ClassNameVar()->SetTypeMask(TypeRefMaskParser::GetTypeMask(c, u"class-string<Bar>", nullptr, &foo).Mask());
  // With the last argument true the expression's own type is used, and class-string<Bar> stands
  // for the class Bar, not for a string.
  EXPECT_EQ(Print(c, c.GetTypeMaskFromIndirectType(news.Refs[2], &foo, true)), "Bar");
}

}  // namespace

namespace {

// A call site where the calling type is Bar and T is bound to int. Another template name is
// declined and its mask left as it was.
class CallingBar final : public Model::TypeRef::ICallSiteContext {
 public:
  TypeRefMask GetCallingTypeRef(TypeRefContext& c, std::span<const TypeRefMask>) const override {
    return c.GetClassTypeMask(Syntax::QualifiedName::Parse(u"Bar", false));
  }
  bool TryBindTemplateType(const Syntax::Name& name, TypeRefContext& c, TypeRefMask& mask) const override {
    if (name.Value() != u"T") return false;
    mask = c.GetIntTypeMask();
    return true;
  }
};

TEST(TypeContextTest, StaticIsTheCallingTypeAtACallSite) {
  TypeRefContext c;
  const FooContext foo;
  const CallingBar call;
  // foo alone would answer Foo, so Bar shows that the call site wins over the type context.
  EXPECT_EQ(Print(c, TypeRefContextExtensions::GetStaticTypeMask(c, &foo, &call, {})), "Bar");
  // Without a call site, static falls back to self and includes the classes derived from it.
  const TypeRefMask self = TypeRefContextExtensions::GetStaticTypeMask(c, &foo, nullptr, {});
  EXPECT_EQ(Print(c, self), "Foo");
  EXPECT_TRUE(self.IncludesSubclasses());
  // Templates bound at the call site come first.
  EXPECT_EQ(Print(c, TypeRefMaskParser::GetTypeMask(c, u"T[]", nullptr, &foo, &call)), "int[]");
  // Adds type arguments to a class already in the mask: Foo with int becomes Foo<int>. The
  // argument masks must come from the same context.
  EXPECT_EQ(Print(c, TypeRefContextExtensions::WithTypeArgs(self, c, std::vector<TypeRefMask>{c.GetIntTypeMask()})), "Foo<int>");
}

}  // namespace
