// Setting value converters, list updates and duplicates, the awaitable
// counter, and the localized texts of the built-ins.
#include <gtest/gtest.h>

#include <thread>

#include "model/library/PhpManual.h"
#include "model/project/AwaitableCounter.h"
#include "model/project/NodeSpanFactory.h"
#include "model/project/ValueConverters.h"
#include "platform/Exceptions.h"
#include "text/CollectionUtils.h"

namespace Quillon::Testing {
namespace {

using PHP::Nodes::ConvertersFactory;
using Text = std::optional<std::u16string>;

TEST(ValueConvertersTest, BooleansAcceptTheirWordsOnlyAsWritten) {
  ConvertersFactory::BoolConverter convert;
  // The words are not matched alike: true passes in capitals and with blanks around it, while yes
  // must be written exactly so. A text that is not accepted, or no text at all, gives false
  // without an error.
  for (const Text& yes : {Text(u"TRUE"), Text(u" true "), Text(u"yes"), Text(u"on"), Text(u"enable"), Text(u"1")})
    EXPECT_TRUE(convert.FromString(yes)) << std::string(yes->begin(), yes->end());
  for (const Text& no : {Text(u"Yes"), Text(u" yes"), Text(u"0"), Text(u"no"), Text()})
    EXPECT_FALSE(convert.FromString(no));
  // The nullable converter tells false from unreadable input. It is also stricter than the plain
  // one: yes is true there and no value here.
  ConvertersFactory::NullableBoolConverter nullable;
  EXPECT_EQ(nullable.FromString(u"False"), std::optional<bool>(false));
  EXPECT_EQ(nullable.FromString(u"yes"), std::nullopt);
  EXPECT_EQ(nullable.FromString(u""), std::nullopt);
}

TEST(ValueConvertersTest, NumbersTextsAndTheUnsupported) {
  ConvertersFactory::IntConverter integer;
  // Blanks around a number are dropped, but one stray character spoils the whole text: "4x" gives
  // 0, not 4. To tell that from a real 0, ask the nullable converter, which answers no value.
  EXPECT_EQ(integer.FromString(u" 42 "), 42);
  EXPECT_EQ(integer.FromString(u"-3"), -3);
  EXPECT_EQ(integer.FromString(u"4x"), 0);
  EXPECT_EQ(ConvertersFactory::NullableIntConverter().FromString(u"4x"), std::nullopt);

  ConvertersFactory::StringArrayConverter lines;
  // Lines are split at \n alone and empty ones are dropped. A \r before the break therefore stays
  // at the end of its line.
  EXPECT_EQ(lines.FromString(u"a\n\nb"), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(lines.FromString(u"a\r\nb"), (std::vector<std::u16string>{u"a\r", u"b"}));
  EXPECT_EQ(ConvertersFactory::StringConverter().FromString(u"  x "), u"x");

  // Parts that are not given become -1, so 8.1 is 8, 1, -1, -1. A major number without a minor one
  // is refused.
  EXPECT_EQ(ConvertersFactory::VersionConverter().FromString(u" 8.1 "), (PHP::Nodes::SettingVersion{8, 1, -1, -1}));
  EXPECT_THROW(ConvertersFactory::VersionConverter().FromString(u"8"), std::exception);
  EXPECT_THROW(ConvertersFactory::UriConverter().FromString(u"not a uri"), Platform::FormatException);

  // An unsupported type fails at the lookup, before there is anything to convert. The converters
  // handed out hide their type behind std::any, so the any_cast must name the exact type held.
  EXPECT_THROW(ConvertersFactory::GetConverter(typeid(double)), Platform::NotSupportedException);
  auto boolean = ConvertersFactory::GetConverter(typeid(bool));
  EXPECT_TRUE(std::any_cast<bool>(boolean->ObjectFromString(u"on")));
  // An optional without value converts to no object.
  EXPECT_FALSE(ConvertersFactory::GetConverter(typeid(std::optional<int32_t>))->ObjectFromString(u"x").has_value());

  // With a table of names the converter answers int64_t although typeid(int) was asked for, and a
  // cast to int would throw. Names match in any letter case, a number stands for its value, and an
  // unknown name gives an empty object.
  auto enumeration = ConvertersFactory::GetConverter(typeid(int), {{u"Tab", 1}, {u"Space", 2}});
  EXPECT_EQ(std::any_cast<int64_t>(enumeration->ObjectFromString(u"space")), 2);
  EXPECT_EQ(std::any_cast<int64_t>(enumeration->ObjectFromString(u"1")), 1);
  EXPECT_FALSE(enumeration->ObjectFromString(u"none").has_value());
}

TEST(CollectionUtilsTest, UpdateListDuplicatesAndRemoveAt) {
  using PHP::Syntax::EnumerableExtension;
  std::vector<char> list{'a', 'b', 'c'};
  const std::vector<char> update{'c', 'd', 'd'};
  // The list ends up with the distinct items of the update: a and b go, c stays and d comes in
  // once. The result says whether anything changed, so the same update is false the second time
  // despite its double d.
  EXPECT_TRUE(EnumerableExtension::UpdateList(&list, &update));
  EXPECT_EQ(list, (std::vector<char>{'c', 'd'}));
  EXPECT_FALSE(EnumerableExtension::UpdateList(&list, &update));
  EXPECT_THROW(EnumerableExtension::UpdateList<char>(nullptr, &update), Platform::ArgumentNullException);

  struct Item {
    char key;
    int id;
  };
  const std::vector<Item> items{{'x', 1}, {'y', 2}, {'x', 3}, {'x', 4}};
  // The first item with a key is not a duplicate. Key x is held by ids 1, 3 and 4, so 3 and 4 come
  // back, in input order.
  auto duplicates = EnumerableExtension::SelectDuplicities(items, [](const Item& i) { return i.key; });
  ASSERT_EQ(duplicates.size(), 2u);
  EXPECT_EQ(duplicates[0].id, 3);
  EXPECT_EQ(duplicates[1].id, 4);
  const std::vector<Item> pair{{'x', 1}, {'x', 2}};
  // The predicate applies before keys are compared. With id 1 left out, id 2 is the first x seen
  // and no duplicate; filtering the finished result instead would still return id 2.
  EXPECT_TRUE(EnumerableExtension::SelectDuplicities(pair, [](const Item& i) { return i.key; },
                                                     [](const Item& i) { return i.id != 1; })
                  .empty());

  const std::vector<int> one{7};
  EXPECT_TRUE(PHP::Syntax::ArrayUtils::RemoveAt(&one, 0).empty());
  EXPECT_THROW(PHP::Syntax::ArrayUtils::RemoveAt(&one, 1), Platform::ArgumentOutOfRangeException);
}

TEST(AwaitableCounterTest, ZeroCompletesTheSharedWaitAndANewRoundGetsANewTask) {
  PHP::Nodes::Helpers::AwaitableCounter counter;
  EXPECT_TRUE(counter.AwaitZero().IsCompletedSuccessfully());
  counter.Increment();
  auto wait = counter.AwaitZero();
  // Waiters of one round share one task, so a single drop to zero releases them together.
  EXPECT_EQ(wait, counter.AwaitZero());
  EXPECT_FALSE(wait.IsCompleted());
  // The count falls on another thread than the one that waits. The join puts the decrement before
  // the checks, so they do not depend on timing.
  std::thread([&] { counter.Decrement(); }).join();
  ASSERT_TRUE(wait.IsCompletedSuccessfully());
  EXPECT_TRUE(wait.Get());

  counter.Increment();
  // A completed task cannot become pending again. Handing out the first one here would let new
  // waiters through while the count is 1.
  auto next = counter.AwaitZero();
  EXPECT_FALSE(next == wait);
  EXPECT_FALSE(next.IsCompleted());
  // The count is still 1 at this point. Disposing cancels the open wait, so its waiters are not
  // left hanging.
  counter.Dispose();
  EXPECT_TRUE(next.IsCanceled());
}

TEST(PhpManualTextsTest, CulturesFallBackToParentsThenEnglishAndEmptyTextsAnswer) {
  using PHP::Nodes::Resources::PhpManual;
  static constexpr Platform::StringTableEntry Portuguese[] = {{"function_include", u"Inclui e avalia o arquivo."},
                                                              {"magic_constant_dir", u""}};
  static constexpr Platform::StringTableEntry Romanian[] = {{"oop5_variable_this", u"O referință la obiect."}};
  // Translations are registered statically and outlast the test unless they are reset. The tables
  // are static too, so they stay valid whether or not the registry copies them.
  PhpManual::RegisterTranslation("pt", Portuguese);
  PhpManual::RegisterTranslation("ro", Romanian);
  const auto& brazil = Platform::CultureInfo::Get("pt-BR");
  EXPECT_EQ(PhpManual::GetString("function_include", brazil), u"Inclui e avalia o arquivo.");
  // An empty translation is an answer and ends the search, whereas the Romanian table below lacks
  // the key and falls through to English.
  EXPECT_EQ(PhpManual::GetString("magic_constant_dir", brazil), u"");
  EXPECT_EQ(PhpManual::GetString("function_include", Platform::CultureInfo::Get("ro")),
            u"Includes and evaluates the specified file.");
  EXPECT_EQ(PhpManual::GetString("php_keyword_unlisted", brazil), std::nullopt);
  PhpManual::ResetTranslations();
  EXPECT_EQ(PhpManual::GetString("function_include", brazil), u"Includes and evaluates the specified file.");
  EXPECT_EQ(PhpManual::KeywordSelf(u"Foo"), u"Current class (Foo).");
  EXPECT_EQ(PhpManual::KeywordParent(u"Bar"), u"Parent class (Bar).");
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

TEST(NodeSpansTest, SimpleFileReferencesWithAndWithoutAPosition) {
  using PHP::Nodes::NodeSpanFactory;
  using PHP::Nodes::LinePosition;
  NodeSpanFactory::SimpleFileRef fileOnly(u"/p/routes.php");
  EXPECT_EQ(fileOnly.FileName(), u"/p/routes.php");
  // Without a position the range starts at -1, -1.
  EXPECT_EQ(fileOnly.RangeInFile().Start, LinePosition(-1, -1));
  EXPECT_FALSE(fileOnly.IsPseudoCode());
  NodeSpanFactory::SimpleFileRef placed(u"/p/.env", LinePosition(3, 4));
  EXPECT_EQ(placed.PositionInFile(), LinePosition(3, 4));
  // A position alone makes an empty range: start and end are both 3, 4.
  EXPECT_EQ(placed.RangeInFile().Start, LinePosition(3, 4));
  EXPECT_EQ(placed.RangeInFile().End, LinePosition(3, 4));
}

}  // namespace
}  // namespace Quillon::Testing

namespace Quillon::Testing {
namespace {

TEST(PhpManualTextsTest, FixedTextsOfStubsAndMessages) {
  using PHP::Nodes::Resources::Texts;
  static constexpr Platform::StringTableEntry German[] = {
      {"Autogenerated_UnknownFuncBody", u"/* Funktionskörper ist verborgen */"}};
  Texts::RegisterTranslation("de", German);
  EXPECT_EQ(Texts::GetString("Autogenerated_UnknownFuncBody", Platform::CultureInfo::Get("de-AT")),
            u"/* Funktionskörper ist verborgen */");
  // The German table lacks this key, so the built-in text answers.
  EXPECT_EQ(Texts::GetString("WordPressHook", Platform::CultureInfo::Get("de")), u"WordPress Hook");
  Texts::ResetTranslations();
  EXPECT_EQ(Texts::GetString("Autogenerated_UnknownFuncBody", Platform::CultureInfo::Get("de")),
            u"/* function body is hidden */");
  auto message = Texts::GetString("PHPDocNotFullyQualifiedTypeName", Platform::CultureInfo::Invariant());
  ASSERT_TRUE(message.has_value());
  // The text comes back unformatted, with {0} still to be filled in and a literal backslash before
  // it.
  EXPECT_NE(message->find(u"Did you mean '\\{0}'?"), std::u16string::npos);
  EXPECT_EQ(Texts::GetString("NoSuchKey"), std::nullopt);
}

}  // namespace
}  // namespace Quillon::Testing
