/*
 * Drives JsonWriter call by call and compares the text it appends to the caller's string. Inside
 * an object a name must come before its value, and the writer tracks open containers so that calls
 * out of order throw instead of producing broken JSON. Strings, given as UTF-16 or UTF-8, go out
 * as pure ASCII with the same escapes that AppendJsonString produces on its own. The last test
 * closes the circle by parsing written text with JsonValue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Json.h"
#include "platform/Utf.h"

using namespace Quillon::Platform;

namespace {

TEST(JsonWriter, WritesCompactJson) {
  std::string out;
  JsonWriter w(out);
  w.WriteStartObject();
  // Writes name and value in one call; the next property does the same in two steps, because its
  // value is an array.
  w.WriteNumber("a", 1);
  w.WritePropertyName("b");
  w.WriteStartArray();
  w.WriteBooleanValue(true);
  w.WriteNullValue();
  w.WriteStartObject();
  w.WriteEndObject();
  w.WriteStartArray();
  w.WriteEndArray();
  w.WriteNumberValue(-5);
  w.WriteNumberValue(2.5);
  w.WriteEndArray();
  w.WriteString("c", u"x");
  w.WriteEndObject();
  EXPECT_EQ(out, R"({"a":1,"b":[true,null,{},[],-5,2.5],"c":"x"})");
  // Every start has met its end, so no container is left open.
  EXPECT_EQ(w.Depth(), 0u);
}

TEST(JsonWriter, OutputIsPureAscii) {
  struct Case {
    std::u16string text;
    const char* json;
  };
  const Case cases[] = {
      {u"plain <>&'", R"("plain <>&'")"},
      {u"q\"b\\s/", R"("q\"b\\s/")"},
      {u"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::u16string(u"\x01\x1f\x7f", 3), R"("\u0001\u001F\u007F")"},
      {u"\u00e9\u4e2d", R"("\u00E9\u4E2D")"},
      {u"\U0001F600", R"("\uD83D\uDE00")"},
      {std::u16string(1, u'\0'), R"("\u0000")"},
  };
  for (const Case& c : cases) {
    std::string a;
    AppendJsonString(a, c.text);
    EXPECT_EQ(a, c.json);
    std::string b;  // the same text given as UTF-8
    AppendJsonString(b, Utf16ToUtf8(c.text));
    EXPECT_EQ(b, c.json);
  }
  std::string b;
  AppendJsonString(b, std::string_view("\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80 a"));
  EXPECT_EQ(b, R"("\u00E9\u4E2D\uD83D\uDE00 a")");
}

TEST(JsonWriter, MalformedUtf8BecomesReplacementCharacter) {
  // One replacement is written per rejected byte, not per sequence: the two bytes C0 AF give two,
  // and F4 90 80 80 gives four.
  const std::pair<std::string, const char*> cases[] = {
      {"\xff", R"("\uFFFD")"},
      {"a\xc3", R"("a\uFFFD")"},
      {"\xc0\xaf", R"("\uFFFD\uFFFD")"},          // overlong
      {"\xed\xa0\x80", R"("\uFFFD\uFFFD\uFFFD")"},  // encoded surrogate
      {"\xf4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},  // beyond U+10FFFF
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    AppendJsonString(out, text);
    EXPECT_EQ(out, json);
  }
}

TEST(JsonWriter, JoinedStringsAndEncodedNames) {
  std::string out;
  JsonWriter w(out);
  // Text wrapped this way serves both as a property name and as a value below, and its é is
  // escaped as in an ordinary string.
  JsonEncodedText name("na\u00e9me");
  w.WriteStartArray();
  // The two pieces become one JSON string, and either may be empty.
  w.WriteStringValue(u"ab", u"cd");
  w.WriteStringValue(u"", u"cd");
  w.WriteStringValue(u"ab", u"");
  w.WriteStartObject();
  w.WritePropertyName(name);
  w.WriteStringValue(JsonEncodedText("2.0"));
  w.WriteEndObject();
  w.WriteEndArray();
  EXPECT_EQ(out, R"(["abcd","cd","ab",{"na\u00E9me":"2.0"}])");
}

TEST(JsonWriter, ParsedValuesAreRewrittenCompactly) {
  JsonValue v = JsonValue::Parse(R"( { "n" : 1.50e2 , "s" : "\u00e9" , "a" : [ true , null ] } )");
  std::string out;
  JsonWriter w(out);
  w.WriteStartArray();
  w.WriteValue(v);
  // An undefined value is written as null, which keeps the array well formed.
  w.WriteValue(JsonValue());
  w.WriteEndArray();
  // The number keeps its spelling 1.50e2, while the string is escaped anew.
  EXPECT_EQ(out, R"([{"n":1.50e2,"s":"\u00E9","a":[true,null]},null])");
}

TEST(JsonWriter, NumbersRoundTrip) {
  std::string out;
  JsonWriter w(out);
  w.WriteStartArray();
  w.WriteNumberValue(INT64_MIN);
  w.WriteNumberValue(0.1);
  w.WriteNumberValue(1e300);
  w.WriteEndArray();
  EXPECT_EQ(out, "[-9223372036854775808,0.1,1e+300]");
  // JSON has no notation for infinity, so the value itself is refused.
  EXPECT_THROW(w.WriteNumberValue(HUGE_VAL), ArgumentException);
}

TEST(JsonWriter, MisuseIsRefused) {
  {
    std::string out;
    JsonWriter w(out);
    w.WriteStartObject();
    EXPECT_THROW(w.WriteNumberValue(1), InvalidOperationException);
    EXPECT_THROW(w.WriteEndArray(), InvalidOperationException);
    w.WritePropertyName("a");
    // The name "a" still waits for its value, so neither a second name nor the end of the object
    // may follow.
    EXPECT_THROW(w.WritePropertyName("b"), InvalidOperationException);
    EXPECT_THROW(w.WriteEndObject(), InvalidOperationException);
  }
  {
    std::string out;
    JsonWriter w(out);
    // Names belong to objects only: one is refused at the top level and, below, inside an array.
    EXPECT_THROW(w.WritePropertyName("a"), InvalidOperationException);
    w.WriteStartArray();
    EXPECT_THROW(w.WritePropertyName("a"), InvalidOperationException);
    EXPECT_THROW(w.WriteEndObject(), InvalidOperationException);
  }
}

TEST(JsonWriter, WrittenJsonReadsBack) {
  std::u16string text;
  // The listed characters each fit one UTF-16 unit, so the cast loses nothing; the emoji needs two
  // and is appended as a literal.
  for (char32_t c : {U'a', U'"', U'\\', U'\n', U'\x01', U'\u00e9', U'\u4e2d'}) text.push_back(static_cast<char16_t>(c));
  text += u"\U0001F600";
  std::string out;
  JsonWriter w(out);
  w.WriteStartObject();
  w.WriteString("t", text);
  w.WriteEndObject();
  EXPECT_EQ(JsonValue::Parse(out).Find("t").GetString(), text);
}

}  // namespace
