/*
 * Checks the catalogue that turns a written tag name into a tag object and supplies its snippet
 * and address. The tests cover lookup without regard to case, the fallback for unknown names, the
 * agreement between factories and classes, and access from several threads. They all go through
 * the one shared `Instance`, apart from the static list of factories.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include "TagTestSupport.h"
#include "phpdoc/tags/DocTagsCatalog.h"
#include "phpdoc/tags/MethodTag.h"
#include "phpdoc/tags/TypedTags.h"

namespace Quillon::PHP::DocComments {
namespace {

using namespace Testing;

TEST(TagCatalogTest, NamesMapToClassesIgnoringCase) {
  const auto& catalog = DocTagsCatalog::Instance();
  struct {
    std::u16string_view written;
    // A `type_info` can't be copied, so the table holds references; the objects live as long as
    // the program.
    const std::type_info& type;
    std::string name;
  } cases[] = {
      {u"PARAM", typeid(ParamTag), "param"},
      {u"inheritdoc", typeid(InheritDocTag), "inheritDoc"},
      {u"property-read", typeid(PropertyTag), "property-read"},
      {u"Psalm-Method", typeid(MethodTag), "psalm-method"},
      {u"phpstan-this-out", typeid(SelfOutTag), "phpstan-this-out"},
      {u"throws", typeid(ExceptionTag), "throws"},
      {u"template-contravariant", typeid(TemplateTag), "template-contravariant"},
      {u"NotATag", typeid(UnknownTag), "NotATag"},
      // Same length, ends and middle as a registered name: still unknown.
      {u"propeXty-read", typeid(UnknownTag), "propeXty-read"},
      {u"paxam", typeid(UnknownTag), "paxam"},
      {u"param-", typeid(UnknownTag), "param-"},
  };
  for (const auto& c : cases) {
    auto tag = catalog.Create(c.written);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(typeid(*tag), c.type) << U8(c.written);
    // A registered name comes back in its registered spelling, so "PARAM" gives "param". An
    // unknown one keeps the spelling it was written in.
    EXPECT_EQ(U8(tag->NameView()), c.name) << U8(c.written);
  }
  // the parser goes through the catalogue too
  auto p = ParseLines({u"@PARAM int $x"});
  EXPECT_NE(p.First<ParamTag>(), nullptr);
  EXPECT_EQ(U8(p.Tags[0]->NameView()), "param");
}

TEST(TagCatalogTest, SnippetsAndLinks) {
  const auto& catalog = DocTagsCatalog::Instance();
  std::u16string_view s;
  EXPECT_FALSE(catalog.TryGetTagSnippet(u"psalm-param", s));
  ASSERT_TRUE(catalog.TryGetTagSnippet(u"param", s));
  EXPECT_EQ(U8(s), "@param ${1:mixed} $${2:name}");
  EXPECT_FALSE(catalog.TryGetTagSnippet(u"nope", s));
  // `s` still held the "param" snippet before the failed lookup, so this shows that a failure
  // clears the output.
  EXPECT_TRUE(s.empty());
  std::u16string_view uri;
  // This name is registered, as the first test shows, so false can also mean a known tag without
  // an address.
  EXPECT_FALSE(catalog.TryGetTagUri(u"template-contravariant", uri));
  EXPECT_TRUE(catalog.TryGetTagUri(u"mixin", uri));
  EXPECT_FALSE(uri.empty());
  std::u16string_view a, b;
  ASSERT_TRUE(catalog.TryGetTagUri(u"template", a));
  ASSERT_TRUE(catalog.TryGetTagUri(u"phpstan-template", b));
  EXPECT_EQ(a, b);
  EXPECT_FALSE(catalog.TryGetTagUri(u"nope", uri));
}

TEST(TagCatalogTest, EveryClassOnceAndEveryNameOnce) {
  auto factories = DocTagsCatalog::GetFactories();
  std::set<std::type_index> types;
  for (const auto& [type, factory] : factories) {
    EXPECT_TRUE(types.insert(type).second);
    auto tag = factory();
    EXPECT_EQ(std::type_index(typeid(*tag)), type);
  }
  // Both totals must be changed when a tag class or name is added or removed. There are more names
  // than classes because one class can serve several names.
  EXPECT_EQ(factories.size(), 55u);
  auto names = DocTagsCatalog::Instance().TagNames();
  EXPECT_EQ(names.size(), 109u);
  // Every name is found as registered and in upper case, under its own entry.
  for (std::u16string_view name : names) {
    std::u16string upper(name);
    // Only ASCII letters are raised, so the hyphen in "property-read" stays.
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    for (std::u16string_view written : {name, std::u16string_view(upper)}) {
      const DocTagDescriptor* found = DocTagsCatalog::Instance().Find(written);
      ASSERT_NE(found, nullptr) << U8(written);
      EXPECT_EQ(found->TagName, name) << U8(written);
    }
  }
}

TEST(TagCatalogTest, FirstUseFromManyThreadsGivesOneCatalogue) {
  // The vector has its full size before the threads start and each one writes only its own slot,
  // so no lock is needed. `i` is captured by value because the loop goes on changing it.
  std::vector<const DocTagsCatalog*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &DocTagsCatalog::Instance(); });
  for (auto& t : threads) t.join();
  for (auto* c : seen) EXPECT_EQ(c, seen[0]);
}

}  // namespace
}  // namespace Quillon::PHP::DocComments
