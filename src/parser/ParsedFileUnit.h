#pragma once
// The semantic model's record of one parsed PHP file that is not open in the
// editor: the tree, the comment data and directives, the flags the checking
// factory found. The text is held only until the one parse ends.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "parser/LexicalStates.h"
#include "syntax/CommentDirectives.h"
#include "syntax/DocBlock.h"
#include "syntax/NodesFactory.h"
#include "syntax/SourceUnit.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"
#include "text/LineBreaks.h"

namespace Quillon::PHP::Syntax {

// The pending input of a parse.
struct ParseData {
  std::u16string Text;
  std::u16string FilePath;
  LanguageFeatures Features;
  LexicalStates InitialState;
};

// Where a parse that failed with an exception is reported; by default a line
// on the standard error stream (standard output belongs to the protocol).
struct ParseFailureReporter {
  using Handler = std::function<void(const std::u16string& filePath, const std::string& what)>;
  static void SetHandler(Handler handler);
  static void Report(const std::u16string& filePath, const std::string& what);
};

namespace Ast {
class TypeDecl;
class FunctionDecl;
}  // namespace Ast

// What every parsed unit holds beside its tree, whether the text comes from a
// file read for the model or from an editor's document: the line breaks, the
// comment data, the flags the checking factory sets, the declaration lists
// the model reads most, and the parse itself.
class ParsedUnit : public SourceUnit, public IDocBlocksContainer, public Text::ILineBreaks {
 public:
  // The declarations the semantic model stores with the file; read so often
  // that they live in fields of their own rather than in the property bag.
  using TypeDeclarations = std::shared_ptr<const std::vector<Ast::TypeDecl*>>;
  using FunctionDeclarations = std::shared_ptr<const std::vector<Ast::FunctionDecl*>>;

  explicit ParsedUnit(std::u16string filePath) : SourceUnit(std::move(filePath)) {}

  // The text being parsed without a copy; null outside the parse.
  virtual const std::u16string* PendingText() const = 0;

  // Line breaks of the text (the text itself may be gone).
  int32_t Count() const override { return lineBreaks_->Count(); }
  int32_t TextLength() const override { return lineBreaks_->TextLength(); }
  int32_t EndOfLineBreak(int32_t index) const override { return lineBreaks_->EndOfLineBreak(index); }
  bool TryGetLineAtPosition(int32_t position, int32_t& line) const override {
    return lineBreaks_->TryGetLineAtPosition(position, line);
  }
  const std::shared_ptr<const Text::LineBreaks>& LineBreaksTable() const { return lineBreaks_; }

  // The bag, with the frequent declaration lists routed to their fields.
  template <class T>
  void SetProperty(T value) {
    if constexpr (std::is_same_v<T, TypeDeclarations>) typeDecls_ = std::move(value);
    else if constexpr (std::is_same_v<T, FunctionDeclarations>) functionDecls_ = std::move(value);
    else SourceUnit::SetProperty(std::move(value));
  }
  template <class T>
  bool TryGetProperty(T& value) const {
    if constexpr (std::is_same_v<T, TypeDeclarations>) {
      value = typeDecls_;
      return typeDecls_ != nullptr;
    } else if constexpr (std::is_same_v<T, FunctionDeclarations>) {
      value = functionDecls_;
      return functionDecls_ != nullptr;
    } else {
      return SourceUnit::TryGetProperty(value);
    }
  }
  template <class T>
  T GetProperty() const {
    T value{};
    TryGetProperty(value);
    return value;
  }

  const std::shared_ptr<const CodeComments>& Comments() const { return comments_; }
  std::vector<std::shared_ptr<IDocBlock>> PhpDocBlocks() const override { return comments_->PhpDocBlocks(); }
  int32_t SpecialElements() const { return specialElements_; }
  void AddSpecialElements(int32_t flags) { specialElements_ |= flags; }
  bool StrictTypes() const { return strictTypes_; }
  void SetStrictTypes(bool value) { strictTypes_ = value; }
  // The message of the exception that ended the parse, empty when none did.
  const std::string& ParseFailure() const { return parseFailure_; }

 protected:
  void SetLineBreaks(std::shared_ptr<const Text::LineBreaks> lineBreaks) { lineBreaks_ = std::move(lineBreaks); }
  // Lexes and parses the text into the unit's tree and comment data. An
  // exception while parsing leaves the unit without a tree and is reported,
  // not thrown; false then.
  bool ParseText(const std::u16string& text, LanguageFeatures features, LexicalStates initialState,
                 Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors, int32_t& recoveryCount);

 private:
  std::shared_ptr<const CodeComments> comments_ = CodeComments::Empty();
  int32_t specialElements_ = 0;
  bool strictTypes_ = false;
  std::string parseFailure_;
  std::shared_ptr<const Text::LineBreaks> lineBreaks_;
  TypeDeclarations typeDecls_;
  FunctionDeclarations functionDecls_;
};

class AstSourceUnit final : public ParsedUnit {
 public:
  AstSourceUnit(const std::u16string* text, const std::u16string* filePath, LanguageFeatures features,
                LexicalStates initialState = LexicalStates::INITIAL);

  // The pending parse input, kept in the property bag from construction until
  // Parse ends; a null value removes it.
  std::shared_ptr<ParseData> Data() const { return GetProperty<std::shared_ptr<ParseData>>(); }
  void SetData(std::shared_ptr<ParseData> data);

  // The pending text; true only until Parse ends.
  bool TryGetSnapshot(std::u16string& text) const;
  // The pending text without a copy; null once Parse has ended.
  const std::u16string* PendingText() const override;

  // Parses once; a second call is an invalid-operation error. An exception
  // while parsing leaves the unit without a tree; it is reported, not thrown.
  void Parse(Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors, int32_t& recoveryCount);
};

}  // namespace Quillon::PHP::Syntax
