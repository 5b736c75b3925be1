/*
 * Pins down how JSON values convert to and from text, spans and primitive types, mostly through
 * tables of literals. Converters differ in strictness, and the tests fix the borders:
 * StringConverter turns small integers and booleans into text, SpanConverter answers incomplete
 * input with an invalid span, and ReadJson throws on a mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/JsonHelper.h"
#include "platform/Exceptions.h"

using namespace Quillon::LanguageServer;
using Protocol::Converters::SpanConverter;
using Protocol::Converters::StringConverter;
using Quillon::PHP::Text::Span;
using Quillon::Platform::JsonException;
using Quillon::Platform::JsonValue;
using Quillon::Platform::JsonWriter;

namespace {

TEST(StringConverter, ReadsScalarsAsText) {
  struct Case {
    const char* json;
    std::optional<std::u16string> expected;
  };
  // Booleans come out capitalised. Objects and arrays keep their source text, including inner
  // spaces and undecoded escapes; just the white space around the value is dropped.
  const Case cases[] = {
      {R"("abc")", u"abc"},
      {"5", u"5"},
      {"-5", u"-5"},
      {"true", u"True"},
      {"false", u"False"},
      {"null", std::nullopt},
      {R"( { "a" : [1, 2] } )", uR"({ "a" : [1, 2] })"},
      {R"([ "x\u00e9" ])", uR"([ "x\u00e9" ])"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringConverter::Read(JsonValue::Parse(c.json)), c.expected) << c.json;
  // Numbers must be plain integers in the 32-bit range: 5e0 is refused although it equals 5, and
  // 2147483648 is one above the maximum.
  for (const char* bad : {"3.5", "5e0", "2147483648"}) EXPECT_THROW(StringConverter::Read(JsonValue::Parse(bad)), JsonException) << bad;
  EXPECT_EQ(JsonRpc::JsonHelper::ReadString(JsonValue::Parse("7")), u"7");
  EXPECT_EQ(JsonRpc::JsonHelper::ReadString(JsonValue::Parse("null")), std::nullopt);
}

TEST(SpanConverter, ReadsAndWrites) {
  struct Case {
    const char* json;
    Span expected;
  };
  // Members are accepted in either order, and a "start" inside a nested object does not count.
  // Anything missing, negative in length or not an integer yields the invalid span instead of an
  // exception.
  const Case cases[] = {
      {"null", Span::Invalid()},
      {R"({"start":3})", Span::Invalid()},
      {R"({"start":3,"length":-2})", Span::Invalid()},
      {R"({"start":3,"length":0})", Span(3, 0)},
      {R"({"length":4,"start":1,"other":{"start":9}})", Span(1, 4)},
      {R"({"start":"3","length":"4"})", Span::Invalid()},  // strings are not numbers here
      {R"({"start":2,"length":4.5})", Span::Invalid()},
  };
  for (const Case& c : cases) EXPECT_EQ(SpanConverter::Read(JsonValue::Parse(c.json)), c.expected) << c.json;
  // A negative start is treated differently from a negative length: it throws, and not as a
  // JsonException, so a caller catching just that type would miss it.
  EXPECT_THROW(SpanConverter::Read(JsonValue::Parse(R"({"start":-1,"length":2})")), Quillon::Platform::ArgumentOutOfRangeException);
  std::string out;
  JsonWriter w(out);
  SpanConverter::Write(w, Span(3, 4));
  EXPECT_EQ(out, R"({"start":3,"length":4})");
}

TEST(JsonReadRules, PrimitiveMembers) {
  using JsonRpc::ReadJson;
  EXPECT_EQ(ReadJson<int32_t>(JsonValue::Parse("12")), 12);
  EXPECT_EQ(ReadJson<int32_t>(JsonValue::Parse(R"("1234")")), 1234);  // numbers may come as strings
  EXPECT_EQ(ReadJson<std::optional<int32_t>>(JsonValue::Parse("null")), std::nullopt);
  // The text form is strict as well: a leading space is refused, and so are 1.0 and 1e2 although
  // their values are whole.
  for (const char* bad : {"1.0", "1e2", R"(" 12")", R"("x")", "null", "true", "{}", "2147483648"})
    EXPECT_THROW(ReadJson<int32_t>(JsonValue::Parse(bad)), JsonException) << bad;
  // This is 2^53 + 1, which a double cannot represent; going through floating point would give a
  // neighbouring value.
  EXPECT_EQ(ReadJson<int64_t>(JsonValue::Parse("9007199254740993")), 9007199254740993);
  EXPECT_TRUE(ReadJson<bool>(JsonValue::Parse("true")));
  EXPECT_THROW(ReadJson<bool>(JsonValue::Parse("1")), JsonException);
  EXPECT_EQ(ReadJson<char16_t>(JsonValue::Parse(R"("\u00e9")")), u'\u00e9');
  EXPECT_THROW(ReadJson<char16_t>(JsonValue::Parse(R"("ab")")), JsonException);
  // Elements follow the string rules, so the number 5 inside the list becomes the text "5".
  EXPECT_EQ((ReadJson<std::vector<std::u16string>>(JsonValue::Parse(R"(["a",5])"))), (std::vector<std::u16string>{u"a", u"5"}));
  EXPECT_THROW(ReadJson<std::u16string>(JsonValue::Parse("null")), JsonException);
}

TEST(JsonHelper, WritingRoutines) {
  std::string out;
  JsonWriter w(out);
  w.WriteStartArray();
  // The two parts form one JSON string, not two array elements.
  JsonRpc::JsonHelper::WriteStringValue(w, u"ab", u"cd");
  JsonRpc::JsonHelper::WriteStringValue(w, u"", u"cd");
  // A part of 200 characters followed by an escaped one checks that joining works beyond short
  // strings and that the escape lands in the right place.
  JsonRpc::JsonHelper::WriteStringValue(w, std::u16string(200, u'x'), u"\u00e9");
  JsonRpc::JsonHelper::WriteJsonValue(w, std::optional<std::vector<std::optional<std::u16string>>>({u"a", std::nullopt}));
  // A missing list is written as null, which keeps its place in the surrounding array.
  JsonRpc::JsonHelper::WriteJsonValue(w, std::optional<std::vector<std::u16string>>());
  w.WriteEndArray();
  EXPECT_EQ(out, "[\"abcd\",\"cd\",\"" + std::string(200, 'x') + "\\u00E9\",[\"a\",null],null]");
}

}  // namespace
