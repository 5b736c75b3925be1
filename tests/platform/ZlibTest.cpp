/*
 * Checks the compression wrappers by round trips, by comparison with zlib itself and by feeding
 * them damaged data. One-shot calls take and return whole buffers, while the streams pull input
 * from a span or a callback and are read until Read returns 0. Bad input and output beyond a cap
 * must surface as exceptions, not as a short result. The later tests cover gzip members that can
 * be listed and inflated separately, and a CRC-32 that must equal zlib's for the same start value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "platform/Zlib.h"

using namespace Quillon::Platform;

namespace {
// Copies the characters one for one, with no terminator. A literal passed here ends at its first
// NUL, because string_view measures it that way.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
}  // namespace

TEST(Zlib, GzipRoundTripsAndGunzipReadsWhatGzipWrote) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + "\n";
  auto packed = GzipCompress(Bytes(text));
  ASSERT_GE(packed.size(), 2u);
  // 1F 8B are the two bytes that open every gzip stream.
  EXPECT_EQ(packed[0], 0x1F);
  EXPECT_EQ(packed[1], 0x8B);
  EXPECT_LT(packed.size(), text.size() / 4);
  EXPECT_EQ(Text(GzipDecompress(packed)), text);
}

TEST(Zlib, ConcatenatedGzipMembersReadAsOneStream) {
  auto first = GzipCompress(Bytes("hello, "));
  auto second = GzipCompress(Bytes("world"));
  // The gzip format allows members to follow one another, so the reader has to start on a new
  // header after the first trailer instead of stopping there.
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(Text(GzipDecompress(first)), "hello, world");
}

TEST(Zlib, RawDeflateRoundTripsAndAcceptsExactlyItsCap) {
  std::string text(10000, 'x');
  auto packed = Deflate(ZlibFormat::RawDeflate, Bytes(text));
  EXPECT_EQ(Text(Inflate(ZlibFormat::RawDeflate, packed, text.size())), text);
  // The cap is inclusive: 10000 bytes pass a cap of 10000, and a cap of 9999 throws.
  EXPECT_THROW(Inflate(ZlibFormat::RawDeflate, packed, text.size() - 1), DecompressedSizeExceededException);
}

TEST(Zlib, ABombStopsAtTheCapWithoutInflatingFurther) {
  // 1 GiB of zeros compresses to about a megabyte; a few MiB of it is enough
  // to show the cap holds, so stream it in instead of building the gigabyte.
  std::vector<uint8_t> packed;
  {
    // The callback appends each compressed chunk to packed, which is declared outside the block
    // because it is read after the compressor is gone.
    DeflateStream out(ZlibFormat::RawDeflate, [&](const uint8_t* d, size_t n) { packed.insert(packed.end(), d, d + n); },
                      9);
    std::vector<uint8_t> zeros(1 << 20, 0);
    for (int i = 0; i < 64; ++i) out.Write(zeros.data(), zeros.size());
    // Writes out what the compressor still holds; without it the stream would have no end.
    out.Finish();
  }
  // Deflate shrinks a run by about a thousand to one at best, so the 64 MiB written above come to
  // roughly 64 KiB.
  ASSERT_LT(packed.size(), 200u * 1024);
  InflateStream in(ZlibFormat::RawDeflate, packed, 1 << 20);
  std::vector<uint8_t> buffer(64 * 1024);
  // Counted outside the macro so that it survives the throw: the bytes handed out before the
  // exception must themselves stay within the 1 MiB cap.
  size_t total = 0;
  EXPECT_THROW(
      {
        while (size_t got = in.Read(buffer.data(), buffer.size())) total += got;
      },
      DecompressedSizeExceededException);
  EXPECT_LE(total, size_t(1) << 20);
}

TEST(Zlib, CorruptOrTruncatedInputThrows) {
  auto packed = GzipCompress(Bytes(std::string(1000, 'a') + std::string(1000, 'b')));
  std::vector<uint8_t> truncated(packed.begin(), packed.begin() + packed.size() / 2);
  EXPECT_THROW(GzipDecompress(truncated), CompressedDataException);
  EXPECT_THROW(GzipDecompress(Bytes("not gzip at all")), CompressedDataException);
  // The low three bits of the first 0xFF announce a final block of type 3, which deflate reserves,
  // so decoding fails at once.
  EXPECT_THROW(Inflate(ZlibFormat::RawDeflate, Bytes("\xff\xff\xff\xff")), CompressedDataException);
}

TEST(Zlib, StreamingSourceIsReadInPieces) {
  std::string text(100000, 'q');
  auto packed = GzipCompress(Bytes(text));
  size_t at = 0;
  InflateStream in(ZlibFormat::Gzip, [&](uint8_t* buffer, size_t count) {
    // Gives at most 7 bytes a call, so even the gzip header arrives split. Once everything is
    // handed over n is 0, which marks the end of the input.
    size_t n = std::min<size_t>({count, 7, packed.size() - at});
    std::copy_n(packed.begin() + at, n, buffer);
    at += n;
    return n;
  });
  std::string out;
  // 333 does not divide 100000, so the reads cannot all fill the buffer, and append has to go by
  // the returned count.
  uint8_t buffer[333];
  while (size_t got = in.Read(buffer, sizeof buffer)) out.append(reinterpret_cast<char*>(buffer), got);
  EXPECT_EQ(out, text);
  EXPECT_EQ(in.TotalOut(), text.size());
}

namespace {
// zlib's own deflate and inflate, one call each, as the reference.
std::vector<uint8_t> ZlibDeflate(int windowBits, std::string_view text, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives room for the whole result, which lets the single Z_FINISH call below reach
  // Z_STREAM_END.
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(text.size())) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}
std::string ZlibInflate(int windowBits, const std::vector<uint8_t>& packed, size_t size) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
  // The spare byte gives the empty payload a buffer too, and lets a result one byte too long show
  // up in total_out instead of being cut off.
  std::string out(size + 1, '\0');
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}
}  // namespace

TEST(Zlib, StreamsReadInAnyPiecesAgreeWithZlib) {
  std::string mixed;
  // The product modulo 613 scatters the row numbers, so repeats are short and irregular: i = 1
  // gives "row 563;". Every fifth row ends in a newline.
  for (int i = 0; i < 2000; ++i) mixed += "row " + std::to_string(i * 7919 % 613) + (i % 5 ? ";" : "\n");
  struct Payload {
    const char* name;
    std::string text;
    int level;
  };
  // A run that zlib ends inside one long match, the shape of an archive
  // entry that once came back as truncated, text with short matches, and
  // nothing at all.
  const Payload payloads[] = {{"run", std::string(8192, 'a'), 6},
                              {"spaces", "<?php\nah" + std::string(4129, ' '), 6},
                              {"mixed", mixed, 9},
                              {"stored", mixed.substr(0, 3000), 0},
                              {"empty", "", 6}};
  struct Format {
    ZlibFormat format;
    int windowBits;
  };
  // zlib chooses the container by windowBits: negative for bare deflate, up to 15 for the zlib
  // wrapper, 16 more for gzip. Each pair must name the same container, or the reference data would
  // not suit the stream under test.
  const Format formats[] = {{ZlibFormat::RawDeflate, -MAX_WBITS}, {ZlibFormat::Zlib, MAX_WBITS},
                            {ZlibFormat::Gzip, 16 + MAX_WBITS}};
  for (const auto& payload : payloads)
    for (const auto& format : formats) {
      const auto packed = ZlibDeflate(format.windowBits, payload.text, payload.level);
      const std::string expected = ZlibInflate(format.windowBits, packed, payload.text.size());
      // Proves the reference itself first, so that a mismatch further down points to the wrapper.
      ASSERT_EQ(expected, payload.text);
      for (size_t piece : {1, 16, 4096}) {
        SCOPED_TRACE(std::string(payload.name) + " in format " + std::to_string(format.windowBits) + ", pieces of " +
                     std::to_string(piece));
        // The source hands its bytes over in pieces, and they are read out in pieces.
        size_t at = 0;
        InflateStream fed(format.format, [&](uint8_t* buffer, size_t count) {
          // Bounded by the room offered, the piece size and what is left. With piece = 1 each
          // header, code and trailer is split at every byte.
          size_t n = std::min({count, piece, packed.size() - at});
          std::copy_n(packed.begin() + at, n, buffer);
          at += n;
          return n;
        });
        InflateStream whole(format.format, std::span<const uint8_t>(packed));
        // Both ways of supplying input must give the same text and TotalOut. The streams do not
        // disturb each other, since at belongs to fed alone.
        for (InflateStream* in : {&fed, &whole}) {
          std::string out;
          std::vector<uint8_t> buffer(piece);
          EXPECT_NO_THROW(while (size_t got = in->Read(buffer.data(), piece)) {
            out.append(reinterpret_cast<char*>(buffer.data()), got);
          });
          EXPECT_EQ(out, expected);
          EXPECT_EQ(in->TotalOut(), expected.size());
        }
      }
      EXPECT_EQ(Text(Inflate(format.format, packed)), expected);
      // Cut short, it still throws rather than passing for whole.
      if (packed.size() > 8) {
        EXPECT_THROW(Inflate(format.format, std::span<const uint8_t>(packed).first(packed.size() / 2)),
                     CompressedDataException)
            << payload.name;
      }
    }
}

TEST(Zlib, SizedMembersAreListedAndInflateOneByOne) {
  std::string a(70000, 'a'), b = "second part", c;
  for (int i = 0; i < 3000; ++i) c += std::to_string(i * 7919 % 1000) + ",";
  std::vector<uint8_t> data;
  // The second carries a label.
  for (const std::string* part : {&a, &b, &c}) AppendGzipMember(data, Bytes(*part), -1, part == &b ? "\x01label" : "");
  // Any gzip reader reads them as one stream.
  EXPECT_EQ(Text(GzipDecompress(data)), a + b + c);
  auto members = ListGzipMembers(data);
  ASSERT_EQ(members.size(), 3u);
  // InflatedOffset is the sum of the inflated lengths before the member, here 70000, while Offset
  // and Length refer to the compressed data.
  EXPECT_EQ(members[1].InflatedOffset, a.size());
  EXPECT_EQ(members[0].Label, "");
  EXPECT_EQ(members[1].Label, "\x01label");
  EXPECT_EQ(members[2].Label, "");
  EXPECT_EQ(members[2].Offset + members[2].Length, data.size());
  std::string whole(a.size() + b.size() + c.size(), '\0');
  // Each member is written straight to its own place in the presized string, so the order in which
  // they are inflated does not matter.
  for (const auto& m : members) InflateGzipMember(data, m, reinterpret_cast<uint8_t*>(whole.data() + m.InflatedOffset));
  EXPECT_EQ(whole, a + b + c);

  // Plain gzip, a member cut short and a stray byte after the last are not listed.
  EXPECT_TRUE(ListGzipMembers(GzipCompress(Bytes(a))).empty());
  // The listing is all or nothing: one byte missing from the third member also hides the two
  // intact ones before it.
  EXPECT_TRUE(ListGzipMembers(std::span(data).first(data.size() - 1)).empty());
  auto longer = data;
  longer.push_back(0);
  EXPECT_TRUE(ListGzipMembers(longer).empty());
  // Nor is a label whose length disagrees with the extra field's.
  auto badLabel = data;
  badLabel[members[1].Offset + 22] += 1;
  EXPECT_TRUE(ListGzipMembers(badLabel).empty());

  // A member whose trailer states another length, or whose body is damaged, throws.
  std::vector<uint8_t> buffer(200000);
  auto lying = members[1];
  lying.InflatedLength -= 1;
  EXPECT_THROW(InflateGzipMember(data, lying, buffer.data()), CompressedDataException);
  // Goes from one too few to one too many: the 11 bytes of "second part" are claimed as 10 first
  // and as 12 now.
  lying.InflatedLength += 2;
  EXPECT_THROW(InflateGzipMember(data, lying, buffer.data()), CompressedDataException);
  auto damaged = data;
  // XOR with a nonzero value is sure to change the byte, whatever it was.
  damaged[members[2].Offset + members[2].Length / 2] ^= 0x55;
  EXPECT_THROW(InflateGzipMember(damaged, members[2], buffer.data()), CompressedDataException);
}

TEST(Zlib, Crc32AgreesWithZlibAtEveryLengthOffsetAndStart) {
  std::vector<uint8_t> data(5000);
  uint32_t seed = 12345;
  for (auto& byte : data) {
    // A fixed seed makes a failure repeatable. The multiplication wraps modulo 2^32, and the byte
    // is taken from high bits because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 23);
  }
  auto zlibCrc = [](uint32_t crc, std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
  };
  // Around the folding steps (16 and 64 bytes) and far past them, at odd
  // offsets, from no bytes before and from a running value.
  for (size_t length : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 255, 256, 1000, 4093, 4999})
    for (size_t offset : {0, 1, 7}) {
      // Leaves out the pairs that would run past the data: 4999 bytes fit at offset 1 but not at
      // 7.
      if (offset + length > data.size()) continue;
      // Even an empty span points into data here. That matters because zlib's crc32 returns 0 for
      // a null buffer, whatever the start value.
      const auto bytes = std::span<const uint8_t>(data).subspan(offset, length);
      for (uint32_t start : {0u, 0xFFFFFFFFu, 0x8D3A41C2u})
        EXPECT_EQ(Crc32(start, bytes), zlibCrc(start, bytes)) << length << " bytes at " << offset << " from " << start;
    }
  // A text whose CRC is known, and one run split anywhere gives the whole's.
  const std::string known = "The quick brown fox jumps over the lazy dog. The quick brown fox jumps over the lazy dog.";
  EXPECT_EQ(Crc32(0, Bytes(known)), zlibCrc(0, Bytes(known)));
  EXPECT_EQ(Crc32(0, Bytes("123456789")), 0xCBF43926u);
  const uint32_t whole = Crc32(0, data);
  // The result for the first part is passed as the start for the rest, with no adjustment in
  // between.
  for (size_t cut : {1, 64, 100, 2500})
    EXPECT_EQ(Crc32(Crc32(0, std::span<const uint8_t>(data).first(cut)), std::span<const uint8_t>(data).subspan(cut)), whole);
}
