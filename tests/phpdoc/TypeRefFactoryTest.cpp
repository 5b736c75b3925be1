/*
 * Turns PHPDoc type text into a tree of TypeRef objects with TypeRefFactory::FromString and checks
 * its shape, names and document positions. Describe flattens the tree into one string, which Check
 * compares with the expected one. Each position is 100 plus the offset in the text. The naming
 * context decides whether a class name is kept as written (null context) or wrapped in a
 * translated reference.
 */
#include "phpdoc/parser/TypeRefFactory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Syntax::Ast;
using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;
using Syntax::Name;
using Syntax::NamingContext;
using Syntax::QualifiedName;

std::string At(Text::Span span) { return "@" + std::to_string(span.Start) + "+" + std::to_string(span.Length); }

// A bare "null" means that there is no reference at all; the PHP type null is a primitive and
// prints with its span, as in "null@111+4". An unlisted kind gives "?unknown", which matches no
// expected string.
std::string Describe(const TypeRef* ref) {
  if (ref == nullptr) return "null";
  if (auto* p = dynamic_cast<const PrimitiveTypeRef*>(ref)) return Utf16ToUtf8(p->SimpleName().Value()) + At(p->Span());
  if (auto* r = dynamic_cast<const ReservedTypeRef*>(ref)) return "reserved " + Utf16ToUtf8(r->Name().Value()) + At(r->Span());
  if (auto* c = dynamic_cast<const ClassTypeRef*>(ref))
    return std::string("class ") + (c->ClassName().IsFullyQualifiedName() ? "\\" : "") + Utf16ToUtf8(c->ClassName().ToString()) +
           At(c->Span());
  if (auto* t = dynamic_cast<const TranslatedTypeRef*>(ref))
    return "translated " + Utf16ToUtf8(t->ClassName().ToString()) + "(" + Describe(t->WrittenType()) + ")";
  if (auto* n = dynamic_cast<const NullableTypeRef*>(ref)) return "?" + At(n->Span()) + "(" + Describe(n->TargetType()) + ")";
  if (auto* m = dynamic_cast<const MultipleTypeRef*>(ref)) {
    // Intersections come through this branch too, so the second cast is what tells "&" from "|".
    std::string s = (dynamic_cast<const IntersectionTypeRef*>(ref) ? "&" : "|") + At(m->Span()) + "(";
    for (size_t i = 0; i < m->MultipleTypes().size(); ++i) s += (i ? ", " : "") + Describe(m->MultipleTypes()[i]);
    return s + ")";
  }
  return "?unknown";
}

struct RefCase {
  const char* text;
  const char* expected;
};

// Parsed text starts at document position 100.
void Check(const std::vector<RefCase>& cases, const NamingContext* naming) {
  for (const auto& c : cases) {
    // A new arena for each case; the tree built in it is flattened to a string before the arena
    // goes out of scope.
    Syntax::SyntaxArena arena;
    EXPECT_EQ(Describe(TypeRefFactory::FromString(100, Utf8ToUtf16(c.text), naming, arena)), c.expected) << c.text;
  }
}

// A primitive's length is that of the resulting keyword, not of the written text:
// "class-string<Foo>" gives string with length 6, starting where the written name starts. Keywords
// match in either case, but a leading backslash turns "\int" and "\self" into class names.
TEST(TypeRefFactoryTest, NamesAndKeywords) {
  Check(
      {
          {"int", "int@100+3"},
          {"INT", "int@100+3"},
          {"Int|Float", "|@100+9(int@100+3, float@104+5)"},
          {"\\int", "class \\int@100+4"},
          {"non-empty-string", "string@100+6"},
          {"positive-int", "int@100+3"},
          {"class-string<Foo>", "string@100+6"},
          {"array-key", "|@100+9(int@100+3, string@100+6)"},  // never a class named `key`
          {"non-empty-list<int>", "array@100+5"},
          {"key-of<T>", "mixed@100+5"},
          {"int-mask-of<Foo::*>", "int@100+3"},
          {"double", "class double@100+6"},
          {"resource", "class resource@100+8"},
          {"self", "reserved self@100+4"},
          {"Static", "reserved static@100+6"},
          {"parent", "reserved parent@100+6"},
          {"$this", "reserved static@100+6"},
          {"\\self", "class \\self@100+5"},
          {"A\\self", "class A\\self@100+6"},
          {"Foo", "class Foo@100+3"},
          {"\\Foo\\Bar", "class \\Foo\\Bar@100+8"},
          {"%", "null"},
          {"", "null"},
      },
      nullptr);
}

TEST(TypeRefFactoryTest, NamesAreTranslatedInTheirNamingContext) {
  NamingContext inApp(QualifiedName(Name(), {Name(u"App")}, true));
  Check(
      {
          {"Foo", "translated App\\Foo(class Foo@100+3)"},
          {"Sub\\Foo", "translated App\\Sub\\Foo(class Sub\\Foo@100+7)"},
          {"\\Foo", "class \\Foo@100+4"},
          {"self", "reserved self@100+4"},
          {"A\\self", "translated App\\A\\self(class A\\self@100+6)"},
          {"int", "int@100+3"},
      },
      &inApp);

  NamingContext withAlias(QualifiedName(Name(), {Name(u"App")}, true));
  // The alias replaces the first segment and is found regardless of case: "foo" gives Lib\Bar, and
  // "Foo\Baz" gives Lib\Bar\Baz. Names without an alias still get the App namespace.
  withAlias.EnsureAliases()[Syntax::Alias(Syntax::AliasKind::Type, Name(u"Foo"))] = QualifiedName::Parse(u"Lib\\Bar", true);
  Check(
      {
          {"Foo", "translated Lib\\Bar(class Foo@100+3)"},
          {"foo", "translated Lib\\Bar(class foo@100+3)"},
          {"Foo\\Baz", "translated Lib\\Bar\\Baz(class Foo\\Baz@100+7)"},
          {"Other", "translated App\\Other(class Other@100+5)"},
      },
      &withAlias);
}

// Operands of the same kind are flattened into one list, even through parentheses. A composite
// runs from its first member to the end of its last, so "(A|B)|C" starts at 101, past the
// parenthesis, and is 6 long. A conditional becomes the union of its branches. "template-type"
// yields no reference: a union drops it, and with one member left that member stands alone, while
// "?template-type" is null as a whole.
TEST(TypeRefFactoryTest, CompositeTypes) {
  Check(
      {
          {"int|string|null", "|@100+15(int@100+3, string@104+6, null@111+4)"},
          {"A&B&C", "&@100+5(class A@100+1, class B@102+1, class C@104+1)"},
          {"(A|B)|C", "|@101+6(class A@101+1, class B@103+1, class C@106+1)"},
          // An operand of the other kind stays one member, keeping the meaning.
          {"(A&B)|C", "|@101+6(&@101+3(class A@101+1, class B@103+1), class C@106+1)"},
          {"(A|B)&C", "&@101+6(|@101+3(class A@101+1, class B@103+1), class C@106+1)"},
          {"?Foo", "?@100+4(class Foo@101+3)"},
          {"A|?B", "|@100+4(class A@100+1, ?@102+2(class B@103+1))"},
          {"Foo[]", "array@103+5"},
          {"array<int>", "array@100+5"},
          {"list<Foo>", "array@100+5"},
          {"array{a: int}", "array@100+5"},
          {"object{a: int}", "object@100+6"},
          {"Collection<Foo>", "class Collection@100+10"},
          {"callable(int): void", "callable@100+8"},
          {"Closure(int): void", "callable@100+8"},
          {"!Foo", "class Foo@101+3"},
          {"T[K]", "mixed@100+5"},
          {"($x is int ? A : B)", "|@113+5(class A@113+1, class B@117+1)"},
          {"template-type<T, Foo, 'Bar'>|int", "int@129+3"},
          {"?template-type", "null"},
      },
      nullptr);
}

// Literals become the primitive of their kind, again with the keyword's length. The first text is
// 9 characters long, but its second member is string at 106 with length 6, ending at 112, so the
// union's length is 12.
TEST(TypeRefFactoryTest, LiteralTypes) {
  Check(
      {
          {"'abc'|\"x\"", "|@100+12(string@100+6, string@106+6)"},
          {"?42", "?@100+4(int@101+3)"},
          {"?1.5", "?@100+6(float@101+5)"},  // a float literal is a float
          {"1|2.5", "|@100+7(int@100+3, float@102+5)"},
          {"int<min, max>", "int@100+3"},
          {"Foo::BAR", "mixed@100+5"},
          {"Foo::*|E_*", "|@100+12(mixed@100+5, mixed@107+5)"},
      },
      nullptr);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
