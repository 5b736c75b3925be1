/*
 * Parses short comments and checks what the resulting tag objects report: the words they
 * recognise, the offsets they keep and the text they print back. Offsets count from the start of
 * the whole comment, where the frame built by ParseLines puts the first tag at 7: four characters
 * for the opening line and three for the star prefix. ParseSee is also called directly on loose
 * text, so its spans count from the base offset passed in.
 */
#include <gtest/gtest.h>

#include "TagTestSupport.h"
#include "phpdoc/tags/CommonTag.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Testing;
using Syntax::PhpMemberAttributes;

TEST(TagClassesTest, AccessTags) {
  struct {
    std::u16string_view line;
    int access;
    std::string description;
  } cases[] = {
      {u"@private anything", 1, "anything"},
      {u"@access PROTECTED x", 2, "x"},
      {u"@access other words", 0, "other words"},
      {u"@access", 0, ""},
  };
  for (const auto& c : cases) {
    auto p = ParseLines({c.line});
    auto* tag = p.First<AccessTag>();
    ASSERT_NE(tag, nullptr) << U8(c.line);
    // A recognised access word leaves the description, whatever its case, so "PROTECTED x" gives 2
    // and "x". An unknown word gives 0 and stays, as in "other words".
    EXPECT_EQ(static_cast<int>(tag->Access()), c.access) << U8(c.line);
    EXPECT_EQ(U8(tag->DescriptionView()), c.description) << U8(c.line);
  }
  auto p = ParseLines({u"@private"});
  // The short form prints as "@access private", and the blank after the word stays even though the
  // description is empty.
  EXPECT_EQ(U8(p.First<AccessTag>()->ToString()), "@access private ");
}

TEST(TagClassesTest, DataProviderNamesAMethod) {
  auto p = ParseLines({u"@dataProvider provideCases more"});
  auto* tag = p.First<DataProviderTag>();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(U8(tag->FunctionName().Name.Value()), "provideCases");
  EXPECT_EQ(tag->FunctionName().Span, Text::Span(p.At(u"provideCases"), 12));
  EXPECT_EQ(U8(tag->DescriptionView()), "more");

  auto empty = ParseLines({u"@dataProvider"});
  auto* none = empty.First<DataProviderTag>();
  EXPECT_TRUE(none->FunctionName().Name.IsEmpty());
  // With no method named, the empty name is anchored at the start of the tag itself.
  EXPECT_EQ(none->FunctionName().Span.Start, none->Span().Start);
}

TEST(TagClassesTest, SeeTagKeepsItsTargetInTheDescription) {
  auto p = ParseLines({u"@see   Foo::bar() for details"});
  auto* tag = p.First<SeeTag>();
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(U8(tag->DescriptionView()), "Foo::bar() for details");
  // The three blanks after "@see" are skipped, so the text span starts at 14 (7 + 7) and covers
  // the 22 characters of the target and the words after it.
  EXPECT_EQ(tag->TextSpan(), Text::Span(p.At(u"Foo::"), 22));
}

TEST(TagClassesTest, ParseSeeClassifiesTargets) {
  struct {
    std::u16string_view text;
    bool ok;
    std::string className, member, function, plain, description;
    bool link;
  } cases[] = {
      {u"Foo::bar() more words", true, "Foo", "bar", "", "", "more words", false},
      {u"Foo::", true, "Foo", "", "", "", "", false},
      {u"function Foo::", true, "Foo", "", "", "", "", false},
      {u"strlen()", true, "", "", "strlen", "", "", false},
      {u"\\Ns\\Name", true, "", "", "", "Ns\\Name", "", false},
      {u"file.php", true, "", "", "", "", "", true},
      {u"https://example.com x", true, "", "", "", "", "x", true},
      {u"://x", false, "", "", "", "", "", false},
      {u"class \\A\\B desc", true, "A\\B", "", "", "", "desc", false},
  };
  for (const auto& c : cases) {
    SeeTag::SeeTarget t;
    bool ok = SeeTag::ParseSee(c.text, 5, t);
    EXPECT_EQ(ok, c.ok) << U8(c.text);
    // The expected fields describe successful parses, so a rejected target such as "://x" is
    // checked for its result alone.
    if (!ok) continue;
    EXPECT_EQ(U8(t.ClassName.QualifiedName.ToString()), c.className) << U8(c.text);
    EXPECT_EQ(U8(t.MemberName.Name.Value()), c.member) << U8(c.text);
    EXPECT_EQ(U8(t.FunctionName.QualifiedName.ToString()), c.function) << U8(c.text);
    EXPECT_EQ(U8(t.PlainName.QualifiedName.ToString()), c.plain) << U8(c.text);
    EXPECT_EQ(U8(t.Description), c.description) << U8(c.text);
    EXPECT_EQ(t.LinkSpan.IsValid(), c.link) << U8(c.text);
  }
  // the member span after a bare "::" is empty, right after it; with "function" there is none
  SeeTag::SeeTarget t;
  // One target is filled by three calls in a row, so each check also needs the call before it to
  // leave nothing behind. The base of 5 plus the five characters of "Foo::" gives the member span
  // its start of 10.
  SeeTag::ParseSee(u"Foo::", 5, t);
  EXPECT_EQ(t.MemberName.Span, Text::Span(10, 0));
  SeeTag::ParseSee(u"function Foo::", 5, t);
  EXPECT_FALSE(t.MemberName.Span.IsValid());
  SeeTag::ParseSee(u"\\Ns\\Name", 5, t);
  // The leading backslash is missing from the printed name in the table but survives as this flag,
  // and the span still counts it: 8 characters.
  EXPECT_TRUE(t.PlainName.QualifiedName.IsFullyQualifiedName());
  EXPECT_EQ(t.PlainName.Span, Text::Span(5, 8));
}

TEST(TagClassesTest, NameTagVariable) {
  struct {
    std::u16string_view line;
    bool has;
    std::string name;
  } cases[] = {{u"@name $foo more", true, "foo"}, {u"@name $", false, ""}, {u"@name word rest", true, "word"}};
  for (const auto& c : cases) {
    auto p = ParseLines({c.line});
    Syntax::VariableNameRef name;
    // The name is declared anew for each row, so the empty text expected for a lone "$" can't come
    // from the row before.
    EXPECT_EQ(p.First<NameTag>()->HasVariableName(name), c.has) << U8(c.line);
    EXPECT_EQ(U8(name.Name().Value()), c.name) << U8(c.line);
  }
}

TEST(TagClassesTest, TraceTagKeepsTheFirstRun) {
  auto p = ParseLines({u"@psalm-trace $x + 1"});
  auto* tag = p.First<TraceTag>();
  ASSERT_NE(tag, nullptr);
  // The expression ends at the first blank, so "+ 1" becomes description although it would
  // continue the expression in PHP.
  EXPECT_EQ(U8(tag->ExpressionText()), "$x");
  EXPECT_EQ(tag->ExpressionSpan(), Text::Span(p.At(u"$x"), 2));
  EXPECT_EQ(U8(tag->DescriptionView()), "+ 1");
}

TEST(TagClassesTest, TextForms) {
  auto p = ParseLines({u"@deprecated use other", u"@internal"});
  EXPECT_EQ(U8(p.Tags[0]->ToString()), "@deprecated use other");
  // No blank follows the name when this tag has no description, unlike the access tag.
  EXPECT_EQ(U8(p.Tags[1]->ToString()), "@internal");
  EXPECT_EQ(p.Tags[0]->NameSpan(), Text::Span(p.At(u"@deprecated"), 11));
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
