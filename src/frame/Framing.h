#pragma once
// "Content-Length" framing of JSON-RPC messages, the byte level of the
// message reader and writer.
//
// Input: a header block of lines (each ended by LF, CRs dropped anywhere),
// closed by an empty line, then exactly Content-Length body bytes. Only the
// Content-Length header is used (its name matched ignoring ASCII case; the
// last one wins); every other well-formed header is ignored.
//
// A header block that does not give a usable length (missing, not a number,
// not positive, beyond the size limit) is a broken frame. The reader reports
// it and looks for the next header block instead of giving up: the bytes of
// a stray body are read as header lines, and a line whose start is garbage
// but that ends in "Content-Length: n" is taken as that header, so one bad
// frame costs at most itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "frame/ByteStreams.h"

namespace Quillon::LanguageServer::JsonRpc {

class FrameReader {
 public:
  // Larger bodies are refused as broken frames; no protocol message comes near it.
  static constexpr std::int64_t kMaxContentLength = std::int64_t{256} << 20;
  // A body buffer that grew beyond this is given back after a run of small messages.
  static constexpr std::size_t kLargeBufferSize = std::size_t{1} << 20;
  static constexpr int kSmallMessagesBeforeShrink = 101;

  enum class Result {
    Message,       // Body() holds the body
    BrokenFrame,   // Error() says why; the reader goes on with the next header block
    EndOfInput,    // see EndState()
  };
  enum class EndState { None, BetweenMessages, InsideHeader, InsideBody };

  explicit FrameReader(IInputStream& input);

  Result ReadFrame();

  // The body of the last message; valid until the next ReadFrame.
  std::string_view Body() const { return {body_.get(), bodyLength_}; }
  const std::string& Error() const { return error_; }
  EndState End() const { return end_; }
  std::size_t BodyCapacity() const { return bodyCapacity_; }

 private:
  enum class LineResult { Line, EndOfInput };
  enum class BlockResult { Length, Broken, EndOfInput };

  BlockResult ReadHeaderBlock(std::int64_t& length);
  LineResult ReadLine();
  void ProcessHeaderLine(std::int64_t& length, bool& malformed);
  bool ReadBody(std::int64_t length);
  void PrepareBodyBuffer(std::size_t length);
  void GrowBodyBuffer(std::size_t needed, std::size_t limit);
  bool FillInput();

  IInputStream& input_;
  std::unique_ptr<char[]> in_;
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;

  std::string line_;
  bool lineOverlong_ = false;
  bool lineHasBytes_ = false;

  std::unique_ptr<char[]> body_;
  std::size_t bodyCapacity_ = 0;
  std::size_t bodyLength_ = 0;
  int smallMessageCount_ = 0;

  std::string error_;
  EndState end_ = EndState::None;
};

// Writes the decimal digits of a non-negative value into the end of the
// buffer and returns them.
std::string_view IntToSpan(std::int64_t value, std::span<char, 20> buffer);

// Writes one frame: "Content-Length: n\r\n\r\n", the body, then flushes.
void WriteFrame(IOutputStream& output, std::string_view body);

}  // namespace Quillon::LanguageServer::JsonRpc
