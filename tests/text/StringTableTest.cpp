#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/StringTable.h"

using namespace Quillon::PHP::Utilities;
using Quillon::PHP::Text::SharedString;

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Texts whose hashes all start probing at the same shared slot, found by search.
std::vector<std::u16string> TextsOfOneBucket(int bucket, size_t count, const std::string& prefix) {
  std::vector<std::u16string> out;
  for (int i = 0; out.size() < count; ++i) {
    std::u16string t = Ascii(prefix + std::to_string(i));
    if (StringTable::SharedIndex(Hash::GetFNVHashCode(t)) == bucket) out.push_back(t);
  }
  return out;
}

}  // namespace

TEST(Hash, Fnv1aOverCodeUnits) {
  EXPECT_EQ(static_cast<uint32_t>(Hash::GetFNVHashCode(u"")), 0x811C9DC5u);
  // Whole 16-bit units are mixed in, not bytes: "a" is 0x61 once.
  EXPECT_EQ(static_cast<uint32_t>(Hash::GetFNVHashCode(u"a")), (0x811C9DC5u ^ 0x61u) * 0x01000193u);
  EXPECT_EQ(static_cast<uint32_t>(Hash::GetFNVHashCode(u"\u0100")), (0x811C9DC5u ^ 0x100u) * 0x01000193u);
  EXPECT_NE(Hash::GetFNVHashCode(u"ab"), Hash::GetFNVHashCode(u"ba"));
}

TEST(StringTable, LocalAndSharedLookups) {
  auto table = StringTable::Pool().Allocate();
  EXPECT_EQ(table->OwnerPool(), &StringTable::Pool());
  SharedString first = table->Add(u"someIdentifier");
  EXPECT_EQ(*first, u"someIdentifier");
  EXPECT_EQ(table->Add(u"someIdentifier"), first);  // same object, from the local slot
  EXPECT_EQ(table->GetOrAdd(u"someIdentifier"), first);
  EXPECT_EQ(*table->Add(u""), u"");
  EXPECT_EQ(table->Add(u""), StringInterns::Empty());

  // Another table finds it in the shared table.
  StringTable other;
  EXPECT_EQ(other.Add(u"someIdentifier"), first);
  EXPECT_EQ(StringTable::AddShared(u"someIdentifier"), first);
  StringTable::Pool().Free(std::move(table));
}

TEST(StringTable, LocalCollisionsEvictButSharedKeepsBoth) {
  // Two texts with the same local slot (low 8 bits) but different shared buckets.
  std::u16string a = u"collideA", b;
  const int32_t ha = Hash::GetFNVHashCode(a);
  for (int i = 0;; ++i) {
    b = Ascii("collideB" + std::to_string(i));
    int32_t hb = Hash::GetFNVHashCode(b);
    if (StringTable::LocalIndex(hb) == StringTable::LocalIndex(ha) && StringTable::SharedIndex(hb) != StringTable::SharedIndex(ha))
      break;
  }
  StringTable table;
  SharedString sa = table.Add(a);
  SharedString sb = table.Add(b);  // evicts a locally
  EXPECT_EQ(table.Add(a), sa);     // ... but the shared table still has it
  EXPECT_EQ(table.Add(b), sb);
}

TEST(StringTable, FullBucketOverwritesOneOfItsSlots) {
  const int bucket = 77;
  std::set<int> slots;
  for (int i = 0; i < StringTable::SharedBucketSize; ++i) slots.insert(StringTable::ProbeIndex(bucket, i));
  ASSERT_EQ(slots.size(), 16u);

  std::vector<SharedString> before(StringTable::SharedSize);
  for (int i = 0; i < StringTable::SharedSize; ++i) before[i] = StringTable::SharedSlotText(i);

  std::vector<std::u16string> texts = TextsOfOneBucket(bucket, 40, "bucketText");
  for (const auto& t : texts) EXPECT_EQ(*StringTable::AddShared(t), t);
  for (int i = 0; i < StringTable::SharedSize; ++i) {
    if (slots.count(i)) {
      ASSERT_TRUE(StringTable::SharedSlotText(i));
    } else {
      EXPECT_EQ(StringTable::SharedSlotText(i), before[i]) << "slot outside the bucket changed: " << i;
    }
  }
  // The last text added is among the 16, and found again.
  const std::u16string& last = texts.back();
  SharedString found = StringTable::AddShared(last);
  bool inBucket = false;
  for (int s : slots) inBucket |= StringTable::SharedSlotText(s) == found;
  EXPECT_TRUE(inBucket);
}

TEST(StringTable, ConcurrentTablesStayCorrect) {
  // Many threads hammer a few shared buckets, so slots are overwritten while
  // others read them; every string handed out must equal what was asked for,
  // and stay valid after its slot was reused.
  std::vector<std::u16string> texts;
  for (int b : {3, 200}) {
    auto some = TextsOfOneBucket(b, 48, "race" + std::to_string(b) + "_");
    texts.insert(texts.end(), some.begin(), some.end());
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      auto table = StringTable::Pool().Allocate();
      std::vector<SharedString> kept;
      for (int round = 0; round < 400; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          const auto& text = texts[(i * 7 + static_cast<size_t>(t) * 13 + static_cast<size_t>(round)) % texts.size()];
          SharedString s = (round + t) % 3 == 0 ? StringTable::AddShared(text) : table->Add(text);
          if (!s || *s != text) ++wrong;
          if (i % 17 == 0) kept.push_back(std::move(s));
        }
      }
      for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i]->empty()) ++wrong;
      StringTable::Pool().Free(std::move(table));
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ThreadStringTable, FindsEveryTextAgainAcrossGrowth) {
  ThreadStringTable table;
  // Enough texts to grow the slots several times; lengths around the word size
  // and texts that differ only in their last unit or in a unit above 0xFF.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 5000; ++i) {
    std::u16string t = Ascii("n" + std::to_string(i * 7919 % 100000));
    t.resize(1 + static_cast<size_t>(i % 13), u'x');
    t += static_cast<char16_t>(i % 3 == 0 ? 0x4E2D + i % 5 : u'a' + i % 26);
    texts.push_back(t);
  }
  std::vector<SharedString> first;
  for (const auto& t : texts) {
    SharedString s = table.GetOrAdd(t);
    ASSERT_EQ(*s, t);
    first.push_back(s);
  }
  const size_t distinct = std::set<std::u16string>(texts.begin(), texts.end()).size();
  EXPECT_EQ(table.Count(), distinct);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(table.GetOrAdd(texts[i]), first[i]) << i;  // the very same string
    EXPECT_EQ(table.Add(texts[i], ThreadStringTable::HashText(texts[i])), first[i]);
  }
  // A prefix or an extension of a text is another text.
  SharedString ab = table.GetOrAdd(u"abcdefghij");
  EXPECT_NE(table.GetOrAdd(u"abcdefghi"), ab);
  EXPECT_EQ(*table.GetOrAdd(u"abcdefghijk"), u"abcdefghijk");
  EXPECT_EQ(table.GetOrAdd(u"abcdefghij"), ab);
}

TEST(ThreadStringTable, TextsThatShareARecentPlaceAreToldApart) {
  ThreadStringTable table;
  // The place of a recent text comes from its length and a few of its units:
  // texts that differ elsewhere (or beyond the units kept there) take turns
  // in one place, and each lookup still gives the text's own string.
  const std::u16string texts[] = {u"abcXe", u"abcYe", u"abc\u4E2De", u"get_title_xyz_A_end", u"get_title_xyz_B_end",
                                  u"$this", u"t", u"u"};
  std::vector<const std::u16string*> found;
  for (const auto& t : texts) {
    const std::u16string* s = table.Find(t);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(*s, t);
    found.push_back(s);
  }
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(texts); ++i) {
      EXPECT_EQ(table.Find(texts[i]), found[i]) << i;
      EXPECT_EQ(table.Find(texts[i], ThreadStringTable::HashText(texts[i])), found[i]) << i;
      EXPECT_EQ(table.GetOrAdd(texts[i]).get(), found[i]) << i;
    }
  }
  EXPECT_EQ(table.Count(), std::size(texts));
}

TEST(ThreadStringTable, TextsThatDifferInOneUnitAreToldApart) {
  ThreadStringTable table;
  // For every length a table may keep, a text and the texts that differ from
  // it in one unit, at each place: the compare reads words that overlap, and
  // the place among the recent texts reads only some of the units.
  std::vector<std::u16string> texts;
  for (size_t n = 1; n <= ThreadStringTable::MaxLength; ++n) {
    std::u16string base;
    for (size_t i = 0; i < n; ++i) base += static_cast<char16_t>(u'a' + i % 26);
    texts.push_back(base);
    for (size_t at = 0; at < n; ++at) {
      std::u16string other = base;
      other[at] = at % 2 == 0 ? u'Z' : static_cast<char16_t>(0x4E2D);
      texts.push_back(other);
    }
  }
  // Never added: not found among the recent texts either.
  for (const auto& t : texts) ASSERT_EQ(table.FindRecent(t), nullptr);
  std::vector<const std::u16string*> found;
  for (const auto& t : texts) {
    const std::u16string* s = table.Find(t);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(*s, t);
    found.push_back(s);
  }
  EXPECT_EQ(table.Count(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(table.Find(texts[i]), found[i]) << i;
    // The recent texts may have lost it, but never give another text's string.
    const std::u16string* recent = table.FindRecent(texts[i]);
    EXPECT_TRUE(recent == nullptr || recent == found[i]) << i;
  }
  // A text just found is a recent one, up to the units kept there.
  const std::u16string* abc = table.Find(u"abc");
  EXPECT_EQ(table.FindRecent(u"abc"), abc);
  // So is one found among the others after the recent texts lost it, its
  // units kept whole whatever their number.
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].size() > 16) continue;
    const std::u16string* s = table.Find(texts[i]);
    EXPECT_EQ(table.FindRecent(texts[i]), s) << i;
  }
}

TEST(ThreadStringTable, EmptyAndLongTexts) {
  ThreadStringTable table;
  EXPECT_EQ(table.GetOrAdd(u""), StringInterns::Empty());
  std::u16string atLimit(ThreadStringTable::MaxLength, u'q');
  EXPECT_EQ(table.GetOrAdd(atLimit), table.GetOrAdd(atLimit));
  // Longer texts are not kept: each gets a string of its own.
  std::u16string longer(ThreadStringTable::MaxLength + 1, u'q');
  SharedString a = table.GetOrAdd(longer);
  SharedString b = table.GetOrAdd(longer);
  EXPECT_EQ(*a, longer);
  EXPECT_EQ(*b, longer);
  EXPECT_NE(a, b);
  EXPECT_EQ(table.Count(), 1u);
}

TEST(ThreadStringTable, StartsOverWhenFullAndKeepsHandedOutStrings) {
  std::vector<SharedString> kept;
  {
    ThreadStringTable table;
    SharedString early = table.GetOrAdd(u"early");
    for (size_t i = 0; i + 1 < ThreadStringTable::MaxCount; ++i) table.GetOrAdd(Ascii("t" + std::to_string(i)));
    EXPECT_EQ(table.Count(), ThreadStringTable::MaxCount);
    EXPECT_EQ(table.GetOrAdd(u"early"), early);
    // One more starts a new store: the old texts are forgotten ...
    SharedString next = table.GetOrAdd(u"one more");
    EXPECT_EQ(table.Count(), 1u);
    SharedString again = table.GetOrAdd(u"early");
    EXPECT_NE(again, early);
    EXPECT_EQ(*again, u"early");
    // ... but the strings handed out from the old store stay valid.
    kept = {early, next, again};
  }
  // And they outlive the table itself.
  EXPECT_EQ(*kept[0], u"early");
  EXPECT_EQ(*kept[1], u"one more");
  EXPECT_EQ(*kept[2], u"early");
}

TEST(ThreadStringTable, EachThreadHasItsOwnAndStringsMayMoveBetweenThreads) {
  // Every thread interns the same texts in its own table; the strings are
  // handed to the main thread, which drops them after the threads (and their
  // tables) are gone.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 2000; ++i) texts.push_back(Ascii("shared_name_" + std::to_string(i % 700)));
  constexpr int kThreads = 8;
  std::vector<std::vector<SharedString>> results(kThreads);
  std::vector<const ThreadStringTable*> tables(kThreads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ThreadStringTable& table = ThreadStringTable::OfThisThread();
      tables[static_cast<size_t>(t)] = &table;
      for (int round = 0; round < 20; ++round) {
        for (size_t i = 0; i < texts.size(); ++i) {
          const auto& text = texts[(i * 11 + static_cast<size_t>(t + round)) % texts.size()];
          SharedString s = table.GetOrAdd(text);
          if (!s || *s != text) ++wrong;
          if (round == 19 && i % 5 == 0) results[static_cast<size_t>(t)].push_back(std::move(s));
        }
      }
      if (table.Count() != 700) ++wrong;
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(std::set<const ThreadStringTable*>(tables.begin(), tables.end()).size(), static_cast<size_t>(kThreads));
  for (const auto& list : results) {
    ASSERT_FALSE(list.empty());
    for (const auto& s : list) EXPECT_EQ(s->rfind(u"shared_name_", 0), 0u);
  }
}

TEST(StringInterns, FixedSet) {
  struct Case { std::u16string text; bool interned; } cases[] = {
      {u"", true},      {u"8", true},     {u"9", false},       {u"x", true},        {u"j", false},
      {u"\n", true},    {u"|", true},     {u"\u00E9", false},  {u"\r\n", true},     {u"->", true},
      {u"int", true},   {u"Int", false},  {u"true", true},     {u"True", false},    {u"UTF-8", true},
      {u"string", true}, {u"private", false}, {u"stdClass", true}, {u"function", true}, {u"functions", false},
  };
  for (const auto& c : cases) {
    SharedString s = StringInterns::TryIntern(c.text);
    EXPECT_EQ(static_cast<bool>(s), c.interned) << std::string(c.text.begin(), c.text.end());
    if (s) {
      EXPECT_EQ(*s, c.text);
      EXPECT_EQ(StringInterns::TryIntern(c.text), s);  // always the one constant
    }
  }
  SharedString fresh = StringInterns::WithIntern(u"notInterned");
  EXPECT_EQ(*fresh, u"notInterned");
  EXPECT_EQ(StringInterns::WithIntern(u"null"), StringInterns::TryIntern(u"null"));
}
