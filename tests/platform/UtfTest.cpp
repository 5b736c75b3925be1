#include <gtest/gtest.h>

#include "platform/Utf.h"

using namespace Quillon::Platform;

TEST(Utf, RoundTripsBmpAndSupplementary) {
  std::u16string text = u"aé€\U0001F600z";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

// ASCII runs are converted sixteen and eight bytes at a time: a sequence (or
// a broken byte) at any place within or after a run must come out where it stood.
TEST(Utf, SequencesAnywhereInLongAsciiRunsConvert) {
  for (size_t length = 0; length < 40; ++length) {
    // All ASCII, each unit in its place (the widening overlaps at the end).
    std::string ascii;
    std::u16string wide;
    for (size_t i = 0; i < length; ++i) {
      ascii += static_cast<char>(0x21 + (i * 7) % 94);
      wide += static_cast<char16_t>(0x21 + (i * 7) % 94);
    }
    EXPECT_EQ(Utf8ToUtf16(ascii), wide) << length;
    for (size_t at = 0; at <= length; ++at) {
      std::u16string expected(length, u'a');
      std::string utf8(length, 'a');
      expected.insert(at, u"\u00e9");
      utf8.insert(at, "\xC3\xA9");
      EXPECT_EQ(Utf8ToUtf16(utf8), expected) << length << " " << at;
      expected[at] = u'\uFFFD';
      utf8.erase(at + 1, 1);
      EXPECT_EQ(Utf8ToUtf16(utf8), expected) << length << " " << at;
    }
  }
}

TEST(Utf, InvalidInputBecomesReplacementCharacter) {
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                // truncated two-byte sequence
      {"\xC0\x80", u"\uFFFD"},              // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD"},          // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},      // beyond U+10FFFF
      {"\xE2\x82x", u"\uFFFDx"},            // broken sequence resumes at the next byte
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.in), c.out) << c.in;
  // An unpaired surrogate in UTF-16 is written as U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf, StrictDecodingRefusesWhatReplacingDecodingReplaces) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xC3", false},              // truncated
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"a\x80", false},  // a stray continuation byte
  };
  for (const auto& [bytes, valid] : cases) {
    std::u16string strict;
    EXPECT_EQ(Quillon::Platform::TryUtf8ToUtf16Strict(bytes, strict), valid) << bytes;
    std::u16string replaced = Quillon::Platform::Utf8ToUtf16(bytes);
    EXPECT_EQ(replaced.find(u'\uFFFD') == std::u16string::npos, valid) << bytes;
    if (valid) {
      EXPECT_EQ(strict, replaced);
    }
  }
}
