/*
 * Pins the exact JSON of the completion, hover, markup and symbol records, including property
 * order and which unset properties are left out or written as null. Each record is filled in by
 * hand and written either through its own Serialize or through ToJson, and the text is compared
 * literally. The two routes can differ for the same record, as the completion list shows. The
 * reading direction is covered by the markup converter and by a completion item that is written,
 * parsed and read again.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/CompletionRecords.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::Protocol;
using ::Quillon::PHP::Syntax::Name;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

namespace {

// Writes through the record's own Serialize method, the counterpart of Write below.
template <class T>
std::string Serialized(const T& value) {
  std::string out;
  JsonWriter w(out);
  value.Serialize(w);
  return out;
}

// Writes through the ToJson overload for the type, which may order properties differently and omit
// nulls that Serialize writes.
template <class T>
std::string Write(const T& value) {
  std::string out;
  JsonWriter w(out);
  ToJson(w, value);
  return out;
}

// The Text kind is left out of the JSON, so an item made with the default kind serialises to its
// label alone.
CompletionItem Item(const char16_t* label, CompletionItemKind kind = CompletionItemKind::Text) {
  CompletionItem item;
  item.Label = label;
  item.Kind = kind;
  return item;
}

// The JSON form of kRange below; the two must be changed together, because expected strings are
// assembled from this one.
const char* const kRangeJson = R"({"start":{"line":1,"character":2},"end":{"line":1,"character":5}})";
const Range kRange(Position(1, 2), Position(1, 5));

// Each case stores a copy of the item, so the blocks can go on changing i after adding it.
// Properties that carry over between two cases of a block are therefore part of the second
// expectation too.
TEST(CompletionItem, OwnOutput) {
  struct Case {
    const char* name;
    CompletionItem item;
    std::string json;
  };
  std::vector<Case> cases;
  cases.push_back({"label only", Item(u"foo"), R"({"label":"foo"})"});
  // A default-constructed item is not the same as one of kind Text: its kind 0 is written, and so
  // is its null label.
  cases.push_back({"default item", CompletionItem(), R"({"label":null,"kind":0})"});
  {
    CompletionItem i = Item(u"m", CompletionItemKind::Method);
    // Plain text is the format that gets omitted; only the snippet format below shows up in the
    // output.
    i.InsertTextFormat = InsertTextFormat::PlainText;
    cases.push_back({"method, plain text", i, R"({"label":"m","kind":2})"});
    i.InsertTextFormat = InsertTextFormat::Snippet;
    i.PreSelect = true;
    cases.push_back({"snippet", i, R"({"label":"m","preselect":true,"kind":2,"insertTextFormat":2})"});
  }
  {
    CompletionItem i = Item(u"foo");
    // With no sort text set, the prefix goes in front of the label: "0" and "foo" give "0foo".
    i._sortTextPrefix = u"0";
    cases.push_back({"sort prefix", i, R"({"label":"foo","sortText":"0foo"})"});
    // Starting from a fresh item drops the prefix, so the plain sort text is tested alone.
    i = Item(u"foo");
    i.SortText = u"b";
    cases.push_back({"sort text", i, R"({"label":"foo","sortText":"b"})"});
  }
  {
    CompletionItem i = Item(u"strlen");
    // The suffix is appended to the label when there is no filter text: "strlen" and "()" give
    // "strlen()".
    i._FilterTextSuffix = u"()";
    cases.push_back({"filter suffix", i, R"j({"label":"strlen","filterText":"strlen()"})j"});
  }
  {
    CompletionItem i = Item(u"e");
    i.TextEdit = std::make_shared<TextEdit>(kRange, u"echo");
    i._TextEditSuffix = u";";
    // A text edit takes precedence: it receives the suffix, "echo" becoming "echo;", and this text
    // does not appear in the output.
    i.TextEditText = u"never";
    cases.push_back({"text edit with suffix", i, std::string(R"({"label":"e","textEdit":{"range":)") + kRangeJson + R"(,"newText":"echo;"}})"});
    // With both edits gone the suffix falls back to the label, "e" and ";" giving "e;" as
    // textEditText.
    i.TextEdit.reset();
    i.TextEditText.reset();
    cases.push_back({"edit suffix only", i, R"({"label":"e","textEditText":"e;"})"});
  }
  {
    CompletionItem i = Item(u"d");
    // Documentation with an empty value is dropped entirely, even though it has a kind.
    i.Documentation = std::make_shared<MarkupContent>(u"markdown", u"");
    cases.push_back({"empty documentation", i, R"({"label":"d"})"});
    i.Documentation = std::make_shared<MarkupContent>(std::nullopt, u"text");
    cases.push_back({"documentation without kind", i, R"({"label":"d","documentation":{"value":"text"}})"});
  }
  {
    CompletionItem i = Item(u"t");
    // A list that is present but empty is written as [], unlike an unset one, which is left out.
    i.Tags.emplace();
    cases.push_back({"empty tags", i, R"({"label":"t","tags":[]})"});
    i.Tags->push_back(CompletionItemTag::Deprecated);
    i.data = 42;
    i.AdditionalTextEdits = std::vector<TextEdit>{TextEdit(kRange, u"use A;")};
    i.Command = std::make_shared<Command>(std::u16string(u"c"), u"x", std::nullopt);
    cases.push_back({"tags, edits, command, data", i,
                     std::string(R"({"label":"t","tags":[1],"additionalTextEdits":[{"range":)") + kRangeJson +
                         R"(,"newText":"use A;"}],"command":{"title":"c","command":"x"},"data":42})"});
  }
  {
    CompletionItem i = Item(u"x");
    // The path is joined with backslashes inside brackets. The doubled backslash in the expected
    // text is JSON escaping; the description itself holds one.
    i.LabelDetails = CompletionItemLabelDetails(u"()").With({Name(u"App"), Name(u"Models")});
    cases.push_back({"label details with path", i, R"j({"label":"x","labelDetails":{"detail":"()","description":"[App\\Models]"}})j"});
    i.LabelDetails = CompletionItemLabelDetails();
    i.LabelDetails.Description = u"abc";
    cases.push_back({"label details with description", i, R"({"label":"x","labelDetails":{"description":"abc"}})"});
  }
  for (const Case& c : cases) EXPECT_EQ(Serialized(c.item), c.json) << c.name;
}

// The description is built in a limited space of 128 characters, so long namespaces are cut at
// whole names.
TEST(CompletionItemLabelDetails, NamespacePathFitsInto128Characters) {
  // Parsing the output again undoes the JSON escaping, so the expected strings hold single
  // backslashes and their lengths can be counted directly.
  auto description = [](std::vector<Name> path) {
    CompletionItemLabelDetails d;
    d.NamespacePath = std::move(path);
    std::string json = Serialized(d);
    return JsonValue::Parse(json).Find("description").GetString();
  };
  EXPECT_EQ(description({}), u"[]");
  EXPECT_EQ(description({Name(u"App")}), u"[App]");
  // The last name, "d", would still fit with its separator, at 74 characters, but the first name
  // that does not fit ends the list.
  std::u16string n60(60, u'a'), n70(70, u'b'), n10(10, u'c');
  // 1 + 60 + 1 + 10 = 72 fits; then 70 more does not: later names are not tried.
  EXPECT_EQ(description({Name(n60), Name(n10), Name(n70), Name(u"d")}), u"[" + n60 + u"\\" + n10 + u"]");
  // Filling 127 characters leaves no room for the closing bracket.
  std::u16string n126(126, u'e');
  EXPECT_EQ(description({Name(n126)}), u"[" + n126);
  // A first name that is too long on its own is skipped, and the closing bracket still fits.
  EXPECT_EQ(description({Name(std::u16string(200, u'f'))}), u"[]");
}

TEST(CompletionList, OwnAndContextOutput) {
  CompletionList list;
  list.IsIncomplete = true;
  list.Items = std::vector<CompletionItem>{Item(u"a"), Item(u"b", CompletionItemKind::Class)};
  EXPECT_EQ(Serialized(list), R"({"isIncomplete":true,"items":[{"label":"a"},{"label":"b","kind":7}]})");
  list.ItemDefaults.emplace();
  // Only the range is set, yet insertTextFormat 1 is written along with it in both outputs below.
  // Inside an item the plain text format would be omitted.
  list.ItemDefaults->EditRange = kRange;
  EXPECT_EQ(Serialized(list), std::string(R"({"isIncomplete":true,"itemDefaults":{"editRange":)") + kRangeJson +
                                  R"(,"insertTextFormat":1},"items":[{"label":"a"},{"label":"b","kind":7}]})");
  // Here itemDefaults follows the items, whereas the record's own output puts it before them.
  EXPECT_EQ(Write(list), std::string(R"({"isIncomplete":true,"items":[{"label":"a"},{"label":"b","kind":7}],"itemDefaults":{"editRange":)") +
                             kRangeJson + R"(,"insertTextFormat":1}})");
  // Unset items are written as null on the first route and left out on the second.
  EXPECT_EQ(Serialized(CompletionList()), R"({"isIncomplete":false,"items":null})");
  EXPECT_EQ(Write(CompletionList()), R"({"isIncomplete":false})");
}

// A bare string is taken as the value with kind "plaintext", which also replaces a missing or
// non-string kind. Unknown properties are skipped. A number, null or array gives no content, while
// an object whose value is itself an object is an error.
TEST(MarkupContent, ConverterReads) {
  struct Case {
    const char* json;
    bool present;
    const char16_t* kind;
    std::optional<std::u16string> value;
  };
  const Case cases[] = {
      {R"("abc")", true, u"plaintext", u"abc"},
      {R"({"value":"v"})", true, u"plaintext", u"v"},
      {R"({"kind":"markdown","value":"**v**","x":[1]})", true, u"markdown", u"**v**"},
      {R"({"kind":5})", true, u"plaintext", std::nullopt},
      {"5", false, nullptr, std::nullopt},
      {"null", false, nullptr, std::nullopt},
      {"[1]", false, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    auto content = Converters::MarkupContentConverter::Read(JsonValue::Parse(c.json));
    ASSERT_EQ(content != nullptr, c.present) << c.json;
    // An expected null has passed the assertion above and must not be dereferenced.
    if (!content) continue;
    EXPECT_EQ(content->Kind, c.kind) << c.json;
    EXPECT_EQ(content->Value, c.value) << c.json;
  }
  EXPECT_THROW(Converters::MarkupContentConverter::Read(JsonValue::Parse(R"({"value":{"a":1}})")), JsonException);

  std::string out;
  JsonWriter w(out);
  // The array lets both calls write into one document, since a JSON text holds a single top-level
  // value.
  w.WriteStartArray();
  Converters::MarkupContentConverter::Write(w, nullptr);
  MarkupContent noKind(std::nullopt, u"v");
  // The converter fills in "plaintext" for the missing kind, whereas the same content inside a
  // completion item is written without one.
  Converters::MarkupContentConverter::Write(w, &noKind);
  w.WriteEndArray();
  EXPECT_EQ(out, R"([null,{"kind":"plaintext","value":"v"}])");

  MarkupContent a(u"k", u"v"), b(u"k", u"v"), c(u"k", u"w");
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(nullptr));
  MarkedString m1{u"php", u"x", u"file:///a"}, m2{u"php", u"x", std::nullopt};
  EXPECT_EQ(m1, m2);  // the link is ignored
  // As equality ignores the link, the hash has to ignore it as well.
  EXPECT_EQ(m1.GetHashCode(), m2.GetHashCode());
}

TEST(Hover, Output) {
  Hover h;
  // The range is written as null when unset, while unset contents are left out.
  EXPECT_EQ(Serialized(h), R"({"range":null})");
  h.Range = kRange;
  // Covers each form an entry can take: text, a marked string with and without a language, null,
  // and some other value. The last one, the number 5, is written as null, not as a number.
  h.Contents = std::vector<HoverContent>{std::u16string(u"text"), MarkedString{u"php", u"<?php", std::nullopt},
                                         MarkedString{std::nullopt, u"v", std::nullopt}, nullptr,
                                         AnyValue(int32_t(5))};
  EXPECT_EQ(Serialized(h), std::string(R"({"range":)") + kRangeJson +
                               R"(,"contents":["text",{"language":"php","value":"<?php"},{"value":"v"},null,null]})");
}

TEST(SymbolInformation, Output) {
  SymbolInformation s;
  s.Name = u"Foo";
  s.Kind = SymbolKind::Class;
  s.Location = Location{u"file:///a.php", kRange};
  // An empty tag list is left out here, unlike in a completion item, while the unset container
  // name is written as null.
  s.Tags.emplace();
  std::string expected = std::string(R"({"name":"Foo","kind":5,"location":{"uri":"file:///a.php","range":)") + kRangeJson +
                         R"(},"containerName":null})";
  EXPECT_EQ(Serialized(s), expected);
  s.Tags->push_back(SymbolTag::Deprecated);
  s.ContainerName = u"App";
  // Only the end of the text is matched, which also fixes tags as the last property, after
  // containerName.
  EXPECT_NE(Serialized(s).find(R"("containerName":"App","tags":[1]})"), std::string::npos);
}

// Reads an item from its own output, so writer and reader must agree on names and enum values. The
// non-ASCII label checks that text survives the UTF-8 step.
TEST(CompletionItem, ReadsBack) {
  CompletionItem i = Item(u"f\u00e9", CompletionItemKind::Function);
  i.SortText = u"s";
  i.Documentation = std::make_shared<MarkupContent>(u"markdown", u"doc");
  i.TextEdit = std::make_shared<TextEdit>(kRange, u"new");
  i.data = 3;
  CompletionItem back = ::Quillon::LanguageServer::JsonRpc::ReadJson<CompletionItem>(JsonValue::Parse(Serialized(i)));
  EXPECT_EQ(back.Label, i.Label);
  EXPECT_EQ(back.Kind, CompletionItemKind::Function);
  EXPECT_EQ(back.SortText, u"s");
  // The pointers are asserted before they are dereferenced, so a lost property fails the test
  // instead of crashing it.
  ASSERT_TRUE(back.Documentation);
  EXPECT_TRUE(back.Documentation->Equals(i.Documentation.get()));
  ASSERT_TRUE(back.TextEdit);
  EXPECT_TRUE(back.TextEdit->Equals(*i.TextEdit));
  EXPECT_EQ(back.data, 3);
  // Documentation may also arrive as a bare string, which is read as content of kind "plaintext".
  auto plain = ::Quillon::LanguageServer::JsonRpc::ReadJson<CompletionItem>(JsonValue::Parse(R"({"label":"x","documentation":"plain"})"));
  ASSERT_TRUE(plain.Documentation);
  EXPECT_EQ(plain.Documentation->Kind, u"plaintext");
}

}  // namespace
