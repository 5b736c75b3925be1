#pragma once
// Questions the editor features ask of a PHPDoc comment at a position.
#include <cstdint>

#include "phpdoc/DocBlock.h"

namespace Quillon::PHP::Features::Editor {

class PHPDocUtils {
 public:
  PHPDocUtils() = delete;
  // Whether `position` (in the block's coordinates) lies in the type of one
  // of its tags (both ends of the type included); for a type import, in the
  // imported name. False for no block or a position outside it.
  static bool IsInTypeName(DocComments::DocBlock* block, std::int32_t position);
};

}  // namespace Quillon::PHP::Features::Editor
