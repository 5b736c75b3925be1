#include "text/CompressedString.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "text/StringExtensions.h"
#include "text/TextObjectPools.h"

namespace Quillon::Text::Compression {

namespace {

// Our own stores keep unpaired surrogates, so that every text round-trips.
constexpr TextEncoding StoreEncoding = TextEncoding::Utf8KeepSurrogates;

class CorruptDataError : public std::runtime_error {
 public:
  explicit CorruptDataError(const std::string& what) : std::runtime_error("Invalid compressed data: " + what) {}
};

// Inflates a raw DEFLATE stream and hands the decoded text to `consume` one
// chunk at a time; `consume` returns false to stop early.
template <typename Consume>
void InflateText(std::span<const uint8_t> bytes, Consume&& consume) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  zs.next_in = const_cast<Bytef*>(bytes.data());
  zs.avail_in = static_cast<uInt>(bytes.size());
  uint8_t out[16384];
  std::u16string chars;
  Utf8StreamDecoder decoder(StoreEncoding);
  for (;;) {
    zs.next_out = out;
    zs.avail_out = sizeof out;
    int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      throw CorruptDataError(zs.msg ? zs.msg : "inflate failed");
    size_t produced = sizeof out - zs.avail_out;
    chars.clear();
    decoder.Feed(out, produced, chars);
    if (rc == Z_STREAM_END) {
      decoder.Finish(chars);
      consume(std::u16string_view(chars));
      return;
    }
    if (!chars.empty() && !consume(std::u16string_view(chars))) return;
    // No progress and nothing left to read: the stream was cut short.
    if (rc == Z_BUF_ERROR || (produced == 0 && zs.avail_in == 0)) throw CorruptDataError("unexpected end of stream");
  }
}

}  // namespace

CompressedString CompressedString::Create(std::u16string text, bool keepPlain) {
  CompressedString result;
  if (!keepPlain && text.size() > 8) {
    std::vector<uint8_t> bytes = Compress(text);
    if (bytes.size() < 2 * text.size()) {
      result.value_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      return result;
    }
  }
  result.value_ = std::make_shared<const std::u16string>(std::move(text));
  return result;
}

namespace {

// The smallest window that holds all of a text's UTF-8 bytes (at most the
// largest one), and a hash table and symbol buffer to match: a short text
// needs no 32K window, 64K-entry hash table and 16K-symbol buffer, whose set-up
// and clearing would cost far more than compressing it. Any window inflates
// with the largest one.
struct DeflateSizes {
  int WindowBits = 15;
  int MemLevel = 8;
};

DeflateSizes SizesFor(std::u16string_view text) {
  size_t bytes = 0;
  for (char16_t c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
  // Matches reach back at most the window less the look-ahead zlib keeps.
  constexpr size_t kLookAhead = 262;
  DeflateSizes sizes;
  for (int bits = 9; bits < 15; ++bits) {
    if (bytes + kLookAhead <= (size_t(1) << bits)) {
      sizes.WindowBits = bits;
      // Hash entries at four times the window, and a symbol buffer of
      // 2^(level+6) that holds every literal of the text in one block.
      sizes.MemLevel = std::min(bits - 5, 8);
      break;
    }
  }
  return sizes;
}

// A text this short is one DEFLATE block of the fixed codes. A dynamic block
// spends most of its time building its code trees, far more than matching a
// few hundred bytes, and on texts this short its trees' description eats
// much of what they save.
constexpr size_t kLargestFixedCodeText = 250;

// The bits of a raw DEFLATE stream, least significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int count) {
    bits_ |= static_cast<uint64_t>(value) << used_;
    used_ += count;
    while (used_ >= 8) {
      out_.push_back(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      used_ -= 8;
    }
  }
  // A Huffman code goes most significant bit first.
  void PutCode(uint32_t code, int count) {
    uint32_t reversed = 0;
    for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1u) << (count - 1 - i);
    Put(reversed, count);
  }
  void Flush() {
    if (used_ > 0) out_.push_back(static_cast<uint8_t>(bits_));
    bits_ = 0;
    used_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t bits_ = 0;
  int used_ = 0;
};

// The fixed literal/length code of a symbol (0..287).
void PutLiteralOrLength(BitWriter& bits, uint32_t symbol) {
  if (symbol < 144) bits.PutCode(0x30 + symbol, 8);
  else if (symbol < 256) bits.PutCode(0x190 + (symbol - 144), 9);
  else if (symbol < 280) bits.PutCode(symbol - 256, 7);
  else bits.PutCode(0xC0 + (symbol - 280), 8);
}

void PutMatch(BitWriter& bits, uint32_t length, uint32_t distance) {
  static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (kLengthBase[l] > length) --l;
  PutLiteralOrLength(bits, 257 + static_cast<uint32_t>(l));
  if (kLengthExtra[l] != 0) bits.Put(length - kLengthBase[l], kLengthExtra[l]);
  int d = 29;
  while (kDistanceBase[d] > distance) --d;
  bits.PutCode(static_cast<uint32_t>(d), 5);
  if (kDistanceExtra[d] != 0) bits.Put(distance - kDistanceBase[d], kDistanceExtra[d]);
}

// One final block of the fixed codes; matches are the longest of all earlier
// places with the same first three bytes.
std::vector<uint8_t> DeflateFixed(std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(data.size() + 8);
  BitWriter bits(out);
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // of the fixed codes
  constexpr size_t kHashSize = 256;
  int16_t head[kHashSize];
  std::fill(std::begin(head), std::end(head), int16_t(-1));
  int16_t previous[kLargestFixedCodeText];
  const size_t n = data.size();
  auto hash = [&](size_t at) { return (static_cast<uint32_t>(data[at]) * 33u * 33u + data[at + 1] * 33u + data[at + 2]) % kHashSize; };
  auto insert = [&](size_t at) {
    if (at + 2 >= n) return;
    const uint32_t h = hash(at);
    previous[at] = head[h];
    head[h] = static_cast<int16_t>(at);
  };
  size_t at = 0;
  while (at < n) {
    size_t bestLength = 0, bestDistance = 0;
    if (at + 2 < n) {
      for (int32_t candidate = head[hash(at)]; candidate >= 0; candidate = previous[candidate]) {
        size_t length = 0;
        const size_t most = std::min<size_t>(258, n - at);
        while (length < most && data[static_cast<size_t>(candidate) + length] == data[at + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - static_cast<size_t>(candidate);
          if (length == most) break;
        }
      }
    }
    if (bestLength >= 3) {
      PutMatch(bits, static_cast<uint32_t>(bestLength), static_cast<uint32_t>(bestDistance));
      for (size_t i = 0; i < bestLength; ++i) insert(at + i);
      at += bestLength;
    } else {
      PutLiteralOrLength(bits, data[at]);
      insert(at);
      ++at;
    }
  }
  PutLiteralOrLength(bits, 256);  // the end of the block
  bits.Flush();
  return out;
}

}  // namespace

std::vector<uint8_t> CompressedString::Compress(std::u16string_view text) {
  if (text.size() <= kLargestFixedCodeText) {
    uint8_t utf8[4 * kLargestFixedCodeText];
    size_t size = 0;
    bool fits = true;
    StringExtensions::Write(
        [&](const uint8_t* data, size_t count) {
          if (!fits || size + count > kLargestFixedCodeText) {
            fits = false;
            return;
          }
          std::copy(data, data + count, utf8 + size);
          size += count;
        },
        text, StoreEncoding);
    if (fits) return DeflateFixed(std::span<const uint8_t>(utf8, size));
  }
  z_stream zs{};
  const DeflateSizes sizes = SizesFor(text);
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -sizes.WindowBits, sizes.MemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  struct End {
    z_stream* zs;
    ~End() { deflateEnd(zs); }
  } end{&zs};
  std::unique_ptr<Platform::MemoryStream> out = MemoryStreamPool::Pool().Allocate();
  auto pump = [&](const uint8_t* data, size_t size, int flush) {
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(size);
    for (;;) {
      uint8_t buffer[4096];
      zs.next_out = buffer;
      zs.avail_out = sizeof buffer;
      int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out->Write(buffer, sizeof buffer - zs.avail_out);
      if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_out != 0) break;
    }
  };
  StringExtensions::Write([&](const uint8_t* data, size_t size) { pump(data, size, Z_NO_FLUSH); }, text,
                          StoreEncoding);
  pump(nullptr, 0, Z_FINISH);
  return MemoryStreamPool::GetArrayAndFree(std::move(out));
}

std::u16string CompressedString::Decompress(std::span<const uint8_t> bytes) {
  std::u16string text;
  if (bytes.empty()) return text;
  InflateText(bytes, [&](std::u16string_view chunk) {
    text.append(chunk);
    return true;
  });
  return text;
}

std::u16string CompressedString::Decompress(std::span<const uint8_t> bytes, PHP::Text::Span range) {
  if (range.Length == 0) return {};
  if (range.Start < 0 || range.Length < 0) throw Platform::ArgumentOutOfRangeException("range");
  std::u16string result;
  result.reserve(static_cast<size_t>(range.Length));
  const size_t start = static_cast<size_t>(range.Start);
  const size_t end = start + static_cast<size_t>(range.Length);
  size_t seen = 0;  // code units decoded so far
  if (!bytes.empty()) {
    InflateText(bytes, [&](std::u16string_view chunk) {
      size_t chunkEnd = seen + chunk.size();
      if (chunkEnd > start) {
        size_t from = start > seen ? start - seen : 0;
        size_t to = std::min(chunkEnd, end) - seen;
        result.append(chunk.substr(from, to - from));
      }
      seen = chunkEnd;
      return seen < end;
    });
  }
  if (result.size() != static_cast<size_t>(range.Length))
    throw Platform::InvalidOperationException("Unexpected data length.");
  return result;
}

std::u16string CompressedString::ToString() const {
  if (auto plain = std::get_if<Plain>(&value_)) return **plain;
  if (auto bytes = std::get_if<Bytes>(&value_)) return Decompress(**bytes);
  return {};
}

bool CompressedString::IsEmpty() const {
  if (auto plain = std::get_if<Plain>(&value_)) return (*plain)->empty();
  return !IsCompressed();
}

SharedChars CompressedString::AsSpan() const {
  if (auto plain = std::get_if<Plain>(&value_)) return SharedChars(*plain, **plain);
  if (auto bytes = std::get_if<Bytes>(&value_)) return SharedChars(Decompress(**bytes));
  return {};
}

SharedChars CompressedString::AsSpan(PHP::Text::Span range) const {
  if (auto plain = std::get_if<Plain>(&value_)) {
    const std::u16string& text = **plain;
    if (static_cast<uint64_t>(static_cast<uint32_t>(range.Start)) + static_cast<uint32_t>(range.Length) > text.size())
      throw Platform::ArgumentOutOfRangeException("range");
    return SharedChars(*plain, std::u16string_view(text).substr(static_cast<size_t>(range.Start),
                                                                 static_cast<size_t>(range.Length)));
  }
  if (auto bytes = std::get_if<Bytes>(&value_)) return SharedChars(Decompress(**bytes, range));
  return {};
}

}  // namespace Quillon::Text::Compression
