#pragma once
// Tokens of PHPDoc type expressions (`int|string`, `array{a?: T}`, `callable(A=): R`,
// `($x is int ? A : B)`, `Foo::BAR_*`).
//
// TypeNameLexer cuts a view of the text into small tokens, one per MoveNext, without
// allocating. CompoundLexer buffers every token read so far so that the type parser can
// backtrack by saving and restoring an index instead of lexing again. Whitespace, doc
// comment line breaks and `//` comments are real tokens: the grammar decides where they
// may stand.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "text/Span.h"

namespace Quillon::PHP::DocComments {

enum class TypeNameToken : int32_t {
  Eof = 0,  // end of input (not `EOF`, which is a C macro)
  PIPE = 1,
  Union = PIPE,
  AMP = 2,
  Intersection = AMP,
  COMMA = 3,
  COLON = 4,
  QUESTION = 5,
  LPAREN = 6,
  RPAREN = 7,
  LBRACE = 8,
  RBRACE = 9,
  LBRACKET = 10,
  RBRACKET = 11,
  LT = 12,
  GT = 13,
  EQ = 14,
  DOLLAR = 15,
  ELLIPSIS = 16,
  ASTERISK = 17,
  EXCLAMATION = 18,
  Whitespace = 19,
  Comment = 20,
  DoubleColon = 21,
  DocCommentNewLine = 22,
  Identifier = 23,
  NumberLiteral = 24,
  StringLiteral = 25,
};

const char* ToString(TypeNameToken token);

// Lives on the caller's stack and views text it does not own.
class TypeNameLexer {
 public:
  TypeNameLexer() = default;
  explicit TypeNameLexer(std::u16string_view text) : text_(text) {}

  // Reads the next token into Token()/TokenSpan(). False at the end of the input (Token()
  // is then Eof with an empty span at the end) and where no token can be formed (a
  // character that starts none, an unterminated string); in the latter case Token(),
  // TokenSpan() and the position keep their previous values.
  bool MoveNext();

  TypeNameToken Token() const { return token_; }
  Text::Span TokenSpan() const { return tokenSpan_; }
  int32_t Position() const { return position_; }
  std::u16string_view GetText() const { return text_; }

  // The slice of the text a span covers; a span outside the text is an argument error.
  std::u16string_view GetTokenValue(Text::Span span) const;

  // Drops the view of the text (end of a parse).
  void Clear() { text_ = {}; position_ = 0; }

  static bool IsIdentifierFirstChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c == u'\\' || c == u'@';
  }
  static bool IsIdentifierChar(char16_t c) {
    return IsIdentifierFirstChar(c) || (c >= u'0' && c <= u'9') || c == u'-';
  }
  // Decimal digit, letter number or other number (Unicode categories Nd, Nl, No).
  static bool IsNumberChar(char16_t c);

 private:
  std::u16string_view text_;
  int32_t position_ = 0;
  TypeNameToken token_ = TypeNameToken::Eof;
  Text::Span tokenSpan_;
};

struct TypeNameTokenRef {
  TypeNameToken Token = TypeNameToken::Eof;
  Text::Span Span;
  constexpr bool operator==(const TypeNameTokenRef&) const = default;
};

// The token buffer the type parser backtracks over, a list from the shared pool. One per parse; every token once read
// stays in the buffer, so restoring State costs an assignment and never lexes again.
class CompoundLexer {
 public:
  explicit CompoundLexer(std::u16string_view text);
  ~CompoundLexer();
  CompoundLexer(const CompoundLexer&) = delete;
  CompoundLexer& operator=(const CompoundLexer&) = delete;

  // Index of the last consumed token; -1 before the first.
  int32_t State() const { return state_; }
  void SetState(int32_t value);

  TypeNameTokenRef Current() const {
    if (state_ >= 0 && state_ < Count()) return (*tokens_)[state_];
    return {};
  }
  // A buffered token by index, or the default token outside the buffer.
  TypeNameTokenRef At(int32_t index) const {
    if (index >= 0 && index < Count()) return (*tokens_)[index];
    return {};
  }
  int32_t Count() const { return tokens_ ? static_cast<int32_t>(tokens_->size()) : 0; }

  bool MoveNext();
  // Kind of the next token without consuming it (Eof when there is none).
  TypeNameToken Lookup();
  // Consumes the next token only when it is of `kind`; otherwise State is unchanged and
  // `token` is the default.
  bool TryConsume(TypeNameToken kind, TypeNameTokenRef& token);
  bool TryConsume(TypeNameToken kind) {
    TypeNameTokenRef ignored;
    return TryConsume(kind, ignored);
  }

  std::u16string_view GetTokenValue(Text::Span span) const { return lexer_.GetTokenValue(span); }
  std::u16string_view GetTokenValue(const TypeNameTokenRef& token) const { return lexer_.GetTokenValue(token.Span); }

  // Gives the token list back to its pool and drops the text; MoveNext fails afterwards.
  void Release();

 private:
  std::unique_ptr<std::vector<TypeNameTokenRef>> tokens_;  // from the shared list pool; null once released
  int32_t state_ = -1;
  TypeNameLexer lexer_;
};

}  // namespace Quillon::PHP::DocComments
