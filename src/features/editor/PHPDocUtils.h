#pragma once
// Questions the editor features ask of a PHPDoc comment at a position.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phpdoc/DocBlock.h"
#include "text/Names.h"

namespace Quillon::PHP::Syntax::Ast {
class TypeRef;
}

namespace Quillon::PHP::Features::Editor {

class PHPDocUtils {
 public:
  PHPDocUtils() = delete;
  // Whether `position` (in the block's coordinates) lies in the type of one
  // of its tags (both ends of the type included); for a type import, in the
  // imported name. False for no block or a position outside it.
  static bool IsInTypeName(DocComments::DocBlock* block, std::int32_t position);
  // The text of a doc comment as Markdown; empty for none or white space.
  static std::u16string DocCommentTextToMarkdown(std::optional<std::u16string_view> text);
  // The PHPDoc text of a type reference: unions and intersections member by
  // member, class names shortened for `naming` (or written in full, with a
  // leading backslash inside a namespace), primitive types as written.
  // `addNull` appends "|null" to a class name; a nullable type is its target
  // with "|null". None for anything else.
  static std::optional<std::u16string> ToPHPDocTypeName(const Syntax::Ast::TypeRef* type, bool addNull,
                                                        const Syntax::NamingContext* naming, bool fullyQualified);
};

}  // namespace Quillon::PHP::Features::Editor
