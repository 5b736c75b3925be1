// The code writer and the start-of-match analyses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "pcre/RegexBoyerMoore.h"
#include "pcre/RegexCharClass.h"
#include "pcre/RegexCode.h"
#include "pcre/RegexFCD.h"
#include "pcre/RegexNode.h"
#include "pcre/RegexOptions.h"
#include "pcre/RegexWriter.h"
#include "platform/Exceptions.h"
#include "platform/StringTables.h"

namespace {

using namespace Quillon::Library::RegularExpressions;
using N = RegexNode;
using Quillon::Platform::CultureInfo;
constexpr int32_t Inf = RegexNode::Infinite;

// Expected sets are built through RegexCharClass itself, so the tests compare whole class strings
// without spelling out their encoding. With negate, SetOf({{'a', 'b'}}, true) stands for [^a-b].
std::u16string SetOf(std::initializer_list<std::pair<char16_t, char16_t>> ranges, bool negate = false) {
  RegexCharClass cc;
  for (auto [f, l] : ranges) cc.AddRange(f, l);
  cc.SetNegated(negate);
  return cc.ToStringClass();
}

// A tree as the parser leaves it: capture 0 around the pattern's node.
struct Pattern {
  // Tree has to be declared before A: members are initialized in declaration order, and the
  // initializer of A creates the arena inside Tree and then binds to it.
  RegexTree Tree;
  RegexNodeArena& A;
  Pattern() : A(*(Tree.Arena = std::make_unique<RegexNodeArena>())) { Tree.Options = RegexOptions::CultureInvariant; }
  RegexNode* Ch(char16_t c, int32_t o = 0) { return A.NewChar(N::Char, o, c); }
  RegexNode* Text(std::u16string s, int32_t o = 0) { return A.NewText(N::Text, o, std::move(s)); }
  RegexNode* Set(std::u16string s, int32_t o = 0) { return A.NewText(N::Set, o, std::move(s)); }
  RegexNode* Of(int32_t kind, std::initializer_list<RegexNode*> children, int32_t o = 0) {
    RegexNode* n = A.New(kind, o);
    for (RegexNode* c : children) n->AddChild(c);
    return n;
  }
  // The root captures group 0 and passes -1 for a second group, which is why the programs below
  // end in CaptureEnd 0 -1 and End.
  RegexTree& Root(RegexNode* body) {
    Tree.Root = A.NewLoop(N::Capture, Tree.Options, 0, -1);
    Tree.Root->AddChild(body);
    return Tree;
  }
  std::unique_ptr<RegexCode> Write(RegexNode* body) { return RegexWriter::Write(Root(body)); }
};

TEST(RegexWriter, WritesTheProgramOfSmallPatterns) {
  {
    Pattern p;
    auto code = p.Write(p.Ch('a'));
    // Read by position: 0 TryBranch to 8, 2 Mark, 3 Char 'a' (9, 97), 5 CaptureEnd 0 -1, 8 End.
    // Targets are absolute positions in Codes, so an instruction added in front of others shifts
    // the targets too.
    EXPECT_EQ(code->Codes, (std::vector<int32_t>{23, 8, 31, 9, 97, 32, 0, -1, 40}));
    EXPECT_EQ(code->GroupStarts, std::vector<int32_t>{2});
    EXPECT_EQ(code->TrackCount, 3);  // TryBranch, Mark, CaptureEnd
    EXPECT_EQ(code->CapSize, 1);
  }
  {
    Pattern p;
    auto code = p.Write(p.Ch('a')->MakeQuantifier(false, 2, 4));
    // Dropped are the three leading values (TryBranch, its target, Mark) and the four trailing
    // ones (CaptureEnd 0 -1, End). What stays of a{2,4} is a fixed repeat of two, 0 97 2, then a
    // loop, 3 97 2, whose count is the rest: 4 - 2 = 2.
    EXPECT_EQ(std::vector<int32_t>(code->Codes.begin() + 3, code->Codes.end() - 4),
              (std::vector<int32_t>{0, 97, 2, 3, 97, 2}));
  }
  {
    Pattern p;
    auto code = p.Write(p.Of(N::Alternation, {p.Ch('a'), p.Ch('b'), p.Ch('c')}));
    EXPECT_EQ(code->Codes[3], N::Set);
    EXPECT_EQ(code->Strings, std::vector<std::u16string>{SetOf({{'a', 'c'}})});
  }
  {
    Pattern p;
    auto code = p.Write(p.Of(N::Concatenation, {p.Ch('a'), p.A.New(N::ResetMatchStart, 0), p.Ch('b')}));
    EXPECT_TRUE(code->HasResetMatchStart);
  }
  {
    // (?(DEFINE)(?<x>a))b: the definition is jumped over.
    Pattern p;
    p.Tree.CaptureTop = 2;
    RegexNode* capture = p.A.NewLoop(N::Capture, 0, 1, -1);
    capture->AddChild(p.Ch('a'));
    auto code = p.Write(p.Of(N::Concatenation, {p.Of(N::Define, {capture}), p.Ch('b')}));
    // Positions 0 to 2 hold TryBranch, its target and Mark, so the Jump stands at 3, its target at
    // 4, and the body of group 1 starts at 5. The body is still written and GroupStarts records
    // where, but the normal flow passes it by and lands on Char 'b'.
    ASSERT_EQ(code->Codes[3], RegexCode::Jump);
    const int32_t target = code->Codes[4];
    EXPECT_EQ(code->Codes[target], N::Char);
    EXPECT_EQ(code->Codes[target + 1], 'b');
    EXPECT_EQ(code->GroupStarts[1], 5);
  }
  {
    // Case and direction ride on the opcode.
    Pattern p;
    auto code = p.Write(p.Ch('a', RegexOptions::IgnoreCase | RegexOptions::RightToLeft));
    EXPECT_EQ(code->Codes[3], N::Char | RegexCode::Ci | RegexCode::Rtl);
  }
}

TEST(RegexWriter, BranchesAndLoopsJumpWhereTheyShould) {
  struct Case {
    const char* Written;
    RegexNode* (*Build)(Pattern&);
    std::vector<int32_t> Codes;
  };
  // Position by position, ab|cd: the TryBranch at 3 names 9, where the second branch starts, and
  // the Jump at 7 (38) takes the first branch past it to 11. (?:ab)*: the Jump at 4 goes to the
  // loop test at 8 before the body at 6 has run, which allows zero rounds. (?:ab){2,3}?: the count
  // starts at 1 - 2 = -1, and 29 at 7 goes back to 5 with 3 - 2 = 1 optional round. (?!a): the
  // TryBranch at 4 leads to 9, where the lookaround goes on once 'a' has failed.
  const std::vector<Case> cases{
      {"ab|cd",
       [](Pattern& p) { return p.Of(N::Alternation, {p.Text(u"ab"), p.Text(u"cd")}); },
       {23, 14, 31, 23, 9, 12, 0, 38, 11, 12, 1, 32, 0, -1, 40}},
      {"(?:ab)*",
       [](Pattern& p) { return p.Text(u"ab")->MakeQuantifier(false, 0, Inf); },
       {23, 13, 31, 30, 38, 8, 12, 0, 24, 6, 32, 0, -1, 40}},
      {"(?:ab){2,3}?",
       [](Pattern& p) { return p.Text(u"ab")->MakeQuantifier(true, 2, 3); },
       {23, 13, 31, 27, -1, 12, 0, 29, 5, 1, 32, 0, -1, 40}},
      {"(?!a)",
       [](Pattern& p) { return p.Of(N::NegativeLookaround, {p.Ch('a')}); },
       {23, 13, 31, 34, 23, 9, 9, 97, 35, 36, 32, 0, -1, 40}},
  };
  for (const Case& c : cases) {
    Pattern p;
    EXPECT_EQ(p.Write(c.Build(p))->Codes, c.Codes) << c.Written;
  }
}

TEST(RegexWriter, SparseCaptureNumbersGetSlots) {
  Pattern p;
  p.Tree.CaptureTop = 6;
  p.Tree.CaptureNumberList = std::vector<int32_t>{0, 5};
  RegexNode* five = p.A.NewLoop(N::Capture, 0, 5, -1);
  five->AddChild(p.Ch('a'));
  RegexNode* reference = p.A.NewLoop(N::Backreference, 0, 5, 0);
  auto code = p.Write(p.Of(N::Concatenation, {five, reference}));
  EXPECT_EQ(code->CapSize, 2);
  ASSERT_TRUE(code->Caps.has_value());
  // Numbers 0 and 5 are mapped to slots 0 and 1, so GroupStarts has two entries and not six. The
  // program itself holds slots: the CaptureEnd and the Backreference below both carry 1 although
  // the tree said 5.
  EXPECT_EQ(*code->Caps, (std::unordered_map<int32_t, int32_t>{{0, 0}, {5, 1}}));
  EXPECT_EQ(code->GroupStarts.size(), 2u);
  // TryBranch, Mark, Mark, Char a, CaptureEnd 1 -1, Backreference 1.
  EXPECT_EQ(code->Codes[6], RegexCode::CaptureEnd);
  EXPECT_EQ(code->Codes[7], 1);
  EXPECT_EQ(code->Codes[9], N::Backreference);
  EXPECT_EQ(code->Codes[10], 1);
}

TEST(RegexWriter, AnUnknownKindIsAnArgumentError) {
  Pattern p;
  try {
    p.Write(p.A.New(99, 0));
    ADD_FAILURE();
  } catch (const Quillon::Platform::ArgumentException& e) {
    EXPECT_STREQ(e.what(), "Unexpected opcode in regular expression generation: 99.");
  }
}

// Random trees of every kind: the program must be well formed.
class RandomTrees {
 public:
  explicit RandomTrees(uint32_t seed) : rng_(seed) {}
  RegexNode* Node(Pattern& p, int depth) {
    // Picks 0 to 9 build leaves without calling Node again. From depth 5 on just these are drawn,
    // which bounds the recursion; up to depth 4 all 23 picks are possible.
    const int pick = Int(0, depth > 4 ? 9 : 22);
    const int32_t o = Int(0, 3) == 0 ? RegexOptions::IgnoreCase : 0;
    switch (pick) {
      case 0: return p.Ch(char16_t(Int('a', 'e')), o);
      case 1: return p.A.NewChar(N::NotChar, o, u'x');
      case 2: return p.Set(SetOf({{'a', char16_t(Int('b', 'z'))}}, Int(0, 1) == 1), o);
      case 3: return p.Text(u"xyz", o);
      case 4: return p.A.NewLoop(N::Backreference, o, Int(0, 3), 0);
      case 5: return p.A.New(Int(14, 22), o);
      case 6: return p.A.New(Int(0, 1) ? N::ResetMatchStart : N::Empty, o);
      case 7: return p.A.NewLoop(N::BacktrackingVerb, o, Int(45, 49), 0);
      case 8: return p.A.NewLoop(N::SubroutineCall, o, Int(0, 3), 0);
      case 9: {
        // min is drawn first, in a statement of its own, because the upper bound is built on it:
        // Inf, or min plus 0 to 3, and so never below min.
        const int32_t min = Int(0, 3);
        return p.Ch('q')->MakeQuantifier(Int(0, 1) == 1, min, Int(0, 1) ? Inf : min + Int(0, 3));
      }
      case 10:
      case 11: return Group(p, N::Concatenation, Int(2, 4), depth);
      case 12:
      case 13: return Group(p, N::Alternation, Int(2, 4), depth);
      case 14: {
        const int32_t min = Int(0, 3);
        return Node(p, depth + 1)->MakeQuantifier(Int(0, 1) == 1, min, Int(0, 1) ? Inf : min + Int(0, 3));
      }
      case 15: {
        RegexNode* c = p.A.NewLoop(N::Capture, o, Int(1, 3), Int(0, 4) == 0 ? Int(1, 3) : -1);
        c->AddChild(Node(p, depth + 1));
        return c;
      }
      case 16: return Group(p, N::PositiveLookaround, 1, depth);
      case 17: return Group(p, N::NegativeLookaround, 1, depth);
      case 18: return Group(p, N::Atomic, 1, depth);
      case 19: {
        RegexNode* c = Group(p, N::ReferenceConditional, Int(1, 2), depth);
        c->SetM(Int(0, 3));
        return c;
      }
      case 20: return Group(p, N::ExpressionConditional, Int(2, 3), depth);
      case 21: return Group(p, N::Define, 1, depth);
      default: return Group(p, N::Group, 1, depth);
    }
  }

 private:
  RegexNode* Group(Pattern& p, int32_t kind, int count, int depth) {
    RegexNode* n = p.A.New(kind, 0);
    for (int i = 0; i < count; ++i) n->AddChild(Node(p, depth + 1));
    return n;
  }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  std::mt19937 rng_;
};

TEST(RegexWriter, RandomTreesWriteWellFormedPrograms) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    RandomTrees random(seed);
    Pattern p;
    // The trees name groups 0 to 3 in captures, references and calls, so four group numbers must
    // exist.
    p.Tree.CaptureTop = 4;
    auto code = p.Write(random.Node(p, 0));
    const auto& c = code->Codes;
    const auto size = static_cast<int32_t>(c.size());
    int32_t backtracking = 0;
    int32_t pos = 0;
    int32_t last = -1;
    while (pos < size) {
      const int32_t op = c[pos];
      // A negative count marks an unknown opcode. The two checks that follow are fatal ones
      // because the walk depends on them: with a wrong count pos would land on an operand, and the
      // reads of c[pos + 1] below could leave the vector.
      const int32_t operands = RegexCode::OperandCount(op);
      ASSERT_GE(operands, 0) << "seed " << seed << " at " << pos;
      ASSERT_LE(pos + operands, size - 1);
      if (RegexCode::OpcodeBacktracks(op)) ++backtracking;
      const int32_t base = op & RegexCode::Mask;
      if (base == RegexCode::TryBranch || base == RegexCode::Jump || base == RegexCode::LoopBack ||
          base == RegexCode::LoopBackLazy || base == RegexCode::CountedLoopBack ||
          base == RegexCode::CountedLoopBackLazy) {
        const int32_t target = c[pos + 1];
        EXPECT_GT(target, 0) << "placeholder left, seed " << seed;
        EXPECT_LT(target, size) << "seed " << seed;
      }
      if (base == N::Set || base == N::Text || base == RegexCode::RepeatSet || base == N::SetLoop ||
          base == N::SetLazy) {
        EXPECT_LT(c[pos + 1], static_cast<int32_t>(code->Strings.size()));
      }
      last = pos;
      pos += 1 + operands;
    }
    EXPECT_EQ(pos, size);
    EXPECT_EQ(c[last], RegexCode::End) << "seed " << seed;
    EXPECT_EQ(backtracking, code->TrackCount) << "seed " << seed;
  }
}

TEST(RegexFCD, FirstCharactersPrefixAndAnchors) {
  struct Expect {
    std::u16string Prefix;
    bool PrefixCi;
    std::optional<std::u16string> First;
    int32_t Anchors;
  };
  auto analyse = [](Pattern& p, RegexNode* body) {
    RegexTree& tree = p.Root(body);
    const RegexPrefix prefix = RegexFCD::Prefix(tree);
    const auto first = RegexFCD::FirstChars(tree);
    return Expect{prefix.Prefix, prefix.CaseInsensitive,
                  first ? std::optional<std::u16string>(first->Set) : std::nullopt, RegexFCD::Anchors(tree)};
  };
  constexpr int32_t ci = RegexOptions::IgnoreCase;
  {
    Pattern p;
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.Ch('a'), p.Ch('b'), p.Ch('c')}));
    EXPECT_EQ(e.Prefix, u"abc");
    EXPECT_EQ(e.First, SetOf({{'a', 'a'}}));
    EXPECT_EQ(e.Anchors, 0);
  }
  {
    Pattern p;
    // a? may match nothing, so the prefix is empty, while the first characters unite 'a' with the
    // 'b' that comes next when a? is skipped.
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.Ch('a')->MakeQuantifier(false, 0, 1), p.Ch('b'), p.Ch('c')}));
    EXPECT_EQ(e.Prefix, u"");
    EXPECT_EQ(e.First, SetOf({{'a', 'b'}}));
  }
  {
    Pattern p;
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.A.New(N::TextStart, 0), p.Ch('a'), p.Ch('b'), p.Ch('c')}));
    EXPECT_EQ(e.Anchors, RegexFCD::Beginning);
    EXPECT_EQ(e.Prefix, u"abc");
  }
  {
    Pattern p;
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.Ch('a', ci), p.Ch('b', ci), p.Ch('c', ci)}, ci));
    EXPECT_EQ(e.Prefix, u"abc");
    EXPECT_TRUE(e.PrefixCi);
  }
  {
    Pattern p;
    // [^a-b] united with c gives no answer, since a negated set is not merged with another one. As
    // the sole source of first characters, in the concatenation that follows, it is returned
    // unchanged.
    const Expect e = analyse(p, p.Of(N::Alternation, {p.Set(SetOf({{'a', 'b'}}, true)), p.Ch('c')}));
    EXPECT_EQ(e.First, std::nullopt);
  }
  {
    Pattern p;
    const std::u16string notAB = SetOf({{'a', 'b'}}, true);
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.Set(notAB), p.Ch('c')}));
    EXPECT_EQ(e.First, notAB);
  }
  {
    Pattern p;
    EXPECT_EQ(analyse(p, p.Ch('a')->MakeQuantifier(false, 1000000, 1000000)).Prefix, u"");
  }
  {
    Pattern p;
    EXPECT_EQ(analyse(p, p.Of(N::Concatenation, {p.Ch('a')->MakeQuantifier(false, 3, 3), p.Ch('b')})).Prefix, u"aaa");
  }
  {
    // A look-ahead is stepped over by the prefix and adds nothing to the first characters.
    Pattern p;
    const Expect e = analyse(p, p.Of(N::Concatenation, {p.Of(N::PositiveLookaround, {p.Ch('x')}), p.Text(u"yz")}));
    EXPECT_EQ(e.Prefix, u"yz");
    EXPECT_EQ(e.First, SetOf({{'y', 'y'}}));
  }
  {
    // (?(1)a)b may start with b when group 1 did not take part.
    Pattern p;
    RegexNode* conditional = p.A.NewLoop(N::ReferenceConditional, 0, 1, 0);
    conditional->AddChild(p.Ch('a'));
    const Expect e = analyse(p, p.Of(N::Concatenation, {conditional, p.Ch('b')}));
    EXPECT_EQ(e.First, SetOf({{'a', 'b'}}));
  }
  {
    // Case-insensitive first characters carry their lower-case forms.
    Pattern p;
    const auto first = RegexFCD::FirstChars(p.Root(p.Set(SetOf({{'A', 'C'}}), ci)));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->CaseInsensitive);
    EXPECT_EQ(first->Set, SetOf({{'A', 'C'}, {'a', 'c'}}));
  }
  {
    Pattern p;
    // a* followed by Empty can match nothing at all, so a match may start in front of any
    // character and no set can be given.
    EXPECT_EQ(analyse(p, p.Of(N::Concatenation, {p.Ch('a')->MakeQuantifier(false, 0, Inf), p.A.New(N::Empty, 0)})).First,
              std::nullopt);
  }
}

// The good-suffix table built the straightforward quadratic way.
std::vector<int32_t> QuadraticGoodSuffix(const std::u16string& pattern, bool rightToLeft) {
  const auto n = static_cast<int32_t>(pattern.size());
  // Both directions share one loop: last is the end that is compared first, beforeFirst the index
  // just past the other end, and step the sign of a shift. For three characters that is 2, -1 and
  // 1 left to right, and 0, 3 and -1 right to left.
  const int32_t last = rightToLeft ? 0 : n - 1, beforeFirst = rightToLeft ? n : -1, step = rightToLeft ? -1 : 1;
  std::vector<int32_t> positive(pattern.size(), 0);
  positive[last] = step;
  // Nearer candidates come first and a filled entry is kept, so the smallest shift wins. match -
  // scan equals last - examine throughout and is never 0, which lets 0 mean unset. For abcab left
  // to right, the b at 1 matches the last one and the a before it matches too; scan ends at -1 and
  // match at 2, so positive[2] = 3. The final pass turns the unset entries into 1, which gives 1,
  // 1, 3, 1, 1.
  for (int32_t examine = last - step; examine != beforeFirst; examine -= step) {
    if (pattern[examine] != pattern[last]) continue;
    int32_t match = last, scan = examine;
    while (scan != beforeFirst && pattern[match] == pattern[scan]) scan -= step, match -= step;
    if (positive[match] == 0) positive[match] = match - scan;
  }
  for (int32_t m = last - step; m != beforeFirst; m -= step)
    if (positive[m] == 0) positive[m] = step;
  return positive;
}

TEST(RegexBoyerMoore, GoodSuffixTableEqualsTheQuadraticConstruction) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const int length = std::uniform_int_distribution<int>(1, 14)(rng);
    std::u16string prefix;
    for (int i = 0; i < length; ++i) prefix.push_back(std::uniform_int_distribution<int>(0, 1)(rng) ? u'a' : u'b');
    for (const bool rtl : {false, true}) {
      const RegexBoyerMoore bm(prefix, false, rtl, CultureInfo::Invariant());
      ASSERT_EQ(bm.Positive(), QuadraticGoodSuffix(prefix, rtl))
          << std::string(prefix.begin(), prefix.end()) << (rtl ? " right to left" : "");
    }
  }
  // A long run of one character stays linear.
  const RegexBoyerMoore long_(std::u16string(1000000, u'a'), false, false, CultureInfo::Invariant());
  // The expected value is given by hand: the quadratic construction would compare about n * n / 2
  // = 500,000,000,000 pairs here.
  EXPECT_EQ(long_.Positive()[0], 1);
}

TEST(RegexBoyerMoore, BadCharacterTables) {
  // An entry is the distance from the character's last occurrence to the end of the pattern. In
  // abcab the last index is 4: a at 3 gives 1, b at 4 gives 0, c at 2 gives 2, and the absent z
  // gives the full length, 5.
  const RegexBoyerMoore bm(u"abcab", false, false, CultureInfo::Invariant());
  EXPECT_EQ(bm.NegativeAscii('a'), 1);
  EXPECT_EQ(bm.NegativeAscii('b'), 0);
  EXPECT_EQ(bm.NegativeAscii('c'), 2);
  EXPECT_EQ(bm.NegativeAscii('z'), 5);
  EXPECT_EQ(bm.LowAscii(), 'a');
  EXPECT_EQ(bm.HighAscii(), 'c');
  EXPECT_EQ(bm.NegativeUnicodePage(0), nullptr);

  // The high byte of a unit chooses the page, the low byte the entry. U+0101 at index 1 gives page
  // 1, entry 0x01, distance 3 - 1 = 2. Page 3 exists because of U+0302, and its entry for U+0300,
  // which does not occur, holds the length, 4.
  const RegexBoyerMoore pages(u"a\u0101x\u0302", false, false, CultureInfo::Invariant());
  for (size_t page = 0; page < 256; ++page)
    EXPECT_EQ(pages.NegativeUnicodePage(page) != nullptr, page == 1 || page == 3) << page;
  EXPECT_EQ((*pages.NegativeUnicodePage(1))[0x01], 2);
  EXPECT_EQ((*pages.NegativeUnicodePage(3))[0x00], 4);
  EXPECT_EQ(pages.NegativeAscii('x'), 1);

  // A Latin-1 character makes page 0, which then holds the ASCII entries too.
  const RegexBoyerMoore latin(u"a\u00E9b", false, false, CultureInfo::Invariant());
  ASSERT_NE(latin.NegativeUnicodePage(0), nullptr);
  EXPECT_EQ(latin.NegativeAscii('a'), 2);
  EXPECT_EQ((*latin.NegativeUnicodePage(0))[0xE9], 1);
  EXPECT_EQ(latin.NegativeAscii('b'), 0);
}

TEST(RegexWriter, HugeTreesReduceWriteAndAnalyseWithoutRecursion) {
  {
    Pattern p;
    RegexNode* alternation = p.A.New(N::Alternation, 0);
    for (int i = 0; i < 100000; ++i) {
      if (i % 3 == 0) alternation->AddChild(p.Text(u"ab"));
      else alternation->AddChild(p.Ch(char16_t(0x100 + i)));
    }
    auto code = p.Write(alternation);
    EXPECT_EQ(code->Codes.back(), RegexCode::End);
    EXPECT_TRUE(code->FirstChars.has_value());
  }
  {
    Pattern p;
    RegexNode* node = p.Ch('z');
    // The pattern is 100000 lookarounds deep, so a pass that called itself once per level would be
    // likely to exhaust the stack. Lookarounds consume nothing, hence no first characters and no
    // prefix below.
    for (int i = 0; i < 100000; ++i) {
      RegexNode* outer = p.A.New(i % 2 ? N::PositiveLookaround : N::NegativeLookaround, 0);
      outer->AddChild(node);
      node = outer;
    }
    auto code = p.Write(node);
    EXPECT_EQ(code->Codes.back(), RegexCode::End);
    EXPECT_FALSE(code->FirstChars.has_value());
    EXPECT_EQ(code->BMPrefix, nullptr);
  }
}

TEST(RegexWriter, TheProgramCarriesItsStartOfMatchData) {
  Pattern p;
  auto code = p.Write(p.Of(N::Concatenation, {p.A.New(N::TextStart, 0), p.Text(u"abcab")}));
  ASSERT_NE(code->BMPrefix, nullptr);
  EXPECT_EQ(code->BMPrefix->Pattern(), u"abcab");
  EXPECT_EQ(code->Anchors, RegexFCD::Beginning);
  ASSERT_TRUE(code->FirstChars.has_value());
  EXPECT_EQ(code->FirstChars->Set, SetOf({{'a', 'a'}}));
  p.Tree.Root = nullptr;  // the program does not need the tree any more
  // Strings is read after the arena has gone, so the program must hold its own copies. From here
  // on p.A refers to a destroyed arena, and p can build no more nodes.
  p.Tree.Arena.reset();
  EXPECT_EQ(code->Strings[0], u"abcab");
}

}  // namespace
