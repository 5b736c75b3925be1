/*
 * Checks how a "@method" line is split into modifiers, return type, name, parameter list and
 * description, then how each parameter and its default value are read. The same parameters are
 * examined in two forms: the records from Parameters() and the syntax-tree nodes from
 * FormalParameters(), which must agree by index. Several rows pin down ambiguous input, where a
 * single blank or a missing parenthesis moves text from one part to another.
 */
#include <gtest/gtest.h>

#include "TagTestSupport.h"
#include "phpdoc/tags/MethodTag.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/TypeRefs.h"
#include "syntax/Variables.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Testing;
using F = MethodTagFlags;
using VK = MethodTagInitValue::ValueKind;

MethodTag* Method(const ParsedComment& p) {
  // EXPECT_NE records a missing tag without ending the test, so null can still be returned. The
  // table test asserts on the pointer again before using it.
  auto* m = p.First<MethodTag>();
  EXPECT_NE(m, nullptr);
  return m;
}

TEST(TagMethodTest, Signatures) {
  auto p = ParseLines({u"@method static int foo(int $a, $b = 5) d"});
  auto* m = Method(p);
  EXPECT_TRUE(HasFlag(m->Flags(), F::Static));
  EXPECT_EQ(U8(m->TypeName()), "int");
  // The search finds the first "int" in the comment, which is the return type at 22, not the type
  // of $a. Putting another "int" earlier in the line would break this check.
  EXPECT_EQ(m->TypeNameSpan(), Text::Span(p.At(u"int"), 3));
  EXPECT_EQ(U8(m->MethodName()), "foo");
  EXPECT_EQ(m->MethodNameSpan(), Text::Span(p.At(u"foo"), 3));
  ASSERT_TRUE(m->Parameters().has_value());
  ASSERT_EQ(m->Parameters()->size(), 2u);
  const auto& a = (*m->Parameters())[0];
  const auto& b = (*m->Parameters())[1];
  EXPECT_EQ(U8(a.Name.Name().Value()), "a");
  EXPECT_EQ(U8(a.TypeName), "int");
  // The first parameter's span begins at the opening parenthesis, one character before its type:
  // 29, not 30.
  EXPECT_EQ(a.Span.Start, p.At(u"(int"));
  EXPECT_EQ(U8(b.Name.Name().Value()), "b");
  ASSERT_TRUE(b.DefaultValue.has_value());
  EXPECT_EQ(b.DefaultValue->Kind, VK::LongInt);
  EXPECT_EQ(b.DefaultValue->LongValue, 5);
  EXPECT_EQ(U8(m->DescriptionView()), "d");
  // An empty "()" counts as having no list at all, so the optional has no value rather than an
  // empty vector.
  EXPECT_FALSE(ParseLines({u"@method foo()"}).First<MethodTag>()->FormalParameters().has_value());
}

TEST(TagMethodTest, NamesFlagsAndLists) {
  // The flag numbers add up by bit. In "static static create()" the first word is the modifier (1)
  // and the second is the return type, which sets the same bit as "$this" (2), giving 3. A
  // "static" after the list also counts as the modifier and leaves the description.
  struct {
    std::u16string_view line;
    std::string type, name;
    int params;  // -1: no list
    uint8_t flags;
    std::string description;
  } cases[] = {
      {u"@method foo()", "<null>", "foo", -1, 0, ""},
      // a blank, not "(", follows the word: it is the return type
      {u"@method foo (int $a)", "foo", "<null>", -1, 0, "(int $a)"},
      {u"@method $this setFoo($x)", "<null>", "setFoo", 1, 2, ""},
      {u"@method static static create()", "static", "create", -1, 3, ""},
      {u"@method public static void run()", "void", "run", -1, 1 | 4, ""},
      {u"@method &getRef()", "<null>", "getRef", -1, 32, ""},
      // the word after a name written with "()" begins the description
      {u"@method int count() Counts items", "int", "count", -1, 0, "Counts items"},
      {u"@method int count() items(1) x", "int", "count", -1, 0, "items(1) x"},
      // a list without its ")" stays in the description
      {u"@method void f(int $a", "void", "f", 0, 0, "(int $a"},
      {u"@method void f( )", "void", "f", 1, 0, ""},
      {u"@method void f() static", "void", "f", -1, 1, ""},
  };
  for (const auto& c : cases) {
    auto p = ParseLines({c.line});
    auto* m = Method(p);
    ASSERT_NE(m, nullptr);
    // U8 turns a null string into "<null>", so a type that was not found can't be confused with an
    // empty one.
    EXPECT_EQ(U8(m->TypeName()), c.type) << U8(c.line);
    EXPECT_EQ(U8(m->MethodName()), c.name) << U8(c.line);
    // Three outcomes are kept apart: -1 for no list, as with "()", 0 for a list that failed to
    // parse, and a count otherwise. A blank between the parentheses is enough to give one
    // parameter, as "f( )" shows.
    EXPECT_EQ(m->Parameters() ? static_cast<int>(m->Parameters()->size()) : -1, c.params) << U8(c.line);
    EXPECT_EQ(static_cast<uint8_t>(m->Flags()), c.flags) << U8(c.line);
    EXPECT_EQ(U8(m->DescriptionView()), c.description) << U8(c.line);
  }
}

TEST(TagMethodTest, ParameterMarkers) {
  auto p = ParseLines({u"@method void f(...$args, int &$x, ...&$y, $z)"});
  const auto& ps = *Method(p)->Parameters();
  ASSERT_EQ(ps.size(), 4u);
  EXPECT_TRUE(ps[0].IsVariadic());
  EXPECT_FALSE(ps[0].IsByReference());
  EXPECT_TRUE(ps[1].IsByReference());
  EXPECT_EQ(U8(ps[1].TypeName), "int");
  EXPECT_TRUE(ps[2].IsVariadic() && ps[2].IsByReference());
  EXPECT_EQ(U8(ps[2].Name.Name().Value()), "y");
  // With neither marker the whole flag value is zero, which also shows that the markers of the
  // parameter before do not carry over.
  EXPECT_EQ(ps[3].Flags, 0);
  const auto& nodes = *Method(p)->FormalParameters();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_TRUE(nodes[0]->IsVariadicParam());
  EXPECT_TRUE(nodes[1]->PassedByRef());
  ASSERT_NE(nodes[1]->TypeHint(), nullptr);
  EXPECT_EQ(U8(nodes[1]->TypeHint()->ToString()), "int");
  // The type's span stops before the blank and the "&", so it covers just the three letters of
  // "int" at 32.
  EXPECT_EQ(nodes[1]->TypeHint()->Span(), Text::Span(p.At(u"int &"), 3));

  // "&" then dots: the dots stop the name, and the list fails
  auto bad = ParseLines({u"@method void f(&...$x)"});
  // The failed list is present but empty, which differs from the missing value that "()" gives.
  ASSERT_TRUE(Method(bad)->Parameters().has_value());
  EXPECT_TRUE(Method(bad)->Parameters()->empty());
}

TEST(TagMethodTest, DefaultValues) {
  auto p = ParseLines({u"@method void f($a = null, $b = [1, 2], $c = 'a', $d = true, $e = 1.5, $f = -3, $g = self::A, "
                       u"$h = \\Foo::A, $i = array(), $j = \"\", $k = FOO)"});
  const auto& ps = *Method(p)->Parameters();
  // The comma inside "[1, 2]" must not split the list: a split there would give more than 11
  // parameters and shift the indexes used below.
  ASSERT_EQ(ps.size(), 11u);
  // A parameter without a default also yields Null here, so the check on $a needs the separate
  // has_value() test to prove that "null" was really read.
  auto kind = [&](size_t i) { return ps[i].DefaultValue ? ps[i].DefaultValue->Kind : VK::Null; };
  EXPECT_EQ(kind(0), VK::Null);
  EXPECT_TRUE(ps[0].DefaultValue.has_value());
  EXPECT_EQ(kind(1), VK::Array);
  EXPECT_TRUE(ps[1].DefaultValue->BracketForm);
  EXPECT_EQ(kind(2), VK::String);
  EXPECT_EQ(U8(ps[2].DefaultValue->StringValue), "a");
  EXPECT_EQ(kind(3), VK::Bool);
  EXPECT_TRUE(ps[3].DefaultValue->BoolValue);
  EXPECT_EQ(kind(4), VK::Double);
  EXPECT_DOUBLE_EQ(ps[4].DefaultValue->DoubleValue, 1.5);
  EXPECT_EQ(kind(5), VK::LongInt);
  // The minus sign is taken as part of the number, not as a separate operation.
  EXPECT_EQ(ps[5].DefaultValue->LongValue, -3);
  EXPECT_EQ(kind(6), VK::GlobalConstant);
  // "self::A" stays whole as the name of a global constant, while "\Foo::A" is split into the
  // class "Foo" and the constant "A".
  EXPECT_EQ(U8(ps[6].DefaultValue->Name.ToString()), "self::A");
  EXPECT_EQ(kind(7), VK::ClassConstant);
  EXPECT_EQ(U8(ps[7].DefaultValue->Name.ToString()), "Foo");
  EXPECT_EQ(U8(ps[7].DefaultValue->ConstantName), "A");
  // The six characters of "\Foo::" come before the constant, hence the + 6, and its span covers
  // the one letter.
  EXPECT_EQ(ps[7].DefaultValue->ConstantSpan, Text::Span(p.At(u"\\Foo::A") + 6, 1));
  EXPECT_EQ(kind(8), VK::Array);
  EXPECT_FALSE(ps[8].DefaultValue->BracketForm);
  EXPECT_EQ(kind(9), VK::String);
  EXPECT_EQ(kind(10), VK::GlobalConstant);

  // the syntax-tree form of the same list
  ASSERT_TRUE(Method(p)->FormalParameters().has_value());
  const auto& nodes = *Method(p)->FormalParameters();
  ASSERT_EQ(nodes.size(), 11u);
  using Syntax::Ast::Operations;
  // Entries match the parameters of the comment above by position, so adding or moving a default
  // there means changing this array, the kind() indexes and the node indexes below.
  Operations expected[] = {Operations::NullLiteral, Operations::Array,          Operations::StringLiteral,
                           Operations::BoolLiteral, Operations::DoubleLiteral,  Operations::LongIntLiteral,
                           Operations::GlobalConstUse, Operations::ClassConstUse, Operations::Array,
                           Operations::StringLiteral, Operations::GlobalConstUse};
  for (size_t i = 0; i < nodes.size(); ++i) {
    // The assertion ends the test on a missing value, because the next line dereferences it.
    ASSERT_NE(nodes[i]->InitValue(), nullptr) << i;
    EXPECT_EQ(nodes[i]->InitValue()->Operation(), expected[i]) << i;
    EXPECT_EQ(U8(nodes[i]->Name().Name().Value()), U8(ps[i].Name.Name().Value()));
  }
  // The static_cast makes no check of its own; it relies on nodes 1 and 8 being the two Array
  // entries of the expected list.
  EXPECT_EQ(static_cast<Syntax::Ast::ArrayEx*>(nodes[1]->InitValue())->Flags(), 17);
  EXPECT_EQ(static_cast<Syntax::Ast::ArrayEx*>(nodes[8]->InitValue())->Flags(), 1);

  // Neither empty text nor a character that starts no value gives a result, so callers get an
  // empty optional rather than a default of kind Null.
  EXPECT_FALSE(MethodTag::TryParseInitValue(Text::Span(0, 0), u"").has_value());
  EXPECT_FALSE(MethodTag::TryParseInitValue(Text::Span(0, 2), u"#x").has_value());
  // an integer too large for 64 bits is a floating-point value
  EXPECT_EQ(MethodTag::TryParseInitValue(Text::Span(0, 20), u"99999999999999999999")->Kind, VK::Double);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
