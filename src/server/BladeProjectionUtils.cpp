/*
 * Builds a PHP text from the blocks the Blade parser finds, and uses a projection's segments the
 * other way round to find the HTML between them. A segment ties an offset in the projected text to
 * spans of the template, so text and segments must grow in step. The tokenizer works on the
 * template itself and steps over the outer span of each segment.
 */
#include "server/BladeProjectionUtils.h"

#include <string>

#include "frameworks/blade/BladeBlockParser.h"
#include "platform/Exceptions.h"

namespace Quillon::PHP::LanguageServer {

using Blade::BladeBlockType;
using Text::Span;

std::shared_ptr<TextProjection> BladeProjectionUtils::CreateBladeProjection(
    const std::shared_ptr<const ITextSnap>& snapshot) {
  // A null snapshot counts as empty text. The view does not own its characters, so the local chars
  // must stay alive while text is in use.
  auto chars = snapshot ? snapshot->Text() : ::Quillon::Text::Compression::SharedChars();
  std::u16string_view text = chars.View();
  auto blocks = Blade::BladeBlockParser(text).ResolveBlocks();
  auto mapping = std::make_shared<std::vector<ProjectionArtifact>>();
  std::u16string projected;
  auto copy = [&](Span span) { projected.append(text.substr(static_cast<size_t>(span.Start), static_cast<size_t>(span.Length))); };
  for (const auto& block : blocks) {
    if (block.Type == BladeBlockType::PHP) {
      if (!block.Prefix || block.Prefix->empty()) {
        projected += u"<?php";
      } else {
        projected += u"<?php\n";
        projected += *block.Prefix;
      }
      // Recorded after the opening text and before the copy, so the size is the offset where the
      // content will start: 5 for a first block with no prefix, right after "<?php". A block with
      // empty content still gets its segment.
      mapping->emplace_back(PhpArtifactLanguage::Blade, static_cast<int32_t>(projected.size()), block.ContentSpan,
                            block.Span);
      if (block.ContentSpan.Length > 0) copy(block.ContentSpan);
      if (block.Suffix) projected += *block.Suffix;
      projected += u";\n?>\n";
    } else if (block.Type == BladeBlockType::Use) {
      Span name;
      Blade::BladeBlockProjectionHelper::Alias alias;
      // A block skipped here leaves neither text nor segment, so the tokenizer later scans its
      // characters as part of a gap.
      if (!Blade::BladeBlockProjectionHelper::TryProjectUseBlock(text, block, name, alias) || name.Length <= 0) continue;
      projected += u"<?php use ";
      mapping->emplace_back(PhpArtifactLanguage::Blade, static_cast<int32_t>(projected.size()), name, block.Span);
      copy(name);
      // The alias is added after the segment's name and has no segment of its own.
      if (!alias.Text.empty() && alias.Span.Length > 0) {
        projected += u" as ";
        projected += alias.Text;
      }
      projected += u"; ?>\n";
    }
  }
  std::shared_ptr<const ITextSnap> content = Quillon::Text::Snapshot::TextSnap::Create(nullptr, std::move(projected), 0);
  return std::make_shared<TextProjection>(std::move(mapping), snapshot, std::move(content));
}

std::vector<Editor::SimpleHtmlScaner::HtmlToken> BladeProjectionUtils::TokenizeHtmlInProjection(
    const ITextProjection* projection) {
  if (!projection) throw Platform::ArgumentNullException("projection");
  std::vector<Editor::SimpleHtmlScaner::HtmlToken> tokens;
  std::shared_ptr<const ITextSnap> source;
  if (!TextProjectionExtensions::HasSourceSnapshot(*projection, source)) return tokens;
  auto chars = source->Text();
  std::u16string_view text = chars.View();
  auto length = static_cast<int32_t>(text.size());
  std::vector<Span> gaps;
  int32_t from = 0;
  if (const auto* segments = projection->ProjectionMapping()) {
    for (const auto& segment : *segments) {
      // With segments at 10..20 and 30..35 in 50 characters the gaps are 0..10, 20..30 and 35..50.
      // The max calls turn an overlap into an empty gap and keep from moving forward; segments
      // must come in order of their start.
      gaps.push_back(Span::FromBounds(from, std::max(from, segment.OuterSpan.Start)));
      from = std::max(from, segment.OuterSpan.End());
    }
  }
  gaps.push_back(Span::FromBounds(from, std::max(from, length)));
  for (Span gap : gaps) {
    if (gap.Length <= 0) continue;
    Editor::SimpleHtmlScaner scanner(text, gap.Start, gap.End());
    while (scanner.Position() < gap.End()) {
      int32_t before = scanner.Position();
      auto token = scanner.ParseHtml(true);
      // A scan that does not advance would repeat forever, so its token is dropped and the rest of
      // the gap is left.
      if (scanner.Position() == before) break;
      tokens.push_back(token);
    }
  }
  return tokens;
}

}  // namespace Quillon::PHP::LanguageServer
