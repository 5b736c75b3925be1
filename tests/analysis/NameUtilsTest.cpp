// Shortest names for a place, naming contexts of elements and $GLOBALS accesses.
#include <gtest/gtest.h>

#include "analysis/types/NameUtils.h"
#include "parser/CodeSourceUnit.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Utf.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "syntax/SyntaxArena.h"
#include "syntax/TreeVisitor.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace {

using Quillon::PHP::ControlFlow::NameUtils;
using namespace Quillon::PHP::Syntax;
using Quillon::Platform::Utf16ToUtf8;

QualifiedName Q(std::u16string_view text) { return QualifiedName::Parse(text, false); }

// A context in namespace `ns` (empty: global) with the class aliases given as alias => target.
std::unique_ptr<NamingContext> Context(std::u16string_view ns, std::initializer_list<std::pair<std::u16string_view, std::u16string_view>> aliases) {
  auto naming = std::make_unique<NamingContext>();
  // For global code the namespace is left unset rather than set to an empty name; the IsEmpty
  // checks below use such a context.
  if (!ns.empty()) {
    const QualifiedName path = Q(ns);
    // Parsing A\B yields the namespace part A and the name B. A namespace path needs both as
    // namespace parts and an empty name, so the last part is moved over.
    std::vector<Name> parts(path.Namespaces().begin(), path.Namespaces().end());
    parts.push_back(path.Name());
    naming->CurrentNamespace = QualifiedName(Name(), parts, true);
  }
  // The entries are made as type aliases, the same kind that Short asks for. A repeated alias
  // would replace the earlier target.
  for (const auto& [alias, target] : aliases) naming->EnsureAliases()[Alias(AliasKind::Type, Name(alias))] = Q(target);
  return naming;
}

// A null context is allowed and leaves the name written in full.
std::string Short(std::u16string_view name, const NamingContext* naming) {
  return Utf16ToUtf8(NameUtils::ToShortString(Q(name), AliasKind::Type, naming));
}

TEST(NameUtilsTest, NamesAreShortenedForThePlace) {
  auto inAB = Context(u"A\\B", {});
  auto withAlias = Context(u"", {{u"X", u"A\\B"}});
  auto global = Context(u"", {});
  // Inside A\B, D\E needs a leading backslash because it would otherwise mean A\B\D\E, while int
  // and static are reserved and stay bare. With X standing for A\B, A\B\C becomes X\C, and a real
  // X\Y is written \X\Y so that X is not taken for the alias.
  struct Case {
    const NamingContext* Naming;
    const char16_t* Name;
    const char* Expected;
  } cases[] = {
      {global.get(), u"A\\B\\C", "A\\B\\C"},
      {nullptr, u"A\\B\\C", "A\\B\\C"},
      {inAB.get(), u"A\\B\\C", "C"},
      {inAB.get(), u"A\\B\\C\\D", "C\\D"},
      {inAB.get(), u"D\\E", "\\D\\E"},
      {inAB.get(), u"int", "int"},
      {inAB.get(), u"static", "static"},
      {withAlias.get(), u"A\\B", "X"},
      {withAlias.get(), u"A\\B\\C", "X\\C"},
      {withAlias.get(), u"A\\B\\C\\D", "X\\C\\D"},
      {withAlias.get(), u"X\\Y", "\\X\\Y"},
      {withAlias.get(), u"Other", "Other"},
  };
  for (const Case& k : cases) EXPECT_EQ(Short(k.Name, k.Naming), k.Expected) << Utf16ToUtf8(k.Name);
  // A global context without aliases counts as empty just as null does; a namespace alone is
  // enough to make one not empty.
  EXPECT_TRUE(NameUtils::IsEmpty(global.get()));
  EXPECT_TRUE(NameUtils::IsEmpty(nullptr));
  EXPECT_FALSE(NameUtils::IsEmpty(inAB.get()));
}

TEST(NameUtilsTest, UnionsWriteNestedIntersectionsInParentheses) {
  auto inAB = Context(u"A\\B", {});
  Ast::ClassTypeRef a(Quillon::PHP::Text::Span(0, 1), Q(u"A\\B\\Foo")), b(Quillon::PHP::Text::Span(0, 1), Q(u"Bar")),
      c(Quillon::PHP::Text::Span(0, 1), Q(u"A\\B\\Baz"));
  // The arena holds the arrays the two composite references are built on, so it is declared before
  // them and outlives them.
  SyntaxArena arena;
  Ast::IntersectionTypeRef intersection(Quillon::PHP::Text::Span(0, 1), arena.NewArray(std::vector<Ast::TypeRef*>{&b, &c}));
  Ast::MultipleTypeRef unionRef(Quillon::PHP::Text::Span(0, 1), arena.NewArray(std::vector<Ast::TypeRef*>{&a, &intersection}));
  // Foo and Baz lie in the current namespace and lose it, whereas the global Bar gains a
  // backslash.
  EXPECT_EQ(Utf16ToUtf8(NameUtils::ToShortString(&unionRef, inAB.get())), "Foo|(\\Bar&Baz)");
  // The cast selects the overload for type references, since a bare null would not say which one
  // is meant.
  EXPECT_THROW(NameUtils::ToShortString(static_cast<const Ast::TypeRef*>(nullptr), inAB.get()),
               Quillon::Platform::ArgumentNullException);
}

TEST(NameUtilsTest, PrefixesAndQualifiedNamesOfDeclarations) {
  EXPECT_TRUE(NameUtils::StartsWith(Q(u"A\\B\\C"), Context(u"A\\B", {})->CurrentNamespace.value()));
  // The whole namespace has to match: A\C shares only A with A\B.
  EXPECT_FALSE(NameUtils::StartsWith(Q(u"A\\C"), Context(u"A\\B", {})->CurrentNamespace.value()));
  // The comparison ignores case, so a\b starts with A.
  EXPECT_TRUE(NameUtils::StartsWith(Q(u"a\\b"), Name(u"A")));
  std::u16string text;
  EXPECT_EQ(NameUtils::AppendQualifiedName(text, Q(u"Foo")), u"Foo");
  // The function appends to the text it is given, so the earlier Foo has to be cleared before the
  // next name. The leading backslash of \A\Foo is not written.
  text.clear();
  EXPECT_EQ(NameUtils::AppendQualifiedName(text, Q(u"\\A\\Foo")), u"A\\Foo");
  const std::u16string hello = u"Hello";
  EXPECT_TRUE(NameUtils::Equals(&hello, u"HELLO"));
  // A null string equals the empty text and differs from a non-empty one.
  EXPECT_TRUE(NameUtils::Equals(nullptr, u""));
  EXPECT_FALSE(NameUtils::Equals(nullptr, u"x"));

  auto unit = CodeSourceUnit::ParseCode(u"<?php namespace A\\B; use X\\Y as Z; class C { function f() { $GLOBALS['x']; $globals['y']; } }",
                                        u"n.php");
  auto* ns = dynamic_cast<Ast::NamespaceDecl*>(unit->Ast()->Statements()[0]);
  ASSERT_NE(ns, nullptr);
  EXPECT_EQ(NameUtils::MakeQualifiedName(Name(u"C"), ns).ToString(), u"A\\B\\C");
  EXPECT_EQ(NameUtils::MakeQualifiedName(Name(u"C"), nullptr).ToString(), u"C");
  Ast::TypeDecl* type = nullptr;
  for (auto* s : ns->Body()->Statements())
    if (auto* t = dynamic_cast<Ast::TypeDecl*>(s)) type = t;
  ASSERT_NE(type, nullptr);
  // The context is gathered from where the class stands: the namespace shortens A\B\D to D, and
  // the use line shortens X\Y to Z.
  auto naming = NameUtils::GetNamingContextOfType(type);
  ASSERT_TRUE(naming->CurrentNamespace.has_value());
  EXPECT_EQ(Short(u"A\\B\\D", naming.get()), "D");
  EXPECT_EQ(Short(u"X\\Y", naming.get()), "Z");
  // A null element gives an empty context here, while GetNamingContextOfType throws for a null
  // type.
  EXPECT_TRUE(NameUtils::IsEmpty(NameUtils::GetNamingContext(static_cast<const Ast::LangElement*>(nullptr)).get()));
  EXPECT_THROW(NameUtils::GetNamingContextOfType(nullptr), Quillon::Platform::ArgumentNullException);

  // $GLOBALS is case-sensitive: $globals['y'] is an ordinary array.
  std::vector<Ast::ItemUse*> items;
  // Collects the array accesses in source order, so items[0] is $GLOBALS['x'] and items[1] is
  // $globals['y']. The pointers refer to nodes of unit and must not outlive it.
  struct Collect : TreeVisitor {
    std::vector<Ast::ItemUse*>* Out;
    void VisitItemUse(Ast::ItemUse& x) override {
      Out->push_back(&x);
      TreeVisitor::VisitItemUse(x);
    }
  } collect;
  collect.Out = &items;
  unit->Ast()->VisitMe(collect);
  ASSERT_EQ(items.size(), 2u);
  std::u16string name;
  EXPECT_TRUE(NameUtils::TryGetGlobalVarName(items[0], name));
  EXPECT_EQ(name, u"x");
  EXPECT_FALSE(NameUtils::TryGetGlobalVarName(items[1], name));
}

TEST(NameUtilsTest, GlobalsKeysNameTheVariableOfATag) {
  // A key in single or double quotes gives the name, and spaces inside the brackets do not matter.
  // An unquoted key gives none, nor does a tag without a variable. An ordinary $v gives v without
  // the dollar sign.
  struct Case {
    const char16_t* Comment;
    const char* Expected;  // null: no name
  } cases[] = {
      {u"/** @global array $GLOBALS['x'] */", "x"},
      {u"/** @return int $GLOBALS[ 'x' ] */", "x"},
      {u"/** @return int $GLOBALS[\"key\"] */", "key"},
      {u"/** @return int $GLOBALS[key] */", nullptr},
      {u"/** @return int */", nullptr},
      {u"/** @var int $v */", "v"},
  };
  for (const Case& k : cases) {
    Quillon::PHP::DocComments::DocBlock block(k.Comment);
    // The cast covers the @global, @return and @var tags alike; the assertion stops the test if
    // the first entry is of another kind.
    auto* tag = dynamic_cast<Quillon::PHP::DocComments::TypeVarDescTag*>(block.FirstEntry());
    ASSERT_NE(tag, nullptr) << Utf16ToUtf8(k.Comment);
    std::u16string name;
    const bool found = NameUtils::TryResolveVarName(tag, name);
    EXPECT_EQ(found, k.Expected != nullptr) << Utf16ToUtf8(k.Comment);
    // The name is compared only where one is expected; the rows with null check the return value
    // alone.
    if (k.Expected) {
      EXPECT_EQ(Utf16ToUtf8(name), k.Expected) << Utf16ToUtf8(k.Comment);
    }
  }
}

TEST(NameUtilsTest, SpecialNames) {
  EXPECT_EQ(NameUtils::SpecialNames::main().ToString(), u"{main}");
  EXPECT_EQ(NameUtils::SpecialNames::Illuminate_Support_Collection().ToString(), u"Illuminate\\Support\\Collection");
  EXPECT_TRUE(NameUtils::SpecialNames::Illuminate_Support_Collection().IsFullyQualifiedName());
  // The two names end in the same word, but the namespace takes part in the comparison.
  EXPECT_FALSE(NameUtils::SpecialNames::Collection().Equals(NameUtils::SpecialNames::Illuminate_Support_Collection()));
  // Method names compare without regard to case, as in PHP.
  EXPECT_TRUE(NameUtils::SpecialNames::__toString().Equals(Name(u"__TOSTRING")));
}

}  // namespace
