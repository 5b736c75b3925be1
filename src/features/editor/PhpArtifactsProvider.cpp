/*
 * Finds the PHP blocks in a document and says for each what kind of HTML surrounds it. The blocks
 * come from the first source that fits: regions supplied with the document, the code blocks of the
 * parsed unit, the token buffer, or a fresh pass of the lexer. Whatever the source, Add checks and
 * trims the tag spans, and ToArtifacts pairs the regions with the locations found by
 * ResolveLocation. The spans refer to the client's text, so older ones are first tracked to it.
 */
#include "features/editor/PhpArtifactsProvider.h"

#include <algorithm>

#include "features/SimpleHtmlScaner.h"
#include "features/completion/parser/TokensBuffer.h"
#include "parser/Lexer.h"
#include "platform/StringComparison.h"
#include "syntax/CommentDirectives.h"
#include "parser/ParsedFileUnit.h"
#include "text/TextTracking.h"

namespace Quillon::PHP::Features::Editor {

using Syntax::Tokens;

namespace {

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// The span must lie inside the text, which Add checks before calling. A span of nothing but white
// space gives 0.
int32_t TrimmedLength(std::u16string_view text, Text::Span span) {
  int32_t length = span.Length;
  while (length > 0 && IsWhite(text[static_cast<size_t>(span.Start + length - 1)])) --length;
  return length;
}

// Open tag to close tag over a stream of tokens; a block left open at the end
// closes with an empty separator at the end of the text. A close tag without
// an open one adds nothing.
template <class Next>
std::vector<PhpArtifactsProvider::Region> RegionsOfTokens(std::u16string_view text, Next next) {
  std::vector<PhpArtifactsProvider::Region> regions;
  Text::Span open = Text::Span::Invalid();
  Tokens kind;
  Text::Span span;
  while (next(kind, span)) {
    if (kind == Tokens::T_OPEN_TAG || kind == Tokens::T_OPEN_TAG_WITH_ECHO) {
      // A second open tag with no close tag between replaces the first.
      open = span;
    } else if (kind == Tokens::T_CLOSE_TAG) {
      if (open.IsValid())
        PhpArtifactsProvider::Add(regions, PhpArtifactsProvider::Language::PHP, open, span, text);
      open = Text::Span::Invalid();
    }
  }
  if (open.IsValid())
    PhpArtifactsProvider::Add(regions, PhpArtifactsProvider::Language::PHP, open,
                              Text::Span(static_cast<int32_t>(text.size()), 0), text);
  return regions;
}

}  // namespace

// Records one block and returns false, adding nothing, when a tag lies outside the text. White
// space that belongs to a tag token is cut off. In "<?php echo 1; ?>" followed by a line break,
// the open tag is 0-6 trimmed to 5 and the close tag 14-17 trimmed to 16, so the outer span is
// 0-16 and the inner 5-14.
bool PhpArtifactsProvider::Add(std::vector<Region>& regions, Language language, Text::Span opening, Text::Span closing,
                               std::u16string_view text) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (opening.Length < 0 || closing.Length < 0 || opening.Start < 0 || closing.Start < 0) return false;
  // The sums are made in 64 bits so that a huge start or length cannot overflow and slip past the
  // test.
  if (static_cast<int64_t>(opening.Start) + opening.Length > length ||
      static_cast<int64_t>(closing.Start) + closing.Length > length)
    return false;
  const int32_t e = TrimmedLength(text, opening);
  const int32_t f = closing.Length == 0 ? 0 : TrimmedLength(text, closing);
  // As the record makes it: the outer span always holds the inner one.
  const int32_t innerStart = opening.Start + e;
  // A close tag that starts before the end of the open tag gives an empty inner span instead of a
  // negative one.
  const int32_t innerEnd = std::max(innerStart, closing.Start);
  const int32_t outerStart = std::min(innerStart, opening.Start);
  const int32_t outerEnd = std::max(innerEnd, closing.Start + f);
  regions.push_back(Region{language, Text::Span::FromBounds(outerStart, outerEnd), Text::Span::FromBounds(innerStart, innerEnd)});
  return true;
}

// Scans the HTML between the regions and gives each region the state reached when it starts. The
// state lives outside the loop, so a tag opened before one block still counts for the next. In <a
// href="<?= $u ?>"> the block is in an attribute; after <script> it is in a script. The result has
// one entry for each region, in the same order.
std::vector<PhpArtifactsProvider::LocationKind> PhpArtifactsProvider::ResolveLocation(std::span<const Region> regions,
                                                                                      std::u16string_view text) {
  std::vector<LocationKind> kinds(regions.size(), LocationKind::HTML);
  // With a single block at the start of the text no HTML comes before it, so nothing needs
  // scanning.
  if (regions.empty() || (regions.size() == 1 && regions[0].Outer.Start == 0)) return kinds;
  ::Quillon::PHP::Editor::SimpleHtmlScaner scanner;
  LocationKind location = LocationKind::HTML;
  std::u16string_view lastName;
  bool closing = false;
  int32_t previousEnd = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  for (size_t i = 0; i < regions.size(); ++i) {
    const int32_t gapStart = std::clamp(previousEnd, 0, length);
    // Clamping turns touching or overlapping regions into an empty gap. The region then keeps the
    // location of the one before it.
    const int32_t gapEnd = std::clamp(regions[i].Outer.Start, gapStart, length);
    if (gapEnd > gapStart) {
      scanner.SetWindow(text, gapStart, gapEnd, 0);
      int32_t idle = 0;
      while (scanner.Position() < gapEnd) {
        const int32_t before = scanner.Position();
        const auto token = scanner.ParseHtml(true);
        switch (token.Kind) {
          case ::Quillon::PHP::Editor::SimpleHtmlScaner::ElementNameToken:
            lastName = text.substr(static_cast<size_t>(token.Span.Start), static_cast<size_t>(token.Span.Length));
            // From the element name until the tag ends, a block counts as being among the
            // attributes.
            location = LocationKind::HtmlAttribute;
            break;
          case ::Quillon::PHP::Editor::SimpleHtmlScaner::TagStartToken:
            closing = false;
            break;
          case ::Quillon::PHP::Editor::SimpleHtmlScaner::EndTagStartToken:
            closing = true;
            break;
          case ::Quillon::PHP::Editor::SimpleHtmlScaner::TagEndToken:
            // The end of a tag is where its name takes effect: <style> enters a style, </style>
            // returns to HTML. This relies on lastName and closing, set by earlier tokens of the
            // same tag.
            if (Platform::OrdinalIgnoreCase::Equals(lastName, u"style"))
              location = closing ? LocationKind::HTML : LocationKind::Style;
            else if (Platform::OrdinalIgnoreCase::Equals(lastName, u"script"))
              location = closing ? LocationKind::HTML : LocationKind::Script;
            else
              location = LocationKind::HTML;
            break;
          default:
            break;
        }
        // Steps that only change the state end in a few; the guard keeps a
        // scanner fault from spinning forever.
        idle = scanner.Position() == before ? idle + 1 : 0;
        if (idle > 4) break;
      }
      if (location == LocationKind::HTML && scanner.CurrentState() == ::Quillon::PHP::Editor::SimpleHtmlScaner::InComment)
        location = LocationKind::HTMLComment;
    }
    kinds[i] = location;
    previousEnd = regions[i].Outer.End();
  }
  return kinds;
}

// Region i goes with kinds[i], which holds because ResolveLocation returns as many entries as it
// gets regions.
std::vector<PhpArtifactsProvider::PhpArtifact> PhpArtifactsProvider::ToArtifacts(std::span<const Region> regions,
                                                                                std::u16string_view text,
                                                                                const Text::ILineBreaks& lineBreaks) {
  const auto kinds = ResolveLocation(regions, text);
  std::vector<PhpArtifact> artifacts;
  artifacts.reserve(regions.size());
  for (size_t i = 0; i < regions.size(); ++i)
    artifacts.emplace_back(regions[i].RegionLanguage, regions[i].Outer, regions[i].Inner, lineBreaks, kinds[i]);
  return artifacts;
}

// Works from the text alone, without a document. The lexer runs to its end token inside
// RegionsOfTokens, so it may be disposed of right after.
std::vector<PhpArtifactsProvider::PhpArtifact> PhpArtifactsProvider::FromText(std::u16string_view text,
                                                                             const Text::ILineBreaks& lineBreaks) {
  Syntax::Lexer lexer(text);
  auto regions = RegionsOfTokens(text, [&](Tokens& kind, Text::Span& span) {
    kind = lexer.GetNextToken();
    span = lexer.TokenPosition();
    return kind != Tokens::END;
  });
  lexer.Dispose();
  return ToArtifacts(regions, text, lineBreaks);
}

std::vector<PhpArtifactsProvider::PhpArtifact> PhpArtifactsProvider::GetPhpArtifacts(const DocumentView* document) {
  if (!document) return {};
  // The regions stand in the client's text.
  const auto& source = document->Source ? document->Source : document->Content;
  if (!source) return {};
  const auto chars = source->Text();
  const std::u16string_view text = chars.View();
  std::vector<Region> regions;
  // Supplied regions settle the matter, even if the list is empty: the other sources are not
  // consulted. One that Add refuses is left out and the rest are kept.
  if (document->Regions) {
    for (const auto& region : *document->Regions)
      Add(regions, static_cast<Language>(region.Language), region.Opening, region.Closing, text);
    return ToArtifacts(regions, text, *source);
  }
  bool fromUnit = false;
  if (document->Unit && document->Unit->Comments() && document->UnitSnapshot) {
    // The unit's answer is accepted until a block proves unusable.
    fromUnit = true;
    const auto& blocks = document->Unit->Comments()->CodeBlocks();
    regions.reserve(blocks.size());
    const bool same = document->UnitSnapshot == source;
    for (const auto& [opening, closing] : blocks) {
      Text::Span open = opening, close = closing;
      // The spans were measured in the unit's snapshot, so they are checked against its length
      // before being tracked from there to the client's text.
      if (!same && open.IsValid() && close.IsValid() && open.End() <= document->UnitSnapshot->TextLength() &&
          close.End() <= document->UnitSnapshot->TextLength()) {
        using Quillon::Text::Tracking::TextSnapSpan;
        using Quillon::Text::Tracking::TextSnapSpanOperations;
        open = TextSnapSpanOperations::TrackSpan(TextSnapSpan(document->UnitSnapshot, open), source, false, false);
        close = TextSnapSpanOperations::TrackSpan(TextSnapSpan(document->UnitSnapshot, close), source, false, false);
      }
      // One refused block discards the whole answer of the unit, because a partial list would pass
      // for a complete one.
      if (!Add(regions, Language::PHP, open, close, text)) {
        fromUnit = false;
        break;
      }
    }
    // Blocks the unit does not know in order (a text edited since) are no
    // answer either.
    for (size_t i = 1; fromUnit && i < regions.size(); ++i)
      if (regions[i].Outer.Start < regions[i - 1].Outer.End()) fromUnit = false;
  }
  if (!fromUnit) {
    // Blocks taken from the unit before it was given up must not mix with those from the tokens.
    regions.clear();
    // Tokens of another snapshot would carry offsets that do not fit this text; in that case the
    // text is lexed anew.
    if (document->Tokens && document->Tokens->Snapshot() == source) {
      auto& tokens = *document->Tokens;
      // The buffer is filled before its count is read, since the count bounds the loop.
      tokens.Tokenize(CodeSense::Parser::TokensBuffer::Any, CodeSense::Parser::TokensBuffer::Any);
      const int32_t count = tokens.Count();
      int32_t index = 0;
      regions = RegionsOfTokens(text, [&](Tokens& kind, Text::Span& span) {
        if (index >= count) return false;
        const auto token = tokens[index++];
        kind = token.Token;
        span = token.Span;
        return true;
      });
    } else {
      return FromText(text, *source);
    }
  }
  return ToArtifacts(regions, text, *source);
}

}  // namespace Quillon::PHP::Features::Editor
