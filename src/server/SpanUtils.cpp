/*
 * Converts between text offsets and line/character positions through a line-break table. ToRange
 * builds on ToPosition, and GetPos goes the other way. Count() serves as the index of the last
 * line, so a line equal to it is still inside the text.
 */
#include "server/SpanUtils.h"

#include "text/TextUtils.h"

namespace Quillon::PHP::LanguageServer {

using Text::TextUtils;

SpanUtils::Position SpanUtils::ToPosition(int32_t offset, const Text::ILineBreaks& lineBreaks) {
  if (offset >= lineBreaks.TextLength()) {
    const int32_t last = lineBreaks.Count();
    return Position(last, TextUtils::GetLineSpan(lineBreaks, last).Length);
  }
  if (offset < 0) return Position(-1, 0);
  int32_t line = 0, column = 0;
  TextUtils::GetLineColumnFromPosition(lineBreaks, offset, line, column);
  return Position(line, column);
}

SpanUtils::Range SpanUtils::ToRange(Text::Span span, const Text::ILineBreaks& lineBreaks) {
  if (!span.IsValid()) return Range();
  // Summed in 64 bits because start plus length can pass INT32_MAX; the capped value then counts
  // as past the end in ToPosition.
  const int64_t end = static_cast<int64_t>(span.Start) + span.Length;
  return Range(ToPosition(span.Start, lineBreaks),
               ToPosition(end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end), lineBreaks));
}

int32_t SpanUtils::GetPos(Position position, const Text::ILineBreaks& lineBreaks) {
  if (position.Line > lineBreaks.Count()) return lineBreaks.TextLength();
  if (position.Line < 0) return 0;
  const Text::Span line = TextUtils::GetLineSpan(lineBreaks, position.Line);
  if (position.Character <= 0) return line.Start;
  if (position.Character < line.Length) return line.Start + position.Character;
  return line.End();
}

}  // namespace Quillon::PHP::LanguageServer
