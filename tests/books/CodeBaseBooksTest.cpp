// The books made from PHP code bases (wordpress from Debian's WordPress,
// composer from Debian's Composer): what they hold, that they carry no
// source-relative addresses and no extension, that the library built from
// them resolves the class aliases, the size of the whole book folder, and
// that the generator's package step reproduces the committed composer book.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/library/ContentJson.h"
#include "model/library/LibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualResources.h"
#include "platform/Utf.h"
#include "text/Names.h"

namespace Quillon::PHP::Manual {
namespace {

namespace fs = std::filesystem;
using Model::Content;

// Absent text and empty text both come back as an empty string; a test that must tell them apart
// asks has_value instead.
std::string U8(const std::optional<std::u16string>& text) { return text ? Platform::Utf16ToUtf8(*text) : std::string(); }

// A missing text and a text without an English entry both give an empty string, so one emptiness
// check covers presence and content.
std::string En(const std::optional<Model::LocalizedString>& text) {
  if (!text) return {};
  auto it = text->find(u"en");
  return it == text->end() ? std::string() : Platform::Utf16ToUtf8(it->second);
}

// Loads a book on first use and keeps it in a static map, so the returned reference stays valid
// for the later tests. The name has to be that of an existing book, because the result is
// dereferenced.
const Content& Book(const char16_t* name) {
  static std::map<std::u16string, std::shared_ptr<Content>> books;
  auto& book = books[name];
  if (!book) book = ManualProvider::GetManual(std::u16string_view(name));
  return *book;
}

// Compares names exactly, including case, and returns the first match or null; null records are
// skipped.
template <class R>
std::shared_ptr<R> Named(const std::vector<std::shared_ptr<R>>& records, std::string_view name) {
  for (const auto& r : records)
    if (r && U8(r->Name) == name) return r;
  return nullptr;
}

// Gives the JSON text of a book by reading its stream in blocks of 64 KiB until a read returns
// zero bytes.
std::string Inflated(std::u16string_view book) {
  auto stream = ManualProvider::GetManualJsonStream(book);
  std::string json;
  uint8_t buffer[1 << 16];
  for (size_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;) json.append(reinterpret_cast<const char*>(buffer), n);
  return json;
}

TEST(CodeBaseBooks, WordPressHoldsItsFunctionsClassesAndAliases) {
  const Content& wp = Book(u"wordpress");
  auto getPost = Named(wp.Functions, "get_post");
  ASSERT_TRUE(getPost);
  // The expected text is 50 characters long, so whatever follows it in the summary is left open.
  EXPECT_EQ(En(getPost->Summary).substr(0, 50), "Retrieves post data given a post ID or post object");
  ASSERT_TRUE(getPost->Parameters);
  ASSERT_EQ(getPost->Parameters->size(), 3u);
  // The default is kept as the constant's name, as written in the source, not as its value.
  EXPECT_EQ(U8((*getPost->Parameters)[1]->InitialValue), "OBJECT");
  EXPECT_FALSE(En(getPost->ReturnSummary).empty());

  auto query = Named(wp.Types, "WP_Query");
  ASSERT_TRUE(query);
  EXPECT_EQ(En(query->Summary), "The WordPress Query class.");
  auto getPosts = Named(query->Methods, "get_posts");
  ASSERT_TRUE(getPosts);
  EXPECT_FALSE(En(getPosts->Summary).empty());
  EXPECT_TRUE(Named(wp.Constants, "WPINC"));

  // class_alias calls with a ::class and a literal argument.
  std::map<std::string, std::string> aliases;
  for (const auto& a : wp.ClassAliases) aliases[U8(a->Alias)] = U8(a->ClassName);
  // For a missing alias the map's index operator gives an empty string, so the comparison fails
  // with a readable message.
  EXPECT_EQ(aliases["PHPMailer"], "PHPMailer\\PHPMailer\\PHPMailer");
  EXPECT_EQ(aliases["SMTP"], "PHPMailer\\PHPMailer\\SMTP");
  EXPECT_EQ(aliases["phpmailerException"], "PHPMailer\\PHPMailer\\Exception");
  // wp-content (the site's own plugins and themes) is left out.
  EXPECT_FALSE(Named(wp.Functions, "akismet_http_post"));
  EXPECT_FALSE(Named(wp.Types, "Akismet_Widget"));
}

TEST(CodeBaseBooks, ComposerHoldsItsClassLoader) {
  const Content& composer = Book(u"composer");
  auto loader = Named(composer.Types, "Composer\\Autoload\\ClassLoader");
  ASSERT_TRUE(loader);
  auto addPsr4 = Named(loader->Methods, "addPsr4");
  ASSERT_TRUE(addPsr4 && addPsr4->Parameters);
  EXPECT_EQ(U8((*addPsr4->Parameters)[0]->Name), "prefix");
  EXPECT_FALSE(En(addPsr4->Summary).empty());
  EXPECT_TRUE(composer.ClassAliases.empty());
}

TEST(CodeBaseBooks, RecordsCarryNoSourceAddressNorExtension) {
  for (const char16_t* name : {u"wordpress", u"composer"}) {
    const Content& book = Book(name);
    // Without this lower bound an empty book would pass the zero counts below.
    EXPECT_GT(book.Types.size(), 200u);
    // Each has_value adds 0 or 1, so a bad book gives one failure with a total instead of one per
    // record.
    size_t addressed = 0, extended = 0;
    for (const auto& f : book.Functions) addressed += f->Uri.has_value(), extended += f->Extension.has_value();
    for (const auto& c : book.Constants) addressed += c->Uri.has_value(), extended += c->Extension.has_value();
    for (const auto& t : book.Types) {
      addressed += t->Uri.has_value();
      extended += t->Extension.has_value();
      for (const auto& m : t->Methods) addressed += m->Uri.has_value(), extended += m->Extension.has_value();
      for (const auto& p : t->ConstantsAndProperties) addressed += p->Uri.has_value();
    }
    EXPECT_EQ(addressed, 0u) << Platform::Utf16ToUtf8(name);
    EXPECT_EQ(extended, 0u) << Platform::Utf16ToUtf8(name);
  }
}

TEST(CodeBaseBooks, TheWordPressLibraryResolvesTheMailerAliases) {
  std::shared_ptr<Nodes::Library::LibraryNode> library;
  ASSERT_TRUE(Nodes::Builtin::LibraryNodesProvider::Instance().TryGetBook(u"wordpress", library));
  auto mailer = library->GetClass(Syntax::QualifiedName::Parse(u"PHPMailer\\PHPMailer\\PHPMailer", false));
  ASSERT_TRUE(mailer);
  // The short name has to lead to the same class node, not just to some class.
  EXPECT_EQ(library->GetClass(Syntax::QualifiedName::Parse(u"PHPMailer", false)), mailer);
  EXPECT_TRUE(library->GetClass(Syntax::QualifiedName::Parse(u"phpmailerException", false)));
  EXPECT_TRUE(library->GetFunction(Syntax::QualifiedName::Parse(u"get_post", false)));
}

TEST(CodeBaseBooks, TheBooksFitTheirSizeLimits) {
  size_t total = 0, core = 0;
  for (const auto& r : ManualResources()) {
    // Size is summed for the whole folder; the limit of 6 << 20 is 6291456 bytes.
    total += r.Size;
    if (r.Name == "Quillon.PHP.Manual.Resources.default.json.gz") core = r.Size;
  }
  EXPECT_LE(total, size_t(6) << 20);
  // The size stays 0 when no resource bears the name looked for, and 0 would pass the upper limit
  // below unnoticed.
  EXPECT_GT(core, 0u);
  EXPECT_LE(core, size_t(500) << 10);
  // This limit, 2097152 bytes, applies to the JSON text after inflation, unlike the two above.
  EXPECT_LE(Inflated(u"default").size(), size_t(2) << 20);
}

// The generator's package step over the installed Composer gives exactly the
// committed book's JSON, when the installed package is the one the book was
// made from.
TEST(CodeBaseBooks, ThePackageStepReproducesTheComposerBook) {
  const fs::path tool = fs::path(QUILLON_SERVER_EXE).parent_path() / "tools" / "books" / "quillon-books";
  if (!fs::exists(tool)) GTEST_SKIP() << "the book tool is not built";
  std::string version;
  // The single quotes keep the shell from expanding the format, which dpkg-query fills in itself.
  // Without dpkg or the package the output is empty, and the test is skipped below.
  if (FILE* p = popen("dpkg-query -W -f='${Version}' composer 2>/dev/null", "r")) {
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) version.append(buf, n);
    pclose(p);
  }
  std::ifstream sources(fs::path(QUILLON_SOURCE_DIR) / "data" / "books" / "SOURCES.md");
  const std::string recorded((std::istreambuf_iterator<char>(sources)), std::istreambuf_iterator<char>());
  // The comma ends the version in the searched text, so a version that is only the beginning of
  // the recorded one does not match.
  if (version.empty() || recorded.find("package composer " + version + ",") == std::string::npos)
    GTEST_SKIP() << "the installed composer package is not the one the book was made from";

  // The process id in the folder name keeps test runs at the same time apart.
  const fs::path work = fs::temp_directory_path() / ("quillon-books-test-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string list = (work / "composer.list").string(), out = (work / "composer.json").string();
  // Lists the package's PHP files, then passes the source root, that list and the output path to
  // the tool. grep fails when it finds nothing, so the tool does not run on an empty list.
  const std::string command = "dpkg -L composer | grep '\\.php$' > '" + list + "' && '" + tool.string() + "' package " +
                              "/usr/share/php/Composer '" + list + "' '" + out + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out, std::ios::binary);
  const std::string made((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove_all(work);
  // The sizes go first because a mismatch then prints two numbers. The content is compared inside
  // EXPECT_TRUE, which keeps a failure from printing both JSON texts in full.
  EXPECT_EQ(made.size(), Inflated(u"composer").size());
  EXPECT_TRUE(made == Inflated(u"composer"));
}

}  // namespace
}  // namespace Quillon::PHP::Manual
