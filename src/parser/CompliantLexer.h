#pragma once
// The token provider the grammar reads: it passes over white space, comments,
// open tags and doc comments, turns "<?=" into echo and "?>" into ';', and
// collects the doc comments in order of appearance. The extent of the doc
// comment read last runs on over the white space, comments and complete
// attributes that follow it, so that the comment still belongs to the
// declaration behind them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "parser/DocCommentContainer.h"
#include "parser/ITokenProvider.h"
#include "parser/SemanticValueType.h"
#include "platform/ForceInline.h"
#include "syntax/DocBlock.h"
#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::Utilities {
struct VoidStruct;
}

namespace Quillon::PHP::Syntax {

class Lexer;
template <class TProvider, class TTokenData>
class ReinterpretingLexer;

// Told of every token the grammar passes over or reads as another (comments,
// doc comments, open and close tags; not white space), for a reader that keeps
// a record of them beside the parse (a file's comments and code blocks). The
// parser then reads the lexer itself, and the record costs nothing for the
// tokens the grammar sees.
class IPassedTokens {
 public:
  // docBlock: the lexer's block of a doc comment, else none.
  virtual void Passed(Tokens kind, Text::Span position, std::u16string_view text,
                      const std::shared_ptr<IDocBlock>& docBlock) = 0;

 protected:
  ~IPassedTokens() = default;
};

class CompliantLexer : public ITokenProvider<SemanticValueType, Text::Span> {
 public:
  // provider: usually the reinterpreting lexer; it must outlive this adapter.
  explicit CompliantLexer(ITokenProvider<SemanticValueType, Text::Span>& provider);
  CompliantLexer(const CompliantLexer&) = delete;
  CompliantLexer& operator=(const CompliantLexer&) = delete;

  // The last doc block collected, or none.
  std::shared_ptr<IDocBlock> DocComment() const override;
  // Kept when the token is read: the engine asks for it at every shift.
  Text::Span TokenPosition() const override { return position_; }
  std::u16string_view TokenTextSpan() const override;
  TokenSourceSlice TokenSource() const override;
  const SemanticValueType& TokenValue() const override;
  Tokens GetNextToken() override;
  void ReportError(std::span<const std::u16string> expected) override;

  // Every doc comment of the stream so far; the parser moves them onto the
  // declarations they document.
  DocCommentContainer& DocComments() { return docComments_; }
  const DocCommentContainer& DocComments() const { return docComments_; }
  // How many '[' of an attribute ("#[ ... ]") are open.
  int32_t AttributeDepth() const { return attributeDepth_; }
  // Who is told of the tokens passed over; none by default.
  void SetPassedTokens(IPassedTokens* passed) { passed_ = passed; }

 protected:
  // The parser's usual inner provider, called without virtual hops when the
  // provider is one.
  using DirectProvider = ReinterpretingLexer<Lexer, Utilities::VoidStruct>;
  // The provider, and the same as its own type when it is the usual one (null
  // otherwise), for an adapter on top that answers for the token itself.
  ITokenProvider<SemanticValueType, Text::Span>& Inner() const { return provider_; }
  DirectProvider* Direct() const { return direct_; }

  // Stretches the current doc block's extent over a token that starts where the
  // extent ends; a token further away leaves it as it is.
  void UpdateDocCommentExtent(Text::Span span) {
    // The end kept spares asking the block for every token that passes.
    if (docExtentEnd_ == span.Start && currentDocBlock_) StretchDocComment(span);
  }
  // GetNextToken over the usual inner provider (Direct() is not null), for
  // an adapter on top that reads every token: inlined into its caller, which
  // spares a call and the registers it saves for each token.
  QUILLON_FORCE_INLINE Tokens NextDirectToken() { return NextToken(*direct_); }

 private:
  // Inlined into GetNextToken, which the parser calls for every token. The
  // provider's type is complete where it is used.
  template <class TProvider>
  QUILLON_FORCE_INLINE inline Tokens NextToken(TProvider& provider);
  // The tokens from `t` on that the grammar does not see as they are, up to
  // the kind it reads next; previousKind and previousPosition stand for what
  // came right before `t` in this call.
  template <class TProvider>
  [[gnu::noinline]] Tokens PassOver(TProvider& provider, Tokens t, Tokens previousKind, Text::Span previousPosition);
  // NextToken's way for a token read with the white space before it that is
  // not simply taken: one passed over or read as another, white space that a
  // doc block's extent may reach, a token inside an attribute. Out of line,
  // so that the usual way keeps few registers.
  template <class TProvider>
  [[gnu::noinline]] Tokens AfterWhite(TProvider& provider, Tokens t, Text::Span white, Text::Span position);
  // What every token of an attribute does, once position_ is the token's.
  Tokens InAttribute(Tokens t) {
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
      Rewatch();
    }
    return t;
  }
  void StretchDocComment(Text::Span span);
  // Sets watchedUpTo_ from what it stands for; called whenever that changes.
  void Rewatch() {
    if (attributeDepth_ > 0) {
      watchedUpTo_ = INT32_MAX;
    } else {
      watchedUpTo_ = currentDocBlock_ ? docExtentEnd_ : -1;
    }
  }

  // Told only on the way of PassOver, which the usual tokens never take.
  template <class TProvider>
  void TellPassed(TProvider& provider, Tokens t, Text::Span position, const std::shared_ptr<IDocBlock>& docBlock) {
    if (passed_) [[unlikely]] passed_->Passed(t, position, provider.TokenTextSpan(), docBlock);
  }

  ITokenProvider<SemanticValueType, Text::Span>& provider_;
  DirectProvider* direct_;
  IPassedTokens* passed_ = nullptr;
  DocCommentContainer docComments_;
  std::shared_ptr<IDocBlock> currentDocBlock_;
  // Where the current doc block's extent ends: only this lexer stretches it.
  int32_t docExtentEnd_ = 0;
  Text::Span position_;
  int32_t attributeDepth_ = 0;
  // White space (or an empty one, before a token) that starts after this
  // needs none of the checks above: the end of the current doc block's
  // extent, which no later text can touch (-1 without a doc block), and
  // beyond every start inside an attribute. Spares two of the three tests
  // for nearly every token.
  int32_t watchedUpTo_ = -1;
};

namespace Detail {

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

}  // namespace Detail

template <class TProvider>
inline Tokens CompliantLexer::NextToken(TProvider& provider) {
  using Detail::PassesOver;
  // Most tokens come straight, with or without white space before them; the
  // rest of the tokens the grammar does not see as they are go the long way.
  if constexpr (requires(Text::Span& white, Text::Span& at) { provider.GetNextTokenAfterWhite(white, at); }) {
    // White space comes with the token after it, which spares a round
    // through the layers for a third of the tokens; the position comes
    // with it too. The white space's start is where the token starts when
    // there is none.
    Text::Span white;
    Text::Span position;
    const Tokens t = provider.GetNextTokenAfterWhite(white, position);
    if (!PassesOver(t) && white.Start > watchedUpTo_) [[likely]] {
      position_ = position;
      return t;
    }
    return AfterWhite(provider, t, white, position);
  } else {
    Tokens t = provider.GetNextToken();
    if (PassesOver(t)) [[unlikely]] t = PassOver(provider, t, Tokens::END, Text::Span());
    position_ = provider.TokenPosition();
    return InAttribute(t);
  }
}

}  // namespace Quillon::PHP::Syntax
