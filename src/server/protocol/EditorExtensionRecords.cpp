/*
 * Builds the record of one island from two offset spans: the outer span is first widened to hold
 * the inner one, then the ranges and separator lengths are derived from the settled offsets.
 */
#include "server/protocol/EditorExtensionRecords.h"

#include <algorithm>

namespace Quillon::PHP::LSP::Protocol::Quillon {

namespace {
::Quillon::LanguageServer::Protocol::Position PositionAt(const ::Quillon::PHP::Text::ILineBreaks& lineBreaks, int32_t offset) {
  int32_t line = 0;
  lineBreaks.TryGetLineAtPosition(offset, line);
  int32_t lineStart = line == 0 ? 0 : lineBreaks.EndOfLineBreak(line - 1);
  return {line, offset - lineStart};
}
}  // namespace

PhpArtifact::PhpArtifact(PhpArtifactLanguage language, ::Quillon::PHP::Text::Span outerSpan, ::Quillon::PHP::Text::Span innerSpan,
                         const ::Quillon::PHP::Text::ILineBreaks& lineBreaks, PhpArtifactLocationKind locationKind)
    : language_(language), locationKind_(locationKind) {
  int32_t innerStart = innerSpan.Start;
  int32_t innerEnd = std::max(innerSpan.Start, innerSpan.Start + innerSpan.Length);
  int32_t outerStart = std::min(outerSpan.Start, innerStart);
  int32_t outerEnd = std::max(outerSpan.Start + std::max(outerSpan.Length, 0), innerEnd);
  outerSpan_ = ::Quillon::PHP::Text::Span(outerStart, outerEnd - outerStart);
  range_ = Range(PositionAt(lineBreaks, outerStart), PositionAt(lineBreaks, outerEnd));
  innerRange_ = Range(PositionAt(lineBreaks, innerStart), PositionAt(lineBreaks, innerEnd));
  // Neither length can be negative, because the outer span was widened first: outer 10 to 30
  // around inner 15 to 27 gives 5 and 3.
  leftSeparatorLength_ = innerStart - outerStart;
  rightSeparatorLength_ = outerEnd - innerEnd;
}

}  // namespace Quillon::PHP::LSP::Protocol::Quillon
