// PHPDoc types rewritten for display: names through the caller's resolver,
// arrays plain or detailed, callables with or without their signatures.
#include <gtest/gtest.h>

#include "analysis/types/TypeHelpers.h"
#include "analysis/types/TypeNameReduce.h"
#include "parser/SyntaxErrors.h"
#include "phpdoc/DocBlock.h"
#include "platform/Utf.h"
#include "syntax/CheckingNodesFactory.h"
#include "syntax/Declarations.h"
#include "syntax/ParsedFileUnit.h"
#include "syntax/TreeVisitor.h"

namespace {

using Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeHelpers;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::TypeNameReduce;

// Notes each name it is asked for, in order, and answers with the name behind an "R:" prefix, so
// an expected text shows which parts went through the resolver and which were written as they
// stood.
struct Resolver {
  std::vector<std::u16string> Asked;
  TypeNameReduce::NameResolver Function() {
    // The function holds a pointer to this Resolver, so the Resolver must outlive it.
    return [this](std::u16string_view name, const void*) {
      Asked.emplace_back(name);
      return u"R:" + std::u16string(name);
    };
  }
};

TEST(TypeNameReduceTest, TextsByOption) {
  // The flags act separately: PlainArrays turns int[] and a shape alike into array, while without
  // ShowDetails a callable loses its signature and Box<int> its argument. A nullable single type
  // keeps its question mark, but ?(int|string) becomes a union ending in null. Text that does not
  // read as a type gives an empty string.
  struct Case {
    const char16_t* Text;
    bool PlainArrays, ShowDetails;
    const char16_t* Expected;
  } cases[] = {
      {u"int[]", true, false, u"array"},
      {u"array{a: int}", true, false, u"array"},
      {u"(int|string)[]", false, false, u"array<(int|string)>"},
      {u"Foo[]", false, false, u"R:Foo[]"},
      {u"array{a: int, b: Foo}", false, false, u"array{ 'a': int, 'b': R:Foo }"},
      {u"?int", false, false, u"?int"},
      {u"?(int|string)", false, false, u"(int|string)|null"},
      {u"int|null", false, false, u"int|null"},
      {u"callable(int $a): string", false, false, u"callable"},
      {u"callable(int ...&$x): void", false, true, u"callable(int... &$x): void"},
      {u"callable(int $a=): void", false, true, u"callable(int $a=): void"},
      {u"object{a: int}", false, true, u"object{ a: int }"},
      {u"object{a: int}", false, false, u"object"},
      {u"Box<int, Foo>", false, true, u"R:Box<int, R:Foo>"},
      {u"Box<int>", false, false, u"R:Box"},
      {u"self|static|parent", false, false, u"self|static|parent"},
      {u"class-string<Foo>|non-empty-string", false, true, u"class-string<R:Foo>|non-empty-string"},
      {u"<int>", false, false, u""},
      {u"|int", false, false, u""},
  };
  for (const auto& c : cases) {
    Resolver resolver;
    EXPECT_EQ(TypeNameReduce::Reduce(c.Text, resolver.Function(), nullptr, c.PlainArrays, c.ShowDetails), c.Expected)
        << Quillon::Platform::Utf16ToUtf8(c.Text);
  }
  Resolver resolver;
  TypeNameReduce::Reduce(u"int|Foo\\Bar|self|non-empty-string", resolver.Function(), nullptr, false, false);
  // Comparing the whole list also proves that int, self and non-empty-string were never asked for,
  // and that Foo\Bar was asked for once.
  EXPECT_EQ(resolver.Asked, std::vector<std::u16string>{u"Foo\\Bar"});
}

TEST(TypeNameReduceTest, SpecsResolveNamesWhereTheElementStands) {
  namespace Syntax = Quillon::PHP::Syntax;
  namespace Ast = Quillon::PHP::Syntax::Ast;
  // The expectations below rest on three things in this source: the namespace App, the import of
  // Lib\Thing and the alias Id on class C.
  std::u16string text = u"<?php namespace App; use Lib\\Thing;\n/** @phpstan-type Id = int|Thing */\nclass C {}", path = u"t.php";
  auto unit = std::make_shared<Syntax::AstSourceUnit>(&text, &path, Syntax::LanguageFeatures::Php84Set);
  Quillon::PHP::Errors::EmptyErrorSink<Quillon::PHP::Text::Span> sink;
  Ast::PhpNodesFactory factory(unit, &sink, &Quillon::PHP::DocComments::DocBlockFactory::Instance());
  int32_t recovery = 0;
  unit->Parse(&factory, &sink, recovery);
  // Keeps the last type declaration visited and does not descend into it; the source declares just
  // one, C.
  struct Find : Syntax::TreeVisitor {
    const Ast::LangElement* Type = nullptr;
    void VisitTypeDecl(Ast::TypeDecl& x) override { Type = &x; }
  } find;
  unit->Ast()->VisitMe(find);
  const Ast::LangElement* element = find.Type;
  ASSERT_NE(element, nullptr);
  // A leading backslash marks a full name: App is not put in front, and the backslash is dropped.
  EXPECT_EQ(TypeHelpers::ReduceTypeSpec(u"\\Foo|int|static", element), u"Foo|int|static");
  // Thing follows the import, while Other has none and falls into the namespace App.
  EXPECT_EQ(TypeHelpers::ReduceTypeSpec(u"Thing<Other>", element), u"Lib\\Thing<App\\Other>");
  // The alias is replaced by its text first and Thing inside it is then resolved, so the element
  // is a union and is written in the array<> form.
  EXPECT_EQ(TypeHelpers::ReduceTypeSpec(u"Id[]", element), u"array<int|Lib\\Thing>");
  EXPECT_EQ(TypeHelpers::ReduceTypeSpec(u"", element), u"");
}

}  // namespace
