#include "pcre/RegexBoyerMoore.h"

#include <algorithm>

namespace Quillon::Library::RegularExpressions {

namespace {

// The good-suffix table of a prefix read left to right. An entry m holds the
// distance from the tail to the nearest earlier occurrence e of the tail
// character whose common suffix with the whole prefix ends just after m
// (entries no occurrence explains shift by one). The common-suffix lengths
// come from one linear pass, so a prefix of a million equal characters costs
// a million steps, not a million squared.
std::vector<int32_t> GoodSuffixLeftToRight(std::u16string_view p) {
  const auto n = static_cast<int32_t>(p.size());
  std::vector<int32_t> positive(p.size(), 0);
  const int32_t last = n - 1;
  positive[last] = 1;
  if (n == 1) return positive;
  // suffix[i]: the length of the longest common suffix of p[0..i] and p.
  std::vector<int32_t> suffix(p.size(), 0);
  suffix[last] = n;
  int32_t g = last;
  int32_t f = last;
  for (int32_t i = last - 1; i >= 0; --i) {
    if (i > g && suffix[i + last - f] < i - g) {
      suffix[i] = suffix[i + last - f];
    } else {
      if (i < g) g = i;
      f = i;
      while (g >= 0 && p[g] == p[g + last - f]) --g;
      suffix[i] = f - g;
    }
  }
  // Nearest occurrences first: the first to claim an entry keeps it.
  for (int32_t e = last - 1; e >= 0; --e) {
    if (suffix[e] == 0) continue;
    const int32_t m = last - suffix[e];
    if (positive[m] == 0) positive[m] = last - e;
  }
  for (int32_t m = last - 1; m >= 0; --m)
    if (positive[m] == 0) positive[m] = 1;
  return positive;
}

}  // namespace

RegexBoyerMoore::RegexBoyerMoore(std::u16string prefix, bool caseInsensitive, bool rightToLeft,
                                 const Platform::CultureInfo& culture)
    : pattern_(std::move(prefix)), caseInsensitive_(caseInsensitive), rightToLeft_(rightToLeft), culture_(&culture) {
  const auto n = static_cast<int32_t>(pattern_.size());
  int32_t last, beforeFirst, step;
  if (rightToLeft_) {
    last = 0, beforeFirst = n, step = -1;
    // Right to left is left to right on the reversed prefix, mirrored.
    std::u16string reversed(pattern_.rbegin(), pattern_.rend());
    const std::vector<int32_t> forward = GoodSuffixLeftToRight(reversed);
    positive_.resize(pattern_.size());
    for (int32_t i = 0; i < n; ++i) positive_[i] = -forward[n - 1 - i];
  } else {
    last = n - 1, beforeFirst = -1, step = 1;
    positive_ = GoodSuffixLeftToRight(pattern_);
  }

  const int32_t start = last - beforeFirst;
  negativeAscii_.fill(start);
  std::array<int32_t, 256>* page0 = nullptr;
  for (int32_t examine = last; examine != beforeFirst; examine -= step) {
    const char16_t ch = pattern_[examine];
    if (ch < 128) {
      lowAscii_ = std::min<int32_t>(lowAscii_, ch);
      highAscii_ = std::max<int32_t>(highAscii_, ch);
      int32_t& entry = page0 ? (*page0)[ch] : negativeAscii_[ch];
      if (entry == start) entry = last - examine;
      continue;
    }
    const size_t page = ch >> 8;
    if (negativeUnicode_.empty()) negativeUnicode_.resize(256);
    if (!negativeUnicode_[page]) {
      negativeUnicode_[page] = std::make_unique<std::array<int32_t, 256>>();
      negativeUnicode_[page]->fill(start);
      if (page == 0) {
        // Page 0 takes over the ASCII entries and serves for them from now on.
        std::copy(negativeAscii_.begin(), negativeAscii_.end(), negativeUnicode_[0]->begin());
        page0 = negativeUnicode_[0].get();
      }
    }
    int32_t& entry = (*negativeUnicode_[page])[ch & 0xFF];
    if (entry == start) entry = last - examine;
  }
}

int32_t RegexBoyerMoore::NegativeAscii(char16_t ch) const {
  if (!negativeUnicode_.empty() && negativeUnicode_[0]) return (*negativeUnicode_[0])[ch];
  return negativeAscii_[ch];
}

const std::array<int32_t, 256>* RegexBoyerMoore::NegativeUnicodePage(size_t page) const {
  if (negativeUnicode_.empty() || page >= negativeUnicode_.size()) return nullptr;
  return negativeUnicode_[page].get();
}

}  // namespace Quillon::Library::RegularExpressions
