#pragma once
// Character classes of the doc-comment tokenizer that other layers share.

namespace Quillon::PHP::DocComments {

struct DocTokenizer {
  // Letters and the underscore; digits are not part of a doc variable name.
  static constexpr bool IsVarNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
  }
};

}  // namespace Quillon::PHP::DocComments
