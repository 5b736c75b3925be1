// The in-memory reader against the streaming one: whatever text it takes, it
// must give the streaming reader's events exactly, and it must never take a
// text the streaming reader rejects (its caller then trusts a wrong answer).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/JsonStream.h"

using namespace Quillon::Platform;

namespace {

// Writes every event as text, so two runs compare as strings.
class Recorder final : public IJsonEventHandler {
 public:
  explicit Recorder(int stopAfter = -1) : stopAfter_(stopAfter) {}
  bool Null() override { return Add("null"); }
  bool Boolean(bool value) override { return Add(value ? "true" : "false"); }
  bool Number(bool isInteger, int64_t asInt64, double asDouble) override {
    return Add((isInteger ? "int " + std::to_string(asInt64) : "double ") + " " + std::to_string(asDouble) + " " +
               std::to_string(asInt64));
  }
  bool String(std::string_view utf8) override { return Add("str " + std::string(utf8)); }
  bool StartObject() override { return Add("{"); }
  bool Key(std::string_view utf8) override { return Add("key " + std::string(utf8)); }
  bool EndObject() override { return Add("}"); }
  bool StartArray() override { return Add("["); }
  bool EndArray() override { return Add("]"); }
  std::string Error() const override { return "stopped"; }
  std::string events;

 private:
  bool Add(const std::string& event) {
    if (stopAfter_ == 0) return false;
    --stopAfter_;
    events += event;
    events += '\n';
    return true;
  }
  int stopAfter_;
};

struct Outcome {
  bool ok = false;
  std::string events;
};

Outcome Streamed(std::string_view text, const JsonReadOptions& options, int stopAfter = -1) {
  Recorder recorder(stopAfter);
  Outcome outcome;
  try {
    ReadJsonStream(JsonTextSource(text), recorder, options);
    outcome.ok = true;
  } catch (const JsonException&) {
  }
  outcome.events = recorder.events;
  return outcome;
}

// Checks the one rule over a text; returns whether the fast reader took it.
bool Agrees(std::string_view text, const JsonReadOptions& options = {}, int stopAfter = -1) {
  Recorder fast(stopAfter);
  const bool took = TryReadJsonText(text, fast, options);
  if (!took) return false;
  Outcome streamed = Streamed(text, options, stopAfter);
  EXPECT_TRUE(streamed.ok) << "taken, though the streaming reader rejects it: " << text;
  EXPECT_EQ(fast.events, streamed.events) << text;
  return true;
}

TEST(JsonTextReader, TakesWellFormedTextWithTheStreamingEvents) {
  const char* texts[] = {
      R"({"f":[{"n":"strlen","p":[{"n":"string","t":"string","r":true}],"a":4096,"d":{"en":"Gets\nlength"}}]})",
      R"( [1, -1, 0, -0, 2.5, -0.125E+3, 7e0, 9223372036854775807, -9223372036854775808, 9223372036854775808] )",
      R"(["plain", "esc\"aped\\", "\u00e9\ud83d\ude00\u0000x", "\/\b\f\n\r\t", "é中😀", ""])",
      R"({"a":{},"b":[],"c":[[],{}],"d":null,"e":true,"f":false})",
      "\"a scalar document\"",
      "  42  ",
      R"({"long":"0123456789abcdefghijklmnopqrstuvwxyz0123456789 with é in the middle of a long run of text"})",
      R"({"dup":1,"dup":2})",
      "1e-5",
      "123456789012345678901234567890",
  };
  for (const char* text : texts) EXPECT_TRUE(Agrees(text)) << "not taken: " << text;
}

TEST(JsonTextReader, LeavesEverythingElseToTheStreamingReader) {
  const std::string texts[] = {
      "", "   ", "{", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{1:2}", "01", "1.", ".5", "-", "+1", "1e", "tru",
      "nul", "[true false]", "\"unterminated", "\"bad \\x escape\"", "\"ctrl \x01 char\"", "\"tab\tinside\"",
      "\"\\ud800 lone\"", "\"\\udc00 lone\"", "\"\\ud800\\u0041\"", "\"\xc0\xaf overlong\"", "\"\xed\xa0\x80 surrogate\"",
      "\"\xf4\x90\x80\x80 beyond\"", "\"\xe4\xb8 cut\"", "\"\x80 stray\"", "1e400", "-1e400", "1e-400", "[1] 2",
      "{} //", "[/* c */1]", std::string("[1]\0", 4), std::string("\"a\0b\"", 5), "\xEF\xBB\xBF{}", "[\"\\u12G4\"]"};
  for (const std::string& text : texts) {
    // Taking one is allowed only where the streaming reader agrees; what it
    // rejects must be left to it.
    const bool streamedOk = Streamed(text, {}).ok;
    const bool took = Agrees(text);
    if (!streamedOk) {
      EXPECT_FALSE(took) << text;
    }
  }
}

// Plain runs inside a string are scanned in blocks: whatever needs
// attention must be seen at any place in a long run, and what needs none
// (DEL among them) must not stop it.
TEST(JsonTextReader, SpecialBytesAnywhereInLongStrings) {
  struct Case {
    std::string inner;
    bool taken;
  } cases[] = {
      {"\\\"", true}, {"\\\\", true}, {"\\n", true}, {"\\u00e9", true}, {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true}, {"\x7F", true}, {"\x01", false}, {"\x1F", false}, {"\x80", false},
      {"\xC3", false}, {"\\x", false},
  };
  for (const Case& c : cases) {
    for (size_t at = 0; at <= 40; ++at) {
      std::string text = "[\"" + std::string(at, 'a') + c.inner + std::string(40 - at, 'b') + "\",\"tail\"]";
      EXPECT_EQ(Agrees(text), c.taken) << at << " " << text;
      if (!c.taken) {
        EXPECT_FALSE(Streamed(text, {}).ok) << at << " " << text;
      }
      // The string the whole text, its closing quote at any distance from the end.
      std::string whole = "\"" + std::string(at, 'a') + c.inner + "\"";
      EXPECT_EQ(Agrees(whole), c.taken) << at << " " << whole;
    }
  }
}

TEST(JsonTextReader, LimitsAndStoppingHandlersGiveUp) {
  JsonReadOptions shallow;
  shallow.MaxDepth = 2;
  EXPECT_TRUE(Agrees("[[1]]", shallow));
  EXPECT_FALSE(Agrees("[[[1]]]", shallow));
  JsonReadOptions shortText;
  shortText.MaxLength = 4;
  EXPECT_TRUE(Agrees("[12]", shortText));
  EXPECT_FALSE(Agrees("[123]", shortText));
  // A handler that stops stops the fast reader too.
  EXPECT_FALSE(Agrees(R"({"a":[1,2,3]})", {}, 3));
}

// Mutated and cut documents: whatever the fast reader takes, the streaming
// reader takes with the same events.
TEST(JsonTextReader, MutatedDocumentsNeverDisagree) {
  const std::string seed =
      R"({"v":"8.2","f":[{"n":"array_walk","p":[{"n":"array","r":true,"t":"array|object"},{"n":"callback","t":"callable"},)"
      R"({"n":"arg","v":"null","...":true}],"t":"true","d":{"en":"Apply a \"user\" function\nto every member","de":"Wendet é an"},)"
      R"("a":0,"c":{"a":"5.4-*"},"u":"function.array-walk"}],"c":[{"n":"E_ALL","v":"32767","a":4096}],"t":[]})";
  ASSERT_TRUE(Agrees(seed));
  std::mt19937 rng(1234);
  const char replacements[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '-', 'e', '.', ' ', '\x01', '\x80', '\xc3', 'u', 'n'};
  int taken = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = replacements[rng() % sizeof(replacements)]; break;
        case 1: text.erase(at, 1); break;
        default: text.resize(at); break;
      }
    }
    taken += Agrees(text);
  }
  // Some mutations keep the text well formed (a changed digit, say).
  EXPECT_GT(taken, 0);
}

}  // namespace
