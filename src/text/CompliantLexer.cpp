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

namespace {

// The kinds the grammar never sees as they are: passed over, or read as another.
constexpr bool PassesOver(Tokens t) {
  constexpr uint32_t first = static_cast<uint32_t>(Tokens::T_COMMENT);
  constexpr uint32_t mask = [] {
    uint32_t m = 0;
    for (Tokens k : {Tokens::T_COMMENT, Tokens::T_WHITESPACE, Tokens::T_OPEN_TAG, Tokens::T_DOC_COMMENT,
                     Tokens::T_OPEN_TAG_WITH_ECHO, Tokens::T_CLOSE_TAG, Tokens::T_ATTRIBUTE})
      m |= 1u << (static_cast<uint32_t>(k) - first);
    return m;
  }();
  const uint32_t d = static_cast<uint32_t>(t) - first;
  return d < 32 && ((mask >> d) & 1u) != 0;
}
static_assert(static_cast<uint32_t>(Tokens::T_ATTRIBUTE) - static_cast<uint32_t>(Tokens::T_COMMENT) < 32);
static_assert(!PassesOver(Tokens::END) && !PassesOver(Tokens::T_STRING) && PassesOver(Tokens::T_DOC_COMMENT));

}  // namespace

template <class TProvider>
inline Tokens CompliantLexer::NextToken(TProvider& provider) {
  // Most tokens come straight, with or without white space before them; the
  // rest of the tokens the grammar does not see as they are go the long way.
  Tokens t;
  if constexpr (requires(Span& white) { provider.GetNextTokenAfterWhite(white); }) {
    // White space comes with the token after it, which spares a round
    // through the layers for a third of the tokens.
    Span white;
    t = provider.GetNextTokenAfterWhite(white);
    if (white.Length != 0) {
      UpdateDocCommentExtent(white);
      if (PassesOver(t)) [[unlikely]] t = PassOver(provider, t, Tokens::T_WHITESPACE, white);
    } else if (PassesOver(t)) [[unlikely]] {
      t = PassOver(provider, t, Tokens::END, Span());
    }
  } else {
    t = provider.GetNextToken();
    if (PassesOver(t)) [[unlikely]] t = PassOver(provider, t, Tokens::END, Span());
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

template <class TProvider>
Tokens CompliantLexer::PassOver(TProvider& provider, Tokens t, Tokens previousKind, Span previousPosition) {
  // Only what this call passed over counts as "before" a doc comment: one read
  // first in a call follows a token the parser has already taken.
  // A doc comment's extent reaches back only over white space before it, so
  // only the position of white space is kept.
  for (;;) {
    switch (t) {
      case Tokens::T_COMMENT:
      case Tokens::T_WHITESPACE:
        previousPosition = provider.TokenPosition();
        UpdateDocCommentExtent(previousPosition);
        previousKind = t;
        break;
      case Tokens::T_OPEN_TAG:
        previousKind = t;
        break;
      case Tokens::T_DOC_COMMENT:
        if (auto block = provider.DocComment()) {
          currentDocBlock_ = docComments_.Append(std::move(block), previousKind, previousPosition);
          docExtentEnd_ = currentDocBlock_->Extent().End();
        }
        previousKind = t;
        break;
      case Tokens::T_OPEN_TAG_WITH_ECHO:
        return Tokens::T_ECHO;
      case Tokens::T_CLOSE_TAG:
        return Tokens::T_SEMI;
      case Tokens::T_ATTRIBUTE:
        ++attributeDepth_;
        return t;
      default:
        return t;
    }
    if constexpr (requires(Span& white) { provider.GetNextTokenAfterWhite(white); }) {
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
  }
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
