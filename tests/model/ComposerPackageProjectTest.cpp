/*
 * Exercises ComposerPackageProject on small packages written to a temporary folder: which files
 * are read, how changes, archives and references are handled, and what is stored for later
 * loading. Many tests follow one path: ReadFiles parses the files, TrySerializeAstToContentModel
 * turns the result into a content model, CachedContent hands it over, and TryCacheStub writes it
 * under a name and version, from where TryGetComposerPackageFromCache can load it. Several of them
 * repeat that path with another file order or with analysis done beforehand, and demand identical
 * bytes. The package cache root and the framework resolver are static state, so tests that change
 * them put them back.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "model/composer/ComposerPackageProject.h"
#include "model/project/FunctionHelpers.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/ManualNodes.h"
#include "model/ComposerTestSupport.h"
#include "text/Names.h"

namespace {
using namespace Quillon::Testing::ComposerTests;
using Quillon::PHP::Composer::ComposerNode;
using Quillon::PHP::Composer::ComposerPackageProject;
using Quillon::PHP::Composer::PackageModel;
using Quillon::PHP::Composer::PackagesByName;
using Quillon::PHP::Syntax::QualifiedName;
using Quillon::PHP::Nodes::Builtin::LibraryNodesProvider;
namespace Fw = Quillon::PHP::Nodes::Frameworks;

// Builds the package description the tests start from. By default it has a zip archive and no
// install path, which makes its folder vendor/ followed by the package name.
std::shared_ptr<PackageModel> Package(std::u16string name, std::optional<std::u16string> version, std::optional<std::u16string> dist = u"zip",
                                      std::optional<std::u16string> installPath = std::nullopt) {
  auto package = std::make_shared<PackageModel>();
  package->Name = std::move(name);
  package->Version = std::move(version);
  // Passing nullopt leaves the whole dist entry unset, which is a different case from a dist of
  // some other type.
  if (dist) package->Dist = Quillon::PHP::Composer::DistModel{dist};
  package->InstallPath = std::move(installPath);
  return package;
}

// Members are initialised in the order they are declared, and both project and node are built from
// dir, so dir must stay first. Packages made here are given a raw pointer to project, so a test
// declares its Fixture before them and thereby destroys it after them.
struct Fixture {
  TempDir dir;
  FolderProject project{dir.U16()};
  std::shared_ptr<ComposerNode> node = std::make_shared<ComposerNode>(
      dir.U16("vendor/composer/installed.json"), dir.U16("vendor"), std::chrono::system_clock::now(),
      std::make_shared<Quillon::PHP::Composer::ComposerJsonModel>());
  std::shared_ptr<ComposerPackageProject> Make(std::shared_ptr<PackageModel> package) {
    return std::make_shared<ComposerPackageProject>(&project, node, std::move(package));
  }
};

QualifiedName Name(std::u16string_view text) { return QualifiedName::Parse(text, true); }

// Checks the version and dist combinations first, then how the package folder is found and what an
// install path outside vendor does to the answer.
TEST(ComposerPackageProjectTest, OnlyReleasesWithAnArchiveInsideVendorAreCacheable) {
  Fixture f;
  // A missing dist does not prevent caching, but a missing version does, and so does a dist of
  // type path. Branch names and a version with a # part are refused. The dev- prefix is matched by
  // case, which is why Dev-x counts as a release.
  const std::tuple<std::optional<std::u16string>, std::optional<std::u16string>, bool> cases[] = {
      {u"2.3.1", u"zip", true},          {u"2.3.1", std::nullopt, true}, {u"dev-feature-x", u"zip", false},
      {u"main", u"zip", false},          {u"dev-master", u"zip", false}, {u"1.0.0#abc", u"zip", false},
      {u"2.3.1", u"path", false},        {std::nullopt, u"zip", false},  {u"Dev-x", u"zip", true},
  };
  for (const auto& [version, dist, expected] : cases)
    EXPECT_EQ(f.Make(Package(u"acme/x", version, dist))->IsCacheableVersion(), expected) << (version ? "v" : "none");
  // A path repository outside vendor is the user's copy.
  auto outside = f.Make(Package(u"acme/local", u"2.3.1", u"zip", u"../../packages/local"));
  // The install path is relative to the folder of installed.json, vendor/composer. Two steps up
  // from there is the project folder, so ../../packages/local becomes packages/local.
  EXPECT_EQ(outside->PackageDir(), f.dir.U16("packages/local"));
  EXPECT_FALSE(outside->IsCacheableVersion());
  // Without an install path the folder is the vendor folder joined with the package name.
  EXPECT_EQ(f.Make(Package(u"acme/x", u"1.0.0"))->PackageDir(), f.dir.U16("vendor/acme/x"));
  // A package cannot be made without its composer node; the constructor throws instead of leaving
  // a half-built object.
  EXPECT_THROW(ComposerPackageProject(&f.project, nullptr, Package(u"a/b", u"1")), Quillon::Platform::ArgumentNullException);
}

// Each file declares one name, so looking the name up afterwards tells whether the file was read.
TEST(ComposerPackageProjectTest, TestsNestedVendorFoldersAndFilesWithoutPhpAreLeftOut) {
  Fixture f;
  f.dir.Write("vendor/acme/x/composer.json", "{}");
  f.dir.Write("vendor/acme/x/src/A.php", "<?php namespace Acme; class A {}");
  // A nested folder named Tests or tests does not exclude a file by itself: this class and the one
  // in lib/tests must be found.
  f.dir.Write("vendor/acme/x/src/Tests/B.php", "<?php namespace Acme; class B {}");
  f.dir.Write("vendor/acme/x/lib/tests/C.php", "<?php namespace Acme; class C {}");
  // Files ending in .inc are read as PHP too, so the function in this one is expected.
  f.dir.Write("vendor/acme/x/lib/d.inc", "<?php function acme_d(&$a, ...$rest) {}");
  f.dir.Write("vendor/acme/x/tests/FooTest.php", "<?php class FooTest {}");
  f.dir.Write("vendor/acme/x/src/test/BarTest.php", "<?php class BarTest {}");
  f.dir.Write("vendor/acme/x/vendor/other/y/Y.php", "<?php class Y {}");
  // There is no opening PHP tag, so to PHP the text is plain output and declares no class.
  f.dir.Write("vendor/acme/x/src/plain.php", "class Plain {}");
  f.dir.Write("vendor/acme/x/views/v.blade.php", "<?php class Blade {} ?>");
  f.dir.Write("vendor/acme/x/README.md", "<?php class Readme {}");
  auto package = f.Make(Package(u"acme/x", u"1.0.0"));
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), {});
  for (const auto* name : {u"Acme\\A", u"Acme\\B", u"Acme\\C"}) EXPECT_NE(package->GetClass(Name(name)), nullptr) << "missing";
  for (const auto* name : {u"FooTest", u"BarTest", u"Y", u"Plain", u"Blade", u"Readme"}) EXPECT_EQ(package->GetClass(Name(name)), nullptr) << "kept";
  EXPECT_NE(package->GetFunction(Name(u"acme_d")), nullptr);
  // A minute of slack is enough to show that the time was set by this read and is not a default
  // value.
  EXPECT_GT(package->LastFileRead(), std::chrono::system_clock::now() - std::chrono::minutes(1));
}

// The requirements cover the cases side by side: php itself, extensions with and without a book,
// an installed package, the package's own name, and one that is not installed.
TEST(ComposerPackageProjectTest, RequiredInstalledPackagesBecomeTheFoldersReferences) {
  Fixture f;
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A {}");
  auto dependency = f.Make(Package(u"acme/dep", u"1.0.0"));
  auto model = Package(u"acme/x", u"1.0.0");
  // ACME/dep must match the installed acme/dep although the case differs. The package's
  // requirement of itself and the missing package must add no reference.
  model->Require = {{u"php", u">=8.1"}, {u"ext-mbstring", u"*"}, {u"ext-gmp", u"*"}, {u"ext-nosuch", u"*"}, {u"ACME/dep", u"^1"}, {u"acme/x", u"*"}, {u"acme/missing", u"*"}};
  auto package = f.Make(model);
  // The package is in the map of installed packages itself, so its requirement of acme/x could be
  // resolved and has to be left out on purpose.
  PackagesByName installed{{u"acme/dep", dependency}, {u"acme/x", package}};
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), installed);
  auto references = package->Folder()->PackageReferences();
  // The default books, the book of each required extension (mbstring is one
  // of the defaults, gmp is not; nosuch is no book), and the installed package.
  const size_t defaults = Quillon::PHP::Nodes::Builtin::ManualNodes::GetBookNodes(Quillon::PHP::Nodes::Builtin::ManualNodes::DefaultStubs()).size();
  // The two beyond the defaults are the gmp book and acme/dep.
  EXPECT_EQ(references.size(), defaults + 2);
  std::vector<std::u16string> books;
  // The cast picks out the books, so that their names can be counted and a book added twice would
  // show.
  for (const auto& reference : references)
    if (auto* book = dynamic_cast<const Quillon::PHP::Nodes::Library::LibraryNode*>(reference.get())) books.emplace_back(book->Name());
  EXPECT_EQ(std::count(books.begin(), books.end(), u"gmp"), 1);
  EXPECT_EQ(std::count(books.begin(), books.end(), u"mbstring"), 1);
  EXPECT_EQ(std::count(books.begin(), books.end(), u"nosuch"), 0);
  // Packages come after books in the list. The cast takes the address of the dependency as an
  // IReference, so both sides of the comparison are pointers of the same type.
  EXPECT_EQ(references.back().get(), static_cast<const Quillon::PHP::Nodes::Project::IReference*>(dependency.get()));
  // The package's files see the extension's declarations.
  EXPECT_NE(package->Folder()->Tables()->GetFunction(Name(u"gmp_add")), nullptr);
}

// One file gets new text and another is deleted, then the package is told of both and brought up
// to date in a single call.
TEST(ComposerPackageProjectTest, ChangedFilesAreReadAgainAndADeletedOneLosesItsNode) {
  Fixture f;
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A {}");
  f.dir.Write("vendor/acme/x/src/B.php", "<?php class B {}");
  auto package = f.Make(Package(u"acme/x", u"1.0.0"));
  package->ReadFiles(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance(), {});
  // With no change reported there is nothing to do, and the result says so.
  EXPECT_FALSE(package->UpdateDirtyFiles());
  f.dir.Write("vendor/acme/x/src/A.php", "<?php class A2 {}");
  fs::remove(f.dir.Path() / "vendor/acme/x/src/B.php");
  package->OnFileChanged(u"file://" + f.dir.U16("vendor/acme/x/src/A.php"));
  package->OnFileChanged(f.dir.U16("vendor/acme/x/src/B.php"));
  EXPECT_TRUE(package->UpdateDirtyFiles());
  EXPECT_NE(package->GetClass(Name(u"A2")), nullptr);
  // The old class must be gone: the new content of a file replaces its earlier declarations and is
  // not added to them.
  EXPECT_EQ(package->GetClass(Name(u"A")), nullptr);
  EXPECT_EQ(package->GetClass(Name(u"B")), nullptr);
  // The deleted file loses its node as well as its class.
  EXPECT_EQ(package->GetFile(f.dir.U16("vendor/acme/x/src/B.php")), nullptr);
}

// A readable and an unreadable archive lie in the same folder, which shows that a failure on one
// does not keep the other from being read.
TEST(ComposerPackageProjectTest, PharArchivesOfAPackageAreReadAndTheirPhpEntriesParsed) {
  Fixture f;
  const fs::path archive = f.dir.Path() / "vendor/acme/x/bin/tool.phar";
  // Building the archive needs php-cli, so the test is skipped where that does not work. Of the
  // three entries README must not be parsed, although its text is PHP.
  if (!MakePhar(archive, {{"src/Tool.php", "<?php namespace Acme; class Tool {}"},
                          {"lib/helpers.inc", "<?php function acme_tool() {}"},
                          {"README", "<?php class Readme {}"}}))
    GTEST_SKIP() << "php-cli cannot build archives here";
  // A zip archive is one of the forms the reader refuses.
  f.dir.Write("vendor/acme/x/bin/broken.phar", std::string("PK\x03\x04", 4) + "zipped");
  auto package = f.Make(Package(u"acme/x", u"1.0.0"));
  package->ReadFiles(LibraryNodesProvider::Instance(), {});
  EXPECT_NE(package->GetClass(Name(u"Acme\\Tool")), nullptr);
  EXPECT_NE(package->GetFunction(Name(u"acme_tool")), nullptr);
  EXPECT_EQ(package->GetClass(Name(u"Readme")), nullptr);

  const std::u16string path = f.dir.U16("vendor/acme/x/bin/tool.phar"), broken = f.dir.U16("vendor/acme/x/bin/broken.phar");
  auto phar = package->GetPharFile(path);
  ASSERT_NE(phar, nullptr);
  const std::u16string entry = u"phar://" + path + u"/src/Tool.php";
  EXPECT_EQ(phar->GetPharEntryContent(&entry), std::optional<std::u16string>(u"<?php namespace Acme; class Tool {}"));
  // The broken archive was met during ReadFiles, which went on; asking for it now gives null and
  // does not throw.
  EXPECT_EQ(package->GetPharFile(broken), nullptr);
  // Reading an archive is news, not a fault; an archive that cannot be read is one.
  EXPECT_TRUE(f.project.logger.Contains(u"Processing PHAR file '" + path + u"' ...", 0));
  EXPECT_FALSE(f.project.logger.Contains(u"Processing PHAR file '" + path + u"' ...", 1));
  EXPECT_TRUE(f.project.logger.Contains(u"Processing PHAR file '" + broken + u"' errored: ", 1));
  // The archive's declarations are stored with the package like its own files'.
  ASSERT_TRUE(package->TrySerializeAstToContentModel());
  bool stored = false;
  // Entries of the list may be null, so the pointer is tested before the name is read.
  for (const auto& type : package->CachedContent()->Types) stored = stored || (type && type->Name == u"Acme\\Tool");
  EXPECT_TRUE(stored);
  package->Dispose();
  // After Dispose() the archive that was served before is no longer available.
  EXPECT_EQ(package->GetPharFile(path), nullptr);
}

// Here a library made from content, not a package project, opens the archives. The folder in its
// location decides which paths it serves.
TEST(ComposerPackageProjectTest, APackageLibraryServesTheArchivesBelowItsFolderOnly) {
  TempDir dir;
  const fs::path archive = dir.Path() / "pkg/bin/tool.phar";
  if (!MakePhar(archive, {{"src/A.php", "<?php class A {}"}, {"notes.txt", "plain text"}})) GTEST_SKIP() << "php-cli cannot build archives here";
  fs::create_directories(dir.Path() / "elsewhere");
  // This is an exact copy of the good archive, so when it is refused later the reason can only be
  // where it lies.
  fs::copy_file(archive, dir.Path() / "elsewhere/tool.phar");
  dir.Write("pkg/bin/broken.phar", std::string("PK\x03\x04", 4) + "zipped");
  using Quillon::PHP::Nodes::Library::LibraryNodeFromContent;
  // The content has no declarations of its own, so whatever is found below comes from the archive.
  Quillon::PHP::Nodes::Builtin::LibraryNodeContent content;
  auto library = LibraryNodeFromContent::Create(content, u"acme/x", u"en",
                                                std::make_shared<Quillon::PHP::Nodes::Library::ComposerNodesLocation>(dir.U16("pkg")));
  auto phar = library->GetPharFile(dir.U16("pkg/bin/tool.phar"));
  ASSERT_NE(phar, nullptr);
  // A second request returns the same object, so an opened archive is kept and not read again.
  EXPECT_EQ(library->GetPharFile(dir.U16("pkg/bin/tool.phar")), phar);
  const std::u16string entry = u"phar://" + dir.U16("pkg/bin/tool.phar") + u"/src/A.php";
  // Entries stay texts: found by path, not parsed into declarations.
  EXPECT_EQ(phar->GetPharEntryContent(&entry), std::optional<std::u16string>(u"<?php class A {}"));
  // The PHP entry has a file node although its class is not known to the archive. The text entry
  // below has no such node.
  EXPECT_NE(phar->GetFile(entry), nullptr);
  EXPECT_EQ(phar->GetClass(Name(u"A")), nullptr);
  const std::u16string text = u"phar://" + dir.U16("pkg/bin/tool.phar") + u"/notes.txt";
  EXPECT_EQ(phar->GetFile(text), nullptr);

  EXPECT_EQ(library->GetPharFile(dir.U16("elsewhere/tool.phar")), nullptr);
  // A path below the folder with no file behind it gives null, whereas a damaged file throws.
  EXPECT_EQ(library->GetPharFile(dir.U16("pkg/bin/missing.phar")), nullptr);
  // A broken archive is the caller's to handle, and is not kept.
  EXPECT_ANY_THROW(library->GetPharFile(dir.U16("pkg/bin/broken.phar")));
  // The second call must throw as well: a failed opening must not be remembered as an archive that
  // is absent.
  EXPECT_ANY_THROW(library->GetPharFile(dir.U16("pkg/bin/broken.phar")));
  // Without a location the library has no folder, so it serves no archive, not even one that
  // exists.
  auto book = LibraryNodeFromContent::Create(content, u"book", u"en");
  EXPECT_EQ(book->GetPharFile(dir.U16("pkg/bin/tool.phar")), nullptr);
}

// The package cache in a folder of the test's own.
struct CacheRootScope {
  // The folder is declared first because the constructor points the cache root at it.
  TempDir dir;
  // Member initialisers run before the constructor body, so this reads the old root before it is
  // replaced.
  std::u16string previous = LibraryNodesProvider::PackageCacheRoot();
  CacheRootScope() { LibraryNodesProvider::SetPackageCacheRoot(dir.U16()); }
  // The body of the destructor runs before dir is destroyed, so the root no longer names the
  // temporary folder when that goes away.
  ~CacheRootScope() { LibraryNodesProvider::SetPackageCacheRoot(previous); }
};

// One package object parses the files and stores the result. A second object with the same name
// and version is loaded from that store and must still be able to open the archive.
TEST(ComposerPackageProjectTest, APackageLoadedFromTheCacheServesItsArchivesThroughItsStubsLibrary) {
  Fixture f;
  CacheRootScope cache;
  const fs::path archive = f.dir.Path() / "vendor/acme/x/bin/tool.phar";
  if (!MakePhar(archive, {{"src/Tool.php", "<?php namespace Acme; class Tool {}"}})) GTEST_SKIP() << "php-cli cannot build archives here";
  auto& provider = LibraryNodesProvider::Instance();
  auto parsed = f.Make(Package(u"acme/x", u"1.0.0"));
  parsed->ReadFiles(provider, {});
  ASSERT_TRUE(parsed->TrySerializeAstToContentModel());
  // CachedContent() returns a temporary that lives until the end of the full expression, so the
  // raw pointer is valid throughout the call.
  ASSERT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", parsed->CachedContent().get()));
  parsed->Dispose();

  // Nothing was read from the package's files, so the archive is opened on request.
  auto cached = f.Make(Package(u"acme/x", u"1.0.0"));
  // Name and version pick the stored entry. ReadFiles is not called on this object.
  ASSERT_TRUE(cached->TryGetComposerPackageFromCache(provider));
  const std::u16string path = f.dir.U16("vendor/acme/x/bin/tool.phar"), entry = u"phar://" + path + u"/src/Tool.php";
  auto phar = cached->GetPharFile(path);
  ASSERT_NE(phar, nullptr);
  EXPECT_EQ(phar->GetPharEntryContent(&entry), std::optional<std::u16string>(u"<?php namespace Acme; class Tool {}"));
  // The path belongs to the folder of another package, so it is not served from here.
  EXPECT_EQ(cached->GetPharFile(f.dir.U16("vendor/acme/y/bin/tool.phar")), nullptr);
  cached->Dispose();
  EXPECT_EQ(cached->GetPharFile(path), nullptr);
}

// Two packages with the same files are read in forward and reversed order, and each time the
// stored return types, the printed headers and the bytes in the cache must come out alike.
TEST(ComposerPackageProjectTest, RoutinesThatNeverReturnAreStoredAsNeverWhicheverIsAnalysedFirst) {
  Fixture f;
  CacheRootScope cache;
  auto& provider = LibraryNodesProvider::Instance();
  // Callers come before the routines they call, in one file and across
  // files: a caller's analysis asks for the callee's exits before the
  // callee has been analysed.
  const std::vector<std::pair<std::string, std::string>> files{
      {"a/Table.php",
       "<?php class Table {\n"
       "  function render() { $this->prepare(); echo 1; }\n"
       "  function prepare() { die('must be overridden'); }\n"
       "  function quit() { if (rand()) exit(1); exit(2); }\n"
       "  function paginate($x) { if ($x) die('no'); return 'a'; }\n"
       "  function fail(): void { throw new \\Exception('no'); }\n"
       "  function __construct() { throw new \\Exception('no'); }\n"
       "}\n"},
      {"a/callers.php",
       "<?php function caller() { stop(); }\n"
       "function some($x) { if ($x) exit; return 5; }\n"
       "function more($x) { if ($x) { stop(); } return 5; }\n"},
      {"b/stop.php", "<?php function stop() { exit(1); }\n"},
  };
  // The text is the same in both packages, so a difference between their results can only come
  // from the order or from something that depends on the package's name or path.
  for (const char* package : {"vendor/acme/x/", "vendor/acme/y/"})
    for (const auto& [path, text] : files) f.dir.Write(package + path, text);
  // A name's stored return type and hint; for a function its header too.
  using Returns = std::map<std::u16string, std::tuple<std::u16string, std::u16string, std::u16string>>;
  // Reads one package with its files in the given order and fills returns from the stored content.
  // Expectations in here are non-fatal because gtest's fatal ones need a function returning void,
  // so a null content is handed back for the caller to assert on.
  auto read = [&](const std::u16string& name, bool reversed, Returns& returns) {
    auto package = f.Make(Package(name, u"1.0.0"));
    std::vector<std::u16string> order;
    // The list goes to ReadFiles as explicit paths, which is how the test controls the reading
    // order.
    for (const auto& file : files) order.push_back(f.dir.U16("vendor/" + Quillon::Platform::Utf16ToUtf8(name) + "/" + file.first));
    if (reversed) std::reverse(order.begin(), order.end());
    package->ReadFiles(provider, {}, order);
    EXPECT_TRUE(package->TrySerializeAstToContentModel());
    auto content = package->CachedContent();
    // Headers are printed from the live functions, so they are collected before Dispose(), while
    // the types further down come from the stored content.
    std::map<std::u16string, std::u16string> headers;
    for (const auto& function : package->Functions())
      headers[std::u16string(function->Name())] = Quillon::PHP::Nodes::Helpers::FunctionHelpers::HeaderString(
          *function, true, Quillon::PHP::Nodes::TypeSources::DeclaredHint, Quillon::PHP::Nodes::TypeSources::All, false, false, 0,
          Quillon::PHP::Nodes::Helpers::HeaderOptions::Pack(Quillon::PHP::Nodes::Helpers::HeaderOptions::ShowName,
                                                            Quillon::PHP::Nodes::Helpers::HeaderOptions::NoWrap),
          nullptr);
    package->Dispose();
    if (!content) return content;
    for (const auto& function : content->Functions) {
      const std::u16string key = function->Name.value_or(u"");
      // A function without a collected header gets an empty one through the index operator, which
      // then fails the comparison instead of stopping the test.
      returns[key] = {function->ReturnType.value_or(u""), function->ReturnTypeHint.value_or(u""), headers[key]};
    }
    // Methods are all filed under Table:: because that is the one class in these files. Their
    // header stays empty, which tells the check below to skip it.
    for (const auto& type : content->Types)
      for (const auto& method : type->Methods)
        returns[u"Table::" + method->Name.value_or(u"")] = {method->ReturnType.value_or(u""), method->ReturnTypeHint.value_or(u""), u""};
    return content;
  };
  // Reads the raw cache file of acme/x 1.0.0. If there is no path the stream does not open and the
  // result is an empty string. Binary mode keeps the bytes unchanged on every platform.
  auto storedBytes = [] {
    auto path = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0");
    std::ifstream in(Quillon::Platform::Utf16ToUtf8(path.value_or(u"")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // An overridable method that dies leaves its callers returning; a function
  // that always exits does not. Exiting on some paths only is not never, and
  // a routine declared void whose every path throws is stored as never.
  const Returns expected{
      {u"Table::render", {u"void", u"", u""}},
      {u"Table::prepare", {u"never", u"", u""}},
      {u"Table::quit", {u"never", u"", u""}},
      {u"Table::paginate", {u"string", u"", u""}},
      {u"Table::fail", {u"never", u"void", u""}},
      {u"Table::__construct", {u"never", u"", u""}},
      {u"caller", {u"never", u"", u"function caller(): never"}},
      {u"some", {u"int", u"", u"function some($x): int"}},
      {u"more", {u"int", u"", u"function more($x): int"}},
      {u"stop", {u"never", u"", u"function stop(): never"}},
  };
  std::string stored;
  // The runs are acme/x forward, acme/y reversed and acme/x reversed. The second changes both name
  // and order, and the third changes the order alone.
  for (const auto& [name, reversed] : {std::pair{u"acme/x", false}, std::pair{u"acme/y", true}, std::pair{u"acme/x", true}}) {
    Returns returns;
    auto content = read(name, reversed, returns);
    ASSERT_NE(content, nullptr);
    for (const auto& [routine, want] : expected) {
      // A routine absent from the stored content gives a tuple of empty strings here, so it is
      // reported by the type comparison. In quit() both exits together cover all paths, giving
      // never, while paginate() dies on one path and returns 'a' on the other, giving string.
      const auto& [type, hint, header] = returns[routine];
      EXPECT_EQ(type, std::get<0>(want)) << Quillon::Platform::Utf16ToUtf8(routine) << " reversed " << reversed;
      EXPECT_EQ(hint, std::get<1>(want)) << Quillon::Platform::Utf16ToUtf8(routine);
      if (!std::get<2>(want).empty()) {
        EXPECT_EQ(header, std::get<2>(want)) << Quillon::Platform::Utf16ToUtf8(routine);
      }
    }
    // The content of acme/y is stored under acme/x too, so storedBytes() always reads the same
    // file and the bytes can be compared across packages.
    ASSERT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", content.get()));
    // The first run sets the reference, and the later ones are measured against it.
    if (stored.empty()) stored = storedBytes();
    EXPECT_EQ(storedBytes(), stored) << Quillon::Platform::Utf16ToUtf8(name) << " reversed " << reversed;
  }
}

// A set of files with several repeated names is read in different orders, partly read twice, and
// from two packages. The JSON and the stored bytes of each variant must equal those of the first
// read.
TEST(ComposerPackageProjectTest, TheStoredPackageFileDoesNotDependOnTheOrderItsFilesWereRead) {
  Fixture f;
  CacheRootScope cache;
  auto& provider = LibraryNodesProvider::Instance();
  // The same files in two packages: what is stored holds no path.
  std::vector<std::string> files;
  // Writes a file to both packages and notes its relative path, so files holds the order of
  // writing, which is also the unreversed reading order.
  auto write = [&](const std::string& relative, const std::string& text) {
    for (const char* package : {"vendor/acme/x/", "vendor/acme/y/"}) f.dir.Write(package + relative, text);
    files.push_back(relative);
  };
  // One constant of one name in two files, and one twice in one file.
  write("b/timeout.php", "<?php if (!defined('FS_TIMEOUT')) define('FS_TIMEOUT', 60);");
  // This file is written after b/timeout.php but sorts before it, so the value 30 has to precede
  // 60 in the result even though 60 was read first.
  write("a/timeout.php", "<?php define('FS_TIMEOUT', 30); define('FS_TWICE', 1); define('FS_TWICE', 2);");
  // These files give the sorting something to do. The round for 3 writes src/F3.php with the
  // function f3, the class C3 and the constant K3, all in the namespace Acme.
  for (int i = 0; i < 24; ++i) {
    const std::string n = std::to_string(i);
    write("src/F" + n + ".php", "<?php namespace Acme; function f" + n + "($a) {} class C" + n + " { function m() {} } const K" + n + " = " + n + ";");
  }
  write("src/Same.php", "<?php function same_name() {} class SameName {}");
  // As with the timeouts, reading order and path order disagree: src/Same.php was written first,
  // but lib/Same.php sorts first.
  write("lib/Same.php", "<?php function same_name($x) {} class SameName { const X = 1; }");

  // Reads a package in the chosen order, optionally reads part of it again, and returns its
  // content, which the caller goes on using after the package is disposed.
  auto read = [&](const std::u16string& name, bool reversed, bool rereadSome) {
    auto package = f.Make(Package(name, u"1.0.0"));
    std::vector<std::u16string> order;
    for (const auto& file : files) order.push_back(f.dir.U16("vendor/" + Quillon::Platform::Utf16ToUtf8(name) + "/" + file));
    if (reversed) std::reverse(order.begin(), order.end());
    package->ReadFiles(provider, {}, order);
    // There are 28 files, so a step of 3 touches 10 of them, from index 0 to 27. The files have
    // not changed on disk; reporting them merely moves them to the end.
    if (rereadSome) {
      // Files read again come last in the project's lists.
      for (size_t i = 0; i < order.size(); i += 3) package->OnFileChanged(order[i]);
      package->UpdateDirtyFiles();
    }
    EXPECT_TRUE(package->TrySerializeAstToContentModel());
    auto content = package->CachedContent();
    package->Dispose();
    return content;
  };
  auto storedBytes = [] {
    auto path = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0");
    std::ifstream in(Quillon::Platform::Utf16ToUtf8(path.value_or(u"")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The forward read of acme/x without reading again is the reference for the four variants that
  // follow.
  auto first = read(u"acme/x", false, false);
  ASSERT_NE(first, nullptr);
  const std::string json = Quillon::PHP::Nodes::Builtin::LibraryNodeContentContext::ToJson(*first);
  ASSERT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", first.get()));
  const std::string stored = storedBytes();
  ASSERT_FALSE(stored.empty());
  for (const auto& [name, reversed, reread] : {std::tuple{u"acme/x", true, false}, std::tuple{u"acme/y", true, false},
                                               std::tuple{u"acme/y", false, true}, std::tuple{u"acme/x", true, true}}) {
    auto other = read(name, reversed, reread);
    ASSERT_NE(other, nullptr);
    // The JSON is compared before the bytes, so a difference in the content shows up as readable
    // text.
    EXPECT_EQ(Quillon::PHP::Nodes::Builtin::LibraryNodeContentContext::ToJson(*other), json) << reversed << reread;
    // Each variant is stored under the same name and version, so the file read next holds this
    // variant's bytes.
    ASSERT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", other.get()));
    EXPECT_EQ(storedBytes(), stored) << reversed << reread;
  }

  // Same-named declarations come in the order of their files' paths, then of
  // their places in a file, and keep that order through the cache.
  std::vector<std::u16string> timeouts, twice;
  for (const auto& constant : first->Constants) {
    if (constant->Name == u"FS_TIMEOUT") timeouts.push_back(constant->Value.value_or(u""));
    if (constant->Name == u"FS_TWICE") twice.push_back(constant->Value.value_or(u""));
  }
  EXPECT_EQ(timeouts, (std::vector<std::u16string>{u"30", u"60"}));
  EXPECT_EQ(twice, (std::vector<std::u16string>{u"1", u"2"}));
  std::vector<size_t> parameters;
  // The version from lib has one parameter and the one from src has none, so the expected counts 1
  // and 0 show that lib came first.
  for (const auto& function : first->Functions)
    if (function->Name == u"same_name") parameters.push_back(function->Parameters ? function->Parameters->size() : 0);
  EXPECT_EQ(parameters, (std::vector<size_t>{1, 0}));
  auto cached = f.Make(Package(u"acme/x", u"1.0.0"));
  ASSERT_TRUE(cached->TryGetComposerPackageFromCache(provider));
  std::vector<std::u16string> loaded;
  // Here the order is read from a package loaded out of the cache, which proves that loading keeps
  // it too. The entry for acme/x 1.0.0 is the one the last variant stored.
  for (const auto& constant : cached->Constants())
    if (constant->Name() == u"FS_TIMEOUT") loaded.push_back(constant->KnownValue().value_or(u""));
  EXPECT_EQ(loaded, timeouts);
  cached->Dispose();
}

// The package is stored once with no file analysed beforehand, then again after analysing
// different sets of files in parallel threads. Summaries, types, JSON and bytes must be the same
// each time.
TEST(ComposerPackageProjectTest, ConstantsReadAndStoreTheSameWhetherOrNotTheirFilesWereAnalysedFirst) {
  Fixture f;
  CacheRootScope cache;
  auto& provider = LibraryNodesProvider::Instance();
  // File-level code keeps a doc comment as a statement of its own; the
  // analysis of that code attaches it to the statement below it.
  const std::vector<std::pair<std::string, std::string>> files{
      {"install.php",
       "<?php\n/**\n * Installer.\n * @package Acme\n */\n\n// Sanity check.\nif (false) { echo 1; }\n\n"
       "/**\n * We are installing.\n * @var bool\n */\ndefine('ACME_INSTALLING', true);\n"},
      {"ajax.php",
       "<?php\n/**\n * Executing Ajax process.\n */\ndefine('ACME_AJAX', true);\n"
       "if (!defined('ACME_ADMIN')) {\n  /** In the admin. */\n  define('ACME_ADMIN', true);\n}\n"
       "/** The limit. */\nconst ACME_LIMIT = 5;\n"
       "/** The counter. */\n$count = 1;\ndefine('ACME_PLAIN', 2);\n"
       "define('ACME_ROOT', dirname(__FILE__) . '/');\n"
       "function acme_version(): int { return 3; }\ndefine('ACME_VERSION', acme_version());\n$base = 'x';\ndefine('ACME_BASE', $base);\n"},
      {"activate.php", "<?php\n/**\n * Confirms the key.\n */\n\ndefine('ACME_ACTIVATING', true);\n"},
  };
  for (const auto& [path, text] : files) f.dir.Write("vendor/acme/x/" + path, text);
  auto storedBytes = [] {
    auto path = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0");
    std::ifstream in(Quillon::Platform::Utf16ToUtf8(path.value_or(u"")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // Holds what one store produced: the content as JSON, the bytes of the cache file, and the
  // summaries and types picked out for readable comparison.
  struct Stored {
    std::string json, bytes;
    // A constant's summary and type.
    std::map<std::u16string, std::pair<std::u16string, std::u16string>> constants;
  };
  // Reads the package, analyses the code of the given files side by side,
  // then stores it.
  auto store = [&](const std::vector<std::string>& analysed) {
    Stored stored;
    // Read from the files each time, never from the last store.
    if (auto path = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0")) std::filesystem::remove(Quillon::Platform::Utf16ToUtf8(*path));
    auto package = f.Make(Package(u"acme/x", u"1.0.0"));
    std::vector<std::u16string> order;
    for (const auto& file : files) order.push_back(f.dir.U16("vendor/acme/x/" + file.first));
    package->ReadFiles(provider, {}, order);
    auto folder = package->Folder();
    EXPECT_NE(folder, nullptr);
    // An early return leaves bytes empty, so for the first store the assertion on them stops the
    // test.
    if (!folder) return stored;
    std::vector<std::thread> threads;
    // The file name is copied into the thread because the loop moves on while the thread runs. The
    // folder is captured by reference, which holds as the threads are joined before this function
    // returns.
    for (const auto& file : analysed)
      threads.emplace_back([&, file] {
        if (auto node = folder->GetNode(f.dir.U16("vendor/acme/x/" + file))) folder->Analysis().AnalyseNode(node);
      });
    // All analyses must be finished before the package is serialised and disposed.
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(package->TrySerializeAstToContentModel());
    auto content = package->CachedContent();
    package->Dispose();
    if (!content) return stored;
    stored.json = Quillon::PHP::Nodes::Builtin::LibraryNodeContentContext::ToJson(*content);
    for (const auto& constant : content->Constants) {
      std::u16string summary;
      if (constant->Summary)
        for (const auto& [culture, text] : *constant->Summary) summary += text;
      stored.constants[constant->Name.value_or(u"")] = {summary, constant->Type.value_or(u"")};
    }
    EXPECT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", content.get()));
    stored.bytes = storedBytes();
    return stored;
  };
  // The reference comes from a package whose files were read but not analysed by the test.
  const Stored first = store({});
  ASSERT_FALSE(first.bytes.empty());
  // Values only the analysis of file-level code types are typed all the same.
  const std::map<std::u16string, std::pair<std::u16string, std::u16string>> constants{
      {u"ACME_INSTALLING", {u"We are installing.", u"bool"}},
      {u"ACME_AJAX", {u"Executing Ajax process.", u"bool"}},
      {u"ACME_ADMIN", {u"In the admin.", u"bool"}},
      {u"ACME_LIMIT", {u"The limit.", u"int"}},
      {u"ACME_PLAIN", {u"", u"int"}},
      {u"ACME_ROOT", {u"", u"string"}},
      {u"ACME_VERSION", {u"", u"int"}},
      {u"ACME_BASE", {u"", u"string"}},
      {u"ACME_ACTIVATING", {u"Confirms the key.", u"bool"}},
  };
  // ACME_PLAIN has no summary because the comment above belongs to the assignment of $count that
  // stands between them. ACME_INSTALLING gets the second comment of its file, not the one at the
  // top, which is followed by an if. A blank line does not detach the comment of ACME_ACTIVATING.
  // ACME_BASE takes its type from the variable $base.
  EXPECT_EQ(first.constants, constants);
  // The single files analyse one side at a time. The longer lists start two or three threads, so
  // analyses of different files can overlap.
  for (const auto& analysed : std::vector<std::vector<std::string>>{
           {"install.php"}, {"ajax.php"}, {"install.php", "ajax.php", "activate.php"}, {"activate.php", "ajax.php"}}) {
    const Stored other = store(analysed);
    EXPECT_EQ(other.constants, constants) << analysed.front() << " of " << analysed.size();
    EXPECT_EQ(other.json, first.json) << analysed.front() << " of " << analysed.size();
    EXPECT_EQ(other.bytes, first.bytes) << analysed.front() << " of " << analysed.size();
  }
}

// One class holds methods that depend on each other in a chain and in a cycle. Different methods
// are asked first, one alone or several in parallel, and the stored return types must match those
// of a run in which none was asked.
TEST(ComposerPackageProjectTest, ReturnTypesOfMethodsThatCallEachOtherDoNotDependOnWhichIsAskedFirst) {
  Fixture f;
  CacheRootScope cache;
  auto& provider = LibraryNodesProvider::Instance();
  // hash() returns what crypt() and salt() return, they what encode() does.
  // Reading $this->table asks for a second pass, before which the other
  // methods of the class get a first one: asked through check(), hash() was
  // walked while crypt() was still running. a() and b() call each other.
  f.dir.Write("vendor/acme/x/Hasher.php",
              "<?php class Hasher {\n"
              "  var $table;\n"
              "  function __construct() { $this->table = 'abc'; }\n"
              "  function encode($in) { $out = ''; $out .= $this->table[0]; return $out; }\n"
              "  function salt($in) { $out = '$P$'; $out .= $this->encode($in); return $out; }\n"
              "  function crypt($p, $s) { $out = '*0'; if ($s === $out) return $out; $out .= $this->encode($p); return $out; }\n"
              "  function hash($p) {\n"
              "    if (strlen($p) > 9) return '*';\n"
              "    $h = $this->crypt($p, $this->salt($p));\n"
              "    if (strlen($h) === 3) return $h;\n"
              "    return '*';\n"
              "  }\n"
              "  function check($p, $stored) { $h = $this->crypt($p, $stored); return $h === $stored; }\n"
              "  function a($n) { if ($n > 0) return $this->b($n - 1); return 1; }\n"
              "  function b($n) { if ($n > 0) { $x = $this->a($n - 1); return is_int($x) ? $x : 'leaf'; } return 'leaf'; }\n"
              "}\n");
  auto storedBytes = [] {
    auto path = LibraryNodesProvider::PackageCachePath(u"acme/x", u"1.0.0");
    std::ifstream in(Quillon::Platform::Utf16ToUtf8(path.value_or(u"")), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  using Returns = std::map<std::u16string, std::u16string>;
  // Asks the given methods first (side by side when more than one), then
  // stores the package; the stored return types and bytes.
  auto store = [&](const std::vector<std::u16string>& first, Returns& returns) {
    auto package = f.Make(Package(u"acme/x", u"1.0.0"));
    package->ReadFiles(provider, {}, {f.dir.U16("vendor/acme/x/Hasher.php")});
    // The type is taken from the package just read, and the threads below share it.
    auto type = package->GetClass(Name(u"Hasher"));
    EXPECT_NE(type, nullptr);
    if (!type) return std::string();
    // With an empty list no thread is started, which is the reference case: serialising alone then
    // has to bring about the analysis.
    std::vector<std::thread> threads;
    for (const auto& name : first)
      threads.emplace_back([type, name] {
        // The flags themselves are not used. The call is there to make this method the first one
        // whose analysis is asked for. Type and name are copied into the thread, so it does not
        // depend on the loop variable.
        if (auto method = type->GetMethod(Quillon::PHP::Syntax::Name(name), nullptr)) method->NoReturnFlags();
      });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(package->TrySerializeAstToContentModel());
    auto content = package->CachedContent();
    package->Dispose();
    if (!content) return std::string();
    // Hasher is the one class in the file, so the method name alone is enough as a key.
    for (const auto& stored : content->Types)
      for (const auto& method : stored->Methods) returns[method->Name.value_or(u"")] = method->ReturnType.value_or(u"");
    EXPECT_TRUE(provider.TryCacheStub(u"acme/x", u"1.0.0", content.get()));
    return storedBytes();
  };
  Returns expected;
  const std::string bytes = store({}, expected);
  ASSERT_FALSE(bytes.empty());
  // hash() returns either '*' or what crypt() built by appending to a string, and check() returns
  // the result of a comparison. The types of a() and b() are not spelled out; they are required to
  // equal the reference in each order.
  EXPECT_EQ(expected[u"hash"], u"string");
  EXPECT_EQ(expected[u"crypt"], u"string");
  EXPECT_EQ(expected[u"check"], u"bool");
  // The first six orders start one thread each. The last two start four, and they include both
  // methods of the cycle, so a() and b() may be entered at the same time from either end.
  const std::vector<std::vector<std::u16string>> orders{
      {u"check"}, {u"hash"}, {u"crypt"}, {u"encode"}, {u"a"}, {u"b"}, {u"check", u"hash", u"a", u"b"}, {u"b", u"a", u"crypt", u"check"}};
  for (const auto& first : orders) {
    Returns returns;
    // This call fills returns, so it has to stay ahead of the comparison below.
    EXPECT_EQ(store(first, returns), bytes) << Quillon::Platform::Utf16ToUtf8(first.front()) << " of " << first.size();
    EXPECT_EQ(returns, expected) << Quillon::Platform::Utf16ToUtf8(first.front()) << " of " << first.size();
  }
}

// A stub is built by hand, stored and loaded again, and its configuration, services and components
// are then queried through the package. A second package without such data shows the empty
// answers.
TEST(ComposerPackageProjectTest, LaravelDataAndBladeComponentsAreThoseOfTheCachedStub) {
  Fixture f;
  CacheRootScope cache;
  Quillon::PHP::Nodes::Builtin::LibraryNodeContent content;
  // The stub does not come from serialising a package, so the test sets the current version
  // itself.
  content.nodes_v = Quillon::PHP::Nodes::Builtin::LibraryNodeContent::CurrentVersion;
  // acme.debug is a key without a value, to tell a known name from one that can be answered.
  content.configs = Quillon::PHP::Nodes::Builtin::TextMap{{u"acme.name", u"Acme"}, {u"acme.debug", std::nullopt}};
  auto service = std::make_shared<Quillon::PHP::Manual::Model::ServiceDefinition>();
  service->ServiceName = u"acme";
  service->ServiceClass = u"Acme\\Client";
  // The alias has a target but no class of its own, so its class can be found only by following
  // the target.
  auto alias = std::make_shared<Quillon::PHP::Manual::Model::ServiceDefinition>();
  alias->ServiceName = u"acme.client";
  alias->ServiceAliasTarget = u"acme";
  content.Services = {service, alias};
  Fw::Blade::BladeComponentMeta view, component;
  view.Type = Fw::Blade::BladeComponentType::View;
  view.RawName = u"acme::panel";
  component.Type = Fw::Blade::BladeComponentType::ViewComponent;
  component.RawName = u"acme-button";
  content.Components = std::vector{view, component};
  ASSERT_TRUE(LibraryNodesProvider::Instance().TryCacheStub(u"acme/x", u"1.0.0", &content));

  auto cached = f.Make(Package(u"acme/x", u"1.0.0"));
  ASSERT_TRUE(cached->TryGetComposerPackageFromCache(LibraryNodesProvider::Instance()));
  // The pointer is an output that is set by a successful look-up. The failed one for acme.debug
  // sets it back to null, although the name still appears in Configs().
  const Quillon::PHP::Syntax::Ast::Expression* value = nullptr;
  EXPECT_TRUE(cached->TryGetConfigValue(u"acme.name", value));
  EXPECT_NE(value, nullptr);
  EXPECT_FALSE(cached->TryGetConfigValue(u"acme.debug", value));
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(cached->Configs(), (std::vector<std::u16string>{u"acme.name", u"acme.debug"}));
  QualifiedName className;
  // The look-up goes from acme.client to its target acme and takes the class from there.
  // TryResolveServiceDefinition reports the target name itself.
  ASSERT_TRUE(cached->TryResolveServiceClass(u"acme.client", className));
  EXPECT_EQ(className.ToString(), u"Acme\\Client");
  std::optional<std::u16string> target;
  EXPECT_TRUE(cached->TryResolveServiceDefinition(u"acme.client", className, target));
  EXPECT_EQ(target, std::optional<std::u16string>(u"acme"));
  EXPECT_EQ(cached->Services(), (std::vector<std::u16string>{u"acme", u"acme.client"}));
  // The two components were stored in one list and are told apart by type: the view is served by
  // Views(), the other by Components().
  ASSERT_EQ(cached->Views().size(), 1u);
  EXPECT_EQ(cached->Views()[0].RawName, std::optional<std::u16string>(u"acme::panel"));
  ASSERT_EQ(cached->Components().size(), 1u);
  EXPECT_TRUE(cached->LivewireViews().empty());

  // A package read from its files, with no framework of its own, answers nothing.
  f.dir.Write("vendor/acme/y/Y.php", "<?php class Y {}");
  // A dev version is not cacheable, so this package stands for one that is read from its files.
  auto parsed = f.Make(Package(u"acme/y", u"dev-main"));
  parsed->ReadFiles(LibraryNodesProvider::Instance(), {});
  EXPECT_FALSE(parsed->TryResolveServiceClass(u"acme", className));
  // A failed look-up leaves the output name empty, so a caller cannot mistake an earlier class for
  // the answer.
  EXPECT_TRUE(className.ToString().empty());
  EXPECT_FALSE(parsed->TryGetConfigValue(u"acme.name", value));
  EXPECT_TRUE(parsed->Services().empty());
  EXPECT_TRUE(parsed->Configs().empty());
  EXPECT_TRUE(parsed->Views().empty());
}

// A class-alias framework that knows one alias.
class AliasFramework final : public Fw::BasePhpFramework, public Fw::IClassAliasesFramework {
 public:
  explicit AliasFramework(std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableType> target) : target_(std::move(target)) {}
  std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableType> GetClass(const QualifiedName& name) const override {
    // The name must match exactly, and other names give null, the answer for not found.
    return name.ToString() == u"Acme\\Alias" ? target_ : nullptr;
  }

 private:
  std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITableType> target_;
};

class OneFrameworkProvider final : public Fw::IProjectFrameworks {
 public:
  // The test fills this list directly, before the provider is put to use.
  std::vector<std::shared_ptr<const Fw::IPhpFramework>> list;
  // The list is returned by value, so a caller's copy is not affected by later additions.
  std::vector<std::shared_ptr<const Fw::IPhpFramework>> Frameworks() const override { return list; }
  Quillon::Platform::HandlerList<const Fw::FrameworksChangedEventArgs&>& FrameworksChanged() override { return changed; }
  // The handlers are kept because the interface hands out a reference to them; nothing in these
  // tests raises the event.
  Quillon::Platform::HandlerList<const Fw::FrameworksChangedEventArgs&> changed;
};

// Frameworks only for the package folders of one package.
class PackageFrameworkResolver final : public Fw::IPhpFrameworkResolver {
 public:
  explicit PackageFrameworkResolver(std::shared_ptr<OneFrameworkProvider> provider) : provider_(std::move(provider)) {}
  std::shared_ptr<Fw::IProjectFrameworks> ResolveFrameworks(Quillon::PHP::Nodes::Project::IProject& project) const override {
    // Projects with another name get null, meaning no frameworks, so the resolver can be installed
    // globally without touching them.
    return project.ProjectName() == u"acme/x" ? provider_ : nullptr;
  }

 private:
  std::shared_ptr<OneFrameworkProvider> provider_;
};

// The same package is read twice, first without a framework and then with one that maps Acme\Alias
// to the class found the first time.
TEST(ComposerPackageProjectTest, AClassNotFoundIsAskedOfTheFoldersClassAliasFramework) {
  using Container = Quillon::PHP::Nodes::Project::Containers::ProjectContainer;
  Fixture f;
  f.dir.Write("vendor/acme/x/src/A.php", "<?php namespace Acme; class Real {}");
  auto package = f.Make(Package(u"acme/x", u"dev-main"));
  // Without a class-alias framework an unknown name is simply not found.
  package->ReadFiles(LibraryNodesProvider::Instance(), {});
  // This class serves as the target of the alias later on, so the first package stays in scope
  // until the end of the test.
  auto real = package->GetClass(Name(u"Acme\\Real"));
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(package->GetClass(Name(u"Acme\\Alias")), nullptr);

  auto provider = std::make_shared<OneFrameworkProvider>();
  provider->list.push_back(std::make_shared<AliasFramework>(real));
  // The slot is static and shared by all containers. It is filled before the second package is
  // made, so that package has the framework available from the start.
  Container::SetFrameworkResolver(Container::FrameworkResolverSlot::Aliases, std::make_shared<PackageFrameworkResolver>(provider));
  auto aliased = f.Make(Package(u"acme/x", u"dev-main"));
  aliased->ReadFiles(LibraryNodesProvider::Instance(), {});
  auto found = aliased->GetClass(Name(u"Acme\\Alias"));
  // The slot is emptied before the expectations, so a failed one cannot leave the framework behind
  // for other tests.
  Container::SetFrameworkResolver(Container::FrameworkResolverSlot::Aliases, nullptr);
  // The same object comes back, not a copy under the alias's name, even though it was declared in
  // the other package.
  EXPECT_EQ(found, real);
  EXPECT_EQ(aliased->GetClass(Name(u"Acme\\Other")), nullptr);
}

}  // namespace
