#pragma once
// Reading a doc comment ("/**" ... "*/") token by token. The tokenizer owns no
// position: every read starts at the end of the token that the caller's state
// describes and, when it succeeds, overwrites the state with the new token. A
// caller backtracks by keeping a copy of the state. Tokens are spans into the
// comment text; nothing is allocated.
#include <cstdint>
#include <string_view>

#include "platform/Ascii.h"
#include "text/Span.h"

namespace Quillon::PHP::DocComments {

enum class DocTokenKind : uint8_t {
  Text = 0,        // a run of other characters (also finer reads and skipped blanks)
  Tag = 1,         // "@" and a tag name
  Variable = 2,    // "$" and a variable name
  LineBreak = 3,   // one line break
  DocOpen = 4,     // "/**" at offset 0
  DocClose = 5,    // "*/" at the very end
  LinePrefix = 6,  // blanks, one "*" and blanks at the start of a line
};

struct DocTokenizerState {
  DocTokenKind Kind = DocTokenKind::Text;
  Text::Span Span;  // into the comment text, not shifted to file offsets
  bool AtLineStart = true;
  bool AtEnd = false;

  static constexpr DocTokenizerState Initial() { return DocTokenizerState{}; }
  // Where the next read starts.
  constexpr int32_t Position() const { return Span.Start + Span.Length; }
};

// Character tests shared by the doc-comment code.
struct DocChars {
  static constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
  // Unicode white space, line breaks included. The ASCII units of nearly
  // every comment are told inline.
  static bool IsWhiteSpace(char16_t c) {
    if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return IsNonAsciiWhiteSpace(c);
  }
  static bool IsNonAsciiWhiteSpace(char16_t c);
  static bool IsLetter(char16_t c);
  // Decimal digits, letter numbers and other numbers.
  static bool IsNumber(char16_t c);
  static bool IsDecimalDigit(char16_t c);
  // The length of the line break at the start of the text, 0 when there is none.
  static int32_t LineBreakLength(std::u16string_view text, int32_t at);
};

class DocTokenizer {
 public:
  DocTokenizer() = default;
  explicit DocTokenizer(std::u16string_view text);
  std::u16string_view Text() const { return text_; }
  // Start of the blanks before a closing "*/" at the very end, -1 without one:
  // what a DocTokenScanner over the same text is made with.
  int32_t CloseStart() const { return closeStart_; }

  // "a"-"z", "A"-"Z", "_" and "-"; no digits.
  static constexpr bool IsTagNameChar(char16_t c) { return IsVarNameChar(c) || c == u'-'; }
  // Letters and the underscore; digits are not part of a doc variable name.
  static constexpr bool IsVarNameChar(char16_t c) { return Platform::IsAsciiLetter(c) || c == u'_'; }

  // Recognisers at a position; on failure the span is invalid (0, -1).
  bool TryConsumeDocPrefix(int32_t position, Text::Span& span) const;
  bool TryConsumeTag(int32_t position, Text::Span& span) const;
  bool TryConsumeVariable(int32_t position, Text::Span& span) const;
  bool TryConsumeDocClose(int32_t position, Text::Span& span) const;

  // Reads. Each returns whether it read something; a failed read leaves the
  // state as it was (TryRead at the end sets AtEnd).
  bool TryRead(DocTokenizerState& state) const;
  bool TryReadWhitespace(DocTokenizerState& state) const;
  bool TryConsume(DocTokenizerState& state, char16_t c) const {
    const int32_t p = state.Position();
    if (p < Length() && text_[p] == c) {
      state = Token(DocTokenKind::Text, p, 1);
      return true;
    }
    return false;
  }
  bool TryConsumeEnclosed(DocTokenizerState& state, char16_t open, char16_t close) const;
  // The longest run the predicate accepts (given the character and its offset in the run).
  template <class Predicate>
  bool Consume(DocTokenizerState& state, Predicate&& predicate) const {
    int32_t p = state.Position();
    Text::Span prefix;
    if (state.AtLineStart && TryConsumeDocPrefix(p, prefix)) return false;
    int32_t i = p;
    while (i < Length() && !IsDocCloseAt(i) && predicate(text_[i], i - p)) ++i;
    if (i == p) return false;
    state = Token(DocTokenKind::Text, p, i - p);
    return true;
  }
  bool TryReadWord(DocTokenizerState& state) const;
  // One type expression after blanks; the token is handed out as well.
  bool TryReadTypeNames(DocTokenizerState& state, DocTokenizerState& token) const;

  // A bracketed part with nesting over bare characters; the position moves past
  // the close character on success.
  static bool TryConsumeEnclosed(std::u16string_view chars, int32_t& position, char16_t open, char16_t close);

  // A token of the kind over the span; neither at a line start nor at the end.
  static DocTokenizerState Token(DocTokenKind kind, int32_t start, int32_t length) {
    DocTokenizerState s;
    s.Kind = kind;
    s.Span = Text::Span::Unchecked(start, length);
    s.AtLineStart = false;
    s.AtEnd = false;
    return s;
  }

 private:
  int32_t SkipBlanks(int32_t p) const;
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  // Whether "*/" that ends the text follows the position after blanks only.
  bool IsDocCloseAt(int32_t p) const { return closeStart_ >= 0 && p >= closeStart_ && p <= Length() - 2; }

  std::u16string_view text_;
  // Start of the blanks before a closing "*/" at the very end (so a close can be
  // recognised anywhere in that stretch in constant time); -1 without a close.
  int32_t closeStart_ = -1;
};

}  // namespace Quillon::PHP::DocComments
