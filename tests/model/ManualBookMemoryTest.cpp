// A book is read while it is decompressed: the inflated JSON text is never
// held whole. The bytes allocated are sampled on every chunk the reader asks
// for, which would show a whole-text buffer.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <string>

#include "model/library/ContentJson.h"
#include "platform/Zlib.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the count (its header is not shipped with GCC 12).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Quillon::PHP::Manual;

namespace {

size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// About 5 MB of functions, most of it in keys a newer producer might add.
std::string SyntheticBook(size_t& functions) {
  std::string filler(4000, 'x');
  std::string json = "{\"f\":[";
  functions = 0;
  while (json.size() < 5u * 1024 * 1024) {
    if (functions) json += ',';
    json += "{\"n\":\"fn_" + std::to_string(functions) + "\",\"d\":{\"en\":\"Does a thing.\"},\"a\":0,";
    json += "\"p\":[{\"n\":\"a\",\"t\":\"int\"}],\"future\":\"" + filler + "\"}";
    ++functions;
  }
  json += "]}";
  return json;
}

}  // namespace

TEST(ManualBookMemory, AFiveMegabyteBookReadsInLittleMoreThanItsRecords) {
  size_t functions = 0;
  size_t jsonSize = 0;
  std::vector<uint8_t> compressed;
  {
    std::string json = SyntheticBook(functions);
    jsonSize = json.size();
    compressed = Quillon::Platform::GzipCompress(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(json.data()), json.size()));
  }
  const size_t baseline = AllocatedBytes();
  size_t peak = baseline;
  Quillon::Platform::InflateStream inflate(Quillon::Platform::ZlibFormat::Gzip, compressed);
  auto content = ContentJsonContext::ReadContent([&](char* buffer, size_t count) {
    peak = std::max(peak, AllocatedBytes());
    return inflate.Read(reinterpret_cast<uint8_t*>(buffer), count);
  });
  peak = std::max(peak, AllocatedBytes());
  ASSERT_TRUE(content);
  EXPECT_EQ(content->Functions.size(), functions);
  EXPECT_LT(peak - baseline, jsonSize / 3) << "peak " << (peak - baseline) << " bytes for " << jsonSize << " bytes of JSON";
}
