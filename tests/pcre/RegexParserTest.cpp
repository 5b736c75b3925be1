// What reading a pattern builds: the tree's shape for each kind of construct,
// and the cache of compiled patterns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "pcre/Regex.h"
#include "pcre/RegexCharClass.h"
#include "pcre/RegexCode.h"
#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexParser.h"

namespace {

using namespace Quillon::Library::RegularExpressions;

RegexTree Parse(const std::string& pattern) { return RegexParser::Parse(pattern, RegexOptions::CultureInvariant); }

// The nodes of the tree in document order, with an explicit stack.
std::vector<const RegexNode*> Nodes(const RegexTree& tree) {
  std::vector<const RegexNode*> out, stack{tree.Root};
  while (!stack.empty()) {
    const RegexNode* n = stack.back();
    stack.pop_back();
    out.push_back(n);
    for (size_t i = n->ChildCount(); i-- > 0;) stack.push_back(n->Child(i));
  }
  return out;
}

std::vector<const RegexNode*> OfKind(const RegexTree& tree, int32_t kind) {
  std::vector<const RegexNode*> out;
  for (const RegexNode* n : Nodes(tree))
    if (n->Kind() == kind) out.push_back(n);
  return out;
}

TEST(RegexParserTest, LiteralsAndClasses) {
  // Literals merge; case-insensitive ones are lower-cased.
  const auto text = Parse("/a(?:b)c/");
  ASSERT_EQ(OfKind(text, RegexNode::Text).size(), 1u);
  EXPECT_EQ(OfKind(text, RegexNode::Text)[0]->Str(), u"abc");
  const auto folded = Parse("/AB/i");
  ASSERT_EQ(OfKind(folded, RegexNode::Text).size(), 1u);
  EXPECT_EQ(OfKind(folded, RegexNode::Text)[0]->Str(), u"ab");
  // Under u a character beyond the BMP is its surrogate pair; without u every
  // byte is a character.
  EXPECT_EQ(OfKind(Parse("/\xf0\x9f\x98\x80/u"), RegexNode::Text).at(0)->Str(), u"\U0001F600");
  EXPECT_EQ(OfKind(Parse("/\xc3\xa9/"), RegexNode::Text).at(0)->Str(), u"\u00c3\u00a9");
  // \d is ASCII without u, Unicode with it.
  const std::u16string ascii = OfKind(Parse("/\\d/"), RegexNode::Set).at(0)->Str();
  const std::u16string unicode = OfKind(Parse("/\\d/u"), RegexNode::Set).at(0)->Str();
  EXPECT_TRUE(RegexCharClass::CharInClass(u'7', ascii));
  EXPECT_FALSE(RegexCharClass::CharInClass(u'\u0663', ascii));
  EXPECT_TRUE(RegexCharClass::CharInClass(u'\u0663', unicode));
  // A class: ranges, escapes, POSIX names, \Q...\E, negation.
  const std::u16string set = OfKind(Parse("/[^a-c\\x{41}[:digit:]\\Q.\\E]/"), RegexNode::Set).at(0)->Str();
  for (char16_t c : std::u16string(u"abcA5.")) EXPECT_FALSE(RegexCharClass::CharInClass(c, set)) << char(c);
  EXPECT_TRUE(RegexCharClass::CharInClass(u'd', set));
  // Script names the tables lack come from ICU.
  const std::u16string greek = OfKind(Parse("/\\p{Greek}/u"), RegexNode::Set).at(0)->Str();
  EXPECT_TRUE(RegexCharClass::CharInClass(u'\u03b1', greek));
  EXPECT_FALSE(RegexCharClass::CharInClass(u'a', greek));
}

TEST(RegexParserTest, GroupsAndNumbering) {
  // Branch reset: both branches start at 1, d is 3.
  std::vector<int32_t> numbers;
  const auto reset = Parse("/(?|(a)|(b)(c))(d)/");
  for (const RegexNode* n : OfKind(reset, RegexNode::Capture)) numbers.push_back(n->M());
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 1, 2, 3}));
  EXPECT_EQ(reset.CaptureTop, 4);
  // Names map to numbers; the slot list names every slot.
  const auto named = Parse("/(a)(?<x>b)(?P<y>c)\\k<x>/");
  EXPECT_EQ(named.GroupNameMap.at(u"x"), 2);
  EXPECT_EQ(named.GroupNameList, (std::vector<std::u16string>{u"0", u"1", u"x", u"y"}));
  EXPECT_EQ(OfKind(named, RegexNode::Backreference).at(0)->M(), 2);
  // Forward references and calls resolve.
  EXPECT_EQ(OfKind(Parse("/(?&n)(?<n>a)/"), RegexNode::SubroutineCall).at(0)->M(), 1);
  EXPECT_EQ(OfKind(Parse("/(a)(b)(?-1)/"), RegexNode::SubroutineCall).at(0)->M(), 2);
  // Conditionals: on a group (yes, no), on an assertion (condition, yes, no).
  const auto onGroupTree = Parse("/(x)(?(1)a|b)/");
  const auto onGroup = OfKind(onGroupTree, RegexNode::ReferenceConditional);
  ASSERT_EQ(onGroup.size(), 1u);
  EXPECT_EQ(onGroup[0]->M(), 1);
  EXPECT_EQ(onGroup[0]->ChildCount(), 2u);
  const auto onAssertionTree = Parse("/(?(?=a)ab|c)/");
  const auto onAssertion = OfKind(onAssertionTree, RegexNode::ExpressionConditional);
  ASSERT_EQ(onAssertion.size(), 1u);
  EXPECT_EQ(onAssertion[0]->ChildCount(), 3u);
  EXPECT_EQ(onAssertion[0]->Child(0)->Kind(), RegexNode::PositiveLookaround);
  EXPECT_EQ(OfKind(Parse("/(?(DEFINE)(?<d>x))(?&d)/"), RegexNode::Define).size(), 1u);
  // Look-behinds read right to left; verbs.
  const auto behindTree = Parse("/(?<!ab)c/");
  const auto behind = OfKind(behindTree, RegexNode::NegativeLookaround);
  ASSERT_EQ(behind.size(), 1u);
  EXPECT_NE(behind[0]->Options() & RegexOptions::RightToLeft, 0);
  const auto verbsTree = Parse("/a(*SKIP)(*MARK:m)b(*THEN)/");
  const auto verbs = OfKind(verbsTree, RegexNode::BacktrackingVerb);
  ASSERT_EQ(verbs.size(), 2u);
  EXPECT_EQ(verbs[0]->M(), RegexCode::Skip);
  EXPECT_EQ(verbs[1]->M(), RegexCode::Then);
}

TEST(RegexParserTest, QuantifiersModifiersAndSettings) {
  // Greedy, lazy, possessive; U swaps greed.
  EXPECT_EQ(OfKind(Parse("/a{2,5}/"), RegexNode::CharLoop).at(0)->N(), 5);
  EXPECT_EQ(OfKind(Parse("/a+?/"), RegexNode::CharLazy).size(), 1u);
  EXPECT_EQ(OfKind(Parse("/a+/U"), RegexNode::CharLazy).size(), 1u);
  EXPECT_EQ(OfKind(Parse("/a+?/U"), RegexNode::CharLoop).size(), 1u);
  EXPECT_EQ(OfKind(Parse("/(?:ab)++/"), RegexNode::Atomic).size(), 1u);
  // A quantifier takes only the last character of a literal run.
  const auto run = Parse("/abc*/");
  EXPECT_EQ(OfKind(run, RegexNode::Text).at(0)->Str(), u"ab");
  EXPECT_EQ(OfKind(run, RegexNode::CharLoop).at(0)->Ch(), u'c');
  // A anchors the match; the settings and modifiers reach the options.
  const auto anchored = Parse("/a/A");
  EXPECT_EQ(anchored.Root->Kind(), RegexNode::Concatenation);
  EXPECT_EQ(anchored.Root->Child(0)->Kind(), RegexNode::MatchStart);
  const auto settings = Parse("/(*CRLF)a$/mu");
  EXPECT_EQ(settings.Options & RegexOptions::NewlineMask, RegexOptions::PCRE_NEWLINE_CRLF);
  EXPECT_NE(settings.Options & RegexOptions::PCRE_UTF8, 0);
  EXPECT_EQ(OfKind(settings, RegexNode::LineEnd).size(), 0u);
  EXPECT_EQ(OfKind(Parse("/a$/m"), RegexNode::LineEnd).size(), 1u);
  // x: blanks and comments are nothing.
  EXPECT_EQ(OfKind(Parse("/a b # c\n c/x"), RegexNode::Text).at(0)->Str(), u"abc");
}

TEST(RegexParserTest, CompiledCodeEndsTheProgram) {
  const Regex regex("/(a|b)+\\1/");
  EXPECT_EQ(regex.CaptureCount(), 1);
  ASSERT_FALSE(regex.Code().Codes.empty());
  EXPECT_EQ(regex.Code().Codes.back(), RegexCode::End);
}

TEST(RegexCacheTest, ASecondConstructionParsesNothing) {
  const std::string pattern = "/second-construction[a-z]+/";
  const uint64_t before = Regex::ParseCount();
  const Regex first(pattern);
  EXPECT_EQ(Regex::ParseCount(), before + 1);
  const Regex second(pattern);
  EXPECT_EQ(Regex::ParseCount(), before + 1);
  EXPECT_EQ(&first.Code(), &second.Code());
  // Without the cache it parses again.
  const Regex third(pattern, RegexOptions::CultureInvariant, false);
  EXPECT_EQ(Regex::ParseCount(), before + 2);
}

TEST(RegexCacheTest, ARefusedPatternIsNotCachedAndFailsAlike) {
  const std::string pattern = "/refused-(/";
  for (int n = 0; n < 2; ++n) {
    const uint64_t before = Regex::ParseCount();
    try {
      Regex regex(pattern);
      ADD_FAILURE() << "accepted";
    } catch (const RegexParseException& e) {
      EXPECT_EQ(e.Message(), "Not enough )'s.");
      EXPECT_EQ(e.Position(), 10);
    }
    EXPECT_EQ(Regex::ParseCount(), before + 1);
    EXPECT_FALSE(Regex::IsCached(pattern, RegexOptions::CultureInvariant));
  }
}

TEST(RegexCacheTest, TheLeastStampedEntryGoes) {
  std::vector<std::string> patterns;
  for (int n = 0; n <= 256; ++n) patterns.push_back("/evicted-" + std::to_string(n) + "/");
  for (int n = 0; n < 256; ++n) Regex regex(patterns[n]);
  // A hit stamps the first again: the second is now the least recent.
  Regex hit(patterns[0]);
  Regex last(patterns[256]);
  EXPECT_EQ(Regex::CacheCount(), Regex::CacheLimit);
  EXPECT_TRUE(Regex::IsCached(patterns[0], RegexOptions::CultureInvariant));
  EXPECT_FALSE(Regex::IsCached(patterns[1], RegexOptions::CultureInvariant));
  EXPECT_TRUE(Regex::IsCached(patterns[2], RegexOptions::CultureInvariant));
  EXPECT_TRUE(Regex::IsCached(patterns[256], RegexOptions::CultureInvariant));
}

TEST(RegexCacheTest, OptionsAreRefusedBeforeParsing) {
  const uint64_t before = Regex::ParseCount();
  for (int32_t options : {1024, RegexOptions::ECMAScript | RegexOptions::Singleline,
                          RegexOptions::ECMAScript | RegexOptions::Compiled, -1}) {
    try {
      Regex regex("/(/", options, true);
      ADD_FAILURE() << options;
    } catch (const Quillon::Platform::ArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.ParamName(), "options");
    }
  }
  EXPECT_EQ(Regex::ParseCount(), before);
  EXPECT_NO_THROW(Regex("/a/", RegexOptions::ECMAScript | RegexOptions::IgnoreCase, false));
}

// Entries are bounded in bytes too: a huge program is never kept, and many
// large ones leave the cache within its budget.
TEST(RegexCacheTest, TheByteBudgetHolds) {
  const auto start = std::chrono::steady_clock::now();
  const Regex huge("/(?:a{1000,}){999}/");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(Regex::IsCached("/(?:a{1000,}){999}/", RegexOptions::CultureInvariant));
  for (int n = 0; n < 60; ++n) Regex regex("/b{" + std::to_string(40000 + n) + "}/");
  EXPECT_LE(Regex::CacheBytes(), Regex::CacheByteBudget);
  EXPECT_LT(Regex::CacheCount(), Regex::CacheLimit);
}

// Threads constructing at once get the answers one thread gets.
TEST(RegexCacheTest, ThreadsAgreeWithOneThread) {
  std::vector<std::string> patterns;
  for (int n = 0; n < 400; ++n) patterns.push_back(n % 7 == 0 ? "/(t" + std::to_string(n) + "/" : "/t" + std::to_string(n % 300) + "+/");
  std::vector<int> expected;
  for (const auto& p : patterns) {
    try {
      Regex regex(p, RegexOptions::CultureInvariant, false);
      expected.push_back(0);
    } catch (const RegexParseException& e) {
      expected.push_back(*e.Position());
    }
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (size_t i = (t * 37) % patterns.size(), n = 0; n < patterns.size(); ++n, i = (i + 1) % patterns.size()) {
          int got = 0;
          try {
            Regex regex(patterns[i]);
          } catch (const RegexParseException& e) {
            got = *e.Position();
          }
          if (got != expected[i]) ++wrong;
        }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// Hostile input: deep nesting is refused fast and random bytes crash nothing.
TEST(RegexParserTest, HostileInput) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(Regex("/" + std::string(60000, '(') + "/", RegexOptions::CultureInvariant, false), RegexParseException);
  // Many names and references to them cost no more than their count.
  std::string named = "/";
  for (int n = 0; n < 3000; ++n) named += "(?<n" + std::to_string(n) + ">a)";
  for (int n = 0; n < 3000; ++n) named += "\\k<n" + std::to_string(n) + ">";
  EXPECT_EQ(Regex(named + "/", RegexOptions::CultureInvariant, false).CaptureCount(), 3000);
  std::mt19937 rng(3);
  for (int n = 0; n < 20000; ++n) {
    std::string p = "/";
    for (int j = 0, length = static_cast<int>(rng() % 40); j < length; ++j) p += static_cast<char>(rng() % 256);
    p += rng() % 2 ? "/u" : "/x";
    try {
      Regex regex(p, RegexOptions::CultureInvariant, false);
    } catch (const RegexParseException&) {
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
