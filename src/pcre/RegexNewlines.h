#pragma once
// The newline conventions a pattern may choose ((*CR), (*CRLF), (*ANY), ...)
// and what \R covers. The node kinds only know line feed as a newline, so
// under another convention ".", "^", "$" and "\Z" are built as equivalent
// sub-trees, and "\R" always is. The scanner calls these builders.
#include <cstdint>

#include "pcre/RegexCharClass.h"

namespace Quillon::Library::RegularExpressions {

class RegexNode;
class RegexNodeArena;

namespace NewlineKinds {
constexpr int32_t CarriageReturn = 1;
constexpr int32_t LineFeed = 2;
constexpr int32_t CrLf = 4;
// Vertical tab, form feed, U+0085, and under PCRE_UTF8 U+2028 and U+2029.
constexpr int32_t OtherUnicode = 8;
constexpr int32_t AtMatchStart = 16;  // "^" also matches where the match started
constexpr int32_t AtTextEnd = 32;     // "$" also matches at the end of the text
}  // namespace NewlineKinds

class RegexNewlines {
 public:
  // The kinds of the options' newline convention.
  static int32_t GetNewlineTypes(int32_t options);
  static RegexCharClass GetNewlineCharClass(int32_t kinds, int32_t options);
  // One node matching any of the kinds: a lone alternative as it is, several
  // as an atomic alternation with the two-character form before the set.
  static RegexNode* CreateNewLineParseNode(RegexNodeArena& arena, int32_t kinds, int32_t options);

  // The nodes of ".", "^", "$", "\Z" and "\R" under the options: the plain
  // nodes without a newline convention (or with line feed's), else the
  // newline-aware sub-trees.
  static RegexNode* CreateDot(RegexNodeArena& arena, int32_t options);
  static RegexNode* CreateCircumflex(RegexNodeArena& arena, int32_t options);
  static RegexNode* CreateDollar(RegexNodeArena& arena, int32_t options);
  static RegexNode* CreateEndZ(RegexNodeArena& arena, int32_t options);
  static RegexNode* CreateLineBreak(RegexNodeArena& arena, int32_t options);
};

}  // namespace Quillon::Library::RegularExpressions
