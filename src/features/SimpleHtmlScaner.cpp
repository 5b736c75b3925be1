/*
 * Splits HTML into tokens, one for each call of ParseHtml. Step picks a handler by state_; the
 * handler moves position_ past the token and leaves the state for the next call. Because the state
 * survives SetWindow, markup interrupted by other text can be continued in a later window. The
 * contents of script and style elements are scanned as text up to their closing tag, which the
 * Script states and script_ keep track of.
 */
#include "features/SimpleHtmlScaner.h"

namespace Quillon::PHP::Editor {

// A negative position means the start of the window. tokenStart_ is initialised from position_, so
// position_ must be declared before it in the class.
SimpleHtmlScaner::SimpleHtmlScaner(std::u16string_view text, int32_t start, int32_t end, int32_t position,
                                   int32_t state)
    : text_(text), start_(start), end_(end), position_(position < 0 ? start : position), tokenStart_(position_),
      state_(state) {}

// Leaves state_ alone, so a quoted value or comment cut off by the old window goes on in the new
// one. The offset only shifts the reported spans; reading uses plain indexes into the text.
void SimpleHtmlScaner::SetWindow(std::u16string_view text, int32_t start, int32_t end, int32_t spanOffset) {
  text_ = text;
  start_ = start;
  end_ = end;
  position_ = start;
  tokenStart_ = start;
  spanOffset_ = spanOffset;
}

// Takes an int32_t so that -1, the end mark, can be passed in; it falls to the default case and is
// not white.
bool SimpleHtmlScaner::IsWhite(int32_t c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Bounded by the window's end, not the text's, so a literal that runs past the window does not
// match. Letter case counts.
bool SimpleHtmlScaner::StartsWith(int32_t at, std::u16string_view literal) const {
  return at >= 0 && at + static_cast<int32_t>(literal.size()) <= end_ &&
         text_.substr(static_cast<size_t>(at), literal.size()) == literal;
}

bool SimpleHtmlScaner::ReadStrInternal(std::u16string_view literal) {
  if (!StartsWith(position_, literal)) return false;
  position_ += static_cast<int32_t>(literal.size());
  return true;
}

SimpleHtmlScaner::HtmlToken SimpleHtmlScaner::ParseHtml(bool skipEmpty) {
  tokenStart_ = position_;
  // The script states are folded onto the plain ones for the step and restored after it, so the
  // handlers need no script variants. In "<script src="a">" the name sets script_, the state is
  // kept as ScriptInTag between calls, and the closing '>' turns OutsideOfTag into ScriptContent.
  if (state_ == ScriptInTag || state_ == ScriptValueStart || state_ == ScriptDoubleQuotedValue) {
    state_ = state_ == ScriptInTag ? InTag : state_ == ScriptValueStart ? AttributeValueStart : DoubleQuotedValue;
    script_ = true;
  } else {
    script_ = false;
  }
  int32_t kind = Step();
  if (script_) {
    if (state_ == OutsideOfTag) state_ = ScriptContent;
    else if (state_ == InTag) state_ = ScriptInTag;
    else if (state_ == AttributeValueStart) state_ = ScriptValueStart;
    else if (state_ == DoubleQuotedValue) state_ = ScriptDoubleQuotedValue;
  }
  // A step may change the state without reading anything: in "<a <b" the second '<' ends the tag
  // and is given back. One more step is then made from the new state. An empty token can still
  // come out, as it does at the end of the window.
  if (position_ == tokenStart_ && skipEmpty) return ParseHtml(false);
  return HtmlToken{Text::Span(tokenStart_ + spanOffset_, position_ - tokenStart_), kind};
}

int32_t SimpleHtmlScaner::Step() {
  switch (state_) {
    case OutsideOfTag: return OutsideOfTagHandler();
    case TagName: return TagNameHandler(true);
    case EndTagName: return TagNameHandler(false);
    case TagNameWithSPrefix: return TagNameHandler(true);
    case InTag: return InTagHandler();
    case AttributeBeforeEqual: return BeforeEqualHandler();
    case AttributeValueStart: return ValueStartHandler();
    case DoubleQuotedValue: return QuotedValueHandler('"');
    case SingleQuotedValue: return QuotedValueHandler('\'');
    case NoQuoteValue: return NoQuoteValueHandler();
    case InComment: return CommentHandler();
    case InCData: return CDataHandler();
    case ScriptContent: return ScriptContentHandler();
    default: return InvalidToken;
  }
}

// Text runs up to the next '<', which is given back to open the following token.
int32_t SimpleHtmlScaner::OutsideOfTagHandler() {
  if (Peek() != '<') {
    int32_t c;
    while ((c = Read()) != -1) {
      if (c == '<') {
        Back();
        break;
      }
    }
    return TextToken;
  }
  Read();
  int32_t c = Read();
  if (c == '!') {
    // A comment is returned whole, with its "<!--", as one token.
    if (ReadStrInternal(u"--")) {
      state_ = InComment;
      return CommentHandler();
    }
    // Only "<!" is consumed here; "[CDATA[" stays unread and becomes part of the CDATA token.
    if (StartsWith(position_, u"[CDATA[")) {
      state_ = InCData;
      return TagStartToken;
    }
    state_ = TagName;
    return TagStartToken;
  }
  if (c == '/') {
    state_ = EndTagName;
    return EndTagStartToken;
  }
  // The character belongs to the name that the next call reads; at the end of the window there is
  // nothing to give back.
  if (c != -1) Back();
  state_ = TagName;
  return TagStartToken;
}

int32_t SimpleHtmlScaner::ReadName() {
  int32_t c;
  while ((c = Read()) != -1) {
    if (IsWhite(c) || c == '>') {
      Back();
      break;
    }
    // A slash ends the name only before '>', so "br/>" gives "br" while "a/b>" gives "a/b".
    if (c == '/' && Peek() == '>') {
      Back();
      break;
    }
    if (c == '<') {
      Back();
      state_ = OutsideOfTag;
      return ElementNameToken;
    }
  }
  state_ = InTag;
  return ElementNameToken;
}

int32_t SimpleHtmlScaner::TagNameHandler(bool sRule) {
  int32_t c = Read();
  if (c == -1) return InvalidToken;
  if (c == '>') {
    state_ = OutsideOfTag;
    return TagEndToken;
  }
  if (c == '<') {
    if (Peek() == '/') {
      Read();
      return EndTagStartToken;
    }
    return TagStartToken;
  }
  // White space right after '<' means no element name. The text up to '>' is invalid and the state
  // stays, so the next call returns the '>' as a tag end; a '<' instead starts afresh outside.
  if (IsWhite(c)) {
    while ((c = Read()) != -1) {
      if (c == '>') {
        Back();
        return InvalidToken;
      }
      if (c == '<') {
        Back();
        state_ = OutsideOfTag;
        return TextToken;
      }
    }
    return InvalidToken;
  }
  // In "strong" neither literal matches and nothing more is consumed, so ReadName continues after
  // the 's'. End tags are left out because they open no script content.
  if (sRule && state_ != EndTagName && c == 's' && (ReadStrInternal(u"cript") || ReadStrInternal(u"tyle"))) {
    script_ = true;
    state_ = InTag;
    return ElementNameToken;
  }
  return ReadName();
}

int32_t SimpleHtmlScaner::InTagHandler() {
  int32_t c = Read();
  if (c == -1) return AttributeNameToken;
  if (c == '>') {
    state_ = OutsideOfTag;
    return TagEndToken;
  }
  if (c == '/' && Peek() == '>') {
    Read();
    state_ = OutsideOfTag;
    return TagEndToken;
  }
  if (c == '<' && Peek() == '/') {
    Read();
    state_ = EndTagName;
    return EndTagStartToken;
  }
  if (IsWhite(c)) {
    while ((c = Read()) != -1) {
      if (!IsWhite(c)) {
        Back();
        break;
      }
    }
    return WhitespaceToken;
  }
  // The character is read again by the loop, so the same stops apply to the first character of a
  // name as to later ones.
  Back();
  while ((c = Read()) != -1) {
    if (c == '/' && Peek() == '>') {
      Back();
      return AttributeNameToken;
    }
    if (c == '<') {
      Back();
      state_ = OutsideOfTag;
      return TextToken;
    }
    // The '=' is given back so that ValueStartHandler can return it as a token of its own.
    if (c == '=') {
      state_ = AttributeValueStart;
      Back();
      return AttributeNameToken;
    }
    if (c == '>') {
      Back();
      return AttributeNameToken;
    }
    if (IsWhite(c)) {
      state_ = AttributeBeforeEqual;
      Back();
      return AttributeNameToken;
    }
  }
  return AttributeNameToken;
}

// Runs after a name followed by white space, when it is still open whether a value comes. In "a =
// b" the '=' leads to the value; in "disabled checked" the next letter shows there is none, and a
// new attribute begins.
int32_t SimpleHtmlScaner::BeforeEqualHandler() {
  int32_t c = Peek();
  if (c == '>') {
    Read();
    state_ = OutsideOfTag;
    return TagEndToken;
  }
  if (c == '/' && StartsWith(position_, u"/>")) {
    position_ += 2;
    state_ = OutsideOfTag;
    return TagEndToken;
  }
  if (IsWhite(c)) {
    while ((c = Read()) != -1) {
      if (!IsWhite(c)) {
        Back();
        break;
      }
    }
    return WhitespaceToken;
  }
  if (c == '=') {
    state_ = AttributeValueStart;
    return ValueStartHandler();
  }
  if (c == -1) return TextToken;
  state_ = InTag;
  return InTagHandler();
}

int32_t SimpleHtmlScaner::ValueStartHandler() {
  int32_t c;
  while ((c = Read()) != -1) {
    if (c == '"') {
      state_ = DoubleQuotedValue;
      return QuotedValueHandler('"');
    }
    if (c == '\'') {
      state_ = SingleQuotedValue;
      return QuotedValueHandler('\'');
    }
    // The state stays AttributeValueStart, so the next call looks for the value itself.
    if (c == '=') return EqualsToken;
    // White space before a value is skipped but not cut off: it belongs to the value token, as the
    // token began before it.
    if (IsWhite(c)) continue;
    state_ = NoQuoteValue;
    return NoQuoteValueHandler();
  }
  return AttributeValueToken;
}

int32_t SimpleHtmlScaner::QuotedValueHandler(char16_t quote) {
  int32_t c;
  while ((c = Read()) != -1) {
    if (c != quote) continue;
    // A doubled quote does not end the value: "a""b" is read as one token. Without a closing quote
    // the state is kept and the value goes on in the next window.
    if (Peek() == quote) {
      Read();
      continue;
    }
    state_ = InTag;
    return AttributeValueToken;
  }
  return AttributeValueToken;
}

int32_t SimpleHtmlScaner::NoQuoteValueHandler() {
  int32_t c;
  while ((c = Read()) != -1) {
    if (IsWhite(c)) {
      Back();
      state_ = InTag;
      break;
    }
  }
  return AttributeValueToken;
}

int32_t SimpleHtmlScaner::CommentHandler() {
  // If the window ends first, the state stays InComment and the rest is returned as a further
  // comment token.
  while (position_ < end_) {
    if (ReadStrInternal(u"-->")) {
      state_ = OutsideOfTag;
      return CommentToken;
    }
    ++position_;
  }
  return CommentToken;
}

int32_t SimpleHtmlScaner::CDataHandler() {
  while (position_ < end_) {
    if (StartsWith(position_, u"]]>")) {
      // Steps over "]]" only. The '>' is left for InTagHandler, which returns it as the tag end
      // matching the tag start of "<!".
      position_ += 2;
      state_ = InTag;
      return CDataToken;
    }
    ++position_;
  }
  return CDataToken;
}

// In "if (a<b)</script>" the first '<' closes nothing and stays text; the token ends before
// "</script". If no closing tag appears in the window, the state remains ScriptContent and the
// next window is script text too.
int32_t SimpleHtmlScaner::ScriptContentHandler() {
  auto closesScript = [this](int32_t at) { return StartsWith(at, u"</script") || StartsWith(at, u"</style"); };
  if (closesScript(position_)) {
    script_ = false;
    return OutsideOfTagHandler();
  }
  int32_t c;
  while ((c = Read()) != -1) {
    if (c != '<') continue;
    // Looks from the '<' just read, which is one position back.
    if (closesScript(position_ - 1)) {
      Back();
      if (position_ == tokenStart_) {
        script_ = false;
        return OutsideOfTagHandler();
      }
      // The next call starts outside a tag and reads the "</" as an ordinary end tag.
      state_ = OutsideOfTag;
      script_ = false;
      return TextToken;
    }
  }
  return TextToken;
}

}  // namespace Quillon::PHP::Editor
