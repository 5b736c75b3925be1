// Client settings: the typed conversions of the option descriptors and the
// application of a settings object.
#include <gtest/gtest.h>

#include <map>

#include "FrameTestServer.h"
#include "platform/Exceptions.h"

using Quillon::LanguageServer::OptionDescriptor;
using Quillon::Platform::JsonValue;
using QuillonTest::FrameTestServer;

TEST(SettingsTest, OptionalIntegerConversions) {
  struct Case {
    const char* json;
    std::optional<std::int32_t> expected;
  };
  // Strings are trimmed and parsed as int32, and anything that doesn't fit entirely gives none.
  // The exact lower-case word "keep" stands for -1. Booleans count as 1 and 0; null, objects and
  // arrays give none.
  const std::vector<Case> cases = {
      {R"("12")", 12},     {R"(" -3 ")", -3},  {R"("keep")", -1},       {R"("Keep")", std::nullopt},
      {R"("12x")", std::nullopt}, {R"("")", std::nullopt}, {R"("99999999999")", std::nullopt},
      {"7", 7},            {"-2147483648", INT32_MIN}, {"true", 1}, {"false", 0},
      {"null", std::nullopt}, {"{}", std::nullopt}, {"[1]", std::nullopt},
  };
  for (const auto& c : cases) {
    // 42 occurs in no expected value, so a handler that never passes its result on cannot look
    // right by chance.
    std::optional<std::int32_t> seen = 42;
    int calls = 0;
    auto option = OptionDescriptor::CreateOptionalInt("x", [&](std::optional<std::int32_t> v) {
      seen = v;
      ++calls;
    });
    option.Handler("x", JsonValue::Parse(c.json));
    EXPECT_EQ(calls, 1) << c.json;
    EXPECT_EQ(seen, c.expected) << c.json;
  }
  // Numbers are stricter than strings: a fraction or exponent throws even when the value is whole,
  // as in 7.0 and 1e3. One above the int32 maximum throws as well, while a string that is too
  // large merely gives none.
  for (const char* bad : {"2.5", "7.0", "1e3", "2147483648"})
    EXPECT_THROW(OptionDescriptor::ToOptionalInt(JsonValue::Parse(bad)), Quillon::Platform::ArgumentException) << bad;
}

TEST(SettingsTest, BooleanAndStringConversions) {
  struct Case {
    const char* json;
    bool withDefaultTrue;
    std::optional<bool> optional;
    std::optional<std::u16string> text;
  };
  // Only the JSON literals true and false count as booleans. All else falls back to the default,
  // so the string "false" yields true in the second column, and the number 1 is not taken as true
  // by the optional variant.
  const std::vector<Case> cases = {
      {"true", true, true, std::nullopt},
      {"false", false, false, std::nullopt},
      {R"("false")", true, std::nullopt, u"false"},
      {"1", true, std::nullopt, std::nullopt},
      {"5", true, std::nullopt, std::nullopt},
      {"null", true, std::nullopt, std::nullopt},
      {R"("h\u00e9")", true, std::nullopt, u"h\u00e9"},
  };
  for (const auto& c : cases) {
    JsonValue value = JsonValue::Parse(c.json);
    // The start value is the opposite of the default, so the default must really be delivered
    // through the setter. The optional variants below likewise start from a value that a missing
    // call would expose.
    bool b = false;
    OptionDescriptor::Create("b", [&](bool v) { b = v; }, true).Handler("b", value);
    EXPECT_EQ(b, c.withDefaultTrue) << c.json;
    std::optional<bool> ob = true;
    OptionDescriptor::CreateOptionalBool("ob", [&](std::optional<bool> v) { ob = v; }).Handler("ob", value);
    EXPECT_EQ(ob, c.optional) << c.json;
    std::optional<std::u16string> s = u"unset";
    OptionDescriptor::CreateString("s", [&](const std::optional<std::u16string>& v) { s = v; }).Handler("s", value);
    EXPECT_EQ(s, c.text) << c.json;
  }
  // A descriptor needs both a name and a handler; an empty name is rejected just like a null
  // handler.
  EXPECT_THROW(OptionDescriptor("", [](const std::string&, const JsonValue&) {}), Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(OptionDescriptor("n", nullptr), Quillon::Platform::ArgumentNullException);
}

namespace {

struct Recorded {
  std::map<std::string, std::string> values;  // setting -> raw JSON of the last value
  std::vector<std::string> names;             // the names the handler was given, in order
};

// The handlers hold a reference to the given record, so it must outlive the server that receives
// the options.
std::vector<OptionDescriptor> Options(Recorded& recorded) {
  auto record = [&recorded](const std::string& name, const JsonValue& value) {
    recorded.names.push_back(name);
    recorded.values[name] = std::string(value.RawText());
  };
  std::vector<OptionDescriptor> options;
  options.emplace_back("php.version", record);
  options.emplace_back("php.format.codeStyle", record);
  // This one converts its value and stores it under "limit" without adding to names, so counts of
  // names cover only the two raw handlers.
  options.push_back(OptionDescriptor::CreateOptionalInt("php.problems.limit", [&recorded](std::optional<std::int32_t> v) {
    recorded.values["limit"] = v ? std::to_string(*v) : "none";
  }));
  return options;
}

// The argument is inserted as raw JSON and must be a complete value.
std::string Initialize(const std::string& initializationOptions) {
  return R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{},"initializationOptions":)" +
         initializationOptions + "}}";
}

}  // namespace

TEST(SettingsTest, SettingsObjectReachesTheDescriptorsByNameIgnoringCase) {
  Recorded recorded;
  FrameTestServer server(FrameTestServer::MakeOutput(), Options(recorded));
  server.Receive(Initialize(R"({"PHP.VERSION":"8.1","unknown":1,"php.version":"8.2","php.format":{"codeStyle":3}})"));
  // The later of two members wins; nested objects are not looked into.
  EXPECT_EQ(recorded.names, (std::vector<std::string>{"php.version", "php.version"}));
  // Both spellings ran the handler, in document order and under the descriptor's own name, so
  // "8.1" was stored first and then replaced. The quotes belong to the expected text because raw
  // JSON is recorded.
  EXPECT_EQ(recorded.values["php.version"], R"("8.2")");
  EXPECT_EQ(server.Options().size(), 3u);

  // The dotted name as a single member does reach the descriptor, unlike the nested form above.
  server.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"php.format.codeStyle":7}}})");
  EXPECT_EQ(recorded.values["php.format.codeStyle"], "7");
  // Settings that are null or no object change nothing.
  for (const char* settings : {"null", "[1,2]", "\"x\"", "{\"nothing\":1}"}) {
    server.Receive(std::string(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)") +
                   settings + "}}");
  }
  server.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration"})");
  // Two names came from initialize and one from the code style change; the five messages after
  // that added none.
  EXPECT_EQ(recorded.names.size(), 3u);
}

TEST(SettingsTest, ABadValueIsLoggedAndSkipped) {
  Recorded recorded;
  FrameTestServer server(FrameTestServer::MakeOutput(), Options(recorded));
  server.Receive(Initialize(R"({"php.problems.limit":2.5,"php.version":"8.3"})"));
  auto sent = server.WaitForSent(3);
  // Start-up line, the warning about the bad value, then the answer: initialize still succeeds.
  ASSERT_EQ(sent.size(), 3u);
  // 2 is the Warning level of the protocol's message types.
  EXPECT_EQ(sent[1].Find("params").Find("type").TryGetInt64(), 2);
  EXPECT_NE(sent[1].Find("params").Find("message").GetStringUtf8().find("php.problems.limit"), std::string_view::npos);
  EXPECT_TRUE(sent[2].Find("result").IsObject());
  EXPECT_EQ(recorded.values["php.version"], R"("8.3")");
  // The conversion threw before the setter was called, so no entry exists, not even "none". The
  // version, which comes after the bad member, was still applied.
  EXPECT_EQ(recorded.values.count("limit"), 0u);

  // A later valid value is accepted; the earlier failure does not disable the option.
  server.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"php.problems.limit":"keep"}}})");
  EXPECT_EQ(recorded.values["limit"], "-1");
}

TEST(SettingsTest, ClientFeatures) {
  FrameTestServer server;
  server.InitializeForTest();
  server.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"clientFeatures":["a",null,"A",5,"quillon/loadStatus"]}}})");
  // Null turns into an empty name, and "A" is dropped as a duplicate of "a" because case is
  // ignored. The expected list is in sorted order, not in the order sent.
  EXPECT_EQ(server.ClientFeatures(), (std::vector<std::string>{"", "a", "quillon/loadStatus"}));
  EXPECT_TRUE(server.HasClientFeature("QUILLON/loadstatus"));
  auto sent = server.WaitForSent(1);
  ASSERT_EQ(sent.size(), 1u);  // the element 5 is reported, the rest applied
  EXPECT_EQ(sent[0].Find("params").Find("type").TryGetInt64(), 2);
  // The value must be an array; a bare string does not count as a list of one.
  server.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":{"clientFeatures":"b"}}})");
  EXPECT_FALSE(server.HasClientFeature("b"));
}
