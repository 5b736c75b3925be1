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

#include "parser/ITokenProvider.h"
#include "parser/SourceUnit.h"
#include "parser/SyntaxErrors.h"
#include "syntax/CommentDirectives.h"
#include "syntax/NodesFactory.h"
#include "text/LanguageFeatures.h"
#include "text/LineBreaks.h"
#include "text/Lexer.h"

namespace Quillon::PHP::Syntax {

// The pending input of a parse.
struct ParseData {
  std::u16string Text;
  std::u16string FilePath;
  LanguageFeatures Features;
  Lexer::LexicalStates InitialState;
};

// Forwards the lexer's tokens and records the comments, directives, PHP code
// blocks and (when nobody else collects them) doc comments it passes on.
class TokensCollection final : public ITokenProvider<SemanticValueType, Text::Span>, public ICodeComments {
 public:
  TokensCollection(Lexer* lexer, const IDocBlocksContainer* externalDocBlocks);

  Tokens GetNextToken() override;
  const SemanticValueType& TokenValue() const override { return lexer_->TokenValue(); }
  Text::Span TokenPosition() const override { return lexer_->TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return lexer_->TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return lexer_->TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return lexer_->DocComment(); }
  void ReportError(std::span<const std::u16string> expected) override { lexer_->ReportError(expected); }

  const std::vector<Text::Span>& BlockComments() const override { return blockComments_; }
  const std::vector<Text::Span>& LineComments() const override { return lineComments_; }
  const std::vector<CodeBlockSpans>& CodeBlocks() const override { return codeBlocks_; }
  const std::vector<CodeCommentDirective>& Directives() const override { return directives_; }
  std::vector<std::shared_ptr<IDocBlock>> PhpDocBlocks() const override;

 private:
  Lexer* lexer_;
  const IDocBlocksContainer* external_;
  std::vector<std::shared_ptr<IDocBlock>> docBlocks_;
  std::vector<Text::Span> blockComments_;
  std::vector<Text::Span> lineComments_;
  std::vector<CodeCommentDirective> directives_;
  Text::Span pendingOpenTag_ = Text::Span::Invalid();
  std::vector<CodeBlockSpans> codeBlocks_;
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
  bool ParseText(const std::u16string& text, LanguageFeatures features, Lexer::LexicalStates initialState,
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
                Lexer::LexicalStates initialState = Lexer::LexicalStates::INITIAL);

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
