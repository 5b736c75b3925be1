#pragma once
// The token cache of one document text: tokens lexed one line at a time on
// demand, each line restarted from the lexer state stored at the end of the
// line before it, so that an edit only costs the lines from the first changed
// one on. The owner calls Invalidate on every change of the text.
//
// One lock guards the buffer: the loop's completion and a pool task's inline
// completion may read one buffer at once. A walk over many tokens takes it
// once through a Reader instead of once per token; everything handed out is a
// copy, so a later Invalidate never cuts what a caller holds.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/Lexer.h"
#include "text/CompressedString.h"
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

struct TokensCacheChangeEventArgs {
  int32_t TokenCount = 0;
};

class TokensBuffer final : public Syntax::ISourceTokenProvider {
 public:
  static constexpr int32_t Any = std::numeric_limits<int32_t>::max();
  using Snap = ::Quillon::Text::Snapshot::ITextSnap;
  using ChangedHandler = std::function<void(const TokensBuffer&, const TokensCacheChangeEventArgs&)>;

  struct EOLState {
    int32_t TokenCount = 0;
    Syntax::Lexer::CompressedState State;
  };

  // The buffer held under its lock for one walk: every read goes through it
  // without locking again. Change events wait until the reader is gone.
  class Reader {
   public:
    explicit Reader(TokensBuffer& buffer) : buffer_(buffer), lock_(buffer.lock_), before_(buffer.changes_) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    TokensBuffer& Buffer() const { return buffer_; }
    void Tokenize(int32_t position, int32_t tokenIndex) { buffer_.TokenizeLocked(position, tokenIndex); }
    int32_t FindTokenIndex(int32_t position) const { return buffer_.FindTokenIndexLocked(position); }
    int32_t FindNonWhiteTokenAt(int32_t position) { return buffer_.FindNonWhiteTokenAtLocked(position); }
    // Lexes until the index exists; the sentinel outside the tokens.
    TokenInfo operator[](int32_t index) { return buffer_.AtLocked(index); }
    int32_t Count() const { return buffer_.count_; }
    const std::shared_ptr<const Snap>& Snapshot() const { return buffer_.snapshot_; }
    // The whole text of the snapshot (read once per reader).
    std::u16string_view Text();
    // The text of a span, clipped to the text; empty for an invalid span.
    std::u16string_view TextOf(Text::Span span);
    std::u16string_view TokenText(int32_t index) { return TextOf(buffer_.AtLocked(index).Span); }

   private:
    TokensBuffer& buffer_;
    std::unique_lock<std::mutex> lock_;
    uint64_t before_;
    bool haveText_ = false;
    ::Quillon::Text::Compression::SharedChars chars_;
  };

  // A missing source is an argument-null error naming "source".
  TokensBuffer(std::shared_ptr<const Snap> source, Syntax::LanguageFeatures features);

  // Makes sure the tokens covering `position`, or the token of `tokenIndex`,
  // exist; Any for the one not asked for.
  void Tokenize(int32_t position, int32_t tokenIndex);
  // The valid token holding the position; it does not lex.
  int32_t FindTokenIndex(int32_t position) const;
  // Lexes up to the position and finds its token, one back when the position
  // is the very start of white space, a comment or an operator.
  int32_t FindNonWhiteTokenAt(int32_t position);
  // The token of that index, lexing until it exists; outside the tokens of the
  // text a sentinel of kind 0 with an invalid span.
  TokenInfo operator[](int32_t index);
  // A copy of the valid tokens that overlap the span, after lexing up to its end.
  std::vector<TokenInfo> GetTokens(Text::Span span);
  // A copy of every token of the text (the whole text is lexed).
  std::vector<TokenInfo> AllTokens();
  // The text changed from `position` on; `newSnapshot` is the new text. A
  // missing snapshot is an argument-null error naming "new_snapshot".
  void Invalidate(int32_t position, std::shared_ptr<const Snap> newSnapshot);

  std::shared_ptr<const Syntax::ISourceToken> GetTokenAt(Text::Span span, Syntax::Tokens kind,
                                                         std::shared_ptr<const Syntax::ISourceToken> defaultToken) override;
  std::u16string GetTokenText(const Syntax::ISourceToken* token, std::u16string_view defaultText) override;

  // Raised after every change of the valid range, outside the buffer's lock;
  // the answer of Add is the handle Remove takes.
  int32_t AddTokensCacheChanged(ChangedHandler handler);
  void RemoveTokensCacheChanged(int32_t handle);

  int32_t Count() const;
  int32_t NextLine() const;
  Syntax::LanguageFeatures Features() const { return features_; }
  std::shared_ptr<const Snap> Snapshot() const;
  // What the buffer holds: its arrays, for the memory accounting of documents.
  size_t ByteSize() const;

  static Syntax::TokenCategory GetTokenCategory2(Syntax::Tokens token, Syntax::Tokens previous,
                                                 const Syntax::Lexer& lexer);

 private:
  int32_t FindTokenIndexLocked(int32_t position) const;
  int32_t FindNonWhiteTokenAtLocked(int32_t position);
  void TokenizeLocked(int32_t position, int32_t tokenIndex);
  TokenInfo AtLocked(int32_t index);
  std::vector<TokenInfo> GetTokensLocked(Text::Span span);
  void FireTokensCacheChanged();
  template <class T>
  static void ResizeAndSet(std::vector<T>& array, int32_t index, T value);

  mutable std::mutex lock_;
  std::shared_ptr<const Snap> snapshot_;
  std::vector<TokenInfo> tokens_;
  std::vector<EOLState> lineStates_;
  Syntax::LanguageFeatures features_;
  int32_t count_ = 0;
  int32_t nextLine_ = 0;
  // Bumped by every change of the valid range, so a reader can tell one happened.
  uint64_t changes_ = 0;

  // Guards the handlers only; never taken together with lock_.
  mutable std::mutex handlersLock_;
  std::vector<std::pair<int32_t, ChangedHandler>> handlers_;
  int32_t nextHandle_ = 1;
};

struct TokenInfoExtensions {
  // One recorded token per entry, in order: what the formatter reads.
  static std::vector<Syntax::SourceToken> AsSourceTokens(std::span<const TokenInfo> tokens);
};

}  // namespace Quillon::PHP::CodeSense::Parser
