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
