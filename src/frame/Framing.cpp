/*
 * Cuts a byte stream into messages by their length headers and writes messages out in the same
 * form. ReadFrame runs one cycle: ReadHeaderBlock gathers lines through ReadLine and
 * ProcessHeaderLine up to a blank one, then ReadBody collects as many bytes as the header
 * promised. Lines and bodies draw on one input buffer whose unread part lies between inPos_ and
 * inEnd_, so bytes read past one frame stay there for the next. A broken block consumes only its
 * header lines, and the next ReadFrame call carries on right after them. WriteFrame shares no
 * state with the reader.
 */
#include "frame/Framing.h"

#include <algorithm>
#include <cstring>

#include "platform/Ascii.h"
#include "platform/Exceptions.h"

namespace Quillon::LanguageServer::JsonRpc {

namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr std::size_t kBodyGrowStep = 64 * 1024;
// A header line is never this long; longer lines are garbage of which only
// the tail is kept, so that a header glued to its end is still found.
constexpr std::size_t kMaxLineLength = 8 * 1024;
// Well below kMaxLineLength, so an endless line is cut once per several kilobytes rather than on
// every refill.
constexpr std::size_t kKeptLineTail = 1024;

constexpr std::string_view kContentLength = "content-length";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Characters of a header field name (an HTTP token).
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// Parses an optionally signed decimal integer with 64-bit overflow detection.
enum class NumberResult { Ok, NotANumber, Overflow };
// Leaves value untouched unless the result is Ok. A negative number such as "-5" is Ok here;
// ReadHeaderBlock turns it down.
NumberResult ParseLength(std::string_view text, std::int64_t& value) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Reached by a blank value and by a lone sign.
  if (text.empty()) return NumberResult::NotANumber;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return NumberResult::NotANumber;
    v = v * 10 + static_cast<unsigned>(c - '0');
    if (v > static_cast<std::uint64_t>(INT64_MAX)) return NumberResult::Overflow;
  }
  value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return NumberResult::Ok;
}

// Finds the last "Content-Length" (any ASCII case) that is followed by a colon
// and a value, and returns that value; empty when there is none.
std::string_view FindGluedContentLength(std::string_view line) {
  if (line.size() < kContentLength.size()) return {};
  // Runs from the last possible start down to 0; testing before the decrement keeps the unsigned
  // index from wrapping. A match without a colon or value is passed over in favour of an earlier
  // one.
  for (std::size_t p = line.size() - kContentLength.size() + 1; p-- > 0;) {
    if (!Platform::EqualsAsciiIgnoreCase(line.substr(p, kContentLength.size()), kContentLength)) continue;
    std::string_view rest = line.substr(p + kContentLength.size());
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() != ':') continue;
    rest = Trim(rest.substr(1));
    if (!rest.empty()) return rest;
  }
  return {};
}

}  // namespace

// Keeps a reference to the stream, which must outlive the reader.
FrameReader::FrameReader(IInputStream& input)
    : input_(input), in_(std::make_unique_for_overwrite<char[]>(kInputBufferSize)) {}

// Overwrites the whole buffer, so call it only when inPos_ has reached inEnd_. A read of 0 bytes
// counts as end of input and leaves the buffer empty.
bool FrameReader::FillInput() {
  inPos_ = 0;
  inEnd_ = input_.Read(std::span<char>(in_.get(), kInputBufferSize));
  return inEnd_ > 0;
}

FrameReader::LineResult FrameReader::ReadLine() {
  line_.clear();
  lineOverlong_ = false;
  lineHasBytes_ = false;
  for (;;) {
    if (inPos_ == inEnd_ && !FillInput()) return LineResult::EndOfInput;
    const char* start = in_.get() + inPos_;
    const char* end = in_.get() + inEnd_;
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    const char* stop = lf ? lf : end;
    // Set for a lone CR too, although line_ stays empty, so that input ending there is reported as
    // InsideHeader.
    if (stop > start) lineHasBytes_ = true;
    for (const char* p = start; p < stop; ++p)
      if (*p != '\r') line_.push_back(*p);
    // Checked once per buffered chunk, so line_ can briefly exceed the limit by up to one input
    // buffer.
    if (line_.size() > kMaxLineLength) {
      line_.erase(0, line_.size() - kKeptLineTail);
      lineOverlong_ = true;
    }
    inPos_ = static_cast<std::size_t>(stop - in_.get());
    if (lf) {
      ++inPos_;
      return LineResult::Line;
    }
  }
}

void FrameReader::ProcessHeaderLine(std::int64_t& length, bool& malformed) {
  std::string_view line = line_;
  std::string_view value;
  bool isLengthHeader = false;
  std::size_t colon = line.find(':');
  bool wellFormed = false;
  // An overlong line has lost its start, so its first colon proves nothing and it goes straight to
  // the glued search.
  if (!lineOverlong_ && colon != std::string_view::npos && colon > 0) {
    std::string_view name = Trim(line.substr(0, colon));
    if (IsToken(name)) {
      wellFormed = true;
      // A line ending in its colon has no value and is ignored like any other.
      if (colon + 1 < line.size() && Platform::EqualsAsciiIgnoreCase(name, kContentLength)) {
        isLengthHeader = true;
        value = line.substr(colon + 1);
      }
    }
  }
  if (!wellFormed) {
    // Example: in {"a":1}Content-Length: 12 the text before the first colon is {"a", which is no
    // token, so the search runs and yields "12".
    value = FindGluedContentLength(line);
    isLengthHeader = !value.empty();
  }
  if (!isLengthHeader) return;
  std::int64_t parsed = 0;
  switch (ParseLength(value, parsed)) {
    case NumberResult::Ok:
      length = parsed;
      break;
    case NumberResult::NotANumber:
      // Stays set for the rest of the block: a later valid Content-Length does not rescue it.
      malformed = true;
      // The quoted value is capped at 64 characters because a stray body can make it thousands
      // long.
      error_ = "Invalid Content-Length: '" + std::string(Trim(value).substr(0, 64)) + "'";
      break;
    case NumberResult::Overflow:
      malformed = true;
      error_ = "Content-Length is too large: '" + std::string(Trim(value).substr(0, 64)) + "'";
      break;
  }
}

FrameReader::BlockResult FrameReader::ReadHeaderBlock(std::int64_t& length) {
  // Remains -1 when no line supplies a length, and then fails the "length < 1" test below.
  length = -1;
  bool anyLine = false;
  bool malformed = false;
  for (;;) {
    if (ReadLine() == LineResult::EndOfInput) {
      end_ = (anyLine || lineHasBytes_) ? EndState::InsideHeader : EndState::BetweenMessages;
      return BlockResult::EndOfInput;
    }
    if (line_.empty() && !lineOverlong_) {
      // Blank lines between frames (a stray line end after a body) are no block.
      if (!anyLine) continue;
      break;
    }
    anyLine = true;
    ProcessHeaderLine(length, malformed);
  }
  if (malformed) return BlockResult::Broken;
  if (length < 1) {
    error_ = "Unexpected Content-Length: " + std::to_string(length);
    return BlockResult::Broken;
  }
  if (length > kMaxContentLength) {
    error_ = "Content-Length " + std::to_string(length) + " exceeds the limit of " +
             std::to_string(kMaxContentLength) + " bytes";
    return BlockResult::Broken;
  }
  return BlockResult::Length;
}

// Needs needed <= limit. Doubling keeps the number of copies low, and the limit trims the last
// step: with 64 KiB held, 65 KiB needed and a limit of 100 KiB, the new size is 100 KiB, not 128.
void FrameReader::GrowBodyBuffer(std::size_t needed, std::size_t limit) {
  if (needed <= bodyCapacity_) return;
  std::size_t capacity = std::max({needed, bodyCapacity_ * 2, kBodyGrowStep});
  capacity = std::min(capacity, limit);
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (bodyLength_ > 0) std::memcpy(grown.get(), body_.get(), bodyLength_);
  body_ = std::move(grown);
  bodyCapacity_ = capacity;
}

// Counts small messages in a row only while the buffer is oversized; a large one restarts the
// count. The comparison uses the value before the increment, so the 102nd small message shrinks
// the buffer. Old contents are not copied, so this must run before any body byte is stored.
void FrameReader::PrepareBodyBuffer(std::size_t length) {
  // One huge message must not pin its buffer for the life of the process.
  if (bodyCapacity_ > kLargeBufferSize) {
    if (length > kLargeBufferSize) {
      smallMessageCount_ = 0;
    } else if (smallMessageCount_++ >= kSmallMessagesBeforeShrink) {
      smallMessageCount_ = 0;
      body_ = std::make_unique_for_overwrite<char[]>(kLargeBufferSize);
      bodyCapacity_ = kLargeBufferSize;
    }
  }
}

bool FrameReader::ReadBody(std::int64_t length64) {
  // The cast loses nothing, since ReadHeaderBlock lets through only 1 to kMaxContentLength.
  const auto length = static_cast<std::size_t>(length64);
  PrepareBodyBuffer(length);
  bodyLength_ = 0;
  // The buffer grows with the bytes that actually arrive, never to the
  // claimed length up front.
  while (bodyLength_ < length) {
    std::size_t want = length - bodyLength_;
    if (inPos_ < inEnd_) {
      std::size_t n = std::min(want, inEnd_ - inPos_);
      GrowBodyBuffer(bodyLength_ + n, length);
      std::memcpy(body_.get() + bodyLength_, in_.get() + inPos_, n);
      inPos_ += n;
      bodyLength_ += n;
      continue;
    }
    if (want < kInputBufferSize) {
      // Small remainders go through the input buffer, which also picks up
      // the start of the next frame in the same read.
      if (!FillInput()) return false;
      continue;
    }
    // Large remainders skip the input buffer. Example: length 100000 with 20000 bytes already
    // buffered leaves 80000, so the buffer grows to 100000 and the rest is read straight into it.
    GrowBodyBuffer(std::min(length, bodyLength_ + kBodyGrowStep), length);
    // A buffer kept from a bigger message may have more room than this body needs; capping at want
    // keeps the read out of the next frame.
    std::size_t room = std::min(want, bodyCapacity_ - bodyLength_);
    std::size_t n = input_.Read(std::span<char>(body_.get() + bodyLength_, room));
    if (n == 0) return false;
    bodyLength_ += n;
  }
  return true;
}

FrameReader::Result FrameReader::ReadFrame() {
  error_.clear();
  end_ = EndState::None;
  // From here on Body() is empty until a whole body has arrived.
  bodyLength_ = 0;
  std::int64_t length = -1;
  switch (ReadHeaderBlock(length)) {
    case BlockResult::EndOfInput:
      return Result::EndOfInput;
    case BlockResult::Broken:
      return Result::BrokenFrame;
    case BlockResult::Length:
      break;
  }
  if (!ReadBody(length)) {
    end_ = EndState::InsideBody;
    // Drops the partial body so that Body() never shows a truncated message.
    bodyLength_ = 0;
    return Result::EndOfInput;
  }
  return Result::Message;
}

// The result points into the caller's buffer and lives no longer than it. Digits fill from the
// back: 120 occupies the last three places.
std::string_view IntToSpan(std::int64_t value, std::span<char, 20> buffer) {
  if (value < 0) throw Platform::ArgumentOutOfRangeException("value");
  std::size_t pos = buffer.size();
  auto v = static_cast<std::uint64_t>(value);
  // The body runs at least once, so 0 gives "0" rather than nothing.
  do {
    buffer[--pos] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  return {buffer.data() + pos, buffer.size() - pos};
}

void WriteFrame(IOutputStream& output, std::string_view body) {
  static constexpr std::string_view kHeader = "Content-Length: ";
  static constexpr std::string_view kHeaderEnd = "\r\n\r\n";
  char digits[20];
  std::string_view length = IntToSpan(static_cast<std::int64_t>(body.size()), digits);
  // One write for the header keeps a frame to two system calls.
  char header[kHeader.size() + sizeof(digits) + kHeaderEnd.size()];
  std::size_t n = 0;
  std::memcpy(header + n, kHeader.data(), kHeader.size());
  n += kHeader.size();
  std::memcpy(header + n, length.data(), length.size());
  n += length.size();
  std::memcpy(header + n, kHeaderEnd.data(), kHeaderEnd.size());
  n += kHeaderEnd.size();
  output.Write(std::string_view(header, n));
  if (!body.empty()) output.Write(body);
  output.Flush();
}

}  // namespace Quillon::LanguageServer::JsonRpc
