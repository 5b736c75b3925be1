/*
 * Makes an AstSourceUnit from a text, its path, the language features and the lexer's starting
 * state, and supplies one shared provider.
 */
#include "syntax/SourceUnitProvider.h"

namespace Quillon::PHP::Syntax {

std::shared_ptr<SourceUnit> SourceUnitProvider::CreateSourceUnit(const std::u16string& text,
                                                                 const std::u16string& filePath,
                                                                 LanguageFeatures features,
                                                                 Lexer::LexicalStates initialState) const {
  return std::make_shared<AstSourceUnit>(&text, &filePath, features, initialState);
}

const SourceUnitProvider& SourceUnitProvider::Default() {
  // Built on the first call, which the language makes thread-safe.
  static const SourceUnitProvider provider;
  return provider;
}

}  // namespace Quillon::PHP::Syntax
