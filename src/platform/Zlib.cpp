#include "platform/Zlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

#include "platform/Exceptions.h"

namespace Quillon::Platform {

namespace {

int WindowBits(ZlibFormat format) {
  switch (format) {
    case ZlibFormat::Gzip: return 16 + MAX_WBITS;
    case ZlibFormat::RawDeflate: return -MAX_WBITS;
    case ZlibFormat::Zlib: return MAX_WBITS;
  }
  return MAX_WBITS;
}

std::string ZlibMessage(const z_stream& z, int code) {
  if (z.msg != nullptr) return z.msg;
  return "zlib error " + std::to_string(code) + ".";
}

constexpr size_t kInputChunk = 16 * 1024;

}  // namespace

struct InflateStream::State {
  z_stream z{};
  ZlibFormat format;
  Source source;
  std::span<const uint8_t> memory;
  bool fromMemory = false;
  std::vector<uint8_t> input;
  bool inputEnded = false;
  bool finished = false;
  size_t maxOutput;
  size_t totalOut = 0;

  // Feeds the next compressed bytes; false when there are none left.
  bool Refill() {
    if (inputEnded) return false;
    if (fromMemory) {
      z.next_in = const_cast<Bytef*>(memory.data());
      z.avail_in = static_cast<uInt>(std::min<size_t>(memory.size(), UINT32_MAX));
      memory = memory.subspan(z.avail_in);
      if (memory.empty()) inputEnded = true;
      return z.avail_in > 0;
    }
    input.resize(kInputChunk);
    size_t got = source(input.data(), input.size());
    if (got == 0) {
      inputEnded = true;
      return false;
    }
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(got);
    return true;
  }
};

InflateStream::InflateStream(ZlibFormat format, Source source, size_t maxOutput)
    : state_(std::make_unique<State>()) {
  if (!source) throw ArgumentNullException("source");
  state_->format = format;
  state_->source = std::move(source);
  state_->maxOutput = maxOutput;
  int rc = inflateInit2(&state_->z, WindowBits(format));
  if (rc != Z_OK) throw CompressedDataException(ZlibMessage(state_->z, rc));
}

InflateStream::InflateStream(ZlibFormat format, std::span<const uint8_t> input, size_t maxOutput)
    : state_(std::make_unique<State>()) {
  state_->format = format;
  state_->memory = input;
  state_->fromMemory = true;
  state_->inputEnded = input.empty();
  state_->maxOutput = maxOutput;
  int rc = inflateInit2(&state_->z, WindowBits(format));
  if (rc != Z_OK) throw CompressedDataException(ZlibMessage(state_->z, rc));
}

InflateStream::~InflateStream() { inflateEnd(&state_->z); }

size_t InflateStream::TotalOut() const { return state_->totalOut; }

size_t InflateStream::Read(uint8_t* buffer, size_t count) {
  State& s = *state_;
  if (s.finished || count == 0) return 0;
  // Never ask zlib for more than one byte past the cap: that byte is enough
  // to tell "exactly at the limit" from "over it" without producing more.
  size_t room = s.maxOutput - s.totalOut;
  size_t want = std::min(count, room == SIZE_MAX ? room : room + 1);
  want = std::min<size_t>(want, UINT32_MAX);
  s.z.next_out = buffer;
  s.z.avail_out = static_cast<uInt>(want);
  while (s.z.avail_out > 0) {
    if (s.z.avail_in == 0) s.Refill();
    // zlib may hold output after it took the last input byte (the rest of a
    // match, the end of a block still in its bit buffer): keep asking while
    // it makes progress, and judge the input ended only when it makes none.
    const uInt inBefore = s.z.avail_in, outBefore = s.z.avail_out;
    int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // gzip allows members back to back; anything else after the end is ignored.
      bool more = s.format == ZlibFormat::Gzip && (s.z.avail_in > 0 || s.Refill());
      if (more && s.z.next_in[0] == 0x1F) {
        inflateReset(&s.z);
        continue;
      }
      s.finished = true;
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) throw CompressedDataException(ZlibMessage(s.z, rc));
    if (s.z.avail_in != inBefore || s.z.avail_out != outBefore) continue;
    if (s.z.avail_in > 0) throw CompressedDataException(ZlibMessage(s.z, rc));
    if (s.Refill()) continue;
    // Input ended without the stream's end marker.
    if (s.z.avail_out == want) throw CompressedDataException("Unexpected end of compressed data.");
    break;
  }
  size_t produced = want - s.z.avail_out;
  if (produced > room) throw DecompressedSizeExceededException(s.maxOutput);
  s.totalOut += produced;
  return produced;
}

struct DeflateStream::State {
  z_stream z{};
  Sink sink;
  bool finished = false;
  uint8_t out[kInputChunk];

  void Pump(int flush) {
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw CompressedDataException(ZlibMessage(z, rc));
      size_t have = sizeof out - z.avail_out;
      if (have > 0) sink(out, have);
    } while (z.avail_out == 0);
  }
};

DeflateStream::DeflateStream(ZlibFormat format, Sink sink, int level) : state_(std::make_unique<State>()) {
  if (!sink) throw ArgumentNullException("sink");
  if (level < -1 || level > 9) throw ArgumentOutOfRangeException("level");
  state_->sink = std::move(sink);
  int rc = deflateInit2(&state_->z, level, Z_DEFLATED, WindowBits(format), 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) throw CompressedDataException(ZlibMessage(state_->z, rc));
}

DeflateStream::~DeflateStream() {
  try {
    Finish();
  } catch (...) {
  }
  deflateEnd(&state_->z);
}

void DeflateStream::Write(const void* data, size_t count) {
  State& s = *state_;
  if (s.finished) throw InvalidOperationException("The compressed stream is already finished.");
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    size_t chunk = std::min<size_t>(count, UINT32_MAX);
    s.z.next_in = const_cast<Bytef*>(bytes);
    s.z.avail_in = static_cast<uInt>(chunk);
    s.Pump(Z_NO_FLUSH);
    bytes += chunk;
    count -= chunk;
  }
}

void DeflateStream::Finish() {
  State& s = *state_;
  if (s.finished) return;
  s.finished = true;
  s.z.next_in = nullptr;
  s.z.avail_in = 0;
  s.Pump(Z_FINISH);
}

std::vector<uint8_t> Inflate(ZlibFormat format, std::span<const uint8_t> input, size_t maxOutput) {
  InflateStream stream(format, input, maxOutput);
  std::vector<uint8_t> out;
  // Grow with what actually arrives, not with what the input claims.
  size_t chunk = std::clamp<size_t>(input.size() * 4, 4096, 1 << 20);
  for (;;) {
    size_t at = out.size();
    size_t ask = maxOutput == SIZE_MAX ? chunk : std::min(chunk, maxOutput - at + 1);
    out.resize(at + ask);
    size_t got = stream.Read(out.data() + at, ask);
    out.resize(at + got);
    if (got == 0) break;
  }
  return out;
}

std::vector<uint8_t> Deflate(ZlibFormat format, std::span<const uint8_t> input, int level) {
  std::vector<uint8_t> out;
  DeflateStream stream(format, [&](const uint8_t* data, size_t count) { out.insert(out.end(), data, data + count); },
                       level);
  stream.Write(input.data(), input.size());
  stream.Finish();
  return out;
}

namespace {

constexpr size_t kMemberHeader = 20;  // the fixed header, XLEN and the length's subfield
constexpr size_t kMemberTrailer = 8;  // CRC-32 and ISIZE

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void WriteLe32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

namespace {

// zlib's crc32 over any length (its own takes at most 4 GiB a call).
uint32_t TableCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  uLong c = crc;
  while (n > 0) {
    const size_t step = std::min<size_t>(n, UINT32_MAX);
    c = crc32(c, p, static_cast<uInt>(step));
    p += step;
    n -= step;
  }
  return static_cast<uint32_t>(c);
}

#if defined(__x86_64__)
// The bit-reflected CRC register (not inverted) after n bytes, n a multiple
// of 16 and at least 64: four lanes folded 64 bytes a step, folded into one,
// the rest folded in 16 bytes a step, then brought down to 32 bits and
// reduced by Barrett's method. The constants are x^k mod P for the fold
// distances, and P and its quotient for the reduction.
#define QUILLON_CLMUL __attribute__((target("pclmul,sse2")))
QUILLON_CLMUL inline __m128i Load16(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
// x carried forward over the distance k stands for, the next 16 bytes added.
QUILLON_CLMUL inline __m128i Fold16(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

QUILLON_CLMUL uint32_t FoldedCrc32(uint32_t reg, const uint8_t* p, size_t n) {
  const auto load = Load16;
  const auto fold = Fold16;
  const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // the quotient, P
  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  p += 64;
  n -= 64;
  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, k3k4, load(p));

  // 128 bits to 64, with 32 zero bits appended; then to 32.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k3k4, x1, 0x01));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00));
  // Barrett: the quotient's estimate times P, taken away.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

#undef QUILLON_CLMUL

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  return has;
}
#endif

}  // namespace

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data) {
  const uint8_t* p = data.data();
  size_t n = data.size();
#if defined(__x86_64__)
  if (n >= 64 && HasCarrylessMultiply()) {
    const size_t folded = n & ~size_t(15);
    crc = ~FoldedCrc32(~crc, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return TableCrc32(crc, p, n);
}

void AppendGzipMember(std::vector<uint8_t>& out, std::span<const uint8_t> input, int level, std::string_view label) {
  if (label.size() > 255) throw ArgumentOutOfRangeException("label");
  const size_t start = out.size();
  const size_t labelField = label.empty() ? 0 : 4 + label.size();
  // ID1 ID2 CM FLG(FEXTRA) MTIME(0) XFL OS(Unix) XLEN 'Q' 'M' LEN(4) length, then 'Q' 'L' LEN label
  uint8_t header[kMemberHeader] = {0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 3, 8, 0, 'Q', 'M', 4, 0, 0, 0, 0, 0};
  header[10] = static_cast<uint8_t>(8 + labelField);
  out.insert(out.end(), header, header + kMemberHeader);
  if (!label.empty()) {
    const uint8_t field[4] = {'Q', 'L', static_cast<uint8_t>(label.size()), 0};
    out.insert(out.end(), field, field + 4);
    out.insert(out.end(), label.begin(), label.end());
  }
  std::vector<uint8_t> body = Deflate(ZlibFormat::RawDeflate, input, level);
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = Crc32(0, input);
  uint8_t trailer[kMemberTrailer];
  WriteLe32(trailer, static_cast<uint32_t>(crc));
  WriteLe32(trailer + 4, static_cast<uint32_t>(input.size()));
  out.insert(out.end(), trailer, trailer + kMemberTrailer);
  const size_t length = out.size() - start;
  if (length > UINT32_MAX || input.size() > UINT32_MAX) throw ArgumentOutOfRangeException("input");
  WriteLe32(out.data() + start + 16, static_cast<uint32_t>(length));
}

std::vector<GzipMember> ListGzipMembers(std::span<const uint8_t> data) {
  std::vector<GzipMember> members;
  size_t offset = 0, inflated = 0;
  while (offset < data.size()) {
    const uint8_t* p = data.data() + offset;
    const size_t left = data.size() - offset;
    if (left < kMemberHeader + kMemberTrailer || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || p[3] != 4 || p[11] != 0 ||
        p[12] != 'Q' || p[13] != 'M' || p[14] != 4 || p[15] != 0)
      return {};
    GzipMember member;
    member.Offset = offset;
    member.Length = ReadLe32(p + 16);
    // The length's field alone, or with the label's field right after it.
    const size_t extra = p[10];
    size_t header = kMemberHeader;
    if (extra != 8) {
      if (extra < 8 + 5 || left < kMemberHeader + 4 || p[20] != 'Q' || p[21] != 'L' || p[23] != 0 ||
          extra != 8 + 4 + static_cast<size_t>(p[22]))
        return {};
      header += 4 + p[22];
    }
    if (member.Length < header + kMemberTrailer || member.Length > left) return {};
    if (header > kMemberHeader) member.Label = std::string_view(reinterpret_cast<const char*>(p + kMemberHeader + 4), p[22]);
    member.InflatedOffset = inflated;
    member.InflatedLength = ReadLe32(p + member.Length - 4);
    inflated += member.InflatedLength;
    offset += member.Length;
    members.push_back(member);
  }
  return members;
}

namespace {

// A raw inflater that its thread keeps from member to member: a file has a
// hundred members, and setting one up afresh asks the allocator for its
// state and window each time. A member inflated while the thread's own is
// busy (nested) gets one of its own.
class MemberInflater {
 public:
  MemberInflater() {
    Kept& kept = KeptOfThread();
    if (!kept.Busy) {
      kept.Busy = true;
      if (!kept.Ready) {
        if (inflateInit2(&kept.Z, -MAX_WBITS) != Z_OK) {
          kept.Busy = false;
          throw CompressedDataException("The inflater could not be set up.");
        }
        kept.Ready = true;
      } else if (inflateReset(&kept.Z) != Z_OK) {
        kept.Busy = false;
        throw CompressedDataException("The inflater could not be set up.");
      }
      stream_ = &kept.Z;
      kept_ = &kept;
      return;
    }
    if (inflateInit2(&own_, -MAX_WBITS) != Z_OK) throw CompressedDataException("The inflater could not be set up.");
    stream_ = &own_;
  }
  ~MemberInflater() {
    if (kept_) kept_->Busy = false;
    else inflateEnd(&own_);
  }
  MemberInflater(const MemberInflater&) = delete;
  MemberInflater& operator=(const MemberInflater&) = delete;
  z_stream& Stream() { return *stream_; }

 private:
  struct Kept {
    z_stream Z{};
    bool Ready = false;
    bool Busy = false;
    ~Kept() {
      if (Ready) inflateEnd(&Z);
    }
  };
  static Kept& KeptOfThread() {
    thread_local Kept kept;
    return kept;
  }
  z_stream own_{};
  z_stream* stream_ = nullptr;
  Kept* kept_ = nullptr;
};

}  // namespace

void InflateGzipMember(std::span<const uint8_t> data, const GzipMember& member, uint8_t* out) {
  if (member.Offset > data.size() || member.Length > data.size() - member.Offset ||
      member.Length < kMemberHeader + kMemberTrailer)
    throw CompressedDataException("The member lies outside the data.");
  const uint8_t* p = data.data() + member.Offset;
  const size_t header = kMemberHeader + (member.Label.empty() ? 0 : 4 + member.Label.size());
  if (member.Length < header + kMemberTrailer) throw CompressedDataException("The member lies outside the data.");
  MemberInflater inflater;
  z_stream& z = inflater.Stream();
  z.next_in = const_cast<Bytef*>(p + header);
  z.avail_in = static_cast<uInt>(member.Length - header - kMemberTrailer);
  // One byte of room beyond the stated length tells a member that inflates
  // to more from one that fits.
  uint8_t spare = 0;
  z.next_out = member.InflatedLength ? out : &spare;
  z.avail_out = static_cast<uInt>(member.InflatedLength ? member.InflatedLength : 1);
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0 && member.InflatedLength) {
    z.next_out = &spare;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == member.InflatedLength;
  if (!whole) throw CompressedDataException("The member does not inflate to its stated length.");
  const uint32_t crc = Crc32(0, std::span<const uint8_t>(out, member.InflatedLength));
  if (crc != ReadLe32(p + member.Length - kMemberTrailer)) throw CompressedDataException("The member's CRC does not match.");
}

}  // namespace Quillon::Platform
