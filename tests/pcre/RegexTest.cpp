// The pattern checker against PHP's preg_match: a table of accepted and
// refused patterns covering each construct, positions where they matter, and
// hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "../support/PhpPatterns.h"
#include "pcre/Regex.h"

namespace {

using Quillon::Library::RegularExpressions::Regex;
using Quillon::Library::RegularExpressions::RegexParseException;

// The error position, -1 without one; none when accepted.
std::optional<int32_t> Check(const std::string& pattern, std::string* message = nullptr) {
  try {
    Regex r(pattern);
    return std::nullopt;
  } catch (const RegexParseException& e) {
    if (message) *message = e.Message();
    return e.Position().value_or(-1);
  }
}

struct Case {
  std::string Pattern;
  bool Refused;
};

// Every entry was checked against PHP 8.2's preg_match; the agreement test
// below asks PHP again where it is installed.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases{
      // Delimiters and modifiers.
      {"", true}, {"  ", true}, {"abc", true}, {"\\a\\", true}, {"/a", true}, {"/a\\/", true}, {"  /a/ ", false},
      {"(a)", false}, {"{a}}", true}, {"[a]i", false}, {"<a<b>>", false}, {"/a/e", true}, {"/a/q", true},
      {"/a/ imsxADSUXJu\n", false}, {std::string("/a/\0", 4), true}, {"/a/n", false}, {"#a#", false}, {"~a\\~~", false},
      // Groups and parentheses.
      {"/(/", true}, {"/)/", true}, {"/(a))/", true}, {"/(?:a)(?>b)(?|c)(?=d)(?!e)(?<=f)(?<!g)/", false},
      {"/(?#comment)a/", false}, {"/(?#abc/", true}, {"/(?z)/", true}, {"/(?i-i:a)(?^i)(?xx)(?J)/", false},
      {"/(?i^)/", true}, {"/(?/", true}, {"/(?Px)/", true}, {"/(?C)(?C1)(?C\"x\")a/", false}, {"/(?*a)(?<*a)/", false},
      // Quantifiers.
      {"/*a/", true}, {"/a**/", true}, {"/^*/", true}, {"/$*/", true}, {"/\\A*/", true}, {"/\\z*/", true},
      {"/\\K*/", true}, {"/\\b*/", true}, {"/(?=a)*/", false}, {"/a(?#x)*/", false}, {"/a(?i)*/", true},
      {"/a*?+/", true}, {"/a?*/", true}, {"/a|*b/", true}, {"/a*?b+?c??d*+e++/", false}, {"/\\Q\\E*/", true},
      {"/a\\Q\\E*/", false}, {"/a{3,2}/", true}, {"/a{65536}/", true}, {"/a{2}{3}/", true}, {"/a{,3}{/", false},
      {"/a{2,/", false}, {"/(*ACCEPT)*/", false},
      // Classes.
      {"/[a/", true}, {"/[]/", true}, {"/[]a]/", false}, {"/[^]a]/", false}, {"/[z-a]/", true}, {"/[--%]/", true},
      {"/[%--]/", false}, {"/[a-]/", false}, {"/[a-\\d]/", true}, {"/[\\d-z]/", true}, {"/[[:alpha:]-z]/", true},
      {"/[[:^alpha:][:word:]]/", false}, {"/[[:foo:]]/", true}, {"/[:alpha:]/", true}, {"/[[.a.]]/", true},
      {"/[\\B]/", true}, {"/[\\R]/", true}, {"/[\\X]/", true}, {"/[\\b\\d\\p{L}\\x{41}\\Qa]\\E]/", false},
      {"/[\\E]/", true}, {"/[\\8\\g]/", false}, {"/[\\400]/", true}, {"/[\\w-]/", false},
      {"/[\xc3\xa9-a]/u", true}, {"/[a-\xc3\xa9]/u", false},
      // Escapes.
      {"/a\\/", true}, {"/\\i/", true}, {"/\\j/X", true}, {"/\\L/", true}, {"/\\_\\-\\ \\\xfc/", false},
      {"/\\e\\a\\f\\v\\h\\H\\V\\K\\G\\A\\z\\Z\\C\\R\\X\\N/", false}, {"/\\c/", true}, {"/\\ca\\c /", false},
      {"/\\c\xc3\xa9/", true}, {"/\\x{100}/", true}, {"/\\x{100}/u", false}, {"/\\x{110000}/u", true},
      {"/\\x{zz}/", true}, {"/\\x{/", true}, {"/\\xzz\\x4/", false}, {"/\\o{9}/", true}, {"/\\o/", true},
      {"/\\o{17}/", false}, {"/\\00\\12\\377/", false}, {"/\\400/", true}, {"/\\400/u", false}, {"/\\N{U+41}/", true},
      {"/\\N{U+41}/u", false}, {"/\\N{3}/", false}, {"/\\N{ab}/", true},
      {"/\\p{L&}\\p{Xan}\\p{Han}\\p{Lu}\\pL\\p{^Lu}\\PN/u", false}, {"/\\p{Greek}\\p{latn}\\p{Common}/", false},
      {"/\\p{Bidi_Class=L}\\p{bidiAL}\\p{ASCII}\\p{Alpha}\\p{Hex}/", false}, {"/\\p{Foo}/", true},
      {"/\\p{Word}/", true}, {"/\\p/", true}, {"/\\p{/", true}, {"/\\p^/", true},
      // References.
      {"/(a)\\1/", false}, {"/\\2(a)/", true}, {"/\\8/", true}, {"/(a)\\1/n", true}, {"/\\2(a)(b)/", false},
      {"/(?|(a)|(b))\\1/", false}, {"/(?|(a)|(b))\\2/", true}, {"/\\g/", true}, {"/\\g{9}/", true},
      {"/(a)\\g{-2}/", true}, {"/(a)\\g-1\\g{1}\\g1/", false}, {"/\\g{0}/", true}, {"/\\g{+1}(a)/", false},
      {"/\\g<+1>(a)/", false}, {"/(?0)(?R)/", false}, {"/(?-1)/", true}, {"/(?+1)(a)/", false}, {"/(?2)(a)/", true},
      {"/(?&x)/", true}, {"/\\k<x>/", true},
      {"/(?<n>a)\\k<n>\\k{n}\\k'n'(?P=n)(?&n)(?P>n)\\g<n>\\g<1>/", false}, {"/(?P<n>a)(?P<n>b)/", true},
      {"/(?|(?<a>x)|(?<a>y))/", false}, {"/(?J)(?<a>x)(?<a>y)/", false}, {"/(?<a>x)(?<a>y)/J", false},
      {"/(?<1a>x)/", true}, {"/(?<>x)/", true}, {"/(?<a/", true}, {"/(?<abcdefghijabcdefghijabcdefghijabc>x)/", true},
      // Conditions.
      {"/(?(1)a|b|c)(a)/", true}, {"/(?(1)a|b)(a)/", false}, {"/(?(DEFINE)(?<x>a))(?&x)/", false},
      {"/(?(DEFINE)a|b)/", true}, {"/(?(R)a|b)(?(R1)a)(?(R&x)a)(?<x>b)/", false}, {"/(?(R2)a)(b)/", true},
      {"/(?(<x>)a|b)(?(x)c)(?<x>c)/", false}, {"/(?(?=a)a|b)/", false}, {"/(?(?=a)a|b|c)/", true},
      {"/(?(foo)a)/", true}, {"/(?(xyz/", true}, {"/(?(1/", true}, {"/(?(/", true}, {"/(?(VERSION>=10.0)a)/", false},
      // Verbs and leading settings.
      {"/(*FOO)/", true}, {"/(*b)/", true}, {"/(*MARK)/", true}, {"/(*MARK:)/", true},
      {"/(*MARK:a)(*:a)(*COMMIT:a)(*PRUNE)(*SKIP)(*THEN)(*FAIL)(*F)/", false}, {"/(*pla:a)(*atomic:a)(*nlb:a)/", false},
      {"/a(*:x)?/", true}, {"/a(*COMMIT)*/", true}, {"/[\\k]/", true},
      {"/(*UTF8)a/", false}, {"/(*UTF)(*UCP)(*CR)(*LIMIT_MATCH=10)a/", false}, {"/a(*UTF)/", true},
      // Lookbehind lengths.
      {"/(?<=a+)b/", true}, {"/(?<=a|bc)b/", false}, {"/(?<=(a|bc))b/", true}, {"/(?<=a(?:b|c))/", false},
      {"/(?<=a(?:b|cd))/", true}, {"/(?<=(?=a+)b)/", false}, {"/(?<=a|b+)/", true}, {"/(?<=\\d{2})/", false},
      {"/(?<=a{2,2})/", false}, {"/(?<=a?)/", true}, {"/(?<=a\\R)/", true}, {"/(?<=\\X)/u", true},
      {"/(?<=\\C)/u", true}, {"/(?<=\\C)/", false}, {"/(?<=[a-z]{3}|x)/", false}, {"/(?<=a(?1))(b)/", false},
      {"/(?<=\\1)(a)/", false}, {"/(?<=(?(1)a|b))(c)/", false}, {"/(?<=(?(1)a))(c)/", false}, {"/(?<!^|,)/", false},
      {"/(?<=\\Qab\\E)/", false}, {"/a(?<=b)*/", false},
      // Extended mode.
      {"/a # (\n b/x", false}, {"/a? ?/x", false}, {"/a* # c\n +/x", false}, {"/a? ?/", false}, {"/a??+/", true}, {"/.+\\E?/", false}, {"/.+\\E*/", true}, {"/a # (\n (/x", true}, {"/(?x: a # )\n)/", false}, {"/[ (]/x", false},
      // UTF-8.
      {"/\xff/u", true}, {"/a\xc3/u", true}, {"/\xc3\xa9+/u", false}, {"/\xff/", false},
  };
  return cases;
}

TEST(RegexTest, RefusesExactlyThePatternsOfTheTable) {
  for (const Case& c : Cases()) EXPECT_EQ(Check(c.Pattern).has_value(), c.Refused) << c.Pattern;
}

TEST(RegexTest, PhpAgreesWithTheTable) {
  std::vector<std::string> patterns;
  for (const Case& c : Cases()) patterns.push_back(c.Pattern);
  const auto php = Quillon::Testing::PhpPatternWarnings(patterns);
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  ASSERT_EQ(php.size(), patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i)
    EXPECT_EQ(php[i].has_value(), Check(patterns[i]).has_value()) << patterns[i] << " php: " << php[i].value_or("OK");
}

// Refusals with their message and position. The position counts in the
// whole string: PHP's offset plus the index after the opening delimiter;
// PHP's own refusals (delimiters, modifiers) name no offset and point at the
// delimiter or the modifier.
struct Refusal {
  std::string Pattern;
  std::string Message;
  std::optional<int32_t> Position;
};

const std::vector<Refusal>& Refusals() {
  static const std::vector<Refusal> refusals{
      {"/a**/", "Nested quantifier '*'.", 3},
      {"/*a/", "Quantifier {x,y} following nothing.", 1},
      {"/a)/", "Too many )'s.", 2},
      {"/(*ANY)a)/", "Too many )'s.", 8},
      {"/(a/", "Not enough )'s.", 3},
      {"/(/", "Not enough )'s.", 2},
      {"  /)/", "Too many )'s.", 3},
      {"/[z-a]/", "[x-y] range in reverse order.", 4},
      {"/[b-\\!]/", "[x-y] range in reverse order.", 5},
      {"/(?|(?:a)(b)|(c))\\2/", "Reference to undefined group number 2.", 18},
      {"/\\2/", "Reference to undefined group number 2.", 2},
      {"/(?|(?<x>a)|(?<y>b))/", "Different names for subpatterns of the same number (1) are not allowed.", 17},
      {"/(?<x>a)(?<x>b)/", "Two named subpatterns have the same name 'x' (PCRE2_DUPNAMES not set).", 13},
      {"/\\p{Foo}/", "Unknown property 'Foo'.", 8},
      {"/\\p{Kawi}/", "Unknown property 'Kawi'.", 9},
      {"/(?<=\\d+)x/", "lookbehind assertion is not fixed length", 1},
      {"/(?<=a+)b(/", "Not enough )'s.", 10},
      {"/(?<=a)(?<=\\2)/", "Reference to undefined group number 2.", 12},
      {"/(?(DEFINE)a|b)/", "DEFINE subpattern contains more than one branch.", 4},
      {"/(?(1)a|b|c)(a)/", "Too many | in (?()|).", 1},
      {"/\\k<x>/", "Reference to undefined group name 'x'.", 4},
      {"/(?&x)/", "Reference to undefined subpattern x.", 4},
      {"/(?2)/", "Reference to undefined subpattern 2.", 4},
      {"/\\i/", "Unrecognized character 'i' follows \\\\", 2},
      {"/[a-\\-]/", "[x-y] range in reverse order.", 5},
      {"/[::]/", "POSIX named classes are supported only within a class", 1},
      {"/\\p{IsBasicLatin}/", "Unknown property 'IsBasicLatin'.", 17},
      {"/(?<5>a)/", "Invalid group name: Group names must begin with a word character.", 4},
      {"/(?<\xe2\x82\xac>a)/u", "Invalid group name: Group names must begin with a word character.", 4},
      {"/\\777/", "octal value is greater than \\377 in 8-bit non-UTF-8 mode", 5},
      {"/a{65536}/", "number too big in {} quantifier", 8},
      {"/\xff/u", "UTF-8 error: illegal byte (0xfe or 0xff)", 1},
      {"/a/b/i", "Unknown modifier 'b'", 3},
      {"/a/e", "The /e modifier is no longer supported, use preg_replace_callback instead", 3},
      {"/a/r", "Unknown modifier 'r'", 3},
      {"/a/iq", "Unknown modifier 'q'", 4},
      {std::string("/a/\0", 4), "NUL is not a valid modifier", 3},
      {"(abc(", "No ending matching delimiter ')' found", 0},
      {"/a", "No ending delimiter '/' found", 0},
      {"abc", "Delimiter must not be alphanumeric or backslash", 0},
      {"", "Empty regular expression", std::nullopt},
      {"  ", "Empty regular expression", std::nullopt},
  };
  return refusals;
}

TEST(RegexTest, RefusalsNameTheirMessageAndPosition) {
  for (const Refusal& r : Refusals()) {
    std::string message;
    const auto position = Check(r.Pattern, &message);
    ASSERT_TRUE(position.has_value()) << r.Pattern;
    EXPECT_EQ(message, r.Message) << r.Pattern;
    EXPECT_EQ(*position, r.Position.value_or(-1)) << r.Pattern;
  }
  // Accepted as PHP accepts them.
  for (const std::string p : {"/(*MARK:x)/", "/(?J)/", "/\\c1/", "/\\x4/", "/(?<n>a)\\k{n}/", "/(?=a\\K)/"})
    EXPECT_FALSE(Check(p).has_value()) << p;
}

TEST(RegexTest, PhpRefusesAtTheSamePositions) {
  std::vector<std::string> patterns;
  for (const Refusal& r : Refusals()) patterns.push_back(r.Pattern);
  const auto php = Quillon::Testing::PhpPatternWarnings(patterns);
  if (php.empty()) GTEST_SKIP() << "php is not installed";
  ASSERT_EQ(php.size(), patterns.size());
  for (size_t i = 0; i < patterns.size(); ++i) {
    ASSERT_TRUE(php[i].has_value()) << patterns[i];
    const size_t at = php[i]->rfind(" at offset ");
    if (at == std::string::npos) continue;  // PHP's own refusal: no offset
    const size_t begin = patterns[i].find_first_not_of(" \t\n\r\v\f") + 1;
    EXPECT_EQ(std::stoi(php[i]->substr(at + 11)) + static_cast<int32_t>(begin), Refusals()[i].Position.value_or(-1))
        << patterns[i] << " php: " << *php[i];
  }
}

// The constant patterns of WordPress's preg calls, as PHP reads the literals.
std::vector<std::string> WordPressPatterns() {
  const std::string php = Quillon::Testing::FindPhp();
  const auto files = Quillon::Testing::WordPressFiles();
  if (php.empty() || files.empty()) return {};
  const std::string out = Quillon::Testing::RunPhpScript(
      php,
      "<?php\n"
      "$fns = ['preg_filter','preg_grep','preg_match_all','preg_match','preg_replace_callback','preg_replace','preg_split'];\n"
      "foreach (file($argv[1], FILE_IGNORE_NEW_LINES) as $f) {\n"
      "  $t = array_values(array_filter(token_get_all(file_get_contents($f)), function ($x) {\n"
      "    return !is_array($x) || !in_array($x[0], [T_WHITESPACE, T_COMMENT, T_DOC_COMMENT]); }));\n"
      "  for ($i = 0; $i + 2 < count($t); $i++) {\n"
      "    if (!is_array($t[$i]) || $t[$i][0] !== T_STRING || !in_array(strtolower($t[$i][1]), $fns)) continue;\n"
      "    if ($t[$i+1] !== '(' || !is_array($t[$i+2]) || $t[$i+2][0] !== T_CONSTANT_ENCAPSED_STRING) continue;\n"
      "    echo bin2hex(eval('return ' . $t[$i+2][1] . ';')), \"\\n\";\n"
      "  }\n"
      "}\n",
      files);
  std::vector<std::string> patterns;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    patterns.push_back(std::move(bytes));
  }
  return patterns;
}

// WordPress's patterns, each broken a few ways (a character dropped, one of
// the syntax's characters put in, a piece repeated), and random short
// patterns: PHP and the checker refuse the same ones, at the same place.
TEST(RegexTest, MutatedWordPressPatternsAgreeWithPhp) {
  std::vector<std::string> patterns = WordPressPatterns();
  if (patterns.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  const size_t original = patterns.size();
  std::mt19937 rng(7);
  const std::string syntax = "()[]{}\\*+?|^$-:<>=!#&'\"PRgkpxuQEbBdDsSwWhHvVNXKCAzZGcoeaf0123,._";
  for (size_t i = 0; i < original; ++i) {
    for (int n = 0; n < 4; ++n) {
      std::string m = patterns[i];
      if (m.size() < 3) continue;
      const size_t at = 1 + rng() % (m.size() - 2);
      switch (rng() % 3) {
        case 0: m.erase(at, 1); break;
        case 1: m.insert(at, 1, syntax[rng() % syntax.size()]); break;
        default: m.insert(at, m.substr(at, 1 + rng() % 3)); break;
      }
      patterns.push_back(std::move(m));
    }
  }
  for (int n = 0; n < 4000; ++n) {
    std::string m = "/";
    for (int j = 0, length = 1 + static_cast<int>(rng() % 10); j < length; ++j) m += syntax[rng() % syntax.size()];
    m += rng() % 4 == 0 ? "/u" : rng() % 5 == 0 ? "/x" : "/";
    patterns.push_back(std::move(m));
  }
  const auto php = Quillon::Testing::PhpPatternWarnings(patterns);
  ASSERT_EQ(php.size(), patterns.size());
  int refused = 0;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const auto ours = Check(patterns[i]);
    EXPECT_EQ(ours.has_value(), php[i].has_value()) << patterns[i] << " php: " << php[i].value_or("OK");
    refused += php[i].has_value();
    // Where PHP names an offset, the position is that offset counted from
    // after the opening delimiter.
    if (!ours || !php[i]) continue;
    const size_t at = php[i]->rfind(" at offset ");
    if (at == std::string::npos) continue;
    const size_t begin = patterns[i].find_first_not_of(" \t\n\r\v\f") + 1;
    EXPECT_EQ(*ours, std::stoi(php[i]->substr(at + 11)) + static_cast<int32_t>(begin))
        << patterns[i] << " php: " << *php[i];
  }
  // Both kinds are well represented.
  EXPECT_GT(refused, static_cast<int>(patterns.size() / 10));
  EXPECT_LT(refused, static_cast<int>(patterns.size() * 9 / 10));
}

TEST(RegexTest, HostileInputIsQuick) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Check("/" + std::string(60000, '(') + "/").has_value());
  // The nesting limit: 250 levels pass, 251 do not.
  EXPECT_FALSE(Check("/" + std::string(250, '(') + "a" + std::string(250, ')') + "/").has_value());
  EXPECT_EQ(Check("/" + std::string(251, '(') + "a" + std::string(251, ')') + "/"), 252);
  EXPECT_FALSE(Check("/" + std::string(60000, 'a') + "[" + std::string(60000, 'b') + "]/").has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
