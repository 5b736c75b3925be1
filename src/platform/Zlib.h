#pragma once
// zlib streams: gzip reading and writing (package caches, manual books, hook
// tables) and raw deflate (archive entries). Every inflating call takes an
// output cap, because the input comes from files we did not write: a few
// kilobytes of deflate can expand to gigabytes, and the cap is what keeps
// that from becoming an allocation.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Quillon::Platform {

// Compressed data that zlib rejects (bad header, corrupt stream, truncated).
class CompressedDataException : public std::runtime_error {
 public:
  explicit CompressedDataException(const std::string& message) : std::runtime_error(message) {}
};

// Inflating produced more than the caller allowed.
class DecompressedSizeExceededException : public CompressedDataException {
 public:
  explicit DecompressedSizeExceededException(size_t limit)
      : CompressedDataException("Decompressed data exceeds " + std::to_string(limit) + " bytes."), limit_(limit) {}
  size_t Limit() const noexcept { return limit_; }

 private:
  size_t limit_;
};

// The CRC-32 of gzip (zlib's crc32): `crc` is the value of the bytes before,
// 0 for none. Long runs are folded with carry-less multiplies where the
// processor has them, sixteen bytes a step, rather than a table byte by byte.
uint32_t Crc32(uint32_t crc, std::span<const uint8_t> data);

enum class ZlibFormat {
  Gzip,        // gzip header and trailer (window bits 16 + 15)
  RawDeflate,  // no header at all (window bits -15)
  Zlib,        // the two-byte zlib header (window bits 15)
};

// Pulls compressed bytes from a source and hands out the inflated bytes piece
// by piece. Concatenated gzip members are read as one stream, as gzip(1) does.
class InflateStream {
 public:
  // Fills the buffer with up to `count` compressed bytes and returns how many;
  // 0 means the compressed input has ended.
  using Source = std::function<size_t(uint8_t* buffer, size_t count)>;

  // `maxOutput` bounds the total inflated bytes; going past it throws
  // DecompressedSizeExceededException.
  InflateStream(ZlibFormat format, Source source, size_t maxOutput = SIZE_MAX);
  // Over bytes already in memory (they must outlive the stream).
  InflateStream(ZlibFormat format, std::span<const uint8_t> input, size_t maxOutput = SIZE_MAX);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Up to `count` inflated bytes; 0 only at the end of the data. A corrupt or
  // truncated stream throws CompressedDataException.
  size_t Read(uint8_t* buffer, size_t count);
  size_t TotalOut() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Compresses what is written and passes the compressed bytes to a sink.
class DeflateStream {
 public:
  using Sink = std::function<void(const uint8_t* data, size_t count)>;
  // level: 0-9, or -1 for zlib's default.
  DeflateStream(ZlibFormat format, Sink sink, int level = -1);
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  void Write(const void* data, size_t count);
  // Writes the trailer; later writes are refused. Called by the destructor
  // when the owner did not (errors are then lost, so call it).
  void Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whole-buffer forms.
std::vector<uint8_t> Inflate(ZlibFormat format, std::span<const uint8_t> input, size_t maxOutput = SIZE_MAX);
std::vector<uint8_t> Deflate(ZlibFormat format, std::span<const uint8_t> input, int level = -1);
inline std::vector<uint8_t> GzipDecompress(std::span<const uint8_t> input, size_t maxOutput = SIZE_MAX) {
  return Inflate(ZlibFormat::Gzip, input, maxOutput);
}
inline std::vector<uint8_t> GzipCompress(std::span<const uint8_t> input, int level = -1) {
  return Deflate(ZlibFormat::Gzip, input, level);
}

// Gzip in members that each say how long they are, so a reader can inflate
// them side by side. The data is a plain concatenation of gzip members (any
// gzip reader reads it as one stream); each member's header carries an extra
// field "QM" of four bytes: the member's whole length, little-endian; and,
// when the writer gives one, a field "QL": a label of up to 255 bytes that
// tells the reader what the member's bytes are.
struct GzipMember {
  size_t Offset = 0;          // of the member within the data
  size_t Length = 0;          // header, deflate body and trailer
  size_t InflatedOffset = 0;  // of its bytes within the whole inflated data
  size_t InflatedLength = 0;  // as its trailer states
  std::string_view Label;     // within the data; empty without one
};
// One member of the input's bytes.
void AppendGzipMember(std::vector<uint8_t>& out, std::span<const uint8_t> input, int level = -1,
                      std::string_view label = {});
// The members of data made wholly of such members, else empty (plain gzip,
// a member without the field or with a length that does not fit the data).
std::vector<GzipMember> ListGzipMembers(std::span<const uint8_t> data);
// Inflates one listed member into exactly its InflatedLength bytes at out,
// checking its CRC; throws CompressedDataException on anything else.
void InflateGzipMember(std::span<const uint8_t> data, const GzipMember& member, uint8_t* out);

}  // namespace Quillon::Platform
