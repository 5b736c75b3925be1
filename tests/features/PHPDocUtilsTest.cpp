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
  for (const Case& c : {Case{"start of the type", offset(u"int"), true}, Case{"after the bar", offset(u"null"), true},
                        Case{"end of the type", offset(u"null") + 4, true}, Case{"the variable", offset(u"$a") + 1, false},
                        Case{"the description", offset(u"value"), false}, Case{"the tag name", offset(u"@param") + 2, false},
                        Case{"an imported name", offset(u"Row") + 1, true}, Case{"where it is imported from", offset(u"Table") + 1, false},
                        Case{"before the comment", at - 1, false}, Case{"negative", -1, false}}) {
    EXPECT_EQ(PHPDocUtils::IsInTypeName(&block, c.position), c.inType) << c.name;
  }
  EXPECT_FALSE(PHPDocUtils::IsInTypeName(nullptr, at));
}
