// The reduced node tree, UTF-8 byte-range folding and the newline sub-trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcre/RegexCharClass.h"
#include "pcre/RegexNewlines.h"
#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"

namespace {

using namespace Quillon::Library::RegularExpressions;
using N = RegexNode;
constexpr int32_t Inf = RegexNode::Infinite;

std::u16string SetOf(std::initializer_list<std::pair<char16_t, char16_t>> ranges, bool negate = false) {
  RegexCharClass cc;
  for (auto [f, l] : ranges) cc.AddRange(f, l);
  cc.SetNegated(negate);
  return cc.ToStringClass();
}

// Builds trees the way the scanner does: every node through AddChild.
struct Trees {
  RegexNodeArena A;
  RegexNode* Ch(char16_t c, int32_t o = 0) { return A.NewChar(N::Char, o, c); }
  RegexNode* Set(std::u16string s, int32_t o = 0) { return A.NewText(N::Set, o, std::move(s)); }
  RegexNode* Of(int32_t kind, std::initializer_list<RegexNode*> children, int32_t o = 0) {
    RegexNode* n = A.New(kind, o);
    for (RegexNode* c : children) n->AddChild(c);
    return n;
  }
  RegexNode* Quant(RegexNode* n, int32_t min, int32_t max) { return n->MakeQuantifier(false, min, max); }
  // The node as it stands once added to a parent.
  RegexNode* Reduced(RegexNode* n) {
    RegexNode* root = A.NewLoop(N::Capture, 0, 0, -1);
    root->AddChild(n);
    return root->Child(0);
  }
};

TEST(RegexNode, AlternationsMergeCharactersAndSets) {
  Trees t;
  RegexNode* merged = t.Reduced(t.Of(N::Alternation, {t.Ch('a'), t.Ch('b'), t.Set(SetOf({{'c', 'd'}}))}));
  EXPECT_EQ(merged->Kind(), N::Set);
  EXPECT_EQ(merged->Str(), SetOf({{'a', 'd'}}));

  RegexNode* kept = t.Reduced(t.Of(N::Alternation, {t.Ch('a'), t.Set(SetOf({{'b', 'c'}}, true)), t.Ch('d')}));
  ASSERT_EQ(kept->Kind(), N::Alternation);
  EXPECT_EQ(kept->ChildCount(), 3u);

  // Nested alternations are spliced in, Nothing is dropped, case options
  // keep runs apart.
  RegexNode* nested = t.Reduced(t.Of(N::Alternation, {t.Of(N::Alternation, {t.A.NewText(N::Text, 0, u"xy"), t.Ch('a')}),
                                                      t.A.New(N::Nothing, 0), t.Ch('b'),
                                                      t.Ch('c', RegexOptions::IgnoreCase)}));
  ASSERT_EQ(nested->Kind(), N::Alternation);
  ASSERT_EQ(nested->ChildCount(), 3u);
  EXPECT_EQ(nested->Child(0)->Kind(), N::Text);
  EXPECT_EQ(nested->Child(1)->Str(), SetOf({{'a', 'b'}}));
  EXPECT_EQ(nested->Child(2)->Kind(), N::Char);
  for (size_t i = 0; i < nested->ChildCount(); ++i) EXPECT_EQ(nested->Child(i)->Parent(), nested);

  EXPECT_EQ(t.Reduced(t.Of(N::Alternation, {t.A.New(N::Nothing, 0)}))->Kind(), N::Nothing);
}

TEST(RegexNode, ConcatenationsJoinTextAndDropEmpty) {
  Trees t;
  RegexNode* abc = t.Reduced(t.Of(N::Concatenation, {t.Ch('a'), t.Of(N::Group, {t.Ch('b')}), t.Ch('c')}));
  EXPECT_EQ(abc->Kind(), N::Text);
  EXPECT_EQ(abc->Str(), u"abc");

  RegexNode* empty = t.Reduced(t.Of(N::Concatenation, {t.Ch('a'), t.Quant(t.Ch('b'), 0, 0), t.Ch('c')}));
  EXPECT_EQ(empty->Str(), u"ac");
  EXPECT_EQ(t.Quant(t.Ch('b'), 0, 0)->Kind(), N::Empty);

  constexpr int32_t rtl = RegexOptions::RightToLeft;
  RegexNode* backwards =
      t.Reduced(t.Of(N::Concatenation, {t.Ch('a', rtl), t.A.NewText(N::Text, rtl, u"bc"), t.Ch('d', rtl)}, rtl));
  EXPECT_EQ(backwards->Str(), u"dbca");

  RegexNode* split = t.Reduced(t.Of(N::Concatenation, {t.Ch('a'), t.Ch('b', RegexOptions::IgnoreCase), t.Ch('c')}));
  EXPECT_EQ(split->ChildCount(), 3u);
}

TEST(RegexNode, NestedRepetitionsMultiplyWhenEveryCountStaysReachable) {
  struct Case {
    int32_t InnerMin, InnerMax, OuterMin, OuterMax;
    bool Merged;
    int32_t Min, Max;
  };
  const std::vector<Case> cases{
      {1, Inf, 2, 2, true, 2, Inf},    // (?:a+){2}
      {2, 5, 3, 3, true, 6, 15},       // (?:a{2,5}){3}
      {2, 3, 2, 2, false, 0, 0},       // (?:a{2,3}){2}
      {2, 2, 3, 3, false, 0, 0},       // (?:a{2}){3}
      {0, Inf, 0, 1, true, 0, Inf},    // (?:a*)?
      {2, Inf, 0, 1, false, 0, 0},     // (?:a{2,})?
  };
  for (const Case& c : cases) {
    Trees t;
    RegexNode* n = t.Reduced(t.Quant(t.Quant(t.Ch('a'), c.InnerMin, c.InnerMax), c.OuterMin, c.OuterMax));
    if (c.Merged) {
      EXPECT_EQ(n->Kind(), N::CharLoop);
      EXPECT_EQ(n->M(), c.Min);
      EXPECT_EQ(n->N(), c.Max);
    } else {
      ASSERT_EQ(n->Kind(), N::Loop);
      EXPECT_EQ(n->Child(0)->Kind(), N::CharLoop);
    }
  }
  Trees t;
  RegexNode* inner = t.Quant(t.Of(N::Concatenation, {t.Ch('a'), t.Ch('b')}), 100000, Inf);
  RegexNode* overflow = t.Reduced(t.Quant(t.Quant(inner, 100000, 100000), 1, 1));
  EXPECT_EQ(overflow->Kind(), N::Nothing);
}

TEST(RegexNode, SetsOfOneCharacterBecomeCharacters) {
  Trees t;
  EXPECT_EQ(t.Reduced(t.Set(SetOf({{'x', 'x'}})))->Kind(), N::Char);
  RegexNode* notX = t.Reduced(t.Set(SetOf({{'x', 'x'}}, true)));
  EXPECT_EQ(notX->Kind(), N::NotChar);
  EXPECT_EQ(notX->Ch(), u'x');
  RegexNode* loop = t.Reduced(t.Quant(t.Set(SetOf({{'x', 'x'}})), 2, 7));
  EXPECT_EQ(loop->Kind(), N::CharLoop);
  EXPECT_EQ(t.Reduced(t.Set(SetOf({})))->Kind(), N::Nothing);
  // An empty set that may be skipped still matches the empty string.
  EXPECT_EQ(t.Reduced(t.Quant(t.Set(SetOf({})), 0, Inf))->Kind(), N::Empty);
}

// The UTF-8 form of a code point's bytes as Latin-1 characters.
std::vector<char16_t> Utf8Units(char32_t cp) {
  if (cp < 0x800) return {char16_t(0xC0 | (cp >> 6)), char16_t(0x80 | (cp & 0x3F))};
  if (cp < 0x10000)
    return {char16_t(0xE0 | (cp >> 12)), char16_t(0x80 | ((cp >> 6) & 0x3F)), char16_t(0x80 | (cp & 0x3F))};
  return {char16_t(0xF0 | (cp >> 18)), char16_t(0x80 | ((cp >> 12) & 0x3F)), char16_t(0x80 | ((cp >> 6) & 0x3F)),
          char16_t(0x80 | (cp & 0x3F))};
}

TEST(RegexUtf8RangeTransformer, ByteRangeSequencesBecomeTheSetsTheyEncode) {
  struct Row {
    std::vector<std::pair<char16_t, char16_t>> Bytes;
    char32_t First, Last;
  };
  // The well-formed sequences; each must fold to sets holding exactly the
  // UTF-16 units of the code points the byte ranges spell.
  const std::vector<Row> rows{
      {{{0xC2, 0xDF}, {0x80, 0xBF}}, 0x80, 0x7FF},
      {{{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}}, 0x800, 0xFFF},
      {{{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}}, 0x1000, 0xCFFF},
      {{{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}}, 0xD000, 0xD7FF},
      {{{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}}, 0xE000, 0xFFFF},
      {{{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 0x10000, 0x3FFFF},
      {{{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}, 0x40000, 0xFFFFF},
      {{{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}, 0x100000, 0x10FFFF},
  };
  for (const Row& row : rows) {
    Trees t;
    RegexNode* cat = t.A.New(N::Concatenation, 0);
    cat->AddChild(t.Ch('<'));
    for (auto [lo, hi] : row.Bytes) cat->AddChild(t.Set(SetOf({{lo, hi}})));
    cat->AddChild(t.Ch('>'));
    RegexNode* n = t.Reduced(cat);
    const bool pair = row.First >= 0x10000;
    ASSERT_EQ(n->ChildCount(), pair ? 4u : 3u);
    const std::u16string& first = n->Child(1)->Str();
    // Every code point's units are in the sets, and the sets hold nothing else.
    std::vector<bool> seenFirst(0x10000), seenSecond(0x10000);
    for (char32_t cp = row.First; cp <= row.Last; ++cp) {
      const std::vector<char16_t> bytes = Utf8Units(cp);
      for (size_t k = 0; k < bytes.size(); ++k)
        ASSERT_TRUE(bytes[k] >= row.Bytes[k].first && bytes[k] <= row.Bytes[k].second);
      const char16_t hi = pair ? char16_t(0xD800 + ((cp - 0x10000) >> 10)) : char16_t(cp);
      seenFirst[hi] = true;
      if (pair) seenSecond[0xDC00 + ((cp - 0x10000) & 0x3FF)] = true;
    }
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
      ASSERT_EQ(RegexCharClass::CharInClass(char16_t(u), first), seenFirst[u]) << std::hex << u;
      if (pair) {
        ASSERT_EQ(RegexCharClass::CharInClass(char16_t(u), n->Child(2)->Str()), seenSecond[u]) << std::hex << u;
      }
    }
    EXPECT_EQ(n->Child(1)->Parent(), n);
  }
}

TEST(RegexUtf8RangeTransformer, OnlyExactRangesAndFixedCountsFold) {
  auto fold = [](auto build) {
    Trees t;
    RegexNode* cat = t.A.New(N::Concatenation, 0);
    build(t, cat);
    return t.Reduced(cat)->Kind() == N::Set;  // the whole run became one set
  };
  auto range = [](Trees& t, char16_t lo, char16_t hi) { return t.Set(SetOf({{lo, hi}})); };
  EXPECT_TRUE(fold([&](Trees& t, RegexNode* c) {
    c->AddChild(range(t, 0xE1, 0xEC));
    c->AddChild(t.Quant(range(t, 0x80, 0xBF), 2, 2));
  }));
  EXPECT_FALSE(fold([&](Trees& t, RegexNode* c) {
    c->AddChild(range(t, 0xE1, 0xEC));
    c->AddChild(t.Quant(range(t, 0x80, 0xBF), 1, Inf));
  }));
  EXPECT_FALSE(fold([&](Trees& t, RegexNode* c) {
    c->AddChild(range(t, 0xC2, 0xDE));
    c->AddChild(range(t, 0x80, 0xBF));
  }));
  EXPECT_TRUE(fold([&](Trees& t, RegexNode* c) {
    c->AddChild(t.Ch(0xE0));
    c->AddChild(range(t, 0xA0, 0xBF));
    c->AddChild(range(t, 0x80, 0xBF));
  }));
  // A broken sequence is not retried from its second element.
  EXPECT_FALSE(fold([&](Trees& t, RegexNode* c) {
    c->AddChild(range(t, 0xC2, 0xDF));
    c->AddChild(range(t, 0xC2, 0xDF));
    c->AddChild(range(t, 0x80, 0xBF));
  }));
}

TEST(RegexNewlines, ConventionsBuildTheirSubTrees) {
  using namespace RegexOptions;
  RegexNodeArena a;
  RegexNode* caret = RegexNewlines::CreateCircumflex(a, PCRE_NEWLINE_CRLF | Multiline);
  ASSERT_EQ(caret->Kind(), N::PositiveLookaround);
  EXPECT_NE(caret->Options() & RightToLeft, 0);
  RegexNode* atomic = caret->Child(0);
  ASSERT_EQ(atomic->Kind(), N::Atomic);
  RegexNode* alt = atomic->Child(0);
  ASSERT_EQ(alt->ChildCount(), 2u);
  EXPECT_EQ(alt->Child(0)->Kind(), N::MatchStart);
  EXPECT_EQ(alt->Child(1)->Str(), u"\r\n");
  EXPECT_EQ(RegexNewlines::CreateCircumflex(a, PCRE_NEWLINE_LF | Multiline)->Kind(), N::LineStart);
  EXPECT_EQ(RegexNewlines::CreateCircumflex(a, PCRE_NEWLINE_CR)->Kind(), N::TextStart);

  RegexNode* crDot = RegexNewlines::CreateDot(a, PCRE_NEWLINE_CR);
  EXPECT_FALSE(RegexCharClass::CharInClass(u'\r', crDot->Str()));
  EXPECT_TRUE(RegexCharClass::CharInClass(u'\n', crDot->Str()));
  RegexNode* crlfDot = RegexNewlines::CreateDot(a, PCRE_NEWLINE_CRLF);
  for (char16_t ch : {u'\r', u'\n', u'a', u'\uFFFF'}) EXPECT_TRUE(RegexCharClass::CharInClass(ch, crlfDot->Str()));
  EXPECT_EQ(RegexNewlines::CreateDot(a, 0)->Kind(), N::NotChar);

  EXPECT_EQ(RegexNewlines::CreateDollar(a, PCRE_NEWLINE_LF)->Kind(), N::TextEndOrFinalNewline);
  RegexNode* crDollar = RegexNewlines::CreateDollar(a, PCRE_NEWLINE_CR);
  ASSERT_EQ(crDollar->Kind(), N::PositiveLookaround);
  EXPECT_EQ(crDollar->Options() & RightToLeft, 0);
  RegexNode* seq = crDollar->Child(0);
  ASSERT_EQ(seq->Kind(), N::Concatenation);
  EXPECT_EQ(seq->Child(0)->Kind(), N::Loop);
  EXPECT_EQ(seq->Child(1)->Kind(), N::TextEnd);

  // \R: U+2028 and U+2029 only under UTF-8; only CR, LF and CRLF under ANYCRLF.
  auto lineBreakSet = [&](int32_t options) {
    RegexNode* r = RegexNewlines::CreateLineBreak(a, options);
    EXPECT_EQ(r->Kind(), N::Atomic);
    RegexNode* alternatives = r->Child(0);
    EXPECT_EQ(alternatives->Child(0)->Str(), u"\r\n");
    return alternatives->Child(1)->Str();
  };
  const std::u16string utf8 = lineBreakSet(PCRE_UTF8);
  const std::u16string bytes = lineBreakSet(0);
  const std::u16string anyCrLf = lineBreakSet(PCRE_UTF8 | PCRE_BSR_ANYCRLF);
  for (char16_t ch : {u'\u2028', u'\u2029', u'\v', u'\f', u'\u0085'}) {
    EXPECT_TRUE(RegexCharClass::CharInClass(ch, utf8));
    EXPECT_FALSE(RegexCharClass::CharInClass(ch, anyCrLf));
  }
  EXPECT_FALSE(RegexCharClass::CharInClass(u'\u2028', bytes));
  EXPECT_TRUE(RegexCharClass::CharInClass(u'\u0085', bytes));
  EXPECT_EQ(anyCrLf, SetOf({{u'\n', u'\n'}, {u'\r', u'\r'}}));
}

}  // namespace
