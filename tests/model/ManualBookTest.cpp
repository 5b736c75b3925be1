// The manual books' JSON model: reading, writing, the embedded resources.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "model/library/ContentJson.h"
#include "model/library/JsonChunks.h"
#include "platform/Json.h"
#include "platform/Utf.h"
#include "platform/Zlib.h"

using namespace Quillon::PHP::Manual;
using namespace Quillon::PHP::Manual::Model;
using Quillon::Platform::JsonException;
using Quillon::Platform::JsonSyntax;

namespace {

// Reads a book held in memory with the books' own options, strictly unless the caller asks
// otherwise. The text null gives a null pointer, and malformed text throws JsonException.
std::shared_ptr<Content> Read(std::string_view json, JsonSyntax syntax = JsonSyntax::Strict) {
  return ContentJsonContext::ReadContent(json, ContentJsonContext::BookOptions(), syntax);
}

// A content holding one record of every kind with every key set.
std::shared_ptr<Content> FullContent() {
  auto c = std::make_shared<Content>();
  c->PhpVersion = u"8.3";
  auto f = std::make_shared<Function>();
  f->Name = u"Ns\\fn";
  f->TypeArguments = std::vector<std::u16string>{u"T"};
  // The accented letter takes two bytes in UTF-8 and the emoji a surrogate pair in UTF-16, so both
  // conversions are exercised. The empty German text must come back as an entry and not vanish.
  f->Summary = LocalizedString{{u"en", u"Sum \u00e9 \U0001F600"}, {u"de", u""}};
  f->Attributes = MemberAttributes::Static | MemberAttributes::TentativeType;
  f->Compatibility = std::make_shared<CompatibilityInfo>(CompatibilityInfo{u"8.1", u"7.4-*", u"use x", u"x"});
  f->SeeAlso = u"https://example.org";
  f->Uri = u"function.fn#3";
  f->Annotations = std::vector<std::u16string>{u"#[Pure]", u"@pure"};
  auto p = std::make_shared<FunctionParameter>();
  p->Name = u"a";
  p->Summary = LocalizedString{{u"en", u"A."}};
  p->Type = u"int|string";
  p->TypeHint = u"int|string";
  p->IsByRef = true;
  p->IsVariadic = true;
  p->InitialValue = u"null";
  p->Annotations = std::vector<std::u16string>{u"#[SensitiveParameter]"};
  // A null among the parameters has to survive as a null entry, as does the null among the
  // functions below.
  f->Parameters = std::vector<std::shared_ptr<FunctionParameter>>{p, nullptr};
  f->ReturnType = u"T";
  f->ReturnTypeHint = u"mixed";
  f->ReturnSummary = LocalizedString{{u"en", u"R."}};
  f->Extension = u"standard";
  f->Alias = u"other";
  // The keys are deliberately out of alphabetical order, and the second has no text at all, so a
  // sorted map or a dropped null would show up in the comparison.
  f->Throws = OrderedDictionary<std::u16string, std::optional<LocalizedString>>{
      {u"\\B", LocalizedString{{u"en", u"b"}}}, {u"A", std::nullopt}};
  c->Functions.push_back(f);
  c->Functions.push_back(nullptr);
  auto k = std::make_shared<ConstantOrProperty>();
  k->Name = u"K";
  k->Value = u"1";
  k->Type = u"int";
  k->Extension = u"core";
  k->Attributes = MemberAttributes::IsConstant;
  c->Constants.push_back(k);
  auto t = std::make_shared<Type>();
  t->Name = u"C";
  t->BaseClass = u"B";
  t->Interfaces = std::vector<std::u16string>{u"I", u"J"};
  // The type holds the same function object as the function list. Once written and read back, the
  // two are separate records.
  t->Methods.push_back(f);
  t->ConstantsAndProperties.push_back(k);
  t->Extension = u"core";
  t->Mixins = std::vector<std::u16string>{u"M"};
  // Z comes before A, so that sorting the aliases would be noticed.
  t->TypeAliases = OrderedDictionary<std::u16string, std::u16string>{{u"Z", u"int"}, {u"A", u"string"}};
  t->TraitUses = u"use T;";
  t->FacadeAccessor = u"cache";
  c->Types.push_back(t);
  c->ClassAliases.push_back(std::make_shared<ClassAlias>(u"Old", u"C"));
  auto s = std::make_shared<ServiceDefinition>();
  s->ServiceName = u"cache";
  s->ServiceClass = u"C";
  s->ServiceAliasTarget = u"store";
  c->Services.push_back(s);
  return c;
}

}  // namespace

TEST(ManualBook, EveryRecordReadsBackEqualAndKeepsItsOrders) {
  auto content = FullContent();
  // The text serves twice: it is read back for the comparison of records, and writing that result
  // again must give the same bytes, which also covers key order.
  std::string json = ContentJsonContext::ToJson(*content);
  auto back = Read(json);
  ASSERT_TRUE(back);
  EXPECT_TRUE(ContentJsonContext::Equals(*content, *back)) << json;
  EXPECT_EQ(ContentJsonContext::ToJson(*back), json);
  // Document order is kept where the model walks objects.
  EXPECT_EQ(back->Functions[0]->Throws->begin()->first, u"\\B");
  EXPECT_EQ(back->Types[0]->TypeAliases->begin()->first, u"Z");
  EXPECT_EQ(back->Functions[0]->Summary->begin()->first, u"en");
  // Equality looks into the records, not at the pointers.
  back->Types[0]->Methods[0]->Parameters->at(0)->IsByRef = false;
  // One flag, four levels down, is enough to make the two contents differ.
  EXPECT_FALSE(ContentJsonContext::Equals(*content, *back));
}

// Unset fields are written as null, flags as false and the attributes as 0, and nothing is left
// out. Other tests here search for parts of this text, such as a function's run of null keys or
// the "c" list following the "f" list, so a change of key order has to be made there too.
TEST(ManualBook, ASmallFunctionWritesEveryKeyInOrderWithNulls) {
  Function f;
  f.Name = u"strlen";
  f.Summary = LocalizedString{{u"en", u"Length"}};
  auto p = std::make_shared<FunctionParameter>();
  p->Name = u"s";
  f.Parameters = std::vector<std::shared_ptr<FunctionParameter>>{p};
  f.ReturnType = u"int";
  EXPECT_EQ(ContentJsonContext::ToJson(f),
            R"({"p":[{"n":"s","d":null,"t":null,"h":null,"r":false,"...":false,"v":null,"an":null}],)"
            R"("t":"int","h":null,"r":null,"e":null,"k":null,"throws":null,)"
            R"("n":"strlen","ta":null,"d":{"en":"Length"},"a":0,"c":null,"see":null,"u":null,"an":null})");
  // Empty lists are written as [] and not as null, unlike the version.
  EXPECT_EQ(ContentJsonContext::ToJson(Content{}), R"({"v":null,"f":[],"c":[],"t":[],"a":[],"s":[]})");
}

TEST(ManualBook, KeysAreReadByTheirMeaning) {
  // The keys "future" and "unknown" belong to no record and must be skipped with everything nested
  // in them. A null where a list is due, as for "m", must give an empty list.
  auto c = Read(R"({"f":[{"n":"f","future":{"x":[1,{"y":null}]},"p":[{"n":"a","v":"null"},{"n":"b"}]}],
                    "t":[{"n":"C","a":64,"p":[{"n":"p","a":2049},{"n":"r","a":10240},{"n":"K","a":4096}],
                          "m":null}],
                    "c":[{"n":"X","c":{"r":"Y"}},{"n":"Z","c":{"d":"*"}}],
                    "unknown":true})");
  ASSERT_TRUE(c);
  const auto& params = *c->Functions[0]->Parameters;
  EXPECT_TRUE(params[0]->IsOptional());  // "v" present, even as the text null
  EXPECT_FALSE(params[1]->IsOptional());
  const auto& members = c->Types[0]->ConstantsAndProperties;
  // The kind of a member comes from its attribute number: 2049 and 10240 give properties, 4096
  // gives a constant.
  EXPECT_TRUE(members[0]->IsProperty());
  EXPECT_TRUE(HasFlag(members[0]->Attributes, MemberAttributes::Protected));
  EXPECT_TRUE(members[1]->IsProperty());
  EXPECT_TRUE(HasFlag(members[1]->Attributes, MemberAttributes::IsReadOnly));
  EXPECT_TRUE(members[2]->IsConstant());
  EXPECT_FALSE(members[2]->IsProperty());
  EXPECT_TRUE(c->Types[0]->Methods.empty());
  // The compatibility record exists in both constants, so its presence says nothing. What counts
  // is what is in it.
  EXPECT_FALSE(c->Constants[0]->Compatibility->HasValue());  // a replacement alone
  EXPECT_TRUE(c->Constants[1]->Compatibility->HasValue());
  EXPECT_EQ(c->Constants[1]->Compatibility->DeprecatedFrom, u"*");
  // A repeated key replaces the earlier value.
  EXPECT_EQ(Read(R"({"f":[{"n":"a","n":"b"}]})")->Functions[0]->Name, u"b");
  // A document that is just null is valid JSON, so it gives a null pointer and no exception.
  EXPECT_EQ(Read("null"), nullptr);
}

TEST(ManualBook, MalformedBooksAreReaderErrors) {
  // Each text breaks one rule: syntax, the kind of value a key takes, the encoding, or the end of
  // the text. The number 4294967296 is two to the power of 32, one more than 32 bits can hold. The
  // lone [] fails because a book has to be an object.
  const char* cases[] = {
      R"({"f":[] /* c */})",          // a comment
      R"({"f":[{"n":"a"},]})",        // a trailing comma
      R"({"f":[{"p":[{"r":null}]}]})",  // null where a boolean is due
      R"({"f":[{"p":[{"...":1}]}]})",
      R"({"f":[{"a":"x"}]})",
      R"({"f":[{"a":4294967296}]})",
      R"({"f":{}})",
      R"({"f":[{"n":1}]})",
      R"([])",
      R"({"v":"8"} x)",
      "{\"v\":\"a\xff\"}",  // not UTF-8
      R"({"f":[)",
  };
  for (const char* json : cases) {
    EXPECT_THROW(Read(json), JsonException) << json;
    // From memory or streamed, the error and its offset are the same.
    std::string fromMemory, streamed;
    // The same text goes through both ways of reading, and the messages are kept so that they can
    // be compared after both have run.
    try {
      ContentJsonContext::ReadContent(std::string_view(json));
    } catch (const JsonException& e) {
      fromMemory = e.what();
    }
    try {
      ContentJsonContext::ReadContent(Quillon::Platform::JsonTextSource(json));
    } catch (const JsonException& e) {
      streamed = e.what();
    }
    EXPECT_EQ(fromMemory, streamed) << json;
    // Two empty strings would also be equal, so this check proves that an error was caught and
    // that it names a position.
    EXPECT_NE(fromMemory.find("(at byte "), std::string::npos) << fromMemory;
  }
  // The length is given because a plain literal would end at the NUL: 9 bytes of object, the NUL
  // and 2 more bytes make 12.
  EXPECT_THROW(Read(std::string_view("{\"v\":\"8\"}\0{}", 12)), JsonException);  // a NUL is no end of the text
  // Package files take comments and trailing commas.
  auto lenient = Read("{\"f\":[{\"n\":\"a\",},], // c\n}", JsonSyntax::Lenient);
  ASSERT_TRUE(lenient);
  // The trailing comma in the list must not add a null record.
  EXPECT_EQ(lenient->Functions.size(), 1u);
}

// A large book is read in chunks side by side; whatever strict JSON does not
// allow, anywhere in it, is still the error the streaming reader gives.
TEST(ManualBook, ALargeBookReadsInChunksAsWhileItInflates) {
  Content content;
  for (int i = 0; i < 4000; ++i) {
    auto f = std::make_shared<Function>();
    f->Name = u"fn_" + Quillon::Platform::Utf8ToUtf16(std::to_string(i));
    // The text holds quotes, closing brackets and a backslash, which would mislead a splitter that
    // did not keep track of where strings begin and end.
    f->Summary = LocalizedString{{u"en", u"Says \"]}\\\" and \u00e9."}};
    content.Functions.push_back(f);
    auto c = std::make_shared<ConstantOrProperty>();
    c->Name = u"C_" + Quillon::Platform::Utf8ToUtf16(std::to_string(i));
    content.Constants.push_back(c);
  }
  const std::string json = ContentJsonContext::ToJson(content);
  // Stops the test should the records ever shrink to 524288 bytes of text or less, when this would
  // no longer be a large book.
  ASSERT_GT(json.size(), size_t(512) << 10);
  auto back = Read(json);
  ASSERT_TRUE(back);
  EXPECT_TRUE(ContentJsonContext::Equals(*back, content));
  // Finds function 3500 by the exact start of its record, late in a list of 4000, so the faults
  // lie far from the beginning. The match begins at the opening brace, which puts the comment
  // between two records.
  const size_t deep = json.find(R"({"p":null,"t":null,"h":null,"r":null,"e":null,"k":null,"throws":null,"n":"fn_3500")");
  ASSERT_NE(deep, std::string::npos);
  // The comma goes in before the bracket that closes the function list. For the name, the 9
  // characters of "fn_3900" with its quotes give way to a bare number.
  for (const auto& [what, broken] : {std::pair{"a comment", json.substr(0, deep) + "/**/" + json.substr(deep)},
                                     std::pair{"a trailing comma", json.substr(0, json.find(R"(],"c":)")) + "," + json.substr(json.find(R"(],"c":)"))},
                                     std::pair{"a number for a name", json.substr(0, json.find(R"("fn_3900")")) + "3900" +
                                                                          json.substr(json.find(R"("fn_3900")") + 9)}}) {
    SCOPED_TRACE(what);
    std::string fromMemory, streamed;
    try {
      Read(broken);
    } catch (const JsonException& e) {
      fromMemory = e.what();
    }
    try {
      ContentJsonContext::ReadContent(Quillon::Platform::JsonTextSource(broken));
    } catch (const JsonException& e) {
      streamed = e.what();
    }
    // Without this, two readers that both accepted the broken text would pass as equal.
    EXPECT_FALSE(fromMemory.empty());
    EXPECT_EQ(fromMemory, streamed);
  }
}

// A large book is read while it inflates, its chunks cut and read behind
// the inflater: the records are those of reading the whole text, a gzip
// trailer that states another length only costs reading it again whole, and
// faults give the whole text's errors, deep in a list or in the gzip data.
TEST(ManualBook, ALargeBookReadsWhileItInflatesAsFromItsWholeText) {
  Content content;
  for (int i = 0; i < 3000; ++i) {
    auto f = std::make_shared<Function>();
    f->Name = u"fn_" + Quillon::Platform::Utf8ToUtf16(std::to_string(i));
    // The multiplied index gives each summary a different number, so a record that lands in the
    // wrong place makes the contents differ.
    f->Summary = LocalizedString{{u"en", u"Says \"]}\\\" and \u00e9 " + Quillon::Platform::Utf8ToUtf16(std::to_string(i * 7919))}};
    content.Functions.push_back(f);
    auto c = std::make_shared<ConstantOrProperty>();
    c->Name = u"C_" + Quillon::Platform::Utf8ToUtf16(std::to_string(i));
    content.Constants.push_back(c);
    // Every tenth function is also a method of a type, which gives a third list of 300 records to
    // read.
    if (i % 10 == 0) {
      auto t = std::make_shared<Type>();
      t->Name = u"T" + Quillon::Platform::Utf8ToUtf16(std::to_string(i));
      t->Methods.push_back(f);
      content.Types.push_back(t);
    }
  }
  const std::string json = ContentJsonContext::ToJson(content);
  // The text must be larger than the size from which files are split, or the test would not reach
  // the reading in chunks.
  ASSERT_GT(json.size(), Json::Chunks::kSplitFileBytes);
  auto gzip = [](std::string_view text) {
    return Quillon::Platform::GzipCompress(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  // Members back to back: the last trailer states its own member's length only.
  auto inMembers = [&](size_t cut) {
    auto bytes = gzip(std::string_view(json).substr(0, cut));
    const auto second = gzip(std::string_view(json).substr(cut));
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
  };
  const auto bytes = gzip(json);
  // With a cut at half, the last trailer states about half of the real length, and with a cut at a
  // tenth, about nine tenths. Both must still give the full content.
  for (const auto& [what, read] : {std::pair{"one member", bytes}, std::pair{"two halves", inMembers(json.size() / 2)},
                                   std::pair{"a short first member", inMembers(json.size() / 10)}}) {
    SCOPED_TRACE(what);
    auto back = ManualProvider::ReadManual(read);
    ASSERT_TRUE(back);
    EXPECT_TRUE(ContentJsonContext::Equals(*back, content));
  }
  // A trailer that states another length than inflated fails the inflater's check.
  auto lying = bytes;
  // The last four bytes of gzip data are the uncompressed length, lowest byte first, so flipping
  // this bit changes the stated length by one while the data itself stays intact.
  lying[lying.size() - 4] ^= 1;
  EXPECT_THROW(ManualProvider::ReadManual(lying), Quillon::Platform::CompressedDataException);

  // The functions come before the types in the text, so this finds the record in the function list
  // and not its copy among the methods.
  const size_t deep = json.find(R"("n":"fn_2500")");
  ASSERT_NE(deep, std::string::npos);
  const size_t listEnd = json.find(R"(],"c":)");
  // For the name, 4 characters skip "n": and 13 skip the name as well, so just the value is
  // replaced. The last two texts are well-formed JSON that gives "f" twice, so here the two ways
  // of reading have to agree on contents as well as on errors.
  for (const auto& [what, broken] : {std::pair{"a comment", json.substr(0, deep) + "/**/" + json.substr(deep)},
                                     std::pair{"a trailing comma", json.substr(0, listEnd) + "," + json.substr(listEnd)},
                                     std::pair{"a number for a name", json.substr(0, deep + 4) + "2500" + json.substr(deep + 13)},
                                     std::pair{"a cut end", json.substr(0, json.size() - 20)},
                                     std::pair{"an unknown key and the list given twice", "{\"x\":[],\"f\":[]," + json.substr(1)},
                                     std::pair{"a list given twice", json.substr(0, json.size() - 1) + ",\"f\":[]}"}}) {
    SCOPED_TRACE(what);
    std::string whole, inflating;
    std::shared_ptr<Content> fromWhole, fromInflating;
    try {
      fromWhole = Read(broken);
    } catch (const JsonException& e) {
      whole = e.what();
    }
    try {
      fromInflating = ManualProvider::ReadManual(gzip(broken));
    } catch (const JsonException& e) {
      inflating = e.what();
    }
    // Both strings stay empty when both reads succeed, and then the contents are compared below.
    EXPECT_EQ(inflating, whole);
    // Either both gave a content or neither did. This has to be settled before the pointers are
    // followed.
    ASSERT_EQ(fromWhole == nullptr, fromInflating == nullptr);
    if (fromWhole) {
      EXPECT_TRUE(ContentJsonContext::Equals(*fromInflating, *fromWhole));
    }
  }
  auto truncated = bytes;
  // Half of the data is gone, but the correct length is put back at the end, so a reader that
  // trusted the stated length would expect the whole text. The inflater has to report the missing
  // data.
  truncated.resize(bytes.size() / 2);
  truncated.insert(truncated.end(), bytes.end() - 4, bytes.end());  // the trailer still states the length
  EXPECT_THROW(ManualProvider::ReadManual(truncated), Quillon::Platform::CompressedDataException);
}

// The cuts fall between whole records whatever their strings hold: quotes,
// runs of backslashes, brackets and slashes, across the scanner's 64-byte
// blocks; a comment outside the strings leaves the file uncut.
TEST(ManualBook, ChunksAreCutBetweenWholeRecordsOnly) {
  // The fixed seed makes a failure repeat from run to run.
  std::mt19937 random(7);
  // Each piece is whole by itself, so any sequence of them is a valid JSON string. A quote after
  // an odd run of backslashes belongs to the string, and one after an even run would end it, which
  // is why runs of one to four are mixed.
  const std::string_view pieces[] = {"a", "bc", "\\\"", "\\\\", "\\\\\\\\", "\\\\\\\"", "[", "]", "{", "}", "/", "\\/",
                                     "\\u005c", "\\n", ",", ":", "\xC3\xA9", "  "};
  // Makes a quoted string of 0 to 39 pieces, so some are empty and others reach across block
  // borders.
  auto text = [&] {
    std::string s = "\"";
    for (int n = static_cast<int>(random() % 40); n > 0; --n) s += pieces[random() % std::size(pieces)];
    return s + "\"";
  };
  std::vector<std::string> elements;
  std::string list;
  std::set<size_t> ends;  // where each element ends, counted from the list's first
  for (int i = 0; i < 3000; ++i) {
    std::string e = "{\"n\":" + text() + ",\"d\":{\"en\":" + text() + "},\"x\":[1,{\"y\":" + text() + "},[" + text() + "]]}";
    if (!list.empty()) list += ",";
    list += e;
    // Taken after the record is appended, so it is also the offset of the comma that follows. If
    // the first record has 50 bytes, 50 is stored, the comma is at 50 and the next record starts
    // at 51.
    ends.insert(list.size());
    elements.push_back(std::move(e));
  }
  const std::string json = "{\"v\":\"8\",\"f\":[" + list + "],\"c\":[]}";
  std::vector<Json::Chunks::Member> members;
  ASSERT_TRUE(Json::Chunks::ScanMembers(json, members));
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1].Key, "f");
  // The span of a member covers its value with the brackets, but not the key.
  EXPECT_EQ(json.substr(members[1].Begin, members[1].End - members[1].Begin), "[" + list + "]");
  // At least three chunks are needed for one to have a cut on both sides.
  ASSERT_GT(members[1].Chunks.size(), 2u);
  std::string joined;
  for (std::string_view chunk : members[1].Chunks) {
    // The chunks are views into the text, so the difference of the pointers is an offset in it.
    // Taking off the start of the member and 1 for the opening bracket counts it from the first
    // record, as in ends.
    const size_t from = static_cast<size_t>(chunk.data() - json.data()) - members[1].Begin - 1;
    // A chunk starts at the first record or one past a comma, and that comma's offset is the end
    // of the record before it.
    EXPECT_TRUE(from == 0 || ends.contains(from - 1)) << from;
    EXPECT_TRUE(ends.contains(from + chunk.size())) << from + chunk.size();
    // The commas at the cuts belong to no chunk. Putting them back must give the list again, so
    // nothing is lost, repeated or out of order.
    if (!joined.empty()) joined += ",";
    joined += chunk;
  }
  EXPECT_EQ(joined, list);
  EXPECT_EQ(json.substr(members[2].Begin, members[2].End - members[2].Begin), "[]");
  auto back = Read(json);
  ASSERT_TRUE(back);
  // The full reader has to find as many records as were written, with the unknown key "x" skipped
  // in each.
  EXPECT_EQ(back->Functions.size(), elements.size());

  // A comment between two records, late in the list.
  std::string commented = json;
  // The comment contains an opening brace, which would upset the count of levels if it were
  // scanned as JSON. The scan has to refuse the text instead of cutting it.
  commented.insert(json.find(elements[2900]), "/*{*/");
  members.clear();
  EXPECT_FALSE(Json::Chunks::ScanMembers(commented, members));
  // An unterminated string.
  members.clear();
  // Each record starts with {"n":" which is 6 characters, so the text ends right after the opening
  // quote of a name.
  EXPECT_FALSE(Json::Chunks::ScanMembers(json.substr(0, json.find(elements[2990]) + 6), members));
}

TEST(ManualBook, LimitsOfDepthAndLengthHold) {
  auto options = ContentJsonContext::BookOptions();
  options.MaxDepth = 4;
  // This nests three levels and the next text five, around a limit of four. The key "x" belongs to
  // no record, so the limit also holds in values that are skipped.
  EXPECT_NO_THROW(ContentJsonContext::ReadContent(R"({"x":[[1]]})", options));
  EXPECT_THROW(ContentJsonContext::ReadContent(R"({"x":[[[[1]]]]})", options), JsonException);
  options = ContentJsonContext::BookOptions();
  std::string json = R"({"v":"8.0"})";
  // The limit is inclusive: the text has 11 bytes, so it passes with 11 and fails with 10.
  options.MaxLength = json.size();
  EXPECT_NO_THROW(ContentJsonContext::ReadContent(json, options));
  options.MaxLength = json.size() - 1;
  EXPECT_THROW(ContentJsonContext::ReadContent(json, options), JsonException);
}

TEST(ManualBook, BooksAreFoundByNormalizedName) {
  // No name at all means the default book, while an empty name stays empty and is not replaced.
  EXPECT_EQ(ManualProvider::NormalizeName(std::nullopt), u"default");
  EXPECT_EQ(ManualProvider::NormalizeName(u"Default"), u"default");
  EXPECT_EQ(ManualProvider::NormalizeName(u"pdo_mysql"), u"pdo-mysql");
  EXPECT_EQ(ManualProvider::NormalizeName(u""), u"");
  // The names are passed as a caller would write them, so GetManual() has to normalize them
  // itself.
  for (auto name : {std::optional<std::u16string_view>(), std::optional<std::u16string_view>(u"default"),
                    std::optional<std::u16string_view>(u"Default"), std::optional<std::u16string_view>(u"pdo_mysql")})
    EXPECT_TRUE(ManualProvider::GetManual(name));
  try {
    ManualProvider::GetManual(u"nosuch");
    // Reached when nothing was thrown, which would otherwise let the test pass.
    FAIL();
  } catch (const FileNotFoundException& e) {
    EXPECT_STREQ(e.what(), "Resource 'Quillon.PHP.Manual.Resources.nosuch.json.gz' was not found.");
  }
}

TEST(ManualBook, TheProgramCarriesTheBooksInOrderEachReadable) {
  auto names = ManualProvider::GetBookNames();
  // The exact count has to be changed whenever a book is added or removed.
  ASSERT_EQ(names.size(), 187u);
  EXPECT_EQ(names.front(), u"apache");
  EXPECT_EQ(names.back(), u"zstd");
  for (size_t i = 1; i < names.size(); ++i) {
    // The books are ordered by file name with its ending, and not by the bare name. A strict
    // less-than also rules out duplicates.
    EXPECT_LT(std::u16string(names[i - 1]) + u".json.gz", names[i] + u".json.gz");
  }
  EXPECT_NE(std::find(names.begin(), names.end(), u"default"), names.end());
  // The pair that shows the difference: the bare name mysql would sort first, but with the ending,
  // the hyphen of mysql-xdevapi comes before the dot of mysql.json.gz.
  auto xdev = std::find(names.begin(), names.end(), u"mysql-xdevapi");
  ASSERT_NE(xdev, names.end());
  EXPECT_EQ(*(xdev + 1), u"mysql");
  for (const auto& name : names) EXPECT_NO_THROW(ManualProvider::GetManual(name)) << std::string(name.begin(), name.end());
}

// Books are read from memory by the fast reader; reading them while they
// inflate, by the streaming reader alone, must give the same records.
TEST(ManualBook, EveryBookReadsFromMemoryAsWhileItInflates) {
  for (const auto& name : ManualProvider::GetBookNames()) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    auto stream = ManualProvider::GetManualJsonStream(name);
    auto streamed = ContentJsonContext::ReadContent(
        [&](char* buffer, size_t count) { return stream->Read(reinterpret_cast<uint8_t*>(buffer), count); });
    auto fromMemory = ManualProvider::GetManual(name);
    // Both must exist before they are compared, since the comparison follows the pointers.
    ASSERT_TRUE(streamed && fromMemory);
    EXPECT_TRUE(ContentJsonContext::Equals(*streamed, *fromMemory));
  }
}

// Random documents shaped like books (known keys with values of any kind):
// reading either succeeds or throws JsonException, and what reads writes
// back to text that reads to an equal content.
TEST(ManualBook, FuzzedBooksReadOrFailCleanly) {
  std::mt19937 rng(4242);
  // Gives a number from 0 to n - 1. n must be at least 1, because 0 - 1 would wrap round to the
  // largest value.
  auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
  static const char* keys[] = {"v", "f", "c", "t", "a", "s", "n", "d", "p", "m", "r", "...", "throws", "types", "x", "en"};
  // A std::function held by reference, because the lambda has to call itself for nested values.
  std::function<void(std::string&, int)> value = [&](std::string& out, int depth) {
    // Beyond depth 5 only the first four cases can be drawn, and they are all plain values. That
    // ends the recursion, with at most six lists or objects inside one another.
    switch (depth > 5 ? pick(4) : pick(7)) {
      case 0: out += "null"; break;
      case 1: out += pick(2) ? "true" : "false"; break;
      case 2: out += pick(2) ? "4096" : "-1.5"; break;
      case 3: out += pick(2) ? "\"t\\u00e9\"" : "\"\""; break;
      case 4:
      // Two of the seven draws give a list and one gives an object.
      case 5: {
        out += '[';
        for (uint32_t i = 0, n = pick(4); i < n; ++i) {
          if (i) out += ',';
          value(out, depth + 1);
        }
        out += ']';
        break;
      }
      default: {
        out += '{';
        for (uint32_t i = 0, n = pick(5); i < n; ++i) {
          if (i) out += ',';
          out += '"';
          // 16 is the number of entries in keys and has to change with it. A key can be drawn
          // twice in one object, so repeated keys are covered too.
          out += keys[pick(16)];
          out += "\":";
          value(out, depth + 1);
        }
        out += '}';
      }
    }
  };
  int read = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string doc;
    value(doc, 0);
    // Each document is tried whole and cut in half, which mostly leaves broken text: null becomes
    // nu.
    for (size_t cut : {doc.size(), doc.size() / 2}) {
      std::string input = doc.substr(0, cut);
      std::shared_ptr<Content> c;
      try {
        c = Read(input);
      } catch (const JsonException&) {
        continue;
      }
      // Counted before the check for null, since a document that is just null has been read
      // successfully.
      ++read;
      if (!c) continue;
      // What was read may come from odd input, but once written it has to pass the strict reader
      // and give an equal content.
      auto again = Read(ContentJsonContext::ToJson(*c));
      ASSERT_TRUE(again) << input;
      ASSERT_TRUE(ContentJsonContext::Equals(*c, *again)) << input;
    }
  }
  // There are 6000 inputs. If nearly all were refused, the loop would have compared next to
  // nothing and still passed.
  EXPECT_GT(read, 100);
}
