/*
 * Lexes PHP source into one flat token array and answers lookups by position or index against it.
 * Public calls that may lex open a Reader, which holds lock_, and pass on to the Locked methods;
 * those expect the lock to be held already. count_ tells how much of tokens_ is valid and
 * nextLine_ where lexing resumes, and TokenizeLocked and Invalidate have to keep the two in step.
 * Change events go out after lock_ is released, because firing them calls Count(), which takes
 * that lock again.
 */
#include "features/completion/parser/TokensBuffer.h"

#include <algorithm>
#include <string>

#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "parser/ReinterpretingLexer.h"

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Tokens;
using Syntax::TokenCategory;

namespace {

// Attaches a category to the tokens of one line. TokenizeLocked builds a new one per line, so
// previous_ starts at END there and an arrow that ends one line is not the previous token of the
// next line's first one.
class CategoryTokenizer final : public Syntax::ReinterpretingLexer<Syntax::Lexer, TokenCategory> {
 public:
  CategoryTokenizer(Syntax::Lexer& lexer, Syntax::LanguageFeatures features)
      : ReinterpretingLexer(lexer, nullptr, features), lexer_(lexer) {}

 protected:
  TokenCategory ResolveTokenData(Tokens kind) override {
    // The category is worked out before previous_ is overwritten; in the other order the token
    // would be compared with itself.
    auto category = TokensBuffer::GetTokenCategory2(kind, previous_, lexer_);
    previous_ = kind;
    return category;
  }

 private:
  Syntax::Lexer& lexer_;
  Tokens previous_ = Tokens::END;
};

bool IsAsciiWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

TokensBuffer::TokensBuffer(std::shared_ptr<const Snap> source, Syntax::LanguageFeatures features)
    : snapshot_(std::move(source)), features_(features) {
  if (!snapshot_) throw Platform::ArgumentNullException("source");
}

// Refines the category the lexer's own table gives. The lexer must still stand on `token`, since
// its text is read from there.
TokenCategory TokensBuffer::GetTokenCategory2(Tokens token, Tokens previous, const Syntax::Lexer& lexer) {
  TokenCategory category = Syntax::TokensExtension::GetTokenCategory(token, lexer);
  auto text = lexer.TokenTextSpan();
  switch (category) {
    case TokenCategory::Comment:
      return !text.empty() && (text.starts_with(u"#") || text.starts_with(u"//")) ? TokenCategory::LineComment
                                                                                 : TokenCategory::Comment;
    case TokenCategory::Identifier:
      // These three constants arrive as plain T_STRING names, so only the text tells them apart.
      // Case is ignored, as in PHP: `NULL` and `null` both become Keyword.
      if (token == Tokens::T_STRING && (Platform::OrdinalIgnoreCase::Equals(text, u"true") ||
                                        Platform::OrdinalIgnoreCase::Equals(text, u"false") ||
                                        Platform::OrdinalIgnoreCase::Equals(text, u"null")))
        return TokenCategory::Keyword;
      return category;
    case TokenCategory::String:
      // In `$a->name` the T_STRING directly after the arrow becomes StringCode; other String
      // tokens keep their category.
      return token == Tokens::T_STRING && previous == Tokens::T_OBJECT_OPERATOR ? TokenCategory::StringCode : category;
    case TokenCategory::Variable:
      return text == u"$this" ? TokenCategory::Keyword : category;
    default:
      return category;
  }
}

template <class T>
void TokensBuffer::ResizeAndSet(std::vector<T>& array, int32_t index, T value) {
  // Grows to 16 entries, then by doubling: index 16 in an array of 16 makes it 32. One doubling is
  // enough only because callers fill indices in rising order without gaps. The slack means size()
  // says nothing about how many entries are valid.
  if (static_cast<size_t>(index) >= array.size()) array.resize(std::max<size_t>(16, array.size() * 2));
  array[static_cast<size_t>(index)] = std::move(value);
}

void TokensBuffer::Tokenize(int32_t position, int32_t tokenIndex) {
  Reader reader(*this);
  reader.Tokenize(position, tokenIndex);
}

void TokensBuffer::TokenizeLocked(int32_t position, int32_t tokenIndex) {
  // Stops early when the index exists or, in the next line, when the last valid token ends past
  // the position. Any is the largest int32_t, so the argument it is passed for never meets its
  // test and the other one decides.
  if (position < 0 || tokenIndex < count_) return;
  if (count_ > 0 && tokens_[static_cast<size_t>(count_) - 1].Span.End() > position) return;
  auto chars = snapshot_->Text();
  std::u16string_view text = chars.View();
  Syntax::Lexer lexer(std::u16string_view(), nullptr, nullptr, features_);
  const int32_t lines = snapshot_->Count();
  // Runs up to and including `lines`, because the text after the last line break is a line too,
  // ending at the end of the text.
  for (int32_t line = nextLine_; line <= lines; ++line) {
    int32_t lineStart = line == 0 ? 0 : snapshot_->EndOfLineBreak(line - 1);
    int32_t lineEnd = line < lines ? snapshot_->EndOfLineBreak(line) : static_cast<int32_t>(text.size());
    // Lexes a little ahead of the position: for position 100 a line starting at 164 is still
    // lexed, one starting at 165 is not.
    if (static_cast<int64_t>(position) < static_cast<int64_t>(lineStart) - 64) break;
    lexer.Reset(text.substr(static_cast<size_t>(lineStart), static_cast<size_t>(lineEnd - lineStart)));
    int32_t counter = 0;
    if (line > 0) {
      // Resumes in the state the previous line ended in, so a comment or string spanning lines
      // goes on correctly. The count continues from there as well, and new tokens overwrite stale
      // entries left by an invalidation.
      const auto& previous = lineStates_[static_cast<size_t>(line) - 1];
      lexer.RestoreCompressedState(previous.State);
      counter = previous.TokenCount;
    } else {
      lexer.RestoreCompressedState(Syntax::Lexer::CompressedState());
    }
    CategoryTokenizer tokenizer(lexer, features_);
    for (Tokens kind; (kind = tokenizer.GetNextToken()) != Tokens::END;) {
      Text::Span span = tokenizer.TokenPosition();
      Text::Span absolute(lineStart + span.Start, span.Length);
      // The open tag token can include the white space after it. It is split so that the tag ends
      // at its last visible character: `<?php` plus a line feed, length 6, becomes a tag of 5 and
      // a T_WHITESPACE of 1.
      if (kind == Tokens::T_OPEN_TAG) {
        int32_t trimmed = span.Length;
        while (trimmed > 0 && IsAsciiWhite(text[static_cast<size_t>(absolute.Start + trimmed - 1)])) --trimmed;
        ResizeAndSet(tokens_, counter++, TokenInfo{kind, Text::Span(absolute.Start, trimmed), line, TokenCategory::ScriptTags});
        if (trimmed < span.Length)
          ResizeAndSet(tokens_, counter++,
                       TokenInfo{Tokens::T_WHITESPACE, Text::Span(absolute.Start + trimmed, span.Length - trimmed), line,
                                 TokenCategory::WhiteSpace});
        continue;
      }
      ResizeAndSet(tokens_, counter++, TokenInfo{kind, absolute, line, tokenizer.Current().Data});
    }
    // The count stored is the running total, not the line's own: lines of 4, 5 and 6 tokens store
    // 4, 9 and 15. Invalidate relies on this to cut the array at a line start.
    ResizeAndSet(lineStates_, line, EOLState{counter, Syntax::Lexer::CompressedState(lexer)});
    count_ = counter;
    nextLine_ = line + 1;
    ++changes_;
    // Tested after a finished line, so a line is never left half lexed and nextLine_ stays a valid
    // restart point.
    if (tokenIndex < count_) break;
  }
  lexer.Dispose();
}

int32_t TokensBuffer::FindTokenIndex(int32_t position) const {
  std::lock_guard<std::mutex> guard(lock_);
  return FindTokenIndexLocked(position);
}

// Binary search over the valid tokens. A position in a gap gives the token after it and one past
// the end gives the last token; an empty buffer gives 0, which is then no valid index, so callers
// check count_.
int32_t TokensBuffer::FindTokenIndexLocked(int32_t position) const {
  if (position == 0 || count_ == 0) return 0;
  int32_t lo = 0, hi = count_ - 1;
  while (lo <= hi) {
    int32_t mid = (lo + hi) / 2;
    const auto& span = tokens_[static_cast<size_t>(mid)].Span;
    if (position < span.Start) hi = mid - 1;
    else if (position < span.End()) return mid;
    else lo = mid + 1;
  }
  return lo >= count_ ? count_ - 1 : lo;
}

TokenInfo TokensBuffer::operator[](int32_t index) {
  Reader reader(*this);
  return reader[index];
}

TokenInfo TokensBuffer::AtLocked(int32_t index) {
  if (index >= count_ && index >= 0) TokenizeLocked(Any, index);
  // The sentinel's line tells the two sides apart: -1 before the first token, nextLine_ after the
  // last.
  if (index < 0 || index >= count_)
    return TokenInfo{Tokens::END, Text::Span::Invalid(), index < 0 ? -1 : nextLine_, TokenCategory::Unknown};
  return tokens_[static_cast<size_t>(index)];
}

void TokensBuffer::Invalidate(int32_t position, std::shared_ptr<const Snap> newSnapshot) {
  if (!newSnapshot) throw Platform::ArgumentNullException("new_snapshot");
  {
    std::lock_guard<std::mutex> guard(lock_);
    snapshot_ = std::move(newSnapshot);
    if (count_ == 0) {
      nextLine_ = 0;
      return;
    }
    // A change beyond the last valid token costs nothing. The comparison is strict because text
    // added right at that token's end may extend it.
    if (tokens_[static_cast<size_t>(count_) - 1].Span.End() < position) return;
    int32_t length = snapshot_->TextLength();
    if (position > 0 && length > 0) {
      position = std::min(position, length);
      int32_t line = 0;
      // Looks at the character before the change, so an edit at the very start of a line also
      // relexes the line before it.
      snapshot_->TryGetLineAtPosition(position - 1, line);
      nextLine_ = std::min(nextLine_, line);
      // Lexing restarts at the start of the dirty line, so every token from
      // there on is dropped, the one holding the changed character included.
      count_ = nextLine_ == 0 ? 0 : std::min(count_, lineStates_[static_cast<size_t>(nextLine_) - 1].TokenCount);
    } else {
      count_ = 0;
      nextLine_ = 0;
    }
    ++changes_;
  }
  FireTokensCacheChanged();
}

int32_t TokensBuffer::FindNonWhiteTokenAt(int32_t position) {
  Reader reader(*this);
  return reader.FindNonWhiteTokenAt(position);
}

int32_t TokensBuffer::FindNonWhiteTokenAtLocked(int32_t position) {
  TokenizeLocked(position, Any);
  int32_t i = FindTokenIndexLocked(position);
  // With tokens at [0,3) and white space at [3,4), position 3 gives index 0, the token that ends
  // there. Index 0 itself has nothing before it to step back to.
  if (i > 0 && i < count_) {
    const auto& token = tokens_[static_cast<size_t>(i)];
    if (token.Span.Start == position &&
        (token.Category == TokenCategory::Comment || token.Category == TokenCategory::WhiteSpace ||
         token.Category == TokenCategory::Operator))
      return i - 1;
  }
  return i;
}

std::vector<TokenInfo> TokensBuffer::GetTokens(Text::Span span) {
  Reader reader(*this);
  return GetTokensLocked(span);
}

std::vector<TokenInfo> TokensBuffer::GetTokensLocked(Text::Span span) {
  std::vector<TokenInfo> slice;
  if (!span.IsValid()) return slice;
  TokenizeLocked(span.End(), Any);
  // Only the first count_ entries are valid: stale ones past it are never handed out.
  if (count_ <= 0) return slice;
  int32_t first = FindTokenIndexLocked(span.Start);
  // FindTokenIndexLocked clamps to the last token, so a span starting past it has to be turned
  // away here.
  if (span.Start >= tokens_[static_cast<size_t>(first)].Span.End()) return slice;
  for (int32_t i = first; i < count_ && tokens_[static_cast<size_t>(i)].Span.Start < span.End(); ++i)
    slice.push_back(tokens_[static_cast<size_t>(i)]);
  // An empty span at a token's start still names that token.
  if (slice.empty() && span.Length == 0) slice.push_back(tokens_[static_cast<size_t>(first)]);
  return slice;
}

std::vector<TokenInfo> TokensBuffer::AllTokens() {
  Reader reader(*this);
  TokenizeLocked(snapshot_->TextLength(), Any);
  // Cut at count_, not at the end of the vector, which holds spare and stale entries.
  return std::vector<TokenInfo>(tokens_.begin(), tokens_.begin() + count_);
}

std::shared_ptr<const Syntax::ISourceToken> TokensBuffer::GetTokenAt(
    Text::Span span, Tokens kind, std::shared_ptr<const Syntax::ISourceToken> defaultToken) {
  for (const auto& token : GetTokens(span))
    if (token.Token == kind)
      return std::make_shared<Syntax::SourceToken>(token.Token, token.Span, token.Line, static_cast<int32_t>(token.Category));
  return defaultToken;
}

std::u16string TokensBuffer::GetTokenText(const Syntax::ISourceToken* token, std::u16string_view defaultText) {
  if (!token) return std::u16string(defaultText);
  auto span = token->Span();
  auto snapshot = Snapshot();
  // The token may stem from an earlier, longer text, so its span is checked against the current
  // snapshot. The sum is made in 64 bits so that it cannot overflow.
  if (span.Length < 0 || span.Start < 0 || static_cast<int64_t>(span.Start) + span.Length > snapshot->TextLength())
    return std::u16string(defaultText);
  return snapshot->GetText(span);
}

int32_t TokensBuffer::AddTokensCacheChanged(ChangedHandler handler) {
  std::lock_guard<std::mutex> guard(handlersLock_);
  handlers_.emplace_back(nextHandle_, std::move(handler));
  return nextHandle_++;
}

void TokensBuffer::RemoveTokensCacheChanged(int32_t handle) {
  std::lock_guard<std::mutex> guard(handlersLock_);
  std::erase_if(handlers_, [handle](const auto& entry) { return entry.first == handle; });
}

void TokensBuffer::FireTokensCacheChanged() {
  // Works on a copy so that a handler may add or remove handlers during the call; handlersLock_ is
  // not recursive and would deadlock if still held.
  std::vector<ChangedHandler> handlers;
  {
    std::lock_guard<std::mutex> guard(handlersLock_);
    if (handlers_.empty()) return;
    for (const auto& entry : handlers_) handlers.push_back(entry.second);
  }
  TokensCacheChangeEventArgs args{Count()};
  for (const auto& handler : handlers) handler(*this, args);
}

TokensBuffer::Reader::~Reader() {
  // changes_ is guarded by the lock, so it is compared before unlocking; handlers run only
  // afterwards and may use the buffer again.
  bool changed = buffer_.changes_ != before_;
  lock_.unlock();
  if (changed) buffer_.FireTokensCacheChanged();
}

std::u16string_view TokensBuffer::Reader::Text() {
  if (!haveText_) {
    // chars_ keeps the characters behind the returned views, so a view should not outlive its
    // reader.
    chars_ = buffer_.snapshot_->Text();
    haveText_ = true;
  }
  return chars_.View();
}

std::u16string_view TokensBuffer::Reader::TextOf(Text::Span span) {
  if (!span.IsValid() || span.Start < 0) return {};
  auto text = Text();
  // substr throws when the start lies past the end but clips the length by itself: start 8, length
  // 5 in a text of 10 gives 2 characters.
  if (static_cast<size_t>(span.Start) >= text.size()) return {};
  return text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
}

std::vector<Syntax::SourceToken> TokenInfoExtensions::AsSourceTokens(std::span<const TokenInfo> tokens) {
  std::vector<Syntax::SourceToken> result;
  result.reserve(tokens.size());
  for (const auto& token : tokens)
    result.emplace_back(token.Token, token.Span, token.Line, static_cast<int32_t>(token.Category));
  return result;
}

int32_t TokensBuffer::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

int32_t TokensBuffer::NextLine() const {
  std::lock_guard<std::mutex> guard(lock_);
  return nextLine_;
}

std::shared_ptr<const TokensBuffer::Snap> TokensBuffer::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  return snapshot_;
}

size_t TokensBuffer::ByteSize() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Counts capacity rather than valid tokens, since memory stays allocated after an invalidation.
  return tokens_.capacity() * sizeof(TokenInfo) + lineStates_.capacity() * sizeof(EOLState);
}

}  // namespace Quillon::PHP::CodeSense::Parser
