// Throughput of the message framing: reading framed bodies from a stream and
// writing frames, for many small messages and for one large one.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/ByteStreams.h"
#include "frame/Framing.h"

using namespace Quillon::LanguageServer::JsonRpc;

namespace {

// The read benchmarks build one input of identical frames and drain it through a FrameReader,
// while the write benchmark sends the same small body repeatedly to a memory stream. With
// 1,024-byte bodies each frame has a 24-byte header, so 10,000 frames make 10,480,000 bytes of
// input. The input is built before the timed loop.
std::string Frames(std::size_t bodySize, int count) {
  std::string body(bodySize, 'x');
  std::string out;
  for (int i = 0; i < count; ++i) out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return out;
}

// The stream and the reader are made anew in each iteration because reading uses them up. The loop
// stops at the first result other than Message, which is how the end of the input ends it.
void ReadFrames(benchmark::State& state, std::size_t bodySize, int count) {
  const std::string input = Frames(bodySize, count);
  for (auto _ : state) {
    MemoryInputStream stream(input, 64 * 1024);  // pipe-sized reads
    FrameReader reader(stream);
    std::size_t total = 0;
    while (reader.ReadFrame() == FrameReader::Result::Message) total += reader.Body().size();
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}

void BM_ReadSmallFrames(benchmark::State& state) { ReadFrames(state, 1024, 10000); }
void BM_ReadOneMegabyteFrame(benchmark::State& state) { ReadFrames(state, 1 << 20, 4); }

void BM_WriteSmallFrames(benchmark::State& state) {
  const std::string body(1024, 'x');
  for (auto _ : state) {
    MemoryOutputStream out;
    for (int i = 0; i < 10000; ++i) WriteFrame(out, body);
    benchmark::DoNotOptimize(out.Data().size());
  }
  // Only the bodies count here, 10,240,000 bytes per iteration, whereas the read side counts
  // headers as well.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 10000 * 1024);
}

}  // namespace

BENCHMARK(BM_ReadSmallFrames);
BENCHMARK(BM_ReadOneMegabyteFrame);
BENCHMARK(BM_WriteSmallFrames);
BENCHMARK_MAIN();
