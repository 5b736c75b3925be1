/*
 * Makes source units as AstSourceUnit objects and offers one shared provider for callers that need
 * no provider of their own.
 */
#include "parser/SourceUnitProvider.h"
#include "platform/NoDestructor.h"

namespace Quillon::PHP::Syntax {

std::shared_ptr<SourceUnit> SourceUnitProvider::CreateSourceUnit(const std::u16string& text,
                                                                 const std::u16string& filePath,
                                                                 LanguageFeatures features,
                                                                 LexicalStates initialState) const {
  return std::make_shared<AstSourceUnit>(&text, &filePath, features, initialState);
}

const SourceUnitProvider& SourceUnitProvider::Default() {
  // Built on the first call; the language makes that initialisation thread-safe, and later calls
  // get the same object.
  static const Platform::NoDestructor<SourceUnitProvider> provider;
  return provider.Get();
}

}  // namespace Quillon::PHP::Syntax
