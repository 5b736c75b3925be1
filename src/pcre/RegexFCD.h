#pragma once
// Where a match can begin, from the reduced tree: the set of possible first
// characters, a literal prefix every match starts with, and a leading
// anchor. The results are stored with the written program for a matcher.
#include <cstdint>
#include <optional>
#include <string>

#include "pcre/RegexCharClass.h"

namespace Quillon::Platform {
class CultureInfo;
}

namespace Quillon::Library::RegularExpressions {

class RegexNode;
struct RegexTree;

// The first characters of a construct, whether it can match the empty
// string, and whether it matches without regard to case.
class RegexFC {
 public:
  explicit RegexFC(bool nullable) : nullable_(nullable) {}
  // One character, or every character but it (as explicit ranges).
  RegexFC(char16_t ch, bool notChar, bool nullable, bool caseInsensitive);
  RegexFC(std::u16string_view set, bool nullable, bool caseInsensitive);

  // Merges another construct's first characters as what follows this one
  // (concatenate) or as an alternative; false when either is negated.
  bool AddFC(const RegexFC& other, bool concatenate);

  bool Nullable() const { return nullable_; }
  void SetNullable(bool nullable) { nullable_ = nullable; }
  bool CaseInsensitive() const { return caseInsensitive_; }
  RegexCharClass& Class() { return cc_; }

 private:
  RegexCharClass cc_;
  bool nullable_;
  bool caseInsensitive_ = false;
};

struct RegexPrefix {
  std::u16string Prefix;
  bool CaseInsensitive = false;
};

// A first-character set string with its case flag.
struct RegexFirstChars {
  std::u16string Set;
  bool CaseInsensitive = false;
};

class RegexFCD {
 public:
  // Anchor bits.
  static constexpr int32_t Beginning = 1;     // TextStart
  static constexpr int32_t Bol = 2;           // LineStart
  static constexpr int32_t Start = 4;         // MatchStart
  static constexpr int32_t Eol = 8;           // LineEnd
  static constexpr int32_t EndZ = 16;         // TextEndOrFinalNewline
  static constexpr int32_t End = 32;          // TextEnd
  static constexpr int32_t Boundary = 64;     // WordBoundary
  static constexpr int32_t EcmaBoundary = 128;

  // None when a match may begin with any character or with nothing.
  static std::optional<RegexFirstChars> FirstChars(const RegexTree& tree);
  // The empty prefix when there is none.
  static RegexPrefix Prefix(const RegexTree& tree);
  static int32_t Anchors(const RegexTree& tree);
  static int32_t AnchorFromType(int32_t kind);
  // The culture case mapping uses under the options.
  static const Platform::CultureInfo& CultureFor(int32_t options);
};

}  // namespace Quillon::Library::RegularExpressions
