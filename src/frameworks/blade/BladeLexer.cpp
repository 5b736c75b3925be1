/*
 * Scans a template once from left to right and emits a token for each Blade delimiter, directive
 * and PHP tag it accepts. What is accepted depends on whether a PHP region is open and on which
 * closing delimiter is awaited. HtmlTracking follows the surrounding HTML on demand, so that Blade
 * openers in HTML comments and CSS rules in a style element stay plain text; its position is moved
 * past Blade constructs so that their contents are not read as HTML. The end of a directive's
 * argument is found by the PHP lexer.
 */
#include "frameworks/blade/BladeLexer.h"

#include <cwctype>  // brings in the C library's EOF macro: the end of input is Tokens::END here

#include "features/SimpleHtmlScaner.h"
#include "parser/Lexer.h"

namespace Quillon::PHP::Blade {
namespace {

using Text::Span;

// Digits are not name characters, so in "@h1" the name stops after the "h". The answer for letters
// depends on the C locale.
bool IsNameChar(char16_t c) { return c == u'_' || std::iswalpha(static_cast<wint_t>(c)); }

// What may follow a directive: the end, white space, a line break, or
// punctuation and symbols.
bool EndsTag(std::u16string_view text, int32_t at) {
  if (at >= static_cast<int32_t>(text.size())) return true;
  char16_t c = text[static_cast<size_t>(at)];
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) return true;
  if (c < 0x80) return std::iswpunct(c) != 0;
  return std::iswpunct(static_cast<wint_t>(c)) != 0;
}

// A literal that would run past the end of the text simply does not match, so callers need no
// length check of their own.
bool At(std::u16string_view text, int32_t position, std::u16string_view literal) {
  return position >= 0 && static_cast<size_t>(position) + literal.size() <= text.size() &&
         text.substr(static_cast<size_t>(position), literal.size()) == literal;
}

// The HTML around the Blade constructs, scanned incrementally up to where a
// decision needs it.
struct HtmlTracking {
  std::u16string_view Text;
  Editor::SimpleHtmlScaner Scanner;
  // Everything before this offset is settled. Tokenize sets it forward directly to leave out a
  // stretch that is not HTML.
  int32_t Position = 0;
  // The element name reported last; it stays until the scanner reports another one.
  Span CurrentTag = Span::Invalid();

  // Returns the scanner's state at the target. It only moves forward: for a target at or before
  // the current position, the last state is returned unchanged.
  int32_t Advance(int32_t target) {
    if (Position < target) {
      Scanner.SetWindow(Text, Position, target);
      while (Scanner.Position() < target) {
        int32_t before = Scanner.Position();
        auto token = Scanner.ParseHtml(true);
        if (token.Kind == Editor::SimpleHtmlScaner::ElementNameToken) CurrentTag = token.Span;
        // A scan that makes no progress would repeat forever, so it ends the loop.
        if (Scanner.Position() == before) break;
      }
      Position = target;
    }
    return Scanner.CurrentState();
  }
  std::u16string_view CurrentTagText() const {
    return CurrentTag.IsValid() ? Text.substr(static_cast<size_t>(CurrentTag.Start), static_cast<size_t>(CurrentTag.Length))
                                : std::u16string_view();
  }
};

}  // namespace

Span BladeLexer::TryConsumeTagArgument(std::u16string_view text, int32_t position, char16_t open, char16_t close) {
  auto size = static_cast<int32_t>(text.size());
  if (position + 1 >= size || text[static_cast<size_t>(position)] != open) return Span::Invalid();
  // The empty argument is settled here, because the loop below looks for the closer only behind a
  // token and would read this one as a token itself.
  if (text[static_cast<size_t>(position) + 1] == close) return Span(position, 2);
  int32_t start = position + 1;
  Syntax::Lexer lexer(text.substr(static_cast<size_t>(start)), nullptr, nullptr, Syntax::LanguageFeatures::Php85Set,
                      nullptr, start, Syntax::LexicalStates::ST_IN_SCRIPTING);
  // Counts the parentheses opened inside the argument; the outer one was skipped before the lexer
  // started.
  int32_t depth = 0;
  for (;;) {
    auto token = lexer.GetNextToken();
    // At the end of input or at a PHP tag the argument can no longer be closed.
    if (token == Syntax::Tokens::END || token == Syntax::Tokens::T_OPEN_TAG ||
        token == Syntax::Tokens::T_OPEN_TAG_WITH_ECHO || token == Syntax::Tokens::T_CLOSE_TAG)
      return Span::Invalid();
    if (token == Syntax::Tokens::T_LPAREN) ++depth;
    else if (token == Syntax::Tokens::T_RPAREN) --depth;
    // At depth zero the character behind the token is checked directly, so the outer closer is
    // never counted. In "(f(1))" the inner parenthesis at 4 brings the depth back to 0, the
    // character at 5 closes, and the span is 0 to 6. In "(')')" the quoted parenthesis is part of
    // a string token and is passed over.
    if (depth == 0) {
      int32_t after = lexer.TokenPosition().End();
      if (after < size && text[static_cast<size_t>(after)] == close) return Span::FromBounds(position, after + 1);
    }
  }
}

std::vector<BladeToken> BladeLexer::Tokenize(std::u16string_view text, bool /*withAt*/) {
  std::vector<BladeToken> tokens;
  auto size = static_cast<int32_t>(text.size());
  HtmlTracking html{text, Editor::SimpleHtmlScaner(text, 0, 0)};
  int32_t position = 0;
  // Negative outside PHP; otherwise the offset just behind the open tag.
  int32_t phpRegion = -1;
  // The closer the scan is waiting for, as the numeric value of its BladeTokenType: 9, 17, 33 or
  // 129, and 0 when none is awaited.
  int32_t awaited = 0;
  auto emit = [&](BladeTokenType type, int32_t start, int32_t length, Span argument = Span::Invalid()) {
    tokens.push_back(BladeToken{type, Span(start, length), argument});
  };
  while (position < size) {
    char16_t c = text[static_cast<size_t>(position)];
    if (c == u'{' && phpRegion < 0) {
      // The HTML is followed only while no closer is awaited, so the inside of an echo never
      // reaches the scanner.
      if (awaited == 0 && html.Advance(position) == Editor::SimpleHtmlScaner::InComment) {
        ++position;
        continue;
      }
      // Longer openers are tried before "{{", which is a prefix of both "{{{" and "{{--".
      if (At(text, position, u"{{{")) {
        emit(BladeTokenType::EscapedTextOpen, position, 3);
        position += 3;
        awaited = 17;
        continue;
      }
      if (At(text, position, u"{!!")) {
        emit(BladeTokenType::RawTextOpen, position, 3);
        position += 3;
        awaited = 33;
        continue;
      }
      if (At(text, position, u"{{--")) {
        emit(BladeTokenType::CommentOpen, position, 4);
        position += 4;
        awaited = 129;
        // The scan jumps straight to the close, so nothing inside a comment becomes a token. If
        // there is no close, only the open token is emitted and scanning goes on behind it.
        auto close = text.find(u"--}}", static_cast<size_t>(position));
        if (close != std::u16string_view::npos) {
          position = static_cast<int32_t>(close);
          emit(BladeTokenType::CommentClose, position, 4);
          position += 4;
          awaited = 0;
          html.Position = position;
        }
        continue;
      }
      if (At(text, position, u"{{")) {
        emit(BladeTokenType::ContentTextOpen, position, 2);
        position += 2;
        awaited = 9;
        continue;
      }
    } else if (c == u'}' && awaited != 0 && phpRegion < 0) {
      // A closer counts only when it fits the opener, so a stray "}}" from a script gives no
      // token.
      if (awaited == 17 && At(text, position, u"}}}")) {
        emit(BladeTokenType::EscapedTextClose, position, 3);
        position += 3;
        awaited = 0;
        html.Position = position;
        continue;
      }
      if (awaited == 9 && At(text, position, u"}}")) {
        emit(BladeTokenType::TextClose, position, 2);
        position += 2;
        awaited = 0;
        html.Position = position;
        continue;
      }
    } else if (c == u'!' && (awaited == 0 || awaited == 33) && At(text, position, u"!!}")) {
      // This closer is also reported when none is awaited; the block parser drops it if no raw
      // opener is on top of its stack.
      emit(BladeTokenType::RawTextClose, position, 3);
      position += 3;
      awaited = 0;
      html.Position = position;
      continue;
    } else if (c == u':' && At(text, position, u"::")) {
      position += 4;
      continue;
    } else if (c == u'<' && phpRegion < 0 && At(text, position, u"<?")) {
      // The longest form is tried first, since the bare "<?" also matches the other two.
      int32_t length = At(text, position, u"<?php") ? 5 : At(text, position, u"<?=") ? 3 : 2;
      emit(BladeTokenType::PhpOpen, position, length);
      // Brings the HTML state up to the tag before the region is skipped; scanning resumes behind
      // "?>".
      html.Advance(position);
      phpRegion = position + length;
      position += length + 1;
      continue;
    } else if (c == u'?' && phpRegion >= 0 && At(text, position, u"?>")) {
      emit(BladeTokenType::PhpClose, position, 2);
      position += 2;
      html.Position = position;
      phpRegion = -1;
      position += 1;
      continue;
    } else if (c == u'@' && phpRegion < 0) {
      if (At(text, position, u"@@")) {
        position += 4;
        continue;
      }
      if (awaited == 0 && html.Advance(position) == Editor::SimpleHtmlScaner::InComment) {
        ++position;
        continue;
      }
      if (At(text, position, u"@{{")) {
        emit(BladeTokenType::TextOpen, position, 3);
        position += 3;
        awaited = 9;
        continue;
      }
      int32_t nameEnd = position + 1;
      while (nameEnd < size && IsNameChar(text[static_cast<size_t>(nameEnd)])) ++nameEnd;
      if (nameEnd == position + 1) {
        ++position;
        continue;
      }
      int32_t after = nameEnd;
      // Blanks and tabs may stand before the argument, as in "@if ($a)", but a line break may not.
      while (after < size && (text[static_cast<size_t>(after)] == u' ' || text[static_cast<size_t>(after)] == u'\t'))
        ++after;
      Span argument = TryConsumeTagArgument(text, after, u'(', u')');
      // Without an argument the directive ends at its name, not behind the blanks that were
      // skipped while looking for one.
      int32_t end = argument.IsValid() ? argument.End() : nameEnd;
      // In "@h1" a digit follows the name, so no tag is emitted.
      if (!EndsTag(text, end)) {
        position = end + 1;
        continue;
      }
      auto name = text.substr(static_cast<size_t>(position) + 1, static_cast<size_t>(nameEnd - position - 1));
      if (awaited == 0) html.Advance(position);
      // These names are CSS rules inside a style element and Blade directives elsewhere.
      if (html.CurrentTagText() == u"style" && (name == u"layer" || name == u"media" || name == u"supports")) {
        ++position;
        continue;
      }
      // The token's span covers "@" and the name only; the argument travels in a span of its own.
      emit(BladeTokenType::Tag, position, nameEnd - position, argument);
      awaited = 0;
      position = end;
      html.Position = end;
      continue;
    }
    ++position;
  }
  return tokens;
}

}  // namespace Quillon::PHP::Blade
