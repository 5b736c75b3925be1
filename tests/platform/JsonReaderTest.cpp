/*
 * Parses short JSON texts and checks the values that come out: kinds, member lookup, raw and
 * unescaped text, numbers, and the errors for bad or oversized input. JsonValue::Parse gives the
 * root, and Find, indexing, Elements and Members lead from there to inner values, which the
 * getters turn into C++ types. Looking up an absent member yields an undefined value, while a
 * getter of the wrong kind throws or, in its TryGet form, gives an empty optional. JsonReadOptions
 * carries the depth and length limits, and ParseJsonNumber is called directly to test the number
 * grammar alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Json.h"

using namespace Quillon::Platform;

namespace {

TEST(JsonReader, MembersKeepDocumentOrderAndDuplicates) {
  JsonValue v = JsonValue::Parse(R"({"b":1,"a":2,"b":3,"c":{"x":null}})");
  ASSERT_TRUE(v.IsObject());
  std::vector<std::string> names;
  std::vector<std::string> raws;
  for (const JsonMember& m : v.Members()) {
    names.emplace_back(m.Name());
    raws.emplace_back(m.Value().RawText());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "b", "c"}));
  EXPECT_EQ(raws, (std::vector<std::string>{"1", "2", "3", R"({"x":null})"}));
  // The last of duplicate members is the one a record reader keeps.
  EXPECT_EQ(v.Find("b").TryGetInt64(), 3);
  EXPECT_TRUE(v.Find("c").Find("x").IsNull());
  EXPECT_TRUE(v.Find("missing").IsUndefined());
  EXPECT_TRUE(v.Find("B").IsUndefined());  // names are matched case-sensitively
}

TEST(JsonReader, RawTextIsExactlyAsItAppeared) {
  std::string text = R"( { "a" : [ 1 , 2.50 , "x\u0041" ] , "o" : { "k" : { } } ,"s":"\"q\"" } )";
  JsonValue v = JsonValue::Parse(text);
  // Blanks before the first brace and after the last lie outside the value and are dropped; those
  // between the braces stay.
  EXPECT_EQ(v.RawText(), R"({ "a" : [ 1 , 2.50 , "x\u0041" ] , "o" : { "k" : { } } ,"s":"\"q\"" })");
  EXPECT_EQ(v.Find("a").RawText(), R"([ 1 , 2.50 , "x\u0041" ])");
  EXPECT_EQ(v.Find("a")[1].RawText(), "2.50");
  EXPECT_EQ(v.Find("a")[2].RawText(), R"("x\u0041")");
  EXPECT_EQ(v.Find("a")[2].GetStringUtf8(), "xA");
  EXPECT_EQ(v.Find("o").RawText(), R"({ "k" : { } })");
  EXPECT_EQ(v.Find("o").Find("k").RawText(), "{ }");
  EXPECT_EQ(v.Find("s").RawText(), R"("\"q\"")");
  EXPECT_EQ(v.Find("s").GetStringUtf8(), "\"q\"");
  EXPECT_EQ(v.ToJsonString(), R"({"a":[1,2.50,"xA"],"o":{"k":{}},"s":"\"q\""})");
}

TEST(JsonReader, IntegersAreToldApartFromFractions) {
  // The spelling decides, not the value: 7.0 and 7e0 equal 7 but give no integer. A whole number
  // past the int64 range, such as 9223372036854775808, gives none either and is left to GetDouble,
  // and 1e400 becomes infinity instead of an error.
  struct Case {
    const char* text;
    std::optional<int64_t> integer;
    double value;
  };
  const Case cases[] = {
      {"7", 7, 7.0},
      {"-0", 0, 0.0},
      {"7.0", std::nullopt, 7.0},
      {"7e0", std::nullopt, 7.0},
      {"7E+1", std::nullopt, 70.0},
      {"7.5", std::nullopt, 7.5},
      {"9223372036854775807", INT64_MAX, 9223372036854775807.0},
      {"-9223372036854775808", INT64_MIN, -9223372036854775808.0},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0},
      {"1e400", std::nullopt, HUGE_VAL},
      {"-1e400", std::nullopt, -HUGE_VAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonValue v = JsonValue::Parse(c.text);
    ASSERT_TRUE(v.IsNumber());
    EXPECT_EQ(v.TryGetInt64(), c.integer);
    EXPECT_EQ(v.GetDouble(), c.value);
  }
  EXPECT_EQ(JsonValue::Parse("2147483647").TryGetInt32(), INT32_MAX);
  EXPECT_EQ(JsonValue::Parse("2147483648").TryGetInt32(), std::nullopt);
  EXPECT_EQ(JsonValue::Parse("\"7\"").TryGetInt64(), std::nullopt);
}

TEST(JsonReader, StringsAreUnescaped) {
  JsonValue v = JsonValue::Parse(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\ud83d\ude00", "\ud800x", "x\udc00", "é"])");
  EXPECT_EQ(v[0].GetStringUtf8(), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(v[1].GetString(), u"\u00e9\U0001F600");
  // A stray surrogate does not fail the message; it becomes U+FFFD.
  EXPECT_EQ(v[2].GetString(), u"\uFFFDx");
  EXPECT_EQ(v[3].GetString(), u"x\uFFFD");
  EXPECT_EQ(v[4].GetString(), u"\u00e9");
  EXPECT_TRUE(v[4].StringEquals("é"));
  EXPECT_FALSE(v[0].StringEquals("é"));
}

TEST(JsonReader, ScalarsAndContainersReportTheirKinds) {
  JsonValue v = JsonValue::Parse(R"([null,true,false,1,"s",[],{}])");
  const JsonValueKind kinds[] = {JsonValueKind::Null,   JsonValueKind::True,  JsonValueKind::False, JsonValueKind::Number,
                                 JsonValueKind::String, JsonValueKind::Array, JsonValueKind::Object};
  // Fatal on a mismatch, since the loop below indexes kinds by a running counter and an eighth
  // element would read past its end.
  ASSERT_EQ(v.Count(), 7u);
  size_t i = 0;
  for (const JsonValue& e : v.Elements()) EXPECT_EQ(e.Kind(), kinds[i++]);
  EXPECT_TRUE(v[1].GetBoolean());
  EXPECT_FALSE(v[2].GetBoolean());
  // Getters do not convert: null is not taken as false, nor the number 1 as a string.
  EXPECT_THROW(v[0].GetBoolean(), JsonException);
  EXPECT_THROW(v[3].GetStringUtf8(), JsonException);
  EXPECT_THROW(v[4].GetDouble(), JsonException);
  // Seven elements have the indexes 0 to 6, so 7 is the first one refused.
  EXPECT_THROW((void)v[7], IndexOutOfRangeException);
  // A default-constructed value is undefined, which is not the same as null. Find on it gives
  // undefined again, so lookups can be chained without testing every step.
  EXPECT_TRUE(JsonValue().IsUndefined());
  EXPECT_EQ(JsonValue().Count(), 0u);
  EXPECT_TRUE(JsonValue().Find("a").IsUndefined());
}

TEST(JsonReader, WholeDocumentScalarsMayHaveSpacesAround) {
  EXPECT_TRUE(JsonValue::Parse(" null\n").IsNull());
  EXPECT_FALSE(JsonValue::Parse("\tfalse\r\n").GetBoolean());
  EXPECT_TRUE(JsonValue::Parse("true ").GetBoolean());
  EXPECT_EQ(JsonValue::Parse(" -12 ").TryGetInt64(), -12);
  EXPECT_EQ(JsonValue::Parse(" 1e400 ").GetDouble(), HUGE_VAL);
  EXPECT_EQ(JsonValue::Parse("\n\"s\" ").GetStringUtf8(), "s");
  EXPECT_EQ(JsonValue::Parse(" null ").RawText(), "null");
}

TEST(JsonReader, ValuesOutliveTheirText) {
  JsonValue inner;
  {
    std::string text = R"({"params":{"textDocument":{"uri":"file:///a.php"}}})";
    inner = JsonValue::Parse(text).Find("params");
    // Overwrites the buffer before it is freed, so a value still pointing into it would show x
    // characters instead of passing by luck. The root value is gone by now too, being a temporary
    // of the statement above.
    text.assign(text.size(), 'x');
  }
  EXPECT_EQ(inner.Find("textDocument").Find("uri").GetStringUtf8(), "file:///a.php");
  EXPECT_EQ(inner.RawText(), R"({"textDocument":{"uri":"file:///a.php"}})");
}

TEST(JsonReader, MalformedInputIsAClearError) {
  const char* cases[] = {
      "",        "   ",      "{",           "[1,2",       "[1,]",      "{,}",         R"({"a" 1})", R"({"a":1}})",
      "]",       "1 2",      R"("a" x)",    "[1 2]",      "tru",       "[nulll]",     "nul",        "[01]",
      "[-]",     "[1.]",     "[.5]",        "[1e]",       "[+1]",      "[1x]",        R"(["\q"])",  R"(["\u12"])",
      "[\"a",    "{\"a\":}", "// c\n1",     "[1]/*c*/",   "{'a':1}",   "[NaN]",       "[Infinity]", "{\"a\":1,}",
      "\"\xff\"", "[\"\xc3\"]", "[\"\xed\xa0\x80\"]",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    try {
      JsonValue::Parse(c);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const JsonException& e) {
      EXPECT_NE(std::string(e.what()).find("JSON"), std::string::npos);
    }
  }
}

TEST(JsonReader, NestingLimit) {
  // For a depth of 3 this builds [[[]]], with nothing inside the innermost pair.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  JsonReadOptions options;
  options.MaxDepth = 10;
  // The limit is inclusive: ten levels pass and the eleventh throws.
  EXPECT_NO_THROW(JsonValue::Parse(nested(10), options));
  EXPECT_THROW(JsonValue::Parse(nested(11), options), JsonException);
  options.MaxDepth = 1 << 30;  // a limit too large to be safe is capped
  // The requested 1 << 30 acts as 1000: that many levels pass and one more throws.
  EXPECT_NO_THROW(JsonValue::Parse(nested(1000), options));
  EXPECT_THROW(JsonValue::Parse(nested(1001), options), JsonException);
  // The default limit holds against input far deeper than any message.
  EXPECT_THROW(JsonValue::Parse(nested(100000)), JsonException);
  // Nothing closes these brackets, so the text is bad either way; what counts is that the reader
  // ends with an exception and does not exhaust the stack first.
  EXPECT_THROW(JsonValue::Parse(std::string(100000, '[')), JsonException);
  // Objects must count towards the depth just as arrays do.
  std::string objects;
  for (int i = 0; i < 5000; ++i) objects += "{\"a\":";
  objects += "1";
  objects += std::string(5000, '}');
  EXPECT_THROW(JsonValue::Parse(objects), JsonException);
}

TEST(JsonReader, LengthLimit) {
  JsonReadOptions options;
  // The two texts are 7 and 9 characters long, one on either side of the limit.
  options.MaxLength = 8;
  EXPECT_NO_THROW(JsonValue::Parse("[1,2,3]", options));
  EXPECT_THROW(JsonValue::Parse("[1,2,3,4]", options), JsonException);
}

TEST(JsonNumber, GrammarIsStrict) {
  // The whole text has to be one number, so a blank on either side fails here although
  // JsonValue::Parse accepts it around a document.
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"0", true},   {"-0.0", true}, {"1e5", true},  {"1E-5", true}, {"", false},
                        {"-", false},  {"00", false},  {"1.", false},  {".1", false},  {"1e", false},
                        {"+1", false}, {" 1", false},  {"1 ", false},  {"0x1", false}, {"1e+", false}};
  for (const Case& c : cases) {
    bool isInteger = false;
    int64_t i = 0;
    double d = 0;
    EXPECT_EQ(ParseJsonNumber(c.text, isInteger, i, d), c.ok) << c.text;
  }
}

}  // namespace
