/*
 * Checks how doc-comment text with HTML elements, code marks, inline tags and web addresses turns
 * into Markdown. Most cases go through `Md`, which lets the expected results be written as plain
 * UTF-8 literals. The other tests look at null and empty input and at the order of the token spans
 * that the text parser returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "phpdoc/text/DocBlockText.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"

namespace Quillon::PHP::DocComments {
namespace {

std::string Md(const char* text) {
  DocBlockText t(Platform::Utf8ToUtf16(text));
  return Platform::Utf16ToUtf8(DocBlockTextExtensions::ToMarkdown(t));
}

// In these rows a code element on one line becomes inline code, while one with line breaks becomes
// a fenced block, labelled "php" if it holds an opening PHP tag. Blanks at the end of a code line
// are dropped. A bold end tag is replaced without looking for its start, so "x</b>y" gives "x**y".
TEST(MarkdownTest, Conversions) {
  struct {
    const char* text;
    const char* markdown;
  } cases[] = {
      {"Plain text, no markup.", "Plain text, no markup."},
      {"a <b>w</b> b", "a **w** b"},
      {"<i>w</i>", "__w__"},
      {"x<br>y", "x\ny"},
      {"x<br/>y", "x\ny"},
      {"x<hr>y", "x\n---\n\ny"},
      {"Use <code>foo()</code> here", "Use `foo()` here"},
      {"<code>\n<?php echo 1;\n</code>", "```php\n\n<?php echo 1;\n```\n"},
      {"<code>\nline one\nline two  \n</code>", "```\n\nline one\nline two\n```\n"},
      {"```js\nvar x;\n```", "```js\nvar x;\n```\n"},
      {"a ```x``` b", "a `x` b"},
      {"`inline`", "`inline`"},
      {"<ul><li>one</li><li>two</li></ul>", "one\ntwo\n"},
      {"{@link https://example.com/a the docs}", "[the docs](https://example.com/a)"},
      {"{@link https://example.com/a}", "[https://example.com/a](https://example.com/a)"},
      {"{@see Foo::bar()}", "`Foo::bar()`"},
      {"{@LINK relative/page.html Page}", "[Page](relative/page.html)"},
      {"See https://example.com/x.", "See [https://example.com/x](https://example.com/x)."},
      // a web link inside an inline link or a "p" element is not linked twice
      {"{@link https://a.example/b text}", "[text](https://a.example/b)"},
      {"<p>see https://a.example</p>", "see https://a.example"},
      // attributes, digits in names and other elements stay
      {"<a href=\"x\">y</a>", "<a href=\"x\">y</a>"},
      {"<h1>t</h1>", "<h1>t</h1>"},
      {"<span>t</span>", "<span>t</span>"},
      // a lone end tag, an end tag in other case
      {"x</b>y", "x**y"},
      {"<b>x</B>", "<b>x**"},
      // tags inside code stay; a nested code start is ignored
      {"<code><b>x</b></code>", "`<b>x</b>`"},
      // only web and relative targets are links
      {"{@link javascript:alert(1) click}", "click"},
      {"{@link file:///etc/passwd f}", "f"},
      {"{@link //evil.example x}", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md(c.text), c.markdown) << c.text;
}

// Null and empty differ: a null text throws, an empty one gives an empty string and no tokens.
TEST(MarkdownTest, NullAndEmpty) {
  EXPECT_THROW(DocBlockTextExtensions::ToMarkdown(nullptr), Platform::ArgumentNullException);
  EXPECT_EQ(Md(""), "");
  EXPECT_TRUE(DocBlockTextParser::Parse(u"").empty());
}

TEST(MarkdownTest, TokensCoverTheText) {
  std::u16string text = u"a <b>b</b> `c` {@see D} https://e.example <x>";
  auto tokens = DocBlockTextParser::Parse(text);
  // This must be an `ASSERT`, because `front` and `back` on an empty vector are undefined.
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(tokens.front().Span.Start, 0);
  EXPECT_EQ(tokens.back().Span.End(), static_cast<int32_t>(text.size()));
  // Neighbours may touch or leave a gap, but a token may not start before the one ahead of it has
  // ended.
  for (size_t i = 1; i < tokens.size(); ++i) EXPECT_LE(tokens[i - 1].Span.End(), tokens[i].Span.Start);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
