#pragma once
// A source unit over a plain string: the one-call way to turn a snippet or a
// whole file into a syntax tree outside the editor's documents.
#include <cstdint>
#include <memory>
#include <string>

#include "parser/LexicalStates.h"
#include "syntax/NodesFactory.h"
#include "syntax/SourceUnit.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"

namespace Quillon::PHP::Syntax {

class CodeSourceUnit final : public SourceUnit {
 public:
  CodeSourceUnit(std::u16string code, std::u16string filePath, LanguageFeatures features,
                 LexicalStates initialState = LexicalStates::INITIAL, int32_t positionShift = 0)
      : SourceUnit(std::move(filePath)), code_(std::move(code)), initialState_(initialState), features_(features),
        positionShift_(positionShift) {}

  // Creates and parses a unit. Without a factory a basic one over the unit is
  // used; without an error sink the factory when it is one, else nothing
  // receives the errors.
  static std::shared_ptr<CodeSourceUnit> ParseCode(std::u16string code, std::u16string filePath,
                                                   Ast::INodesFactory* factory = nullptr,
                                                   Errors::IErrorSink<Text::Span>* errors = nullptr,
                                                   LanguageFeatures features = LanguageFeatures::Php84Set,
                                                   LexicalStates initialState = LexicalStates::INITIAL,
                                                   int32_t positionShift = 0);

  // Parses the code (again) and stores the root; null when recovery failed.
  void Parse(Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors);

  const std::u16string& Code() const { return code_; }
  LexicalStates InitialState() const { return initialState_; }
  LanguageFeatures Features() const { return features_; }
  int32_t PositionShift() const { return positionShift_; }

 private:
  std::u16string code_;
  LexicalStates initialState_;
  LanguageFeatures features_;
  int32_t positionShift_;
};

}  // namespace Quillon::PHP::Syntax
