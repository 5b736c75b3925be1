/*
 * Follows Blade templates through two stages: the lexer turns text into delimiter and directive
 * tokens, and the block parser pairs these into blocks with a content span plus the PHP text to
 * put before and after it. Spans are offsets into the template, so the tests cut the source text
 * with them and compare the pieces. A final step projects a use block to its class name and alias.
 */
#include <gtest/gtest.h>

#include <string>

#include "frameworks/blade/BladeBlockParser.h"
#include "frameworks/blade/BladeLexer.h"

using namespace Quillon::PHP::Blade;
using Quillon::PHP::Text::Span;

namespace {

// The span must lie within the text: a start beyond the end makes substr throw, while an excess
// length is cut off.
std::u16string TextOf(std::u16string_view text, Span span) {
  return std::u16string(text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length)));
}

struct LexCase {
  std::u16string Text;
  std::vector<std::pair<BladeTokenType, std::u16string>> Tokens;  // kind and text
};

TEST(BladeLexerTest, TokensOfTheDelimitersTagsAndPhpRegions) {
  // Tokens cover only delimiters and directives; the text between them yields none. An unclosed
  // comment does not swallow the rest, so the echo after it is still found. HTML comments and PHP
  // regions hide what they contain, and a doubled @ suppresses the directive. @media is plain text
  // inside a style element but a tag outside, whereas @font-face gives the tag @font even there.
  const LexCase cases[] = {
      {u"{{ $a }}", {{BladeTokenType::ContentTextOpen, u"{{"}, {BladeTokenType::TextClose, u"}}"}}},
      {u"@{{ $a }}", {{BladeTokenType::TextOpen, u"@{{"}, {BladeTokenType::TextClose, u"}}"}}},
      {u"{{{ $a }}}", {{BladeTokenType::EscapedTextOpen, u"{{{"}, {BladeTokenType::EscapedTextClose, u"}}}"}}},
      {u"{!! $a !!}", {{BladeTokenType::RawTextOpen, u"{!!"}, {BladeTokenType::RawTextClose, u"!!}"}}},
      {u"{{-- x --}}", {{BladeTokenType::CommentOpen, u"{{--"}, {BladeTokenType::CommentClose, u"--}}"}}},
      {u"a {{-- never closed {{ $b }}", {{BladeTokenType::CommentOpen, u"{{--"}, {BladeTokenType::ContentTextOpen, u"{{"},
                                         {BladeTokenType::TextClose, u"}}"}}},
      {u"<?php echo '{{'; ?>", {{BladeTokenType::PhpOpen, u"<?php"}, {BladeTokenType::PhpClose, u"?>"}}},
      {u"<?= $a ?>", {{BladeTokenType::PhpOpen, u"<?="}, {BladeTokenType::PhpClose, u"?>"}}},
      {u"<!-- @if($a) {{ $b }} -->", {}},
      {u"x !!} y", {{BladeTokenType::RawTextClose, u"!!}"}}},
      {u"@foo1 x", {}},
      {u"@@if Foo::bar", {}},
      {u"mail me@home.", {{BladeTokenType::Tag, u"@home"}}},
      {u"<style>@media (x) {}</style>", {}},
      {u"<style>@font-face {}</style>", {{BladeTokenType::Tag, u"@font"}}},
      {u"@media (x)", {{BladeTokenType::Tag, u"@media"}}},
      {u"{{ $a->b@foo; }}", {{BladeTokenType::ContentTextOpen, u"{{"}, {BladeTokenType::Tag, u"@foo"}}},
  };
  for (const auto& c : cases) {
    auto tokens = BladeLexer::Tokenize(c.Text);
    SCOPED_TRACE(std::string(c.Text.begin(), c.Text.end()));
    // The comparison stops here on a wrong count, because the loop indexes both lists with the
    // same i.
    ASSERT_EQ(tokens.size(), c.Tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
      EXPECT_EQ(tokens[i].Type, c.Tokens[i].first) << i;
      EXPECT_EQ(TextOf(c.Text, tokens[i].Span), c.Tokens[i].second) << i;
    }
  }
}

TEST(BladeLexerTest, ArgumentsEndWhereThePhpLexerSaysSo) {
  // Counting parentheses alone would stop too early: in foo(')') the quoted one is part of a
  // string and closes nothing. The span includes the outer parentheses, also when they are empty.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"@if ($a > 1) x", u"($a > 1)"},
      {u"@include('a(b)')", u"('a(b)')"},
      {u"@x(foo(')'), 1)", u"(foo(')'), 1)"},
      {u"@y()", u"()"},
  };
  for (const auto& [text, argument] : cases) {
    auto tokens = BladeLexer::Tokenize(text);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].Type, BladeTokenType::Tag);
    EXPECT_EQ(TextOf(text, tokens[0].ArgumentSpan), argument);
  }
  auto bare = BladeLexer::Tokenize(u"a @csrf b");
  ASSERT_EQ(bare.size(), 1u);
  // A directive without parentheses is told apart from one with empty ones by an invalid span.
  EXPECT_FALSE(bare[0].ArgumentSpan.IsValid());
}

TEST(BladeBlockParserTest, EchoesCommentsAndPhpRegions) {
  std::u16string text = u"{{ $a }}@{{ $b }}{{-- c --}}{{{ $d }}}{!! $e !!}";
  auto blocks = BladeBlockParser(text).ResolveBlocks();
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].Type, BladeBlockType::PHP);
  // Prefix, content and suffix join into PHP code: "{{ $a }}" becomes "echo ( $a )". The content
  // span keeps the inner spaces, while the block's span covers the braces too.
  EXPECT_EQ(*blocks[0].Prefix, u"echo (");
  EXPECT_EQ(*blocks[0].Suffix, u")");
  EXPECT_EQ(TextOf(text, blocks[0].ContentSpan), u" $a ");
  EXPECT_EQ(TextOf(text, blocks[0].Span), u"{{ $a }}");
  // The escaped echo stays literal text, so its block is a string and not PHP.
  EXPECT_EQ(blocks[1].Type, BladeBlockType::String);
  EXPECT_EQ(*blocks[1].Prefix, u"@{{");
  EXPECT_EQ(blocks[2].Type, BladeBlockType::Comment);
  // Triple braces wrap the content in htmlspecialchars; the raw form after it gets the same bare
  // echo as the double braces.
  EXPECT_EQ(*blocks[3].Prefix, u"echo htmlspecialchars(");
  EXPECT_EQ(TextOf(text, blocks[3].ContentSpan), u" $d ");
  EXPECT_EQ(*blocks[4].Prefix, u"echo (");

  std::u16string php = u"a<?php $x = 1; ?>b<?= $y ?> <?php $open";
  blocks = BladeBlockParser(php).ResolveBlocks();
  // The plain text between the regions forms no block of its own.
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(TextOf(php, blocks[0].ContentSpan), u" $x = 1; ");
  EXPECT_EQ(*blocks[0].Prefix, u"\n");
  EXPECT_EQ(*blocks[1].Prefix, u" echo ");
  // A region that is never closed runs to the end of the text.
  EXPECT_EQ(TextOf(php, blocks[2].ContentSpan), u" $open");
}

TEST(BladeBlockParserTest, PhpDirectivesUseAndKeywords) {
  std::u16string text = u"@php $a = 1; @endphp @php($b) @endphp @use('App\\Models\\Post', 'P') @if($c)";
  auto blocks = BladeBlockParser(text).ResolveBlocks();
  // @php, @endphp + pair, @php(...) keyword + block, lone @endphp keyword, @use keyword + use, @if keyword.
  ASSERT_EQ(blocks.size(), 9u);
  EXPECT_EQ(blocks[0].Type, BladeBlockType::Keyword);
  // Keyword spans leave out the @ sign.
  EXPECT_EQ(TextOf(text, blocks[0].ContentSpan), u"php");
  EXPECT_EQ(blocks[1].Type, BladeBlockType::Keyword);
  EXPECT_EQ(blocks[2].Type, BladeBlockType::PHP);
  // Blocks are not strictly in text order: both keywords of the pair precede the code between
  // them.
  EXPECT_EQ(TextOf(text, blocks[2].ContentSpan), u" $a = 1; ");
  EXPECT_EQ(*blocks[2].Prefix, u"");
  EXPECT_EQ(TextOf(text, blocks[4].ContentSpan), u"$b");
  // The form with parentheses gets a newline as prefix and its content excludes them, while the
  // paired form above has an empty prefix.
  EXPECT_EQ(*blocks[4].Prefix, u"\n");
  EXPECT_EQ(blocks[5].Type, BladeBlockType::Keyword);  // the unmatched @endphp
  EXPECT_EQ(blocks[7].Type, BladeBlockType::Use);
  Span name;
  BladeBlockProjectionHelper::Alias alias;
  // Splits the arguments into name and alias. The name span leaves out the quotes, so it can be
  // mapped straight back to the template.
  ASSERT_TRUE(BladeBlockProjectionHelper::TryProjectUseBlock(text, blocks[7], name, alias));
  EXPECT_EQ(TextOf(text, name), u"App\\Models\\Post");
  EXPECT_EQ(alias.Text, u"P");
  EXPECT_EQ(blocks[8].Type, BladeBlockType::Keyword);
}

}  // namespace
