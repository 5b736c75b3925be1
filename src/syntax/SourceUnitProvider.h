#pragma once
// Makes the parse units of the semantic model's files. A project may offer its
// own provider as a service; without one the shared default makes an
// AstSourceUnit, which computes its line breaks from the text.
#include <memory>
#include <string>

#include "syntax/ParsedFileUnit.h"

namespace Quillon::PHP::Syntax {

class SourceUnitProvider {
 public:
  virtual ~SourceUnitProvider() = default;
  virtual std::shared_ptr<SourceUnit> CreateSourceUnit(const std::u16string& text, const std::u16string& filePath,
                                                       LanguageFeatures features,
                                                       Lexer::LexicalStates initialState) const;
  // The provider used where a project has none.
  static const SourceUnitProvider& Default();
};

}  // namespace Quillon::PHP::Syntax
