#pragma once
// The one place where offsets of the model become protocol positions and
// ranges and back. Offsets, lengths and characters all count UTF-16 units;
// no encoding is converted here. Every conversion is total: out-of-range
// input is clamped as each function says.
#include <cstdint>

#include "frame/DocumentRecords.h"
#include "text/LineBreaks.h"
#include "text/Span.h"

namespace Quillon::PHP::LanguageServer {

class SpanUtils {
 public:
  SpanUtils() = delete;
  using Position = Quillon::LanguageServer::Protocol::Position;
  using Range = Quillon::LanguageServer::Protocol::Range;

  // An offset at or past the end is the end of the last line; a negative one
  // is line -1, character 0.
  static Position ToPosition(int32_t offset, const Text::ILineBreaks& lineBreaks);
  // From the position of the start to that of the end; the invalid span gives
  // the all-zero range.
  static Range ToRange(Text::Span span, const Text::ILineBreaks& lineBreaks);
  // A line past the last gives the text's length, a negative one 0; a
  // character past the end of its line lands after the line's break.
  static int32_t GetPos(Position position, const Text::ILineBreaks& lineBreaks);
  static int32_t GetPos(int32_t line, int32_t character, const Text::ILineBreaks& lineBreaks) {
    return GetPos(Position(line, character), lineBreaks);
  }
};

}  // namespace Quillon::PHP::LanguageServer
