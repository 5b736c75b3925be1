// Edits from a formatted text: the lock-step comparison with its allowed
// changes, the refusal of anything else, and the round trip over WordPress.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "features/formatter/EditHelper.h"
#include "platform/Utf.h"
#include "support/Corpus.h"

namespace Quillon::PHP::Formatter {
namespace {

// Comparable by value, so that a whole list of edits can be checked against the expected one in a
// single assertion.
struct Edit {
  int32_t start, length;
  std::u16string text;
  bool operator==(const Edit&) const = default;
};

// Drains the lazy sequence into a list. A refused difference surfaces here as an exception out of
// the loop, and the edits gathered so far are lost with it.
std::vector<Edit> Edits(std::u16string_view formatted, std::u16string_view source, int32_t flags) {
  std::vector<Edit> edits;
  for (const auto& [span, text] : EditHelper::EnumerateEdits(formatted, source, flags))
    edits.push_back({span.Start, span.Length, text});
  return edits;
}

// Copies the source between the edits and puts each replacement in its place. For "a  b" with the
// edit {2, 1, ""} it takes "a ", skips one blank and appends "b", which gives "a b".
std::u16string Apply(std::u16string_view source, const std::vector<Edit>& edits) {
  std::u16string result;
  int32_t at = 0;
  for (const auto& e : edits) {
    EXPECT_GE(e.start, at) << "edits come in source order without overlap";
    result.append(source.substr(at, e.start - at));
    result += e.text;
    // Moves past the replaced source characters; an insertion has length 0 and leaves the position
    // at its start.
    at = e.start + e.length;
  }
  result.append(source.substr(at));
  return result;
}

TEST(FormatterEditsTest, AcceptedDifferences) {
  struct Case {
    std::u16string source, formatted;
    int32_t flags;
    // Starts and lengths refer to the source and are not shifted by earlier edits. In "if(TRUE)"
    // the blank goes in at 2 and "TRUE" is still replaced at 3, its old place. Where runs of
    // blanks differ, the common part is kept: "a  b" loses its second blank at 2, not the first at
    // 1.
    std::vector<Edit> edits;
  } cases[] = {
      {u"<?php $a = 1;", u"<?php $a = 1;", 0, {}},
      {u"a  b", u"a b", 0, {{2, 1, u""}}},
      {u"a\tb", u"a b", 0, {{1, 1, u" "}}},
      {u"ab", u"a\r\n b", 0, {{1, 0, u"\r\n "}}},
      {u"if(TRUE)", u"if (true)", AllowCase, {{2, 0, u" "}, {3, 4, u"true"}}},
      {u"[1, 2]", u"[1, 2,]", 13, {{5, 0, u","}}},
      {u"{ $a = 1}", u"{ $a = 1;}", 13, {{8, 0, u";"}}},
      {u"foo();;", u"foo();", AllowRemovedSemicolons, {{6, 1, u""}}},
      {u"$a=\"x\"", u"$a = \"x\"", 0, {{2, 0, u" "}, {3, 0, u" "}}},
      // Unicode white space counts as white space.
      {u"a\u00A0b", u"a b", 0, {{1, 1, u" "}}},
      // Letters outside ASCII fold by the Unicode mapping.
      {u"$x = \u00C9;", u"$x = \u00E9;", AllowCase, {{5, 1, u"\u00E9"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.source));
    auto edits = Edits(c.formatted, c.source, c.flags);
    EXPECT_EQ(edits, c.edits);
    // Applying the edits must give the formatted text exactly, which also guards against a wrong
    // expectation in the table.
    EXPECT_EQ(Apply(c.source, edits), c.formatted);
  }
}

TEST(FormatterEditsTest, RefusedDifferencesNameTheLine) {
  struct Case {
    std::u16string source, formatted;
    int32_t flags;
    int32_t line;
  } cases[] = {
      {u"if(TRUE)", u"if (true)", 0, 1},
      {u"foo($a)", u"foo($a))", 13, 1},
      {u"foo();;", u"foo();", 0, 1},
      {u"<?php\n$a = 1;\n$b = 2;\n", u"<?php\n$a = 1;\n$b = 3;\n", 13, 3},
      {u"<?php\r\n$a;\r\n$b;", u"<?php\r\n$a;\r\n$c;", 13, 3},
      {u"abc", u"ab", 0, 1},
      {u"ab", u"abc", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.source));
    try {
      Edits(c.formatted, c.source, c.flags);
      // Reached only when the whole sequence was produced without an exception.
      ADD_FAILURE() << "accepted";
    } catch (const ContentsDoNotMatchException& e) {
      EXPECT_EQ(e.LineNumber(), c.line);
      EXPECT_EQ(e.ToUserMessage(),
                "Couldn't format the code due to unexpected change on line " + std::to_string(c.line) + ".");
      // The user's code never reaches the message an error response carries.
      EXPECT_EQ(std::string(e.what()), e.ToUserMessage());
    }
  }
  try {
    Edits(u"<?php\n$a = 1;\n$b = 3;\n", u"<?php\n$a = 1;\n$b = 2;\n", 13);
  } catch (const ContentsDoNotMatchException& e) {
    // Both lines come without their line break. The formatted text is the first argument, so "3"
    // belongs to the formatted side and "2" to the original.
    EXPECT_EQ(e.OriginalLine(), u"$b = 2;");
    EXPECT_EQ(e.FormattedLine(), u"$b = 3;");
    EXPECT_EQ(e.DetailedMessage(), "Original:\n```\n$b = 2;\n```\nFormatted:\n```\n$b = 3;\n```");
  }
}

TEST(FormatterEditsTest, EachIterationStartsAgainAndEditsComeLazily) {
  std::u16string source = u"a  b X", formatted = u"a b Y";
  auto sequence = EditHelper::EnumerateEdits(formatted, source, 0);
  auto it = sequence.begin();
  ASSERT_NE(it, sequence.end());
  EXPECT_EQ(it->first.Start, 2);  // the first edit is yielded before the difference further on is met
  // "X" against "Y" is met while looking for the second edit, so the exception comes from the
  // increment and not from begin() or EnumerateEdits. Callers must expect it in the middle of
  // their loop.
  EXPECT_THROW(++it, ContentsDoNotMatchException);
  // A new iteration compares from the start again.
  EXPECT_EQ(sequence.begin()->first.Start, 2);
}

// A copy of the text with white-space runs changed at random and keywords
// upper-cased, as a formatter that re-cased keywords would print it.
std::u16string Scramble(std::u16string_view text, std::mt19937& random) {
  static const std::set<std::u16string> keywords = {u"function", u"return", u"if",    u"else",  u"foreach", u"as",
                                                    u"array",    u"true",   u"false", u"null",  u"class",   u"new",
                                                    u"public",   u"static", u"echo",  u"while", u"isset"};
  // The empty entry lets a run vanish, so "return $a" may become "RETURN$a". The copy need not be
  // valid PHP, since the comparison is between texts.
  static const std::u16string_view runs[] = {u"", u" ", u"\n", u"\t", u"  ", u"\r\n    "};
  std::u16string copy;
  size_t i = 0;
  // Digits are no word characters here: "as2" is read as the word "as" followed by "2" and becomes
  // "AS2".
  auto isWord = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
  while (i < text.size()) {
    char16_t c = text[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
      size_t end = i;
      while (end < text.size() && (text[end] == u' ' || text[end] == u'\t' || text[end] == u'\n' || text[end] == u'\r'))
        ++end;
      // Half of the runs stay as they are, so the comparison meets equal and changed stretches in
      // turn. White space is not added where the source has none.
      if (random() % 2)
        copy.append(text.substr(i, end - i));
      else
        copy.append(runs[random() % std::size(runs)]);
      i = end;
    } else if (isWord(c)) {
      size_t end = i;
      while (end < text.size() && isWord(text[end])) ++end;
      std::u16string word(text.substr(i, end - i));
      // The set holds lower-case ASCII words and is matched exactly, so subtracting 32 turns each
      // letter into its capital, 'a' (97) into 'A' (65).
      if (keywords.count(word))
        for (char16_t& w : word) w = static_cast<char16_t>(w - 32);
      copy += word;
      i = end;
    } else {
      copy += c;
      ++i;
    }
  }
  return copy;
}

TEST(FormatterEditsTest, RoundTripOverWordPress) {
  const auto& corpus = Testing::WordPressTexts();
  if (corpus.texts.empty()) GTEST_SKIP() << "no WordPress sources";
  // The fixed seed makes a failure repeatable. One generator serves the whole corpus, so the
  // changes in a file depend on the files before it.
  std::mt19937 random(20261230);
  size_t edits = 0;
  for (size_t f = 0; f < corpus.texts.size(); ++f) {
    const std::u16string& source = corpus.texts[f];
    const std::u16string copy = Scramble(source, random);
    std::u16string rebuilt;
    rebuilt.reserve(copy.size());
    int32_t at = 0;
    try {
      // AllowCase is needed because the copy has upper-cased keywords; without it the first of
      // them would be refused.
      for (const auto& [span, text] : EditHelper::EnumerateEdits(copy, source, AllowCase)) {
        ASSERT_GE(span.Start, at);
        rebuilt.append(source, at, span.Start - at);
        rebuilt += text;
        at = span.End();
        ++edits;
      }
    } catch (const ContentsDoNotMatchException& e) {
      FAIL() << corpus.paths[f] << ": refused on line " << e.LineNumber();
    }
    // Adds what follows the last edit; with no edits this is the entire source.
    rebuilt.append(source, at);
    ASSERT_TRUE(rebuilt == copy) << corpus.paths[f];
  }
  // Shows that the scrambling did change something, since an untouched copy would pass the
  // comparison without a single edit.
  EXPECT_GT(edits, 0u);
}

}  // namespace
}  // namespace Quillon::PHP::Formatter
