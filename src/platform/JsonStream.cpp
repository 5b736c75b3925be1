#include "platform/JsonStream.h"

#include <algorithm>
#include <array>
#include <string>

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace Quillon::Platform {

namespace {

constexpr int kHardMaxDepth = 1000;
constexpr size_t kChunk = 16 * 1024;

// RapidJSON's input stream over the chunk source. A 0 byte reads as the end
// to the parser, so the stream remembers whether the source really ended:
// a NUL in the text, and text beyond the length limit, are errors of ours.
class ChunkStream {
 public:
  using Ch = char;

  ChunkStream(const JsonChunkSource& source, size_t maxLength) : source_(source), maxLength_(maxLength) { Fill(); }

  Ch Peek() const { return *current_; }
  Ch Take() {
    Ch c = *current_;
    if (current_ < last_) {
      ++current_;
      if (current_ == last_) Fill();
    }
    return c;
  }
  size_t Tell() const { return consumed_ + static_cast<size_t>(current_ - buffer_.data()); }

  bool AtEnd() const { return ended_ && current_ == last_; }
  bool TooLong() const { return tooLong_; }

  // Writing is not used by the reader.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

 private:
  void Fill() {
    consumed_ += static_cast<size_t>(last_ - buffer_.data());
    current_ = last_ = buffer_.data();
    *last_ = '\0';
    if (ended_) return;
    size_t room = kChunk;
    if (consumed_ >= maxLength_) room = 1;  // one byte more tells "too long" from "just fits"
    size_t n = source_(buffer_.data(), std::min(room, kChunk));
    if (n == 0) {
      ended_ = true;
      return;
    }
    if (consumed_ + n > maxLength_) {
      tooLong_ = true;
      ended_ = true;
      return;
    }
    last_ = buffer_.data() + n;
    *last_ = '\0';
  }

  const JsonChunkSource& source_;
  size_t maxLength_;
  std::array<char, kChunk + 1> buffer_{};
  char* current_ = buffer_.data();
  char* last_ = buffer_.data();
  size_t consumed_ = 0;
  bool ended_ = false;
  bool tooLong_ = false;
};

// Adapts RapidJSON's handler calls to ours and keeps the nesting depth.
class Adapter {
 public:
  Adapter(IJsonEventHandler& handler, int maxDepth) : handler_(handler), maxDepth_(maxDepth) {}

  bool Null() { return handler_.Null(); }
  bool Bool(bool b) { return handler_.Boolean(b); }
  bool Int(int i) { return handler_.Number(true, i, i); }
  bool Uint(unsigned u) { return handler_.Number(true, u, u); }
  bool Int64(int64_t i) { return handler_.Number(true, i, static_cast<double>(i)); }
  bool Uint64(uint64_t u) {
    if (u <= static_cast<uint64_t>(INT64_MAX)) return handler_.Number(true, static_cast<int64_t>(u), static_cast<double>(u));
    return handler_.Number(false, 0, static_cast<double>(u));
  }
  bool Double(double d) { return handler_.Number(false, 0, d); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
  bool String(const char* s, rapidjson::SizeType n, bool) { return handler_.String(std::string_view(s, n)); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return handler_.Key(std::string_view(s, n)); }
  bool StartObject() { return Enter() && handler_.StartObject(); }
  bool EndObject(rapidjson::SizeType) { --depth_; return handler_.EndObject(); }
  bool StartArray() { return Enter() && handler_.StartArray(); }
  bool EndArray(rapidjson::SizeType) { --depth_; return handler_.EndArray(); }

  bool DepthExceeded() const { return depthExceeded_; }

 private:
  bool Enter() {
    if (++depth_ > maxDepth_) {
      depthExceeded_ = true;
      return false;
    }
    return true;
  }

  IJsonEventHandler& handler_;
  int maxDepth_;
  int depth_ = 0;
  bool depthExceeded_ = false;
};

template <unsigned Flags>
rapidjson::ParseResult Parse(ChunkStream& stream, Adapter& adapter) {
  rapidjson::Reader reader;
  return reader.Parse<Flags | rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                      rapidjson::kParseFullPrecisionFlag>(stream, adapter);
}

}  // namespace

void ReadJsonStream(const JsonChunkSource& source, IJsonEventHandler& handler, const JsonReadOptions& options,
                    JsonSyntax syntax) {
  ChunkStream stream(source, options.MaxLength);
  Adapter adapter(handler, std::clamp(options.MaxDepth, 0, kHardMaxDepth));
  rapidjson::ParseResult result = syntax == JsonSyntax::Lenient
                                      ? Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag>(stream, adapter)
                                      : Parse<rapidjson::kParseNoFlags>(stream, adapter);
  if (stream.TooLong()) throw JsonException("JSON text is longer than " + std::to_string(options.MaxLength) + " bytes.");
  if (adapter.DepthExceeded())
    throw JsonException("JSON nesting is deeper than " + std::to_string(options.MaxDepth) + " levels.");
  if (result.IsError()) {
    std::string reason = result.Code() == rapidjson::kParseErrorTermination ? handler.Error()
                                                                             : rapidjson::GetParseError_En(result.Code());
    throw JsonException(reason + " (at byte " + std::to_string(result.Offset()) + ")");
  }
  if (!stream.AtEnd()) throw JsonException("Unexpected data after the JSON value (at byte " + std::to_string(stream.Tell()) + ")");
}

}  // namespace Quillon::Platform
