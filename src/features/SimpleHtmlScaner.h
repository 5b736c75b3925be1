#pragma once
// A forgiving, resumable HTML tokenizer for the markup around PHP code. It
// builds no tree and never fails; its state survives between pieces of text,
// so a caller can feed it the HTML gaps of a document one after another and
// it continues where the previous piece stopped.
#include <cstdint>
#include <string_view>

#include "text/Span.h"

namespace Quillon::PHP::Editor {

class SimpleHtmlScaner {
 public:
  enum State : int32_t {
    OutsideOfTag = 0,
    InTag = 1,
    TagName = 2,
    InComment = 3,
    AttributeValueStart = 4,
    DoubleQuotedValue = 5,
    SingleQuotedValue = 6,
    ScriptInTag = 7,
    ScriptValueStart = 8,
    ScriptDoubleQuotedValue = 9,
    ScriptContent = 10,
    TagNameWithSPrefix = 11,
    EndTagName = 12,
    InCData = 13,
    AttributeBeforeEqual = 14,
    NoQuoteValue = 15,
  };
  enum TokenKind : int32_t {
    CommentToken = 1,
    AttributeNameToken = 4,
    AttributeValueToken = 5,
    ElementNameToken = 6,
    TagStartToken = 8,
    TagEndToken = 9,
    EndTagStartToken = 10,
    TextToken = 11,
    InvalidToken = 12,
    CDataToken = 13,
    EqualsToken = 14,
    WhitespaceToken = 15,
  };
  struct HtmlToken {
    Text::Span Span;
    int32_t Kind = 0;
  };

  SimpleHtmlScaner() = default;
  // The window [start, end) of the text; position and token start at start.
  SimpleHtmlScaner(std::u16string_view text, int32_t start, int32_t end, int32_t position = -1, int32_t state = 0);

  // Points the scanner at another window; the state and the script flag stay,
  // which is what makes the scanner resumable.
  void SetWindow(std::u16string_view text, int32_t start, int32_t end, int32_t spanOffset = 0);

  // One step: the token read and its kind. With `skipEmpty`, a step that
  // consumed nothing is followed by one more.
  HtmlToken ParseHtml(bool skipEmpty);

  int32_t Position() const { return position_; }
  int32_t End() const { return end_; }
  int32_t CurrentState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }

  // The next character (advancing), or -1 at the end of the window.
  int32_t Read() { return position_ < end_ ? text_[position_++] : -1; }
  int32_t Peek() const { return position_ < end_ ? text_[position_] : -1; }
  // Advances past `literal` when the window continues with it.
  bool ReadStrInternal(std::u16string_view literal);

 private:
  int32_t Step();
  int32_t OutsideOfTagHandler();
  int32_t TagNameHandler(bool sRule);
  int32_t InTagHandler();
  int32_t BeforeEqualHandler();
  int32_t ValueStartHandler();
  int32_t QuotedValueHandler(char16_t quote);
  int32_t NoQuoteValueHandler();
  int32_t CommentHandler();
  int32_t CDataHandler();
  int32_t ScriptContentHandler();
  int32_t ReadName();
  void Back() { --position_; }
  static bool IsWhite(int32_t c);
  bool StartsWith(int32_t at, std::u16string_view literal) const;

  std::u16string_view text_;
  int32_t start_ = 0;
  int32_t end_ = 0;
  int32_t spanOffset_ = 0;
  int32_t position_ = 0;
  int32_t tokenStart_ = 0;
  int32_t state_ = 0;
  bool script_ = false;
};

}  // namespace Quillon::PHP::Editor
