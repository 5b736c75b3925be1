#pragma once
// Reads a PHP preg pattern, delimiters and trailing modifiers included, into
// the reduced node tree, refusing it exactly where PHP would and at PHP's
// position (a byte index into the whole string as written).
//
// The delimiters and modifiers are split off as PHP splits them; the leading
// (*...) settings, escapes, classes, group syntax, names, references, verbs,
// callouts, inline options and limits follow PHP's regular-expression engine.
// The pattern is read twice, each time once left to right with a bounded
// group stack: a pre-pass numbers the groups and collects their names (and
// raises every syntax error, in the order the engine meets them), then the
// scan builds the tree and checks the references the pre-pass made known.
#include <cstdint>
#include <string_view>

#include "pcre/RegexNode.h"

namespace Quillon::Library::RegularExpressions {

class RegexParser {
 public:
  // Throws RegexParseException when PHP would refuse the pattern. The options
  // are the caller's; the pattern's modifiers and settings are added.
  static RegexTree Parse(std::string_view pattern, int32_t options);
};

}  // namespace Quillon::Library::RegularExpressions
