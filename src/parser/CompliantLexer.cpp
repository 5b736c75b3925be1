/*
 * Narrows the inner provider's tokens to the ones the grammar reads. GetNextToken chooses the
 * direct or the virtual provider, and NextToken returns ordinary tokens at once while AfterWhite
 * and PassOver handle the rest. They share position_, the current doc block's extent and the
 * attribute depth. Whatever changes the extent or the depth must call Rewatch afterwards, or the
 * quick test in NextToken would work from an old limit.
 */
#include "parser/CompliantLexer.h"

#include "parser/Lexer.h"
#include "parser/ReinterpretingLexer.h"
#include "platform/VoidStruct.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

using Text::Span;

CompliantLexer::CompliantLexer(ITokenProvider<SemanticValueType, Span>& provider)
    : provider_(provider), direct_(FastCast<DirectProvider>(&provider)) {}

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
        if (t == Tokens::T_COMMENT) TellPassed(provider, t, previousPosition, nullptr);
        break;
      case Tokens::T_OPEN_TAG:
        TellPassed(provider, t, provider.TokenPosition(), nullptr);
        previousKind = t;
        break;
      case Tokens::T_DOC_COMMENT:
        if (auto block = provider.DocComment()) {
          // Told before the move below, which takes the block out of this variable.
          TellPassed(provider, t, provider.TokenPosition(), block);
          currentDocBlock_ = docComments_.Append(std::move(block), previousKind, previousPosition);
          // Read after Append, which receives the span that came before the comment, so the kept
          // end matches the block as stored.
          docExtentEnd_ = currentDocBlock_->Extent().End();
          Rewatch();
        } else {
          TellPassed(provider, t, provider.TokenPosition(), nullptr);
        }
        previousKind = t;
        break;
      case Tokens::T_OPEN_TAG_WITH_ECHO:
        TellPassed(provider, t, provider.TokenPosition(), nullptr);
        return Tokens::T_ECHO;
      case Tokens::T_CLOSE_TAG:
        TellPassed(provider, t, provider.TokenPosition(), nullptr);
        return Tokens::T_SEMI;
      case Tokens::T_ATTRIBUTE:
        // Counts the opening "#[" itself. For "#[A([1])]" the depth goes 1, 2, 1, 0, the plain
        // brackets being counted by InAttribute.
        ++attributeDepth_;
        Rewatch();
        return t;
      default:
        return t;
    }
    if constexpr (requires(Span& white) { provider.GetNextTokenAfterWhite(white); }) {
      Span white;
      t = provider.GetNextTokenAfterWhite(white);
      // An empty span means no white space was read, so the previous kind and position stay as
      // they are.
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

// The one that TokenStream's inlined NextDirectToken calls.
template Tokens CompliantLexer::PassOver(DirectProvider& provider, Tokens t, Tokens previousKind, Span previousPosition);

template <class TProvider>
Tokens CompliantLexer::AfterWhite(TProvider& provider, Tokens t, Span white, Span position) {
  using Detail::PassesOver;
  if (white.Length != 0) {
    // The white space must join the extent before the token does, since only a span starting
    // exactly at the extent's end is taken in.
    UpdateDocCommentExtent(white);
    if (PassesOver(t)) {
      t = PassOver(provider, t, Tokens::T_WHITESPACE, white);
      // PassOver may have read on to a later token, so the position that came with the first one
      // no longer applies.
      position = provider.TokenPosition();
    }
  } else if (PassesOver(t)) {
    t = PassOver(provider, t, Tokens::END, Span());
    position = provider.TokenPosition();
  }
  // Set before InAttribute, which stretches the doc block's extent over position_.
  position_ = position;
  return InAttribute(t);
}

template Tokens CompliantLexer::AfterWhite(DirectProvider& provider, Tokens t, Span white, Span position);

Tokens CompliantLexer::GetNextToken() {
  if (direct_) [[likely]] return NextToken(*direct_);
  return NextToken(provider_);
}

void CompliantLexer::StretchDocComment(Span span) {
  Span extent = currentDocBlock_->Extent();
  // An extent of 10 to 30 and a span of 30 to 34 give start 10 and length 24. If the block's own
  // end differs from the span's start, the extent stays and only the kept end is refreshed.
  if (extent.End() == span.Start) currentDocBlock_->SetExtent(Span::Unchecked(extent.Start, span.End() - extent.Start));
  docExtentEnd_ = currentDocBlock_->Extent().End();
  Rewatch();
}

}  // namespace Quillon::PHP::Syntax
