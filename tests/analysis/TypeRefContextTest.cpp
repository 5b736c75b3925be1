// The type table: slots, category masks, copying between tables, arrays and class types.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "analysis/types/NameUtils.h"
#include "analysis/types/TypeContextExtensions.h"
#include "analysis/types/TypeRefContext.h"
#include "analysis/types/TypeRefContextExtensions.h"
#include "platform/Utf.h"
#include "syntax/TypeRefs.h"

namespace {

using namespace Quillon::PHP::ControlFlow::TypeRef;
using Quillon::PHP::Syntax::Name;
using Quillon::PHP::Syntax::QualifiedName;
namespace Ast = Quillon::PHP::Syntax::Ast;

QualifiedName Q(std::u16string_view text) { return QualifiedName::Parse(text, false); }

TypeRefMask Class(TypeRefContext& c, std::u16string_view name, std::vector<TypeRefMask> arguments = {}) {
  return c.AddToContextMask(c.CreateClassTypeRef(Q(name), arguments));
}

std::string Text(const TypeRefContext& c, TypeRefMask mask, bool detailed = true, int32_t depth = 3) {
  return Quillon::Platform::Utf16ToUtf8(c.ToString(mask, false, false, detailed, 0, nullptr, 0, depth));
}

// Fills the table with classes C0, C1 ... until it holds `count` entries.
void Fill(TypeRefContext& c, int count) {
  for (int i = c.Count(); i < count; ++i) Class(c, Quillon::Platform::Utf8ToUtf16("C" + std::to_string(i)));
}

TEST(TypeRefContextTest, AFreshContextKnowsNoTypeAndMixedIsMixed) {
  TypeRefContext c;
  EXPECT_EQ(c.IsNullMask(), 0u);
  EXPECT_TRUE(c.IsMixed(TypeRefMask::AnyType()));
  EXPECT_FALSE(c.IsMixed(0));
  EXPECT_TRUE(c.GetTypes(TypeRefMask::AnyType()).Empty());
  EXPECT_TRUE(c.GetTypes(0).Empty());
  EXPECT_FALSE(c.IsNumber(TypeRefMask::AnyType()));
  c.GetDoubleTypeMask();
  // Mixed holds every number once the table knows one, yet it is no integer and no null.
  EXPECT_TRUE(c.IsNumber(TypeRefMask::AnyType()));
  EXPECT_FALSE(c.IsInteger(TypeRefMask::AnyType()));
  EXPECT_FALSE(c.IsNull(TypeRefMask::AnyType()));
}

TEST(TypeRefContextTest, FirstUseMasksAppendOnceAndAFullTableGivesMixed) {
  TypeRefContext c;
  const TypeRefMask first = c.GetIntTypeMask();
  EXPECT_EQ(c.GetIntTypeMask(), first);
  EXPECT_EQ(c.Count(), 1);
  EXPECT_EQ(Text(c, first), "int");

  TypeRefContext full;
  Fill(full, 62);
  EXPECT_EQ(full.Count(), 62);
  EXPECT_EQ(full.GetIntTypeMask(), TypeRefMask::AnyType());
  EXPECT_EQ(full.GetNullTypeMask(), TypeRefMask::AnyType());
  // A 63rd class gets no slot, while a reference equal to an entry still finds it.
  EXPECT_EQ(full.AddToContext(full.CreateClassTypeRef(Q(u"Other"), {})), -1);
  EXPECT_EQ(full.AddToContext(full.CreateClassTypeRef(Q(u"c61"), {})), 61);
  EXPECT_EQ(full.AddToContextMask(full.CreateClassTypeRef(Q(u"C61"), {})), TypeRefMask(uint64_t(1) << 61));
  EXPECT_EQ(full.Count(), 62);
  // No index outside 0-61 ever becomes a shifted bit.
  EXPECT_EQ(TypeRefContext::MaskOfIndex(62), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContext::MaskOfIndex(63), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContext::MaskOfIndex(-1), TypeRefMask::AnyType());
}

TEST(TypeRefContextTest, CopyingKeepsTheFlagsAndStopsBelowDepthSix) {
  TypeRefContext source, target;
  target.GetStringTypeMask();
  const TypeRefMask hinted = (source.GetIntTypeMask() | Class(source, u"Foo")).WithIsHint(true);
  const TypeRefMask copied = target.AddToContext(source, hinted, 0);
  EXPECT_TRUE(copied.IsHint());
  EXPECT_FALSE(copied.IncludesSubclasses());
  EXPECT_EQ(Text(target, copied), "Foo|int");
  EXPECT_EQ(target.AddToContext(source, hinted, 6), TypeRefMask::AnyType());
  EXPECT_EQ(source.AddToContext(source, hinted, 9), hinted);
  // Nested masks travel too: the element of an array of Foo is Foo in the target.
  const TypeRefMask arrays = source.GetArrayTypeMask(Class(source, u"Foo"));
  EXPECT_EQ(Text(target, target.AddToContext(source, arrays, 0)), "Foo[]");

  TypeRefContext full;
  Fill(full, 62);
  EXPECT_EQ(full.AddToContext(source, source.GetArrayTypeMask(source.GetIntTypeMask()), 0), TypeRefMask::AnyType());
}

TEST(TypeRefContextTest, ArraysOfUnionsReuseTheElementArraysThatExist) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask(), stringType = c.GetStringTypeMask();
  const TypeRefMask arrayOfInt = c.GetArrayTypeMask(intType);
  const int before = c.Count();
  const TypeRefMask both = c.GetArrayTypeMask(intType | stringType);
  EXPECT_EQ(c.Count(), before + 1);
  EXPECT_EQ((both & arrayOfInt), arrayOfInt);
  EXPECT_FALSE(both.IncludesSubclasses());
  EXPECT_EQ(Text(c, both), "array<int|string>");

  // PHPDoc arguments: two give the value type, three their union.
  EXPECT_EQ(c.GetArrayTypeMask(std::vector<TypeRefMask>{intType, stringType}), c.GetArrayTypeMask(stringType));
  EXPECT_EQ(Text(c, c.GetArrayTypeMask(std::vector<TypeRefMask>{intType, stringType, c.GetNullTypeMask()})),
            "array<int|string|null>");

  // A shape without keys is a plain array of the merged element; a keyed void item is mixed.
  EXPECT_EQ(Text(c, c.GetArrayTypeMask(std::vector<TypeRefArrayItem>{{u"", intType}})), "int[]");
  const TypeRefMask shape = c.GetArrayTypeMask(std::vector<TypeRefArrayItem>{{u"id", 0}});
  EXPECT_EQ(Text(c, shape), "array{id: mixed}");

  // Arrays without elements have a void element with the hint bit; mode 2 leaves mixed out.
  TypeRefContext d;
  const TypeRefMask empty = d.GetArrayTypeMask(TypeRefMask(0));
  EXPECT_EQ(d.GetElementType(empty, 0, nullptr), TypeRefMask(TypeRefMask::IsHintFlag));
  const TypeRefMask mixedAndInt = d.GetArrayTypeMask() | d.GetArrayTypeMask(d.GetIntTypeMask());
  EXPECT_EQ(d.GetElementType(mixedAndInt, 0, nullptr), TypeRefMask::AnyType());
  EXPECT_EQ(d.GetElementType(mixedAndInt, 2, nullptr), d.GetIntTypeMask());
}

// A shape with the same element type hashes like the plain array and comes
// first in the table: the plain array still gets a slot of its own, found
// again by every way of asking, in the inline slots and beyond them.
TEST(TypeRefContextTest, APlainArrayIsFoundAgainAndNeverTakesTheSlotOfAShape) {
  for (int filled : {0, 20}) {
    TypeRefContext c;
    Fill(c, filled);
    const TypeRefMask intType = c.GetIntTypeMask();
    const TypeRefMask shape = c.GetArrayTypeMask(std::vector<TypeRefArrayItem>{{u"id", intType}});
    const TypeRefMask plain = c.GetArrayTypeMask(intType);
    EXPECT_NE(plain, shape) << filled;
    EXPECT_EQ(Text(c, plain), "int[]") << filled;
    const int32_t count = c.Count();
    EXPECT_EQ(c.GetArrayTypeMask(std::vector<TypeRefArrayItem>{{u"", intType}}), plain) << filled;
    EXPECT_EQ(c.AddToContextMask(std::make_shared<const ArrayTypeRef>(intType)), plain) << filled;
    EXPECT_EQ(c.GetArrayTypeMask(intType), plain) << filled;
    EXPECT_EQ(c.Count(), count) << filled;
  }
}

// A shape is looked for by its items sorted by key (stably: items of one key
// keep their order) before it is made: the same items in any order find the
// entry, items differing in a key, a mask or the element type do not, and a
// full table still finds the shapes it holds.
TEST(TypeRefContextTest, AShapeIsFoundAgainByItsSortedItemsAndOnlyThen) {
  using Items = std::vector<TypeRefArrayItem>;
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask(), stringType = c.GetStringTypeMask();
  const TypeRefMask shape = c.GetArrayTypeMask(Items{{u"b", intType}, {u"a", stringType}});
  EXPECT_EQ(Text(c, shape), "array{a: string, b: int}");
  const TypeRefMask unknown = c.GetArrayTypeMask(Items{{u"id", 0}});
  const TypeRefMask repeated = c.GetArrayTypeMask(Items{{u"k", intType}, {u"k", stringType}});
  const TypeRefMask swapped = c.GetArrayTypeMask(Items{{u"k", stringType}, {u"k", intType}});
  EXPECT_NE(repeated, swapped);
  Items many, reversed;
  for (int i = 0; i < 20; ++i) many.push_back({Quillon::Platform::Utf8ToUtf16("k" + std::to_string(i)), i % 2 ? intType : stringType});
  reversed.assign(many.rbegin(), many.rend());
  const TypeRefMask large = c.GetArrayTypeMask(many);

  const int32_t count = c.Count();
  const struct {
    Items items;
    TypeRefMask expected;
  } same[] = {
      {{{u"a", stringType}, {u"b", intType}}, shape},
      {{{u"b", intType}, {u"a", stringType}}, shape},
      {{{u"id", TypeRefMask::AnyType()}}, unknown},
      {{{u"k", intType}, {u"k", stringType}}, repeated},
      {{{u"k", stringType}, {u"k", intType}}, swapped},
      {reversed, large},
  };
  for (const auto& test : same) EXPECT_EQ(c.GetArrayTypeMask(test.items), test.expected) << Text(c, test.expected);
  EXPECT_EQ(c.Count(), count);

  const Items different[] = {
      {{u"a", stringType}, {u"b", stringType}},
      {{u"a", stringType}, {u"c", intType}},
      {{u"a", stringType}, {u"bb", intType}},
      {{u"a", stringType}},
      {{u"a", stringType}, {u"b", intType}, {u"", c.GetNullTypeMask()}},
  };
  for (const auto& items : different) {
    const TypeRefMask made = c.GetArrayTypeMask(items);
    EXPECT_NE(made, shape) << Text(c, made);
    EXPECT_EQ(c.GetArrayTypeMask(items), made) << Text(c, made);
  }

  Fill(c, TypeRefContext::MaxTypes);
  EXPECT_EQ(c.GetArrayTypeMask(Items{{u"b", intType}, {u"a", stringType}}), shape);
  EXPECT_EQ(c.GetArrayTypeMask(Items{{u"new", intType}}), TypeRefMask::AnyType());
}

// Reading a key takes the first item of that key (items of one key keep the
// order they were given in), whatever the size of the shape; an array
// without items gives its element type for every key.
TEST(TypeRefContextTest, AKeyReadsTheFirstItemOfItsKey) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask(), stringType = c.GetStringTypeMask(), nullType = c.GetNullTypeMask();
  // With 4, 11 and 12 fillers the shape has 9, 16 and 17 keyed items.
  for (int fillers : {0, 4, 11, 12}) {
    std::vector<TypeRefArrayItem> items{
        {u"b", intType}, {u"k", intType}, {u"a", stringType}, {u"k", stringType}, {u"kk", nullType}};
    for (int i = 0; i < fillers; ++i)
      items.push_back({Quillon::Platform::Utf8ToUtf16("f" + std::to_string(i)), nullType});
    const TypeRefMask shape = c.GetArrayTypeMask(items);
    const struct {
      std::u16string key;
      TypeRefMask expected;
    } reads[] = {{u"a", stringType},
                 {u"b", intType},
                 {u"k", intType},
                 {u"kk", nullType},
                 {u"kkk", TypeRefMask(TypeRefMask::IsHintFlag)},
                 {u"zz", TypeRefMask(TypeRefMask::IsHintFlag)},
                 {u"", TypeRefMask(TypeRefMask::IsHintFlag)}};
    for (const auto& read : reads) EXPECT_EQ(c.GetElementType(shape, 0, &read.key), read.expected) << fillers;
    if (fillers) {
      const std::u16string last = Quillon::Platform::Utf8ToUtf16("f" + std::to_string(fillers - 1));
      EXPECT_EQ(c.GetElementType(shape, 0, &last), nullType);
    }
    const std::u16string a = u"a";
    EXPECT_EQ(c.GetElementType(shape | c.GetArrayTypeMask(intType), 0, &a), stringType | intType) << fillers;
  }
}

TEST(TypeRefContextTest, PlainClassesFindGenericEntriesButNotTheOtherWayRound) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask();
  const TypeRefMask generic = Class(c, u"Foo", {intType});
  EXPECT_EQ(Class(c, u"Foo"), generic);
  TypeRefContext d;
  const TypeRefMask plain = Class(d, u"Foo");
  EXPECT_NE(Class(d, u"Foo", {d.GetIntTypeMask()}), plain);
  EXPECT_EQ(d.Count(), 3);
}

// Entries are looked for by hash, several slots at a time: every slot of a
// table of any size is found as itself, and of two entries a reference
// equals the first one wins, wherever the two lie.
TEST(TypeRefContextTest, LookUpsFindEverySlotAndTheFirstOfEqualEntries) {
  for (int size : {1, 3, 4, 5, 15, 16, 17, 20, 21, 61, 62}) {
    TypeRefContext c;
    Fill(c, size);
    for (int i = 0; i < size; ++i) {
      const QualifiedName name = Q(Quillon::Platform::Utf8ToUtf16("C" + std::to_string(i)));
      EXPECT_EQ(c.GetClassTypeMask(name), TypeRefContext::MaskOfIndex(i)) << size << " " << i;
      EXPECT_EQ(c.AddToContext(c.CreateClassTypeRef(name, {})), i) << size << " " << i;
    }
    EXPECT_EQ(c.Count(), size);
  }
  for (int first : {0, 2, 3, 14, 15, 16, 19})
    for (int gap : {0, 1, 2, 5}) {
      TypeRefContext c;
      Fill(c, first);
      const TypeRefMask earlier = Class(c, u"Foo", {TypeRefMask(1)});
      Fill(c, first + 1 + gap);
      const TypeRefMask later = Class(c, u"Foo", {TypeRefMask(2)});
      EXPECT_NE(later, earlier) << first << " " << gap;
      EXPECT_EQ(Class(c, u"Foo"), earlier) << first << " " << gap;
      EXPECT_EQ(c.GetClassTypeMask(Q(u"Foo")), earlier) << first << " " << gap;
    }
}

TEST(TypeRefContextTest, IteratorsAndGeneratorsGetTheirFullArguments) {
  TypeRefContext c;
  const TypeRefMask value = Class(c, u"V");
  const auto generator = c.CreateClassTypeRef(Q(u"Generator"), std::vector<TypeRefMask>{value});
  ASSERT_EQ(generator->TypeArguments().size(), 4u);
  EXPECT_EQ(generator->TypeArguments()[0], c.GetIntTypeMask());
  EXPECT_EQ(generator->TypeArguments()[1], value);
  EXPECT_EQ(generator->TypeArguments()[3], TypeRefMask::AnyType());
  const auto iterator = c.CreateClassTypeRef(Q(u"Iterator"), std::vector<TypeRefMask>{value});
  ASSERT_EQ(iterator->TypeArguments().size(), 2u);
  EXPECT_EQ(Text(c, iterator->TypeArguments()[0]), "int|string");
  // A namespaced Collection only when its declaration has two template parameters (or none).
  const std::vector<TypeRefMask> one{value};
  struct Declared final : Quillon::PHP::Nodes::Tables::ITableWithTypeArguments {
    std::vector<std::shared_ptr<const Quillon::PHP::Nodes::TypeRef::TypeAliasRef>> List;
    Quillon::PHP::Nodes::TypeRef::TypeAliasRefs TypeArguments() const override { return List; }
    Quillon::PHP::Syntax::QualifiedName QualifiedName() const override { return {}; }
    void Add(std::u16string_view name, bool isTemplate) {
      const std::u16string text = u"int";
      List.push_back(Quillon::PHP::Nodes::TypeRef::TypeAliasRef::CreateAlias(Name(name), 0, isTemplate ? nullptr : &text, nullptr,
                                                                           nullptr, isTemplate));
    }
  } none, two, oneAndAlias;
  two.Add(u"K", true);
  two.Add(u"V", true);
  oneAndAlias.Add(u"V", true);
  oneAndAlias.Add(u"Id", false);
  EXPECT_EQ(TypeRefContext::CorrectTypeArguments(Q(u"A\\Collection"), c, one, &two).size(), 2u);
  EXPECT_EQ(TypeRefContext::CorrectTypeArguments(Q(u"A\\Collection"), c, one, &none).size(), 2u);
  EXPECT_EQ(TypeRefContext::CorrectTypeArguments(Q(u"A\\Collection"), c, one, &oneAndAlias).size(), 1u);
  EXPECT_EQ(TypeRefContext::CorrectTypeArguments(Q(u"A\\Collection"), c, one, nullptr).size(), 1u);
}

TEST(TypeRefContextTest, DeclaredHintsBecomeMasks) {
  TypeRefContext c;
  const auto& global = TypeContextExtensions::EmptyGlobalTypeContext::Instance();
  Ast::ClassTypeRef foo(Quillon::PHP::Text::Span(0, 3), Q(u"Foo"));
  Ast::NullableTypeRef nullableFoo(Quillon::PHP::Text::Span(0, 4), &foo);
  EXPECT_EQ(Text(c, c.GetTypeMask(&nullableFoo, &global, nullptr)), "Foo|null");
  using P = Ast::PrimitiveTypeRef::PrimitiveType;
  Ast::PrimitiveTypeRef iterable(Quillon::PHP::Text::Span(0, 8), P::Iterable), object(Quillon::PHP::Text::Span(0, 6), P::Object),
      voidType(Quillon::PHP::Text::Span(0, 4), P::Void), mixed(Quillon::PHP::Text::Span(0, 5), P::Mixed);
  EXPECT_EQ(Text(c, c.GetTypeMask(&iterable, &global, nullptr)), "array|Traversable");
  const TypeRefMask objectMask = c.GetTypeMask(&object, &global, nullptr);
  EXPECT_TRUE(objectMask.IncludesSubclasses());
  EXPECT_EQ(Text(c, objectMask), "object");
  EXPECT_EQ(c.GetTypeMask(&voidType, &global, nullptr), 0u);
  EXPECT_EQ(c.GetTypeMask(&mixed, &global, nullptr), TypeRefMask::AnyType());
  EXPECT_EQ(c.GetTypeMask(nullptr, &global, nullptr), TypeRefMask::AnyType());
}

TEST(TypeRefContextTest, MergingWithUnknownKeepsTheKnownPart) {
  TypeRefContext c;
  const TypeRefMask intType = c.GetIntTypeMask();
  const TypeRefMask merged = TypeRefContextExtensions::MergeMixedAware(c, TypeRefMask::AnyType(), intType);
  EXPECT_EQ(Text(c, merged), "int|mixed");
  EXPECT_EQ(merged & c.IsMixedMask(), c.IsMixedMask());
  EXPECT_EQ(TypeRefContextExtensions::MergeMixedAware(c, TypeRefMask::AnyType(), 0), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContextExtensions::MergeMixedAware(c, TypeRefMask::AnyType(), TypeRefMask::AnyType()), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContextExtensions::MergeMixedAware(c, TypeRefMask::AnyType(), c.IsMixedMask()), TypeRefMask::AnyType());
  EXPECT_EQ(TypeRefContextExtensions::MergeMixedAware(c, intType, c.GetStringTypeMask()), intType | c.GetStringTypeMask());
}

TEST(TypeRefContextTest, EnumeratingABitBeyondTheTableIsAnError) {
  TypeRefContext c;
  c.GetIntTypeMask();
  TypeRefContext::TypeRefEnumerator e(&c, uint64_t(1) << 5);
  ASSERT_TRUE(e.MoveNext());
  EXPECT_THROW(e.Current(), Quillon::Platform::ArgumentOutOfRangeException);
}

}  // namespace

namespace {

// One thread appends while others read: a reader that sees a count sees every entry below it.
TEST(TypeRefContextTest, ReadersNeverMeetASlotThatIsNotFilled) {
  for (int round = 0; round < 20; ++round) {
    TypeRefContext c;
    std::atomic<bool> done{false};
    std::atomic<int> checked{0}, started{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
      readers.emplace_back([&] {
        started.fetch_add(1);
        do {
          for (auto e = c.Types().GetEnumerator(); e.MoveNext();) {
            const TypeRefPtr& entry = e.Current();
            ASSERT_NE(entry, nullptr);
            ASSERT_FALSE(entry->QualifiedName().Name().IsEmpty());
          }
          checked.fetch_add(1, std::memory_order_relaxed);
        } while (!done.load(std::memory_order_acquire));
      });
    while (started.load() < 3) std::this_thread::yield();
    Fill(c, 62);
    done.store(true, std::memory_order_release);
    for (auto& t : readers) t.join();
    EXPECT_EQ(c.Count(), 62);
    EXPECT_GT(checked.load(), 0);
  }
}

}  // namespace
