/*
 * Holds two independent scanners. FormatOnTypeHelper reads tokens backwards from the typed
 * character, jumps over bracketed groups as wholes and moves its recorded start back with each
 * meaningful token, until a boundary such as an earlier semicolon, block or PHP tag makes Done
 * turn that start into a span. JsBacktickProcessor reads characters forwards, one segment a call,
 * and keeps its state, nesting depth and open quote between calls, so the lines of a text must be
 * given to it in order.
 */
#include "features/formatter/FormatOnTypeHelper.h"

#include <string>

#include "features/completion/parser/TokensBuffer.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::Formatter {

using Syntax::Tokens;

FormatOnTypeHelper::FormatOnTypeHelper(CodeSense::Parser::TokensBuffer& tokens, int32_t typedPosition)
    : tokens_(tokens), typedPosition_(typedPosition) {
  // The index lookup below works on the buffer this call fills, so the order of the two matters.
  tokens_.Tokenize(typedPosition, CodeSense::Parser::TokensBuffer::Any);
  current_ = tokens_.FindTokenIndex(typedPosition);
  typedIndex_ = current_;
}

Text::Span FormatOnTypeHelper::Unbalanced() {
  // A closing token without its opening one: the construct cannot be told,
  // so the range keeps what was recorded, at least the typed character.
  if (start_ < 0) start_ = typedIndex_;
  return Done();
}

Tokens FormatOnTypeHelper::Peek() {
  if (current_ < 0) return Tokens::END;
  return tokens_[current_].Token;
}

Tokens FormatOnTypeHelper::Read() {
  if (current_ < 0) return Tokens::END;
  return tokens_[current_--].Token;
}

void FormatOnTypeHelper::SkipIgnored() {
  while (current_ >= 0) {
    Tokens kind = tokens_[current_].Token;
    if (kind != Tokens::T_COMMENT && kind != Tokens::T_WHITESPACE) return;
    --current_;
  }
}

bool FormatOnTypeHelper::Skip(Tokens close, Tokens open, int32_t count, bool braces) {
  // The count is the number of closing tokens still unmatched; the first was already read by the
  // caller. For f(a(b)) it goes from 1 to 2 at the inner closing parenthesis, then to 1 and 0 at
  // the two opening ones, which leaves the index just before the outer opening one.
  while (count > 0) {
    if (current_ < 0) return false;
    Tokens kind = Read();
    // Inside a PHP string, an interpolation opened by either of the two curly tokens ends with a
    // plain right brace, so without them the brace count would never balance.
    if (kind == close)
      ++count;
    else if (kind == open || (braces && (kind == Tokens::T_DOLLAR_OPEN_CURLY_BRACES || kind == Tokens::T_CURLY_OPEN)))
      --count;
  }
  return true;
}

bool FormatOnTypeHelper::SkipParens(int32_t count) { return Skip(Tokens::T_RPAREN, Tokens::T_LPAREN, count, false); }
bool FormatOnTypeHelper::SkipBrackets(int32_t count) {
  return Skip(Tokens::T_RBRACKET, Tokens::T_LBRACKET, count, false);
}
bool FormatOnTypeHelper::SkipBraces(int32_t count) { return Skip(Tokens::T_RBRACE, Tokens::T_LBRACE, count, true); }

// Called with the index just before a left brace, to tell what the brace belongs to. True means an
// unnamed function, with or without a use list, or a match: a block that is part of a larger
// expression. For a named function the token before the parentheses is its name, so the answer is
// false. The index stays where the look-back ended, even on false.
bool FormatOnTypeHelper::ContinueAfterLeftBrace() {
  SkipIgnored();
  // A do belongs to the range but nothing before it does, so the start is set while the answer is
  // still false. This is how the semicolon after do { } while ($x) reaches back to the do.
  if (Peek() == Tokens::T_DO) {
    start_ = current_;
    --current_;
    return false;
  }
  SkipIgnored();
  if (Peek() != Tokens::T_RPAREN) return false;
  --current_;
  if (!SkipParens()) return false;
  SkipIgnored();
  if (Peek() == Tokens::T_USE) {
    --current_;
    SkipIgnored();
    if (Peek() == Tokens::T_RPAREN) {
      --current_;
      if (!SkipParens()) return false;
    }
  }
  SkipIgnored();
  Tokens kind = Peek();
  if (kind != Tokens::T_FUNCTION && kind != Tokens::T_MATCH) return false;
  start_ = current_;
  --current_;
  return true;
}

Text::Span FormatOnTypeHelper::Done() {
  // Without a recorded start, the range begins at the token after the last one read.
  int32_t index = start_ >= 0 ? start_ : current_ + 1;
  int32_t start = tokens_[index].Span.Start;
  if (start > typedPosition_ || !tokens_[index].Span.IsValid()) start = typedPosition_;
  // The typed character is included: a start of 10 and a typed position of 25 give a length of 16.
  return Text::Span(start, typedPosition_ - start + 1);
}

Text::Span FormatOnTypeHelper::GetFormatRange() {
  while (current_ >= 0) {
    Tokens kind = Read();
    switch (kind) {
      case Tokens::T_RPAREN:
        if (!SkipParens()) return Unbalanced();
        Record();
        break;
      case Tokens::T_RBRACKET:
        if (!SkipBrackets()) return Unbalanced();
        Record();
        break;
      case Tokens::T_SEMI:
        // The first semicolon, with nothing recorded yet, belongs to the statement itself; a later
        // one ends the statement before it, and the start stays behind it.
        if (start_ < 0) {
          Record();
          break;
        }
        return Done();
      case Tokens::T_LBRACE:
        // A semicolon typed in the body of $f = function () { return 1; } passes through this
        // brace, so the range goes back to $f. At the brace of an if the scan stops, and only the
        // inner statement is taken.
        if (start_ < 0 || ContinueAfterLeftBrace()) {
          Record();
          break;
        }
        return Done();
      case Tokens::T_RBRACE: {
        // Read before the calls below, as ContinueAfterLeftBrace may set the start itself.
        const bool nothingYet = start_ < 0;
        if (!SkipBraces()) return Unbalanced();
        const bool closureOrMatch = ContinueAfterLeftBrace();
        if (nothingYet) {
          // The brace closes a closure or match, whose start is already set, so the range covers
          // just that. For another block the scan goes on to pick up its header, such as the if
          // before the condition.
          if (closureOrMatch) return Done();
          Record();
        } else {
          // An earlier block that is not part of an expression is a statement of its own and
          // bounds the range, except for a do, whose start was just set.
          if (!closureOrMatch) return Done();
          Record();
        }
        break;
      }
      case Tokens::T_COMMENT:
      case Tokens::T_DOC_COMMENT:
      case Tokens::T_WHITESPACE:
      case Tokens::T_INLINE_HTML: break;
      case Tokens::T_OPEN_TAG:
      case Tokens::T_OPEN_TAG_WITH_ECHO:
      case Tokens::T_CLOSE_TAG: {
        // The tag itself stays outside a range that has begun. If nothing was recorded and just
        // blanks or comments separate it from an open tag before it, the range starts at that open
        // tag.
        if (start_ >= 0) return Done();
        SkipIgnored();
        Tokens next = Peek();
        if (next == Tokens::T_OPEN_TAG || next == Tokens::T_OPEN_TAG_WITH_ECHO) {
          --current_;
          return Done();
        }
        break;
      }
      default: Record(); break;
    }
  }
  return Done();
}

// ---- template literals ----

std::pair<Text::Span, int32_t> JsBacktickProcessor::ParseJavascript(bool retryWhenEmpty) {
  segmentStart_ = position_;
  int32_t code = 1;
  const std::u16string_view t = text_;
  // Reading past the end gives a zero character, so a dollar sign at the end of a line can be
  // tested for a following brace.
  auto at = [&](int32_t i) -> char16_t { return i < end_ ? t[static_cast<size_t>(i)] : u'\0'; };
  switch (state_) {
    case JavascriptState::OutOfString:
      while (position_ < end_ && at(position_) != u'`') ++position_;
      if (position_ < end_) {
        // The back-tick belongs to the segment it ends: five characters are read when it is the
        // fifth.
        ++position_;
        state_ = JavascriptState::InBacktickString;
        code = 1;
      } else {
        code = 2;
      }
      break;
    case JavascriptState::InBacktickString:
      if (depth_ == 0) {
        while (position_ < end_) {
          char16_t c = at(position_++);
          // The escaped character is passed over too, so an escaped back-tick does not close the
          // literal. At the end of the text there is nothing more to pass.
          if (c == u'\\') {
            if (position_ < end_) ++position_;
          } else if (c == u'$' && at(position_) == u'{') {
            ++position_;
            ++depth_;
            braceDepth_ = 0;
            break;
          } else if (c == u'`') {
            state_ = JavascriptState::OutOfString;
            break;
          }
        }
      } else {
        while (position_ < end_) {
          char16_t c = at(position_++);
          if (c == u'\\') {
            if (position_ < end_) ++position_;
          } else if (c == u'\'' || c == u'"') {
            state_ = JavascriptState::InString;
            quote_ = c;
            break;
          } else if (c == u'$' && at(position_) == u'{') {
            ++position_;
            ++depth_;
          } else if (c == u'{') {
            ++braceDepth_;
          } else if (c == u'}') {
            // Braces of the expression's own are paired off first. In ${ {a: 1}.a } the first
            // right brace takes braceDepth_ from 1 to 0, and the second ends the interpolation.
            if (braceDepth_ > 0) {
              --braceDepth_;
            } else {
              --depth_;
              if (depth_ == 0) break;
            }
          } else if (c == u'`') {
            break;
          }
        }
      }
      code = 1;
      break;
    case JavascriptState::InString:
      while (position_ < end_) {
        char16_t c = at(position_++);
        if (c == u'\\') {
          if (position_ < end_) ++position_;
        } else if (c == quote_) {
          // Strings are entered only from within an interpolation, so that is where the scan
          // returns; depth_ is unchanged and selects the expression branch again.
          state_ = JavascriptState::InBacktickString;
          break;
        }
      }
      code = 1;
      break;
    default:
      throw Platform::InvalidOperationException("Unknown state: " + std::to_string(static_cast<int32_t>(state_)));
  }
  // The repeated call passes false, so there is at most one.
  if (position_ == segmentStart_ && retryWhenEmpty) return ParseJavascript(false);
  return {Text::Span(baseOffset_ + segmentStart_, position_ - segmentStart_), code};
}

}  // namespace Quillon::PHP::Formatter
