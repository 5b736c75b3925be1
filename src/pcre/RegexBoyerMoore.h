#pragma once
// The search tables of a literal prefix that every match starts with: the
// good-suffix shifts and the bad-character shifts (a table for ASCII and
// pages of 256 entries, made on first use, for other characters).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Quillon::Platform {
class CultureInfo;
}

namespace Quillon::Library::RegularExpressions {

class RegexBoyerMoore {
 public:
  // The prefix must not be empty; a case-insensitive one is already in lower
  // case.
  RegexBoyerMoore(std::u16string prefix, bool caseInsensitive, bool rightToLeft,
                  const Platform::CultureInfo& culture);

  const std::u16string& Pattern() const { return pattern_; }
  bool CaseInsensitive() const { return caseInsensitive_; }
  bool RightToLeft() const { return rightToLeft_; }
  const Platform::CultureInfo& Culture() const { return *culture_; }
  // One entry per prefix character.
  const std::vector<int32_t>& Positive() const { return positive_; }
  // The ASCII entries (page 0's first half once page 0 exists).
  int32_t NegativeAscii(char16_t ch) const;
  // A page of 256 entries; null when no prefix character lies on it.
  const std::array<int32_t, 256>* NegativeUnicodePage(size_t page) const;
  int32_t LowAscii() const { return lowAscii_; }
  int32_t HighAscii() const { return highAscii_; }

 private:
  std::u16string pattern_;
  bool caseInsensitive_;
  bool rightToLeft_;
  const Platform::CultureInfo* culture_;
  std::vector<int32_t> positive_;
  std::array<int32_t, 128> negativeAscii_{};
  std::vector<std::unique_ptr<std::array<int32_t, 256>>> negativeUnicode_;  // 256 pages or none
  int32_t lowAscii_ = 127;
  int32_t highAscii_ = 0;
};

}  // namespace Quillon::Library::RegularExpressions
