#pragma once
// Single proposals typed at the caret without a list: the name of a class
// being declared (from the file name), the namespace of a new file (from its
// folders under the project directory), and the name of a parameter or
// property whose type has just been written. Each reads the tokens backwards
// from the caret and answers false when it has nothing to propose.
#include <cstdint>
#include <optional>
#include <string>

#include "features/completion/parser/TokensBuffer.h"

namespace Quillon::PHP::CodeSense::Completion {

struct ComposeParameterNameCompletion {
  static bool TryCompose(Parser::TokensBuffer& tokens, int32_t index, std::optional<std::u16string>& text);
  // "$" and the type's name with its first character lowered; nothing for a
  // known type keyword (int, string ...), all-capital names kept as they are.
  static std::optional<std::u16string> GuessVariableName(std::u16string_view typeName);
};

struct ComposeClassNameCompletion {
  static bool TryCompose(Parser::TokensBuffer& tokens, int32_t index, std::u16string_view fileName, std::optional<std::u16string>& text);
  // The class name a file name suggests; none for index, default, untitled and
  // for a result that is no valid PHP name.
  static std::optional<std::u16string> FromFileName(std::u16string_view fileName);
};

struct ComposeNamespaceCompletion {
  static bool TryCompose(Parser::TokensBuffer& tokens, int32_t index, std::u16string_view fileName, std::u16string_view projectDirectory,
                         std::optional<std::u16string>& text);
  // " App\Models;" for app/models/User.php under the project directory.
  static std::optional<std::u16string> FromPath(std::u16string_view fileName, std::u16string_view projectDirectory);
};

// Whether the text is a name PHP accepts for a class or a namespace segment.
bool IsValidPhpName(std::u16string_view text);

}  // namespace Quillon::PHP::CodeSense::Completion
