/*
 * Turns the tokens of a Blade template into blocks that tell which PHP text goes around which
 * stretch of the template. ResolveBlocks walks the tokens once: ConsumeBlock pairs echo and
 * comment delimiters through a stack, TranslateTag handles directives and shares that stack for
 * "@php" pairs, and PHP tags are paired through one pending region. TryProjectUseBlock later reads
 * the names out of a finished import block. The source is held as a view, so its text must outlive
 * the parser.
 */
#include "frameworks/blade/BladeBlockParser.h"

#include "platform/StringComparison.h"

namespace Quillon::PHP::Blade {

using Text::Span;

BladeBlockParser::BladeBlockParser(std::u16string_view source) : BladeBlockParser(source, BladeLexer::Tokenize(source)) {}

BladeBlockParser::BladeBlockParser(std::u16string_view source, std::vector<BladeToken> tokens)
    : source_(source), tokens_(std::move(tokens)) {}

std::u16string_view BladeBlockParser::TextOf(Span span) const {
  return source_.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length));
}

// Content runs from the end of the opener to the start of the closer. For "<?= $x ?>" the opener
// is 0 to 3 and the closer 7 to 9, so the block spans 0 to 9, copies 3 to 7 and gets " echo " in
// front. An empty string counts as a given prefix or suffix; only a missing one takes the default.
BladeBlock BladeBlockParser::PhpBlock(Span open, Span close, std::optional<std::u16string> prefix,
                                      std::optional<std::u16string> suffix) const {
  if (!prefix) prefix = open.Length == 3 && TextOf(open) == u"<?=" ? u" echo " : u"\n";
  if (!suffix) suffix = u"\n";
  return BladeBlock{std::move(prefix), std::move(suffix), BladeBlockType::PHP, Span::FromBounds(open.Start, close.End()),
                    Span::FromBounds(open.End(), close.Start)};
}

std::optional<BladeBlock> BladeBlockParser::TryCloseBlock(BladeTokenType opener, BladeBlockType type,
                                                          const BladeToken& closer, std::u16string_view prefix,
                                                          std::u16string_view suffix) {
  // Only the top of the stack can be closed. On a mismatch the stack stays as it was, so the
  // caller may try another opener type with the same closer.
  if (stack_.empty() || stack_.back().Type != opener) return std::nullopt;
  BladeToken open = stack_.back();
  stack_.pop_back();
  return BladeBlock{std::u16string(prefix), std::u16string(suffix), type,
                    Span::FromBounds(open.Span.Start, closer.Span.End()),
                    Span::FromBounds(open.Span.End(), closer.Span.Start)};
}

std::optional<BladeBlock> BladeBlockParser::ConsumeBlock(const BladeToken& token) {
  switch (token.Type) {
    case BladeTokenType::TextOpen:
    case BladeTokenType::EscapedTextOpen:
    case BladeTokenType::RawTextOpen:
    case BladeTokenType::ContentTextOpen:
    case BladeTokenType::CommentOpen:
      stack_.push_back(token);
      return std::nullopt;
    case BladeTokenType::TextClose:
      // The lexer gives "}}" one token type for two openers, so the opener on the stack decides:
      // "@{{" makes a string block, "{{" an echo.
      if (auto block = TryCloseBlock(BladeTokenType::TextOpen, BladeBlockType::String, token, u"@{{", u"}}"))
        return block;
      return TryCloseBlock(BladeTokenType::ContentTextOpen, BladeBlockType::PHP, token, u"echo (", u")");
    case BladeTokenType::EscapedTextClose:
      return TryCloseBlock(BladeTokenType::EscapedTextOpen, BladeBlockType::PHP, token, u"echo htmlspecialchars(",
                           u")");
    case BladeTokenType::RawTextClose:
      return TryCloseBlock(BladeTokenType::RawTextOpen, BladeBlockType::PHP, token, u"echo (", u")");
    case BladeTokenType::CommentClose:
      return TryCloseBlock(BladeTokenType::CommentOpen, BladeBlockType::Comment, token, u"{{--", u"--}}");
    default:
      return std::nullopt;
  }
}

std::optional<BladeBlock> BladeBlockParser::TranslateTag(std::u16string_view name, const BladeToken& tag) {
  if (name == u"php") {
    // Without an argument the directive opens a pair, and waits on the stack for "@endphp".
    if (!tag.ArgumentSpan.IsValid()) {
      stack_.push_back(tag);
      return std::nullopt;
    }
    // The opening parenthesis joins the opener and the closing one is the closer. In "@php($a =
    // 1)" the argument is 4 to 12, so the opener becomes 0 to 5, the closer 11 to 12, and "$a = 1"
    // is copied.
    return PhpBlock(Span::FromBounds(tag.Span.Start, tag.ArgumentSpan.Start + 1),
                    Span(tag.ArgumentSpan.End() - 1, 1));
  }
  if (name == u"endphp" && !stack_.empty() && stack_.back().Type == BladeTokenType::Tag &&
      TextOf(stack_.back().Span) == u"@php") {
    BladeToken open = stack_.back();
    stack_.pop_back();
    // The empty strings are passed on purpose: leaving them out would add the default line breaks
    // around the copied code.
    return PhpBlock(open.Span, tag.Span, u"", u"");
  }
  // The content keeps its parentheses, so "@use('A')" reads as "__blade_use('A');". Unlike "php"
  // and "endphp", the name matches in any letter case.
  if (Platform::OrdinalIgnoreCase::Equals(name, u"use"))
    return BladeBlock{u"__blade_use", u";", BladeBlockType::Use, tag.Span, tag.ArgumentSpan};
  return std::nullopt;
}

std::vector<BladeBlock> BladeBlockParser::ResolveBlocks() {
  std::vector<BladeBlock> blocks;
  // The opener of the PHP region still waiting for its close, or an empty span where the region
  // resumes after another block.
  std::optional<Span> region;
  for (const auto& token : tokens_) {
    if (auto block = ConsumeBlock(token)) {
      // A block finished inside an open region splits it. With the opener at 0 to 5 and a block at
      // 10 to 20, the PHP up to 10 becomes a block of its own and the region resumes at 20.
      if (region) {
        blocks.push_back(PhpBlock(*region, Span(block->Span.Start, 0)));
        region = Span(block->Span.End(), 0);
      }
      blocks.push_back(std::move(*block));
      continue;
    }
    switch (token.Type) {
      case BladeTokenType::Tag:
      case BladeTokenType::At: {
        auto name = TextOf(token.Span).substr(1);
        if (Platform::OrdinalIgnoreCase::Equals(name, u"media")) break;
        blocks.push_back(BladeBlock{std::nullopt, std::nullopt, BladeBlockType::Keyword, token.Span,
                                    Span(token.Span.Start + 1, token.Span.Length - 1)});
        // The keyword block goes first and the translation may overlap it: "@php($a = 1)" gives a
        // keyword at 0 to 4 and PHP at 0 to 12. An "@endphp" adds a block that starts back at its
        // "@php", so the result is not sorted by start.
        if (auto translated = TranslateTag(name, token)) blocks.push_back(std::move(*translated));
        break;
      }
      case BladeTokenType::PhpOpen:
        region = token.Span;
        break;
      case BladeTokenType::PhpClose:
        if (region) {
          blocks.push_back(PhpBlock(*region, token.Span));
          region.reset();
        }
        break;
      default:
        break;
    }
  }
  // PHP allows a file to end without a closing tag, so an open region runs to the end of the
  // source.
  if (region) blocks.push_back(PhpBlock(*region, Span(static_cast<int32_t>(source_.size()), 0)));
  return blocks;
}

namespace {

// The next quoted string from `position` up to `end`: the span inside its quotes.
bool NextQuoted(std::u16string_view text, int32_t& position, int32_t end, Span& inside) {
  while (position < end && text[static_cast<size_t>(position)] != u'\'' && text[static_cast<size_t>(position)] != u'"')
    ++position;
  if (position >= end) return false;
  // The string ends at the same kind of quote that opened it, so an apostrophe inside double
  // quotes belongs to the text.
  char16_t quote = text[static_cast<size_t>(position)];
  int32_t start = ++position;
  while (position < end && text[static_cast<size_t>(position)] != quote) ++position;
  if (position >= end) return false;
  // The span stops before the closing quote while the position moves past it; otherwise the next
  // call would take that quote for an opening one.
  inside = Span::FromBounds(start, position++);
  return true;
}

}  // namespace

bool BladeBlockProjectionHelper::TryProjectUseBlock(std::u16string_view text, const BladeBlock& block, Span& nameSpan,
                                                    Alias& alias) {
  // Both results are reset before any check, so a caller that gets false, or an import without an
  // alias, sees no leftovers.
  nameSpan = Span::Invalid();
  alias = Alias{};
  const Span argument = block.ContentSpan;
  if (!argument.IsValid() || argument.End() > static_cast<int32_t>(text.size())) return false;
  int32_t position = argument.Start;
  Span name;
  if (!NextQuoted(text, position, argument.End(), name)) return false;
  // Leading separators and white space are not part of the name.
  while (name.Length > 0 && (text[static_cast<size_t>(name.Start)] == u'\\' || text[static_cast<size_t>(name.Start)] == u' '))
    name = Span::FromBounds(name.Start + 1, name.End());
  while (name.Length > 0 && text[static_cast<size_t>(name.End()) - 1] == u' ') name = Span(name.Start, name.Length - 1);
  // For "@use('\App\User', 'U')" the quotes hold 6 to 15, the leading separator is cut to give 7
  // to 15, and the alias found next is 19 to 20.
  nameSpan = name;
  Span second;
  if (NextQuoted(text, position, argument.End(), second)) {
    alias.Span = second;
    alias.Text = std::u16string(text.substr(static_cast<size_t>(second.Start), static_cast<size_t>(second.Length)));
  }
  return true;
}

}  // namespace Quillon::PHP::Blade
