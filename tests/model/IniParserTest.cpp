/*
 * Feeds short INI texts to the parser and checks the sections, keys, comments and errors that come
 * out. Every case but the bare IsSection checks goes through Parse, which builds a fresh parser
 * for each text, so nothing carries over from one case to the next. SectionNames and KeyNames
 * flatten the result into vectors, so one comparison covers the names, their order and the absence
 * of extra ones. Keys read before the first section header land in Global, later ones in the
 * section open at that point.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/config/IniParser.h"

using namespace IniParser;

namespace {

Model::IniData Parse(std::string_view text) {
  Parser::IniDataParser parser;
  return parser.Parse(text);
}

std::vector<std::string> SectionNames(const Model::IniData& data) {
  std::vector<std::string> names;
  for (const auto& section : data.Sections) names.push_back(section.SectionName);
  return names;
}

std::vector<std::string> KeyNames(const Model::KeyDataCollection& keys) {
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(key.KeyName);
  return names;
}

}  // namespace

TEST(IniParser, CommentsAndBlankLinesAloneGiveNoData) {
  auto data = Parse("; one\n\n   ; two\r\n\t\n");
  EXPECT_EQ(data.Sections.Count(), 0u);
  EXPECT_EQ(data.Global.Count(), 0u);
}

TEST(IniParser, AReopenedSectionContinuesInThePlaceOfItsFirstHeader) {
  auto data = Parse("[a]\nx = 1\n[b]\ny = 2\n[a]\nz = 3\n");
  EXPECT_EQ(SectionNames(data), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(KeyNames(data.Sections.GetSectionData("a")->Keys), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(data.Sections.GetSectionData("a")->Keys.GetKeyData("z")->Value, "3");
}

TEST(IniParser, AKeyRepeatedInAReopenedSectionIsAnErrorOnItsLine) {
  try {
    Parse("[a]\nx = 1\n[b]\n[a]\nx = 2\n");
    // Reached only when Parse returns. Without it, a parser that accepted the duplicate would skip
    // the catch block and the test would pass.
    FAIL() << "no error";
  } catch (const Exceptions::ParsingException& e) {
    EXPECT_EQ(e.Message(), "Duplicated key 'x' found in section 'a");
    EXPECT_EQ(e.LineNumber(), 5u);
    EXPECT_EQ(e.LineValue(), "x = 2");
    EXPECT_STREQ(e.what(),
                 "Duplicated key 'x' found in section 'a while parsing line number 5 with value 'x = 2' - IniParser "
                 "version: 2.5.3.0");
  }
  // The rule also covers keys outside any section, and the last line is read although no line end
  // follows it.
  EXPECT_THROW(Parse("x = 1\nx = 2"), Exceptions::ParsingException);
}

TEST(IniParser, SectionHeaders) {
  // A name made of blanks is an error, while the empty brackets below are passed over without one.
  EXPECT_THROW(Parse("[ ]\n"), Exceptions::ParsingException);
  // "[]" and headers with symbols are no sections: the keys after them stay
  // where they were.
  auto data = Parse("[]\na = 1\n[s]\n[^x]\nb = 2\n[x|y]\nc = 3\n");
  EXPECT_EQ(SectionNames(data), (std::vector<std::string>{"s"}));
  EXPECT_EQ(KeyNames(data.Global), (std::vector<std::string>{"a"}));
  EXPECT_EQ(KeyNames(data.Sections.GetSectionData("s")->Keys), (std::vector<std::string>{"b", "c"}));

  Parser::IniDataParser parser;
  for (std::string_view header : {"[*.{php,inc}]", "[src/**/*.php]", "[ a b ]", "[[x]]", "[\xC3\xA9t\xC3\xA9]", "[\"q\"]"})
    EXPECT_TRUE(parser.IsSection(header)) << header;
  for (std::string_view header : {"[a<b]", "[a>b]", "[`]", "[a", "a]"}) EXPECT_FALSE(parser.IsSection(header)) << header;
  EXPECT_EQ(Parse("[ a b ]\nk=v").Sections.GetSectionData("a b")->Keys.GetKeyData("k")->Value, "v");
}

TEST(IniParser, KeyValueLines) {
  // The first equals sign splits the line, so A gets "B = C". A line with no key before the sign,
  // or with no sign at all, adds nothing and raises no error. The number sign starts no comment,
  // so "# hash" is a key. K and k stay two keys.
  auto data = Parse("A = B = C\n= 5\nindent = 4 ; four\nempty =\n# hash = yes\n# no assignment\nK = upper\nk = lower\n");
  const auto& keys = data.Global;
  EXPECT_EQ(KeyNames(keys), (std::vector<std::string>{"A", "indent", "empty", "# hash", "K", "k"}));
  EXPECT_EQ(keys.GetKeyData("A")->Value, "B = C");
  EXPECT_EQ(keys.GetKeyData("indent")->Value, "4 ; four");
  EXPECT_EQ(keys.GetKeyData("empty")->Value, "");
  EXPECT_EQ(keys.GetKeyData("K")->Value, "upper");
}

TEST(IniParser, LineEnds) {
  auto crlf = Parse("[a]\r\nx = 1\r\ny = 2\r\n");
  EXPECT_EQ(KeyNames(crlf.Sections.GetSectionData("a")->Keys), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(crlf.Sections.GetSectionData("a")->Keys.GetKeyData("x")->Value, "1");
  // A carriage return alone does not end a line: this is one pair.
  auto cr = Parse("x = 1\ry = 2\r");
  EXPECT_EQ(KeyNames(cr.Global), (std::vector<std::string>{"x"}));
  // The inner carriage return stays in the value, while the one at the very end of the text is
  // dropped.
  EXPECT_EQ(cr.Global.GetKeyData("x")->Value, "1\ry = 2");
}

TEST(IniParser, CommentsAttachToWhatFollowsThemOrTrailTheLastSection) {
  auto data = Parse(";lead\n[a]\n;before x\nx = 1\n;tail\n");
  const auto* a = data.Sections.GetSectionData("a");
  EXPECT_EQ(a->LeadingComments, (std::vector<std::string>{"lead"}));
  EXPECT_EQ(a->Keys.GetKeyData("x")->Comments, (std::vector<std::string>{"before x"}));
  EXPECT_EQ(a->TrailingComments, (std::vector<std::string>{"tail"}));
}
