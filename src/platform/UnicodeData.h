#pragma once
// Unicode character data for single UTF-16 code units, as the pattern
// checker's character sets test it. A lone surrogate is a character of its
// own here (category Cs), as in UTF-16 text.
#include <cstdint>

namespace Quillon::Platform {
class CultureInfo;
}

namespace Quillon::Library::RegularExpressions::UnicodeData {

// General categories, numbered as the set strings encode them (category
// code = number + 1).
enum class UnicodeCategory : uint8_t {
  UppercaseLetter = 0,        // Lu
  LowercaseLetter = 1,        // Ll
  TitlecaseLetter = 2,        // Lt
  ModifierLetter = 3,         // Lm
  OtherLetter = 4,            // Lo
  NonSpacingMark = 5,         // Mn
  SpacingCombiningMark = 6,   // Mc
  EnclosingMark = 7,          // Me
  DecimalDigitNumber = 8,     // Nd
  LetterNumber = 9,           // Nl
  OtherNumber = 10,           // No
  SpaceSeparator = 11,        // Zs
  LineSeparator = 12,         // Zl
  ParagraphSeparator = 13,    // Zp
  Control = 14,               // Cc
  Format = 15,                // Cf
  Surrogate = 16,             // Cs
  PrivateUse = 17,            // Co
  ConnectorPunctuation = 18,  // Pc
  DashPunctuation = 19,       // Pd
  OpenPunctuation = 20,       // Ps
  ClosePunctuation = 21,      // Pe
  InitialQuotePunctuation = 22,  // Pi
  FinalQuotePunctuation = 23,    // Pf
  OtherPunctuation = 24,      // Po
  MathSymbol = 25,            // Sm
  CurrencySymbol = 26,        // Sc
  ModifierSymbol = 27,        // Sk
  OtherSymbol = 28,           // So
  OtherNotAssigned = 29,      // Cn
};

UnicodeCategory GetUnicodeCategory(char16_t ch);
// The White_Space property.
bool IsWhiteSpace(char16_t ch);
// Category Lu.
bool IsUpper(char16_t ch);
// Category Nd.
bool IsDigit(char16_t ch);
// Categories Nd, Nl and No.
bool IsNumber(char16_t ch);
// The simple lower-case mapping, the same in every culture.
char16_t ToLowerInvariant(char16_t ch);
// The lower-case form of one character in a culture: the invariant mapping
// except where the culture's language maps differently (the dotted and
// dotless i of Turkish and Azeri); a mapping to more than one unit keeps the
// character.
char16_t ToLower(char16_t ch, const Platform::CultureInfo& culture);

}  // namespace Quillon::Library::RegularExpressions::UnicodeData
