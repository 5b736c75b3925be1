#pragma once
// Patterns written for byte strings often spell "any character of a Unicode
// range" as UTF-8 byte ranges, [\xC2-\xDF][\x80-\xBF] say. Patterns are
// compiled over UTF-16 text, where each such byte is a character U+0080 to
// U+00FF; this recognises the well-formed byte-range sequences among a
// concatenation's children and replaces them by sets of the code units they
// encode (a four-byte sequence becomes a high-surrogate set and a
// low-surrogate set). It never fails.
#include <string>

namespace Quillon::Library::RegularExpressions {

class RegexNode;

class RegexUtf8RangeTransformer {
 public:
  static void TryTransformRanges(RegexNode& concatenation);
};

}  // namespace Quillon::Library::RegularExpressions
