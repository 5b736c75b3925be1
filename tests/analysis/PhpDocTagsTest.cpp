// The param, var, global and use tags that concern one variable or trait, and class
// names with their type texts.
#include <gtest/gtest.h>

#include "analysis/types/NameUtils.h"
#include "analysis/types/PHPDoc.h"
#include "phpdoc/DocBlock.h"
#include "phpdoc/tags/TypedTags.h"
#include "platform/Utf.h"

namespace {

using Quillon::PHP::ControlFlow::NameUtils;
using Quillon::PHP::ControlFlow::TypeRef::Helpers::PHPDoc;
using Quillon::PHP::DocComments::DocBlock;
using Quillon::PHP::DocComments::DocCommentExtensions;
using Quillon::Platform::Utf16ToUtf8;
namespace Syntax = Quillon::PHP::Syntax;

std::string TypeOf(const Quillon::PHP::DocComments::TypeVarDescTag* tag) {
  if (!tag) return "<none>";
  auto text = DocCommentExtensions::GetTypeNameString(tag);
  return text ? Utf16ToUtf8(*text) : "<no type>";
}

TEST(PhpDocTagsTest, ParamTagsByPositionAndByName) {
  // Neither tag names a variable, so the zero-based index decides: 1 gives the second tag, string,
  // and 2 lies past the end.
  DocBlock positional(u"/**\n * @param int\n * @param string\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetParamTag(&positional, 1, u"b")), "string");
  EXPECT_EQ(TypeOf(PHPDoc::GetParamTag(&positional, 2, u"c")), "<none>");
  DocBlock overridden(u"/**\n * @param int $x\n * @phpstan-param positive-int $x\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetParamTag(&overridden, 0, u"x")), "positive-int");
  // The same tags in reverse order: the phpstan type must win wherever it stands, not because it
  // comes last.
  DocBlock toolFirst(u"/**\n * @phpstan-param positive-int $x\n * @param int $x\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetParamTag(&toolFirst, 0, u"x")), "positive-int");
  DocBlock named(u"/**\n * @param int $a\n * @param string $b\n */");
  // Index 0 alone would give int, so this shows that a matching name beats the position.
  EXPECT_EQ(TypeOf(PHPDoc::GetParamTag(&named, 0, u"b")), "string");
  EXPECT_EQ(PHPDoc::GetParamTag(nullptr, 0, u"x"), nullptr);
}

TEST(PhpDocTagsTest, VarAndGlobalTags) {
  DocBlock vars(u"/**\n * @var int $a\n * @var string $b\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetVarTag(&vars, u"b")), "string");
  // Variable names are case-sensitive in PHP, and an empty name must not match an arbitrary tag.
  EXPECT_EQ(PHPDoc::GetVarTag(&vars, u"B"), nullptr);
  EXPECT_EQ(PHPDoc::GetVarTag(&vars, u""), nullptr);
  // Here the variable's name comes from the separate name tag, while the type stays on the global
  // tag.
  DocBlock pending(u"/**\n * @global wpdb\n * @name $wpdb\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetGlobalTag(&pending, u"wpdb")), "wpdb");
  EXPECT_EQ(PHPDoc::GetGlobalTag(&pending, u"other"), nullptr);
  DocBlock direct(u"/**\n * @global array $wp_filter\n */");
  EXPECT_EQ(TypeOf(PHPDoc::GetGlobalTag(&direct, u"wp_filter")), "array");
}

TEST(PhpDocTagsTest, ClassNamesKeepTheirGenericText) {
  Syntax::NamingContext naming;
  naming.EnsureAliases()[Syntax::Alias(Syntax::AliasKind::Type, Syntax::Name(u"Box"))] = Syntax::QualifiedName::Parse(u"Lib\\Box", true);
  // A trap: static is a keyword, so its row expects "static" back and not this alias's target.
  naming.EnsureAliases()[Syntax::Alias(Syntax::AliasKind::Type, Syntax::Name(u"static"))] = Syntax::QualifiedName::Parse(u"X\\Y", true);
  struct Case {
    const char16_t* Text;
    const char* Name;
    const char* Spec;  // null: none kept
  } cases[] = {
      {u"Box<int>", "Lib\\Box", "Box<int>"},
      {u"((Box)", "Lib\\Box", "((Box)"},
      {u"Box", "Lib\\Box", nullptr},
      {u"static", "static", nullptr},
      {u"\\Other\\Name", "Other\\Name", nullptr},
  };
  for (const Case& k : cases) {
    const std::u16string text = k.Text;
    auto spec = NameUtils::MakeQualifiedNameSpec(&text, &naming);
    EXPECT_EQ(Utf16ToUtf8(spec.Name.ToString()), k.Name) << Utf16ToUtf8(k.Text);
    EXPECT_EQ(spec.Spec.has_value(), k.Spec != nullptr) << Utf16ToUtf8(k.Text);
    // The check above doesn't stop the test on failure, so both sides are tested before either is
    // read.
    if (k.Spec && spec.Spec) {
      EXPECT_EQ(Utf16ToUtf8(*spec.Spec), k.Spec);
    }
  }
  EXPECT_FALSE(NameUtils::MakeQualifiedNameSpec(nullptr, &naming).HasValue());

  // The second tag is a union, and only its member named Counter may come back, with its own
  // argument.
  DocBlock uses(u"/**\n * @use Other<int>\n * @use Counter<string>|Named\n */");
  auto spec = PHPDoc::GetTraitUseSpec(&uses, Syntax::QualifiedName::Parse(u"Counter", false));
  ASSERT_TRUE(spec.Spec.has_value());
  EXPECT_EQ(Utf16ToUtf8(*spec.Spec), "Counter<string>");
  auto bare = PHPDoc::GetTraitUseSpec(&uses, Syntax::QualifiedName::Parse(u"Missing", false));
  EXPECT_EQ(bare.Name.ToString(), u"Missing");
  EXPECT_FALSE(bare.Spec.has_value());
}

}  // namespace
