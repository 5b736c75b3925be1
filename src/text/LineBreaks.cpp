#include "text/LineBreaks.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "text/ListObjectPool.h"

namespace Quillon::PHP::Text {

namespace {

// The line of a position is the number of line ends not greater than it.
template <typename T>
bool LineOf(const std::vector<T>& ends, int32_t textLength, int32_t position, int32_t& line) {
  if (position < 0 || position > textLength) {
    line = 0;
    return false;
  }
  if (position == textLength) {
    line = static_cast<int32_t>(ends.size());
    return true;
  }
  auto it = std::upper_bound(ends.begin(), ends.end(), position,
                             [](int32_t p, T end) { return p < static_cast<int32_t>(end); });
  line = static_cast<int32_t>(it - ends.begin());
  return true;
}

}  // namespace

bool LineBreaks::TryGetLineAtPosition(int32_t position, int32_t& line) const {
  if (position < 0 || position > TextLength()) {
    line = 0;
    return false;
  }
  if (position == TextLength()) {
    line = Count();
    return true;
  }
  int32_t low = 0, high = Count();
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    if (position < EndOfLineBreak(middle))
      high = middle;
    else
      low = middle + 1;
  }
  line = low;
  return true;
}

void LineBreaks::CalculateLineEnds(std::vector<int32_t>& lineEnds, std::u16string_view text) {
  const char16_t* data = text.data();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t c = data[i];
    if (c > u'\r') continue;  // the common case: no break character at all
    if (c == u'\n') {
      lineEnds.push_back(static_cast<int32_t>(i + 1));
    } else if (c == u'\r') {
      if (i + 1 < n && data[i + 1] == u'\n') ++i;
      lineEnds.push_back(static_cast<int32_t>(i + 1));
    }
  }
}

std::shared_ptr<const LineBreaks> LineBreaks::Create(std::u16string_view text) {
  if (text.data() == nullptr && text.empty()) throw Platform::ArgumentNullException("text");
  auto list = PHP::Utilities::ListObjectPool<int32_t>::Allocate();
  CalculateLineEnds(*list, text);
  auto result = Create(text, *list);
  PHP::Utilities::ListObjectPool<int32_t>::Free(std::move(list));
  return result;
}

std::shared_ptr<const LineBreaks> LineBreaks::Create(std::u16string_view text, const std::vector<int32_t>& lineEnds) {
  if (text.data() == nullptr && text.empty()) throw Platform::ArgumentNullException("text");
  if (text.size() > static_cast<size_t>(INT32_MAX)) throw Platform::ArgumentOutOfRangeException("text");
  return Create(static_cast<int32_t>(text.size()), lineEnds);
}

std::shared_ptr<const LineBreaks> LineBreaks::Create(int32_t textLength, const std::vector<int32_t>& lineEnds) {
  if (textLength < 0) throw Platform::ArgumentException("textLength");
  if (!lineEnds.empty() && lineEnds.back() > 0xFFFF)
    return std::make_shared<IntLineBreaks>(textLength, std::vector<int32_t>(lineEnds));
  std::vector<uint16_t> shorts(lineEnds.size());
  for (size_t i = 0; i < lineEnds.size(); ++i) shorts[i] = static_cast<uint16_t>(lineEnds[i]);
  return std::make_shared<ShortLineBreaks>(textLength, std::move(shorts));
}

int32_t ShortLineBreaks::EndOfLineBreak(int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::IndexOutOfRangeException();
  return lineEnds_[static_cast<size_t>(index)];
}

bool ShortLineBreaks::TryGetLineAtPosition(int32_t position, int32_t& line) const {
  return LineOf(lineEnds_, TextLength(), position, line);
}

int32_t IntLineBreaks::EndOfLineBreak(int32_t index) const {
  if (index < 0 || index >= Count()) throw Platform::IndexOutOfRangeException();
  return lineEnds_[static_cast<size_t>(index)];
}

bool IntLineBreaks::TryGetLineAtPosition(int32_t position, int32_t& line) const {
  return LineOf(lineEnds_, TextLength(), position, line);
}

}  // namespace Quillon::PHP::Text
