#pragma once
// The semantic model's record of one parsed PHP file that is not open in the
// editor: the tree, the comment data and directives, the flags the checking
// factory found. The text is held only until the one parse ends.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "parser/ITokenProvider.h"
#include "parser/SourceUnit.h"
#include "parser/SyntaxErrors.h"
#include "syntax/CommentDirectives.h"
#include "syntax/NodesFactory.h"
#include "text/LanguageFeatures.h"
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

class AstSourceUnit final : public SourceUnit, public IDocBlocksContainer {
 public:
  AstSourceUnit(const std::u16string* text, const std::u16string* filePath, LanguageFeatures features,
                Lexer::LexicalStates initialState = Lexer::LexicalStates::INITIAL);

  // The pending text; true only until Parse ends.
  bool TryGetSnapshot(std::u16string& text) const;
  // The pending text without a copy; null once Parse has ended.
  const std::u16string* PendingText() const { return data_ ? &data_->Text : nullptr; }
  // Parses once; a second call is an invalid-operation error. An exception
  // while parsing leaves the unit without a tree; it is reported, not thrown.
  void Parse(Ast::INodesFactory* factory, Errors::IErrorSink<Text::Span>* errors, int32_t& recoveryCount);

  const std::shared_ptr<const CodeComments>& Comments() const { return comments_; }
  std::vector<std::shared_ptr<IDocBlock>> PhpDocBlocks() const override { return comments_->PhpDocBlocks(); }
  int32_t SpecialElements() const { return specialElements_; }
  void AddSpecialElements(int32_t flags) { specialElements_ |= flags; }
  bool StrictTypes() const { return strictTypes_; }
  void SetStrictTypes(bool value) { strictTypes_ = value; }
  // The message of the exception that ended the parse, empty when none did.
  const std::string& ParseFailure() const { return parseFailure_; }

 private:
  std::shared_ptr<const CodeComments> comments_ = CodeComments::Empty();
  int32_t specialElements_ = 0;
  bool strictTypes_ = false;
  std::string parseFailure_;
  std::unique_ptr<ParseData> data_;
};

}  // namespace Quillon::PHP::Syntax
