/*
 * Checks the text document records in both directions: JSON text read into records, and records
 * written out and compared with exact strings. Reading goes through one helper that parses and
 * then converts. Writing has two routes, the free ToJson function and a record's own Serialize
 * member, and they can differ for the same value. The remaining tests cover value behaviour such
 * as equality, hashing, ordering and combining ranges. No state is shared between tests, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/DocumentRecords.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::Protocol;
using Quillon::Platform::JsonException;
using Quillon::Platform::JsonValue;
using Quillon::Platform::JsonWriter;

namespace {

// T appears only in the return type, so a call has to name it, as in Read<Position>(json). Parsing
// and conversion are both inside the call, so an EXPECT_THROW around it covers either stage.
template <class T>
T Read(const std::string& json) {
  return Quillon::LanguageServer::JsonRpc::ReadJson<T>(JsonValue::Parse(json));
}

template <class T>
std::string Write(const T& value) {
  // The writer gets the string by reference, and the string is returned while the writer is still
  // in scope. The comparisons therefore rely on the writer having nothing left to flush in its
  // destructor.
  std::string out;
  JsonWriter w(out);
  ToJson(w, value);
  return out;
}

// Takes any type with a const Serialize member, where Write needs a ToJson overload instead.
// Keeping the two helpers apart lets a test show where the routes disagree.
std::string Serialized(const auto& value) {
  std::string out;
  JsonWriter w(out);
  value.Serialize(w);
  return out;
}

TEST(Position, ReadsLeniently) {
  struct Case {
    const char* json;
    Position expected;
  };
  // Fractions are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. Numbers outside the 32-bit
  // range stop at its ends. 4294967296 is 2^32, which would wrap to 0 if its low 32 bits were
  // kept, so that row tells clamping from wrapping. For a repeated member the last usable value
  // wins: 1 then 2 gives 2, but 7 then true keeps 7.
  const Case cases[] = {
      {R"({"line":3,"character":4})", {3, 4}},
      {R"({"character":4})", {0, 4}},
      {R"({"line":2.7,"character":-2.7})", {2, -2}},
      {R"({"line":1e12,"character":-1e12})", {2147483647, -2147483647 - 1}},
      {R"({"line":4294967296,"character":1})", {2147483647, 1}},
      {R"({"line":false,"character":null})", {0, 0}},
      {R"({"line":7,"line":true})", {7, 0}},            // true is ignored
      {R"({"line":"5","character":"2.5"})", {5, 2}},    // numbers in strings
      {R"({"line":"abc","character":[1,2]})", {0, 0}},  // no number: ignored
      {R"({"Line":3,"CHARACTER":4})", {0, 0}},          // names are case-sensitive
      {R"({"line":1,"line":2})", {2, 0}},
      {R"({"extra":{"a":[1,{"b":2}]},"line":1,"character":2})", {1, 2}},
      // A nested object is skipped whole: its members never reach the position.
      {R"({"line":{"line":9,"character":8},"character":4})", {0, 4}},
      {R"({})", {0, 0}},
  };
  // The JSON text is streamed into the message so that a failure names its row.
  for (const Case& c : cases) EXPECT_EQ(Read<Position>(c.json), c.expected) << c.json;
  // The leniency covers members only: a top-level value that is not an object still throws.
  EXPECT_THROW(Read<Position>("[3,4]"), JsonException);
}

TEST(Position, ValueSemantics) {
  EXPECT_EQ(Position(1, 1).GetHashCode(), 257);
  EXPECT_EQ(Range(Position(1, 1), Position(1, 1)).GetHashCode(), 0);
  EXPECT_EQ(Position(3, 14).ToString(), "3:14");
  EXPECT_EQ(Position().ToString(), "0:0");
  EXPECT_EQ(Range().ToString(), "[0:0, 0:0]");
  EXPECT_EQ(Range(Position(3, 14), Position(3, 20)).ToString(), "[3:14, 3:20]");
  // The line decides first and the character only breaks ties: 1:9 comes before 2:0 although 9 is
  // greater than 0.
  EXPECT_LT(Position(1, 9), Position(2, 0));
  EXPECT_LT(Position(2, 3), Position(2, 5));
  // Copy-initialisation compiles only while the conversion from a pair stays implicit.
  Position fromPair = std::pair<int32_t, int32_t>(4, 5);
  EXPECT_EQ(fromPair, Position(4, 5));
  // A number as second argument is a length on the start line, not an end column: 4 + 6 gives
  // 7:10.
  EXPECT_EQ(Range(Position(7, 4), 6), Range(Position(7, 4), Position(7, 10)));
  // This type is local to the test, so Range can accept it only through its member names Line and
  // Column. Renaming either one would stop the two conversions below from compiling.
  struct ErrorPosition {
    int32_t Line, Column;
  };
  EXPECT_EQ(Range(ErrorPosition{2, 3}, ErrorPosition{4, 5}), Range(Position(2, 3), Position(4, 5)));
  EXPECT_EQ(Range(ErrorPosition{2, 3}, 4), Range(Position(2, 3), Position(2, 7)));
}

TEST(Range, Combine) {
  struct Case {
    Range a, b, expected;
  };
  const Range zero;
  const Range r1(Position(2, 5), Position(2, 9));
  const Range r2(Position(2, 3), Position(4, 0));
  // An all-zero range counts as no range, so it must not pull the start back: zero with 2:5-2:9
  // gives 2:5-2:9, not 0:0-2:9. Otherwise the result runs from the earlier start to the later end,
  // in either argument order. Ranges that do not touch are joined across the gap, as in the last
  // row.
  const Case cases[] = {
      {zero, r1, r1},
      {r1, zero, r1},
      {zero, zero, zero},
      {r1, r2, Range(Position(2, 3), Position(4, 0))},
      {r2, r1, Range(Position(2, 3), Position(4, 0))},
      {Range(Position(1, 8), Position(1, 9)), Range(Position(3, 0), Position(3, 1)), Range(Position(1, 8), Position(3, 1))},
  };
  for (const Case& c : cases) EXPECT_EQ(Range::Combine(c.a, c.b), c.expected) << c.a.ToString() << " + " << c.b.ToString();
}

// Whole strings are compared, so the order of the members is fixed as well as their values.
TEST(DocumentRecords, OwnOutput) {
  EXPECT_EQ(Serialized(Position(3, 14)), R"({"line":3,"character":14})");
  EXPECT_EQ(Serialized(Range(Position(1, 2), Position(3, 4))),
            R"({"start":{"line":1,"character":2},"end":{"line":3,"character":4}})");
  EXPECT_EQ(Serialized(RangeSpan(5, 7)), R"({"start":5,"length":7})");
  Location loc{u"file:///a.php", Range(Position(0, 1), Position(0, 2))};
  EXPECT_EQ(Serialized(loc), R"({"uri":"file:///a.php","range":{"start":{"line":0,"character":1},"end":{"line":0,"character":2}}})");
  Location noUri{std::nullopt, Range()};
  EXPECT_EQ(Serialized(noUri), R"({"uri":null,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})");
  // From the member list a missing URI is left out instead.
  EXPECT_EQ(Write(noUri), R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})");
  // With a URI present the two routes must agree to the character.
  EXPECT_EQ(Write(loc), Serialized(loc));
}

TEST(DocumentRecords, LocationEquality) {
  LocationEqualityComparer eq;
  auto at = [](const char16_t* uri, Position s, Position e) { return Location{std::u16string(uri), Range(s, e)}; };
  Location a = at(u"file:///a.php", {10, 2}, {10, 5});
  EXPECT_TRUE(eq(a, at(u"file:///a.php", {10, 2}, {12, 0})));               // ends are never compared
  EXPECT_FALSE(eq(a, at(u"file:///a.php", {10, 3}, {10, 5})));
  EXPECT_TRUE(eq(at(u"file:///a.php", {10, 2}, {10, 2}), at(u"file:///a.php", {10, 7}, {11, 0})));  // empty: same line
  EXPECT_FALSE(eq(at(u"file:///a.php", {10, 2}, {10, 2}), at(u"file:///a.php", {11, 2}, {11, 2})));
  // The hash ignores letter case while equality does not. That is allowed, because equal values
  // must share a hash but unequal ones may collide. The reverse arrangement would break lookups in
  // hashed containers.
  Location upper = at(u"FILE:///A.PHP", {10, 2}, {10, 5});
  EXPECT_FALSE(eq(a, upper));
  EXPECT_EQ(eq.GetHashCode(a), eq.GetHashCode(upper));
  EXPECT_FALSE(eq(a, Location{std::nullopt, a.Range}));
}

TEST(DocumentRecords, TextEdits) {
  // A missing text is stored as an empty string, so later code needs no separate case for it.
  TextEdit edit(Range(Position(1, 0), Position(1, 3)), std::nullopt);
  EXPECT_EQ(edit.NewText, u"");
  AnnotatedTextEdit annotated(edit.Range, u"");
  annotated.AnnotationId = u"x";
  // Neither the annotation nor the derived type takes part in equality, so the hash has to leave
  // them out too.
  EXPECT_TRUE(edit.Equals(annotated));
  EXPECT_EQ(edit.GetHashCode(), annotated.GetHashCode());
  EXPECT_FALSE(edit.Equals(TextEdit(edit.Range, u"y")));
  EXPECT_FALSE(edit.Equals(TextEdit(Range(), u"")));
  // The two-pointer form accepts null: two nulls are equal, and a null never equals an edit, on
  // whichever side it stands.
  EXPECT_TRUE(edit.Equals(nullptr, nullptr));
  EXPECT_FALSE(edit.Equals(nullptr, &edit));
  EXPECT_FALSE(edit.Equals(&edit, nullptr));
  EXPECT_TRUE(edit.Equals(&edit, &annotated));
  EXPECT_EQ(edit.GetHashCode(nullptr), 0);

  // The null text reads as empty, as in the constructor above. The members also arrive in the
  // opposite order to the one written, so reading must not depend on order.
  TextEdit read = Read<TextEdit>(R"({"newText":null,"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":3}}})");
  EXPECT_TRUE(read.Equals(edit));
  EXPECT_EQ(Write(annotated), R"({"annotationId":"x","range":{"start":{"line":1,"character":0},"end":{"line":1,"character":3}},"newText":""})");
  AnnotatedTextEdit a2 = Read<AnnotatedTextEdit>(Write(annotated));
  EXPECT_EQ(a2.AnnotationId, u"x");
  EXPECT_TRUE(a2.Equals(edit));
  ChangeAnnotation note;
  note.Label = u"l";
  // needsConfirmation is written even when false, so a reader sees it in each annotation that has
  // only a label.
  EXPECT_EQ(Write(note), R"({"label":"l","needsConfirmation":false})");
}

TEST(DocumentRecords, Identifiers) {
  VersionedTextDocumentIdentifier v;
  v.Uri = u"file:///a.php";
  v.Version = 3;
  EXPECT_EQ(Write(v), R"({"version":3,"uri":"file:///a.php"})");

  OptionalVersionedTextDocumentIdentifier o;
  o.Uri = u"file:///a.php";
  // An unset version is written as an explicit null, unlike the missing location URI that ToJson
  // leaves out. On reading, null and an absent member both give an unset version.
  EXPECT_EQ(Write(o), R"({"version":null,"uri":"file:///a.php"})");
  for (const char* json : {R"({"uri":"u","version":null})", R"({"uri":"u"})"}) {
    auto r = Read<OptionalVersionedTextDocumentIdentifier>(json);
    EXPECT_FALSE(r.Version.has_value()) << json;
    EXPECT_EQ(r.Uri, u"u");
  }
  OptionalVersionedTextDocumentIdentifier c;
  Converters::OptionalVersionedTextDocumentIdentifierConverter::Read(JsonValue::Parse(R"({"version":4,"uri":"u"})"), c);
  EXPECT_EQ(c.Version, 4);
  // Versions are strict where positions are lenient: 1.5 throws here, while a position would cut
  // it to 1.
  EXPECT_THROW(Converters::OptionalVersionedTextDocumentIdentifierConverter::Read(JsonValue::Parse(R"({"version":1.5})"), c),
               JsonException);

  OptionalVersionedTextDocumentIdentifier o2 = o;
  EXPECT_TRUE(o.Equals(&o2));
  o2.Version = 1;
  EXPECT_FALSE(o.Equals(&o2));
  TextDocumentIdentifier plain(u"file:///a.php");
  EXPECT_FALSE(o.Equals(&plain));  // only the same kind of identifier
  // Equality is not symmetric across types. The plain identifier accepts the derived one with the
  // same URI, but the derived one refuses the plain one, so it matters which side makes the call.
  EXPECT_TRUE(plain.Equals(&o));
  EXPECT_FALSE(plain.Equals(nullptr));
}

TEST(DocumentRecords, SynchronisationParams) {
  auto change = Read<DidChangeTextDocumentParams>(R"({
    "textDocument": {"uri": "file:///a.php", "version": 7, "unknown": [1]},
    "contentChanges": [
      {"range": {"start": {"line": 1, "character": 2}, "end": {"line": 1, "character": 4}}, "rangeLength": 2, "text": "xy"},
      {"text": "whole \u00e9"}
    ]})");
  ASSERT_TRUE(change.TextDocument);
  EXPECT_EQ(change.TextDocument->Uri, u"file:///a.php");
  EXPECT_EQ(change.TextDocument->Version, 7);
  ASSERT_TRUE(change.ContentChanges);
  ASSERT_EQ(change.ContentChanges->size(), 2u);
  EXPECT_EQ((*change.ContentChanges)[0].range, Range(Position(1, 2), Position(1, 4)));
  EXPECT_EQ((*change.ContentChanges)[0].rangeLength, 2);
  EXPECT_EQ((*change.ContentChanges)[0].Text, u"xy");
  // An absent range has to stay distinguishable from 0:0-0:0, because it marks a change that
  // replaces the whole text.
  EXPECT_FALSE((*change.ContentChanges)[1].range.has_value());
  EXPECT_EQ((*change.ContentChanges)[1].Text, u"whole \u00e9");

  auto open = Read<DidOpenTextDocumentParams>(
      R"({"textDocument":{"uri":"file:///a.php","languageId":"php","version":"2","text":"<?php"}})");
  ASSERT_TRUE(open.TextDocument);
  EXPECT_EQ(open.TextDocument->LanguageId, u"php");
  // A version given as a string of digits is accepted and converted.
  EXPECT_EQ(open.TextDocument->Version, 2);
  EXPECT_EQ(open.TextDocument->Text, u"<?php");

  auto close = Read<DidCloseTextDocumentParams>(R"({"textDocument":{"uri":"file:///a.php"}})");
  ASSERT_TRUE(close.textDocument);
  EXPECT_EQ(close.textDocument->Uri, u"file:///a.php");
  // Only the URI was sent, so the text must remain unset rather than become empty.
  EXPECT_FALSE(close.textDocument->Text.has_value());

  auto pos = Read<TextDocumentPositionParams>(R"({"textDocument":{"uri":"u"},"position":{"line":1,"character":2}})");
  EXPECT_EQ(pos.Position, Position(1, 2));
  EXPECT_EQ(Write(pos), R"({"textDocument":{"uri":"u"},"position":{"line":1,"character":2}})");

  // A member name in another letter case is not the member.
  EXPECT_FALSE(Read<DidOpenTextDocumentParams>(R"({"TextDocument":{"uri":"u"}})").TextDocument);
  // Wrong JSON types fail the whole record.
  EXPECT_THROW(Read<TextDocumentItem>(R"({"version":{}})"), JsonException);
  // A plain version may not be null, unlike the optional one in the identifier test above.
  EXPECT_THROW(Read<TextDocumentItem>(R"({"version":null})"), JsonException);
  EXPECT_THROW(Read<TextDocumentItem>(R"({"version":1.5})"), JsonException);
  EXPECT_THROW(Read<DidChangeTextDocumentParams>(R"({"contentChanges":{}})"), JsonException);
  EXPECT_THROW(Read<TextDocumentItem>(R"([])"), JsonException);
}

}  // namespace
