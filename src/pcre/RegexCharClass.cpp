/*
 * Builds, combines and queries the character classes of patterns. A class under construction is a
 * list of inclusive ranges plus a string of category codes; ToStringClass sorts and merges the
 * ranges and packs everything into one set string, which CharInClass and the other static queries
 * read directly. A set string holds a negation flag, the boundary count, the category count, the
 * boundaries and then the categories. Boundaries alternate between the first character of a run
 * and the first one after it. The tables supply named categories, named properties and lower-case
 * mappings.
 */
#include "pcre/RegexCharClass.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "pcre/Regex.h"
#include "pcre/RegexResources.h"
#include "platform/UnicodeData.h"
#include "platform/StringTables.h"

namespace Quillon::Library::RegularExpressions {

namespace {

// One past this value does not fit in a char16_t, so a run that reaches it is written without a
// closing boundary.
constexpr char16_t LastChar = 0xFFFF;

// The detour through int16_t keeps negative codes: -9 is stored as 0xFFF7 and reads back as -9
// when cast to int16_t.
char16_t Code(int value) { return static_cast<char16_t>(static_cast<int16_t>(value)); }

// The boundary string of inclusive ranges.
std::u16string Boundaries(std::initializer_list<std::pair<char16_t, char16_t>> ranges) {
  // Ranges must be given in ascending order. {0x30, 0x39} becomes 0x30, 0x3A; a range ending at
  // 0xFFFF adds its start alone and so can only come last.
  std::u16string s;
  for (const auto& [first, last] : ranges) {
    s.push_back(first);
    if (last != LastChar) s.push_back(static_cast<char16_t>(last + 1));
  }
  return s;
}

// Single-range properties are written as their range; the few with longer
// boundary strings (Han and the XML name classes) have 0, 0 here.
struct PropertyRange {
  std::u16string_view Name;
  char16_t First;
  char16_t Last;
};

// Sorted by ordinal comparison of the names: the lookup bisects.
constexpr std::array<PropertyRange, 114> PropertyRanges{{
    {u"Arabic", 0x0600, 0x06FF},
    {u"Armenian", 0x0530, 0x058F},
    {u"Bengali", 0x0980, 0x09FF},
    {u"Braille", 0x2800, 0x28FF},
    {u"Buhid", 0x1740, 0x175F},
    {u"Cherokee", 0x13A0, 0x13FF},
    {u"Cyrillic", 0x0400, 0x04FF},
    {u"Devanagari", 0x0900, 0x097F},
    {u"Ethiopic", 0x1200, 0x137F},
    {u"Georgian", 0x10A0, 0x10FF},
    {u"Greek", 0x0370, 0x03FF},
    {u"Gujarati", 0x0A80, 0x0AFF},
    {u"Gurmukhi", 0x0A00, 0x0A7F},
    {u"Han", 0, 0},
    {u"Hangul", 0xAC00, 0xD7AF},
    {u"Hanunoo", 0x1720, 0x173F},
    {u"Hebrew", 0x0590, 0x05FF},
    {u"Hiragana", 0x3040, 0x309F},
    {u"IsAlphabeticPresentationForms", 0xFB00, 0xFB4F},
    {u"IsArabicPresentationForms-A", 0xFB50, 0xFDFF},
    {u"IsArabicPresentationForms-B", 0xFE70, 0xFEFF},
    {u"IsArrows", 0x2190, 0x21FF},
    {u"IsBasicLatin", 0x0000, 0x007F},
    {u"IsBlockElements", 0x2580, 0x259F},
    {u"IsBopomofo", 0x3100, 0x312F},
    {u"IsBopomofoExtended", 0x31A0, 0x31BF},
    {u"IsBoxDrawing", 0x2500, 0x257F},
    {u"IsCJKCompatibility", 0x3300, 0x33FF},
    {u"IsCJKCompatibilityForms", 0xFE30, 0xFE4F},
    {u"IsCJKCompatibilityIdeographs", 0xF900, 0xFAFF},
    {u"IsCJKRadicalsSupplement", 0x2E80, 0x2EFF},
    {u"IsCJKSymbolsandPunctuation", 0x3000, 0x303F},
    {u"IsCJKUnifiedIdeographs", 0x4E00, 0x9FFF},
    {u"IsCJKUnifiedIdeographsExtensionA", 0x3400, 0x4DBF},
    {u"IsCombiningDiacriticalMarks", 0x0300, 0x036F},
    {u"IsCombiningDiacriticalMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsCombiningHalfMarks", 0xFE20, 0xFE2F},
    {u"IsCombiningMarksforSymbols", 0x20D0, 0x20FF},
    {u"IsControlPictures", 0x2400, 0x243F},
    {u"IsCurrencySymbols", 0x20A0, 0x20CF},
    {u"IsCyrillicSupplement", 0x0500, 0x052F},
    {u"IsDingbats", 0x2700, 0x27BF},
    {u"IsEnclosedAlphanumerics", 0x2460, 0x24FF},
    {u"IsEnclosedCJKLettersandMonths", 0x3200, 0x32FF},
    {u"IsGeneralPunctuation", 0x2000, 0x206F},
    {u"IsGeometricShapes", 0x25A0, 0x25FF},
    {u"IsGreekExtended", 0x1F00, 0x1FFF},
    {u"IsGreekandCoptic", 0x0370, 0x03FF},
    {u"IsHalfwidthandFullwidthForms", 0xFF00, 0xFFEF},
    {u"IsHangulCompatibilityJamo", 0x3130, 0x318F},
    {u"IsHangulJamo", 0x1100, 0x11FF},
    {u"IsHangulSyllables", 0xAC00, 0xD7AF},
    {u"IsHighPrivateUseSurrogates", 0xDB80, 0xDBFF},
    {u"IsHighSurrogates", 0xD800, 0xDB7F},
    {u"IsIPAExtensions", 0x0250, 0x02AF},
    {u"IsIdeographicDescriptionCharacters", 0x2FF0, 0x2FFF},
    {u"IsKanbun", 0x3190, 0x319F},
    {u"IsKangxiRadicals", 0x2F00, 0x2FDF},
    {u"IsKatakanaPhoneticExtensions", 0x31F0, 0x31FF},
    {u"IsKhmerSymbols", 0x19E0, 0x19FF},
    {u"IsLatin-1Supplement", 0x0080, 0x00FF},
    {u"IsLatinExtended-A", 0x0100, 0x017F},
    {u"IsLatinExtended-B", 0x0180, 0x024F},
    {u"IsLatinExtendedAdditional", 0x1E00, 0x1EFF},
    {u"IsLetterlikeSymbols", 0x2100, 0x214F},
    {u"IsLowSurrogates", 0xDC00, 0xDFFF},
    {u"IsMathematicalOperators", 0x2200, 0x22FF},
    {u"IsMiscellaneousMathematicalSymbols-A", 0x27C0, 0x27EF},
    {u"IsMiscellaneousMathematicalSymbols-B", 0x2980, 0x29FF},
    {u"IsMiscellaneousSymbols", 0x2600, 0x26FF},
    {u"IsMiscellaneousSymbolsandArrows", 0x2B00, 0x2BFF},
    {u"IsMiscellaneousTechnical", 0x2300, 0x23FF},
    {u"IsNumberForms", 0x2150, 0x218F},
    {u"IsOpticalCharacterRecognition", 0x2440, 0x245F},
    {u"IsPhoneticExtensions", 0x1D00, 0x1D7F},
    {u"IsPrivateUse", 0xE000, 0xF8FF},
    {u"IsPrivateUseArea", 0xE000, 0xF8FF},
    {u"IsSmallFormVariants", 0xFE50, 0xFE6F},
    {u"IsSpacingModifierLetters", 0x02B0, 0x02FF},
    {u"IsSpecials", 0xFFF0, 0xFFFF},
    {u"IsSuperscriptsandSubscripts", 0x2070, 0x209F},
    {u"IsSupplementalArrows-A", 0x27F0, 0x27FF},
    {u"IsSupplementalArrows-B", 0x2900, 0x297F},
    {u"IsSupplementalMathematicalOperators", 0x2A00, 0x2AFF},
    {u"IsUnifiedCanadianAboriginalSyllabics", 0x1400, 0x167F},
    {u"IsVariationSelectors", 0xFE00, 0xFE0F},
    {u"IsYiRadicals", 0xA490, 0xA4CF},
    {u"IsYiSyllables", 0xA000, 0xA48F},
    {u"IsYijingHexagramSymbols", 0x4DC0, 0x4DFF},
    {u"Kannada", 0x0C80, 0x0CFF},
    {u"Katakana", 0x30A0, 0x30FF},
    {u"Khmer", 0x1780, 0x17FF},
    {u"Lao", 0x0E80, 0x0EFF},
    {u"Limbu", 0x1900, 0x194F},
    {u"Malayalam", 0x0D00, 0x0D7F},
    {u"Mongolian", 0x1800, 0x18AF},
    {u"Myanmar", 0x1000, 0x109F},
    {u"Ogham", 0x1680, 0x169F},
    {u"Oriya", 0x0B00, 0x0B7F},
    {u"Runic", 0x16A0, 0x16FF},
    {u"Sinhala", 0x0D80, 0x0DFF},
    {u"Syriac", 0x0700, 0x074F},
    {u"Tagalog", 0x1700, 0x171F},
    {u"Tagbanwa", 0x1760, 0x177F},
    {u"Tai_Le", 0x1950, 0x197F},
    {u"Tamil", 0x0B80, 0x0BFF},
    {u"Telugu", 0x0C00, 0x0C7F},
    {u"Thaana", 0x0780, 0x07BF},
    {u"Thai", 0x0E00, 0x0E7F},
    {u"Tibetan", 0x0F00, 0x0FFF},
    {u"_xmlC", 0, 0},
    {u"_xmlD", 0, 0},
    {u"_xmlI", 0, 0},
    {u"_xmlW", 0, 0},
}};

// Han spans several blocks, some of them outside the Basic Multilingual
// Plane; those are written as surrogate pairs and read as boundaries like
// any others.
const char16_t HanBoundaries[] = {0x2E80, 0x2FE0, 0x2FF0, 0x3040, 0x3400, 0x4DC0, 0x4E00, 0xA000, 0xF900, 0xFB00,
                                  0xD81B, 0xDFE0, 0xD81C, 0xDC00, 0xD840, 0xDC00, 0xD869, 0xDEE0, 0xD869, 0xDF00,
                                  0xD87B, 0xDE60, 0xD87E, 0xDC00, 0xD87E, 0xDE20, 0xD880, 0xDC00, 0xD888, 0xDFB0};

// XML 1.0 name characters within the Basic Multilingual Plane.
std::u16string XmlNameStart() {
  // Serves the property _xmlI. The gaps at 0xD7 and 0xF7 leave out the multiplication and division
  // signs.
  return Boundaries({{0x3A, 0x3A}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}, {0xC0, 0xD6}, {0xD8, 0xF6},
                     {0xF8, 0x2FF}, {0x370, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x2070, 0x218F},
                     {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}});
}
std::u16string XmlNameChar() {
  // Serves the property _xmlC: the start characters plus the hyphen, full stop, digits, middle dot
  // and combining marks. 0x30 to 0x3A joins the digits with the colon that follows them, and 0xF8
  // to 0x37D closes the gap that name starts have from 0x300 to 0x36F.
  return Boundaries({{0x2D, 0x2E}, {0x30, 0x3A}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}, {0xB7, 0xB7},
                     {0xC0, 0xD6}, {0xD8, 0xF6}, {0xF8, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D},
                     {0x203F, 0x2040}, {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF},
                     {0xFDF0, 0xFFFD}});
}
// Name characters without the name punctuation (":" "-" ".").
std::u16string XmlWordChar() {
  return Boundaries({{0x30, 0x39}, {0x41, 0x5A}, {0x5F, 0x5F}, {0x61, 0x7A}, {0xB7, 0xB7}, {0xC0, 0xD6},
                     {0xD8, 0xF6}, {0xF8, 0x37D}, {0x37F, 0x1FFF}, {0x200C, 0x200D}, {0x203F, 0x2040},
                     {0x2070, 0x218F}, {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}});
}
std::u16string XmlDigit() {
  // Two runs hold nine characters instead of ten, 0xBE7 to 0xBEF and 0x1369 to 0x1371: they begin
  // at the digit one.
  return Boundaries({{0x30, 0x39}, {0x660, 0x669}, {0x6F0, 0x6F9}, {0x966, 0x96F}, {0x9E6, 0x9EF},
                     {0xA66, 0xA6F}, {0xAE6, 0xAEF}, {0xB66, 0xB6F}, {0xBE7, 0xBEF}, {0xC66, 0xC6F},
                     {0xCE6, 0xCEF}, {0xD66, 0xD6F}, {0xE50, 0xE59}, {0xED0, 0xED9}, {0xF20, 0xF29},
                     {0x1040, 0x1049}, {0x1369, 0x1371}, {0x17E0, 0x17E9}, {0x1810, 0x1819}, {0xFF10, 0xFF19}});
}

using M = LowerCaseMapping;
// Sorted and free of overlaps, because AddLowercaseRange bisects on Last and then walks forward by
// First. The last column is the target character for Set and the signed distance for Add; the two
// bit operations ignore it. They serve alphabets where upper and lower case alternate: SetBit0
// where the capital is even (0x0100 to 0x0101), AddBit0 where it is odd (0x0139 to 0x013A).
constexpr std::array<LowerCaseMapping, 94> LowercaseMappings{{
    {0x0041, 0x005A, M::Add, 32},
    {0x00C0, 0x00DE, M::Add, 32},
    {0x0100, 0x012E, M::SetBit0, 0},
    {0x0130, 0x0130, M::Set, 105},
    {0x0132, 0x0136, M::SetBit0, 0},
    {0x0139, 0x0147, M::AddBit0, 0},
    {0x014A, 0x0176, M::SetBit0, 0},
    {0x0178, 0x0178, M::Set, 255},
    {0x0179, 0x017D, M::AddBit0, 0},
    {0x0181, 0x0181, M::Set, 595},
    {0x0182, 0x0184, M::SetBit0, 0},
    {0x0186, 0x0186, M::Set, 596},
    {0x0187, 0x0187, M::Set, 392},
    {0x0189, 0x018A, M::Add, 205},
    {0x018B, 0x018B, M::Set, 396},
    {0x018E, 0x018E, M::Set, 477},
    {0x018F, 0x018F, M::Set, 601},
    {0x0190, 0x0190, M::Set, 603},
    {0x0191, 0x0191, M::Set, 402},
    {0x0193, 0x0193, M::Set, 608},
    {0x0194, 0x0194, M::Set, 611},
    {0x0196, 0x0196, M::Set, 617},
    {0x0197, 0x0197, M::Set, 616},
    {0x0198, 0x0198, M::Set, 409},
    {0x019C, 0x019C, M::Set, 623},
    {0x019D, 0x019D, M::Set, 626},
    {0x019F, 0x019F, M::Set, 629},
    {0x01A0, 0x01A4, M::SetBit0, 0},
    {0x01A7, 0x01A7, M::Set, 424},
    {0x01A9, 0x01A9, M::Set, 643},
    {0x01AC, 0x01AC, M::Set, 429},
    {0x01AE, 0x01AE, M::Set, 648},
    {0x01AF, 0x01AF, M::Set, 432},
    {0x01B1, 0x01B2, M::Add, 217},
    {0x01B3, 0x01B5, M::AddBit0, 0},
    {0x01B7, 0x01B7, M::Set, 658},
    {0x01B8, 0x01B8, M::Set, 441},
    {0x01BC, 0x01BC, M::Set, 445},
    {0x01C4, 0x01C5, M::Set, 454},
    {0x01C7, 0x01C8, M::Set, 457},
    {0x01CA, 0x01CB, M::Set, 460},
    {0x01CD, 0x01DB, M::AddBit0, 0},
    {0x01DE, 0x01EE, M::SetBit0, 0},
    {0x01F1, 0x01F2, M::Set, 499},
    {0x01F4, 0x01F4, M::Set, 501},
    {0x01FA, 0x0216, M::SetBit0, 0},
    {0x0386, 0x0386, M::Set, 940},
    {0x0388, 0x038A, M::Add, 37},
    {0x038C, 0x038C, M::Set, 972},
    {0x038E, 0x038F, M::Add, 63},
    {0x0391, 0x03AB, M::Add, 32},
    {0x03E2, 0x03EE, M::SetBit0, 0},
    {0x0401, 0x040F, M::Add, 80},
    {0x0410, 0x042F, M::Add, 32},
    {0x0460, 0x0480, M::SetBit0, 0},
    {0x0490, 0x04BE, M::SetBit0, 0},
    {0x04C1, 0x04C3, M::AddBit0, 0},
    {0x04C7, 0x04C7, M::Set, 1224},
    {0x04CB, 0x04CB, M::Set, 1228},
    {0x04D0, 0x04EA, M::SetBit0, 0},
    {0x04EE, 0x04F4, M::SetBit0, 0},
    {0x04F8, 0x04F8, M::Set, 1273},
    {0x0531, 0x0556, M::Add, 48},
    {0x10A0, 0x10C5, M::Add, 48},
    {0x1E00, 0x1EF8, M::SetBit0, 0},
    {0x1F08, 0x1F0F, M::Add, -8},
    {0x1F18, 0x1F1F, M::Add, -8},
    {0x1F28, 0x1F2F, M::Add, -8},
    {0x1F38, 0x1F3F, M::Add, -8},
    {0x1F48, 0x1F4D, M::Add, -8},
    {0x1F59, 0x1F59, M::Set, 8017},
    {0x1F5B, 0x1F5B, M::Set, 8019},
    {0x1F5D, 0x1F5D, M::Set, 8021},
    {0x1F5F, 0x1F5F, M::Set, 8023},
    {0x1F68, 0x1F6F, M::Add, -8},
    {0x1F88, 0x1F8F, M::Add, -8},
    {0x1F98, 0x1F9F, M::Add, -8},
    {0x1FA8, 0x1FAF, M::Add, -8},
    {0x1FB8, 0x1FB9, M::Add, -8},
    {0x1FBA, 0x1FBB, M::Add, -74},
    {0x1FBC, 0x1FBC, M::Set, 8115},
    {0x1FC8, 0x1FCB, M::Add, -86},
    {0x1FCC, 0x1FCC, M::Set, 8131},
    {0x1FD8, 0x1FD9, M::Add, -8},
    {0x1FDA, 0x1FDB, M::Add, -100},
    {0x1FE8, 0x1FE9, M::Add, -8},
    {0x1FEA, 0x1FEB, M::Add, -112},
    {0x1FEC, 0x1FEC, M::Set, 8165},
    {0x1FF8, 0x1FF9, M::Add, -128},
    {0x1FFA, 0x1FFB, M::Add, -126},
    {0x1FFC, 0x1FFC, M::Set, 8179},
    {0x2160, 0x216F, M::Add, 16},
    {0x24B6, 0x24D0, M::Add, 26},
    {0xFF21, 0xFF3A, M::Add, 32},
}};

// Category codes: number + 1.
constexpr int Lu = 1, Ll = 2, Lt = 3, Lm = 4, Lo = 5, Mn = 6, Mc = 7, Me = 8, Nd = 9, Nl = 10, No = 11, Zs = 12,
              Zl = 13, Zp = 14, Cc = 15, Cf = 16, Cs = 17, Co = 18, Pc = 19, Pd = 20, Ps = 21, Pe = 22, Pi = 23,
              Pf = 24, Po = 25, Sm = 26, Sc = 27, Sk = 28, So = 29, Cn = 30;

// Also used for plain boundaries. In a category string a zero is no category but opens or closes a
// group.
std::u16string Codes(std::initializer_list<int> codes) {
  std::u16string s;
  for (const int c : codes) s.push_back(Code(c));
  return s;
}

constexpr std::u16string_view InternalIgnoreCaseName = u"__InternalRegexIgnoreCase__";

// Under case-insensitive matching Ll, Lt and Lu each stand for all three. The enclosing zeros make
// them one group, so that NegateCategory yields "none of these".
const std::u16string& IgnoreCaseLetters() {
  static const std::u16string codes = Codes({0, Ll, Lt, Lu, 0});
  return codes;
}

const std::u16string& WordGroup() {
  static const std::u16string codes = Codes({0, Ll, Lm, Lo, Lt, Lu, Mn, Nd, Pc, 0});
  return codes;
}

// Inside a group, negative codes mean a character in none of the categories. Without the zeros
// they would be separate alternatives, and since no character is both Ll and Lu, "not Ll or not
// Lu" would match everything.
const std::u16string& NotWordGroup() {
  static const std::u16string codes = Codes({0, -Ll, -Lm, -Lo, -Lt, -Lu, -Mn, -Nd, -Pc, 0});
  return codes;
}

// Digits, A to Z, the underscore, a to z, and 0x130, the dotted capital I, which the lower-case
// table maps to a plain i.
const std::u16string& EcmaWordBoundaries() {
  static const std::u16string s = Codes({0x30, 0x3A, 0x41, 0x5B, 0x5F, 0x60, 0x61, 0x7B, 0x130, 0x131});
  return s;
}
// Tab to carriage return (0x09 to 0x0D) and the space.
const std::u16string& EcmaSpaceBoundaries() {
  static const std::u16string s = Codes({0x09, 0x0E, 0x20, 0x21});
  return s;
}
const std::u16string& EcmaDigitBoundaries() {
  static const std::u16string s = Codes({0x30, 0x3A});
  return s;
}

// The boundaries must already be sorted, as nothing here canonicalizes them. Each count takes one
// UTF-16 unit, so neither part may exceed 65535 units.
std::u16string MakeSetString(bool negate, std::u16string_view boundaries, std::u16string_view categories) {
  std::u16string s;
  s.push_back(negate ? 1 : 0);
  s.push_back(static_cast<char16_t>(boundaries.size()));
  s.push_back(static_cast<char16_t>(categories.size()));
  s.append(boundaries);
  s.append(categories);
  return s;
}

// Zeros stay as they are, so a group remains a group while its meaning flips from "any of" to
// "none of". A single code such as 9 becomes -9.
std::u16string NegateCategory(std::u16string_view codes) {
  std::u16string s;
  s.reserve(codes.size());
  for (const char16_t c : codes) s.push_back(c == 0 ? c : Code(-static_cast<int16_t>(c)));
  return s;
}

// The complement of a boundary string.
std::u16string Complement(std::u16string_view boundaries) {
  // Adding or removing a boundary at 0 swaps the inside and the outside of all runs. 0x30, 0x3A
  // becomes 0, 0x30, 0x3A, which reads as 0 to 0x2F and 0x3A to 0xFFFF; 0, 0x80 becomes 0x80
  // alone, everything from there up. An empty string turns into the full range.
  if (!boundaries.empty() && boundaries[0] == 0) return std::u16string(boundaries.substr(1));
  std::u16string s(1, u'\0');
  s.append(boundaries);
  return s;
}

// The sign of the first member decides for the whole group, so signs must not be mixed: positive
// means the character is in one of the categories, negative that it is in none. An empty group
// matches nothing.
bool CharInCategoryGroup(int code, std::u16string_view members) {
  if (members.empty()) return false;
  if (static_cast<int16_t>(members[0]) > 0) {
    for (const char16_t m : members)
      if (static_cast<int16_t>(m) == code) return true;
    return false;
  }
  for (const char16_t m : members)
    if (-static_cast<int16_t>(m) == code) return false;
  return true;
}

// Entries are alternatives, so the first one that matches settles the answer. An entry is a group
// between zeros, the white-space code, or a single category code, and the last two may be
// negative.
bool CharInCategory(char16_t ch, std::u16string_view categories) {
  // The shift by one keeps 0 free as the group marker and gives every category a code that can be
  // negated.
  const int code = static_cast<int>(UnicodeData::GetUnicodeCategory(ch)) + 1;
  for (size_t i = 0; i < categories.size(); ++i) {
    const int16_t c = static_cast<int16_t>(categories[i]);
    if (c == 0) {
      // The search starts behind the opening zero. A group without a closing zero runs to the end
      // of the string.
      size_t end = categories.find(char16_t{0}, i + 1);
      if (end == std::u16string_view::npos) end = categories.size();
      if (CharInCategoryGroup(code, categories.substr(i + 1, end - i - 1))) return true;
      // Leaves i on the closing zero for the loop's increment to step over; otherwise that zero
      // would be taken for the start of another group.
      i = end;
    } else if (c == RegexCharClass::SpaceConst) {
      // White space is a property of its own and not one category, so its code is handled before
      // the sign tests, which would compare it with the character's category.
      if (UnicodeData::IsWhiteSpace(ch)) return true;
    } else if (c == -RegexCharClass::SpaceConst) {
      if (!UnicodeData::IsWhiteSpace(ch)) return true;
    } else if (c > 0) {
      if (c == code) return true;
    } else if (-c != code) {
      // A lone negative code accepts any other category: -9 (not Nd) accepts a capital letter,
      // whose code is 1. If the categories agree, the loop goes on to the next alternative.
      return true;
    }
  }
  return false;
}

}  // namespace

RegexCharClass::RegexCharClass() { ranges_.reserve(6); }

// The order is not checked here; clearing the flag makes the next ToStringClass sort and merge.
void RegexCharClass::AddRange(char16_t first, char16_t last) {
  ranges_.push_back({first, last});
  canonical_ = false;
}

void RegexCharClass::AddSet(std::u16string_view boundaries) {
  if (boundaries.empty()) return;
  // Boundary strings are sorted in themselves, so comparing the first boundary with the last range
  // held is enough. After 0x30 to 0x39, a set starting at 0x41 keeps the class canonical, while
  // one starting at 0x35 does not.
  if (canonical_ && !ranges_.empty() && boundaries[0] <= ranges_.back().Last) canonical_ = false;
  size_t i = 0;
  // Turns exclusive ends back into inclusive ones: 0x30, 0x3A gives the range 0x30 to 0x39.
  for (; i + 1 < boundaries.size(); i += 2)
    ranges_.push_back({boundaries[i], static_cast<char16_t>(boundaries[i + 1] - 1)});
  // With an odd count the last boundary opens a run that has no end.
  if (i < boundaries.size()) ranges_.push_back({boundaries[i], LastChar});
}

// Merges ranges and categories as they stand; the negation flag of the other class is not
// consulted. The result stays canonical only if both classes were and the other's ranges begin
// after the last one here.
void RegexCharClass::AddCharClass(const RegexCharClass& other) {
  if (!other.canonical_) canonical_ = false;
  else if (canonical_ && !ranges_.empty() && !other.ranges_.empty() && ranges_.back().Last >= other.ranges_[0].First)
    canonical_ = false;
  ranges_.insert(ranges_.end(), other.ranges_.begin(), other.ranges_.end());
  categories_.append(other.categories_);
}

// The position serves only the error for an unknown name, which Nd, being in the category table,
// does not raise.
void RegexCharClass::AddDigit(bool ecma, bool negate, int32_t position) {
  if (!ecma) {
    AddCategoryFromName(u"Nd", negate, false, position);
    return;
  }
  AddSet(negate ? Complement(EcmaDigitBoundaries()) : EcmaDigitBoundaries());
}

void RegexCharClass::AddSpace(bool ecma, bool negate) {
  if (!ecma) {
    categories_.push_back(Code(negate ? -SpaceConst : SpaceConst));
    return;
  }
  AddSet(negate ? Complement(EcmaSpaceBoundaries()) : EcmaSpaceBoundaries());
}

// Negation is put into the added members and not into the class flag, which would also invert what
// else the class holds: in [\W5] the 5 must stay included. AddDigit and AddSpace do the same.
void RegexCharClass::AddWord(bool ecma, bool negate) {
  if (!ecma) {
    categories_.append(negate ? NotWordGroup() : WordGroup());
    return;
  }
  AddSet(negate ? Complement(EcmaWordBoundaries()) : EcmaWordBoundaries());
}

// Categories are tried before properties, and both lookups are case-sensitive. A name found in
// neither table throws.
void RegexCharClass::AddCategoryFromName(std::u16string_view name, bool negate, bool caseInsensitive,
                                         int32_t position) {
  // The case-folding group has a name only so that the table can hold it; a
  // pattern cannot ask for it.
  if (name != InternalIgnoreCaseName) {
    if (const std::u16string* codes = FindCategory(name)) {
      // Only the three cased letter categories widen. Lu then appends the group of Ll, Lt and Lu
      // in place of its single code.
      const bool folded = caseInsensitive && (name == u"Ll" || name == u"Lu" || name == u"Lt");
      const std::u16string& chosen = folded ? IgnoreCaseLetters() : *codes;
      categories_.append(negate ? NegateCategory(chosen) : chosen);
      return;
    }
  }
  const std::u16string* boundaries = FindProperty(name);
  if (boundaries == nullptr) {
    // Steps back over the name and one more character: with position 8 and a name of three
    // characters the error points at 4. The casts keep the subtraction signed.
    const auto at = static_cast<int32_t>(position - static_cast<int32_t>(name.size()) - 1);
    throw RegexParseException(at, Resources::Resource::Format(Resources::Resource::UnknownProperty(), {name}));
  }
  AddSet(negate ? Complement(*boundaries) : *boundaries);
}

// A single character is replaced by its lower-case form, so A leaves just a. A range is kept, and
// the lower-case images of its capitals are added to it.
void RegexCharClass::AddLowercase(const Platform::CultureInfo& culture) {
  canonical_ = false;
  // Fixed before the loop because AddLowercaseRange appends to ranges_; the appended images need
  // no second pass.
  const size_t count = ranges_.size();
  for (size_t i = 0; i < count; ++i) {
    // A copy and not a reference, since appending may reallocate the vector.
    const SingleRange r = ranges_[i];
    if (r.First == r.Last) {
      const char16_t lower = UnicodeData::ToLower(r.First, culture);
      ranges_[i] = {lower, lower};
    } else {
      AddLowercaseRange(r.First, r.Last);
    }
  }
}

void RegexCharClass::AddLowercaseRange(char16_t first, char16_t last) {
  const auto table = LowercaseTable();
  // Bisects for the first mapping that ends at or after the start of the range; all earlier ones
  // lie wholly below it.
  size_t i = 0;
  size_t end = table.size();
  while (i < end) {
    const size_t mid = (i + end) / 2;
    if (table[mid].Last < first) i = mid + 1;
    else end = mid;
  }
  for (; i < table.size() && table[i].First <= last; ++i) {
    const LowerCaseMapping& m = table[i];
    // Clips the mapping to the range. For A to F the entry 0x41 to 0x5A is cut to 0x41 to 0x46,
    // and adding 32 gives 0x61 to 0x66. The sums are done in int because some distances are
    // negative.
    int lo = std::max(first, m.First);
    int hi = std::min(last, m.Last);
    switch (m.Op) {
      case LowerCaseMapping::Set: lo = hi = m.Value; break;
      case LowerCaseMapping::Add: lo += m.Value; hi += m.Value; break;
      // An even capital moves to the odd letter after it; a bound that is already odd stays: 0x100
      // and 0x101 both give 0x101.
      case LowerCaseMapping::SetBit0: lo |= 1; hi |= 1; break;
      // An odd capital moves up by one and an even bound stays: 0x139 and 0x13A both give 0x13A.
      case LowerCaseMapping::AddBit0: lo += lo & 1; hi += hi & 1; break;
    }
    // An image inside the source range adds nothing. 0x100 to 0x12F maps to 0x101 to 0x12F, which
    // is already covered.
    if (lo < first || hi > last) AddRange(static_cast<char16_t>(lo), static_cast<char16_t>(hi));
  }
}

void RegexCharClass::Canonicalize() {
  canonical_ = true;
  // Ranges with the same start may come in any order, as the merge takes the larger end.
  std::sort(ranges_.begin(), ranges_.end(),
            [](const SingleRange& a, const SingleRange& b) { return a.First < b.First; });
  if (ranges_.size() <= 1) return;
  // Index of the last merged range. The merge works in place: j stays below i, so no range is
  // overwritten before it is read.
  size_t j = 0;
  for (size_t i = 1; i < ranges_.size(); ++i) {
    SingleRange& current = ranges_[j];
    if (current.Last == LastChar) break;  // absorbs everything after it
    // Touching ranges merge as well as overlapping ones: 0x30 to 0x34 and 0x35 to 0x39 become 0x30
    // to 0x39.
    if (static_cast<int>(ranges_[i].First) <= current.Last + 1) {
      current.Last = std::max(current.Last, ranges_[i].Last);
    } else {
      ranges_[++j] = ranges_[i];
    }
  }
  // Drops the leftovers behind the last merged range.
  ranges_.resize(j + 1);
}

// May reorder ranges_ first, and so is not const. The class of the digits 0 to 9 comes out as 0,
// 2, 0, 0x30, 0x3A: not negated, two boundaries, no categories.
std::u16string RegexCharClass::ToStringClass() {
  if (!canonical_) Canonicalize();
  std::u16string s;
  s.reserve(SetStartIndex + ranges_.size() * 2 + categories_.size());
  s.push_back(negate_ ? 1 : 0);
  // Placeholder for the boundary count, which is known only after the loop, since a last range up
  // to 0xFFFF adds one boundary instead of two.
  s.push_back(0);
  s.push_back(static_cast<char16_t>(categories_.size()));
  for (const SingleRange& r : ranges_) {
    s.push_back(r.First);
    if (r.Last != LastChar) s.push_back(static_cast<char16_t>(r.Last + 1));
  }
  s[SetLengthIndex] = static_cast<char16_t>(s.size() - SetStartIndex);
  s.append(categories_);
  return s;
}

// The reverse of ToStringClass, for a set that begins at start within a longer string. The counts
// are trusted, so start must point at the flag of a well-formed set.
RegexCharClass RegexCharClass::ParseRecursive(std::u16string_view set, size_t start) {
  RegexCharClass cc;
  const size_t count = set[start + SetLengthIndex];
  const size_t categories = set[start + CategoryLengthIndex];
  const size_t end = start + SetStartIndex + count;
  for (size_t i = start + SetStartIndex; i < end; i += 2) {
    const char16_t last = i + 1 < end ? static_cast<char16_t>(set[i + 1] - 1) : LastChar;
    cc.ranges_.push_back({set[i], last});
  }
  cc.categories_.assign(set.substr(end, categories));
  // Set strings are written in sorted order, so no new sort is needed until something is added.
  cc.canonical_ = true;
  cc.negate_ = set[start + FlagsIndex] == 1;
  return cc;
}

bool RegexCharClass::CharInClass(char16_t ch, std::u16string_view set) {
  const size_t count = set[SetLengthIndex];
  const size_t categories = set[CategoryLengthIndex];
  size_t lo = SetStartIndex;
  size_t hi = SetStartIndex + count;
  // Bisects for the number of boundaries that are not above the character.
  while (lo != hi) {
    const size_t mid = (lo + hi) / 2;
    if (ch < set[mid]) hi = mid;
    else lo = mid + 1;
  }
  // An odd number means that a run was opened and not yet closed. With 0x30, 0x3A, the character
  // 0x35 has passed one boundary and is inside; 0x41 has passed two and is outside.
  bool in = ((lo - SetStartIndex) & 1) == 1;
  // Categories are consulted only when the ranges miss, which saves the Unicode lookup for
  // characters the ranges hold.
  if (!in && categories > 0) in = CharInCategory(ch, set.substr(SetStartIndex + count, categories));
  return set[FlagsIndex] == 1 ? !in : in;
}

// The flag matters: a negated set without members matches every character and is not empty.
bool RegexCharClass::IsEmpty(std::u16string_view set) {
  return set[CategoryLengthIndex] == 0 && set[FlagsIndex] == 0 && set[SetLengthIndex] == 0;
}

// True for exactly one character, such as 0x41, 0x42 for A. 0xFFFF alone has a single boundary and
// is not recognised.
bool RegexCharClass::IsSingleton(std::u16string_view set) {
  return set[FlagsIndex] == 0 && set[CategoryLengthIndex] == 0 && set[SetLengthIndex] == 2 &&
         set[SetStartIndex] + 1 == set[SetStartIndex + 1];
}

bool RegexCharClass::IsSingletonInverse(std::u16string_view set) {
  return set[FlagsIndex] == 1 && set[CategoryLengthIndex] == 0 && set[SetLengthIndex] == 2 &&
         set[SetStartIndex] + 1 == set[SetStartIndex + 1];
}

// The zero-width non-joiner and joiner count as word characters here, although WordClass does not
// contain them: they are format characters, a category its group leaves out.
bool RegexCharClass::IsWordChar(char16_t ch) {
  return CharInClass(ch, WordClass()) || ch == 0x200C || ch == 0x200D;
}

// Each accessor builds its string on the first call and then returns the same object, so callers
// can hold the reference without copying.
#define QUILLON_FIXED_SET(Name, negate, boundaries, categories)  \
  const std::u16string& RegexCharClass::Name() {                   \
    static const std::u16string s = MakeSetString(negate, boundaries, categories); \
    return s;                                                      \
  }
// A lone boundary at 0 opens a run that never closes and so covers every character. Among the
// negated sets below, NotDigitClass negates the category code while the others set the flag.
QUILLON_FIXED_SET(AnyClass, false, std::u16string(1, u'\0'), u"")
QUILLON_FIXED_SET(DigitClass, false, u"", Codes({Nd}))
QUILLON_FIXED_SET(NotDigitClass, false, u"", Codes({-Nd}))
QUILLON_FIXED_SET(SpaceClass, false, u"", Codes({SpaceConst}))
QUILLON_FIXED_SET(NotSpaceClass, true, u"", Codes({SpaceConst}))
QUILLON_FIXED_SET(WordClass, false, u"", WordGroup())
QUILLON_FIXED_SET(NotWordClass, true, u"", WordGroup())
QUILLON_FIXED_SET(EcmaDigitClass, false, EcmaDigitBoundaries(), u"")
QUILLON_FIXED_SET(NotEcmaDigitClass, true, EcmaDigitBoundaries(), u"")
QUILLON_FIXED_SET(EcmaSpaceClass, false, EcmaSpaceBoundaries(), u"")
QUILLON_FIXED_SET(NotEcmaSpaceClass, true, EcmaSpaceBoundaries(), u"")
QUILLON_FIXED_SET(EcmaWordClass, false, EcmaWordBoundaries(), u"")
QUILLON_FIXED_SET(NotEcmaWordClass, true, EcmaWordBoundaries(), u"")
#undef QUILLON_FIXED_SET

std::span<const CategoryEntry> RegexCharClass::CategoryTable() {
  // One-letter names carry a group between zeros, so that their negation means "in none of them".
  // FindCategory keeps pointers to these strings, so the vector must not change once built.
  static const std::vector<CategoryEntry> table{
      {u"Cc", Codes({Cc})}, {u"Cf", Codes({Cf})}, {u"Cn", Codes({Cn})}, {u"Co", Codes({Co})},
      {u"Cs", Codes({Cs})}, {u"C", Codes({0, Cc, Cf, Cn, Co, Cs, 0})},
      {u"Ll", Codes({Ll})}, {u"Lm", Codes({Lm})}, {u"Lo", Codes({Lo})}, {u"Lt", Codes({Lt})},
      {u"Lu", Codes({Lu})}, {u"L", Codes({0, Ll, Lm, Lo, Lt, Lu, 0})},
      {InternalIgnoreCaseName, IgnoreCaseLetters()},
      {u"Mc", Codes({Mc})}, {u"Me", Codes({Me})}, {u"Mn", Codes({Mn})}, {u"M", Codes({0, Mc, Me, Mn, 0})},
      {u"Nd", Codes({Nd})}, {u"Nl", Codes({Nl})}, {u"No", Codes({No})}, {u"N", Codes({0, Nd, Nl, No, 0})},
      {u"Pc", Codes({Pc})}, {u"Pd", Codes({Pd})}, {u"Pe", Codes({Pe})}, {u"Po", Codes({Po})},
      {u"Ps", Codes({Ps})}, {u"Pf", Codes({Pf})}, {u"Pi", Codes({Pi})},
      {u"P", Codes({0, Pc, Pd, Pe, Po, Ps, Pf, Pi, 0})},
      {u"Sc", Codes({Sc})}, {u"Sk", Codes({Sk})}, {u"Sm", Codes({Sm})}, {u"So", Codes({So})},
      {u"S", Codes({0, Sc, Sk, Sm, So, 0})},
      {u"Zl", Codes({Zl})}, {u"Zp", Codes({Zp})}, {u"Zs", Codes({Zs})}, {u"Z", Codes({0, Zl, Zp, Zs, 0})},
  };
  return table;
}

std::span<const PropertyEntry> RegexCharClass::PropertyTable() {
  // Expanded once, in the order of PropertyRanges, which FindProperty relies on for its bisection.
  static const std::vector<PropertyEntry> table = [] {
    std::vector<PropertyEntry> t;
    t.reserve(PropertyRanges.size());
    for (const PropertyRange& p : PropertyRanges) {
      std::u16string b;
      // The names entered with 0, 0 must be caught here; the last branch would turn them into a
      // set holding just the character 0.
      if (p.Name == u"Han") b.assign(std::begin(HanBoundaries), std::end(HanBoundaries));
      else if (p.Name == u"_xmlC") b = XmlNameChar();
      else if (p.Name == u"_xmlD") b = XmlDigit();
      else if (p.Name == u"_xmlI") b = XmlNameStart();
      else if (p.Name == u"_xmlW") b = XmlWordChar();
      else b = Boundaries({{p.First, p.Last}});
      t.push_back({p.Name, std::move(b)});
    }
    return t;
  }();
  return table;
}

std::span<const LowerCaseMapping> RegexCharClass::LowercaseTable() { return LowercaseMappings; }

const std::u16string* RegexCharClass::FindCategory(std::u16string_view name) {
  static const std::unordered_map<std::u16string_view, const std::u16string*> map = [] {
    std::unordered_map<std::u16string_view, const std::u16string*> m;
    // The map points into the static table, whose elements stay in place.
    for (const CategoryEntry& e : CategoryTable()) m.emplace(e.Name, &e.Codes);
    return m;
  }();
  const auto it = map.find(name);
  return it == map.end() ? nullptr : it->second;
}

// Null when the name is unknown. An entry added out of order to PropertyRanges could become
// impossible to find.
const std::u16string* RegexCharClass::FindProperty(std::u16string_view name) {
  const auto table = PropertyTable();
  size_t lo = 0;
  size_t hi = table.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    // Compares by UTF-16 unit, so capitals come before small letters: IsIPAExtensions stands
    // before IsIdeographicDescriptionCharacters, and the names with a leading underscore come
    // last.
    const int c = name.compare(table[mid].Name);
    if (c == 0) return &table[mid].Boundaries;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return nullptr;
}

}  // namespace Quillon::Library::RegularExpressions
