// Robustness of the reader against hostile input: every input either parses
// or fails with JsonException; whatever parses re-writes to JSON that reads
// back to the same value.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "platform/Json.h"

using namespace Quillon::Platform;

namespace {

// Builds random well-formed JSON by recursion over the grammar. A seed repeats its documents with
// the same standard library, but uniform_int_distribution may give other values in another one.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  std::string Document() {
    std::string out;
    Value(out, 0);
    return out;
  }

  // The result lies in 0 to bound - 1. The bound must be at least 1, since 0 would wrap round to
  // the largest uint32_t.
  uint32_t Next(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng_); }

 private:
  void Space(std::string& out) {
    static const char* kSpaces[] = {"", "", " ", "\n", "\t ", "\r\n"};
    out += kSpaces[Next(6)];
  }

  void String(std::string& out) {
    // A surrogate pair is one piece, so no half of it is ever emitted alone. The count passed to
    // Next below must match the number of pieces.
    static const char* kPieces[] = {"a", "Z", " ", "\\\"", "\\\\", "\\n", "\\u00e9", "\\ud83d\\ude00", "\xc3\xa9",
                                    "\xe4\xb8\xad", "\xf0\x9f\x98\x80", "\\/", "line", "uri", "\\u0000"};
    out += '"';
    for (uint32_t n = Next(6); n > 0; --n) out += kPieces[Next(15)];
    out += '"';
  }

  void Value(std::string& out, int depth) {
    Space(out);
    // Below depth 6 arrays and objects are no longer drawn, which ends the recursion: a container
    // at depth 6 holds only scalars, at depth 7.
    uint32_t kind = depth > 6 ? Next(5) : Next(7);
    switch (kind) {
      case 0: out += "null"; break;
      case 1: out += Next(2) ? "true" : "false"; break;
      case 2: {
        // Includes different spellings of one value (7, 7.0, 7e0), integers just past the 32-bit
        // and 64-bit signed ranges, and exponents too large or too small for a double.
        static const char* kNumbers[] = {"0", "-1", "7", "7.0", "7e0", "2.5", "-0.125E+3", "1e400", "9223372036854775808",
                                         "2147483648", "123456789012345678901234567890", "1e-400"};
        out += kNumbers[Next(12)];
        break;
      }
      case 3:
      case 4: String(out); break;
      case 5: {
        out += '[';
        for (uint32_t n = Next(5), i = 0; i < n; ++i) {
          if (i) out += ',';
          Value(out, depth + 1);
        }
        Space(out);
        out += ']';
        break;
      }
      default: {
        out += '{';
        for (uint32_t n = Next(5), i = 0; i < n; ++i) {
          if (i) out += ',';
          Space(out);
          // Names are drawn independently, so an object may contain the same name twice, and the
          // reader has to accept that.
          String(out);
          Space(out);
          out += ':';
          Value(out, depth + 1);
        }
        Space(out);
        out += '}';
        break;
      }
    }
    Space(out);
  }

  std::mt19937 rng_;
};

// Parses the input; on success, checks that the compact form is pure ASCII
// and reads back to itself.
void Exercise(const std::string& input) {
  JsonValue v;
  try {
    v = JsonValue::Parse(input);
  } catch (const JsonException&) {
    // Only JsonException counts as a refusal; any other exception escapes and fails the test.
    return;
  }
  std::string compact = v.ToJsonString();
  // Read as unsigned, because a byte such as 0xc3 would be negative in a signed char and pass the
  // comparison.
  for (unsigned char c : compact) ASSERT_LT(c, 0x80) << input;
  JsonValue again = JsonValue::Parse(compact);
  ASSERT_EQ(again.ToJsonString(), compact) << input;
  ASSERT_EQ(again.Kind(), v.Kind());
}

TEST(JsonFuzz, GeneratedDocumentsRoundTrip) {
  Generator g(12345);
  for (int i = 0; i < 2000; ++i) {
    std::string doc = g.Document();
    SCOPED_TRACE(doc);
    JsonValue v;
    ASSERT_NO_THROW(v = JsonValue::Parse(doc));  // well-formed by construction
    std::string compact = v.ToJsonString();
    EXPECT_EQ(JsonValue::Parse(compact).ToJsonString(), compact);
  }
}

TEST(JsonFuzz, TruncatedInputNeverCrashes) {
  Generator g(777);
  for (int i = 0; i < 60; ++i) {
    std::string doc = g.Document();
    // Starts with the empty input. Some prefixes are valid JSON themselves, such as 12 cut from a
    // longer number, so a refusal is not demanded.
    for (size_t cut = 0; cut < doc.size(); ++cut) Exercise(doc.substr(0, cut));
  }
}

TEST(JsonFuzz, MutatedInputNeverCrashes) {
  Generator g(4242);
  // An array of single characters without a terminator, so sizeof counts exactly the listed bytes,
  // the zero byte among them.
  static const char kBytes[] = {'{', '}', '[', ']', ',', ':', '"', '\\', 'u', '0', '-', 'e', '.', 't', 'n', ' ',
                                '\x00', '\x01', '\x7f', '\x80', '\xbf', '\xc0', '\xc3', '\xed', '\xf4', '\xf5', '\xff'};
  for (int i = 0; i < 4000; ++i) {
    std::string doc = g.Document();
    // Erasing can empty the document, and the check then stops before Next is called with a bound
    // of 0.
    for (uint32_t edits = 1 + g.Next(3); edits > 0 && !doc.empty(); --edits) {
      size_t at = g.Next(static_cast<uint32_t>(doc.size()));
      char b = kBytes[g.Next(sizeof kBytes)];
      switch (g.Next(3)) {
        case 0: doc[at] = b; break;
        case 1: doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(at), b); break;
        default: doc.erase(at, 1); break;
      }
    }
    Exercise(doc);
  }
}

TEST(JsonFuzz, HostileShapes) {
  // Deep nesting of every kind, far beyond the limit.
  for (const char* open : {"[", "{\"a\":", "[{\"a\":"}) {
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += open;
    Exercise(deep);
    Exercise(deep + "1");
  }
  std::string mixed;
  // Each round opens an array and an object, so this nests 200 levels, which must still be
  // accepted.
  for (int i = 0; i < 100; ++i) mixed += "[{\"k\":";
  mixed += "0";
  for (int i = 0; i < 100; ++i) mixed += "}]";
  EXPECT_NO_THROW(JsonValue::Parse(mixed));

  // Huge values.
  std::string bigString = "\"" + std::string(8 << 20, 'x') + "\"";
  EXPECT_EQ(JsonValue::Parse(bigString).GetStringUtf8().size(), size_t(8) << 20);
  std::string bigArray = "[";
  for (int i = 0; i < 200000; ++i) bigArray += i ? ",0" : "0";
  bigArray += "]";
  EXPECT_EQ(JsonValue::Parse(bigArray).Count(), 200000u);
  std::string bigNumber = "1" + std::string(5000, '0');
  // A number beyond the range of double reads as infinity instead of failing, and one too small
  // reads as zero.
  EXPECT_EQ(JsonValue::Parse(bigNumber).GetDouble(), HUGE_VAL);
  EXPECT_FALSE(JsonValue::Parse(bigNumber).IsInteger());
  EXPECT_EQ(JsonValue::Parse("0." + std::string(5000, '0') + "1").GetDouble(), 0.0);
  std::string manyEscapes = "\"" ;
  for (int i = 0; i < 100000; ++i) manyEscapes += "\\ud800";
  manyEscapes += "\"";
  // Each escape is a high surrogate with no low one after it. None may be dropped or merged, so
  // 100000 escapes give 100000 units.
  EXPECT_EQ(JsonValue::Parse(manyEscapes).GetString().size(), 100000u);

  // Invalid UTF-8 inside strings and names is refused.
  for (const char* bad : {"\"\xc3\x28\"", "{\"\xff\":1}", "[\"\xf8\x88\x80\x80\x80\"]", "\"\xe2\x82\"", "\"\xed\xbf\xbf\""})
    EXPECT_THROW(JsonValue::Parse(bad), JsonException) << bad;
}

}  // namespace
