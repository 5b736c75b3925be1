/*
 * Turns type-expression text into tokens in two layers. The lower one looks at the character at
 * its position, decides the kind of token from it, and moves the position only once a whole token
 * is found. The upper one asks it for a token when its index passes the end of the buffer and
 * otherwise replays what is stored, so a parser can rewind by setting the index. Its buffer is
 * borrowed from a pool and goes back on release, after which reading on throws.
 */
#include "phpdoc/parser/TypeNameLexer.h"

#include <unicode/uchar.h>

#include <array>

#include "platform/Exceptions.h"
#include "text/ListObjectPool.h"
#include "text/TextUtils.h"

namespace Quillon::PHP::DocComments {

namespace {

using Text::Span;

// Eof can mark the empty cells because no character maps to it.
constexpr TypeNameToken kNoPunctuation = TypeNameToken::Eof;

// Holds the tokens that one ASCII character settles. Dots and slashes are left out because they
// need the characters after them, and `:` stands for the single colon only, since MoveNext tests
// for `::` first.
constexpr std::array<TypeNameToken, 128> MakePunctuation() {
  std::array<TypeNameToken, 128> table{};
  for (auto& t : table) t = kNoPunctuation;
  table['|'] = TypeNameToken::PIPE;
  table['&'] = TypeNameToken::AMP;
  table[','] = TypeNameToken::COMMA;
  table[':'] = TypeNameToken::COLON;
  table['?'] = TypeNameToken::QUESTION;
  table['('] = TypeNameToken::LPAREN;
  table[')'] = TypeNameToken::RPAREN;
  table['{'] = TypeNameToken::LBRACE;
  table['}'] = TypeNameToken::RBRACE;
  table['['] = TypeNameToken::LBRACKET;
  table[']'] = TypeNameToken::RBRACKET;
  table['<'] = TypeNameToken::LT;
  table['>'] = TypeNameToken::GT;
  table['='] = TypeNameToken::EQ;
  table['$'] = TypeNameToken::DOLLAR;
  table['*'] = TypeNameToken::ASTERISK;
  table['!'] = TypeNameToken::EXCLAMATION;
  return table;
}

constexpr std::array<TypeNameToken, 128> kPunctuation = MakePunctuation();

// Length of the line break at `at`: CR LF counts 2; CR, LF, NEL, LS and PS 1.
int32_t LineBreakLength(std::u16string_view text, size_t at) { return Text::TextUtils::LengthOfLineBreak(text.substr(at)); }

using TokenLists = Utilities::ListObjectPool<TypeNameTokenRef>;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// Union and Intersection share the values of PIPE and AMP, so they print under those names and
// cannot have cases of their own.
const char* ToString(TypeNameToken token) {
  switch (token) {
    case TypeNameToken::Eof: return "EOF";
    case TypeNameToken::PIPE: return "PIPE";
    case TypeNameToken::AMP: return "AMP";
    case TypeNameToken::COMMA: return "COMMA";
    case TypeNameToken::COLON: return "COLON";
    case TypeNameToken::QUESTION: return "QUESTION";
    case TypeNameToken::LPAREN: return "LPAREN";
    case TypeNameToken::RPAREN: return "RPAREN";
    case TypeNameToken::LBRACE: return "LBRACE";
    case TypeNameToken::RBRACE: return "RBRACE";
    case TypeNameToken::LBRACKET: return "LBRACKET";
    case TypeNameToken::RBRACKET: return "RBRACKET";
    case TypeNameToken::LT: return "LT";
    case TypeNameToken::GT: return "GT";
    case TypeNameToken::EQ: return "EQ";
    case TypeNameToken::DOLLAR: return "DOLLAR";
    case TypeNameToken::ELLIPSIS: return "ELLIPSIS";
    case TypeNameToken::ASTERISK: return "ASTERISK";
    case TypeNameToken::EXCLAMATION: return "EXCLAMATION";
    case TypeNameToken::Whitespace: return "Whitespace";
    case TypeNameToken::Comment: return "Comment";
    case TypeNameToken::DoubleColon: return "DoubleColon";
    case TypeNameToken::DocCommentNewLine: return "DocCommentNewLine";
    case TypeNameToken::Identifier: return "Identifier";
    case TypeNameToken::NumberLiteral: return "NumberLiteral";
    case TypeNameToken::StringLiteral: return "StringLiteral";
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return "?";
}

bool TypeNameLexer::IsNumberChar(char16_t c) {
  if (c < 0x80) return c >= u'0' && c <= u'9';
  // Works on single UTF-16 units, so a digit written as a surrogate pair does not count. Such
  // characters can continue a number but not start one, as MoveNext asks for 0 to 9 first.
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

std::u16string_view TypeNameLexer::GetTokenValue(Span span) const {
  // The sign tests come first because a negative value cast to size_t would turn huge. An empty
  // span right at the end of the text is accepted.
  if (span.Start < 0 || span.Length < 0 || static_cast<size_t>(span.Start) + static_cast<size_t>(span.Length) > text_.size())
    throw Platform::ArgumentOutOfRangeException("span");
  return text_.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
}

bool TypeNameLexer::MoveNext() {
  const size_t size = text_.size();
  const size_t start = static_cast<size_t>(position_);
  if (start >= size) {
    token_ = TypeNameToken::Eof;
    tokenSpan_ = Span::Unchecked(static_cast<int32_t>(size), 0);
    return false;
  }

  const char16_t c = text_[start];
  size_t end = start;
  TypeNameToken kind;

  // The bound keeps the character inside the table and must be tested before the lookup.
  if (c < 128 && kPunctuation[c] != kNoPunctuation) {
    if (c == u':' && start + 1 < size && text_[start + 1] == u':') {
      kind = TypeNameToken::DoubleColon;
      end = start + 2;
    } else {
      kind = kPunctuation[c];
      end = start + 1;
    }
  } else if (IsBlank(c)) {
    kind = TypeNameToken::Whitespace;
    end = start + 1;
    while (end < size && IsBlank(text_[end])) ++end;
  } else if (IsIdentifierFirstChar(c)) {
    // Hyphens and backslashes belong to the name, so `class-string` and `\A\B` are one token each.
    kind = TypeNameToken::Identifier;
    end = start + 1;
    while (end < size && IsIdentifierChar(text_[end])) ++end;
  } else if (int32_t br = LineBreakLength(text_, start); br > 0) {
    // The break, the indentation and the ` * ` prefix of the next doc-comment line.
    kind = TypeNameToken::DocCommentNewLine;
    // For CR LF, three blanks, `*` and a blank, the token is 2 + 3 + 1 + 1 = 7 long.
    end = start + static_cast<size_t>(br);
    while (end < size && IsBlank(text_[end])) ++end;
    // Takes one asterisk only; a second one becomes a token of its own.
    if (end < size && text_[end] == u'*') {
      ++end;
      while (end < size && IsBlank(text_[end])) ++end;
    }
  } else if (c >= u'0' && c <= u'9') {
    kind = TypeNameToken::NumberLiteral;
    end = start + 1;
    while (end < size && IsNumberChar(text_[end])) ++end;
    // The dot joins the number only when a number character follows: `1.5` is one token, while in
    // `1...` the dots are left to form an ellipsis.
    if (end + 1 < size && text_[end] == u'.' && IsNumberChar(text_[end + 1])) {
      end += 2;
      while (end < size && IsNumberChar(text_[end])) ++end;
    }
  } else {
    bool found = false;
    if (c == u'\'' || c == u'"') {
      for (size_t i = start + 1; i < size; ++i) {
        if (text_[i] == u'\\') {
          // Stepping over it keeps an escaped quote from closing the string. A backslash at the
          // very end carries the index past the text, and the string counts as unterminated.
          ++i;  // the escaped character, whatever it is
        } else if (text_[i] == c) {
          kind = TypeNameToken::StringLiteral;
          end = i + 1;
          found = true;
          break;
        }
      }
    } else if (c == u'.' && start + 2 < size && text_[start + 1] == u'.' && text_[start + 2] == u'.') {
      // Needs all three dots; one or two form no token.
      kind = TypeNameToken::ELLIPSIS;
      end = start + 3;
      found = true;
    } else if (c == u'/' && start + 1 < size && text_[start + 1] == u'/') {
      kind = TypeNameToken::Comment;
      // Stops before the line break, which then becomes a separate token.
      end = start + 2;
      while (end < size && LineBreakLength(text_, end) == 0) ++end;
      found = true;
    }
    // Leaves before anything is stored, so calling again fails at the same place.
    if (!found) return false;
  }

  // The only place where a found token is committed. Its end lies beyond its start on each path
  // leading here, so a loop over MoveNext makes progress.
  token_ = kind;
  tokenSpan_ = Span::Unchecked(static_cast<int32_t>(start), static_cast<int32_t>(end - start));
  position_ = static_cast<int32_t>(end);
  return true;
}

CompoundLexer::CompoundLexer(std::u16string_view text) : tokens_(TokenLists::Allocate()), lexer_(text) {}

CompoundLexer::~CompoundLexer() { Release(); }

// Also run by the destructor, possibly after an explicit call. Without the list Count() is 0, so
// Current() and At() give the default token.
void CompoundLexer::Release() {
  TokenLists::Free(std::move(tokens_));
  lexer_.Clear();
}

void CompoundLexer::SetState(int32_t value) {
  // State may rest at the token count after the lexer could not form a token.
  if (value < -1 || value > Count()) throw Platform::ArgumentOutOfRangeException("value");
  // Moving back drops no tokens: MoveNext walks through the stored ones again before it lexes
  // further.
  state_ = value;
}

bool CompoundLexer::MoveNext() {
  if (!tokens_) throw Platform::InvalidOperationException("Cannot access a disposed object. Object name: 'tokens'.");
  const int32_t count = Count();
  ++state_;
  if (state_ < count) return true;
  // The index already rested at the count after a failed read, so it is put back there and the
  // lexer is not asked again. With 3 tokens, a failed read leaves 3 and the next call goes to 4
  // and back to 3.
  if (state_ > count) {
    state_ = count;
    return false;
  }
  if (!lexer_.MoveNext()) return false;
  // The index equals the old count at this point, so the appended token is the one it refers to.
  tokens_->push_back({lexer_.Token(), lexer_.TokenSpan()});
  return true;
}

// Looking ahead may lex and store a token; only the index is restored, and the next MoveNext finds
// that token in the buffer.
TypeNameToken CompoundLexer::Lookup() {
  const int32_t saved = state_;
  TypeNameToken kind = MoveNext() ? Current().Token : TypeNameToken::Eof;
  state_ = saved;
  return kind;
}

bool CompoundLexer::TryConsume(TypeNameToken kind, TypeNameTokenRef& token) {
  const int32_t saved = state_;
  // MoveNext must succeed before the index is used, because after a failure it points past the
  // last token.
  if (MoveNext() && (*tokens_)[state_].Token == kind) {
    token = (*tokens_)[state_];
    return true;
  }
  // Needed after a failed read as well, since MoveNext may have advanced the index even then.
  state_ = saved;
  token = {};
  return false;
}

}  // namespace Quillon::PHP::DocComments
