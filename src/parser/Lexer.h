#pragma once
// The PHP lexer: a scanner generated from the rules in PhpLexer.re finds, in the
// current lexical state, the longest match (the first rule on equal length), and
// the rule's action decides the token, the state change and the token's value.
// Tokens may be built from several matches ("more"); the state that makes a
// line's tokens depend on earlier lines can be saved at a line end and restored.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parser/HereDocTokenValue.h"
#include "parser/ITokenProvider.h"
#include "parser/LexerKeywords.h"
#include "parser/LexicalStates.h"
#include "parser/PhpStringSyntax.h"
#include "parser/SemanticValueType.h"
#include "platform/ForceInline.h"
#include "syntax/DocBlock.h"
#include "syntax/SyntaxErrors.h"
#include "text/LanguageFeatures.h"
#include "text/Span.h"
#include "text/StringTable.h"
#include "text/Tokens.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quillon::PHP::Syntax {

// The doc-block factory a lexer uses when its creator gives none.
class DefaultDocBlockFactory final : public IDocBlockFactory {
 public:
  std::shared_ptr<IDocBlock> CreateDocBlock(Text::Span span, std::u16string_view text) override;
  static DefaultDocBlockFactory& Instance();
};

// Digit values of a number literal, underscores passed over; stops at the first
// character that is no digit of the radix.
struct DigitsEnumerator {
  std::u16string_view Chars;
  int32_t Index = 0;
  int32_t Radix = 10;
  int32_t Current = 0;
  bool MoveNext();
};

// Classes of code units for the lexer's scan of code; every unit from 0x80 on is a name's.
// The table covers every code unit, so that the scan loops look a unit up without
// asking first whether it is ASCII.
struct CodeChars {
  static constexpr uint8_t White = 1, NameStart = 2, NameChar = 4, Single = 8;
  uint8_t Of[0x10000] = {};
};
extern const CodeChars kCodeChars;

class Lexer final : public ITokenProvider<SemanticValueType, Text::Span> {
 public:
  using LexicalStates = Syntax::LexicalStates;

  // The lexer's state at a line end: what makes later lines' tokens depend on
  // earlier ones.
  struct CompressedState {
    std::shared_ptr<const HereDocTokenValue> HereDocValue;  // a clone, or none
    std::vector<int32_t> StateStack;                         // the top of the stack first
    std::shared_ptr<IDocBlock> DocBlock;                     // shared, not cloned
    int32_t LexicalState = 0;

    CompressedState() = default;
    explicit CompressedState(const Lexer& lexer);
    int32_t GetHashCode() const;
    bool operator==(const CompressedState& other) const;
  };

  // text: the characters to scan; they must stay alive while the lexer and the
  // text views of its token values are used (owner may keep them alive).
  explicit Lexer(std::u16string_view text, const Text::Encoding* encoding = nullptr,
                 Errors::IErrorSink<Text::Span>* errors = nullptr, LanguageFeatures features = LanguageFeatures::Php85Set,
                 IDocBlockFactory* docBlockFactory = nullptr, int32_t positionShift = 0,
                 LexicalStates initialState = LexicalStates::INITIAL, Text::IStringTable* stringTable = nullptr,
                 std::shared_ptr<const void> owner = nullptr);
  // The same over a whole string, which needs no copy for the scanner.
  explicit Lexer(const std::u16string& text, const Text::Encoding* encoding = nullptr,
                 Errors::IErrorSink<Text::Span>* errors = nullptr, LanguageFeatures features = LanguageFeatures::Php85Set,
                 IDocBlockFactory* docBlockFactory = nullptr, int32_t positionShift = 0,
                 LexicalStates initialState = LexicalStates::INITIAL, Text::IStringTable* stringTable = nullptr,
                 std::shared_ptr<const void> owner = nullptr)
      : Lexer(std::u16string_view(text), encoding, errors, features, docBlockFactory, positionShift, initialState,
              stringTable, std::move(owner), true) {}
  // And over a 0-terminated text (a literal, say).
  explicit Lexer(const char16_t* text, const Text::Encoding* encoding = nullptr,
                 Errors::IErrorSink<Text::Span>* errors = nullptr, LanguageFeatures features = LanguageFeatures::Php85Set,
                 IDocBlockFactory* docBlockFactory = nullptr, int32_t positionShift = 0,
                 LexicalStates initialState = LexicalStates::INITIAL, Text::IStringTable* stringTable = nullptr,
                 std::shared_ptr<const void> owner = nullptr)
      : Lexer(std::u16string_view(text), encoding, errors, features, docBlockFactory, positionShift, initialState,
              stringTable, std::move(owner), true) {}
  ~Lexer() override;
  Lexer(const Lexer&) = delete;
  Lexer& operator=(const Lexer&) = delete;

  // ITokenProvider
  QUILLON_FORCE_INLINE Tokens GetNextToken() override {
    return state_ == LS::ST_IN_SCRIPTING ? NextInScripting() : NextOutsideScripting();
  }
  // GetNextToken for a reader that passes over white space: a run of white
  // space in code before the token is taken together with it, and `white` gets
  // its span (an empty one where there is none). The lexer ends where two calls
  // of GetNextToken would leave it, as white space changes no state.
  QUILLON_FORCE_INLINE Tokens GetNextTokenAfterWhite(Text::Span& white) {
    Tokens token;
    if (state_ == LS::ST_IN_SCRIPTING) [[likely]] {
      // Whether the white space ends a line is not kept: every token of code
      // sets the line start anew, or clears it unread.
      const int32_t at = pos_;
      const char16_t* const from = scan_ + at;
      const auto length = static_cast<int32_t>(WhiteEnd(from) - from);
      white = Text::Span::Unchecked(shift_ + at, length);
      pos_ = at + length;
      token = NextInScripting<true>();
    } else {
      white = Text::Span::Unchecked(shift_ + pos_, 0);
      token = NextOutsideScripting();
    }
    return token;
  }
  const SemanticValueType& TokenValue() const override {
    if (pending_ != PendingObject::None) MakePendingValue();
    return value_;
  }
  // Tokens follow each other without gaps, so a token's position is where
  // its units start in the text, moved by the shift; nothing is kept per token.
  Text::Span TokenPosition() const override {
    return Text::Span::Unchecked(shift_ + tokenStart_, pos_ - tokenStart_);
  }
  // For a reader that builds the current token's value itself (the parser's
  // token stream): while the value of a name or of a literal without escapes
  // is still to be made, what it would be made from, without making it.
  // The numeric word of the value is always at hand (RawWord); the rest of
  // TokenValue() is then what the pending text gives.
  //   PendingName: the name's text when the value is to be the thread string
  //   table's string for it (1 to MaxLength units, no table of the creator's),
  //   else an empty view.
  //   PendingLiteralBody: true for a literal without escapes, with its body
  //   (the characters the value's string would hold) in `body`.
  std::u16string_view PendingName() const {
    if (pending_ != PendingObject::Name || table_ != nullptr) return {};
    const auto length = static_cast<size_t>(pendingLength_);
    if (length - 1 >= Utilities::ThreadStringTable::MaxLength) return {};
    return std::u16string_view(text_.data() + pendingStart_, length);
  }
  bool PendingLiteralBody(std::u16string_view& body) const {
    char16_t quote;
    if (pending_ == PendingObject::PlainSingleQuoted) quote = u'\'';
    else if (pending_ == PendingObject::DoubleQuoted) quote = u'"';
    else return false;
    // As MakePlainLiteralValue takes it (QuotedBody), from the units
    // themselves: the literal lies within the text, which spares the
    // checked substrings for every literal.
    const char16_t* const units = text_.data() + pendingStart_;
    const auto length = static_cast<size_t>(pendingLength_);
    if (length == 0) {
      body = std::u16string_view();
      return true;
    }
    const size_t start = pendingBPrefix_ && (units[0] == u'b' || units[0] == u'B') ? 1 : 0;
    if (length - start >= 2 && units[start] == quote && units[length - 1] == quote) {
      body = std::u16string_view(units + start + 1, length - start - 2);
    } else {
      body = std::u16string_view(units, length);
    }
    return true;
  }
  uint64_t RawWord() const { return static_cast<uint64_t>(value_.Long()); }
  // TokenTextSpan(), for that reader: a token lies within the text, so the
  // characters are taken without a checked substring.
  std::u16string_view PendingTokenText() const {
    return std::u16string_view(text_.data() + tokenStart_, static_cast<size_t>(pos_ - tokenStart_));
  }

  // The body between the quotes of a literal token (a b prefix dropped); the
  // whole text when the quotes are not both there. prefixed: a b prefix was
  // dropped.
  static std::u16string_view QuotedBody(std::u16string_view text, bool bPrefix, char16_t quote, bool& prefixed) {
    size_t start = 0;
    prefixed = false;
    if (bPrefix && (text[0] == u'b' || text[0] == u'B')) {
      start = 1;
      prefixed = true;
    }
    if (text.size() - start >= 2 && text[start] == quote && text.back() == quote) {
      return text.substr(start + 1, text.size() - start - 2);
    }
    prefixed = false;
    return text;
  }
  std::u16string_view TokenTextSpan() const override { return text_.substr(tokenStart_, pos_ - tokenStart_); }
  TokenSourceSlice TokenSource() const override { return {owner_, TokenTextSpan()}; }
  std::shared_ptr<IDocBlock> DocComment() const override {
    if (docPending_) MakeDocBlock();
    return docBlock_;
  }
  void ReportError(std::span<const std::u16string> expected) override;

  // The code unit where the next token starts, right after the current one; 0
  // at the end of the text. Lets an adapter see what follows a token without
  // reading the next one.
  char16_t CharAfterToken() const { return scan_[pos_]; }

  // The token's characters as a shared string, cached while the token stays
  // the same.
  const SharedString& TokenText();
  // The absolute span of the token being scanned.
  Text::Span CurrentTokenSpan() const { return TokenPosition(); }

  // The token's characters: one of them, or all or a part of them as a string taken
  // from the ready-made strings, else the string table (intern) or a new string.
  // Offsets outside the token are index errors.
  char16_t GetTokenChar(int32_t index) const;
  SharedString GetTokenString(bool intern) { return GetTokenSubstring(0, pos_ - tokenStart_, intern); }
  SharedString GetTokenSubstring(int32_t start, bool intern) {
    return GetTokenSubstring(start, pos_ - tokenStart_ - start, intern);
  }
  SharedString GetTokenSubstring(int32_t start, int32_t length, bool intern);
  SharedString GetText(std::u16string_view chars, bool intern);

  LexicalStates CurrentLexicalState() const { return state_; }
  // The top of the state stack, or -1 when it is empty.
  int32_t PreviousLexicalState() const { return stack_.empty() ? -1 : stack_.back(); }
  LanguageFeatures Features() const { return features_; }
  bool AtLineStart() const { return lineStart_ == pos_; }
  const std::shared_ptr<const HereDocTokenValue>& CurrentHereDocValue() const { return hereDocValue_; }

  // Scans a new text from its start in INITIAL, keeping the state stack, the heredoc
  // label and the pending doc block; the caller restores a saved state next.
  void Reset(std::u16string_view text, std::shared_ptr<const void> owner = nullptr) { Reset(text, std::move(owner), false); }
  void Reset(const std::u16string& text, std::shared_ptr<const void> owner = nullptr) {
    Reset(std::u16string_view(text), std::move(owner), true);
  }
  void Reset(const char16_t* text, std::shared_ptr<const void> owner = nullptr) {
    Reset(std::u16string_view(text), std::move(owner), true);
  }
  void RestoreCompressedState(const CompressedState& state);
  // Makes what is pending and forgets the string table given; later names go
  // through the thread's table.
  void Dispose();

  // Conversions the actions use, public for their own sake.
  Tokens GetTokenAsDecimalNumber(int32_t skip, int32_t base);
  double GetTokenAsDouble(int32_t start);
  static bool VerifyEndLabel(std::u16string_view tokenText, const HereDocTokenValue* label);
  static std::u16string_view TrimNowDocEnd(std::u16string_view text, std::u16string_view label);
  static std::u16string_view ResolveHeredocIndentation(std::u16string_view& piece);

 private:
  using LS = LexicalStates;

  Lexer(std::u16string_view text, const Text::Encoding* encoding, Errors::IErrorSink<Text::Span>* errors,
        LanguageFeatures features, IDocBlockFactory* docBlockFactory, int32_t positionShift, LexicalStates initialState,
        Text::IStringTable* stringTable, std::shared_ptr<const void> owner, bool terminated);
  void Reset(std::u16string_view text, std::shared_ptr<const void> owner, bool terminated);

  Tokens NextToken();
  Tokens SingleQuotedBody();
  Tokens DoubleQuotedStart();
  Tokens BlockCommentBody();
  Tokens OneLineCommentBody();
  // The commonest tokens of code (white space, variables, names and the one-character
  // tokens that start no longer one), scanned here the way the rules would; the rest
  // goes to the scanner. The 0 after the text ends every run. afterWhite: the
  // white space before the token has been passed over.
  // Only the scanner and the quote read where the token's match starts and
  // whether it is fixed, so the cases here leave both as they are.
  template <bool afterWhite = false>
  QUILLON_FORCE_INLINE Tokens NextInScripting() {
    const int32_t start = pos_;
    const char16_t c = scan_[start];
    tokenStart_ = start;
    const uint8_t k = CharClass(c);
    if (!afterWhite && (k & kWhite)) {
      const auto i = static_cast<int32_t>(WhiteEnd(scan_ + start + 1) - scan_);
      pos_ = i;
      lineStart_ = scan_[i - 1] == u'\n' || scan_[i - 1] == u'\r' ? i : -1;
      return Tokens::T_WHITESPACE;
    }
    if (k & kNameStart) {
      // "b" may start a binary string or heredoc instead.
      const char16_t after = scan_[start + 1];
      if ((c | 0x20) != u'b' || (after != u'\'' && after != u'"' && after != u'<')) {
        const int32_t i = NameEnd(start + 1);
        AcceptWithinLine(i);
        return LabelOrKeyword();
      }
    } else if (k & kSingle) {
      AcceptWithinLine(start + 1);
      return static_cast<Tokens>(c);
    } else if (c == u'$' && (CharClass(scan_[start + 1]) & kNameStart)) {
      const int32_t i = NameEnd(start + 2);
      AcceptWithinLine(i);
      SetNameAt(start + 1, i - start - 1);
      return Tokens::T_VARIABLE;
    }
    if (c == u'\'') {
      // The opening quote as the rule for it would take it.
      tokenStartFixed_ = true;
      chunkStart_ = start + 1;
      bPrefix_ = false;
      // Most literals hold no backslash and end at the first quote: such a one
      // is taken here as SingleQuotedBody would take it. The 0 after the text
      // is no quote.
      const int32_t end = FindEither(scan_, start + 1, static_cast<int32_t>(text_.size()), u'\'', u'\\');
      if (scan_[end] == u'\'') {
        AcceptWithinLine(end + 1);
        pendingBPrefix_ = false;
        pending_ = PendingObject::PlainSingleQuoted;
        pendingStart_ = start;
        pendingLength_ = end + 1 - start;
        value_.SetKind(39);
        return Tokens::T_CONSTANT_ENCAPSED_STRING;
      }
      AcceptWithinLine(start + 1);
      state_ = LS::ST_SINGLE_QUOTES;
      return SingleQuotedBody();
    }
    // The cases read the unit after `c` only when `c` is one of the text, so
    // that the 0 after the text is the furthest they go.
    switch (c) {
      case u'(': {
        // A cast is a type's letters between blanks and a ")": only that
        // shape goes to the scanner, which knows the types.
        auto letter = [](char16_t u) { return static_cast<char16_t>((u | 0x20) - u'a') < 26; };
        int32_t i = start + 1;
        while (scan_[i] == u' ' || scan_[i] == u'\t') ++i;
        if (letter(scan_[i])) {
          do ++i;
          while (letter(scan_[i]));
          while (scan_[i] == u' ' || scan_[i] == u'\t') ++i;
          if (scan_[i] == u')') break;
        }
        AcceptWithinLine(start + 1);
        return Tokens::T_LPAREN;
      }
      case u'0': case u'1': case u'2': case u'3': case u'4':
      case u'5': case u'6': case u'7': case u'8': case u'9': {
        // Plain digits; a point, an exponent, a radix letter, an underscore or
        // letters glued on are left to the scanner.
        // The value is summed up on the way (unsigned, so a long run only
        // wraps) and kept where it fits whatever the digits: up to 18 of them,
        // without the leading 0 of the old octal form.
        int32_t i = start + 1;
        uint64_t value = static_cast<uint64_t>(c - u'0');
        for (char16_t d; (d = static_cast<char16_t>(scan_[i] - u'0')) < 10; ++i) value = value * 10 + d;
        if (scan_[i] != u'.' && !(CharClass(scan_[i]) & kNameChar)) {
          AcceptWithinLine(i);
          const int32_t length = i - start;
          if (length <= 18 && (c != u'0' || length == 1)) {
            value_.SetLong(static_cast<int64_t>(value));
            return Tokens::T_LNUMBER;
          }
          return ProcessDecimalNumber();
        }
        break;
      }
      case u'.': {
        const char16_t after = scan_[start + 1];
        if (after == u'=') {
          AcceptWithinLine(start + 2);
          return Tokens::T_CONCAT_EQUAL;
        }
        if (after == u'.') {
          if (scan_[start + 2] != u'.') break;
          AcceptWithinLine(start + 3);
          return Tokens::T_ELLIPSIS;
        }
        // Not a number.
        if (static_cast<char16_t>(after - u'0') >= 10) {
          AcceptWithinLine(start + 1);
          return static_cast<Tokens>(c);
        }
        break;
      }
      case u'!': {
        const char16_t after = scan_[start + 1];
        if (after == u'=') {
          const bool identical = scan_[start + 2] == u'=';
          AcceptWithinLine(start + 2 + identical);
          return identical ? Tokens::T_IS_NOT_IDENTICAL : Tokens::T_IS_NOT_EQUAL;
        }
        AcceptWithinLine(start + 1);
        return static_cast<Tokens>(c);
      }
      case u'<': {
        const char16_t after = scan_[start + 1];
        // Not "<=", "<=>", "<>", "<<", "<<=" or a heredoc's "<<<".
        if (after != u'=' && after != u'>' && after != u'<') {
          AcceptWithinLine(start + 1);
          return static_cast<Tokens>(c);
        }
        break;
      }
      case u'>': {
        const char16_t after = scan_[start + 1];
        // Not ">=", ">>" or ">>=".
        if (after != u'=' && after != u'>') {
          AcceptWithinLine(start + 1);
          return static_cast<Tokens>(c);
        }
        break;
      }
      case u'*': {
        const char16_t after = scan_[start + 1];
        if (after == u'=') {
          AcceptWithinLine(start + 2);
          return Tokens::T_MUL_EQUAL;
        }
        // Not "**" or "**=".
        if (after != u'*') {
          AcceptWithinLine(start + 1);
          return static_cast<Tokens>(c);
        }
        break;
      }
      case u':': {
        const char16_t after = scan_[start + 1];
        if (after == u':') {
          AcceptWithinLine(start + 2);
          return Tokens::T_DOUBLE_COLON;
        }
        AcceptWithinLine(start + 1);
        return static_cast<Tokens>(c);
      }
      case u'?': {
        const char16_t after = scan_[start + 1];
        if (after == u'>') {
          // The closing tag with the line break right after it, if any.
          int32_t i = start + 2;
          if (scan_[i] == u'\r') {
            i += 1 + (scan_[i + 1] == u'\n');
          } else if (scan_[i] == u'\n') {
            ++i;
          }
          pos_ = i;
          lineStart_ = i > start + 2 ? i : -1;
          state_ = LS::INITIAL;
          return Tokens::T_CLOSE_TAG;
        }
        // Not "??" or "?->".
        if (after != u'?' && after != u'-') {
          AcceptWithinLine(start + 1);
          return static_cast<Tokens>(c);
        }
        break;
      }
      case u'&': {
        const char16_t after = scan_[start + 1];
        if (after == u'&') {
          AcceptWithinLine(start + 2);
          return Tokens::T_BOOLEAN_AND;
        }
        if (after == u'=') {
          AcceptWithinLine(start + 2);
          return Tokens::T_AND_EQUAL;
        }
        // The "&" alone, told by whether a variable or "..." follows it past
        // white space, line breaks included (comments do not count).
        int32_t i = start + 1;
        while (CharClass(scan_[i]) & kWhite) ++i;
        const bool followed = scan_[i] == u'$' || (scan_[i] == u'.' && scan_[i + 1] == u'.' && scan_[i + 2] == u'.');
        AcceptWithinLine(start + 1);
        return followed ? Tokens::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG
                        : Tokens::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG;
      }
      case u'|': {
        const char16_t after = scan_[start + 1];
        if (after == u'|') {
          AcceptWithinLine(start + 2);
          return Tokens::T_BOOLEAN_OR;
        }
        break;
      }
      case u'+': {
        const char16_t after = scan_[start + 1];
        if (after == u'+' || after == u'=') {
          AcceptWithinLine(start + 2);
          return after == u'+' ? Tokens::T_INC : Tokens::T_PLUS_EQUAL;
        }
        AcceptWithinLine(start + 1);
        return static_cast<Tokens>(c);
      }
      case u'#':
      case u'/': {
        // Comments as their rules start them: the opening taken (a doc
        // comment's with the white space after it) and the body found from
        // there; "#[", "/" and "/=" are left to the scanner.
        const char16_t after = scan_[start + 1];
        int32_t i = start + 2;
        LS comment = LS::ST_ONE_LINE_COMMENT;
        if (c == u'#') {
          if (after == u'[') break;
          i = start + 1;
        } else if (after == u'*') {
          comment = LS::ST_COMMENT;
          if (scan_[start + 2] == u'*' && (CharClass(scan_[start + 3]) & kWhite)) {
            comment = LS::ST_DOC_COMMENT;
            i = start + 4;
            while (CharClass(scan_[i]) & kWhite) ++i;
          }
        } else if (after != u'/') {
          break;
        }
        tokenStartFixed_ = true;
        AcceptWithinLine(i);
        chunkStart_ = i;
        Push();
        state_ = comment;
        if (comment == LS::ST_ONE_LINE_COMMENT) return OneLineCommentBody();
        if (comment == LS::ST_DOC_COMMENT) ClearDocBlock();
        return BlockCommentBody();
      }
      case u'"':
        return DoubleQuotedStart();
      case u'{':
        AcceptWithinLine(start + 1);
        Push();
        return Tokens::T_LBRACE;
      case u'}':
        AcceptWithinLine(start + 1);
        ClearDocBlock();
        return PopState() ? Tokens::T_RBRACE : Tokens::T_ERROR;
      case u'=': {
        const char16_t after = scan_[start + 1];
        if (after == u'=') {
          const bool identical = scan_[start + 2] == u'=';
          AcceptWithinLine(start + 2 + identical);
          return identical ? Tokens::T_IS_IDENTICAL : Tokens::T_IS_EQUAL;
        }
        if (after == u'>') {
          AcceptWithinLine(start + 2);
          return Tokens::T_DOUBLE_ARROW;
        }
        AcceptWithinLine(start + 1);
        return static_cast<Tokens>(u'=');
      }
      case u'-': {
        const char16_t after = scan_[start + 1];
        if (after == u'>') {
          AcceptWithinLine(start + 2);
          Push();
          state_ = LS::ST_LOOKING_FOR_PROPERTY;
          return Tokens::T_OBJECT_OPERATOR;
        }
        if (after == u'-' || after == u'=') {
          AcceptWithinLine(start + 2);
          return after == u'-' ? Tokens::T_DEC : Tokens::T_MINUS_EQUAL;
        }
        AcceptWithinLine(start + 1);
        return static_cast<Tokens>(c);
      }
      default:
        break;
    }
    return NextToken();
  }
  // The name after "->" (a property or method, whatever its letters), scanned
  // here the way its rule would; the rest goes to the scanner.
  QUILLON_FORCE_INLINE Tokens NextOutsideScripting() {
    if (state_ == LS::ST_LOOKING_FOR_PROPERTY) {
      const int32_t start = pos_;
      if (CharClass(scan_[start]) & kNameStart) {
        tokenStart_ = start;
        const int32_t i = NameEnd(start + 1);
        AcceptWithinLine(i);
        PopState();
        SetNameAt(start, i - start);
        return Tokens::T_STRING;
      }
    }
    return NextToken();
  }
  static constexpr uint8_t kWhite = CodeChars::White, kNameStart = CodeChars::NameStart, kNameChar = CodeChars::NameChar,
                           kSingle = CodeChars::Single;
  static uint8_t CharClass(char16_t c) { return kCodeChars.Of[c]; }
  // The first index in [from, n) that holds a or b, else n. Bodies of strings
  // are runs of other units, looked at eight at a time.
  static int32_t FindEither(const char16_t* s, int32_t from, int32_t n, char16_t a, char16_t b) {
    int32_t i = from;
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    for (; i + 8 <= n; i += 8) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)));
      if (mask != 0) return i + (__builtin_ctz(static_cast<unsigned>(mask)) >> 1);
    }
#endif
    for (; i < n; ++i) {
      if (s[i] == a || s[i] == b) return i;
    }
    return n;
  }
  // Where the run of white space in code from `p` ends (the scan buffer
  // ends in a code unit that is no white space).
  static const char16_t* WhiteEnd(const char16_t* p) {
    while (CharClass(*p) & kWhite) ++p;
    return p;
  }
  // Where the rest of a name from index `from` ends. A pointer steps through
  // it: a loop over indices keeps one more register up to date each unit.
  int32_t NameEnd(int32_t from) const {
    const char16_t* p = scan_ + from;
    while (CharClass(*p) & kNameChar) ++p;
    return static_cast<int32_t>(p - scan_);
  }
  // A token that ends past its start ends past any line start before it, so
  // nothing is written for the line start.
  void AcceptWithinLine(int32_t end) { pos_ = end; }
  // Bookkeeping of one match that ended at `end`.
  void Accept(int32_t end) {
    pos_ = end;
    lineStart_ = end > chunkStart_ && (text_[end - 1] == u'\n' || text_[end - 1] == u'\r') ? end : -1;
  }
  void GiveBack(int32_t n) {
    if (lineStart_ == pos_) lineStart_ -= n;
    pos_ -= n;
  }
  void More() {
    if (!tokenStartFixed_) {
      tokenStart_ = chunkStart_;
      tokenStartFixed_ = true;
    }
  }
  void Push() { stack_.push_back(static_cast<int32_t>(state_)); }
  bool PopState() {
    if (stack_.empty()) [[unlikely]] return false;
    state_ = static_cast<LS>(stack_.back());
    stack_.pop_back();
    return true;
  }
  // A comment entered without a push (a lexer started inside one) ends in code.
  void PopOrScript() {
    if (!PopState()) state_ = LS::ST_IN_SCRIPTING;
  }
  std::u16string_view Token() const { return text_.substr(tokenStart_, pos_ - tokenStart_); }
  // The string table's string for the text: the one given, else the thread's.
  SharedString Intern(std::u16string_view s);
  // Names and plain literals get their object slot when the value is asked for; the
  // numeric word is written at once. `s` is a part of text_.
  void SetNameValue(std::u16string_view s) { SetPendingObject(PendingObject::Name, s); }
  // The same for the `length` units at `start` of the text, which are known to be there.
  void SetNameAt(int32_t start, int32_t length) {
    pending_ = PendingObject::Name;
    pendingStart_ = start;
    pendingLength_ = length;
  }
  void SetPendingObject(uint8_t kind, std::u16string_view s) {
    pending_ = kind;
    pendingStart_ = static_cast<int32_t>(s.data() - text_.data());
    pendingLength_ = static_cast<int32_t>(s.size());
  }
  void MakePendingValue() const;
  // A literal without escapes: its body as it is.
  void MakePlainLiteralValue(std::u16string_view text, char16_t quote);
  // A string with the characters: a ready one of those kept for literals when
  // no value holds it any more, else a new one. Literal values live from the
  // token to its node, which copies the text, so a few strings serve them all.
  SharedString LiteralString(std::u16string_view body);
  // Every write of the object slot replaces what is pending.
  SemanticValueType& ObjectSlot() {
    pending_ = PendingObject::None;
    return value_;
  }
  void MakeDocBlock() const;
  void ClearDocBlock() {
    docBlock_.reset();
    docPending_ = false;
  }
  Tokens Identifier(Tokens kind);
  // A label in code: a keyword (letters of any case) when no longer label matches,
  // or a name. Inline: a third of the tokens of code are labels.
  QUILLON_FORCE_INLINE Tokens LabelOrKeyword() {
    // Most labels are names: those take no more than the lookup and their value.
    // So do the keywords that are their letters alone; only those that look at
    // what follows go on to Keyword.
    const int32_t length = pos_ - tokenStart_;
    const LexerKeywords::KeywordEntry* keyword = LexerKeywords::FindKeyword(scan_ + tokenStart_, static_cast<size_t>(length));
    if (keyword == nullptr) [[likely]] {
      SetNameAt(tokenStart_, length);
      return Tokens::T_STRING;
    }
    using Tail = LexerKeywords::KeywordTail;
    const Tail tail = keyword->Tail;
    if (tail == Tail::None || (tail == Tail::BeforeParenthesis && scan_[pos_] != u'(')) {
      // As Identifier makes it.
      value_.SetKind(static_cast<int32_t>(keyword->Token));
      SetNameAt(tokenStart_, length);
      return keyword->Token;
    }
    return Keyword(keyword->Token);
  }
  [[gnu::noinline]] Tokens Keyword(Tokens kind);
  bool MatchesIgnoreCase(int32_t at, std::string_view lowerWord) const;
  int32_t SkipWhite(int32_t at) const;
  void SetDocBlock();

  // Actions with more than a line of work.
  bool ProcessPreOpenTag();
  Tokens ProcessEof(Tokens kind);
  Tokens ProcessNumber(int32_t skip, int32_t base);
  Tokens ProcessDecimalNumber();
  Tokens ProcessVariableOffsetNumber();
  // backslashes: false when the token is known to hold none.
  Tokens ProcessSingleQuotedString(bool backslashes = true) {
    // Literal texts are seldom repeated: they get strings of their own (or ready-made
    // ones) rather than places in the string table, whose names they would push out
    // of the caches. Decoding reports nothing, so it waits until the value is asked for.
    pendingBPrefix_ = bPrefix_;
    SetPendingObject(backslashes ? PendingObject::SingleQuoted : PendingObject::PlainSingleQuoted, Token());
    bPrefix_ = false;
    value_.SetKind(39);
    return Tokens::T_CONSTANT_ENCAPSED_STRING;
  }
  Tokens ProcessDoubleQuotedString(std::u16string_view text);
  bool ProcessString(int32_t back, Tokens& out);
  bool ProcessText(int32_t back, LS newState, char16_t quote, Tokens& out);
  std::u16string_view ProcessEscapedStringEnding(std::u16string_view piece, char16_t end);
  Tokens ProcessStringEOF();
  Tokens StartHeredoc();
  bool ProcessEndNowDoc();
  Tokens ClosingLabel();
  int32_t LabelTrailLength() const;
  // At a line start in a heredoc or nowdoc body: blanks and a label from `from`;
  // the end of the match or -1.
  int32_t MatchLabelLine(int32_t from) const;
  void SetTextMemory(std::u16string_view piece) { ObjectSlot().SetReadOnlyMemory_Char({owner_, piece}); }

  std::u16string_view text_;
  // What the scanner reads: text_ itself when a 0 follows it (a whole std::u16string),
  // else a copy that ends with one.
  std::u16string scanCopy_;
  const char16_t* scan_ = nullptr;
  void SetScanText(std::u16string_view text, bool terminated) {
    if (terminated) {
      scanCopy_.clear();
      scan_ = text.data();
    } else {
      scanCopy_.assign(text);
      scan_ = scanCopy_.data();
    }
  }
  std::shared_ptr<const void> owner_;
  // Where the current token ends, which is where the scan of the next one
  // starts; the run of white space passed over before a token moves it first.
  int32_t pos_ = 0;
  int32_t tokenStart_ = 0;
  int32_t chunkStart_ = 0;
  bool tokenStartFixed_ = false;
  // Where the last match left a line start, or -1: the lexer stands at a line
  // start while pos_ is there.
  int32_t lineStart_ = -1;
  bool bPrefix_ = false;
  LS state_;
  std::vector<int32_t> stack_;
  LanguageFeatures features_;
  // The absolute position of the text's first unit: the creator's shift, 0
  // after a Reset.
  int32_t shift_;
  SemanticValueType value_;
  struct PendingObject {
    static constexpr uint8_t None = 0, Name = 1, SingleQuoted = 2, PlainSingleQuoted = 3, DoubleQuoted = 4;
  };
  mutable uint8_t pending_ = PendingObject::None;
  bool pendingBPrefix_ = false;
  int32_t pendingStart_ = 0;
  int32_t pendingLength_ = 0;
  // Where the token before the scanner's current one started (kept by the
  // scanner alone, for the one error that names that token's span).
  int32_t previousTokenStart_ = 0;
  // The string of TokenText() and the token it was made for.
  SharedString cachedText_;
  int32_t cachedStart_ = 0;
  int32_t cachedEnd_ = 0;
  static constexpr size_t kReusedLiteralLength = 256;
  std::array<std::shared_ptr<std::u16string>, 4> literalStrings_;
  std::shared_ptr<const HereDocTokenValue> hereDocValue_;
  std::shared_ptr<IDocBlock> docBlock_;
  // A doc comment whose block is made when it is asked for.
  mutable bool docPending_ = false;
  int32_t docPosition_ = 0;
  int32_t docStart_ = 0;
  int32_t docLength_ = 0;
  const Text::Encoding* encoding_;
  Errors::EmptyErrorSink<Text::Span> emptySink_;
  Errors::IErrorSink<Text::Span>* errors_;
  IDocBlockFactory* docBlockFactory_;
  Text::IStringTable* table_ = nullptr;  // given by the creator, or none
  PhpStringSyntax::ProcessStringDelegate escapeProcessor_;
};

}  // namespace Quillon::PHP::Syntax
