#pragma once
// The token provider between the lexer and the parser of a file parse: it
// hands the lexer's tokens on and records the comments the model keeps.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "parser/CompliantLexer.h"
#include "parser/ITokenProvider.h"
#include "parser/Lexer.h"
#include "syntax/CommentDirectives.h"

namespace Quillon::PHP::Syntax {

// Records the comments, directives, PHP code blocks and (when nobody else
// collects them) doc comments of a lexer's tokens, in one of two ways: as the
// provider between the lexer and the parser, forwarding every token; or, for
// a parse that reads the lexer itself (far cheaper per token), told by the
// parser of the tokens it passes over (Parser::Parse with this collection as
// its IPassedTokens), with Finish once the parse is over.
class TokensCollection final : public ITokenProvider<SemanticValueType, Text::Span>,
                               public IPassedTokens,
                               public ICodeComments {
 public:
  TokensCollection(Lexer* lexer, const IDocBlocksContainer* externalDocBlocks);

  Tokens GetNextToken() override;
  const SemanticValueType& TokenValue() const override { return lexer_->TokenValue(); }
  Text::Span TokenPosition() const override { return lexer_->TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return lexer_->TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return lexer_->TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return lexer_->DocComment(); }
  void ReportError(std::span<const std::u16string> expected) override { lexer_->ReportError(expected); }

  void Passed(Tokens kind, Text::Span position, std::u16string_view text,
              const std::shared_ptr<IDocBlock>& docBlock) override;
  // After a parse that told this collection of its tokens: closes the last
  // code block when the lexer has reached the end of the text, as the end
  // token would have on the way through.
  void Finish();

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

}  // namespace Quillon::PHP::Syntax
