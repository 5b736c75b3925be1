// Facade accessors read from class declarations, and the name utilities.
#include <gtest/gtest.h>

#include "model/project/NameHelpers.h"
#include "support/ParsedModelFile.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"

using namespace Quillon::Testing;
using Quillon::PHP::Nodes::Ast::AstHelpers;
using Quillon::PHP::Nodes::Helpers::FacadeHelpers;
using Quillon::PHP::Nodes::Helpers::NameHelpers;

namespace {
// The accessor of the last class of the file.
std::u16string AccessorOf(const std::u16string& code) {
  // The opening tag is added here, so the cases below hold plain PHP code without it.
  ParsedFile file = ParseFile(u"<?php\n" + code);
  auto types = AstHelpers::GetDeclaredTypes(file.Code());
  // This marker equals no expected accessor. Several cases expect an empty string, and a parse
  // that lost the class would pass them if it returned an empty string too.
  if (types.empty()) return u"<no class>";
  return FacadeHelpers::ResolveFacadeAccessor(types.back());
}
}  // namespace

TEST(FacadeHelpers, TheAccessorOfADirectFacade) {
  // The second case differs from the method's usual spelling in its first letter and returns
  // Foo::class, which is resolved against namespace App to App\Foo. In the fourth, the return
  // nested in the if is passed over, and so is the one that returns a variable, which leaves
  // 'later'.
  struct Case { const char16_t* code; const char16_t* accessor; } cases[] = {
      {u"use Illuminate\\Support\\Facades\\Facade; class Cache extends Facade {"
       u" protected static function getFacadeAccessor() { return 'cache'; } }",
       u"cache"},
      {u"namespace App; use Illuminate\\Support\\Facades\\Facade; class Foo {}"
       u" class F extends Facade { protected static function GetFacadeAccessor() { return Foo::class; } }",
       u"App\\Foo"},
      {u"class Base extends \\Illuminate\\Support\\Facades\\Facade {}"
       u" class F extends Base { protected static function getFacadeAccessor() { return 'x'; } }",
       u""},  // only the direct base class counts
      {u"class F extends \\Illuminate\\Support\\Facades\\Facade { protected static function getFacadeAccessor() {"
       u" if ($a) { return 'inner'; } return $b; return 'later'; } }",
       u"later"},
      {u"class F extends \\Illuminate\\Support\\Facades\\Facade { }", u""},
      {u"class F { protected static function getFacadeAccessor() { return 'x'; } }", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(AccessorOf(c.code), c.accessor) << Quillon::Platform::Utf16ToUtf8(c.code);
}

TEST(NameHelpers, NamesAndContexts) {
  // A null context counts as empty, just like a context without a namespace.
  EXPECT_TRUE(NameHelpers::IsEmpty(nullptr));
  Quillon::PHP::Syntax::NamingContext global(std::nullopt);
  EXPECT_TRUE(NameHelpers::IsEmpty(&global));
  Quillon::PHP::Syntax::NamingContext inNamespace(Quillon::PHP::Syntax::QualifiedName(
      Quillon::PHP::Syntax::Name(), {Quillon::PHP::Syntax::Name(u"App")}, true));
  EXPECT_FALSE(NameHelpers::IsEmpty(&inNamespace));
  // The shortest and the longest reserved names, and their neighbours by length.
  const std::pair<std::u16string_view, bool> reserved[] = {{u"Callable", true}, {u"NULL", true}, {u"Self", true},
                                                           {u"iterable", false}, {u"callables", false}, {u"sel", false},
                                                           {u"", false}};
  // Callable and iterable both have eight letters and only the first is reserved, so length alone
  // can't decide. The mixed capitals show that case is ignored.
  for (auto [name, expected] : reserved)
    EXPECT_EQ(NameHelpers::IsReservedTypeName(name), expected) << Quillon::Platform::Utf16ToUtf8(name);
  // The prefix matches without regard to case, and a missing text is a plain mismatch rather than
  // an error.
  EXPECT_TRUE(NameHelpers::StartsWith(u"Suppress_x", u"suppress"));
  EXPECT_FALSE(NameHelpers::StartsWith(std::nullopt, u"x"));

  // Keywords come back exactly as spelled, capital S of Static included, and are not treated as
  // classes of App.
  for (auto keyword : {u"int", u"string", u"self", u"Static"})
    EXPECT_EQ(NameHelpers::ShortenNames(keyword, &inNamespace, false, false, 0, nullptr, 0), keyword);
  // The context's own namespace is dropped: \App\User seen from App is just User.
  EXPECT_EQ(NameHelpers::ShortenNames(u"\\App\\User", &inNamespace, false, false, 0, nullptr, 0), u"User");
  EXPECT_EQ(NameHelpers::ShortenNames(u"", &inNamespace, false, false, 0, nullptr, 0), u"");

  ParsedFile file = ParseFile(u"<?php\nnamespace Lib\\Util; function helper() {}");
  auto functions = AstHelpers::GetDeclaredFunctions(file.Code());
  // Ends the test before functions[0] is read from an empty list.
  ASSERT_EQ(functions.size(), 1u);
  EXPECT_EQ(NameHelpers::GetQualifiedName(functions[0]).ToString(), u"Lib\\Util\\helper");
}
