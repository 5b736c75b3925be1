/*
 * Pins down how StringExtension cuts identifiers into words, rebuilds them in a naming convention,
 * and splits or joins plain text. Two helpers, Words and Lines, run the splitters to the end and
 * copy the pieces into vectors, so that a test can compare a whole result at once. The convention
 * tests depend on the word rules: a change in where words break shows up in both.
 */
#include <gtest/gtest.h>

#include "model/project/StringExtension.h"

using Quillon::PHP::Nodes::StringExtension;
using Convention = StringExtension::NamingConvention;

namespace {
std::vector<std::u16string> Words(std::u16string_view text) {
  std::vector<std::u16string> out;
  for (auto w : StringExtension::SplitToWords(text)) out.emplace_back(w);
  return out;
}
// With keep set, the characters of a line break stay at the end of the line they close.
std::vector<std::u16string> Lines(std::u16string_view text, bool keep) {
  std::vector<std::u16string> out;
  StringExtension::SplitLinesEnumerator e(text, keep);
  while (e.MoveNext()) out.emplace_back(e.Current());
  return out;
}
}  // namespace

TEST(StringExtension, IdentifiersSplitIntoWords) {
  using W = std::vector<std::u16string>;
  // A capital starts a word only after a character that is not a capital, so getHTMLValue gives
  // get and HTMLValue. Digits stay with the word before them. Separators are dropped but still
  // divide, which leaves an empty word between two of them or before a leading one.
  struct Case { std::u16string_view text; W words; } cases[] = {
      {u"AlignAssignments", {u"Align", u"Assignments"}}, {u"getHTMLValue", {u"get", u"HTMLValue"}},
      {u"php8Attributes", {u"php8", u"Attributes"}},     {u"user_id", {u"user", u"id"}},
      {u"a__b", {u"a", u"", u"b"}},                      {u"-x", {u"", u"x"}},
      {u"ABC", {u"ABC"}},                                {u"fooBar2Baz", {u"foo", u"Bar2", u"Baz"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Words(c.text), c.words) << std::string(c.text.begin(), c.text.end());
}

TEST(StringExtension, IdentifiersTakeTheConvention) {
  struct Case { std::u16string_view prefix, identifier; Convention convention; std::u16string_view expected; } cases[] = {
      {u"", u"AlignAssignments", Convention::snake_case, u"align_assignments"},
      {u"", u"AlignAssignments", Convention::camelCase, u"alignAssignments"},
      {u"", u"AlignAssignments", Convention::KebabCaseLowerCase, u"align-assignments"},
      {u"", u"AlignAssignments", Convention::SpaceSeparatedLowerCase, u"align assignments"},
      {u"", u"XMLParserOptions", Convention::snake_case, u"xmlparser_options"},
      {u"php_format", u"spaceAfterCast", Convention::snake_case, u"php_format_space_after_cast"},
      {u"", u"user__id", Convention::PascalCase, u"UserId"},
  };
  // An empty word adds nothing in PascalCase: user__id splits into user, an empty word and id, and
  // becomes UserId.
  for (const auto& c : cases) EXPECT_EQ(StringExtension::AdjustIdentifier(c.prefix, c.identifier, c.convention), c.expected);
  EXPECT_EQ(StringExtension::LaravelViewKebabCase(u"", u"Admin/UserProfile"), u"admin.user-profile");
  EXPECT_EQ(StringExtension::LaravelViewKebabCase(u"components.", u"Admin/UserProfile"), u"components.admin.user-profile");
}

TEST(StringExtension, FirstCharactersWordsAndJoins) {
  EXPECT_EQ(StringExtension::ToUpperFirstChar(u"\u00e9lan"), u"\u00c9lan");
  EXPECT_EQ(StringExtension::ToUpperFirstChar(u"1abc"), u"1abc");
  EXPECT_EQ(StringExtension::ToUpperFirstChar(std::nullopt), u"");
  EXPECT_EQ(StringExtension::ToLowerFirstChar(u"Foo"), u"foo");
  using Quillon::Platform::StringComparison;
  // The prefix must end where a word ends: an underscore or the end of the text will do, a further
  // letter or digit will not.
  EXPECT_TRUE(StringExtension::StartsWithWord(u"suppress_warning", u"suppress", StringComparison::Ordinal));
  EXPECT_FALSE(StringExtension::StartsWithWord(u"suppressed", u"suppress", StringComparison::Ordinal));
  EXPECT_TRUE(StringExtension::StartsWithWord(u"Suppress", u"suppress", StringComparison::OrdinalIgnoreCase));
  EXPECT_FALSE(StringExtension::StartsWithWord(u"suppress2", u"suppress", StringComparison::Ordinal));
  EXPECT_EQ(StringExtension::IndexOfNonWhiteSpace(u" \t x"), 3);
  EXPECT_EQ(StringExtension::IndexOfNonWhiteSpace(u"  "), -1);
  EXPECT_TRUE(StringExtension::EndsWithLineBreak(u"a\u2028"));
  EXPECT_FALSE(StringExtension::EndsWithLineBreak(u""));
  std::u16string trimmed = u"a \n\t";
  EXPECT_EQ(StringExtension::TrimEnd(trimmed), u"a");
  std::optional<std::u16string_view> items[] = {u"a", std::nullopt, u"c"};
  std::u16string joined;
  EXPECT_EQ(StringExtension::AppendJoin(&joined, u", ", items), u"a, , c");
  std::u16string prefixed;
  // The prefix is written even for the null item, so three items give $a, $ and $c.
  EXPECT_EQ(StringExtension::AppendJoin(&prefixed, u'|', u"$", items), u"$a|$|$c");
  EXPECT_THROW(StringExtension::AppendJoin(nullptr, u", ", items), std::invalid_argument);
}

TEST(StringExtension, TextsSplitIntoLines) {
  using L = std::vector<std::u16string>;
  EXPECT_EQ(Lines(u"a\r\nb", false), (L{u"a", u"b"}));
  EXPECT_EQ(Lines(u"a\r\nb", true), (L{u"a\r\n", u"b"}));
  // A break at the end opens one more, empty line, and an empty text is one empty line, whereas
  // Words returns nothing for it.
  EXPECT_EQ(Lines(u"a\n", false), (L{u"a", u""}));
  EXPECT_EQ(Lines(u"", false), (L{u""}));
  // Only \r followed by \n counts as a single break; two \r in a row are two breaks with an empty
  // line between them.
  EXPECT_EQ(Lines(u"a\r\rb", false), (L{u"a", u"", u"b"}));
}
