#pragma once
// Writes a string value as the source text of a PHP string literal that reads
// back as exactly that value.
#include <string>
#include <string_view>

namespace Quillon::PHP::Syntax::CodeGenerator {

struct StringGenerator {
  // 'it\'s', quotes included.
  static std::u16string EscapeAsSingleQuotedString(std::u16string_view value);
  // "Price: \$5", quotes included.
  static std::u16string EscapeAsDoubleQuotedString(std::u16string_view value);
  // The double-quoted escape form of the value, without quotes, appended to result.
  static void AppendAsPhpDoubleQuotedString(std::u16string* result, std::u16string_view value);
};

}  // namespace Quillon::PHP::Syntax::CodeGenerator
