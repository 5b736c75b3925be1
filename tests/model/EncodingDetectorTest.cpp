#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/config/EncodingDetector.h"
#include "model/config/IssueResources.h"
#include "platform/Exceptions.h"

using namespace Quillon::Utils::FileSystem;
using Quillon::Platform::TextEncoding;

namespace {

std::vector<uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(uint8_t(b));
  return out;
}
std::vector<uint8_t> Cat(std::vector<uint8_t> a, std::string_view text) {
  a.insert(a.end(), text.begin(), text.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<uint8_t> bytes;
  std::optional<int> defaultCodePage;
  int expectedCodePage;
  std::u16string expectedText;
};

}  // namespace

TEST(EncodingDetector, PicksTheEncodingByMarkThenStrictUtf8ThenTheDefault) {
  std::vector<Case> cases = {
      {"utf8 mark", Cat(B({0xEF, 0xBB, 0xBF}), "<?php"), std::nullopt, 65001, u"<?php"},
      {"utf32le mark", B({0xFF, 0xFE, 0, 0, '<', 0, 0, 0, '?', 0, 0, 0}), std::nullopt, 12000, u"<?"},
      {"utf16le mark", B({0xFF, 0xFE, '<', 0, '?', 0}), std::nullopt, 1200, u"<?"},
      {"utf16be mark", B({0xFE, 0xFF, 0, '<', 0, '?'}), std::nullopt, 1201, u"<?"},
      {"utf32be mark", B({0, 0, 0xFE, 0xFF, 0, 0, 0, 'a'}), std::nullopt, 12001, u"a"},
      {"valid utf8 wins over a default", Cat({}, "caf\xC3\xA9"), 1252, 65001, u"caf\u00E9"},
      {"windows-1252 default", Cat({}, "caf\xE9!"), 1252, 1252, u"caf\u00E9!"},
      {"no default replaces", Cat({}, "caf\xE9!"), std::nullopt, 65001, u"caf\uFFFD!"},
      {"a utf8 default is no second chance", Cat({}, "caf\xE9!"), 65001, 65001, u"caf\uFFFD!"},
      {"invisible characters at the start", Cat({}, "\xE2\x80\x8B\xEF\xBB\xBF\xE2\x80\x8Bx\xE2\x80\x8B"), std::nullopt,
       65001, u"x\u200B"},
      {"surrogates encoded in utf8 are not utf8", Cat({}, "\xED\xA0\x80"), 1252, 1252, u"\u00ED\u00A0\u20AC"},
      {"overlong forms are not utf8", Cat({}, "\xC0\xAF"), 1252, 1252, u"\u00C0\u00AF"},
  };
  for (const Case& c : cases) {
    std::optional<TextEncoding> defaultEncoding;
    if (c.defaultCodePage) defaultEncoding = TextEncoding::FromCodePage(*c.defaultCodePage);
    std::u16string text;
    TextEncoding encoding = EncodingDetector::Instance().Detect(c.bytes, text, defaultEncoding);
    EXPECT_EQ(encoding.CodePage(), c.expectedCodePage) << c.name;
    EXPECT_EQ(text, c.expectedText) << c.name;
  }
}

TEST(EncodingDetector, ThreeBytesOfAUtf32BigEndianMarkAreNotTakenForIt) {
  auto bytes = B({0, 0, 0xFE, 0xFF});
  std::optional<std::u16string> text;
  auto byMark = EncodingDetectorByPreamble::Instance().GetTextEncoding(bytes, 0, 3, text, std::nullopt);
  EXPECT_FALSE(byMark.has_value());
  byMark = EncodingDetectorByPreamble::Instance().GetTextEncoding(B({0, 0, 0xFE, 0xFF, 0}), 0, 5, text, std::nullopt);
  ASSERT_TRUE(byMark.has_value());
  EXPECT_EQ(byMark->CodePage(), TextEncoding::Utf32BECodePage);
  EXPECT_THROW(EncodingDetectorByPreamble::Instance().GetTextEncoding(bytes, 2, 3, text, std::nullopt),
               Quillon::Platform::ArgumentOutOfRangeException);
}

TEST(EncodingDetector, NoBytesGiveEmptyUtf8WithoutLookingAtTheDefault) {
  std::u16string text = u"stale";
  TextEncoding encoding = EncodingDetector::Instance().Detect({}, text, TextEncoding::FromCodePage(1252));
  EXPECT_EQ(encoding.CodePage(), TextEncoding::Utf8CodePage);
  EXPECT_EQ(text, u"");
}

TEST(EncodingDetector, CodePagesByNumber) {
  for (int cp : {1252, 1251, 28591, 932, 936, 12001, 866, 437, 20866})
    EXPECT_TRUE(TextEncoding::FromCodePage(cp).has_value()) << cp;
  EXPECT_FALSE(TextEncoding::FromCodePage(0).has_value());
  EXPECT_FALSE(TextEncoding::FromCodePage(4242424).has_value());
  // Shift_JIS two-byte text, strictly.
  auto sjis = TextEncoding::FromCodePage(932);
  EXPECT_EQ(sjis->DecodeStrict(B({0x82, 0xA0})), u"\u3042");
  EXPECT_EQ(TextEncoding::FromCodePage(1251)->Decode(B({0xC0})), u"\u0410");
}

TEST(IssueTexts, TitlesFillTheirPlaceholders) {
  using Quillon::Lathmere::Resources::Issues;
  std::u16string args[] = {u"Foo", u"Bar"};
  EXPECT_EQ(Quillon::Platform::FormatMessage(Issues::PsrClassNameMissmatchTitle(), args), u"Rename class 'Foo' to 'Bar'");
  EXPECT_EQ(Quillon::Platform::FormatMessage(Issues::FixUnknownPropertyTitle(), args), u"Did you mean Foo?");
  EXPECT_EQ(Issues::AddNullableTypeHint(), u"The explicit nullable type must be used.");
  EXPECT_EQ(Issues::RemoveUnnecessaryArgs(), u"Remove unnecessary arguments");
  EXPECT_EQ(Issues::PsrFileNameMissmatchTitle(), u"Rename file '{0}' to '{1}'");
}
