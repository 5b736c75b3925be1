#pragma once
// The token cache of one document text: tokens lexed one line at a time on
// demand, each line restarted from the lexer state stored at the end of the
// line before it, so that an edit only costs the lines from the first changed
// one on. The owner calls Invalidate on every change of the text.
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "parser/Lexer.h"
#include "text/Span.h"
#include "text/TextSnap.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Parser {

struct TokenInfo {
  Syntax::Tokens Token = Syntax::Tokens::END;
  Text::Span Span = Text::Span::Invalid();
  int32_t Line = -1;
  Syntax::TokenCategory Category = Syntax::TokenCategory::Unknown;
};

class TokensBuffer {
 public:
  static constexpr int32_t Any = std::numeric_limits<int32_t>::max();

  struct EOLState {
    int32_t TokenCount = 0;
    Syntax::Lexer::CompressedState State;
  };

  // A missing source is an argument-null error naming "source".
  TokensBuffer(std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> source, Syntax::LanguageFeatures features);

  // Makes sure the tokens covering `position`, or the token of `tokenIndex`,
  // exist; Any for the one not asked for.
  void Tokenize(int32_t position, int32_t tokenIndex);
  // The valid token holding the position; it does not lex.
  int32_t FindTokenIndex(int32_t position) const;
  // The token of that index, lexing until it exists; outside the tokens of the
  // text a sentinel of kind 0 with an invalid span.
  TokenInfo operator[](int32_t index);
  // The text changed from `position` on; `newSnapshot` is the new text. A
  // missing snapshot is an argument-null error naming "new_snapshot".
  void Invalidate(int32_t position, std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> newSnapshot);

  int32_t Count() const;
  int32_t NextLine() const;
  Syntax::LanguageFeatures Features() const { return features_; }
  std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> Snapshot() const;
  // What the buffer holds: its arrays, for the memory accounting of documents.
  size_t ByteSize() const;

  static Syntax::TokenCategory GetTokenCategory2(Syntax::Tokens token, Syntax::Tokens previous,
                                                 const Syntax::Lexer& lexer);

 private:
  int32_t FindTokenIndexLocked(int32_t position) const;
  void TokenizeLocked(int32_t position, int32_t tokenIndex);
  template <class T>
  static void ResizeAndSet(std::vector<T>& array, int32_t index, T value);

  mutable std::mutex lock_;
  std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> snapshot_;
  std::vector<TokenInfo> tokens_;
  std::vector<EOLState> lineStates_;
  Syntax::LanguageFeatures features_;
  int32_t count_ = 0;
  int32_t nextLine_ = 0;
};

}  // namespace Quillon::PHP::CodeSense::Parser
