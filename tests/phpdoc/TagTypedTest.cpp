/*
 * Checks tags that carry a type, a variable and a description, found through their common base
 * class or their own type. The first tests cover plain lines and the spans they keep. The middle
 * ones cover the brace blocks used in WordPress comments, whose "@type" lines are folded into one
 * array or object shape, including blocks that never close or nest very deeply. The last covers
 * templates, type aliases and imports, where an identifier takes the place of the variable.
 */
#include <gtest/gtest.h>

#include "TagTestSupport.h"
#include "phpdoc/tags/TypedTags.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Testing;

TEST(TagTypedTest, TypesVariablesAndDescriptions) {
  // The type may also stand after the variable: "$cb (callable(int): void)" and "optional $x int"
  // both take it, while in "$count number" the word stays in the description. Three dots before a
  // variable are skipped, but two dots or an "&" stop the search, so the variable is missing and
  // the text from there on becomes description.
  struct {
    std::u16string_view line;
    std::string type, variable, description;
  } cases[] = {
      {u"@param int $count number", "int", "count", "number"},
      {u"@param $count number", "<null>", "count", "number"},
      {u"@param $cb (callable(int): void) the callback", "(callable(int): void)", "cb", "the callback"},
      {u"@param optional $x int", "int", "x", ""},
      {u"@var optional", "<null>", "<null>", ""},
      {u"@param string ...$parts", "string", "parts", ""},
      {u"@param string .. $x", "string", "<null>", ".. $x"},
      {u"@param int &$x", "int", "<null>", "&$x"},
      {u"@param $x", "<null>", "x", ""},
      {u"@return $this", "$this", "<null>", ""},
      {u"@return static fluent", "static", "<null>", "fluent"},
      {u"@throws \\RuntimeException when", "\\RuntimeException", "<null>", "when"},
      {u"@extends Base<int, string>", "Base<int, string>", "<null>", ""},
      {u"@phpstan-assert-if-true string $x", "string", "x", ""},
      {u"@property-read Foo $bar the bar", "Foo", "bar", "the bar"},
  };
  for (const auto& c : cases) {
    auto p = ParseLines({c.line});
    // The lookup uses dynamic_cast to the base class, so one loop serves param, return, throws,
    // extends and property tags alike.
    auto* tag = p.First<TypeVarDescTag>();
    ASSERT_NE(tag, nullptr) << U8(c.line);
    EXPECT_EQ(U8(tag->TypeName()), c.type) << U8(c.line);
    EXPECT_EQ(U8(tag->VariableText()), c.variable) << U8(c.line);
    EXPECT_EQ(U8(tag->DescriptionView()), c.description) << U8(c.line);
  }
}

TEST(TagTypedTest, SpansAndCapabilities) {
  auto p = ParseLines({u"@param int $count number"});
  auto* tag = p.First<ParamTag>();
  EXPECT_EQ(tag->TypeNameSpan(), Text::Span(p.At(u"int"), 3));
  // The span includes the "$", so it has 6 characters starting at 18, while the variable's text in
  // the table above leaves it out.
  EXPECT_EQ(tag->VariableNameSpan(), Text::Span(p.At(u"$count"), 6));
  EXPECT_EQ(tag->Variable().Span(), tag->VariableNameSpan());
  EXPECT_EQ(U8(tag->ToString()), "@param int $count number");

  auto closure = ParseLines({u"@param-closure-this Foo $x"});
  auto* c = closure.First<ParamClosureThisTag>();
  ASSERT_NE(c, nullptr);
  // The type is built around the written "Foo" and appears nowhere in the comment in this form,
  // which is why its span is invalid.
  EXPECT_EQ(U8(c->TypeName()), "callable(Foo $this)");
  EXPECT_FALSE(c->TypeNameSpan().IsValid());

  auto ext = ParseLines({u"@phpstan-require-implements I", u"@extends B"});
  EXPECT_TRUE(ext.First<RequireImplementsTag>()->IsRequire());
  // The kind tells implementing (2) from extending (1), and IsRequire() separately tells the
  // "require" form from the plain one.
  EXPECT_EQ(ext.First<RequireImplementsTag>()->ExtendsKind(), 2);
  EXPECT_FALSE(ext.First<ExtendsTag>()->IsRequire());
  EXPECT_EQ(ext.First<ExtendsTag>()->ExtendsKind(), 1);
}

TEST(TagTypedTest, WordPressHashNotation) {
  auto p = ParseLines({u"@param array $args {", u"    Optional. Arguments.", u"", u"    @type string $name Name.",
                       u"    @type int    $id   Id.", u"}", u"@return bool"});
  auto* tag = p.First<ParamTag>();
  ASSERT_NE(tag, nullptr);
  // The shape is assembled from the "@type" lines: the "$" is dropped from each name, and the
  // entries' own descriptions are left out. As with the closure type, no single stretch of text
  // matches it, so the span is invalid.
  EXPECT_EQ(U8(tag->TypeName()), "array{name:string,id:int}");
  EXPECT_FALSE(tag->TypeNameSpan().IsValid());
  EXPECT_EQ(U8(tag->DescriptionView()), "Optional. Arguments.");
  // The closing brace ends the block, so the tag after it must come out as a tag of its own.
  ASSERT_NE(p.First<ReturnTag>(), nullptr);
  EXPECT_EQ(U8(p.First<ReturnTag>()->TypeName()), "bool");

  struct {
    std::u16string_view head;
    std::string type;
  } heads[] = {
      {u"@param string|array $args {", "string|array|array{0:int,1:string}"},
      {u"@param string[] $a {", "string[]|array{0:int,1:string}"},
      {u"@param stdClass $o {", "stdClass|object{0:int,1:string}"},
  };
  // A bare "array" is replaced by the shape, as the test above shows, but a longer type keeps its
  // text and gets the shape as a further union member, so "string[]" becomes
  // "string[]|array{...}". Entries without a variable are numbered from 0, and "stdClass" gives an
  // object shape.
  for (const auto& h : heads) {
    auto q = ParseLines({h.head, u"    @type int", u"    @type string", u"}"});
    EXPECT_EQ(U8(q.First<ParamTag>()->TypeName()), h.type) << U8(h.head);
  }

  // nested blocks
  auto nested = ParseLines({u"@param array $args {", u"    @type array $inner {", u"        @type int $a", u"    }",
                            u"    @type bool $flag", u"}"});
  // The inner block is resolved first and its shape replaces the "array" of the entry that opened
  // it; after its brace, $flag belongs to the outer block again.
  EXPECT_EQ(U8(nested.First<ParamTag>()->TypeName()), "array{inner:array{a:int},flag:bool}");
}

TEST(TagTypedTest, TypesThatTakeTheBraceNotation) {
  struct {
    std::u16string_view type;
    std::u16string_view keyword;  // empty: none
  } cases[] = {
      {u"array", u"array"},          {u"string[]", u"array"},       {u"object|array", u"array"},
      {u"stdClass|int[]", u"array"}, {u"object", u"object"},        {u"WP_Post|object", u"object"},
      {u"STDCLASS", u"object"},      {u"\\StdClass", u"object"},     {u"stdclas", u""},
      {u"arra|[", u""},              {u"Objec", u""},               {u"", u""},
  };
  for (const auto& c : cases) {
    // The preset value shows that the call writes the keyword even when it returns false: it must
    // come back empty, not "unset".
    std::u16string_view keyword = u"unset";
    // Names match without regard to case and with a leading backslash, but only as whole union
    // members, so "stdclas" and "Objec" fail. If both kinds occur, array wins, whatever their
    // order: "stdClass|int[]" gives "array".
    EXPECT_EQ(TypeVarDescTag::CanBeWordPressStructuredType(c.type, keyword), !c.keyword.empty()) << U8(c.type);
    EXPECT_EQ(keyword, c.keyword) << U8(c.type);
  }
}

TEST(TagTypedTest, WordPressBlocksThatDoNotClose) {
  // Without its "}" the block ends at the next tag left of its entries: the
  // return tag is not swallowed.
  auto p = ParseLines({u"@param array $args {", u"    Arguments.", u"    @type int $id", u"@return string the result"});
  ASSERT_NE(p.First<ParamTag>(), nullptr);
  // "@return" stands left of the "@type" column, so it closes the block, and the entry read so far
  // still counts.
  EXPECT_EQ(U8(p.First<ParamTag>()->TypeName()), "array{id:int}");
  auto* ret = p.First<ReturnTag>();
  ASSERT_NE(ret, nullptr);
  EXPECT_EQ(U8(ret->TypeName()), "string");
  EXPECT_EQ(U8(ret->DescriptionView()), "the result");

  // a tag other than "@type" at the entries' column: the block is not taken
  auto other = ParseLines({u"@param array $a {", u"  @type int $x", u"  @other y", u"}"});
  EXPECT_EQ(U8(other.First<ParamTag>()->TypeName()), "array");

  // entries indented by more than 10 blanks are text: the block closes with an empty shape
  auto deep = ParseLines({u"@param array $a {", u"            @type int $x", u"}"});
  EXPECT_EQ(U8(deep.First<ParamTag>()->TypeName()), "array{}");

  // at the end of the comment the close mark ends the block
  auto open = ParseLines({u"@param array $a {", u"  @type int $x"});
  EXPECT_EQ(U8(open.First<ParamTag>()->TypeName()), "array{x:int}");
}

TEST(TagTypedTest, DeeplyNestedBlocksAreBounded) {
  // Every line opens a further block: the nesting read stops at a fixed depth
  // instead of running out of stack.
  std::u16string text = u"/**\n * @param array $a {\n";
  // The text is built by hand because ParseLines takes a list fixed when the test is written.
  for (int i = 0; i < 20000; ++i) text += u" *   @type array $k {\n";
  text += u" * @return int\n */";
  SharedString summary;
  DocTagList tags;
  DocParser::Parse(text, 0, nullptr, summary, tags);
  // Exactly two tags may result: the nested "@type" lines must not surface as tags of their own,
  // and the return tag must survive.
  ASSERT_EQ(tags.size(), 2u);
  auto* param = dynamic_cast<ParamTag*>(tags[0].get());
  ASSERT_NE(param, nullptr);
  std::u16string_view type = ViewOf(param->TypeName());
  // Just the first 8 characters are compared, since the rest of the type depends on where the
  // depth limit cuts the nesting.
  EXPECT_EQ(type.substr(0, 8), u"array{k:");
  EXPECT_NE(dynamic_cast<ReturnTag*>(tags[1].get()), nullptr);
}

TEST(TagTypedTest, TypeAliases) {
  auto t = ParseLines({u"@template T of \\Countable the items"});
  auto* tpl = t.First<TemplateTag>();
  ASSERT_NE(tpl, nullptr);
  EXPECT_EQ(U8(tpl->IdentifierText()), "T");
  EXPECT_EQ(U8(tpl->TypeName()), "\\Countable");
  EXPECT_EQ(U8(tpl->DescriptionView()), "the items");
  EXPECT_EQ(U8(tpl->ToString()), "@template T of \\Countable the items");
  auto as = ParseLines({u"@template T as Foo"});
  // The bound is introduced by "of"; with "as" no type is read and both words fall into the
  // description.
  EXPECT_EQ(U8(as.First<TemplateTag>()->TypeName()), "<null>");
  EXPECT_EQ(U8(as.First<TemplateTag>()->DescriptionView()), "as Foo");

  // The equals sign is optional, and so are the blanks around it; the three spellings must give
  // the same alias.
  for (std::u16string_view line : {u"@phpstan-type UserId = int", u"@phpstan-type UserId int", u"@phpstan-type UserId=int"}) {
    auto p = ParseLines({line});
    auto* tag = p.First<TypeTag>();
    EXPECT_EQ(U8(tag->IdentifierText()), "UserId") << U8(line);
    EXPECT_EQ(U8(tag->TypeName()), "int") << U8(line);
  }
  EXPECT_EQ(U8(ParseLines({u"@phpstan-type UserId"}).First<TypeTag>()->TypeName()), "<null>");

  auto imp = ParseLines({u"@phpstan-import-type Foo from Bar as Baz"});
  auto* tag = imp.First<TypeImportTag>();
  ASSERT_NE(tag, nullptr);
  // The identifier is the name the type has after the import: "Baz" when "as" is given, otherwise
  // the imported name itself, as the "@psalm-import-type" line shows.
  EXPECT_EQ(U8(tag->IdentifierText()), "Baz");
  EXPECT_EQ(U8(tag->ImportedType()), "Foo");
  EXPECT_EQ(U8(tag->ImportedFrom()), "Bar");
  EXPECT_EQ(tag->ImportedTypeSpan(), Text::Span(imp.At(u"Foo"), 3));
  EXPECT_EQ(tag->ImportedFromSpan(), Text::Span(imp.At(u"Bar"), 3));
  EXPECT_EQ(tag->Identifier().Span, Text::Span(imp.At(u"Baz"), 3));
  EXPECT_EQ(U8(ParseLines({u"@psalm-import-type Foo from Bar"}).First<TypeImportTag>()->IdentifierText()), "Foo");
  auto dangling = ParseLines({u"@phpstan-import-type Foo from"});
  EXPECT_EQ(U8(dangling.First<TypeImportTag>()->ImportedFrom()), "<null>");
  // A "from" with nothing behind it is not consumed as a keyword but kept as description.
  EXPECT_EQ(U8(dangling.First<TypeImportTag>()->DescriptionView()), "from");

  // A tag can also be built from a name and a type without a comment; it then prints as "@type"
  // with no equals sign.
  TypeTag configured(u"Id", u"int|string");
  EXPECT_EQ(U8(configured.ToString()), "@type Id int|string");
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
