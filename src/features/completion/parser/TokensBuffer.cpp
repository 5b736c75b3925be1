#include "features/completion/parser/TokensBuffer.h"

#include <string>

#include "platform/Exceptions.h"
#include "platform/StringComparison.h"
#include "parser/ReinterpretingLexer.h"

namespace Quillon::PHP::CodeSense::Parser {

using Syntax::Tokens;
using Syntax::TokenCategory;

namespace {

class CategoryTokenizer final : public Syntax::ReinterpretingLexer<Syntax::Lexer, TokenCategory> {
 public:
  CategoryTokenizer(Syntax::Lexer& lexer, Syntax::LanguageFeatures features)
      : ReinterpretingLexer(lexer, nullptr, features), lexer_(lexer) {}

 protected:
  TokenCategory ResolveTokenData(Tokens kind) override {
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

TokensBuffer::TokensBuffer(std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> source, Syntax::LanguageFeatures features)
    : snapshot_(std::move(source)), features_(features) {
  if (!snapshot_) throw Platform::ArgumentNullException("source");
}

TokenCategory TokensBuffer::GetTokenCategory2(Tokens token, Tokens previous, const Syntax::Lexer& lexer) {
  TokenCategory category = Syntax::TokensExtension::GetTokenCategory(token, lexer);
  auto text = lexer.TokenTextSpan();
  switch (category) {
    case TokenCategory::Comment:
      return !text.empty() && (text.starts_with(u"#") || text.starts_with(u"//")) ? TokenCategory::LineComment
                                                                                 : TokenCategory::Comment;
    case TokenCategory::Identifier:
      if (token == Tokens::T_STRING && (Platform::OrdinalIgnoreCase::Equals(text, u"true") ||
                                        Platform::OrdinalIgnoreCase::Equals(text, u"false") ||
                                        Platform::OrdinalIgnoreCase::Equals(text, u"null")))
        return TokenCategory::Keyword;
      return category;
    case TokenCategory::String:
      return token == Tokens::T_STRING && previous == Tokens::T_OBJECT_OPERATOR ? TokenCategory::StringCode : category;
    case TokenCategory::Variable:
      return text == u"$this" ? TokenCategory::Keyword : category;
    default:
      return category;
  }
}

template <class T>
void TokensBuffer::ResizeAndSet(std::vector<T>& array, int32_t index, T value) {
  if (static_cast<size_t>(index) >= array.size()) array.resize(std::max<size_t>(16, array.size() * 2));
  array[static_cast<size_t>(index)] = std::move(value);
}

void TokensBuffer::Tokenize(int32_t position, int32_t tokenIndex) {
  std::lock_guard<std::mutex> guard(lock_);
  TokenizeLocked(position, tokenIndex);
}

void TokensBuffer::TokenizeLocked(int32_t position, int32_t tokenIndex) {
  if (position < 0 || tokenIndex < count_) return;
  if (count_ > 0 && tokens_[static_cast<size_t>(count_) - 1].Span.End() > position) return;
  auto chars = snapshot_->Text();
  std::u16string_view text = chars.View();
  Syntax::Lexer lexer(std::u16string_view(), nullptr, nullptr, features_);
  const int32_t lines = snapshot_->Count();
  for (int32_t line = nextLine_; line <= lines; ++line) {
    int32_t lineStart = line == 0 ? 0 : snapshot_->EndOfLineBreak(line - 1);
    int32_t lineEnd = line < lines ? snapshot_->EndOfLineBreak(line) : static_cast<int32_t>(text.size());
    if (static_cast<int64_t>(position) < static_cast<int64_t>(lineStart) - 64) break;
    lexer.Reset(text.substr(static_cast<size_t>(lineStart), static_cast<size_t>(lineEnd - lineStart)));
    int32_t counter = 0;
    if (line > 0) {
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
    ResizeAndSet(lineStates_, line, EOLState{counter, Syntax::Lexer::CompressedState(lexer)});
    count_ = counter;
    nextLine_ = line + 1;
    if (tokenIndex < count_) break;
  }
  lexer.Dispose();
}

int32_t TokensBuffer::FindTokenIndex(int32_t position) const {
  std::lock_guard<std::mutex> guard(lock_);
  return FindTokenIndexLocked(position);
}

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
  std::lock_guard<std::mutex> guard(lock_);
  if (index >= 0) TokenizeLocked(Any, index);
  if (index < 0 || index >= count_)
    return TokenInfo{Tokens::END, Text::Span::Invalid(), index < 0 ? -1 : nextLine_, TokenCategory::Unknown};
  return tokens_[static_cast<size_t>(index)];
}

void TokensBuffer::Invalidate(int32_t position, std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> newSnapshot) {
  if (!newSnapshot) throw Platform::ArgumentNullException("new_snapshot");
  std::lock_guard<std::mutex> guard(lock_);
  snapshot_ = std::move(newSnapshot);
  if (count_ == 0) {
    nextLine_ = 0;
    return;
  }
  if (tokens_[static_cast<size_t>(count_) - 1].Span.End() < position) return;
  int32_t length = snapshot_->TextLength();
  if (position > 0 && length > 0) {
    position = std::min(position, length);
    int32_t line = 0;
    snapshot_->TryGetLineAtPosition(position - 1, line);
    nextLine_ = std::min(nextLine_, line);
    count_ = nextLine_ == 0 ? 0 : std::min(count_, lineStates_[static_cast<size_t>(nextLine_) - 1].TokenCount);
  } else {
    count_ = 0;
    nextLine_ = 0;
  }
}

int32_t TokensBuffer::Count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

int32_t TokensBuffer::NextLine() const {
  std::lock_guard<std::mutex> guard(lock_);
  return nextLine_;
}

std::shared_ptr<const ::Quillon::Text::Snapshot::ITextSnap> TokensBuffer::Snapshot() const {
  std::lock_guard<std::mutex> guard(lock_);
  return snapshot_;
}

size_t TokensBuffer::ByteSize() const {
  std::lock_guard<std::mutex> guard(lock_);
  return tokens_.capacity() * sizeof(TokenInfo) + lineStates_.capacity() * sizeof(EOLState);
}

}  // namespace Quillon::PHP::CodeSense::Parser
