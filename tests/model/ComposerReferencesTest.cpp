/*
 * Lays out small PHP projects in temporary folders, runs them through the Composer loading code
 * and checks the declarations, log messages, cache contents and HTTP requests that come out. The
 * usual path is to write the files, build a FolderProject, call References() to create the package
 * projects and start the background work, wait for the pending-load counter to reach zero, then
 * query Tables(). The delays, cache root, server address, clock and template hook are static and
 * shared by all tests in the process, so each test opens with ShortWaits and undoes whatever else
 * it replaces. Projects are declared after ShortWaits and so are destroyed before the cache folder
 * goes away.
 */
#include <gtest/gtest.h>

#include <thread>

#include "model/composer/ComposerPackageProject.h"
#include "model/composer/ComposerReferences.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/library/BaseLibraryNode.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/ComposerTestSupport.h"
#include "model/LoopbackHttpServer.h"
#include "model/composer/RemoteCacheCheck.h"
#include "text/Names.h"

namespace {
using namespace Quillon::Testing::ComposerTests;
using namespace std::chrono_literals;
using Quillon::PHP::Composer::ComposerReferencesSetup;
using Quillon::PHP::Nodes::Project::Containers::ProjectContainer;
using Quillon::PHP::Syntax::QualifiedName;

// Background passes start at once in these tests, and the package cache is
// a folder of the test's own.
struct CacheAt;
// CacheAt is still incomplete here, and a unique_ptr to it can only be destroyed where the type is
// complete. That is why the constructor and destructor are declared here and defined below
// CacheAt.
struct ShortWaits {
  TempDir cache;
  // Declared after the folder it points to: members are destroyed in reverse order, so the old
  // cache root is back before the temporary folder is destroyed.
  std::unique_ptr<CacheAt> at;
  ShortWaits();
  ~ShortWaits();
};

struct CacheAt {
  // The old root is saved in the initializer list, before the body replaces it. Swapping the two
  // steps would save the test's own folder as the one to return to.
  explicit CacheAt(const TempDir& dir) : previous(Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::PackageCacheRoot()) {
    Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::SetPackageCacheRoot(dir.U16());
  }
  ~CacheAt() { Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::SetPackageCacheRoot(previous); }
  std::u16string previous;
};

// Members are built before this body runs, so the package cache already points at the test's
// folder when the delays are shortened.
ShortWaits::ShortWaits() : at(std::make_unique<CacheAt>(cache)) {
  {
    ComposerReferencesSetup::Cooldown.store(0ms);
    ComposerReferencesSetup::CooldownPoll.store(5ms);
    ComposerReferencesSetup::QuietPeriod.store(0ms);
    ComposerReferencesSetup::StorePoll.store(5ms);
  }
}
ShortWaits::~ShortWaits() {
  {
    // These are fixed values, not ones saved by the constructor, so a delay that a test changes
    // halfway through is reset here as well. A new default for one of these settings has to be
    // repeated here.
    ComposerReferencesSetup::Cooldown.store(2000ms);
    ComposerReferencesSetup::CooldownPoll.store(100ms);
    ComposerReferencesSetup::QuietPeriod.store(60000ms);
    ComposerReferencesSetup::StorePoll.store(5000ms);
  }
}

QualifiedName Name(std::u16string_view text) { return QualifiedName::Parse(text, true); }

// The counter is static, so this waits for the loads of all projects in the process. ASSERT_TRUE
// in a helper returns from the helper only: after a timeout the calling test is marked failed but
// carries on.
void WaitForPackages() { ASSERT_TRUE(ProjectContainer::PendingComposerLoads().AwaitZero().Wait(20000ms)); }

// Polls for up to ten seconds.
template <class Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return condition();
}

// A Composer 2 project: root rules, a lock file and an installed.json with
// install-paths, and packages of every kind the reader tells apart.
void WriteProject(const TempDir& dir) {
  dir.Write("composer.json", R"({"autoload": {"psr-4": {"App\\": "src/"}}, "require": {"acme/lib": "^2.3"}})");
  dir.Write("composer.lock", R"({"content-hash": "abc", "packages": []})");
  // Each install-path is relative to vendor/composer, so "../acme/lib" means vendor/acme/lib. The
  // four entries differ on purpose: a zip release that is cached, a dev version and a path package
  // that are loaded but not stored, and a stubs package that is ignored.
  dir.Write("vendor/composer/installed.json", R"({"packages": [
    {"name": "acme/lib", "version": "2.3.1", "dist": {"type": "zip"}, "install-path": "../acme/lib",
     "require": {"php": ">=8.1", "ext-mbstring": "*", "acme/dev": "*"}},
    {"name": "acme/dev", "version": "dev-main", "dist": {"type": "zip"}, "install-path": "../acme/dev"},
    {"name": "acme/local", "version": "1.0.0", "dist": {"type": "path"}, "install-path": "../acme/local"},
    {"name": "phpstan/php-8-stubs", "version": "1.0.0", "install-path": "../phpstan/php-8-stubs"}
  ], "dev": true})");
  // The by-reference first parameter and the variadic second one give the cache test something to
  // lose if parameter flags were not stored.
  dir.Write("vendor/acme/lib/src/Client.php", "<?php namespace Acme; class Client { function send(&$m, ...$rest) {} }");
  dir.Write("vendor/acme/lib/src/functions.php", "<?php namespace Acme; function helper(int $a, $b = 1) {} const VERSION = '2.3.1';");
  // Lies in the package's tests folder; the first test expects its class to stay out of the
  // tables.
  dir.Write("vendor/acme/lib/tests/ClientTest.php", "<?php class ClientTest {}");
  dir.Write("vendor/acme/dev/src/Dev.php", "<?php namespace Acme; class Dev extends Client {}");
  dir.Write("vendor/acme/local/Local.php", "<?php namespace Acme; class Local {}");
  dir.Write("vendor/phpstan/php-8-stubs/Stub.php", "<?php class Stub {}");
  dir.Write("src/Service.php", "<?php namespace App; class Service {}");
}

TEST(ComposerReferencesTest, InstalledPackagesBecomeReferencesOfTheProject) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  FolderProject project(dir.U16());
  // The references exist as soon as this returns, so they can be counted before the wait; their
  // declarations can be relied on only after it.
  auto references = project.References();
  EXPECT_EQ(references.size(), 3u);  // the ignored stubs package is not kept
  WaitForPackages();
  auto tables = project.Tables();
  EXPECT_NE(tables->GetClass(Name(u"Acme\\Client")), nullptr);
  EXPECT_NE(tables->GetClass(Name(u"Acme\\Dev")), nullptr);
  EXPECT_NE(tables->GetClass(Name(u"Acme\\Local")), nullptr);
  EXPECT_NE(tables->GetFunction(Name(u"Acme\\helper")), nullptr);
  EXPECT_NE(tables->GetConstant(Name(u"Acme\\VERSION")), nullptr);
  EXPECT_EQ(tables->GetClass(Name(u"ClientTest")), nullptr);
  EXPECT_EQ(tables->GetClass(Name(u"Stub")), nullptr);
  // With packages loaded, Composer's own runtime classes come from the "composer" book.
  EXPECT_NE(tables->GetClass(Name(u"Composer\\Autoload\\ClassLoader")), nullptr);
  EXPECT_TRUE(project.logger.Contains(u"Processing packages in " + dir.U16("vendor/composer/installed.json") + u" ...", 0));
  EXPECT_TRUE(project.logger.Contains(u"Processing done in ", 0));
  EXPECT_TRUE(project.HasComposerPackages());
}

TEST(ComposerReferencesTest, CacheablePackagesAreStoredAndTheNextProjectLoadsThemFromTheCache) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  // The cacheable package ships an archive too: its class must come back from the cache as well.
  const bool phar = MakePhar(dir.Path() / "vendor/acme/lib/bin/tool.phar", {{"src/Tool.php", "<?php namespace Acme; class Tool {}"}});
  // Boils the tables down to a list of numbers, so that a project read from files and one loaded
  // from the cache can be compared with a single equality check.
  auto signature = [phar](const std::shared_ptr<const Quillon::PHP::Nodes::Tables::ITables>& tables) {
    std::vector<int> found;
    for (const auto* name : {u"Acme\\Client", u"Acme\\Dev", u"Acme\\Local"}) found.push_back(tables->GetClass(Name(name)) != nullptr);
    // Counts as found when the archive could not be built, so the expected list is the same in
    // both cases.
    found.push_back(!phar || tables->GetClass(Name(u"Acme\\Tool")) != nullptr);
    auto helper = tables->GetFunction(Name(u"Acme\\helper"));
    // Total parameters in the tens, required ones in the units: helper(int $a, $b = 1) has two and
    // one, giving 21. A missing function gives -1, which no real signature can produce.
    found.push_back(helper ? helper->ParamsCount() * 10 + helper->RequiredParamsCount() : -1);
    auto client = tables->GetClass(Name(u"Acme\\Client"));
    auto send = client ? client->GetMethod(Quillon::PHP::Syntax::Name(u"send"), nullptr) : nullptr;
    // Hundreds hold the parameter count, tens the by-reference flag of the first, units the
    // variadic flag of the second: send(&$m, ...$rest) gives 2 * 100 + 1 * 10 + 1 = 211.
    found.push_back(send ? send->ParamsCount() * 100 + send->IsParamByRef(0) * 10 + send->IsParamVariadic(1) : -1);
    found.push_back(tables->GetConstant(Name(u"Acme\\VERSION")) != nullptr);
    return found;
  };
  std::vector<int> first;
  {
    // The inner scope destroys this project before the next one is built, so the second run can
    // share nothing with it but the files and the cache.
    FolderProject project(dir.U16());
    project.References();
    WaitForPackages();
    first = signature(project.Tables());
    EXPECT_TRUE(project.logger.Contains(u"Storing package acme/lib@2.3.1 cache ...", 0));
    EXPECT_FALSE(project.logger.Contains(u"Storing package acme/dev"));
    EXPECT_FALSE(project.logger.Contains(u"Storing package acme/local"));
  }
  // In order: Client, Dev and Local found, the archive's class found or skipped, 21 for helper,
  // 211 for send, and the constant found.
  EXPECT_EQ(first, (std::vector<int>{1, 1, 1, 1, 21, 211, 1}));
  FolderProject second(dir.U16());
  second.References();
  WaitForPackages();
  EXPECT_TRUE(second.logger.Contains(u"Loaded 1 package(s) from cache in ", 0));
  EXPECT_EQ(signature(second.Tables()), first);
  // Only the cached package was merged into one library; the others stay
  // package projects.
  EXPECT_EQ(second.References().size(), 3u);
}

TEST(ComposerReferencesTest, AnEmptyCacheAsksTheRemoteCheckOnceForTheCacheablePackages) {
  ShortWaits waits;
  Quillon::Testing::LoopbackHttpServer server;
  // Has to be set before the project is built, since the background pass started by References()
  // is what sends the request.
  Quillon::PHP::Composer::CacheWebApi::SetBaseAddress(server.BaseAddress());
  server.Answer(200, "null");
  TempDir dir;
  WriteProject(dir);
  {
    FolderProject project(dir.U16());
    project.References();
    WaitForPackages();
  }
  // A static switch, turned off for the second project only.
  ComposerReferencesSetup::Online.store(false);
  {
    FolderProject offline(dir.U16());
    offline.References();
    WaitForPackages();
  }
  // Both settings are put back before the fatal check below, which would leave the test at once
  // and hand the changed values to the next one.
  ComposerReferencesSetup::Online.store(true);
  Quillon::PHP::Composer::CacheWebApi::SetBaseAddress("");
  auto requests = server.Requests();
  // A null answer only makes the local cache be looked at once more; the
  // check itself is not repeated, and with the check off nothing is sent.
  ASSERT_EQ(requests.size(), 1u);
  // Only the zip release is asked for; the dev version and the path package are never stored, so
  // they are left out of the list.
  EXPECT_EQ(requests[0].Body, R"([{"name":"acme/lib","version":"2.3.1"}])");
}

TEST(ComposerReferencesTest, ManyCachedPackagesLoadTogetherAndTheMissingOnesAreAskedForInTheirOrder) {
  ShortWaits waits;
  Quillon::Testing::LoopbackHttpServer server;
  server.Answer(200, "[]");
  TempDir dir;
  dir.Write("composer.json", R"({"require": {}})");
  std::string installed = R"({"packages": [)";
  const int count = 12;
  for (int i = 0; i < count; ++i) {
    const std::string name = "acme/p" + std::to_string(i);
    // A comma goes before every entry but the first. For i = 1 this appends acme/p1 with version
    // 1.0.1 and install path ../acme/p1, so name, version and class number all carry the same
    // index.
    installed += (i ? "," : "") + std::string(R"({"name": ")") + name + R"(", "version": "1.0.)" + std::to_string(i) +
                 R"(", "dist": {"type": "zip"}, "install-path": "../)" + name + R"("})";
    dir.Write("vendor/" + name + "/src/C.php", "<?php namespace Acme; class C" + std::to_string(i) + " { function m($a, &$b) {} }");
  }
  dir.Write("vendor/composer/installed.json", installed + "]}");
  {
    // This run fills the cache with all twelve packages.
    FolderProject project(dir.U16());
    project.References();
    WaitForPackages();
  }
  // Two stored packages gone: the rest load in the fast pass.
  for (int i : {3, 8}) {
    auto path = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::PackageCachePath(
        Quillon::Platform::Utf8ToUtf16("acme/p" + std::to_string(i)), Quillon::Platform::Utf8ToUtf16("1.0." + std::to_string(i)));
    ASSERT_TRUE(path);
    // remove returns false when there is no such file, so this also proves that the first run
    // stored the package under this name and version.
    ASSERT_TRUE(fs::remove(Quillon::Platform::Utf16ToUtf8(*path)));
  }
  // Set only now, so that the first run, which found none of the twelve in the cache, does not add
  // a request of its own to the one counted below.
  Quillon::PHP::Composer::CacheWebApi::SetBaseAddress(server.BaseAddress());
  FolderProject second(dir.U16());
  second.References();
  WaitForPackages();
  Quillon::PHP::Composer::CacheWebApi::SetBaseAddress("");
  // Twelve packages less the two removed ones.
  EXPECT_TRUE(second.logger.Contains(u"Loaded 10 package(s) from cache in ", 0));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // Package 3 comes before package 8, as in installed.json, even though the packages are loaded
  // together.
  EXPECT_EQ(requests[0].Body, R"([{"name":"acme/p3","version":"1.0.3"},{"name":"acme/p8","version":"1.0.8"}])");
  // Covers the ten from the cache as well as 3 and 8, which had to be read from their files again.
  for (int i = 0; i < count; ++i) {
    auto type = second.Tables()->GetClass(Name(Quillon::Platform::Utf8ToUtf16("Acme\\C" + std::to_string(i))));
    ASSERT_NE(type, nullptr) << i;
    auto method = type->GetMethod(Quillon::PHP::Syntax::Name(u"m"), nullptr);
    ASSERT_NE(method, nullptr) << i;
    // Parameters are counted from zero, so index 1 is &$b.
    EXPECT_TRUE(method->IsParamByRef(1));
  }
}

TEST(ComposerReferencesTest, APackageFileChangedAfterTheLoadIsPickedUp) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  // A release read from its files, not from the cache.
  dir.Write("vendor/composer/installed.json", R"({"packages": [{"name": "acme/lib", "version": "dev-main", "install-path": "../acme/lib"}]})");
  FolderProject project(dir.U16());
  project.References();
  WaitForPackages();
  auto collection = project.ComposerNodesCollection();
  // TryHandle is called on the concrete folder class, hence the cast.
  auto folder = std::dynamic_pointer_cast<Quillon::PHP::Composer::FolderComposerNodes>(collection);
  ASSERT_NE(folder, nullptr);
  dir.Write("vendor/acme/lib/src/Client.php", "<?php namespace Acme; class Client2 {}");
  // Writing the file is not enough here: the change has to be reported, and true means that a
  // package took it.
  EXPECT_TRUE(folder->TryHandle(dir.U16("vendor/acme/lib/src/Client.php"), true));
  // Applies the reported change on this thread instead of waiting for a background pass.
  // References are handed out as const, so the constness is cast away to call the update.
  for (const auto& reference : project.References())
    if (auto* package = dynamic_cast<const Quillon::PHP::Composer::ComposerPackageProject*>(reference.get()))
      const_cast<Quillon::PHP::Composer::ComposerPackageProject*>(package)->UpdateDirtyFiles();
  EXPECT_NE(project.Tables()->GetClass(Name(u"Acme\\Client2")), nullptr);
  // The old class must be gone too: reading a file again replaces its declarations rather than
  // adding to them.
  EXPECT_EQ(project.Tables()->GetClass(Name(u"Acme\\Client")), nullptr);
}

TEST(ComposerReferencesTest, NoComposerFilesOrNoKeptPackagesStartNoWork) {
  ShortWaits waits;
  TempDir bare;
  bare.Write("src/A.php", "<?php class A {}");
  FolderProject none(bare.U16());
  EXPECT_TRUE(none.References().empty());
  // Checked without waiting, as no work may have been started at all. The counter is shared, so
  // this relies on earlier tests having left no loads pending.
  EXPECT_EQ(ProjectContainer::PendingComposerLoads().Count(), 0);

  TempDir ignored;
  ignored.Write("composer.json", "{}");
  // One package on the ignored list and one with a blank name: neither is kept, which leaves an
  // installed.json with nothing to load.
  ignored.Write("vendor/composer/installed.json", R"({"packages": [{"name": "phpstan/php-8-stubs", "version": "1.0.0"}, {"name": " "}]})");
  FolderProject project(ignored.U16());
  EXPECT_TRUE(project.References().empty());
  // True although there are no references: this tells that the project uses Composer, not that a
  // package was kept.
  EXPECT_TRUE(project.HasComposerPackages());
  EXPECT_EQ(ProjectContainer::PendingComposerLoads().Count(), 0);
  EXPECT_FALSE(project.logger.Contains(u"Processing packages in "));
}

TEST(ComposerReferencesTest, TwoPackagesWhoseNamesDifferInCaseAreBothReadAndTheDuplicateLogged) {
  ShortWaits waits;
  TempDir dir;
  dir.Write("composer.json", "{}");
  dir.Write("vendor/composer/installed.json", R"({"packages": [
    {"name": "acme/x", "version": "1.0.0", "install-path": "../acme/x"},
    {"name": "ACME/X", "version": "1.0.0", "install-path": "../acme/y"}]})");
  dir.Write("vendor/acme/x/X.php", "<?php class X {}");
  dir.Write("vendor/acme/y/Y.php", "<?php class Y {}");
  FolderProject project(dir.U16());
  project.References();
  WaitForPackages();
  // The entries have separate folders, so finding both X and Y shows that the second was not
  // dropped as a repeat of the first.
  EXPECT_NE(project.Tables()->GetClass(Name(u"X")), nullptr);
  EXPECT_NE(project.Tables()->GetClass(Name(u"Y")), nullptr);
  // The message names the later of the two entries, spelled as it is listed.
  EXPECT_TRUE(project.logger.Contains(u"Package 'ACME/X' is listed twice", 0));
  EXPECT_TRUE(project.logger.Contains(u"Processing done in ", 0));
}

TEST(ComposerReferencesTest, DisposingDuringTheCooldownEndsTheJobAndReleasesTheCounter) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  // A full minute keeps the job in its cooldown while the checks below look at the counter. It
  // must be set after ShortWaits, which sets it to zero.
  ComposerReferencesSetup::Cooldown.store(60000ms);
  ComposerReferencesSetup::CooldownPoll.store(5ms);
  {
    FolderProject project(dir.U16());
    project.References();
    // The job is already counted when References() returns, so there is no gap in which a waiter
    // could see zero and go on too early.
    EXPECT_GT(ProjectContainer::PendingComposerLoads().Count(), 0);
    EXPECT_TRUE(project.IsLoadPending());
    project.Dispose();
  }
  ComposerReferencesSetup::Cooldown.store(2000ms);
  ComposerReferencesSetup::CooldownPoll.store(100ms);
  WaitForPackages();
  EXPECT_EQ(ProjectContainer::PendingComposerLoads().Count(), 0);
}

TEST(ComposerReferencesTest, DisposingWhilePackagesAreReadCancelsTheProcessing) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  dir.Write("vendor/acme/lib/resources/views/panel.blade.php", "<div>{{ $x }}</div>");
  // The first package's template holds its reader until the project is disposed.
  std::atomic<bool> reached{false};
  // Empty at first because the hook is installed before the project exists; the hook waits for it
  // to be filled in.
  std::atomic<const ProjectContainer*> owner{nullptr};
  // The hook captures locals by reference and runs on a reader's thread. They are declared outside
  // the project's scope, so they outlive the project whose files are being read.
  Quillon::PHP::Composer::BladeBlockProjectionHelper::SetTransformBladeTemplate([&](const std::u16string&) {
    reached.store(true);
    Eventually([&] { return owner.load() != nullptr && owner.load()->IsDisposed(); });
    return std::u16string(u"<?php ");
  });
  {
    FolderProject project(dir.U16());
    // Set before the loading starts, so the hook can see when this project is disposed.
    owner.store(&project);
    project.References();
    // Makes sure that a reader is inside the template before Dispose is called, so the
    // cancellation really hits a read in progress.
    EXPECT_TRUE(Eventually([&] { return reached.load(); }));
    project.Dispose();
    // Looked up right after Dispose with no polling: the processing must have ended and logged
    // this by the time Dispose returns.
    EXPECT_TRUE(project.logger.Contains(u"Processing cancelled.", 0));
    EXPECT_FALSE(project.logger.Contains(u"Processing done in "));
    EXPECT_FALSE(project.logger.Contains(u"Storing package "));
  }
  Quillon::PHP::Composer::BladeBlockProjectionHelper::SetTransformBladeTemplate(nullptr);
  WaitForPackages();
}

// A clock the test moves by hand.
std::atomic<int64_t> fakeNowMs{0};
// Keeps its time in an atomic at namespace scope, because it takes no state of its own and
// background threads call it while the test moves the time on.
ComposerReferencesSetup::Clock::time_point FakeNow() {
  return ComposerReferencesSetup::Clock::time_point(std::chrono::milliseconds(fakeNowMs.load()));
}
struct FakeClock {
  FakeClock() {
    // Starts from the real time, and is set before the clock is swapped so that no thread reads
    // the initial zero.
    fakeNowMs.store(std::chrono::duration_cast<std::chrono::milliseconds>(ComposerReferencesSetup::Clock::now().time_since_epoch()).count());
    ComposerReferencesSetup::SetClock(&FakeNow);
  }
  ~FakeClock() { ComposerReferencesSetup::SetClock(nullptr); }
  void Advance(std::chrono::milliseconds by) { fakeNowMs.fetch_add(by.count()); }
};

TEST(ComposerReferencesTest, FilesThatKeepChangingDelayStoringUntilThePackageIsQuiet) {
  ShortWaits waits;
  ComposerReferencesSetup::QuietPeriod.store(60000ms);
  TempDir dir;
  WriteProject(dir);
  auto stored = [&](const FolderProject& project) { return project.logger.Contains(u"Storing package acme/lib@2.3.1 cache ..."); };
  {
    // Declared before the project, so the project is destroyed first and its background work does
    // not outlive the fake clock.
    FakeClock clock;
    FolderProject project(dir.U16());
    project.References();
    // WaitForPackages would time out here: the store is still pending, and the quiet period cannot
    // pass while the clock stands still. The log is polled instead.
    ASSERT_TRUE(Eventually([&] { return project.logger.Contains(u"Processing done in "); }));
    // Real time, enough for about ten store polls of 5 ms, so a store that ignored the quiet
    // period would have shown up.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stored(project));

    // A change 50 s after the read is read again, and the quiet period starts over.
    auto folder = std::dynamic_pointer_cast<Quillon::PHP::Composer::FolderComposerNodes>(project.ComposerNodesCollection());
    ASSERT_NE(folder, nullptr);
    dir.Write("vendor/acme/lib/src/Client.php", "<?php namespace Acme; class Client2 {}");
    // Moved on before the change is reported, so the new quiet period counts from the 50 second
    // mark.
    clock.Advance(50000ms);
    EXPECT_TRUE(folder->TryHandle(dir.U16("vendor/acme/lib/src/Client.php"), true));
    // The test does not call UpdateDirtyFiles here; the background job has to pick the change up
    // by itself.
    EXPECT_TRUE(Eventually([&] { return project.Tables()->GetClass(Name(u"Acme\\Client2")) != nullptr; }));
    // Now 80 s after the first read but only 30 s after the change, so a quiet period of 60 s that
    // had not started over would already have let the store through.
    clock.Advance(30000ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stored(project));

    // 30 s + 31 s = 61 s since the change, just past the 60 s limit.
    clock.Advance(31000ms);
    EXPECT_TRUE(Eventually([&] { return stored(project); }));
    // The message announces the store; this waits until the job has finished, so the next project
    // finds the complete cache entry.
    WaitForPackages();
  }
  // What was stored is the changed package (the packages that are not cached
  // are quiet at once again).
  ComposerReferencesSetup::QuietPeriod.store(0ms);
  FolderProject second(dir.U16());
  second.References();
  WaitForPackages();
  EXPECT_TRUE(second.logger.Contains(u"Loaded 1 package(s) from cache in ", 0));
  EXPECT_NE(second.Tables()->GetClass(Name(u"Acme\\Client2")), nullptr);
  EXPECT_EQ(second.Tables()->GetClass(Name(u"Acme\\Client")), nullptr);
}

}  // namespace

namespace {
// The address a library node of a package keeps: "path#line".
std::u16string UriOf(const void* node) {
  // A cast from void* does not adjust the pointer, so callers must pass a BaseLibraryNode pointer,
  // as LibraryNodeOf returns, and not one to another base of the same object.
  const auto* library = static_cast<const Quillon::PHP::Nodes::Library::BaseLibraryNode*>(node);
  std::u16string address;
  int32_t line = 0;
  // A null node or one without an address gives an empty string, so a failed lookup shows up as a
  // mismatch in the comparison instead of a crash.
  if (!library || !library->TryGetUri(address, line)) return u"";
  return address;
}
template <class T>
const Quillon::PHP::Nodes::Library::BaseLibraryNode* LibraryNodeOf(const std::shared_ptr<T>& node) {
  // Goes from the node's interface to its library base at run time; gives null for a null node or
  // one that does not come from a library.
  return dynamic_cast<const Quillon::PHP::Nodes::Library::BaseLibraryNode*>(node.get());
}
}  // namespace

TEST(ComposerReferencesTest, MergingCachedPackagesLeavesTheRecordsTheirOwnLibrariesReadAlone) {
  ShortWaits waits;
  TempDir dir;
  WriteProject(dir);
  {
    // Fills the cache, so that the second project has a package to load from it and merge.
    FolderProject project(dir.U16());
    project.References();
    WaitForPackages();
  }
  // With the clock held before the cooldown ends, the pass that merges the
  // cached packages waits until it runs again.
  struct HeldClock {
    HeldClock() {
      // The cooldown must be above zero, or a clock standing still would hold nothing back.
      // ShortWaits resets it at the end; the destructor here only gives back the clock.
      ComposerReferencesSetup::Cooldown.store(1000ms);
      // Returns the same instant on each call, so no time ever seems to pass.
      ComposerReferencesSetup::SetClock([] { return ComposerReferencesSetup::Clock::time_point::min(); });
    }
    ~HeldClock() { ComposerReferencesSetup::SetClock(nullptr); }
  } held;
  FolderProject second(dir.U16());
  std::shared_ptr<const Quillon::PHP::Composer::ComposerPackageProject> lib;
  for (const auto& reference : second.References())
    if (auto package = std::dynamic_pointer_cast<const Quillon::PHP::Composer::ComposerPackageProject>(reference))
      if (package->ProjectName() == u"acme/lib") lib = package;
  ASSERT_NE(lib, nullptr);
  // Loading from the cache does not wait for the cooldown, so the package gets its own library
  // while the merge is still held back.
  ASSERT_TRUE(Eventually([&] { return lib->IsCached(); }));
  // The package's own library is read while the merge runs, as the analysis
  // of a file opened meanwhile does; its nodes are made from the records the
  // merge reads.
  std::atomic<bool> merged{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!merged.load()) {
        // The address itself is not used: asking for it makes the node and reads its record, which
        // is what has to overlap with the merge.
        if (auto client = lib->GetClass(Name(u"Acme\\Client"))) UriOf(LibraryNodeOf(client));
      }
    });
  // Lets the merge go only once the readers have been started.
  ComposerReferencesSetup::SetClock(nullptr);
  WaitForPackages();
  // The package project is disposed once the merged library takes its place, so this marks the end
  // of the merge. The shared pointer keeps the object alive for the checks below.
  ASSERT_TRUE(Eventually([&] { return lib->IsDisposed(); }));
  merged.store(true);
  for (auto& reader : readers) reader.join();
  // The package's library places its declarations below the package's
  // folder, whether their nodes were made before the merge or after; the
  // merged one below the vendor folder.
  EXPECT_EQ(UriOf(LibraryNodeOf(lib->GetClass(Name(u"Acme\\Client")))), u"src/Client.php");
  // The readers asked only for Client, so this node is first requested after the merge and shows
  // that the record still holds the path below the package's folder.
  EXPECT_EQ(UriOf(LibraryNodeOf(lib->GetFunction(Name(u"Acme\\helper")))), u"src/functions.php");
  EXPECT_EQ(UriOf(LibraryNodeOf(second.Tables()->GetFunction(Name(u"Acme\\helper")))), u"acme/lib/src/functions.php");
}
