#pragma once
// Sets of UTF-16 code units built from ranges and Unicode categories, and
// their compact encoding, the set string, that set nodes and the written
// program carry:
//
//   [0] flags: 1 when negated      [1] number of range boundaries
//   [2] length of the categories   [3...] boundaries, then the categories
//
// Each range gives its first unit and last + 1; a range that runs to U+FFFF
// leaves its closing boundary out, so the count can be odd. A category code
// is the category number + 1 (negated: its negation), 100 / -100 is white
// space, and 0 ... 0 encloses a group that matches when any member does (a
// group of negated members matches when none of the members does).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::Platform {
class CultureInfo;
}

namespace Quillon::Library::RegularExpressions {

struct SingleRange {
  char16_t First;
  char16_t Last;  // inclusive
  bool operator==(const SingleRange&) const = default;
};

// One entry of the lower-case table: a run of characters and how their
// lower-case forms are found.
struct LowerCaseMapping {
  enum Operation : uint8_t { Set = 0, Add = 1, SetBit0 = 2, AddBit0 = 3 };
  char16_t First;
  char16_t Last;
  Operation Op;
  int32_t Value;
};

// One \p name that is not a category: its boundary string.
struct PropertyEntry {
  std::u16string_view Name;
  std::u16string Boundaries;
};

struct CategoryEntry {
  std::u16string_view Name;
  std::u16string Codes;
};

class RegexCharClass {
 public:
  static constexpr char16_t FlagsIndex = 0;
  static constexpr char16_t SetLengthIndex = 1;
  static constexpr char16_t CategoryLengthIndex = 2;
  static constexpr size_t SetStartIndex = 3;
  static constexpr int16_t SpaceConst = 100;
  static constexpr char16_t GroupChar = 0;

  RegexCharClass();

  // Ranges and sets.
  void AddRange(char16_t first, char16_t last);
  void AddChar(char16_t ch) { AddRange(ch, ch); }
  // Ranges from a boundary string: pairs of first, last + 1; an unpaired last
  // boundary runs to U+FFFF.
  void AddSet(std::u16string_view boundaries);
  void AddCharClass(const RegexCharClass& other);
  // Raw category codes (a single code or a whole group).
  void AddCategory(std::u16string_view codes) { categories_.append(codes); }

  // The escapes \d \D, \s \S, \w \W inside brackets.
  void AddDigit(bool ecma, bool negate, int32_t position);
  void AddSpace(bool ecma, bool negate);
  void AddWord(bool ecma, bool negate);
  // A \p{name} or \P{name}. The position is the scan position just after the
  // closing brace (offset included); an unknown name fails there minus the
  // name's length and one, which is the name's first character.
  void AddCategoryFromName(std::u16string_view name, bool negate, bool caseInsensitive, int32_t position);
  // Adds the lower-case forms of the members for case-insensitive matching.
  void AddLowercase(const Platform::CultureInfo& culture);

  bool Negated() const { return negate_; }
  void SetNegated(bool negate) { negate_ = negate; }
  bool CanMerge() const { return !negate_; }

  size_t RangeCount() const { return ranges_.size(); }
  SingleRange GetRangeAt(size_t i) const { return ranges_[i]; }
  const std::u16string& Categories() const { return categories_; }

  // The set string (canonicalising first).
  std::u16string ToStringClass();
  // Decodes a set string from the index of its flags.
  static RegexCharClass ParseRecursive(std::u16string_view set, size_t start = 0);

  // Membership and shape tests on set strings.
  static bool CharInClass(char16_t ch, std::u16string_view set);
  static bool IsEmpty(std::u16string_view set);
  static bool IsSingleton(std::u16string_view set);
  static bool IsSingletonInverse(std::u16string_view set);
  static char16_t SingletonChar(std::u16string_view set) { return set[SetStartIndex]; }
  static bool IsNegated(std::u16string_view set) { return !set.empty() && set[FlagsIndex] == 1; }
  static bool IsWordChar(char16_t ch);

  // The fixed set strings of the escapes outside brackets.
  static const std::u16string& AnyClass();
  static const std::u16string& DigitClass();
  static const std::u16string& NotDigitClass();
  static const std::u16string& SpaceClass();
  static const std::u16string& NotSpaceClass();
  static const std::u16string& WordClass();
  static const std::u16string& NotWordClass();
  static const std::u16string& EcmaDigitClass();
  static const std::u16string& NotEcmaDigitClass();
  static const std::u16string& EcmaSpaceClass();
  static const std::u16string& NotEcmaSpaceClass();
  static const std::u16string& EcmaWordClass();
  static const std::u16string& NotEcmaWordClass();

  // The tables behind \p names and case folding, each built once.
  static std::span<const CategoryEntry> CategoryTable();
  static std::span<const PropertyEntry> PropertyTable();
  static std::span<const LowerCaseMapping> LowercaseTable();
  // The codes of a category name (the reserved case-folding group
  // included); null for other names.
  static const std::u16string* FindCategory(std::u16string_view name);
  // The boundary string of a property name, by bisection; null when unknown.
  static const std::u16string* FindProperty(std::u16string_view name);

 private:
  void Canonicalize();
  void AddLowercaseRange(char16_t first, char16_t last);

  std::vector<SingleRange> ranges_;
  std::u16string categories_;
  bool canonical_ = true;
  bool negate_ = false;
};

}  // namespace Quillon::Library::RegularExpressions
