#pragma once
// The statement or block to reformat after a typed ';', '}' or ':': a scan
// backwards over the document's tokens from the typed character to where the
// construct it ends begins. And the scanner that follows JavaScript template
// literals through inline HTML, line by line.
#include <cstdint>
#include <string_view>
#include <utility>

#include "text/Span.h"
#include "text/Tokens.h"

namespace Quillon::PHP::CodeSense::Parser {
class TokensBuffer;
}

namespace Quillon::PHP::Formatter {

class FormatOnTypeHelper {
 public:
  // The buffer is tokenized up to the typed position; the scan starts at the
  // token there.
  FormatOnTypeHelper(CodeSense::Parser::TokensBuffer& tokens, int32_t typedPosition);

  // The kind at the current index, then one back. Before the first token the
  // scan has nothing more to read: the end kind, and no move.
  Syntax::Tokens Read();
  Syntax::Tokens Peek();
  void SkipIgnored();
  // Back to the matching opening token; false when the buffer's start comes
  // first (an unbalanced closing token).
  bool SkipParens(int32_t count = 1);
  bool SkipBrackets(int32_t count = 1);
  bool SkipBraces(int32_t count = 1);
  bool ContinueAfterLeftBrace();
  // From the recorded start (else the token after the current index) to the
  // typed character, inclusive.
  Text::Span Done();
  Text::Span GetFormatRange();

  int32_t CurrentIndex() const { return current_; }

 private:
  void Record() { start_ = current_ + 1; }
  Text::Span Unbalanced();
  bool Skip(Syntax::Tokens close, Syntax::Tokens open, int32_t count, bool braces);

  CodeSense::Parser::TokensBuffer& tokens_;
  int32_t start_ = -1;
  int32_t current_;
  int32_t typedIndex_ = -1;
  int32_t typedPosition_;
};

// Follows JavaScript text for the template literals (back-tick strings) that
// may run across lines: each call reads one segment and keeps the state for
// the next call and the next line.
class JsBacktickProcessor {
 public:
  enum class JavascriptState : int32_t { OutOfString = 0, InBacktickString = 1, InString = 2 };

  // The next line's text; the state carries over. Spans are reported with
  // `baseOffset` added.
  void SetText(std::u16string_view text, int32_t baseOffset) {
    text_ = text;
    position_ = 0;
    end_ = static_cast<int32_t>(text.size());
    baseOffset_ = baseOffset;
  }
  // The segment read and its code: 1 inside or at a template literal, 2 at
  // the end of the text outside one.
  std::pair<Text::Span, int32_t> ParseJavascript(bool retryWhenEmpty);

  JavascriptState State() const { return state_; }
  int32_t InterpolationDepth() const { return depth_; }
  bool AtEnd() const { return position_ >= end_; }
  // For tests of the guard against a corrupted state.
  void SetStateForTest(JavascriptState state) { state_ = state; }

 private:
  std::u16string_view text_;
  int32_t position_ = 0, end_ = 0;
  JavascriptState state_ = JavascriptState::OutOfString;
  int32_t baseOffset_ = 0;
  int32_t depth_ = 0;
  int32_t braceDepth_ = 0;
  char16_t quote_ = 0;
  int32_t segmentStart_ = 0;
};

}  // namespace Quillon::PHP::Formatter
