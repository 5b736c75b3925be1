// Texts glued together from the fragments that once made the lexer throw out
// of a scan (a "__halt_compiler" followed by a number or string, heredoc
// labels, interpolations, newer tokens), fed through the lexer, the parser and
// the doc-comment parser (whose trace tag parses its argument as PHP). None of
// them may throw; the lexer must cover the text and end.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parser/CodeSourceUnit.h"
#include "phpdoc/parser/DocParser.h"
#include "phpdoc/tags/CommonTag.h"
#include "platform/Utf.h"
#include "parser/Lexer.h"

namespace {

using namespace Quillon::PHP;
using Quillon::Platform::Utf16ToUtf8;
using Syntax::LanguageFeatures;
using Syntax::Lexer;
using Syntax::SharedString;
using Syntax::Tokens;

const char16_t* const kFragments[] = {
    u"__halt_compiler", u"__HALT_COMPILER", u"(", u")", u";", u"?>", u"<?php ", u"+1.0", u"-1.5", u"'1.0'", u"'1'",
    u"1.", u".5e3", u"0x1F", u"1_000", u"\"", u"`", u"$a", u"?->", u"->", u"b", u"{$", u"${", u"}", u"[", u"]",
    u"<<<EOT\n", u"<<<'EOT'\n", u"EOT", u"EOTX", u"EOT;", u"\n", u" ", u"/*", u"*/", u"/** ", u"//", u"#",
    u"yield", u" from", u"fromage", u"(void)", u"|>", u"private(set)", u"__PROPERTY__", u"\\", u"fn() => ",
    u"@trace ", u"\u00e9", u"\U0001F600", u"\x01",
};

std::u16string RandomText(std::mt19937& rng) {
  std::u16string text;
  for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n)
    text += kFragments[rng() % (sizeof kFragments / sizeof kFragments[0])];
  return text;
}

void LexToEnd(const std::u16string& text, Lexer::LexicalStates start, LanguageFeatures features) {
  Lexer lexer(text, nullptr, nullptr, features, nullptr, 0, start);
  const size_t limit = text.size() * 4 + 16;
  size_t count = 0;
  int32_t covered = 0;
  for (Tokens t = lexer.GetNextToken(); t != Tokens::END; t = lexer.GetNextToken()) {
    ASSERT_EQ(lexer.TokenPosition().Start, covered) << Utf16ToUtf8(text);
    covered = lexer.TokenPosition().End();
    ASSERT_LE(++count, limit) << Utf16ToUtf8(text);
  }
  if (start == Lexer::LexicalStates::ST_IN_SCRIPTING) {
    ASSERT_EQ(covered, static_cast<int32_t>(text.size())) << Utf16ToUtf8(text);
  }
}

}  // namespace

TEST(HostileFragmentsTest, NoTextMakesTheLexerParserOrDocParserThrow) {
  // The texts that were found first, then random ones of the same fragments.
  std::vector<std::u16string> texts = {u"__halt_compiler+1.0", u"__halt_compiler'1.0'", u"__halt_compiler'1';",
                                       u"__halt_compiler-1.5", u"__halt_compiler() ?>x<?php 1.0"};
  std::mt19937 rng(22);
  while (texts.size() < 3000) texts.push_back(RandomText(rng));
  for (const auto& text : texts) {
    const std::string shown = Utf16ToUtf8(text);
    for (auto features : {LanguageFeatures::Php74Set, LanguageFeatures::Php85Set}) {
      ASSERT_NO_THROW(LexToEnd(text, Lexer::LexicalStates::ST_IN_SCRIPTING, features)) << shown;
      if (HasFatalFailure()) return;
    }
    ASSERT_NO_THROW(Syntax::CodeSourceUnit::ParseCode(u"<?php " + text, u"fuzz.php")) << shown;
    // In a doc comment, behind a tag that parses PHP.
    SharedString summary;
    DocComments::DocTagList tags;
    const std::u16string comment = u"/**\n * @trace " + text + u"\n * @return " + text + u"\n */";
    ASSERT_NO_THROW(DocComments::DocParser::Parse(comment, 0, nullptr, summary, tags)) << shown;
  }
}
