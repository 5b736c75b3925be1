#pragma once
// Writes a reduced tree as a program (RegexCode), with the start-of-match
// analyses. The walk uses an explicit stack, so a deep tree costs no native
// stack.
#include <memory>

#include "pcre/RegexCode.h"

namespace Quillon::Library::RegularExpressions {

struct RegexTree;

class RegexWriter {
 public:
  // Throws an argument error for a node kind the writer does not know.
  static std::unique_ptr<RegexCode> Write(const RegexTree& tree);
};

}  // namespace Quillon::Library::RegularExpressions
