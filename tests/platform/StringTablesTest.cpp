#include "platform/StringTables.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/CultureScope.h"

using namespace Quillon::Platform;

using Quillon::Tests::CultureScope;

namespace {
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

const StringTableEntry Neutral[] = {{"hello", u"Hello"}, {"bye", u"Bye"}, {"empty", u""}, {"only", u"Only"}};
const StringTableEntry German[] = {{"hello", u"Hallo"}, {"bye", u""}};
const StringTableEntry Austrian[] = {{"hello", u"Servus"}};
}  // namespace

TEST(CultureInfoTest, NamesAreCheckedAndCanonicalWithTheirParents) {
  const CultureInfo* at = CultureInfo::TryGet("DE-at");
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->Name(), "de-AT");
  EXPECT_EQ(at, CultureInfo::TryGet("de-AT"));  // interned
  ASSERT_NE(at->Parent(), nullptr);
  EXPECT_EQ(at->Parent()->Name(), "de");
  EXPECT_TRUE(at->Parent()->Parent()->IsInvariant());
  EXPECT_EQ(at->Parent()->Parent()->Parent(), nullptr);
  EXPECT_EQ(CultureInfo::TryGet("zh-Hant-TW")->Parent()->Name(), "zh-Hant");
  EXPECT_TRUE(CultureInfo::TryGet("")->IsInvariant());
  for (const char* bad : {"not a culture", "de_AT", "xx", "-", "de-", "12"}) {
    EXPECT_EQ(CultureInfo::TryGet(bad), nullptr) << bad;
  }
  EXPECT_THROW(CultureInfo::Get("not a culture"), ArgumentException);
}

TEST(StringTableTest, FallsBackFromSpecificToNeutralToEnglishToTheKey) {
  StringTable table("test", Neutral, {{"de", German}, {"de-AT", Austrian}});
  const CultureInfo& at = CultureInfo::Get("de-AT");
  const CultureInfo& ch = CultureInfo::Get("de-CH");
  EXPECT_EQ(U8(table.GetString("hello", at)), "Servus");
  EXPECT_EQ(U8(table.GetString("hello", ch)), "Hallo");  // no Swiss table: the German one
  EXPECT_EQ(U8(table.GetString("hello", CultureInfo::Get("fr"))), "Hello");
  EXPECT_EQ(U8(table.GetString("bye", at)), "Bye");     // an empty translation counts as missing
  EXPECT_EQ(U8(table.GetString("only", at)), "Only");
  EXPECT_EQ(U8(table.GetString("empty", at)), "empty");  // the key is the last resort
  EXPECT_EQ(U8(table.GetString("missing", at)), "missing");
  EXPECT_FALSE(table.TryGetString("empty", at).has_value());
  // Where an empty text means something, it is the answer.
  ASSERT_TRUE(table.TryGetString("empty", at, true).has_value());
  EXPECT_TRUE(table.TryGetString("empty", at, true)->empty());
}

TEST(StringTableTest, TheCurrentUiCultureDecidesWhenNoneIsGiven) {
  CultureScope scope;
  StringTable table("test", Neutral, {{"de", German}});
  CultureInfo::SetCurrentUICulture(CultureInfo::Get("de-AT"));
  EXPECT_EQ(U8(table.GetString("hello")), "Hallo");
  CultureInfo::SetCurrentUICulture(CultureInfo::Invariant());
  EXPECT_EQ(U8(table.GetString("hello")), "Hello");
}

TEST(FormatMessageTest, CompositeFormatting) {
  std::vector<MessageArgument> args = {u"x", int32_t{42}, -7.5, int64_t{-3}};
  struct Case {
    const char16_t* format;
    const char* expected;
  } cases[] = {
      {u"{0} and {1}", "x and 42"},
      {u"{{0}} is {0}", "{0} is x"},
      {u"}} {{", "} {"},
      {u"{2}", "-7.5"},
      {u"[{1,5}] [{1,-5}]", "[   42] [42   ]"},
      {u"{1:D4} {3:D3} {1:X}", "0042 -003 2A"},
      {u"{9} {x} {0", "{9} {x} {0"},  // no such argument, malformed: kept as written
      {u"{0,x}", "{0,x}"},
      {u"lone } and {", "lone } and {"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(FormatMessage(c.format, args)), c.expected) << U8(c.format);
  // Numbers never depend on a culture: no group separators, '.' as the point.
  std::vector<MessageArgument> numbers = {int64_t{1234567}, 1e20, 0.1};
  EXPECT_EQ(U8(FormatMessage(u"{0} {1} {2}", numbers)), "1234567 1E+20 0.1");
  std::u16string texts[] = {u"a"};
  EXPECT_EQ(U8(FormatMessage(u"{0}{{}}{1}", texts)), "a{}{1}");
}
