#pragma once
// The tokens of a Blade template that matter for its PHP: echo and comment
// delimiters, directive tags with their parenthesised argument, and PHP open
// and close tags. Plain HTML and text give no token; a consumer takes the
// text between tokens from the template itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/Span.h"

namespace Quillon::PHP::Blade {

enum class BladeTokenType : int32_t {
  EOL = 0,
  HTML = 1,
  Tag = 2,
  At = 3,
  Attribute = 4,
  TextOpen = 8,
  TextClose = 9,
  EscapedTextOpen = 16,
  EscapedTextClose = 17,
  RawTextOpen = 32,
  RawTextClose = 33,
  ContentTextOpen = 64,
  ContentTextClose = 9,
  CommentOpen = 128,
  CommentClose = 129,
  PhpOpen = 256,
  PhpClose = 259,
};

struct BladeToken {
  BladeTokenType Type = BladeTokenType::EOL;
  Text::Span Span = Text::Span::Invalid();
  // A tag's "(...)" inclusive; invalid otherwise.
  Text::Span ArgumentSpan = Text::Span::Invalid();
};

class BladeLexer {
 public:
  BladeLexer() = delete;
  // The tokens in text order. Templates are small next to their parse, so the
  // sequence is computed at once rather than lazily.
  static std::vector<BladeToken> Tokenize(std::u16string_view text, bool withAt = false);

  // A "(...)"-like argument at `position` whose end is found with the PHP
  // lexer, so that delimiters inside PHP strings do not end it; invalid when
  // there is none.
  static Text::Span TryConsumeTagArgument(std::u16string_view text, int32_t position, char16_t open, char16_t close);
};

}  // namespace Quillon::PHP::Blade
