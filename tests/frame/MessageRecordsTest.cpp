/*
 * Covers the records exchanged after the handshake: diagnostics, commands with their arguments,
 * cancellation, messages, configuration, errors and registrations. Write and Read turn records
 * into literal JSON and back. The command tests go further: arguments are held as AnyValue, either
 * as typed values made by the server or as raw JSON from the client, and the tests fix how both
 * kinds are compared, merged by TryCombine and unpacked again by WellKnownCommands.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/MessageRecords.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::Protocol;
using ::Quillon::LanguageServer::TextDocument::ClientUri;
using ::Quillon::PHP::Syntax::Name;
using ::Quillon::PHP::Syntax::QualifiedName;
using ::Quillon::PHP::Text::Span;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

namespace {

template <class T>
std::string Write(const T& value) {
  std::string out;
  JsonWriter w(out);
  ToJson(w, value);
  return out;
}

// T cannot be deduced from the text, so callers name it; a mismatch in the JSON leaves as an
// exception from ReadJson.
template <class T>
T Read(const std::string& json) {
  return ::Quillon::LanguageServer::JsonRpc::ReadJson<T>(JsonValue::Parse(json));
}

// Range and text describe the same value and have to be changed together.
const Range kRange(Position(1, 2), Position(1, 5));
const char* const kRangeJson = R"({"start":{"line":1,"character":2},"end":{"line":1,"character":5}})";

TEST(Diagnostic, Output) {
  Diagnostic d;
  d.Range = kRange;
  d.Severity = DiagnosticSeverity::Ignored;
  d.Code = u"PHP0406";
  d.Message = u"m";
  // An unset source is written as null, while unset tags are missing altogether.
  EXPECT_EQ(Write(d), std::string(R"({"range":)") + kRangeJson + R"(,"code":"PHP0406","source":null,"message":"m","severity":-1})");
  // Creates a list that is present but empty, which the output must treat like no list at all.
  d.Tags.emplace();
  EXPECT_EQ(Write(d).find("tags"), std::string::npos);  // empty tags are left out
  d.Tags->push_back(DiagnosticTag::Deprecated);
  d.Tags->push_back(DiagnosticTag::Unnecessary);
  // Tags keep the order in which they were added, giving 2 before 1, and are not sorted by value.
  EXPECT_NE(Write(d).find(R"("severity":-1,"tags":[2,1]})"), std::string::npos);

  Diagnostic back = Read<Diagnostic>(Write(d));
  EXPECT_EQ(back.Code, d.Code);
  EXPECT_EQ(back.Severity, DiagnosticSeverity::Ignored);
  EXPECT_EQ(back.Tags, d.Tags);
  EXPECT_EQ(Read<Diagnostic>(R"({"code":123})").Code, u"123");  // numeric codes read as text
}

// Message and severity do not take part in equality, so two diagnostics with the same code and
// range count as one even when their texts differ. The code is compared with its case.
TEST(Diagnostic, EqualityComparesCodeAndRange) {
  Diagnostic a;
  a.Range = kRange;
  a.Code = u"PHP0001";
  Diagnostic b = a;
  b.Message = u"other";
  b.Severity = DiagnosticSeverity::Error;
  EXPECT_EQ(a, b);
  b.Code = u"php0001";
  EXPECT_FALSE(a == b);
  Diagnostic c = a;
  c.Range = Range();
  EXPECT_FALSE(a == c);
  EXPECT_EQ(Diagnostic(), Diagnostic());
}

TEST(PublishDiagnostics, VersionOnlyWhenNotNegative) {
  PublishDiagnosticsParams p;
  p.Uri = u"file:///a.php";
  p.Version = -1;
  // A negative version stands for no version and is left out, but 0 is a real one and must be
  // written. Missing diagnostics give null, whereas an empty list gives [].
  EXPECT_EQ(Write(p), R"({"uri":"file:///a.php","diagnostics":null})");
  p.Version = 0;
  p.Diagnostics.emplace();
  EXPECT_EQ(Write(p), R"({"uri":"file:///a.php","version":0,"diagnostics":[]})");
  p.Uri.reset();
  p.Diagnostics->push_back(Diagnostic());
  EXPECT_EQ(Write(p), R"({"uri":null,"version":0,"diagnostics":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"code":null,"source":null,"message":null,"severity":0}]})");
}

TEST(Command, Output) {
  // An empty argument list and the empty tooltip below are both left out, while a missing title is
  // still written as null.
  Command c(std::nullopt, u"cmd", std::vector<AnyValue>{});
  c.tooltip = u"";
  EXPECT_EQ(Write(c), R"({"title":null,"command":"cmd"})");
  c.title = u"T";
  c.tooltip = u"tip";
  // One value of each supported kind, in the order of the expected text. The default ClientUri
  // writes null, and the encoded %20 in the other one is kept. The flag on the first qualified
  // name gives it a leading backslash, doubled by JSON escaping. Raw JSON is written again without
  // its original spaces.
  c.arguments = std::vector<AnyValue>{
      AnyValue(),
      AnyValue(int32_t(1)),
      AnyValue(int64_t(9007199254740993)),
      AnyValue(true),
      AnyValue(u"s\u00e9"),
      AnyValue(std::vector<std::u16string>{u"a", u"b"}),
      AnyValue(Position(1, 2)),
      AnyValue(Span(3, 4)),
      AnyValue(kRange),
      AnyValue(ClientUri(u"file:///a%20b.php")),
      AnyValue(ClientUri()),
      AnyValue(QualifiedName(Name(u"Foo"), {Name(u"App"), Name(u"Models")}, true)),
      AnyValue(QualifiedName(Name(u"Bar"))),
      AnyValue(std::vector<Location>{Location{u"u", kRange}}),
      AnyValue(JsonValue::Parse(R"({"raw" : [1]})")),
  };
  EXPECT_EQ(Write(c), std::string(R"({"title":"T","command":"cmd","tooltip":"tip","arguments":[null,1,9007199254740993,true,"s\u00E9",["a","b"],)") +
                          R"({"line":1,"character":2},{"start":3,"length":4},)" + kRangeJson +
                          R"(,"file:///a%20b.php",null,"\\App\\Models\\Foo","Bar",[{"uri":"u","range":)" + kRangeJson +
                          R"(}],{"raw":[1]}]})");
}

// Arguments of kinds the writer cannot write (characters, doubles, other
// integer widths) cannot be made at all.
static_assert(!std::is_constructible_v<AnyValue, double>);
static_assert(!std::is_constructible_v<AnyValue, char>);
static_assert(!std::is_constructible_v<AnyValue, char16_t>);
static_assert(!std::is_constructible_v<AnyValue, uint64_t>);
// The counterpart to the refusals above: the signed 64-bit type is accepted while its unsigned
// twin is not.
static_assert(std::is_constructible_v<AnyValue, int64_t>);

TEST(Command, ReadsClientArgumentsAsRawJson) {
  Command c = Read<Command>(R"({"title":"t","command":"quillon:formatCode","arguments":["file:///a.php",{"start":1,"length":2},null],"tooltip":"x"})");
  EXPECT_EQ(c.title, u"t");
  EXPECT_EQ(c.tooltip, u"x");
  ASSERT_TRUE(c.arguments);
  // Checked before the elements are indexed; the null from the client keeps its slot in the list.
  ASSERT_EQ(c.arguments->size(), 3u);
  EXPECT_TRUE((*c.arguments)[0].Is<JsonValue>());
  EXPECT_TRUE((*c.arguments)[2].IsNull());
  OptString uri;
  Span span;
  // Unpacking has to work on raw JSON arguments, the form in which a client sends the command
  // back. The extra third argument does not disturb it.
  EXPECT_TRUE(WellKnownCommands::UnpackFormatCode(c.arguments, uri, span));
  EXPECT_EQ(uri, u"file:///a.php");
  EXPECT_EQ(span, Span(1, 2));
}

// Command name and arguments decide equality. The hash must ignore the title just as Equals does,
// otherwise equal commands would land in different buckets of a hash container.
TEST(Command, EqualityAndHash) {
  auto make = [](const char16_t* title, std::vector<AnyValue> args) {
    return Command(std::u16string(title), u"cmd", std::move(args));
  };
  Command a = make(u"A", {AnyValue(int32_t(1))});
  Command b = make(u"B", {AnyValue(int32_t(1))});
  EXPECT_TRUE(a.Equals(&b));  // titles are not compared...
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());  // ...nor hashed
  EXPECT_FALSE(a.Equals(nullptr));
  Command wide = make(u"A", {AnyValue(int64_t(1))});
  EXPECT_FALSE(a.Equals(&wide));  // a 32-bit 1 is not a 64-bit 1
  Command other(std::u16string(u"A"), u"cmd2", std::vector<AnyValue>{AnyValue(int32_t(1))});
  EXPECT_FALSE(a.Equals(&other));
  Command none(std::u16string(u"A"), u"cmd", std::nullopt);
  Command none2(std::u16string(u"B"), u"cmd", std::nullopt);
  EXPECT_TRUE(none.Equals(&none2));
  // A missing argument list is not equal to one that holds a value.
  EXPECT_FALSE(none.Equals(&a));

  using CommandExtensions::IsSameArgument;
  EXPECT_TRUE(IsSameArgument(AnyValue(Span(1, 2)), AnyValue(Span(1, 2))));
  EXPECT_FALSE(IsSameArgument(AnyValue(Span(1, 2)), AnyValue(Span(1, 3))));
  // Class and namespace names compare without regard to case, as PHP does. Plain strings two lines
  // below compare exactly, and a null argument differs from an empty string.
  EXPECT_TRUE(IsSameArgument(AnyValue(QualifiedName(Name(u"Foo"), {Name(u"App")})), AnyValue(QualifiedName(Name(u"FOO"), {Name(u"app")}))));
  EXPECT_FALSE(IsSameArgument(AnyValue(u"a"), AnyValue(u"A")));
  EXPECT_FALSE(IsSameArgument(AnyValue(), AnyValue(u"")));
  EXPECT_TRUE(IsSameArgument(AnyValue(), AnyValue()));
  EXPECT_TRUE(IsSameArgument(AnyValue(ClientUri(u"file:///A.php")), AnyValue(ClientUri(u"file:///a.php"))));
}

// Builds a command with four arguments: file, class, type index and member names. The tests read
// the names back at position 3, so the order here must stay in step with them.
std::shared_ptr<Command> Implement(const char16_t* title, std::vector<std::u16string> members, int32_t index = 0) {
  return std::make_shared<Command>(std::u16string(title), std::u16string(WellKnownCommands::ImplementAbstracts),
                                   std::vector<AnyValue>{AnyValue(u"a.php"), AnyValue(QualifiedName(Name(u"C"), {Name(u"App")})),
                                                         AnyValue(index), AnyValue(std::move(members))});
}

// Merging joins the member lists when the commands agree in the rest. The result arrives through
// the last parameter, which is reused between the calls below, so the return value has to be
// looked at first.
TEST(Command, TryCombine) {
  using CommandExtensions::TryCombine;
  std::shared_ptr<Command> merged;
  auto first = Implement(u"Implement", {u"a"});
  first->tooltip = u"tip";
  ASSERT_TRUE(TryCombine(first, Implement(u"Other", {u"b", u"c"}), merged));
  ASSERT_TRUE(merged);
  // A real merge makes a new command: it takes the title of the first operand, drops the tooltip,
  // and leaves both operands as they were.
  EXPECT_NE(merged, first);
  EXPECT_EQ(merged->title, u"Implement");
  EXPECT_FALSE(merged->tooltip.has_value());
  ASSERT_EQ(merged->arguments->size(), 4u);
  EXPECT_EQ(*(*merged->arguments)[3].TryGet<std::vector<std::u16string>>(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  EXPECT_EQ(*first->arguments->at(3).TryGet<std::vector<std::u16string>>(), std::vector<std::u16string>{u"a"});  // operands untouched

  // A member in both lists is implemented once; identical lists are one command.
  ASSERT_TRUE(TryCombine(Implement(u"I", {u"a", u"b"}), Implement(u"I", {u"b", u"c"}), merged));
  // "b" stands in both lists and appears once, at the place where the first list had it.
  EXPECT_EQ(*(*merged->arguments)[3].TryGet<std::vector<std::u16string>>(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  auto same = Implement(u"I", {u"a"});
  ASSERT_TRUE(TryCombine(same, Implement(u"I", {u"a"}), merged));
  // For equal commands the first operand itself is returned, not a copy; this compares the
  // pointers.
  EXPECT_EQ(merged, same);

  // A different type index, or another command, does not merge.
  EXPECT_FALSE(TryCombine(Implement(u"I", {u"a"}, 0), Implement(u"I", {u"b"}, 1), merged));
  // The variable still held the previous result, so a failed merge must clear it.
  EXPECT_FALSE(merged);
  auto plain = std::make_shared<Command>(std::u16string(u"I"), u"other", std::nullopt);
  EXPECT_FALSE(TryCombine(Implement(u"I", {u"a"}), plain, merged));

  EXPECT_TRUE(TryCombine(first, first, merged));
  EXPECT_EQ(merged, first);
  // A null on either side is no failure: the other operand becomes the result unchanged.
  EXPECT_TRUE(TryCombine(nullptr, first, merged));
  EXPECT_EQ(merged, first);
  EXPECT_TRUE(TryCombine(first, nullptr, merged));
  EXPECT_EQ(merged, first);

  // Same name, arguments 1 (32-bit) and 1 (64-bit): no rule merges them.
  auto n32 = std::make_shared<Command>(std::u16string(u"t"), u"x", std::vector<AnyValue>{AnyValue(int32_t(1))});
  auto n64 = std::make_shared<Command>(std::u16string(u"t"), u"x", std::vector<AnyValue>{AnyValue(int64_t(1))});
  EXPECT_FALSE(TryCombine(n32, n64, merged));
}

TEST(Command, FormatCommandsMergeIntoWhatTheirHandlerReads) {
  using CommandExtensions::TryCombine;
  auto format = [](const char16_t* uri, Span span) {
    return std::make_shared<Command>(std::u16string(u"Format"), std::u16string(WellKnownCommands::FormatCode),
                                     std::vector<AnyValue>{AnyValue(uri), AnyValue(span)});
  };
  std::shared_ptr<Command> merged;
  // The spans cover 10 to 15 and 2 to 5. The merged one runs from the smaller start to the larger
  // end, 2 to 15, so its length is 13 and the gap between them is included.
  ASSERT_TRUE(TryCombine(format(u"file:///a.php", Span(10, 5)), format(u"file:///a.php", Span(2, 3)), merged));
  OptString uri;
  Span span;
  // The merged arguments must keep the layout that unpacking expects, with the address first and
  // the span second.
  ASSERT_TRUE(WellKnownCommands::UnpackFormatCode(merged->arguments, uri, span));
  EXPECT_EQ(uri, u"file:///a.php");
  EXPECT_EQ(span, Span(2, 13));
  EXPECT_FALSE(TryCombine(format(u"file:///a.php", Span(1, 1)), format(u"file:///b.php", Span(1, 1)), merged));
  // An invalid span has no extent to unite with, so the two commands stay separate.
  EXPECT_FALSE(TryCombine(format(u"file:///a.php", Span(1, 1)), format(u"file:///a.php", Span::Invalid()), merged));
}

TEST(WellKnownCommands, UnpackFormatCode) {
  OptString uri;
  Span span;
  // The address alone is enough for success: the number 5 reads as text, and the absent span comes
  // out as invalid.
  std::vector<JsonValue> raw = {JsonValue::Parse("5")};
  EXPECT_TRUE(WellKnownCommands::UnpackFormatCode(raw, uri, span));
  EXPECT_EQ(uri, u"5");
  EXPECT_EQ(span, Span::Invalid());
  raw = {JsonValue::Parse("null"), JsonValue::Parse(R"({"start":1,"length":2})")};
  // Success depends on the address, yet the span is filled in even when the result is false.
  EXPECT_FALSE(WellKnownCommands::UnpackFormatCode(raw, uri, span));
  EXPECT_EQ(span, Span(1, 2));
  EXPECT_FALSE(WellKnownCommands::UnpackFormatCode(std::span<const JsonValue>(), uri, span));

  // Typed arguments follow their own rule: the integer 1 is not taken as text here, unlike the raw
  // JSON number 5 above. The span, still (1, 2) from before, must be reset to invalid.
  std::optional<std::vector<AnyValue>> own = std::vector<AnyValue>{AnyValue(int32_t(1)), AnyValue(u"not a span")};
  EXPECT_FALSE(WellKnownCommands::UnpackFormatCode(own, uri, span));
  EXPECT_EQ(span, Span::Invalid());
  EXPECT_FALSE(WellKnownCommands::UnpackFormatCode(std::nullopt, uri, span));
}

TEST(CancelParams, NumericIds) {
  struct Case {
    const char* json;
    bool numeric;
    int64_t id;
  };
  // An id counts as numeric when it is written as a plain integer within 64 bits. That rules out
  // 7.0 and 7e0 despite their whole values, the string "7", and 9223372036854775808, which is one
  // above the maximum.
  const Case cases[] = {
      {R"({"id":7})", true, 7},
      {R"({"id":-9223372036854775808})", true, INT64_MIN},
      {R"({"id":"7"})", false, 0},
      {R"({"id":7.0})", false, 0},
      {R"({"id":7.5})", false, 0},
      {R"({"id":7e0})", false, 0},
      {R"({"id":9223372036854775808})", false, 0},
      {R"({"id":null})", false, 0},
      {R"({})", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the expected 0 proves that a failed call writes the output and does not
    // just leave it alone.
    int64_t id = -1;
    EXPECT_EQ(Read<CancelParams>(c.json).TryGetIdAsLong(id), c.numeric) << c.json;
    EXPECT_EQ(id, c.id) << c.json;
  }
  int64_t id = 0;
  // An id made by the server may be 32 bits wide and is widened; the 1 << 40 below would be lost
  // if ids were narrowed to that size.
  EXPECT_TRUE(CancelParams{AnyValue(int32_t(5))}.TryGetIdAsLong(id));
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(CancelParams{AnyValue(int64_t(1) << 40)}.TryGetIdAsLong(id));
  EXPECT_EQ(id, int64_t(1) << 40);
  EXPECT_FALSE(CancelParams{AnyValue(u"5")}.TryGetIdAsLong(id));
}

TEST(MessageRecords, SmallRecords) {
  LogMessageParams log{MessageType::Info, u"hello"};
  EXPECT_EQ(Write(log), R"({"type":3,"message":"hello"})");
  // The type is sent as the string "1" and still becomes the enum value, following the rule that
  // numbers may arrive as strings.
  EXPECT_EQ(Read<ShowMessageParams>(R"({"type":"1","message":"m"})").Type, MessageType::Error);

  auto t = ::Quillon::LanguageServer::Protocol::Quillon::TelemetryParams::Exception(std::invalid_argument("bad"), u"extra");
  // The exception is named by its type without the namespace, and its what() text becomes the
  // message.
  EXPECT_EQ(Write(t), R"({"event":"exception","exception":"invalid_argument","message":"bad","data":"extra"})");

  ConfigurationParams config({ConfigurationItem(u"php")});
  EXPECT_EQ(Write(config), R"({"items":[{"section":"php"}]})");
  // Settings stay raw JSON, so nested members are looked up by name and need no record of their
  // own.
  auto changed = Read<DidChangeConfigurationParams>(R"({"settings":{"php":{"version":"8.1"}}})");
  EXPECT_EQ(changed.settings.Find("php").Find("version").GetStringUtf8(), "8.1");

  // A null data value is left out of the written error instead of appearing as null.
  ResponseError error{-32800, u"failed", AnyValue()};
  EXPECT_EQ(Write(error), R"({"code":-32800,"message":"failed"})");
  auto readError = Read<ResponseError>(R"({"code":-32601,"message":"m","data":{"x":1}})");
  EXPECT_EQ(readError.Code, -32601);
  EXPECT_TRUE(readError.Data.Is<JsonValue>());

  RegistrationParams<JsonValue> reg;
  // The list is optional and starts out missing, so it must be created before anything is added to
  // it.
  reg.Registrations.emplace();
  reg.Registrations->push_back(Registration<JsonValue>{u"1", u"workspace/didChangeWatchedFiles", JsonValue::Parse(R"({"watchers":[]})")});
  EXPECT_EQ(Write(reg), R"({"registrations":[{"id":"1","method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[]}}]})");
  // With JsonValue as the options type, registrations can be read back without knowing the shape
  // of the options.
  auto readReg = Read<RegistrationParams<JsonValue>>(Write(reg));
  ASSERT_TRUE(readReg.Registrations);
  EXPECT_EQ((*readReg.Registrations)[0].Method, u"workspace/didChangeWatchedFiles");
}

}  // namespace
