#include "text/CompliantLexer.h"

#include "platform/VoidStruct.h"
#include "text/Lexer.h"
#include "text/ReinterpretingLexer.h"

namespace Quillon::PHP::Syntax {

using Text::Span;

CompliantLexer::CompliantLexer(ITokenProvider<SemanticValueType, Span>& provider)
    : provider_(provider), direct_(dynamic_cast<DirectProvider*>(&provider)) {}

std::shared_ptr<IDocBlock> CompliantLexer::DocComment() const { return docComments_.LastDocBlock(); }
std::u16string_view CompliantLexer::TokenTextSpan() const {
  return direct_ ? direct_->TokenTextSpan() : provider_.TokenTextSpan();
}
TokenSourceSlice CompliantLexer::TokenSource() const { return provider_.TokenSource(); }
const SemanticValueType& CompliantLexer::TokenValue() const {
  return direct_ ? direct_->TokenValue() : provider_.TokenValue();
}
void CompliantLexer::ReportError(std::span<const std::u16string> expected) { provider_.ReportError(expected); }

template <class TProvider>
inline Tokens CompliantLexer::NextToken(TProvider& provider) {
  // Only what this call passed over counts as "before" a doc comment: one read
  // first in a call follows a token the parser has already taken.
  // A doc comment's extent reaches back only over white space before it, so
  // only the position of white space is kept.
  Tokens previousKind = Tokens::END;
  Span previousPosition;
  Tokens t;
  for (;;) {
    if constexpr (requires(Span& white) { provider.GetNextTokenAfterWhite(white); }) {
      // White space comes with the token after it, which spares a round
      // through the layers for a third of the tokens.
      Span white;
      t = provider.GetNextTokenAfterWhite(white);
      if (white.Length != 0) {
        previousPosition = white;
        UpdateDocCommentExtent(white);
        previousKind = Tokens::T_WHITESPACE;
      }
    } else {
      t = provider.GetNextToken();
    }
    switch (t) {
      case Tokens::T_COMMENT:
      case Tokens::T_WHITESPACE:
        previousPosition = provider.TokenPosition();
        UpdateDocCommentExtent(previousPosition);
        previousKind = t;
        continue;
      case Tokens::T_OPEN_TAG:
        previousKind = t;
        continue;
      case Tokens::T_DOC_COMMENT:
        if (auto block = provider.DocComment()) {
          currentDocBlock_ = docComments_.Append(std::move(block), previousKind, previousPosition);
          docExtentEnd_ = currentDocBlock_->Extent().End();
        }
        previousKind = t;
        continue;
      case Tokens::T_OPEN_TAG_WITH_ECHO:
        t = Tokens::T_ECHO;
        break;
      case Tokens::T_CLOSE_TAG:
        t = Tokens::T_SEMI;
        break;
      case Tokens::T_ATTRIBUTE:
        ++attributeDepth_;
        break;
      default:
        break;
    }
    break;
  }
  position_ = provider.TokenPosition();
  // Inside an attribute every token still belongs to what the doc comment
  // documents; brackets are counted only there, so an index or an array
  // literal in ordinary code never opens one.
  if (attributeDepth_ > 0) {
    UpdateDocCommentExtent(position_);
    if (t == Tokens::T_LBRACKET) {
      ++attributeDepth_;
    } else if (t == Tokens::T_RBRACKET) {
      --attributeDepth_;
    }
  }
  return t;
}

Tokens CompliantLexer::GetNextToken() {
  if (direct_) [[likely]] return NextToken(*direct_);
  return NextToken(provider_);
}

void CompliantLexer::StretchDocComment(Span span) {
  Span extent = currentDocBlock_->Extent();
  if (extent.End() == span.Start) currentDocBlock_->SetExtent(Span::Unchecked(extent.Start, span.End() - extent.Start));
  docExtentEnd_ = currentDocBlock_->Extent().End();
}

}  // namespace Quillon::PHP::Syntax
