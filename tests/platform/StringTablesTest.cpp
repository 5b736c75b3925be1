/*
 * Tests culture names and the lookup of translated texts that builds on them. CultureInfo links a
 * culture to its parent, as in de-AT, de, invariant, and StringTable walks that chain from the
 * most specific table to the neutral one. When no table has a usable text, GetString returns the
 * key while TryGetString returns nothing.
 */
#include "platform/StringTables.h"

#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/CultureScope.h"

using namespace Quillon::Platform;

using Quillon::Tests::CultureScope;

namespace {
std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

// The gaps matter: "bye" is empty in German, "empty" is empty in the neutral table, and "only" has
// no translation at all.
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
  // One part is dropped at a time, so the script survives when the region goes.
  EXPECT_EQ(CultureInfo::TryGet("zh-Hant-TW")->Parent()->Name(), "zh-Hant");
  EXPECT_TRUE(CultureInfo::TryGet("")->IsInvariant());
  // Rejected names include a wrong separator, a dangling hyphen and the well-formed but unknown
  // xx. TryGet answers null for them, where Get throws.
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
  // The third argument makes an empty text count as found, so the neutral entry is returned.
  EXPECT_TRUE(table.TryGetString("empty", at, true)->empty());
}

TEST(StringTableTest, TheCurrentUiCultureDecidesWhenNoneIsGiven) {
  CultureScope scope;
  StringTable table("test", Neutral, {{"de", German}});
  // No table for de-AT is registered here, so the German text shows that the current culture falls
  // back through its parents as well.
  CultureInfo::SetCurrentUICulture(CultureInfo::Get("de-AT"));
  EXPECT_EQ(U8(table.GetString("hello")), "Hallo");
  CultureInfo::SetCurrentUICulture(CultureInfo::Invariant());
  EXPECT_EQ(U8(table.GetString("hello")), "Hello");
}
