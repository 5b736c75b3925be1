#pragma once
// Streaming JSON reading for data that is too large to hold whole or that is
// written by hand: the manual books come out of a gzip stream chunk by chunk,
// and package files may carry comments and trailing commas. The parser pushes
// one event per token into a handler; nothing of the text is kept beyond the
// chunk being read and the string being assembled.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/Json.h"

namespace Quillon::Platform {

// Receives the tokens in document order. Returning false stops the parse; the
// handler's Error() then names the reason.
class IJsonEventHandler {
 public:
  virtual ~IJsonEventHandler() = default;
  virtual bool Null() = 0;
  virtual bool Boolean(bool value) = 0;
  // isInteger: written without fraction or exponent and within int64 (the
  // value is then asInt64); asDouble is always set.
  virtual bool Number(bool isInteger, int64_t asInt64, double asDouble) = 0;
  virtual bool String(std::string_view utf8) = 0;
  virtual bool StartObject() = 0;
  virtual bool Key(std::string_view utf8) = 0;
  virtual bool EndObject() = 0;
  virtual bool StartArray() = 0;
  virtual bool EndArray() = 0;
  // Why the handler stopped the parse.
  virtual std::string Error() const = 0;
};

enum class JsonSyntax {
  Strict,   // RFC 8259 only
  Lenient,  // also // and /* */ comments and a comma before a closing bracket
};

// Fills the buffer with up to `count` bytes and returns how many; 0 at the end.
using JsonChunkSource = std::function<size_t(char* buffer, size_t count)>;

// Parses one JSON value (UTF-8, validated) from the source into the handler.
// Malformed input, input beyond options.MaxLength, nesting beyond
// options.MaxDepth and a handler that stops all throw JsonException; errors
// of the source (a corrupt gzip stream, say) propagate as they are.
void ReadJsonStream(const JsonChunkSource& source, IJsonEventHandler& handler, const JsonReadOptions& options = {},
                    JsonSyntax syntax = JsonSyntax::Strict);

// A source over text held in memory (which must outlive it).
JsonChunkSource JsonTextSource(std::string_view text);

// Reads strict JSON held whole in memory into the handler, several times
// faster than ReadJsonStream: strings without escapes reach the handler as
// views of the text, and plain runs are scanned eight bytes at a time. It
// only takes text that ReadJsonStream takes and gives the same events; on
// anything else (malformed or too deep or too long text, a number beyond the
// double range, a lone surrogate escape, a handler that stops) it returns
// false with the handler part-way, and the caller reads the text again with
// ReadJsonStream over a fresh handler, which gives the answer or the error.
bool TryReadJsonText(std::string_view text, IJsonEventHandler& handler, const JsonReadOptions& options = {});

}  // namespace Quillon::Platform
