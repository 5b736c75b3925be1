/*
 * Answers category and case questions about single UTF-16 units from ICU's character data.
 * Categories go through a table built at compile time, while the predicates test ICU's own values
 * directly. Lowercasing has a plain path and a culture-aware one that falls back to it. Since
 * input is one unit, half of a surrogate pair is classified as a surrogate, not as the character
 * the pair encodes.
 */
#include "platform/UnicodeData.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "platform/StringTables.h"

namespace Quillon::Library::RegularExpressions::UnicodeData {

namespace {

// ICU numbers the categories in an order of its own.
constexpr std::array<UnicodeCategory, U_CHAR_CATEGORY_COUNT> FromIcu = [] {
  // Indexed by ICU's category value; a slot not assigned below would silently hold the enum's zero
  // value.
  std::array<UnicodeCategory, U_CHAR_CATEGORY_COUNT> t{};
  using C = UnicodeCategory;
  t[U_UNASSIGNED] = C::OtherNotAssigned;
  t[U_UPPERCASE_LETTER] = C::UppercaseLetter;
  t[U_LOWERCASE_LETTER] = C::LowercaseLetter;
  t[U_TITLECASE_LETTER] = C::TitlecaseLetter;
  t[U_MODIFIER_LETTER] = C::ModifierLetter;
  t[U_OTHER_LETTER] = C::OtherLetter;
  t[U_NON_SPACING_MARK] = C::NonSpacingMark;
  t[U_ENCLOSING_MARK] = C::EnclosingMark;
  t[U_COMBINING_SPACING_MARK] = C::SpacingCombiningMark;
  t[U_DECIMAL_DIGIT_NUMBER] = C::DecimalDigitNumber;
  t[U_LETTER_NUMBER] = C::LetterNumber;
  t[U_OTHER_NUMBER] = C::OtherNumber;
  t[U_SPACE_SEPARATOR] = C::SpaceSeparator;
  t[U_LINE_SEPARATOR] = C::LineSeparator;
  t[U_PARAGRAPH_SEPARATOR] = C::ParagraphSeparator;
  t[U_CONTROL_CHAR] = C::Control;
  t[U_FORMAT_CHAR] = C::Format;
  t[U_PRIVATE_USE_CHAR] = C::PrivateUse;
  t[U_SURROGATE] = C::Surrogate;
  t[U_DASH_PUNCTUATION] = C::DashPunctuation;
  t[U_START_PUNCTUATION] = C::OpenPunctuation;
  t[U_END_PUNCTUATION] = C::ClosePunctuation;
  t[U_CONNECTOR_PUNCTUATION] = C::ConnectorPunctuation;
  t[U_OTHER_PUNCTUATION] = C::OtherPunctuation;
  t[U_MATH_SYMBOL] = C::MathSymbol;
  t[U_CURRENCY_SYMBOL] = C::CurrencySymbol;
  t[U_MODIFIER_SYMBOL] = C::ModifierSymbol;
  t[U_OTHER_SYMBOL] = C::OtherSymbol;
  t[U_INITIAL_PUNCTUATION] = C::InitialQuotePunctuation;
  t[U_FINAL_PUNCTUATION] = C::FinalQuotePunctuation;
  return t;
}();

// Compares only the part before the first hyphen, so "tr-TR" gives "tr"; a name without a hyphen
// is taken whole. The match is case-sensitive.
bool MapsIDifferently(const Platform::CultureInfo& culture) {
  const std::string& name = culture.Name();
  const auto language = name.substr(0, name.find('-'));
  return language == "tr" || language == "az";
}

}  // namespace

UnicodeCategory GetUnicodeCategory(char16_t ch) { return FromIcu[static_cast<size_t>(u_charType(ch))]; }

bool IsWhiteSpace(char16_t ch) { return u_isUWhiteSpace(ch); }

// Titlecase letters such as U+01C5 have their own category and do not count.
bool IsUpper(char16_t ch) { return u_charType(ch) == U_UPPERCASE_LETTER; }

bool IsDigit(char16_t ch) { return u_charType(ch) == U_DECIMAL_DIGIT_NUMBER; }

// The mask spans decimal digits, letter numbers and other numbers, so U+00BD (one half) passes
// here but fails IsDigit.
bool IsNumber(char16_t ch) { return (U_GET_GC_MASK(ch) & U_GC_N_MASK) != 0; }

char16_t ToLowerInvariant(char16_t ch) {
  const UChar32 lower = u_tolower(ch);
  // The result must fit one unit; a mapping above U+FFFF leaves the character unchanged.
  return lower <= 0xFFFF ? static_cast<char16_t>(lower) : ch;
}

// Only Turkish and Azerbaijani names take the slower string mapping, where 'I' becomes U+0131
// instead of 'i'.
char16_t ToLower(char16_t ch, const Platform::CultureInfo& culture) {
  if (culture.IsInvariant() || !MapsIDifferently(culture)) return ToLowerInvariant(ch);
  const UChar source[1] = {ch};
  UChar result[4];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_strToLower(result, 4, source, 1, culture.Name().c_str(), &status);
  // A mapping to anything but exactly one unit cannot be returned as a char16_t, so it uses the
  // invariant result, as a failure does.
  if (U_FAILURE(status) || length != 1) return ToLowerInvariant(ch);
  return result[0];
}

}  // namespace Quillon::Library::RegularExpressions::UnicodeData
