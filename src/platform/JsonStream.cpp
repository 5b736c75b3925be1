#include "platform/JsonStream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// ---- the in-memory reader ----

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Strict JSON over contiguous text, pushing the same events as the RapidJSON
// pass. Anything it does not take whole ends it with false; errors are never
// worded here, since the caller's second pass words them.
class TextReader {
 public:
  TextReader(std::string_view text, IJsonEventHandler& handler, int maxDepth)
      : p_(text.data()), end_(text.data() + text.size()), handler_(handler), maxDepth_(maxDepth) {}

  bool Run() {
    for (;;) {
      // A value is expected.
      SkipSpace();
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        if (++depth_ > maxDepth_) return false;
        const bool object = c == '{';
        if (!(object ? handler_.StartObject() : handler_.StartArray())) return false;
        ++p_;
        SkipSpace();
        if (p_ < end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          --depth_;
          if (!(object ? handler_.EndObject() : handler_.EndArray())) return false;
        } else {
          open_.push_back(c);
          if (object && !Key()) return false;
          continue;
        }
      } else if (!Scalar()) {
        return false;
      }
      // After a value: a comma, the end of its container or of the text.
      for (;;) {
        SkipSpace();
        if (open_.empty()) return p_ == end_;
        if (p_ == end_) return false;
        const bool object = open_.back() == '{';
        if (*p_ == ',') {
          ++p_;
          if (object && !Key()) return false;
          break;
        }
        if (*p_ != (object ? '}' : ']')) return false;
        ++p_;
        open_.pop_back();
        --depth_;
        if (!(object ? handler_.EndObject() : handler_.EndArray())) return false;
      }
    }
  }

 private:
  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  bool Key() {
    SkipSpace();
    std::string_view key;
    if (p_ == end_ || *p_ != '"' || !ReadString(key) || !handler_.Key(key)) return false;
    SkipSpace();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    return true;
  }

  bool Scalar() {
    const char c = *p_;
    if (c == '"') {
      std::string_view text;
      return ReadString(text) && handler_.String(text);
    }
    if (c == 't') return Literal("true") && handler_.Boolean(true);
    if (c == 'f') return Literal("false") && handler_.Boolean(false);
    if (c == 'n') return Literal("null") && handler_.Null();
    if (c != '-' && (c < '0' || c > '9')) return false;
    const char* start = p_;
    bool plain = true;  // no fraction, no exponent
    while (p_ < end_ && ((*p_ >= '0' && *p_ <= '9') || *p_ == '-' || *p_ == '+' || *p_ == '.' || *p_ == 'e' || *p_ == 'E')) {
      plain = plain && *p_ != '.' && *p_ != 'e' && *p_ != 'E';
      ++p_;
    }
    bool isInteger = false;
    int64_t asInt64 = 0;
    double asDouble = 0;
    if (!ParseJsonNumber(std::string_view(start, static_cast<size_t>(p_ - start)), isInteger, asInt64, asDouble)) return false;
    if (!isInteger) {
      // Beyond the double range the first pass reports an error; what
      // underflows is left to it as well.
      if (!std::isfinite(asDouble) || (!plain && asDouble == 0 && HasNonZeroDigit(start, p_))) return false;
      asInt64 = 0;
    }
    return handler_.Number(isInteger, asInt64, asDouble);
  }

  static bool HasNonZeroDigit(const char* from, const char* to) {
    for (; from < to && *from != 'e' && *from != 'E'; ++from)
      if (*from >= '1' && *from <= '9') return true;
    return false;
  }

  bool Literal(std::string_view word) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  // Past the bytes that need no attention inside a string: not a quote, a
  // backslash, a control character or a byte of a multi-byte sequence.
  static const char* SkipPlain(const char* p, const char* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: a signed compare below 0x20 flags control
    // characters and every byte of 0x80 and above at once.
    {
      const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
      while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i flagged =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(flagged))) return p + std::countr_zero(mask);
        p += 16;
      }
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
      constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
      while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
        // Each term flags its bytes exactly up to the first flagged one,
        // which is all that is read of it.
        const uint64_t flagged = (w & kHigh) | ((w - kOnes * 0x20) & ~w & kHigh) | ((quote - kOnes) & ~quote & kHigh) |
                                 ((backslash - kOnes) & ~backslash & kHigh);
        if (flagged) return p + (std::countr_zero(flagged) >> 3);
        p += 8;
      }
    }
    while (p < end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p;
    }
    return p;
  }

  // Past one well-formed UTF-8 sequence of two to four bytes at p_, or false.
  bool SkipSequence() {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const size_t left = static_cast<size_t>(end_ - p_);
    const unsigned char c = s[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      else if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      else if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (left < length || s[1] < low || s[1] > high) return false;
    for (size_t i = 2; i < length; ++i)
      if (s[i] < 0x80 || s[i] > 0xBF) return false;
    p_ += length;
    return true;
  }

  // The string whose opening quote is at p_: a view of the text when it has
  // no escapes, else of the unescaped copy (valid until the next string).
  // Most strings (every key, nearly every value) are plain bytes whose
  // closing quote lies in the first sixteen or so: found here without the
  // setting up the escapes and sequences ask for.
  bool ReadString(std::string_view& out) {
#if defined(__SSE2__)
    const char* start = p_ + 1;
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
    for (const char* p = start; end_ - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i flagged =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), _mm_cmplt_epi8(v, space));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(flagged))) {
        p += std::countr_zero(mask);
        if (*p != '"') break;
        out = std::string_view(start, static_cast<size_t>(p - start));
        p_ = p + 1;
        return true;
      }
    }
#endif
    return ReadAnyString(out);
  }

  // The same for any string, escapes and sequences too.
  [[gnu::noinline]] bool ReadAnyString(std::string_view& out) {
    const char* start = ++p_;
    for (;;) {
      p_ = SkipPlain(p_, end_);
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\') break;
      if (c < 0x80 || !SkipSequence()) return false;
    }
    scratch_.assign(start, static_cast<size_t>(p_ - start));
    for (;;) {
      const char* run = p_;
      p_ = SkipPlain(p_, end_);
      scratch_.append(run, static_cast<size_t>(p_ - run));
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = scratch_;
        ++p_;
        return true;
      }
      if (c >= 0x80) {
        run = p_;
        if (!SkipSequence()) return false;
        scratch_.append(run, static_cast<size_t>(p_ - run));
        continue;
      }
      if (c != '\\' || ++p_ == end_) return false;
      switch (*p_++) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          uint32_t unit;
          if (!Hex4(unit)) return false;
          if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Only a whole pair; the first pass decides on a lone half.
            uint32_t second;
            if (unit > 0xDBFF || end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!Hex4(second) || second < 0xDC00 || second > 0xDFFF) return false;
            unit = 0x10000 + ((unit - 0xD800) << 10) + (second - 0xDC00);
          }
          AppendUtf8(unit);
          break;
        }
        default: return false;
      }
    }
  }

  bool Hex4(uint32_t& value) {
    if (end_ - p_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      value <<= 4;
      if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  void AppendUtf8(uint32_t cp) {
    if (cp < 0x80) {
      scratch_ += static_cast<char>(cp);
    } else if (cp < 0x800) {
      scratch_ += static_cast<char>(0xC0 | (cp >> 6));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      scratch_ += static_cast<char>(0xE0 | (cp >> 12));
      scratch_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      scratch_ += static_cast<char>(0xF0 | (cp >> 18));
      scratch_ += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      scratch_ += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      scratch_ += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  const char* p_;
  const char* end_;
  IJsonEventHandler& handler_;
  int maxDepth_;
  int depth_ = 0;
  std::vector<char> open_;  // '{' or '[' of each open container
  std::string scratch_;
};

}  // namespace

JsonChunkSource JsonTextSource(std::string_view text) {
  return [text, pos = size_t(0)](char* buffer, size_t count) mutable {
    const size_t n = std::min(count, text.size() - pos);
    std::copy_n(text.data() + pos, n, buffer);
    pos += n;
    return n;
  };
}

bool TryReadJsonText(std::string_view text, IJsonEventHandler& handler, const JsonReadOptions& options) {
  if (text.size() > options.MaxLength) return false;
  return TextReader(text, handler, std::clamp(options.MaxDepth, 0, kHardMaxDepth)).Run();
}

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
