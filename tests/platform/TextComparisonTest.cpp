/*
 * Covers number parsing and formatting and the ordinal string comparisons. The parsers take UTF-8
 * or UTF-16 text: the Try forms report failure and leave the output alone, while ParseDouble and
 * ParseInt64 throw. OrdinalIgnoreCase compares by simple uppercase, and its Equals, Compare and
 * Hash have to agree with each other, in both encodings, because the functors built on the same
 * rules serve as keys of hash maps and sorted maps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/Exceptions.h"
#include "platform/Numbers.h"
#include "platform/StringComparison.h"
#include "platform/Utf.h"

using namespace Quillon::Platform;

TEST(Numbers, ParsesDoublesCultureInvariantly) {
  const double inf = std::numeric_limits<double>::infinity();
  // Leaving the range is not an error: 1.8e308 is above the largest double and gives infinity, and
  // 1e-400 is too small and gives zero. Blanks around the number, a leading plus and a missing
  // digit on one side of the point are accepted, more than JSON allows.
  struct Case {
    const char* text;
    double value;
  } valid[] = {
      {"0", 0.0},          {"1.5", 1.5},         {" -2.25e3 ", -2250.0}, {"+.5", 0.5},
      {"5.", 5.0},         {"1E-2", 0.01},       {"1e400", inf},         {"-1e400", -inf},
      {"1e-400", 0.0},     {"Infinity", inf},    {"-infinity", -inf},    {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1.8e308", inf},    {"4.9e-324", 4.9e-324},
      // 400 digits before the point: beyond the range by its length alone.
      {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0",
       inf},
      {"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000001",
       0.0},
  };
  for (const auto& c : valid) {
    // A start value that no case expects, so a parser that reports success without writing its
    // result is caught.
    double value = 12345;
    ASSERT_TRUE(TryParseDouble(std::string_view(c.text), value)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  double negativeZero = 1;
  ASSERT_TRUE(TryParseDouble(std::string_view("-1e-400"), negativeZero));
  // Zero and minus zero compare equal, so the sign that has to survive the underflow is read from
  // the sign bit.
  EXPECT_TRUE(negativeZero == 0.0 && std::signbit(negativeZero));
  double nan = 0;
  ASSERT_TRUE(TryParseDouble(std::string_view("NaN"), nan));
  // NaN differs even from itself, so it cannot go into the table above, which compares with ==.
  EXPECT_TRUE(std::isnan(nan));

  // The comma is no decimal point, and digits of other scripts, like the Arabic one at the end, do
  // not count.
  for (const char* text : {"", " ", ".", "e5", "1e", "1e+", "1,5", "1.5.2", "0x10", "--1", "1 2", "inf1", "١"}) {
    double value = 7;
    EXPECT_FALSE(TryParseDouble(std::string_view(text), value)) << text;
    // A failed parse must leave the caller's value as it was.
    EXPECT_EQ(value, 7) << text;
  }
  double wide = 0;
  EXPECT_TRUE(TryParseDouble(std::u16string_view(u"2.5e1"), wide));
  EXPECT_EQ(wide, 25.0);
  EXPECT_FALSE(TryParseDouble(std::u16string_view(u"2\u00B75"), wide));
  EXPECT_THROW(ParseDouble(std::string_view("x")), FormatException);
}

TEST(Numbers, ParsesInt64WithOverflowToldApart) {
  // Bad characters outrank overflow: 99999999999999999999999 overflows, but with an x after it the
  // text is Invalid. Hex digits are a magnitude and not a bit pattern, so 8000000000000000
  // overflows instead of turning into the minimum.
  struct Case {
    const char* text;
    int base;
    NumberParseStatus status;
    int64_t value;
  } cases[] = {
      {"0", 10, NumberParseStatus::Ok, 0},
      {" +42 ", 10, NumberParseStatus::Ok, 42},
      {"9223372036854775807", 10, NumberParseStatus::Ok, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", 10, NumberParseStatus::Ok, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 10, NumberParseStatus::Overflow, 0},
      {"-9223372036854775809", 10, NumberParseStatus::Overflow, 0},
      {"99999999999999999999999", 10, NumberParseStatus::Overflow, 0},
      {"7fffffffffffffff", 16, NumberParseStatus::Ok, std::numeric_limits<int64_t>::max()},
      {"8000000000000000", 16, NumberParseStatus::Overflow, 0},
      {"FF", 16, NumberParseStatus::Ok, 255},
      {"777", 8, NumberParseStatus::Ok, 511},
      {"101", 2, NumberParseStatus::Ok, 5},
      {"102", 2, NumberParseStatus::Invalid, 0},
      {"", 10, NumberParseStatus::Invalid, 0},
      {"-", 10, NumberParseStatus::Invalid, 0},
      {"12a", 10, NumberParseStatus::Invalid, 0},
      {"99999999999999999999999x", 10, NumberParseStatus::Invalid, 0},
      {"1.0", 10, NumberParseStatus::Invalid, 0},
  };
  for (const auto& c : cases) {
    int64_t value = -1;
    EXPECT_EQ(TryParseInt64(std::string_view(c.text), value, c.base), c.status) << c.text;
    // On Invalid and Overflow alike the output keeps the -1 it started with.
    EXPECT_EQ(value, c.status == NumberParseStatus::Ok ? c.value : -1) << c.text;
  }
  int64_t wide = 0;
  EXPECT_EQ(TryParseInt64(std::u16string_view(u"-17"), wide), NumberParseStatus::Ok);
  EXPECT_EQ(wide, -17);
  EXPECT_THROW(ParseInt64("99999999999999999999"), OverflowException);
  EXPECT_THROW(ParseInt64("abc"), FormatException);
  // Base 3 is an error of the caller, not of the text, and so gets an exception type of its own.
  EXPECT_THROW(ParseInt64("1", 3), ArgumentOutOfRangeException);
}

TEST(Numbers, FormatsTheShortestRoundTrip) {
  // As few digits as still identify the value: 5e-324 is enough for the smallest double. The
  // exponent is written with a small e, and minus zero keeps its sign.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0, "1"},
      {-0.0, "-0"},
      {1e20, "1e+20"},
      {123456.789, "123456.789"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDouble(c.value), c.text);
  // The sum 0.1 + 0.2 needs 17 digits, 0.30000000000000004; with fewer the parser would return a
  // neighbouring double.
  for (double v : {0.1 + 0.2, 1.0 / 3.0, 2.5e-300, 1.7976931348623157e308}) {
    double back = 0;
    ASSERT_TRUE(TryParseDouble(std::string_view(FormatDouble(v)), back));
    EXPECT_EQ(back, v);
  }
  // The minimum has no positive counterpart in int64_t, so a formatter that simply negates first
  // would overflow here.
  EXPECT_EQ(FormatInt64(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

TEST(StringComparison, OrdinalIgnoreCaseUsesSimpleUppercase) {
  // Simple mappings replace one character by one, so ß never equals SS. Both sides are raised to
  // uppercase, not lowered: ſ matches s because its uppercase is S, while the Kelvin sign has no
  // such mapping and stays apart from k.
  struct Case {
    std::u16string a, b;
    bool equal;
  } cases[] = {
      {u"Initialize", u"INITIALIZE", true},
      {u"textDocument/didOpen", u"TEXTDOCUMENT/DIDOPEN", true},
      {u"ÄÖÜ", u"äöü", true},
      {u"ΣΑΣ", u"σας", true},                      // final sigma maps to Σ too
      {u"ſ", u"s", true},                          // long s
      {u"\U00010400", u"\U00010428", true},        // Deseret, beyond the BMP
      {u"ß", u"SS", false},                        // no full mappings
      {u"\u212A", u"k", false},                    // Kelvin sign has no simple uppercase
      {u"abc", u"abcd", false},
      {u"fooÄö", u"FOOäÖ", true},                  // ASCII first, then wider characters
      {u"xſ", u"XS", true},                        // a wider character against an ASCII one
      {u"a@[", u"A`{", false},                     // signs 0x20 apart are no case pair
      {u"abÄ", u"AB", false},
      {u"a\xD800", u"A\xD800", true},              // unpaired surrogates stay as they are
      {u"", u"", true},
  };
  for (const auto& c : cases) {
    // The failure message shows the length, as a u16string cannot be streamed as text.
    EXPECT_EQ(OrdinalIgnoreCase::Equals(c.a, c.b), c.equal) << c.a.size();
    EXPECT_EQ(OrdinalIgnoreCase::Compare(c.a, c.b) == 0, c.equal);
    if (c.equal) {
      // A hash container finds a key only if equal keys share a hash, so this has to hold for
      // every equal pair.
      EXPECT_EQ(OrdinalIgnoreCase::Hash(c.a), OrdinalIgnoreCase::Hash(c.b));
    }
    // The UTF-8 forms agree with the UTF-16 ones, hashes included.
    if (c.a.find(u'\xD800') != std::u16string::npos) continue;
    // Texts with a lone surrogate were skipped above, since valid UTF-8 cannot express one.
    std::string a8 = Utf16ToUtf8(c.a), b8 = Utf16ToUtf8(c.b);
    EXPECT_EQ(OrdinalIgnoreCase::Equals(std::string_view(a8), std::string_view(b8)), c.equal);
    EXPECT_EQ(OrdinalIgnoreCase::Hash(std::string_view(a8)), OrdinalIgnoreCase::Hash(c.a));
  }
  // Invalid UTF-8 bytes equal only themselves.
  EXPECT_TRUE(OrdinalIgnoreCase::Equals(std::string_view("a\xFF"), std::string_view("A\xFF")));
  EXPECT_FALSE(OrdinalIgnoreCase::Equals(std::string_view("a\xFF"), std::string_view("a\xFE")));
  // A lead byte cut from its sequence is an invalid byte and must not match the complete character
  // that starts with it.
  EXPECT_FALSE(OrdinalIgnoreCase::Equals(std::string_view("\xC3"), std::string_view("\xC3\xA4")));
  // The ß stays, as its uppercase would be two letters, and ǆ is a single character that maps to a
  // single Ǆ.
  EXPECT_EQ(OrdinalIgnoreCase::ToUpper(u"straße ǆ"), u"STRAßE Ǆ");
  EXPECT_TRUE(OrdinalIgnoreCase::StartsWith(u"PHP_format_braces", u"php_FORMAT_"));
  EXPECT_TRUE(OrdinalIgnoreCase::EndsWith(u"index.PHP", u".php"));
  EXPECT_FALSE(OrdinalIgnoreCase::StartsWith(u"ph", u"php"));
}

TEST(StringComparison, OrderingIsOrdinalOverUppercaseInCodeUnitOrder) {
  // The sign is what the comparison of a with b must give. U+10000 is stored as D800 DC00, and
  // D800 is below FFFD, so it sorts first although its code point is higher.
  struct Case {
    std::u16string a, b;
    int sign;
  } cases[] = {
      {u"a", u"B", -1},           // 'A' < 'B', though 'a' > 'B' ordinally
      {u"_", u"a", 1},            // '_' (0x5F) > 'A' (0x41)
      {u"abc", u"ABCD", -1},      // a prefix sorts first
      {u"\U00010000", u"\uFFFD", -1},  // surrogate pairs sort below U+E000..U+FFFF, as code units do
      {u"x", u"X", 0},
  };
  for (const auto& c : cases) {
    int r = OrdinalIgnoreCase::Compare(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    // Swapping the arguments must flip the sign. The swapped result is not reduced to its sign
    // first, so this holds only if Compare returns exactly -1, 0 or 1.
    EXPECT_EQ(-OrdinalIgnoreCase::Compare(c.b, c.a), (r > 0) - (r < 0));
  }
  // Without case folding B (0x42) comes before a (0x61), the reverse of the first case above.
  EXPECT_LT(Ordinal::Compare(u"B", u"a"), 0);
  EXPECT_LT(Ordinal::Compare(u"\U00010000", u"\uFFFD"), 0);
  EXPECT_EQ(Ordinal::Compare(u"same", u"same"), 0);
}

TEST(StringComparison, FunctorsServeUnorderedAndOrderedContainers) {
  std::unordered_map<std::u16string, int, OrdinalIgnoreCaseHash, OrdinalIgnoreCaseEqual> methods;
  methods.emplace(u"textDocument/didOpen", 1);
  // The key differs only in case, so nothing is inserted and the value 1 stays.
  EXPECT_FALSE(methods.emplace(u"TEXTDOCUMENT/DIDOPEN", 2).second);
  EXPECT_EQ(methods.at(u"textdocument/didopen"), 1);
  EXPECT_EQ(methods.count(u"textDocument/didClose"), 0u);

  std::map<std::u16string, int, OrdinalIgnoreCaseLess> sorted{{u"b", 2}, {u"A", 1}, {u"C", 3}};
  std::u16string order;
  for (auto& [k, v] : sorted) order += k;
  // Sorting compares the uppercase forms A, B, C, but the stored keys keep their own spelling,
  // hence the small b.
  EXPECT_EQ(order, u"AbC");
  EXPECT_EQ(sorted.find(std::u16string_view(u"c"))->second, 3);  // transparent lookup

  // OrdinalHash goes with the default equality, which is exact, so both cases of the letter are
  // kept.
  std::unordered_set<std::u16string, OrdinalHash> exact{u"a", u"A"};
  EXPECT_EQ(exact.size(), 2u);
}
