// The arena behind every syntax tree: objects, arrays and texts cut from
// shared blocks must never overlap, whatever the sizes and the size hint, and
// the end of the arena must run exactly the destructors that have work to do.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "syntax/Expressions.h"
#include "syntax/SyntaxArena.h"

namespace {

using namespace Quillon::PHP::Syntax;

int g_destroyed = 0;

// Objects of a few sizes that remember a stamp, to find overlaps.
template <size_t Bytes>
struct Stamped : ArenaObject {
  explicit Stamped(uint32_t stamp) {
    for (auto& w : words) w = stamp;
  }
  ~Stamped() override { ++g_destroyed; }
  uint32_t words[Bytes / 4];
};

// A class that claims to own nothing unless its stand-in bag is set.
struct BagOnly : ArenaObject {
  using ArenaBagOnly = BagOnly;
  static bool ArenaBagEmpty(const ArenaObject* o) { return !static_cast<const BagOnly*>(o)->owned; }
  explicit BagOnly(std::shared_ptr<int> p) : owned(std::move(p)) {}
  ~BagOnly() override { ++g_destroyed; }
  std::shared_ptr<int> owned;
};
// Derived classes do not inherit the claim.
struct DerivedFromBagOnly : BagOnly {
  using BagOnly::BagOnly;
};
static_assert(ArenaBagOnlyClass<BagOnly>);
static_assert(!ArenaBagOnlyClass<DerivedFromBagOnly>);

TEST(SyntaxArenaTest, NothingOverlapsWhateverTheSizesAndTheHint) {
  for (size_t hint : {size_t(0), size_t(100), size_t(64 * 1024), size_t(64) << 20}) {
    SyntaxArena arena;
    arena.ExpectBytes(hint);
    std::mt19937 random(static_cast<uint32_t>(hint) + 5);
    std::uniform_int_distribution<int> kind(0, 5);
    struct Made {
      const uint32_t* words;
      size_t count;
      uint32_t stamp;
    };
    std::vector<Made> objects;
    auto stamped = [&](auto* o, uint32_t stamp) {
      objects.push_back({o->words, std::size(o->words), stamp});
    };
    std::vector<std::pair<TextRef, char16_t>> texts;
    std::vector<std::pair<ArrayRef<uint32_t>, uint32_t>> arrays;
    for (uint32_t i = 1; i <= 30000; ++i) {
      switch (kind(random)) {
        case 0: stamped(arena.New<Stamped<8>>(i), i); break;
        case 1: stamped(arena.New<Stamped<40>>(i), i); break;
        case 2: stamped(arena.New<Stamped<500>>(i), i); break;
        case 3: {
          // Now and then a text larger than any block.
          size_t n = i % 5000 == 0 ? (size_t(1) << 20) : i % 700;
          char16_t c = static_cast<char16_t>(u'a' + i % 26);
          texts.emplace_back(arena.NewText(std::u16string(n, c)), c);
          break;
        }
        default: {
          std::vector<uint32_t> items(i % 1500 + 1, i);
          arrays.emplace_back(arena.NewArray<uint32_t>(items), i);
          break;
        }
      }
    }
    for (const Made& m : objects) {
      for (size_t w = 0; w < m.count; ++w) ASSERT_EQ(m.words[w], m.stamp) << "hint " << hint;
    }
    for (auto& [t, c] : texts) {
      for (char16_t x : t.View()) ASSERT_EQ(x, c) << "hint " << hint;
    }
    for (auto& [a, v] : arrays) {
      for (uint32_t x : a) ASSERT_EQ(x, v) << "hint " << hint;
    }
    size_t listed = 0;
    arena.ForEachObject([&](ArenaObject*) { ++listed; });
    EXPECT_EQ(listed, objects.size());
    EXPECT_EQ(arena.ObjectCount(), objects.size());
    EXPECT_LE(arena.BytesUsed(), arena.BytesReserved());
  }
}

TEST(SyntaxArenaTest, TheEndRunsTheDestructorsThatHaveWork) {
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  g_destroyed = 0;
  {
    SyntaxArena arena;
    for (int i = 0; i < 1000; ++i) arena.New<Stamped<16>>(static_cast<uint32_t>(i));
    for (int i = 0; i < 1000; ++i) arena.New<BagOnly>(i % 100 == 0 ? held : nullptr);
    for (int i = 0; i < 10; ++i) arena.New<DerivedFromBagOnly>(nullptr);
    EXPECT_EQ(arena.ObjectCount(), 2010u);
    held.reset();
    EXPECT_FALSE(watch.expired());
  }
  // The plain objects, the ten claimed ones with something to release, and
  // the derived ones, whose claim is not their own.
  EXPECT_EQ(g_destroyed, 1000 + 10 + 10);
  EXPECT_TRUE(watch.expired());
}

// A constructor that throws hands its slot back: the object is neither
// counted, listed nor destroyed, and the slot goes to the next object, at
// every place of a chunk (the first of a new chunk included).
struct Refusing : ArenaObject {
  explicit Refusing(bool refuse, uint32_t stamp) {
    if (refuse) throw std::runtime_error("refused");
    for (auto& w : words) w = stamp;
  }
  ~Refusing() override { ++g_destroyed; }
  uint32_t words[6];
};

TEST(SyntaxArenaTest, AConstructorThatThrowsGivesItsSlotBack) {
  g_destroyed = 0;
  {
    SyntaxArena arena;
    std::vector<Refusing*> made;
    for (uint32_t i = 1; i <= 400; ++i) {
      const size_t count = arena.ObjectCount(), used = arena.BytesUsed();
      EXPECT_THROW(arena.New<Refusing>(true, 0u), std::runtime_error);
      ASSERT_EQ(arena.ObjectCount(), count);
      ASSERT_EQ(arena.BytesUsed(), used);
      made.push_back(arena.New<Refusing>(false, i));
      ASSERT_EQ(arena.ObjectCount(), count + 1);
    }
    // No hole is left where a refused object was.
    size_t listed = 0;
    arena.ForEachObject([&](ArenaObject* o) {
      ASSERT_LT(listed, made.size());
      EXPECT_EQ(o, made[listed]);
      ++listed;
    });
    EXPECT_EQ(listed, made.size());
    for (uint32_t i = 0; i < made.size(); ++i) EXPECT_EQ(made[i]->words[0], i + 1);
  }
  EXPECT_EQ(g_destroyed, 400);
}

// A reset arena goes on in the memory it has: only the new objects are
// listed and counted, the old ones were destroyed once, nothing made after
// the reset overlaps, and objects alone of the same shape take nothing new.
TEST(SyntaxArenaTest, AResetArenaReusesItsMemory) {
  SyntaxArena arena;
  auto fill = [&](uint32_t n, uint32_t stamp, std::vector<const uint32_t*>& words,
                  std::vector<ArrayRef<uint32_t>>& arrays) {
    for (uint32_t i = 0; i < n; ++i) {
      words.push_back(arena.New<Stamped<24>>(stamp + i)->words);
      words.push_back(arena.New<Stamped<200>>(stamp + i)->words);
      arena.New<BagOnly>(nullptr);
      std::vector<uint32_t> items(i % 300 + 1, stamp + i);
      arrays.push_back(arena.NewArray<uint32_t>(items));
    }
  };
  auto check = [&](uint32_t n, uint32_t stamp, const std::vector<const uint32_t*>& words,
                   const std::vector<ArrayRef<uint32_t>>& arrays) {
    for (size_t k = 0; k < words.size(); ++k) ASSERT_EQ(words[k][0], stamp + k / 2) << k;
    for (uint32_t i = 0; i < n; ++i) {
      ASSERT_EQ(arrays[i].size(), i % 300 + 1);
      for (uint32_t x : arrays[i]) ASSERT_EQ(x, stamp + i);
    }
    size_t listed = 0;
    arena.ForEachObject([&](ArenaObject*) { ++listed; });
    EXPECT_EQ(listed, 3u * n);
    EXPECT_EQ(arena.ObjectCount(), 3u * n);
    EXPECT_LE(arena.BytesUsed(), arena.BytesReserved());
  };
  for (uint32_t round = 0; round < 2; ++round) {
    std::vector<const uint32_t*> words;
    std::vector<ArrayRef<uint32_t>> arrays;
    fill(200, 1000, words, arrays);
    check(200, 1000, words, arrays);
    const size_t reserved = arena.BytesReserved(), used = arena.BytesUsed();
    g_destroyed = 0;
    arena.Reset();
    EXPECT_EQ(g_destroyed, 400);  // the plain objects; the bag-only ones own nothing
    EXPECT_EQ(arena.ObjectCount(), 0u);
    EXPECT_EQ(arena.BytesUsed(), 0u);
    words.clear();
    arrays.clear();
    fill(200, 5000, words, arrays);
    check(200, 5000, words, arrays);
    EXPECT_EQ(arena.BytesUsed(), used);
    arena.Reset();
    for (uint32_t i = 0; i < 200; ++i) {
      arena.New<Stamped<24>>(i);
      arena.New<Stamped<200>>(i);
      arena.New<BagOnly>(nullptr);
    }
    EXPECT_EQ(arena.BytesReserved(), reserved);
    arena.Reset();
    // A larger fill goes on past the kept chunks; a smaller one after it
    // lists only its own objects.
    words.clear();
    arrays.clear();
    fill(700, 9000, words, arrays);
    check(700, 9000, words, arrays);
    arena.Reset();
    words.clear();
    arrays.clear();
    fill(50, 20000, words, arrays);
    check(50, 20000, words, arrays);
    arena.Reset();
  }
}

// A reset ends the objects made since the reset before, each once: a pool left
// alone in one round is not ended again at the next reset or at the end, and
// a pool taken up again after rounds without objects goes on in its memory.
TEST(SyntaxArenaTest, AResetEndsOnlyWhatWasMadeSinceTheLastOne) {
  auto owner = std::make_shared<int>(7);
  std::weak_ptr<int> watch = owner;
  g_destroyed = 0;
  {
    SyntaxArena arena;
    struct Round {
      int Small, Large, Filled;
    };
    const Round rounds[] = {{10, 10, 1}, {0, 5, 0}, {0, 0, 0}, {3, 0, 0}, {0, 0, 2}, {200, 1, 0}};
    for (const Round& r : rounds) {
      std::vector<const uint32_t*> words;
      for (int i = 0; i < r.Small; ++i) words.push_back(arena.New<Stamped<24>>(100 + i)->words);
      for (int i = 0; i < r.Large; ++i) words.push_back(arena.New<Stamped<200>>(100 + i)->words);
      for (int i = 0; i < r.Filled; ++i) arena.New<BagOnly>(owner);
      arena.New<BagOnly>(nullptr);
      EXPECT_EQ(arena.ObjectCount(), static_cast<size_t>(r.Small + r.Large + r.Filled + 1));
      size_t listed = 0;
      arena.ForEachObject([&](ArenaObject*) { ++listed; });
      EXPECT_EQ(listed, arena.ObjectCount());
      for (int i = 0; i < r.Small; ++i) ASSERT_EQ(words[static_cast<size_t>(i)][0], 100u + static_cast<uint32_t>(i));
      g_destroyed = 0;
      arena.Reset();
      EXPECT_EQ(g_destroyed, r.Small + r.Large + r.Filled);
      EXPECT_EQ(arena.ObjectCount(), 0u);
      EXPECT_EQ(arena.BytesUsed(), 0u);
    }
    owner.reset();
    EXPECT_TRUE(watch.expired());
    // The end after a reset has nothing left to end.
    g_destroyed = 0;
  }
  EXPECT_EQ(g_destroyed, 0);
  // Objects made after the last reset are ended with the arena.
  {
    SyntaxArena arena;
    arena.New<Stamped<24>>(1);
    arena.Reset();
    arena.New<Stamped<200>>(2);
    arena.New<Stamped<24>>(3);
    g_destroyed = 0;
  }
  EXPECT_EQ(g_destroyed, 2);
}

TEST(SyntaxArenaTest, ANodeWithAFilledBagReleasesItsValues) {
  auto value = std::make_shared<std::u16string>(u"kept");
  std::weak_ptr<std::u16string> watch = value;
  {
    SyntaxArena arena;
    Ast::Literal* plain = Ast::StringLiteral::Create(arena, Quillon::PHP::Text::Span(0, 3), u"a");
    Ast::Literal* filled = Ast::StringLiteral::Create(arena, Quillon::PHP::Text::Span(4, 3), u"b");
    filled->PropertiesNoLock().SetProperty(Ast::Literal::SharedSourceText{std::move(value)});
    EXPECT_TRUE(plain->PropertiesNoLock().IsEmpty());
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
