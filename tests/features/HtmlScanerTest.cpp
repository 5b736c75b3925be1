/*
 * Feeds short HTML strings to SimpleHtmlScaner and compares the tokens and the state it ends in; a
 * separate test checks which paths PathUtils2 takes for Blade files. Scan calls ParseHtml until
 * the scanner's window is used up and cuts each token's text out of the whole string, since spans
 * count from its start. The scanner keeps its state when SetWindow moves it on, so the pieces of a
 * text must be scanned in order.
 */
#include <gtest/gtest.h>

#include <string>

#include "features/PathUtils2.h"
#include "features/SimpleHtmlScaner.h"

using Quillon::PHP::Editor::PathUtils2;
using Quillon::PHP::Editor::SimpleHtmlScaner;

namespace {

std::vector<std::pair<int32_t, std::u16string>> Scan(SimpleHtmlScaner& scanner, std::u16string_view text) {
  std::vector<std::pair<int32_t, std::u16string>> tokens;
  while (scanner.Position() < scanner.End()) {
    auto token = scanner.ParseHtml(true);
    tokens.emplace_back(token.Kind, std::u16string(text.substr(static_cast<size_t>(token.Span.Start),
                                                              static_cast<size_t>(token.Span.Length))));
  }
  return tokens;
}

TEST(SimpleHtmlScanerTest, ElementWithAttributeAndText) {
  std::u16string text = u"<div class=\"a\">x</div>";
  SimpleHtmlScaner scanner(text, 0, static_cast<int32_t>(text.size()));
  std::vector<std::pair<int32_t, std::u16string>> expected = {
      {8, u"<"}, {6, u"div"}, {15, u" "}, {4, u"class"}, {14, u"="}, {5, u"\"a\""},
      {9, u">"}, {11, u"x"}, {10, u"</"}, {6, u"div"},  {9, u">"}};
  EXPECT_EQ(Scan(scanner, text), expected);
}

TEST(SimpleHtmlScanerTest, StateCarriesAcrossPieces) {
  std::u16string text = u"<a href=\"x y\"><!-- a b --><script>if (a<b) {}</script><SCRIPT>";
  // The value and the comment each end in a later piece.
  SimpleHtmlScaner scanner(text, 0, 11);
  Scan(scanner, text);
  EXPECT_EQ(scanner.CurrentState(), SimpleHtmlScaner::DoubleQuotedValue);
  // A window is a start and an end offset, not a length. This one, from 11 to 19, closes the
  // quoted value and the tag and then opens the comment.
  scanner.SetWindow(text, 11, 19);
  Scan(scanner, text);
  EXPECT_EQ(scanner.CurrentState(), SimpleHtmlScaner::InComment);
  scanner.SetWindow(text, 19, 34);
  Scan(scanner, text);
  EXPECT_EQ(scanner.CurrentState(), SimpleHtmlScaner::ScriptContent);
  auto close = static_cast<int32_t>(text.find(u"</script>"));
  scanner.SetWindow(text, 34, close);
  auto script = Scan(scanner, text);
  ASSERT_FALSE(script.empty());
  // The < in a<b opens no tag inside a script: the whole content is one token.
  EXPECT_EQ(script[0], std::make_pair(11, std::u16string(u"if (a<b) {}")));
  EXPECT_EQ(scanner.CurrentState(), SimpleHtmlScaner::ScriptContent);
  scanner.SetWindow(text, close, static_cast<int32_t>(text.size()));
  Scan(scanner, text);
  EXPECT_EQ(scanner.CurrentState(), SimpleHtmlScaner::OutsideOfTag);  // upper case is no script element
}

TEST(SimpleHtmlScanerTest, LessThanWithSpaceIsInvalid) {
  std::u16string text = u"< div>";
  SimpleHtmlScaner scanner(text, 0, static_cast<int32_t>(text.size()));
  auto tokens = Scan(scanner, text);
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_EQ(tokens[1], std::make_pair(12, std::u16string(u" div")));
}

TEST(PathUtils2Test, BladeFilesByExactSuffix) {
  // Case counts, and the leading dot belongs to the suffix, so blade.php alone is not enough.
  EXPECT_TRUE(PathUtils2::IsBladeFile(u"file:///v/x.blade.php"));
  EXPECT_TRUE(PathUtils2::IsBladeFile(u".blade.php"));
  EXPECT_FALSE(PathUtils2::IsBladeFile(u"file:///v/x.Blade.php"));
  EXPECT_FALSE(PathUtils2::IsBladeFile(u"blade.php"));
  EXPECT_FALSE(PathUtils2::IsBladeFile(u"x.blade.php.bak"));
}

}  // namespace
