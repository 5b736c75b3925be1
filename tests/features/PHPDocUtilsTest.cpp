// Where a position stands in a doc comment, for the editor's typing triggers.
#include <gtest/gtest.h>

#include "features/editor/PHPDocUtils.h"

using Quillon::PHP::DocComments::DocBlock;
using Quillon::PHP::Features::Editor::PHPDocUtils;
namespace Text = Quillon::PHP::Text;

TEST(PHPDocUtilsTest, IsInTypeName) {
  // The comment stands at offset 10 of its file, as a lexer would place it.
  const std::u16string comment = u"/** @param int|null $a the value\n * @phpstan-import-type Row from Table */";
  const int at = 10;
  // Turns a piece of the comment's text into a position in the file. The count is zero-based, so
  // the default picks the first occurrence; the text has to occur in the comment.
  auto offset = [&](std::u16string_view text, size_t nth = 0) {
    size_t found = comment.find(text);
    while (nth-- > 0) found = comment.find(text, found + 1);
    return at + static_cast<int>(found);
  };
  DocBlock block(Text::Span(at, static_cast<int>(comment.size())), comment);
  struct Case {
    const char* name;
    int position;
    bool inType;
  };
  // The end of a type still counts as inside it. "null" starts at index 15 of the comment, so at
  // file offset 25, and covers 25 to 28; position 29, just after its last letter, is expected to
  // be true as well.
  for (const Case& c : {Case{"start of the type", offset(u"int"), true}, Case{"after the bar", offset(u"null"), true},
                        Case{"end of the type", offset(u"null") + 4, true}, Case{"the variable", offset(u"$a") + 1, false},
                        Case{"the description", offset(u"value"), false}, Case{"the tag name", offset(u"@param") + 2, false},
                        Case{"an imported name", offset(u"Row") + 1, true}, Case{"where it is imported from", offset(u"Table") + 1, false},
                        Case{"before the comment", at - 1, false}, Case{"negative", -1, false}}) {
    EXPECT_EQ(PHPDocUtils::IsInTypeName(&block, c.position), c.inType) << c.name;
  }
  EXPECT_FALSE(PHPDocUtils::IsInTypeName(nullptr, at));
}

#include "analysis/types/NameUtils.h"
#include "parser/CodeSourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/SyntaxQueries.h"
#include "platform/FastCast.h"

TEST(PHPDocUtilsTest, TypeReferencesAsPhpDocText) {
  using namespace Quillon::PHP::Syntax;
  auto unit = CodeSourceUnit::ParseCode(u"<?php namespace N; use A\\B\\Foo; function f(?Foo $a, Foo|Bar $b, int $c, Foo $d, Foo&Bar $e) {}",
                                        u"t.php");
  Ast::FunctionDecl* function = nullptr;
  // The span is longer than the source, so it meets every element, and the single function is the
  // one kept.
  for (auto* element : QueryExtensions::ElementsIntersectingSpan(unit->Ast(), Text::Span(0, 200)))
    if (auto* found = Quillon::FastCast<Ast::FunctionDecl>(element)) function = found;
  ASSERT_NE(function, nullptr);
  const auto& params = function->Signature().FormalParams;
  ASSERT_EQ(params.size(), 5u);
  // The naming context carries the namespace and the import of Foo, which the full form needs to
  // arrive at \A\B\Foo.
  const auto* naming = Quillon::PHP::ControlFlow::NameUtils::NamingContextOf(function);
  auto text = [&](size_t i, bool addNull, bool full = false) {
    return PHPDocUtils::ToPHPDocTypeName(params[i]->TypeHint(), addNull, naming, full).value_or(u"<none>");
  };
  // A nullable hint brings its own null, even when none is asked for.
  EXPECT_EQ(text(0, false), u"Foo|null");
  EXPECT_EQ(text(1, false), u"Foo|Bar");
  // Asking for null changes a class type but not a scalar: int stays int, while Foo in the next
  // check becomes Foo|null.
  EXPECT_EQ(text(2, true), u"int");
  EXPECT_EQ(text(3, true), u"Foo|null");
  EXPECT_EQ(text(3, false, true), u"\\A\\B\\Foo");
  EXPECT_EQ(text(4, false), u"Foo&Bar");
  EXPECT_FALSE(PHPDocUtils::ToPHPDocTypeName(nullptr, false, naming, false).has_value());
  EXPECT_EQ(PHPDocUtils::DocCommentTextToMarkdown(u"  \n"), u"");
  EXPECT_EQ(PHPDocUtils::DocCommentTextToMarkdown(std::nullopt), u"");
  EXPECT_FALSE(PHPDocUtils::DocCommentTextToMarkdown(u"Some *text*").empty());
}
