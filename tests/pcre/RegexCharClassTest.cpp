// The pattern checker's messages, Unicode tables and character sets.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "pcre/Regex.h"
#include "pcre/RegexCharClass.h"
#include "pcre/RegexResources.h"
#include "platform/UnicodeData.h"
#include "platform/StringTables.h"

namespace {

using namespace Quillon::Library::RegularExpressions;
using Quillon::Platform::CultureInfo;
using Resources::Resource;

// Builds set strings from numbers because they contain zero units, at which a string made from a
// plain literal would end. Negative values wrap: -1 becomes 0xFFFF, while 0xFF00 passes through
// the signed cast unchanged.
std::u16string Units(std::initializer_list<int> values) {
  std::u16string s;
  for (int v : values) s.push_back(static_cast<char16_t>(static_cast<int16_t>(v)));
  return s;
}

// Adds the ranges in the order given, so callers can pass unsorted or overlapping ones and see
// what the encoder makes of them.
std::u16string SetOf(std::initializer_list<std::pair<char16_t, char16_t>> ranges, bool negate = false) {
  RegexCharClass cc;
  for (auto [f, l] : ranges) cc.AddRange(f, l);
  cc.SetNegated(negate);
  return cc.ToStringClass();
}

// Decodes a set string back into inclusive ranges, so tests can compare meaning instead of
// encoding.
std::vector<SingleRange> Ranges(std::u16string_view set) {
  RegexCharClass cc = RegexCharClass::ParseRecursive(set);
  std::vector<SingleRange> out;
  for (size_t i = 0; i < cc.RangeCount(); ++i) out.push_back(cc.GetRangeAt(i));
  return out;
}

TEST(RegexResources, TheTableHoldsEveryKeyWithItsTextAndFillsPlaceholdersOnce) {
  for (const char* key : {"AlternationCantCapture", "UnknownProperty", "UnterminatedComment", "ReplacementError",
                          "regexp_duplicate_quantifier", "IllegalDefaultRegexMatchTimeoutInAppDomain"})
    EXPECT_TRUE(Resource::ResourceManager().Contains(key)) << key;
  EXPECT_EQ(Resource::Format(Resource::NestedQuantify(), {u"*"}), "Nested quantifier '*'.");
  // An argument that itself looks like a placeholder must come out as it is: inserted text is not
  // scanned again.
  EXPECT_EQ(Resource::Format(Resource::NestedQuantify(), {u"{0}"}), "Nested quantifier '{0}'.");
  EXPECT_EQ(Resource::Format(Resource::UndefinedBackref(), {int32_t{12}}), "Reference to undefined group number 12.");
  EXPECT_EQ(Resource::Format(Resource::modifier_unknown(), {u"q"}), "Unknown modifier 'q'");
  EXPECT_EQ(Resource::Format(Resource::preg_no_end_delimiter(), {u"/"}), "No ending delimiter '/' found");
  EXPECT_EQ(Resource::regular_expression_empty(), u"Empty regular expression");
  EXPECT_EQ(Resource::TooManyAlternates(), u"Too many | in (?()|).");
  // The escaped literal stands for two backslashes, and the message really contains both.
  EXPECT_EQ(Resource::IllegalEndEscape(), u"Illegal \\\\ at end of pattern.");
}

// Set strings store these numbers plus one: a digit is category 8 here and Nd is written as 9 in
// the name test below. Renumbering would change the meaning of every encoded set.
TEST(RegexUnicodeData, CategoriesAreNumberedAsSetStringsEncodeThem) {
  struct Case {
    char16_t Ch;
    int Category;
  };
  for (const Case& c : std::vector<Case>{{u'A', 0}, {u'a', 1}, {0x01C5, 2}, {u'5', 8}, {u' ', 11}, {u'_', 18},
                                         {0xD800, 16}, {0x0378, 29}, {0x2028, 12}, {0x00AD, 15}, {u'$', 26}})
    EXPECT_EQ(static_cast<int>(UnicodeData::GetUnicodeCategory(c.Ch)), c.Category) << std::hex << int(c.Ch);
  EXPECT_EQ(UnicodeData::ToLowerInvariant(u'I'), u'i');
  EXPECT_EQ(UnicodeData::ToLower(u'I', CultureInfo::Get("tr")), u'\u0131');
  EXPECT_EQ(UnicodeData::ToLower(u'I', CultureInfo::Get("en-US")), u'i');
}

TEST(RegexUnicodeTables, PropertiesAreSortedFoundAndWellFormed) {
  const auto table = RegexCharClass::PropertyTable();
  ASSERT_EQ(table.size(), 114u);
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      EXPECT_LT(table[i - 1].Name, table[i].Name) << "sorted for bisection";
    }
    // Compares addresses, not text: the lookup must land on this very entry and return the table's
    // own string.
    EXPECT_EQ(RegexCharClass::FindProperty(table[i].Name), &table[i].Boundaries);
    // Han's boundaries beyond the Basic Multilingual Plane are surrogate
    // pairs read as single units, so only its first ten increase.
    const std::u16string b = table[i].Name == u"Han" ? table[i].Boundaries.substr(0, 10) : table[i].Boundaries;
    // Boundaries alternate between the start of a range and the first unit after it, so an equal
    // or falling pair would mean an empty or broken range.
    for (size_t k = 1; k < b.size(); ++k) EXPECT_LT(b[k - 1], b[k]) << std::string(table[i].Name.begin(), table[i].Name.end());
  }
  EXPECT_EQ(RegexCharClass::FindProperty(u"_xmlD")->size(), 40u);
  EXPECT_EQ(RegexCharClass::FindProperty(u"Han")->size(), 30u);
  EXPECT_EQ(*RegexCharClass::FindProperty(u"Greek"), *RegexCharClass::FindProperty(u"IsGreekandCoptic"));
  // Names match only as a whole: Greek and IsGreekandCoptic exist, but a mix of the two finds
  // nothing.
  EXPECT_EQ(RegexCharClass::FindProperty(u"IsGreek"), nullptr);
  // One boundary is enough here: the range opens at U+FFF0 and, with nothing to close it, runs to
  // U+FFFF.
  EXPECT_EQ(*RegexCharClass::FindProperty(u"IsSpecials"), Units({0xFFF0}));
  EXPECT_EQ(RegexCharClass::CategoryTable().size(), 38u);

  const auto lower = RegexCharClass::LowercaseTable();
  ASSERT_EQ(lower.size(), 94u);
  for (size_t i = 0; i < lower.size(); ++i) {
    // Both ends are inclusive, so First may equal Last; the strict check below keeps neighbouring
    // entries from sharing a unit.
    EXPECT_LE(lower[i].First, lower[i].Last);
    if (i > 0) {
      EXPECT_LT(lower[i - 1].Last, lower[i].First);
    }
  }
}

TEST(RegexCharClass, SetsEncodeCanonically) {
  // The encoding starts with a negation flag and the number of boundaries; the third unit is 0 in
  // these sets, which have no categories. Boundaries follow as start and first unit past the end,
  // so a-c and b-e merge into a-e, stored as 'a', 'f'.
  RegexCharClass overlapping;
  overlapping.AddRange(u'a', u'c');
  overlapping.AddRange(u'b', u'e');
  EXPECT_EQ(overlapping.ToStringClass(), Units({0, 2, 0, 'a', 'f'}));

  const std::u16string notA = SetOf({{u'a', u'a'}}, true);
  // Negating flips only the flag; the boundaries still describe 'a' itself.
  EXPECT_EQ(notA, Units({1, 2, 0, 'a', 'b'}));
  EXPECT_TRUE(RegexCharClass::IsSingletonInverse(notA));
  EXPECT_FALSE(RegexCharClass::IsSingleton(notA));

  // A range to U+FFFF has no closing boundary, and absorbs what follows.
  const std::u16string top = SetOf({{u'x', u'x'}, {0xFF00, 0xFFFF}, {0xFFF0, 0xFFF5}});
  // An odd boundary count leaves the last range open: 'x', 'y' hold the single x, and 0xFF00
  // starts a range that already covers FFF0-FFF5.
  EXPECT_EQ(top, Units({0, 3, 0, 'x', 'y', 0xFF00}));
  EXPECT_TRUE(RegexCharClass::CharInClass(0xFFFF, top));
  EXPECT_FALSE(RegexCharClass::CharInClass(0xFEFF, top));
  // Adjacent ranges merge; ranges one apart do not.
  EXPECT_EQ(SetOf({{u'd', u'f'}, {u'a', u'c'}, {u'h', u'h'}}), Units({0, 4, 0, 'a', 'g', 'h', 'i'}));
  // Decoding gives the ranges back.
  EXPECT_EQ(Ranges(top), (std::vector<SingleRange>{{u'x', u'x'}, {0xFF00, 0xFFFF}}));
  EXPECT_TRUE(RegexCharClass::IsEmpty(SetOf({})));
}

TEST(RegexCharClass, CategoryNamesAndPropertiesResolve) {
  struct Case {
    std::u16string Name;
    bool Negate;
    bool CaseInsensitive;
    std::u16string Categories;
    std::u16string Boundaries;
  };
  // Category numbers are stored plus one, which leaves the sign free for negation: Lu is 1 and not
  // Lu is -1. Names that stand for several categories are enclosed in zeros. Ignoring case widens
  // Lu to Ll, Lt and Lu, hence 2, 3, 1.
  const std::vector<Case> cases{
      {u"Lu", false, true, Units({0, 2, 3, 1, 0}), u""},
      {u"Lu", true, false, Units({-1}), u""},
      {u"Lu", true, true, Units({0, -2, -3, -1, 0}), u""},
      {u"L", false, false, Units({0, 2, 4, 5, 3, 1, 0}), u""},
      {u"Nd", false, false, Units({9}), u""},
      {u"IsBasicLatin", false, false, u"", Units({0x0000, 0x0080})},
      {u"IsBasicLatin", true, false, u"", Units({0x0080})},
      {u"IsSpecials", true, false, u"", Units({0x0000, 0xFFF0})},
  };
  for (const Case& c : cases) {
    RegexCharClass cc;
    cc.AddCategoryFromName(c.Name, c.Negate, c.CaseInsensitive, 10);
    EXPECT_EQ(cc.Categories(), c.Categories);
    const std::u16string set = cc.ToStringClass();
    // Cuts out just the boundaries, whose count is in unit 1. Negating a property toggles a
    // leading 0000: IsBasicLatin {0000, 0080} becomes {0080}, and IsSpecials {FFF0} becomes {0000,
    // FFF0}.
    EXPECT_EQ(set.substr(RegexCharClass::SetStartIndex, set[1]), c.Boundaries);
  }
  EXPECT_EQ(Ranges(
                [] {
                  RegexCharClass cc;
                  cc.AddCategoryFromName(u"IsBasicLatin", true, false, 0);
                  return cc.ToStringClass();
                }()),
            (std::vector<SingleRange>{{0x0080, 0xFFFF}}));

  // The last name fails only by its case: Lu resolves above, lu does not.
  for (const std::u16string name : {u"__InternalRegexIgnoreCase__", u"IsGreek", u"lu"}) {
    RegexCharClass cc;
    try {
      cc.AddCategoryFromName(name, false, false, 40);
      // Without this, a name that is wrongly accepted would pass unnoticed, as the checks sit in
      // the handler.
      ADD_FAILURE() << "accepted";
    } catch (const RegexParseException& e) {
      EXPECT_EQ(e.Message(), "Unknown property '" + std::string(name.begin(), name.end()) + "'.");
      // The reported position is the one passed in, moved back over the name and one more unit:
      // for IsGreek, 40 - 7 - 1 = 32.
      EXPECT_EQ(e.Position(), 40 - static_cast<int32_t>(name.size()) - 1);
    }
  }
}

// Every category, and the escapes' sets, against ICU on all code units.
TEST(RegexCharClass, MembershipAgreesWithIcuOnEveryCodeUnit) {
  struct Named {
    const char16_t* Name;
    int8_t Icu;
  };
  const std::vector<Named> categories{
      {u"Lu", U_UPPERCASE_LETTER}, {u"Ll", U_LOWERCASE_LETTER}, {u"Lt", U_TITLECASE_LETTER},
      {u"Lm", U_MODIFIER_LETTER}, {u"Lo", U_OTHER_LETTER}, {u"Mn", U_NON_SPACING_MARK},
      {u"Mc", U_COMBINING_SPACING_MARK}, {u"Me", U_ENCLOSING_MARK}, {u"Nd", U_DECIMAL_DIGIT_NUMBER},
      {u"Nl", U_LETTER_NUMBER}, {u"No", U_OTHER_NUMBER}, {u"Zs", U_SPACE_SEPARATOR},
      {u"Zl", U_LINE_SEPARATOR}, {u"Zp", U_PARAGRAPH_SEPARATOR}, {u"Cc", U_CONTROL_CHAR},
      {u"Cf", U_FORMAT_CHAR}, {u"Cs", U_SURROGATE}, {u"Co", U_PRIVATE_USE_CHAR},
      {u"Pc", U_CONNECTOR_PUNCTUATION}, {u"Pd", U_DASH_PUNCTUATION}, {u"Ps", U_START_PUNCTUATION},
      {u"Pe", U_END_PUNCTUATION}, {u"Pi", U_INITIAL_PUNCTUATION}, {u"Pf", U_FINAL_PUNCTUATION},
      {u"Po", U_OTHER_PUNCTUATION}, {u"Sm", U_MATH_SYMBOL}, {u"Sc", U_CURRENCY_SYMBOL},
      {u"Sk", U_MODIFIER_SYMBOL}, {u"So", U_OTHER_SYMBOL}, {u"Cn", U_UNASSIGNED}};
  for (const Named& n : categories) {
    for (const bool negate : {false, true}) {
      RegexCharClass cc;
      cc.AddCategoryFromName(n.Name, negate, false, 0);
      const std::u16string set = cc.ToStringClass();
      // Mismatches are counted so that a broken category gives one failure instead of thousands.
      int wrong = 0;
      // The counter is wider than a code unit on purpose: a char16_t would wrap from 0xFFFF to 0
      // and the loop would never end.
      for (uint32_t ch = 0; ch <= 0xFFFF; ++ch)
        if (RegexCharClass::CharInClass(static_cast<char16_t>(ch), set) != ((u_charType(ch) == n.Icu) != negate)) ++wrong;
      EXPECT_EQ(wrong, 0) << std::string(n.Name, n.Name + 2) << (negate ? " negated" : "");
    }
  }

  // Builds a set in which the escape itself is negated as it is added, rather than through
  // SetNegated, so that both ways of negating are compared with ICU.
  auto inside = [](void (*add)(RegexCharClass&, bool), bool negate) {
    RegexCharClass cc;
    add(cc, negate);
    return cc.ToStringClass();
  };
  struct Escape {
    std::u16string Set;
    bool Negated;
    bool (*Expected)(uint32_t);
  };
  // Static, so the lambdas below can use it without a capture; a lambda that captures could not
  // convert to the plain function pointer in Escape.
  static constexpr uint32_t mask = U_GC_L_MASK | U_GC_MN_MASK | U_GC_ND_MASK | U_GC_PC_MASK;
  const std::vector<Escape> escapes{
      {RegexCharClass::DigitClass(), false, +[](uint32_t ch) { return u_charType(ch) == U_DECIMAL_DIGIT_NUMBER; }},
      {RegexCharClass::NotDigitClass(), true, +[](uint32_t ch) { return u_charType(ch) == U_DECIMAL_DIGIT_NUMBER; }},
      {RegexCharClass::SpaceClass(), false, +[](uint32_t ch) { return static_cast<bool>(u_isUWhiteSpace(ch)); }},
      {RegexCharClass::NotSpaceClass(), true, +[](uint32_t ch) { return static_cast<bool>(u_isUWhiteSpace(ch)); }},
      {RegexCharClass::WordClass(), false, +[](uint32_t ch) { return (U_GET_GC_MASK(ch) & mask) != 0; }},
      {RegexCharClass::NotWordClass(), true, +[](uint32_t ch) { return (U_GET_GC_MASK(ch) & mask) != 0; }},
      {inside([](RegexCharClass& c, bool n) { c.AddDigit(false, n, 0); }, true), true,
       +[](uint32_t ch) { return u_charType(ch) == U_DECIMAL_DIGIT_NUMBER; }},
      {inside([](RegexCharClass& c, bool n) { c.AddSpace(false, n); }, true), true,
       +[](uint32_t ch) { return static_cast<bool>(u_isUWhiteSpace(ch)); }},
      {inside([](RegexCharClass& c, bool n) { c.AddWord(false, n); }, true), true,
       +[](uint32_t ch) { return (U_GET_GC_MASK(ch) & mask) != 0; }},
  };
  for (size_t i = 0; i < escapes.size(); ++i) {
    int wrong = 0;
    for (uint32_t ch = 0; ch <= 0xFFFF; ++ch)
      if (RegexCharClass::CharInClass(static_cast<char16_t>(ch), escapes[i].Set) !=
          (escapes[i].Expected(ch) != escapes[i].Negated))
        ++wrong;
    EXPECT_EQ(wrong, 0) << "escape " << i;
  }
  // IsWordChar accepts more than WordClass: U+200D is a format character, outside the mask that
  // WordClass was just checked against.
  EXPECT_TRUE(RegexCharClass::IsWordChar(0x200D));
  EXPECT_FALSE(RegexCharClass::IsWordChar(u'-'));
}

TEST(RegexCharClass, EcmaEscapesAreAsciiRanges) {
  RegexCharClass digits;
  digits.AddDigit(true, true, 0);
  const std::u16string notDigits = digits.ToStringClass();
  EXPECT_FALSE(RegexCharClass::CharInClass(u'5', notDigits));
  // U+0660 is a decimal digit in Unicode, but the ECMA form counts only 0-9 as digits, so the
  // negated set contains it.
  EXPECT_TRUE(RegexCharClass::CharInClass(0x0660, notDigits));
  EXPECT_TRUE(RegexCharClass::CharInClass(u'_', RegexCharClass::EcmaWordClass()));
  // The word set does reach past ASCII at this point: U+0130 is a member although U+00E9 is not.
  EXPECT_TRUE(RegexCharClass::CharInClass(0x130, RegexCharClass::EcmaWordClass()));
  EXPECT_FALSE(RegexCharClass::CharInClass(0xE9, RegexCharClass::EcmaWordClass()));
  EXPECT_TRUE(RegexCharClass::CharInClass(0xE9, RegexCharClass::NotEcmaWordClass()));
  EXPECT_TRUE(RegexCharClass::CharInClass(u'\v', RegexCharClass::EcmaSpaceClass()));
  // The no-break space is white space to Unicode but not to the ECMA set.
  EXPECT_FALSE(RegexCharClass::CharInClass(0xA0, RegexCharClass::EcmaSpaceClass()));
}

TEST(RegexCharClass, CaseFoldingAddsLowerCaseImages) {
  struct Case {
    std::vector<SingleRange> In;
    std::vector<SingleRange> Out;
  };
  // A single character is replaced by its lower case, so A gives only a, while a longer range
  // keeps its own units and gains the images. 0100-0103 stays as it is because its lower case
  // letters already lie inside it, and 1F08-1F09 maps down by 8 to 1F00-1F01.
  const std::vector<Case> cases{
      {{{u'A', u'C'}}, {{u'A', u'C'}, {u'a', u'c'}}},
      {{{u'A', u'A'}}, {{u'a', u'a'}}},
      {{{0xC0, 0xDE}}, {{0xC0, 0xDE}, {0xE0, 0xFE}}},  // includes 00F7 for 00D7
      {{{u'a', u'z'}}, {{u'a', u'z'}}},
      {{{0x100, 0x103}}, {{0x100, 0x103}}},
      {{{0x391, 0x392}}, {{0x391, 0x392}, {0x3B1, 0x3B2}}},
      {{{0x1F08, 0x1F09}}, {{0x1F00, 0x1F01}, {0x1F08, 0x1F09}}},
  };
  for (const Case& c : cases) {
    RegexCharClass cc;
    for (const SingleRange& r : c.In) cc.AddRange(r.First, r.Last);
    cc.AddLowercase(CultureInfo::Invariant());
    // Images are added after the originals, yet 1F00 is expected before 1F08: encoding the set
    // sorts and merges the ranges before they are read back.
    EXPECT_EQ(Ranges(cc.ToStringClass()), c.Out) << int(c.In[0].First);
  }
}

}  // namespace
