#include "text/CompressedString.h"

#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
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

bool InflateFixed(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, size_t& size, bool& ascii);

// Inflates a raw DEFLATE stream and hands the decoded text to `consume` one
// chunk at a time; `consume` returns false to stop early.
template <typename Consume>
void InflateText(std::span<const uint8_t> bytes, Consume&& consume) {
  // The quick form (one block of the fixed codes) is decoded here, without
  // setting up zlib's state and window for a few hundred bytes; any other
  // stream, or one this decoder finds fault with, goes to zlib, which tells
  // what is wrong with it.
  {
    thread_local std::vector<uint8_t> decoded;
    size_t size = 0;
    bool ascii = false;
    if (InflateFixed(bytes, decoded, size, ascii)) {
      std::u16string chars;
      if (ascii) {
        // Nearly every text: a unit a byte.
        chars.resize(size);
        std::copy(decoded.data(), decoded.data() + size, chars.begin());
      } else {
        Utf8StreamDecoder decoder(StoreEncoding);
        decoder.Feed(decoded.data(), size, chars);
        decoder.Finish(chars);
      }
      // A text of hundreds of kilobytes leaves no buffer of its size behind.
      if (decoded.capacity() > 65536) std::vector<uint8_t>().swap(decoded);
      consume(std::u16string_view(chars));
      return;
    }
  }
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

CompressedString CompressedString::Make(std::u16string text, bool keepPlain,
                                        std::vector<uint8_t> (*compress)(std::u16string_view)) {
  CompressedString result;
  if (!keepPlain && text.size() > 8) {
    std::vector<uint8_t> bytes = compress(text);
    if (bytes.size() < 2 * text.size()) {
      result.value_ = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      return result;
    }
  }
  result.value_ = std::make_shared<const std::u16string>(std::move(text));
  return result;
}

CompressedString CompressedString::Create(std::u16string text, bool keepPlain) {
  return Make(std::move(text), keepPlain, &Compress);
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

// The fixed codes of RFC 1951 ready to write: each code already reversed (a
// Huffman code goes most significant bit first into a stream that is filled
// least significant bit first) and, for a match length or distance, joined
// with its extra bits, so that a symbol is one shift and one or.
struct FixedCodes {
  uint16_t Literal[257];      // literals and the end of block
  uint8_t LiteralBits[257];
  uint32_t Length[259];       // 3..258: code and extra bits
  uint8_t LengthBits[259];
  uint8_t DistanceSymbol[512];  // of distance d: [d - 1] below 257, else [256 + ((d - 1) >> 7)]
  uint8_t DistanceCode[30];     // of a distance symbol, reversed
  // Of distance d up to 256 (most matches of a short text), at [d - 1]: the
  // code joined with its extra bits, and their count.
  uint32_t NearDistance[256];
  uint8_t NearDistanceBits[256];

  static constexpr uint32_t Reverse(uint32_t code, int count) {
    uint32_t reversed = 0;
    for (int i = 0; i < count; ++i) reversed |= ((code >> i) & 1u) << (count - 1 - i);
    return reversed;
  }
  static constexpr void CodeOf(uint32_t symbol, uint32_t& code, int& bits) {
    if (symbol < 144) code = 0x30 + symbol, bits = 8;
    else if (symbol < 256) code = 0x190 + (symbol - 144), bits = 9;
    else if (symbol < 280) code = symbol - 256, bits = 7;
    else code = 0xC0 + (symbol - 280), bits = 8;
    code = Reverse(code, bits);
  }

  static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                                 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

  constexpr FixedCodes()
      : Literal(), LiteralBits(), Length(), LengthBits(), DistanceSymbol(), DistanceCode(), NearDistance(),
        NearDistanceBits() {
    for (uint32_t s = 0; s < 30; ++s) DistanceCode[s] = static_cast<uint8_t>(Reverse(s, 5));
    for (uint32_t s = 0; s < 257; ++s) {
      uint32_t code = 0;
      int bits = 0;
      CodeOf(s, code, bits);
      Literal[s] = static_cast<uint16_t>(code);
      LiteralBits[s] = static_cast<uint8_t>(bits);
    }
    for (uint32_t length = 3; length <= 258; ++length) {
      int l = 28;
      while (kLengthBase[l] > length) --l;
      uint32_t code = 0;
      int bits = 0;
      CodeOf(257 + static_cast<uint32_t>(l), code, bits);
      Length[length] = code | ((length - kLengthBase[l]) << bits);
      LengthBits[length] = static_cast<uint8_t>(bits + kLengthExtra[l]);
    }
    for (uint32_t d = 1; d <= 32768; d += d <= 256 ? 1 : 128) {
      int s = 29;
      while (kDistanceBase[s] > d) --s;
      if (d <= 256) DistanceSymbol[d - 1] = static_cast<uint8_t>(s);
      else DistanceSymbol[256 + ((d - 1) >> 7)] = static_cast<uint8_t>(s);
    }
    for (uint32_t d = 1; d <= 256; ++d) {
      const uint32_t s = DistanceSymbol[d - 1];
      NearDistance[d - 1] = DistanceCode[s] | ((d - kDistanceBase[s]) << 5);
      NearDistanceBits[d - 1] = static_cast<uint8_t>(5 + kDistanceExtra[s]);
    }
  }
};

constexpr FixedCodes kFixed{};

// The fixed literal and length codes by the next nine bits of a stream (least
// significant first): the symbol and its code's length. Symbols 286 and 287
// have codes but are not valid.
struct FixedDecodeTable {
  uint16_t Symbol[512];
  uint8_t Bits[512];
  uint8_t Distance[32];  // distance symbol by its five bits as read

  constexpr FixedDecodeTable() : Symbol(), Bits(), Distance() {
    for (uint32_t s = 0; s < 288; ++s) {
      uint32_t code = 0;
      int bits = 0;
      FixedCodes::CodeOf(s, code, bits);
      for (uint32_t high = 0; (high << bits) < 512; ++high) {
        Symbol[code | (high << bits)] = static_cast<uint16_t>(s);
        Bits[code | (high << bits)] = static_cast<uint8_t>(bits);
      }
    }
    for (uint32_t d = 0; d < 32; ++d) Distance[FixedCodes::Reverse(d, 5)] = static_cast<uint8_t>(d);
  }
};

constexpr FixedDecodeTable kFixedDecode{};

// Decodes a stream that is one final block of the fixed codes (the quick
// form) into the first `size` bytes of `out`, telling whether every byte is
// ASCII; false for any other block type, and for a stream that ends early,
// holds an invalid code or reaches back before its start.
bool InflateFixed(std::span<const uint8_t> bytes, std::vector<uint8_t>& out, size_t& size, bool& ascii) {
  // `out` stays ahead of the bytes written by at least the longest match.
  size = 0;
  if (out.size() < 1024) out.resize(1024);
  uint32_t seen = 0;  // the bits of every literal
  const uint8_t* in = bytes.data();
  const uint8_t* const end = in + bytes.size();
  uint64_t bits = 0;
  int count = 0;
  auto fill = [&] {
    for (; count <= 56 && in < end; count += 8) bits |= static_cast<uint64_t>(*in++) << count;
  };
  auto take = [&](int n, uint32_t& value) {
    if (n > count) return false;
    value = static_cast<uint32_t>(bits & ((uint64_t(1) << n) - 1));
    bits >>= n;
    count -= n;
    return true;
  };
  fill();
  uint32_t header = 0;
  // The last block, of the fixed codes.
  if (!take(3, header) || header != 3) return false;
  for (;;) {
    // At most 9 + 5 + 5 + 13 bits for a symbol and its distance.
    fill();
    const uint32_t next = static_cast<uint32_t>(bits & 511);
    const int length = kFixedDecode.Bits[next];
    const uint32_t symbol = kFixedDecode.Symbol[next];
    uint32_t unused = 0;
    if (!take(length, unused)) return false;
    if (out.size() - size < 258) out.resize(2 * out.size());
    if (symbol < 256) {
      out[size++] = static_cast<uint8_t>(symbol);
      seen |= symbol;
      continue;
    }
    if (symbol == 256) {
      ascii = seen < 0x80;
      return true;
    }
    if (symbol > 285) return false;
    const int l = static_cast<int>(symbol - 257);
    uint32_t extra = 0;
    if (!take(FixedCodes::kLengthExtra[l], extra)) return false;
    const size_t matchLength = FixedCodes::kLengthBase[l] + extra;
    uint32_t code = 0;
    if (!take(5, code)) return false;
    const int d = kFixedDecode.Distance[code];
    if (d >= 30 || !take(FixedCodes::kDistanceExtra[d], extra)) return false;
    const size_t distance = FixedCodes::kDistanceBase[d] + extra;
    if (distance > size) return false;
    // A match may overlap what it copies: byte by byte.
    uint8_t* const data = out.data();
    for (size_t from = size - distance, k = 0; k < matchLength; ++k) data[size++] = data[from + k];
  }
}

// The bits of a raw DEFLATE stream, least significant first, into a buffer
// large enough for the worst case.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  // At most 32 bits at a time.
  void Put(uint32_t value, int count) {
    bits_ |= static_cast<uint64_t>(value) << used_;
    used_ += count;
    if (used_ >= 32) {
      const uint32_t word = static_cast<uint32_t>(bits_);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out_, &word, sizeof word);
      } else {
        out_[0] = static_cast<uint8_t>(word);
        out_[1] = static_cast<uint8_t>(word >> 8);
        out_[2] = static_cast<uint8_t>(word >> 16);
        out_[3] = static_cast<uint8_t>(word >> 24);
      }
      out_ += 4;
      bits_ >>= 32;
      used_ -= 32;
    }
  }
  // Writes what is left; the end of the stream.
  uint8_t* Flush() {
    for (; used_ > 0; used_ -= 8, bits_ >>= 8) *out_++ = static_cast<uint8_t>(bits_);
    used_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t bits_ = 0;
  int used_ = 0;
};

// A match's length and distance codes in one write of at most 13 + 18 bits.
inline void PutMatch(BitWriter& bits, uint32_t length, uint32_t distance) {
  const uint32_t lengthBits = kFixed.LengthBits[length];
  const uint32_t d = distance - 1;
  uint32_t code, codeBits;
  if (d < 256) {
    code = kFixed.NearDistance[d];
    codeBits = kFixed.NearDistanceBits[d];
  } else {
    const int s = kFixed.DistanceSymbol[256 + (d >> 7)];
    // Distance codes are five bits wide, written most significant bit first.
    code = kFixed.DistanceCode[s] | ((distance - FixedCodes::kDistanceBase[s]) << 5);
    codeBits = 5 + FixedCodes::kDistanceExtra[s];
  }
  bits.Put(kFixed.Length[length] | (code << lengthBits), static_cast<int>(lengthBits + codeBits));
}

// One final block of the fixed codes; a match is the longest among the most
// recent places with the same first three bytes.
// Copies the text's leading ASCII units, one byte each (most texts are all
// ASCII); returns how many there were.
size_t CopyAscii(std::u16string_view text, uint8_t* out) {
  size_t size = 0;
#if defined(__SSE2__)
  // Eight units at a time while all eight are ASCII.
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; text.size() - size >= 8; size += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + size));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + size), _mm_packus_epi16(units, units));
  }
#endif
  while (size < text.size() && text[size] < 0x80) {
    out[size] = static_cast<uint8_t>(text[size]);
    ++size;
  }
  return size;
}

// How many leading bytes two runs share, up to `most`; a word at a time.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t most) {
  size_t length = 0;
  for (; length + 8 <= most; length += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) return length + (std::countr_zero(x ^ y) >> 3);
      while (a[length] == b[length]) ++length;
      return length;
    }
  }
  while (length < most && a[length] == b[length]) ++length;
  return length;
}

// The three bytes at `at` from one word load; the fourth byte (one past the
// end for the last place hashed, hence the readable byte DeflateFixed's
// callers leave there) is masked off.
inline uint32_t ThreeBytes(const uint8_t* d, size_t at) {
  uint32_t word;
  std::memcpy(&word, d + at, sizeof word);
  if constexpr (std::endian::native == std::endian::little) return word & 0xFFFFFFu;
  else return word >> 8;
}

constexpr size_t kWindow = 32768;

// DeflateFixed's matches and literals up to the last place with three bytes
// ahead; returns that place. Every such place looks for a match among the
// most recent places with the same hash and is inserted before the search,
// which reads only the places before it. `Far`: the text is longer than the
// window, so that chains reach places out of its reach.
template <bool Far>
size_t MatchAll(const uint8_t* d, size_t n, int shift, int32_t* head, int32_t* previous, BitWriter& bits) {
  constexpr int kLongestChain = 32;
  auto hash = [shift](uint32_t bytes) { return (bytes * 2654435761u) >> shift; };
  size_t at = 0;
  while (at + 2 < n) {
    const uint32_t word = ThreeBytes(d, at);
    const uint32_t h = hash(word);
    int32_t candidate = head[h];
    previous[at] = candidate;
    head[h] = static_cast<int32_t>(at);
    size_t bestLength = 0, bestDistance = 0;
    if (candidate >= 0) {
      const size_t most = std::min<size_t>(258, n - at);
      for (int chain = kLongestChain; chain > 0 && candidate >= 0; --chain, candidate = previous[candidate]) {
        if (Far && at - static_cast<size_t>(candidate) > kWindow) break;
        const uint8_t* c = d + candidate;
        // A longer match must agree at the best length first, and every
        // match in its first three bytes.
        if (c[bestLength] != d[at + bestLength] || ThreeBytes(d, static_cast<size_t>(candidate)) != word) continue;
        const size_t length = MatchLength(c, d + at, most);
        if (length > bestLength) {
          bestLength = length;
          bestDistance = at - static_cast<size_t>(candidate);
          if (length == most) break;
        }
      }
    }
    if (bestLength >= 3) {
      PutMatch(bits, static_cast<uint32_t>(bestLength), static_cast<uint32_t>(bestDistance));
      const size_t end = at + bestLength;
      // Places too near the end for three bytes are not inserted.
      const size_t hashedEnd = std::min(end, n - 2);
      for (size_t i = at + 1; i < hashedEnd; ++i) {
        const uint32_t hi = hash(ThreeBytes(d, i));
        previous[i] = head[hi];
        head[hi] = static_cast<int32_t>(i);
      }
      at = end;
    } else {
      bits.Put(kFixed.Literal[d[at]], kFixed.LiteralBits[d[at]]);
      ++at;
    }
  }
  return at;
}

// `data` is followed by one more readable byte (any value), so that the last
// place hashed loads a whole word.
std::vector<uint8_t> DeflateFixed(std::span<const uint8_t> data) {
  const size_t n = data.size();
  // Nine bits a literal at worst, three bits of header, the end code; most
  // texts fit the stack buffer, and the result is copied out at its size.
  const size_t capacity = n + n / 8 + 16;
  uint8_t stackOut[2048];
  std::unique_ptr<uint8_t[]> heapOut;
  uint8_t* const out = capacity <= sizeof stackOut ? stackOut : (heapOut = std::make_unique_for_overwrite<uint8_t[]>(capacity)).get();
  BitWriter bits(out);
  bits.Put(1, 1);  // the last block
  bits.Put(1, 2);  // of the fixed codes
  // Enough hash heads for the text, at most 4K of them; chains reach back at
  // most the 32K window.
  int hashBits = 8;
  while (hashBits < 12 && (size_t(1) << hashBits) < n) ++hashBits;
  const int shift = 32 - hashBits;
  int32_t head[size_t(1) << 12];
  std::fill(head, head + (size_t(1) << hashBits), int32_t(-1));
  // Only places already inserted are read: no clearing.
  int32_t shortPrevious[2048];
  std::unique_ptr<int32_t[]> longPrevious;
  int32_t* const previous =
      n <= std::size(shortPrevious) ? shortPrevious : (longPrevious = std::make_unique_for_overwrite<int32_t[]>(n)).get();
  const uint8_t* const d = data.data();
  // Only a text longer than the window has candidates out of its reach.
  const size_t at = n > kWindow ? MatchAll<true>(d, n, shift, head, previous, bits)
                                 : MatchAll<false>(d, n, shift, head, previous, bits);
  // The last one or two bytes are literals.
  for (size_t i = at; i < n; ++i) bits.Put(kFixed.Literal[d[i]], kFixed.LiteralBits[d[i]]);
  bits.Put(kFixed.Literal[256], kFixed.LiteralBits[256]);  // the end of the block
  return std::vector<uint8_t>(out, bits.Flush());
}

}  // namespace

std::vector<uint8_t> CompressedString::Compress(std::u16string_view text) {
  if (text.size() <= kLargestFixedCodeText) {
    // Room for the byte DeflateFixed reads past the text.
    uint8_t utf8[4 * kLargestFixedCodeText + 1];
    if (CopyAscii(text, utf8) == text.size()) {
      utf8[text.size()] = 0;
      return DeflateFixed(std::span<const uint8_t>(utf8, text.size()));
    }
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
    if (fits) {
      utf8[size] = 0;
      return DeflateFixed(std::span<const uint8_t>(utf8, size));
    }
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

std::vector<uint8_t> CompressedString::CompressQuick(std::u16string_view text) {
  // An ASCII text (nearly every one) is its own UTF-8, a byte a unit.
  // One byte more than the text for the one DeflateFixed reads past it.
  uint8_t stackAscii[2048 + 1];
  std::unique_ptr<uint8_t[]> heapAscii;
  uint8_t* const ascii = text.size() < sizeof stackAscii
                             ? stackAscii
                             : (heapAscii = std::make_unique_for_overwrite<uint8_t[]>(text.size() + 1)).get();
  if (CopyAscii(text, ascii) == text.size()) {
    ascii[text.size()] = 0;
    return DeflateFixed(std::span<const uint8_t>(ascii, text.size()));
  }
  std::vector<uint8_t> utf8;
  utf8.reserve(3 * text.size() + 1);
  StringExtensions::Write([&](const uint8_t* data, size_t count) { utf8.insert(utf8.end(), data, data + count); }, text,
                          StoreEncoding);
  utf8.push_back(0);
  return DeflateFixed(std::span<const uint8_t>(utf8.data(), utf8.size() - 1));
}

CompressedString CompressedString::CreateQuick(std::u16string text, bool keepPlain) {
  return Make(std::move(text), keepPlain, &CompressQuick);
}

namespace {

// Whether every unit is below 0x100.
bool FitsBytes(std::u16string_view text) {
  size_t i = 0;
  char16_t seen = 0;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128();
  for (; text.size() - i >= 8; i += 8)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
  // The high bytes of the eight lanes, at the odd byte positions.
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) & 0xAAAA) != 0xAAAA) return false;
#endif
  for (; i < text.size(); ++i) seen = static_cast<char16_t>(seen | text[i]);
  return seen < 0x100;
}

}  // namespace

CompressedString CompressedString::CreateNarrow(std::u16string_view text, bool keepPlain) {
  if (text.size() > UINT32_MAX || !FitsBytes(text)) return CreateQuick(std::u16string(text), keepPlain);
  std::shared_ptr<uint8_t[]> narrow = std::make_shared_for_overwrite<uint8_t[]>(kNarrowHeader + text.size());
  const uint32_t size = static_cast<uint32_t>(text.size());
  std::memcpy(narrow.get(), &size, sizeof size);
  uint8_t* out = narrow.get() + kNarrowHeader;
  size_t i = 0;
#if defined(__SSE2__)
  // Every unit is below 0x100: the unsigned pack keeps each exactly.
  for (; text.size() - i >= 16; i += 16) {
    const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(u0, u1));
  }
#endif
  for (; i < text.size(); ++i) out[i] = static_cast<uint8_t>(text[i]);
  CompressedString result;
  result.value_ = Narrow(std::move(narrow));
  return result;
}

size_t CompressedString::NarrowSize(const Narrow& narrow) {
  uint32_t size;
  std::memcpy(&size, narrow.get(), sizeof size);
  return size;
}

std::u16string CompressedString::Widen(const Narrow& narrow, size_t from, size_t count) {
  const uint8_t* const bytes = narrow.get() + kNarrowHeader + from;
  std::u16string text(count, u'\0');
  std::copy(bytes, bytes + count, text.begin());
  return text;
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
  if (auto narrow = std::get_if<Narrow>(&value_)) return Widen(*narrow, 0, NarrowSize(*narrow));
  return {};
}

bool CompressedString::IsEmpty() const {
  if (auto plain = std::get_if<Plain>(&value_)) return (*plain)->empty();
  if (auto narrow = std::get_if<Narrow>(&value_)) return NarrowSize(*narrow) == 0;
  return !IsCompressed();
}

SharedChars CompressedString::AsSpan() const {
  if (auto plain = std::get_if<Plain>(&value_)) return SharedChars(*plain, **plain);
  if (auto bytes = std::get_if<Bytes>(&value_)) return SharedChars(Decompress(**bytes));
  if (auto narrow = std::get_if<Narrow>(&value_)) return SharedChars(Widen(*narrow, 0, NarrowSize(*narrow)));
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
  if (auto narrow = std::get_if<Narrow>(&value_)) {
    // Refused outside the text as the plain form refuses it.
    if (static_cast<uint64_t>(static_cast<uint32_t>(range.Start)) + static_cast<uint32_t>(range.Length) > NarrowSize(*narrow))
      throw Platform::ArgumentOutOfRangeException("range");
    return SharedChars(Widen(*narrow, static_cast<size_t>(range.Start), static_cast<size_t>(range.Length)));
  }
  return {};
}

}  // namespace Quillon::Text::Compression
