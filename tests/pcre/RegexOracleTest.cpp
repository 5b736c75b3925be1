// The checker against the engine PHP compiles with, in process: many
// generated patterns agree in verdict and position, accepted ones in their
// capture count and group names.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../support/PcreOracle.h"
#include "../support/PhpPatterns.h"
#include "pcre/Regex.h"
#include "platform/Utf.h"

namespace {

using Quillon::Library::RegularExpressions::Regex;
using Quillon::Library::RegularExpressions::RegexParseException;
using Quillon::Testing::PcreCompile;

// Feeds fixed and generated patterns to both Regex and PcreCompile and fails wherever the two
// differ. Check turns one Regex construction, thrown refusal included, into a plain record;
// Compare sets that record beside the engine's answer and counts the mismatches. The generators
// glue random pieces between slashes and append a modifier, drawing from the random engine their
// caller owns. Each such test seeds its own engine with a constant, so tests do not depend on each
// other's order and a rerun of the same build sees the same patterns. One test instead holds
// PcreCompile itself against the warnings of an installed php.
struct Ours {
  bool Refused = false;
  // Empty for an accepted pattern. A refusal may also lack a position, and Compare takes two empty
  // positions as equal.
  std::optional<int32_t> Position;
  std::string Message;
  // Filled only on acceptance, as are the names; after a refusal both keep their defaults and are
  // not compared.
  int32_t CaptureCount = 0;
  // A sorted map, so that equality does not depend on the order in which either side lists its
  // groups.
  std::map<std::string, int32_t> Names;
};

// Only RegexParseException counts as a refusal. Anything else thrown leaves this function and
// fails the running test.
Ours Check(const std::string& pattern) {
  Ours o;
  try {
    // The last argument bypasses the cache of compiled patterns, so a repeated pattern is parsed
    // again instead of being answered from an earlier construction.
    Regex r(pattern, 512, false);
    o.CaptureCount = r.CaptureCount();
    // Names are held as UTF-16 and converted to UTF-8 here, the form Compare checks against the
    // engine's names.
    for (const auto& [name, number] : r.Compiled().GroupNameMap)
      o.Names.emplace(Quillon::Platform::Utf16ToUtf8(name), number);
  } catch (const RegexParseException& e) {
    o.Refused = true;
    o.Position = e.Position();
    o.Message = e.Message();
  }
  return o;
}

// Disagreements, printed (up to a few) with both sides' view.
int Compare(const std::vector<std::string>& patterns, int report = 40) {
  int wrong = 0;
  for (const std::string& p : patterns) {
    const auto theirs = PcreCompile(p);
    const Ours ours = Check(p);
    // Every refusal has its text.
    if (ours.Refused) {
      // The wording is not compared with the engine's, so this is the only check on the message.
      EXPECT_FALSE(ours.Message.empty()) << p;
    }
    // The checks run from coarse to fine: verdict first, then position for two refusals, or
    // capture count and names for two acceptances. A later step can only turn the result false,
    // never back to true.
    bool same = theirs.Refused == ours.Refused;
    if (same && theirs.Refused) same = theirs.Position == ours.Position;
    if (same && !theirs.Refused) {
      same = theirs.CaptureCount == ours.CaptureCount;
      std::map<std::string, int32_t> names;
      // emplace keeps the first number listed for a name, so where J lets several groups share one
      // name the lowest-listed entry stands for them all.
      for (const auto& [name, number] : theirs.Names) names.emplace(name, number);
      same = same && names == ours.Names;
    }
    // The increment sits in the condition so that every mismatch is counted while only the first
    // ones are printed: with 100 mismatches and a limit of 40, 40 failures appear and 100 is
    // returned.
    if (!same && ++wrong <= report) {
      // PrintToString escapes bytes that do not print. In the report -1 means no position, and two
      // OK lines with equal counts mean that the group names differ.
      ADD_FAILURE() << "pattern " << ::testing::PrintToString(p) << "\n  pcre: "
                    << (theirs.Refused ? theirs.Message + " at " + std::to_string(theirs.Position.value_or(-1))
                                       : "OK, " + std::to_string(theirs.CaptureCount) + " groups")
                    << "\n  ours: "
                    << (ours.Refused ? ours.Message + " at " + std::to_string(ours.Position.value_or(-1))
                                     : "OK, " + std::to_string(ours.CaptureCount) + " groups");
    }
  }
  return wrong;
}

TEST(RegexOracleTest, TableOfConstructs) {
  // In the first pattern both branches of (?| start numbering at 1, so a and b share group 1, c is
  // 2 and d is 3: three captures, not four.
  const std::vector<std::string> patterns{
      "/(?|(a)|(b)(c))(d)/", "/(?<x>a)(?<y>b)\\k<y>/", "/(?|(?<x>a)|(?<x>b))/", "/(?J)(?<x>a)(?<x>b)/",
      "/(?<=\\d+)x/",        "/(?<=a+)b(/",            "/\\2(?<=a+)/",          "/(?<=a+)\\2/",
      "/(?<=\\Ca)/u",        "/a(?<=\\C)/u",           "/\\2/",                 "/[b-\\!]/",
      "/(?<\xe2\x82\xac>a)/u", "/\\p{Kawi}/",          "/\\p{Hrkt}/",           "/\\p{Zzzz}/",
      "/(?=a\\K)/",          "/a/r",                   "/(?(?C1)(?=a)b)/",      "/(?P>x)(?<x>a)/",
      "/(?(?C\"x\")\n/x",    "/Rq(?(?C\"x\")\\Qhxd/", "/(?(?C1) (?=a)b)/x",    "/(?<!(*ACCEPT)(*nlb:bc\\X))/",
  };
  EXPECT_EQ(Compare(patterns), 0);
}

// Declared early because the next test draws from both generators before their definitions.
std::string Generate(std::mt19937& rng);
std::string GenerateFromConstructs(std::mt19937& rng);

// The oracle itself answers as php does: verdict, and position where PHP
// names an offset.
TEST(RegexOracleTest, TheOracleAgreesWithPhp) {
  std::mt19937 rng(5);
  // The fixed entries include failures that come before compilation, such as an empty string or a
  // missing end delimiter; php names no offset for those, so only the verdict is checked.
  std::vector<std::string> patterns{"/(?=a\\K)/", "/a/r", "/a/n", "/(?<=\\d+)x/", "(abc(", "", "/a/e", "/\\p{Kawi}/"};
  // Odd n takes loose pieces and even n whole constructs, 150 of each.
  for (int n = 0; n < 300; ++n) patterns.push_back(n % 2 ? Generate(rng) : GenerateFromConstructs(rng));
  const auto php = Quillon::Testing::PhpPatternWarnings(patterns);
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  // The loop below indexes both lists with the same i, so a length mismatch must end the test
  // here.
  ASSERT_EQ(php.size(), patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i) {
    const auto oracle = PcreCompile(patterns[i]);
    EXPECT_EQ(oracle.Refused, php[i].has_value()) << patterns[i] << " php: " << php[i].value_or("OK");
    // Positions can be compared only when both sides refuse; a split verdict was already reported
    // just above.
    if (!oracle.Refused || !php[i]) continue;
    // Searches from the end, because the offset is the last thing the warning states.
    const size_t at = php[i]->rfind(" at offset ");
    if (at == std::string::npos) continue;
    // 11 is the length of " at offset ". php counts from the first character after the delimiter,
    // the oracle from the start of the whole string, so the delimiter's length is added: for
    // "/refused-(/" offset 9 becomes position 10.
    EXPECT_EQ(oracle.Position, std::stoi(php[i]->substr(at + 11)) + static_cast<int32_t>(patterns[i].find('/') + 1))
        << patterns[i] << " php: " << *php[i];
  }
}

std::string Generate(std::mt19937& rng) {
  // No piece in any of the generators holds a slash, which would end the pattern early and turn
  // the rest into modifiers. A backslash drawn last can still escape the closing slash and leave
  // the pattern without an end delimiter.
  static const std::vector<std::string> pieces{
      "(", ")", "[", "]", "{", "}", "\\", "*", "+", "?", "|", "^", "$", "-", ":", "<", ">", "=", "!", "#", "&", "'",
      "\"", "P", "R", "g", "k", "p", "x", "u", "Q", "E", "b", "B", "d", "D", "s", "S", "w", "W", "h", "H", "v", "V",
      "N", "X", "K", "C", "A", "z", "Z", "G", "c", "o", "e", "a", "f", "0", "1", "2", "3", ",", ".", "_", " ", "\n",
      "\xc3\xa9", "\xe2\x82\xac", "\xff", "\xc3", "(?", "(?<", "(?P<", "(?'", "(?|", "(?(", "(?:", "(*", "\\p{",
      "\\g{", "\\k<", "(?<=", "(?<!", "\\x{", "[:", ":]", "{2}", "{1,3}", "{2,}", "(?i)", "(?x)", "(?J)", "(?n)",
      "(*MARK:", "(?C", "[\\Q", "(?xx)[ a]", "[\\x{", "\\N{U+", "(?<\xc3\xa9>", "(?<\xd9\xa1>", "\\p{^L}", "[[:word:]-a]", "(?i)[A-Z]", "(?n)(a)\\1", "(*UTF)", "Lu", "Greek", "L", "x>", "\\d", "\\1", "\\2", "(?1)", "(?-1)", "(?+1)", "(?R)",
      "a+", "(a)", "(?<n>a)", "i", "j", "y", "T", "q", "l", "F", "U", "8", "9", "(?xx)", "(?-x)", "\\N{U+41}",
      "\\o{101}", "(?^i)", "[[:^digit:]", "\\cA", "(?C\"x\")", "(?C{a}", "(*LIMIT_MATCH=10)", "(*CR)", "(*NOTEMPTY)",
      "\\x{D800}", "\\x{110000}", "(?<abcdefghijabcdefghijabcdefghijab>", "\\u", "\\x{", "(?-i:", "(?P>n)", "\\g<1>", "\\k<n>", "(?&n)", "(?(1)", "(?(<n>)", "(?(DEFINE)", "(*ACCEPT)", "(*F)", "\\Q", "\\E",
  };
  // Repeated entries are weights: three blanks among twelve leave about a quarter of the patterns
  // without a modifier.
  static const std::vector<std::string> modifiers{"", "", "", "u", "x", "xu", "i", "n", "J", "s", "m", "U"};
  std::string p = "/";
  // The length is drawn once, in the loop's initialiser, and gives 1 to 12 pieces: a draw of 25
  // yields 25 % 12 + 1 = 2.
  for (int n = 0, length = 1 + static_cast<int>(rng() % 12); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Mostly well-formed patterns from whole constructs, every second one
// broken by a piece of syntax put in somewhere.
std::string GenerateFromConstructs(std::mt19937& rng) {
  // Even an unbroken body can be refused: (?<n>a) drawn twice repeats a name without J, and \k<n>
  // may come with no group n at all.
  static const std::vector<std::string> atoms{
      "a", "b\\d", "[a-z]", "[^\\w-]", "(a|b)", "(?:x)", "(?<n>a)", "\\k<n>", "(?i:a)", "x{2,3}", "\\p{L}",
      "\\x{41}", "(?=a)", "(?<=ab)", "(?<!a|bc)", "(?|(a)|(b)(c))", "(*SKIP)", "\\Qa.b\\E", "\xc3\xa9", "\\1",
      "(?1)", "(?(1)a|b)", "(?(<n>)a)", "(?'m'b)", "(?P<o>c)", "(?P=o)", "\\g{-1}", "(?>a+)", "[[:alpha:]\\s]",
      "\\R", "\\X", "\\h+", "^", "$", ".", "\\b", "(?x) a # c\n", "(?(DEFINE)(?<d>x))(?&d)", "(*MARK:m)",
      "(?C1)", "\\N", "[\\x{100}-\\x{200}]", "\\p{Greek}", "(*pla:a)", "(?<=\\d{2})", "(?s:.)"};
  static const std::vector<std::string> quantifiers{"", "", "", "*", "+", "?", "{2}", "{1,}", "*?", "++", "{0,3}?"};
  static const std::vector<std::string> breakers{"(", ")", "[", "]", "{", "\\", "*", "?", "|", "(?", "(*", "\\g",
                                                 "\\k", "\\p", "<", "-", "\\E", "\\Q", "#", "\xff"};
  static const std::vector<std::string> modifiers{"", "", "u", "x", "i", "n", "J", "xu", "U", "s"};
  std::string body;
  for (int n = 0, length = 1 + static_cast<int>(rng() % 6); n < length; ++n) {
    // The test on n keeps an alternation sign from opening the body; later atoms get one in front
    // about one time in five.
    if (n > 0 && rng() % 5 == 0) body += "|";
    body += atoms[rng() % atoms.size()] + quantifiers[rng() % quantifiers.size()];
  }
  // The + 1 lets the breaker land after the last byte too. Offsets count bytes, so it may split an
  // escape, a group opener or a multi-byte character.
  if (rng() % 2 == 0) body.insert(rng() % (body.size() + 1), breakers[rng() % breakers.size()]);
  return "/" + body + "/" + modifiers[rng() % modifiers.size()];
}

std::string GenerateClasses(std::mt19937& rng) {
  static const std::vector<std::string> pieces{"[", "]", "^", "-", "\\", "[:alpha:]", "[:", ":]", "\\d", "a", "z",
      "\\Q", "\\E", " ", "#", "\n", "(?x)", "(?xx)", "(?-x)", "\\n", "\\x41", "\\b", "\xc3\xa9", "\\p{L}",
      "\\s", "(", ")", "*", "{2}", "\t", "(?#c)", "\\ ", "\\#", "[^", "[]", "[^]", "\\N", "\\c", "\\o{", "}"};
  static const std::vector<std::string> modifiers{"", "x", "u", "xu", "i"};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 10); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Classes, quoting and extended mode, where ranges meet \E, blanks and sets.
TEST(RegexOracleTest, GeneratedClassesAgree) {
  std::mt19937 rng(99);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateClasses(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateGroups(std::mt19937& rng) {
  // Numbers sit on both sides of limits: callouts take numbers up to 255, so C1 can be valid where
  // C256 cannot.
  static const std::vector<std::string> pieces{"(?", "(?<", "(?P", "(?'", "(?(", "R", "&", "DEFINE", "VERSION>=10.0",
      "VERSION=10", "1", "2", "0", "+", "-", "|", ")", "(", "(*", "MARK", "SKIP", "ACCEPT", "pla:", "atomic:", "nlb:",
      ":", "\\g", "\\k", "{", "}", "<", ">", "'", "x", "a", "_", "\xc3\xa9", "=", "!", "C", "C1", "C256", "`x`",
      "{y}", "#", "i", "J", "^", "n", "s", "P=", "P>", "\\1", "\\8", "*", "?", "(?|"};
  static const std::vector<std::string> modifiers{"", "u", "x", "J", "n"};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 12); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Group syntax: names, conditions, callouts, verbs and the word forms.
TEST(RegexOracleTest, GeneratedGroupsAgree) {
  std::mt19937 rng(4242);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateGroups(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateEscapes(std::mt19937& rng) {
  static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789{},<>'-+^ #.*?|()[]";
  // 65535 is the largest repeat count the engine takes and 65536 the first it refuses.
  static const std::vector<std::string> pieces{"{", "}", ",", "1", "2", "65535", "65536", "x", "*", "+", "?", " ", "#",
      "\n", "(?#c)", ")", "(", "\xc3\xa9", "\xff", "\xe2\x82", "a", "U+", "41", "ff", "7", "9", "(?x)", "(?xx)", "[", "]"};
  static const std::vector<std::string> modifiers{"", "u", "x", "xu", "i", "U"};
  std::string p = "/";
  // About half the steps add a backslash with one character, the rest a bare piece, so longer
  // escapes arise only by chance: \x, {, 41 and } in a row give \x{41}.
  for (int n = 0, length = 1 + static_cast<int>(rng() % 10); n < length; ++n)
    p += rng() % 2 ? std::string("\\") + letters[rng() % letters.size()] : pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Escapes of every letter and digit, numbers at the limits, quantifiers.
TEST(RegexOracleTest, GeneratedEscapesAgree) {
  std::mt19937 rng(31337);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateEscapes(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateLookbehinds(std::mt19937& rng) {
  // The closing parenthesis is listed three times so that more of the opened look-behinds and
  // groups get closed and reach the length check.
  static const std::vector<std::string> pieces{"(?<=", "(?<!", "(*plb:", "(*nlb:", "a", "bc", "\\d", ".", "[ab]", "a{2}",
      "a{1,2}", "a?", "(a|bc)", "(?:a|b)", "(a|b)", "\\1", "\\2", "(?1)", "(?2)", "\\R", "\\X", "\\C", "\\K",
      "(?=x+)", "|", ")", ")", ")", "\\b", "^", "$", "\\p{L}", "\xc3\xa9", "(?i)", "\\Q ab\\E", "(*ACCEPT)",
      "(?(1)a|b)", "(?(1)ab|c)", "(?|(a)|(bc))", "(?>a|bc)", "\\h", "\\N", "\\x{100}", "(a+)", "(ab|c)", "(?<n>a)",
      "\\k<n>", "(?&n)", "(?R)", "*", "+", "{3}", "(*MARK:m)", "\\z", "\\G", "(?<=a(?<=b))", "a{0}", "(?:)"};
  static const std::vector<std::string> modifiers{"", "", "u", "i", "x"};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 10); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Look-behind lengths: groups, references, calls, verbs, nesting, quantified
// assertions.
TEST(RegexOracleTest, GeneratedLookbehindsAgree) {
  std::mt19937 rng(2718);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateLookbehinds(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateUtf(std::mt19937& rng) {
  // Whole characters stand beside sequences that UTF-8 forbids. Neighbouring pieces can also join
  // up: \xc3 followed by \x80 is one valid character.
  static const std::vector<std::string> pieces{"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xd9\xa1", "\xc3",
      "\xff", "\x80", "\xed\xa0\x80", "\xc0\x80", "\xf4\x90\x80\x80", "a", "[", "]", "-", "(", ")", "?", "*",
      "{2}", "(?<", ">", "\\k<", "\\", "(?(", "(*", ":", "|", "\\p{", "}", "\\x{", "#", " ", "(?x)", "\\Q", "\\E"};
  // Three of the four choices turn UTF mode on; the blank one runs the same bytes as single
  // characters.
  static const std::vector<std::string> modifiers{"u", "u", "xu", ""};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 10); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Multi-byte characters and broken UTF-8 where positions are counted.
TEST(RegexOracleTest, GeneratedUtf8Agrees) {
  std::mt19937 rng(1618);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateUtf(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateExtended(std::mt19937& rng) {
  // A bare # in extended mode comments out everything up to the next newline piece, so a
  // parenthesis or bracket after it does not count, while without x it is a literal.
  static const std::vector<std::string> pieces{" ", "\t", "\n", "#", "#c\n", "a", "*", "+", "?", "{2}", "{1,3}", "(?#c)",
      "\\E", "\\Q", "(", ")", "(?x)", "(?-x)", "(?xx)", "[", "]", "\\ ", "\\#", "|", "(?i:", "\\d", "\x0b", "\x0c", "\r"};
  static const std::vector<std::string> modifiers{"x", "x", "", "xu"};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 12); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Extended mode: blanks, comments and quoting between items and signs.
TEST(RegexOracleTest, GeneratedExtendedAgrees) {
  std::mt19937 rng(99991);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateExtended(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

std::string GenerateOptions(std::mt19937& rng) {
  // Option letters are separate pieces, so groups such as (?i-x) are assembled by chance. Two
  // pieces declare the name n, which makes the verdict depend on whether J is in force at that
  // point.
  static const std::vector<std::string> pieces{"(?", "i", "m", "s", "x", "xx", "n", "J", "U", "^", "-", ":", ")", "(",
      "a", "(?<n>a)", "(?<n>b)", "(?<m>c)", "\\k<n>", "|", "(?|", "+", "*", "X", "e", "r", "u", "(?i)", "(?^)", "(?-)"};
  static const std::vector<std::string> modifiers{"", "J", "n", "x"};
  std::string p = "/";
  for (int n = 0, length = 1 + static_cast<int>(rng() % 12); n < length; ++n) p += pieces[rng() % pieces.size()];
  return p + "/" + modifiers[rng() % modifiers.size()];
}

// Inline options with names, branch resets and duplicate names.
TEST(RegexOracleTest, GeneratedOptionsAgree) {
  std::mt19937 rng(55);
  std::vector<std::string> patterns;
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateOptions(rng));
  EXPECT_EQ(Compare(patterns), 0);
}

TEST(RegexOracleTest, GeneratedPatternsAgree) {
  std::mt19937 rng(20260);
  std::vector<std::string> patterns;
  patterns.reserve(200000);
  for (int n = 0; n < 100000; ++n) patterns.push_back(Generate(rng));
  // Continues with the same engine, so changing the loop above also changes the patterns made
  // here.
  for (int n = 0; n < 100000; ++n) patterns.push_back(GenerateFromConstructs(rng));
  const int wrong = Compare(patterns);
  int refused = 0;
  // Compare returns only the number of mismatches, so the share of refusals is measured by
  // compiling every 50th pattern again: 4000 of the 200000.
  for (size_t n = 0; n < patterns.size(); n += 50) refused += PcreCompile(patterns[n]).Refused;
  std::printf("generated: %zu, disagreeing %d, refused (sampled) %d of %zu\n", patterns.size(), wrong, refused,
              patterns.size() / 50);
  EXPECT_EQ(wrong, 0);
  // Both verdicts are well represented.
  EXPECT_GT(refused, static_cast<int>(patterns.size() / 50 / 5));
  // With 4000 samples the bounds are 800 and 3200, both exclusive. Outside them the generators
  // would mostly exercise one verdict, and agreement would say little about the other.
  EXPECT_LT(refused, static_cast<int>(patterns.size() / 50 * 4 / 5));
}

// Every name ICU gives a script, a binary property, a general category or a
// bidi class: \p takes it exactly when the engine does.
TEST(RegexOracleTest, PropertyNamesAsTheEngineTakesThem) {
  std::vector<std::string> names;
  // ICU returns null for a name choice a value does not have, and those are skipped.
  const auto add = [&](UProperty property, int32_t value) {
    for (int choice = 0; choice < 4; ++choice)
      if (const char* name = u_getPropertyValueName(property, value, static_cast<UPropertyNameChoice>(choice))) {
        names.push_back(name);
        // Both prefixes go on every value whatever its property, so a bidi class also appears
        // behind sc: and a script behind bc=, where the two sides must still give the same
        // verdict.
        names.push_back(std::string("sc:") + name);
        names.push_back(std::string("bc=") + name);
      }
  };
  // ICU's maximum is itself a valid value, hence the + 1; the category count further down is
  // already one past the last.
  for (int32_t script = 0; script < u_getIntPropertyMaxValue(UCHAR_SCRIPT) + 1; ++script) add(UCHAR_SCRIPT, script);
  for (int32_t bidi = 0; bidi < u_getIntPropertyMaxValue(UCHAR_BIDI_CLASS) + 1; ++bidi) add(UCHAR_BIDI_CLASS, bidi);
  for (int32_t gc = 0; gc < U_CHAR_CATEGORY_COUNT; ++gc) add(UCHAR_GENERAL_CATEGORY, gc);
  for (int32_t p = UCHAR_BINARY_START; p < UCHAR_BINARY_LIMIT; ++p)
    for (int choice = 0; choice < 3; ++choice)
      if (const char* name = u_getPropertyName(static_cast<UProperty>(p), static_cast<UPropertyNameChoice>(choice)))
        names.push_back(name);
  // Without names the comparison would pass on an empty list, so a short list ends the test.
  ASSERT_GT(names.size(), 500u);
  std::vector<std::string> patterns;
  for (const std::string& name : names) {
    // Each name is tried in two settings: Greek gives /\p{Greek}/ without u, and /[\P{Greek}]/u,
    // negated inside a class.
    patterns.push_back("/\\p{" + name + "}/");
    patterns.push_back("/[\\P{" + name + "}]/u");
  }
  EXPECT_EQ(Compare(patterns), 0);
}

}  // namespace
