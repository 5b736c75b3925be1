/*
 * Feeds byte strings through a MemoryInputStream into a FrameReader, and bodies through WriteFrame
 * into a MemoryOutputStream, then compares bytes, error texts and end states. Most reading tests
 * go through ReadAll, which drains the reader into an Outcome; tests that watch the body buffer
 * drive the reader directly, because its capacity has to be checked between frames. Frame builds
 * well-formed input by hand, so the reading tests do not depend on the writer. Only the read-back
 * test joins the two halves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/ByteStreams.h"
#include "frame/Framing.h"

using namespace Quillon::LanguageServer::JsonRpc;

namespace {

// Bodies and errors are kept in separate lists, so an Outcome does not tell in which order good
// and broken frames alternated.
struct Outcome {
  std::vector<std::string> bodies;
  std::vector<std::string> errors;
  FrameReader::EndState end = FrameReader::EndState::None;
};

// Calls ReadFrame until it reports neither a message nor a broken frame. A reader that stopped
// making progress would hang here, since this loop has no upper bound.
Outcome ReadAll(const std::string& input, std::size_t chunk = 0) {
  MemoryInputStream stream(input, chunk);
  FrameReader reader(stream);
  Outcome outcome;
  for (;;) {
    auto result = reader.ReadFrame();
    if (result == FrameReader::Result::Message) {
      // Copied into a string of its own, because the reader keeps one body buffer across frames
      // and the next ReadFrame may overwrite it.
      outcome.bodies.emplace_back(reader.Body());
    } else if (result == FrameReader::Result::BrokenFrame) {
      // A broken frame does not end the loop: the reader is expected to resynchronise and go on
      // with the following bytes.
      outcome.errors.push_back(reader.Error());
    } else {
      outcome.end = reader.End();
      return outcome;
    }
  }
}

// The length counts bytes, not characters: "{}" becomes "Content-Length: 2\r\n\r\n{}", and a
// two-byte UTF-8 character counts as 2.
std::string Frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

}  // namespace

TEST(FramingTest, HeaderVariantsReadTheSameBody) {
  struct Case {
    const char* name;
    std::string input;
  };
  // Carriage returns are dropped wherever they stand, so "\r\r\n" right after a header line still
  // counts as the blank line. In the two-length case, letting 99 win would leave the reader
  // waiting for 94 more bytes and end it inside the body. A line lacking a name or a value must
  // neither set a length nor raise an error.
  const std::vector<Case> cases = {
      {"canonical", "Content-Length: 5\r\n\r\nhello"},
      {"lower case name", "content-length: 5\r\n\r\nhello"},
      {"upper case name", "CONTENT-LENGTH: 5\r\n\r\nhello"},
      {"LF only", "Content-Length: 5\n\nhello"},
      {"stray CRs inside the line", "Con\rtent-Length:\r 5\r\r\n\r\r\nhello"},
      {"white space around name and value", "  Content-Length \t:  5  \r\n\r\nhello"},
      {"explicit plus sign", "Content-Length: +5\r\n\r\nhello"},
      {"content type before", "Content-Type: application/vscode-jsonrpc; charset=utf-8\r\nContent-Length: 5\r\n\r\nhello"},
      {"content type after", "Content-Length: 5\r\nContent-Type: x\r\n\r\nhello"},
      {"second length wins", "Content-Length: 99\r\nContent-Length: 5\r\n\r\nhello"},
      {"line without value is ignored", "Content-Length:\r\nContent-Length: 5\r\n\r\nhello"},
      {"line starting with a colon is ignored", ": 17\r\nContent-Length: 5\r\n\r\nhello"},
      {"blank lines between frames", "\r\n\r\nContent-Length: 5\r\n\r\nhello"},
  };
  for (const auto& c : cases) {
    // Both chunk settings must give the same outcome, so header parsing may not rely on how much
    // one read delivers.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
      Outcome o = ReadAll(c.input, chunk);
      // Has to be an ASSERT, as the next line indexes bodies[0].
      ASSERT_EQ(o.bodies.size(), 1u) << c.name << " chunk " << chunk;
      EXPECT_EQ(o.bodies[0], "hello") << c.name;
      EXPECT_TRUE(o.errors.empty()) << c.name << ": " << (o.errors.empty() ? "" : o.errors[0]);
      // Ending between messages shows that the five body bytes were consumed exactly, with nothing
      // left over to start another header.
      EXPECT_EQ(o.end, FrameReader::EndState::BetweenMessages) << c.name;
    }
  }
}

TEST(FramingTest, BrokenHeadersAreReportedAndTheNextFrameIsStillRead) {
  struct Case {
    const char* name;
    std::string header;
    std::string error;
  };
  // A length of -1 in the error text means that no usable length was seen, which covers both a
  // missing header and one with an empty value. The last two cases differ in where they fail: the
  // 23-digit number does not fit 64 bits and is quoted as text, while 9223372036854775807 parses
  // and is then refused by the limit of 268435456 bytes (256 MiB).
  const std::vector<Case> cases = {
      {"zero length", "Content-Length: 0\r\n\r\n", "Unexpected Content-Length: 0"},
      {"negative length", "Content-Length: -4\r\n\r\n", "Unexpected Content-Length: -4"},
      {"no length header", "Content-Type: x\r\n\r\n", "Unexpected Content-Length: -1"},
      {"only an empty value", "Content-Length:\r\n\r\n", "Unexpected Content-Length: -1"},
      {"not a number", "Content-Length: 12abc\r\n\r\n", "Invalid Content-Length: '12abc'"},
      {"beyond 64 bits", "Content-Length: 99999999999999999999999\r\n\r\n",
       "Content-Length is too large: '99999999999999999999999'"},
      {"beyond the limit", "Content-Length: 9223372036854775807\r\n\r\n",
       "Content-Length 9223372036854775807 exceeds the limit of 268435456 bytes"},
  };
  for (const auto& c : cases) {
    // The good frame starts right after the blank line of the broken one. The reader must
    // therefore skip no body bytes for a refused length, or it would eat into the next header.
    Outcome o = ReadAll(c.header + Frame("{\"a\":1}"));
    ASSERT_EQ(o.errors.size(), 1u) << c.name;
    EXPECT_EQ(o.errors[0], c.error) << c.name;
    ASSERT_EQ(o.bodies.size(), 1u) << c.name;
    EXPECT_EQ(o.bodies[0], "{\"a\":1}") << c.name;
  }
}

TEST(FramingTest, GarbageBeforeAHeaderLineDoesNotLoseTheFrame) {
  // Garbage without a line end glues itself to the next header line.
  Outcome o = ReadAll(std::string("\x01\xff{junk: 1}garbage") + Frame("{}") + "}}}}\x7f" + Frame("[1]"));
  // The first header line reads "...{junk: 1}garbageContent-Length: 2", with a colon ahead of the
  // real one. The length name therefore has to be found at the end of what precedes a later colon,
  // not at the start of the line.
  EXPECT_EQ(o.bodies, (std::vector<std::string>{"{}", "[1]"}));
  EXPECT_TRUE(o.errors.empty());
  // A header named like the length header but longer is another header.
  Outcome other = ReadAll("X-Content-Length: 3\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(other.bodies, (std::vector<std::string>{"{}"}));
}

TEST(FramingTest, OverlongGarbageLinesAreBoundedAndSkipped) {
  std::string garbage(200000, 'x');
  // The first run of 200000 bytes is closed by a blank line and so forms a header block without a
  // length, which gives the single error. The second run is glued to a real header line, whose
  // length must still be recognised although the line is far too long to be kept whole.
  Outcome o = ReadAll(garbage + "\r\n\r\n" + garbage + Frame("{}"));
  EXPECT_EQ(o.bodies, (std::vector<std::string>{"{}"}));
  EXPECT_EQ(o.errors.size(), 1u);
}

TEST(FramingTest, EndOfInputTellsWhereItHappened) {
  EXPECT_EQ(ReadAll("").end, FrameReader::EndState::BetweenMessages);
  EXPECT_EQ(ReadAll(Frame("{}")).end, FrameReader::EndState::BetweenMessages);
  EXPECT_EQ(ReadAll("Content-Len").end, FrameReader::EndState::InsideHeader);
  // The header line is complete here, but without the blank line the header block is still open.
  EXPECT_EQ(ReadAll("Content-Length: 5\r\n").end, FrameReader::EndState::InsideHeader);
  // Three of ten promised bytes arrive: the partial body is not handed out as a message, and the
  // end state tells that it was cut off.
  Outcome inBody = ReadAll("Content-Length: 10\r\n\r\nabc");
  EXPECT_TRUE(inBody.bodies.empty());
  EXPECT_EQ(inBody.end, FrameReader::EndState::InsideBody);
}

TEST(FramingTest, HugeClaimedLengthAllocatesOnlyWhatArrives) {
  // 268435456 is exactly the limit, so this length is accepted and the reader goes on to the body,
  // where 1000 bytes arrive.
  MemoryInputStream stream("Content-Length: 268435456\r\n\r\n" + std::string(1000, 'a'));
  FrameReader reader(stream);
  EXPECT_EQ(reader.ReadFrame(), FrameReader::Result::EndOfInput);
  EXPECT_EQ(reader.End(), FrameReader::EndState::InsideBody);
  // The buffer may grow with the data received, not with the claimed length: at most 1 MiB here
  // against the 256 MiB announced.
  EXPECT_LE(reader.BodyCapacity(), std::size_t{1} << 20);
}

// The buffer shrinks on the 102nd small message in a row, and a large message in between starts
// the count again. The input is laid out as 3 MiB, 101 small, 2 MiB, 102 small, so both the last
// message before the shrink and the shrink itself are observed.
TEST(FramingTest, LargeBodyBufferIsGivenBackAfterARunOfSmallMessages) {
  const std::string big(3 << 20, 'b');
  const std::string small(1024, 's');
  std::string input = Frame(big);
  for (int i = 0; i < 101; ++i) input += Frame(small);
  input += Frame(std::string(2 << 20, 'm'));  // resets the count
  for (int i = 0; i < 102; ++i) input += Frame(small);
  MemoryInputStream stream(input, 100000);
  FrameReader reader(stream);

  ASSERT_EQ(reader.ReadFrame(), FrameReader::Result::Message);
  // A wrong size stops the test before the next line would print megabytes of text on a mismatch.
  ASSERT_EQ(reader.Body().size(), big.size());
  EXPECT_EQ(reader.Body(), big);
  const std::size_t grown = reader.BodyCapacity();
  EXPECT_GE(grown, big.size());
  for (int i = 0; i < 101; ++i) {
    ASSERT_EQ(reader.ReadFrame(), FrameReader::Result::Message);
    ASSERT_EQ(reader.Body(), small);
  }
  EXPECT_EQ(reader.BodyCapacity(), grown);
  // Without the restart at this message, the next small one would be number 102 and would shrink
  // the buffer too early.
  ASSERT_EQ(reader.ReadFrame(), FrameReader::Result::Message);  // 2 MiB
  for (int i = 0; i < 101; ++i) {
    ASSERT_EQ(reader.ReadFrame(), FrameReader::Result::Message);
    EXPECT_EQ(reader.BodyCapacity(), grown) << i;
  }
  // Number 102 since the 2 MiB message: the buffer falls back to exactly 1 MiB, and the body read
  // at that moment must still be intact.
  ASSERT_EQ(reader.ReadFrame(), FrameReader::Result::Message);
  EXPECT_EQ(reader.Body(), small);
  EXPECT_EQ(reader.BodyCapacity(), std::size_t{1} << 20);
}

TEST(FramingTest, WriterProducesExactFrames) {
  MemoryOutputStream out;
  const std::string body57(57, 'x');
  WriteFrame(out, body57);
  EXPECT_EQ(out.Data(), "Content-Length: 57\r\n\r\n" + body57);
  // One flush per frame, so that a peer waiting for the message is not left with header and body
  // stuck in a buffer.
  EXPECT_EQ(out.Flushes(), 1);

  MemoryOutputStream empty;
  // The writer accepts an empty body, although the reader reports the same length of 0 as a broken
  // frame.
  WriteFrame(empty, "");
  EXPECT_EQ(empty.Data(), "Content-Length: 0\r\n\r\n");

  // Twenty characters hold any int64_t: the largest value has 19 digits, and the smallest needs 19
  // plus the sign.
  char buffer[20];
  EXPECT_EQ(IntToSpan(0, buffer), "0");
  EXPECT_EQ(IntToSpan(1234567890123, buffer), "1234567890123");
  EXPECT_EQ(IntToSpan(INT64_MAX, buffer), "9223372036854775807");
}

TEST(FramingTest, WrittenFramesReadBack) {
  MemoryOutputStream out;
  // The last body is one character in two bytes; a header that counted characters would make the
  // reader stop one byte short.
  std::vector<std::string> bodies = {"{}", std::string(70000, 'q'), "\xc3\xa9"};
  for (const auto& b : bodies) WriteFrame(out, b);
  EXPECT_EQ(ReadAll(out.Data(), 4096).bodies, bodies);
}

TEST(FramingTest, RandomBytesNeverBreakTheReader) {
  // Byte soup with header-like fragments: the reader must end, never read
  // out of bounds, and keep its buffers bounded.
  std::uint32_t seed = 7;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same inputs on each
  // run, so a failing round can be repeated. The low eight bits are dropped because they repeat
  // quickly in this kind of generator.
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // The NUL fragment is built with an explicit size, since a plain literal would be cut off at the
  // NUL and become empty.
  const std::vector<std::string> fragments = {"Content-Length: ", "\r\n", "\n", "\r\n\r\n", ":", "9999999999", "12",
                                              "-1", "content-LENGTH:", "{\"id\":1}", std::string(1, '\0'), "\xff"};
  for (int round = 0; round < 300; ++round) {
    std::string input;
    for (int pieces = static_cast<int>(next(60)); pieces > 0; --pieces) {
      if (next(3) == 0) {
        input.push_back(static_cast<char>(next(256)));
      } else {
        input += fragments[next(static_cast<std::uint32_t>(fragments.size()))];
      }
    }
    MemoryInputStream stream(input, 1 + next(7));
    FrameReader reader(stream);
    int frames = 0;
    while (reader.ReadFrame() != FrameReader::Result::EndOfInput) {
      ASSERT_LE(reader.Body().size(), input.size());
      // Turns a reader that no longer consumes input into a failure instead of an endless loop.
      ASSERT_LT(++frames, 10000);
    }
    // An input has at most 59 pieces of up to 16 bytes, 944 in total, so any larger buffer could
    // only come from a claimed length.
    EXPECT_LE(reader.BodyCapacity(), std::size_t{1} << 20);
  }
}
