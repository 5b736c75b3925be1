#pragma once
// The stream the grammar reads: the lexer's tokens without white space,
// comments and open tags, "<?=" as echo and "?>" as ';'. Doc comments are kept
// aside, each with the start of the token that follows it, so that the actions
// can attach them to the declarations they precede or turn the ones nobody
// took into statements.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "parser/ITokenProvider.h"
#include "syntax/DocBlock.h"
#include "text/Lexer.h"
#include "text/SemanticValueType.h"

namespace Quillon::PHP::Syntax {

struct PendingDocComment {
  Text::Span DocSpan;
  std::shared_ptr<IDocBlock> Block;
  // Start of the first token after the comment; -1 until it is read.
  int32_t NextTokenStart = -1;
  // The comment stands before an attribute group, which belongs to the
  // declaration that follows it.
  bool BeforeAttribute = false;
  bool Taken = false;
};

class ParserTokenSource final : public ITokenProvider<SemanticValueType, Text::Span> {
 public:
  // The source is the lexer or any provider in front of it (one that records
  // the comments while forwarding, say).
  ParserTokenSource(ITokenProvider<SemanticValueType, Text::Span>& lexer, IDocBlockFactory* docFactory)
      : lexer_(lexer), docFactory_(docFactory) {}

  Tokens GetNextToken() override;
  const SemanticValueType& TokenValue() const override { return withText_ ? value_ : lexer_.TokenValue(); }
  Text::Span TokenPosition() const override { return lexer_.TokenPosition(); }
  std::u16string_view TokenTextSpan() const override { return lexer_.TokenTextSpan(); }
  TokenSourceSlice TokenSource() const override { return lexer_.TokenSource(); }
  std::shared_ptr<IDocBlock> DocComment() const override { return lexer_.DocComment(); }
  // An error rule that ends recovery at once (statement: expr error) meets the
  // same token again; it is reported once.
  void ReportError(std::span<const std::u16string> expected) override {
    Text::Span at = lexer_.TokenPosition();
    if (reportedAny_ && at == lastReported_) return;
    reportedAny_ = true;
    lastReported_ = at;
    lexer_.ReportError(expected);
  }

  bool ReportedAny() const { return reportedAny_; }

  // Doc comments not yet attached or merged, in source order.
  std::vector<PendingDocComment>& DocComments() { return docs_; }
  // Drops the comments that were taken or merged, keeping the order of the rest.
  void Compact();

 private:
  ITokenProvider<SemanticValueType, Text::Span>& lexer_;
  IDocBlockFactory* docFactory_;
  SemanticValueType value_;  // the lexer's value with the token's text, for the tokens that keep it
  bool withText_ = false;
  std::vector<PendingDocComment> docs_;
  size_t awaitingNext_ = 0;
  bool reportedAny_ = false;
  Text::Span lastReported_;  // docs_ from this index wait for the start of the next token
};

}  // namespace Quillon::PHP::Syntax
