// The server's built-in books: selecting them, moving the package cache and
// the phpmanual:// documents of built-in symbols.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/library/LibraryNodesProvider.h"
#include "platform/Utf.h"
#include "server/PhpManualCollection.h"

namespace {

using namespace Quillon;
using namespace Quillon::PHP;
using LanguageServer::PhpManualCollection;
using Nodes::Builtin::LibraryNodesProvider;

// The collection is a process-wide singleton that may already hold these books, so the first call
// passes true and its result is not checked. Of the three calls, the repeat with the same list
// returns false; the two expected events belong to the first call and to the reversed order,
// because order counts as a change.
TEST(PhpManualCollectionTest, TheSameBooksInTheSameOrderAreNotRebuilt) {
  auto& collection = PhpManualCollection::Instance();
  int events = 0;
  auto token = collection.ReferencesChanged().Subscribe(
      [&](const PhpManualCollection&, const Nodes::Project::RefrencesChangedEventArgs&) { ++events; });
  std::vector<std::u16string> books{u"default", u"curl"}, reversed{u"curl", u"default"};
  collection.SetStubs(books, true);
  EXPECT_FALSE(collection.SetStubs(books, false));
  EXPECT_TRUE(collection.SetStubs(reversed, false));
  EXPECT_EQ(events, 2);
  EXPECT_EQ(collection.Roots().size(), 1u);
  // The handler captures the local `events` by reference while the collection outlives the test.
  // Left subscribed, it would write to a dead stack variable on the next SetStubs.
  collection.ReferencesChanged().Unsubscribe(token);
}

TEST(PhpManualCollectionTest, TheCacheLocationIsTrimmedAndMadeAbsolute) {
  auto& collection = PhpManualCollection::Instance();
  // Blank input must bring this value back, so the test relies on the cache root being at its
  // default on entry.
  auto before = LibraryNodesProvider::PackageCacheRoot();
  // Spaces outside and quotes inside are both stripped, and the remaining relative name is
  // resolved against the current directory, just as `expected` is computed.
  collection.SetCacheLocation(u" 'cache-here' ");
  auto expected = std::filesystem::absolute("cache-here").lexically_normal();
  EXPECT_EQ(Platform::Utf16ToUtf8(LibraryNodesProvider::PackageCacheRoot()), expected.string());
  collection.SetCacheLocation(u"   ");
  EXPECT_EQ(LibraryNodesProvider::PackageCacheRoot(), before);
  // Moving the root away first gives the next expectation its meaning: without this step the root
  // would already equal `before`.
  collection.SetCacheLocation(u"/tmp/x");
  // The explicit length 3 keeps the embedded null; built from the literal alone, the string would
  // end after "a". Such a path gives the default root, as blank text does.
  collection.SetCacheLocation(std::u16string(u"a\0b", 3));
  EXPECT_EQ(LibraryNodesProvider::PackageCacheRoot(), before);
}

TEST(PhpManualCollectionTest, BuiltInSymbolsOpenAsStubDocuments) {
  auto& collection = PhpManualCollection::Instance();
  collection.SetStubs({u"default"}, true);
  auto root = std::dynamic_pointer_cast<const Nodes::Library::LibraryNode>(collection.Roots().at(0));
  auto function = root->GetFunction(Syntax::QualifiedName::Parse(u"strlen", false));
  ASSERT_TRUE(function);
  auto* node = dynamic_cast<const Nodes::INode*>(function.get());
  std::u16string uri;
  // The URI produced here is fed to TryGetNode below, so both directions have to agree on its
  // form: the scheme, then a name ending in a single .php.
  ASSERT_TRUE(PhpManualCollection::TryGetPhpManualUri(node, uri));
  EXPECT_EQ(uri.rfind(u"phpmanual://", 0), 0u);
  EXPECT_TRUE(uri.ends_with(u".php"));
  EXPECT_FALSE(uri.ends_with(u".php.php"));
  EXPECT_EQ(uri.find(u"https://"), std::u16string::npos);

  std::u16string text;
  int32_t line = -1;
  ASSERT_TRUE(collection.TryGetNode(uri, text, line));
  EXPECT_NE(text.find(u"function strlen"), std::u16string::npos);
  // A foreign scheme and the bare scheme without a symbol both give false instead of an exception.
  EXPECT_FALSE(collection.TryGetNode(u"http://www.php.net/x", text, line));
  EXPECT_FALSE(collection.TryGetNode(u"phpmanual://", text, line));

  // A class constant opens its class's stub at the constant's line.
  auto type = root->GetClass(Syntax::QualifiedName::Parse(u"DateTimeInterface", false));
  ASSERT_TRUE(type);
  auto constant = type->GetConstant(Syntax::Name(u"ATOM"));
  ASSERT_TRUE(constant);
  auto code = PhpManualCollection::GenerateCode(dynamic_cast<const Nodes::INode*>(constant.get()), line);
  ASSERT_TRUE(code);
  EXPECT_NE(code->find(u"interface DateTimeInterface"), std::u16string::npos);
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  // The loop runs one step past the last character so that a final line without a newline is
  // pushed too. For "a\nb", i=1 pushes "a" and i=3 pushes "b". The size check stands first and
  // short-circuits the character access.
  for (size_t i = 0; i <= code->size(); ++i)
    if (i == code->size() || (*code)[i] == u'\n') {
      lines.push_back(std::u16string_view(*code).substr(start, i - start));
      start = i + 1;
    }
  // A negative line becomes a huge size_t in the cast, so it also stops here before it is used as
  // a zero-based index.
  ASSERT_LT(static_cast<size_t>(line), lines.size());
  EXPECT_NE(lines[static_cast<size_t>(line)].find(u"ATOM"), std::u16string_view::npos) << Platform::Utf16ToUtf8(*code);
  auto argv = root->GetGlobalVar(u"argv");
  ASSERT_TRUE(argv);
  EXPECT_FALSE(PhpManualCollection::GenerateCode(dynamic_cast<const Nodes::INode*>(argv.get()), line));
}

TEST(PhpManualCollectionTest, BooksIndexTheirFunctionsAndTypesAndALaterBookWins) {
  // Function names are optional while type names are plain strings, so a function without a name
  // can be put into a book.
  auto content = [](std::vector<std::optional<std::u16string>> functions, std::vector<std::u16string> types) {
    auto book = std::make_shared<Manual::Model::Content>();
    for (auto& name : functions) {
      book->Functions.push_back(std::make_shared<Manual::Model::Function>());
      book->Functions.back()->Name = name;
    }
    for (auto& name : types) {
      book->Types.push_back(std::make_shared<Manual::Model::Type>());
      book->Types.back()->Name = name;
    }
    return std::shared_ptr<const Manual::Model::Content>(book);
  };
  std::vector<PhpManualCollection::NamedBook> books{
      {u"first", content({u"shared_fn", u"Ns\\only_first", std::nullopt}, {u"Shared"})},
      {u"empty", content({}, {})},
      {u"second", content({u"SHARED_FN"}, {u"shared", u"Ns\\Second"})},
      {u"unread", nullptr},
  };
  auto functions = PhpManualCollection::IndexBooks(books, false);
  auto types = PhpManualCollection::IndexBooks(books, true);
  auto name = [](std::u16string_view text) { return Syntax::QualifiedName::Parse(text, true); };
  // Four functions give three keys: SHARED_FN falls on shared_fn because names compare without
  // case, and the later book replaces the value. The nameless function is filed under the empty
  // name, and the null book adds nothing.
  EXPECT_EQ(functions.size(), 3u);
  EXPECT_EQ(functions.at(name(u"shared_fn")), u"second");
  EXPECT_EQ(functions.at(name(u"ns\\ONLY_FIRST")), u"first");
  EXPECT_EQ(functions.at(Syntax::QualifiedName::Parse(u"", true)), u"first");
  EXPECT_EQ(types.size(), 2u);
  EXPECT_EQ(types.at(name(u"SHARED")), u"second");
  EXPECT_EQ(types.count(name(u"Ns\\Other")), 0u);

  // Over the books carried, built once.
  const auto& carried = PhpManualCollection::Instance().FunctionBooks();
  // Comparing addresses shows that both calls hand out the same map instead of a new one.
  EXPECT_EQ(&carried, &PhpManualCollection::Instance().FunctionBooks());
  ASSERT_TRUE(carried.count(name(u"curl_init")));
  EXPECT_EQ(carried.at(name(u"curl_init")), u"curl");
  ASSERT_TRUE(PhpManualCollection::Instance().TypeBooks().count(name(u"CurlHandle")));
  EXPECT_EQ(PhpManualCollection::Instance().TypeBooks().at(name(u"CurlHandle")), u"curl");
}

}  // namespace

