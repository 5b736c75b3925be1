/*
 * Tests the workspace project: which files it finds and indexes, how exclusions, language
 * features, warning flags and analysis scope act, who owns a file's text when editor and disk
 * compete, and how Composer archives are served. Many tests build a real directory tree, add it as
 * a folder and call WaitIndexed before they ask for nodes, error slots or log lines, because
 * loading runs in the background. Others skip the disk and hand documents to the project directly,
 * which lets them choose the exact moment a text arrives. Some settings are static to the process
 * and are put back by small guard objects.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "analysis/errors/Err.h"
#include "features/editor/EncodingHelper.h"
#include "model/ComposerTestSupport.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/ast/AstHelpers.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/composer/ComposerPackageProject.h"
#include "model/library/LibraryNodeFromContent.h"
#include "model/library/LibraryNodesProvider.h"
#include "server/PhpSourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Expressions.h"
#include "syntax/Statements.h"
#include "text/Names.h"
#include "text/TextSnap.h"
#include "WorkspaceTestSupport.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::PHP::ControlFlow::Analysis::Errors::CommonError;
using Quillon::PHP::ControlFlow::Analysis::Errors::Err;
using Quillon::PHP::Syntax::QualifiedName;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
using Quillon::Testing::TempDir;
using Quillon::Testing::WorkspaceFixture;
namespace fs = std::filesystem;

namespace {

// Works on the path text alone, so symbolic links are not resolved and a file reached through a
// link keeps the link's name. The set drops duplicates, which is why the discovery test compares
// the size of the raw list as well.
std::set<std::string> Relative(const std::vector<std::u16string>& paths, const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& path : paths) names.insert(fs::path(Utf16ToUtf8(path)).lexically_relative(dir.Path()).string());
  return names;
}

// Collects paths as the project reports them, repeats included, so a directory walked twice shows
// up as a longer list.
std::vector<std::u16string> Walk(WorkspaceProject& project, const TempDir& dir) {
  std::vector<std::u16string> paths;
  project.EnumeratePhpFilesInFolder(Utf8ToUtf16(dir.Path().string()),
                                    [&](const std::u16string& path) { paths.push_back(path); }, false);
  return paths;
}

TEST(WorkspaceProjectTest, AFolderThatDiffersOnlyInLetterCaseIsRefused) {
  WorkspaceFixture fixture;
  TempDir dir;
  EXPECT_TRUE(fixture.project->AddFolder(dir.Uri()));
  // The whole URI is put in capitals, scheme included; characters outside a to z stay as they are.
  std::u16string upper = dir.Uri().ToString();
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  EXPECT_FALSE(fixture.project->AddFolder(ClientUri(upper)));
  EXPECT_EQ(fixture.project->Folders()->size(), 1u);
  // The directory is declared after the fixture and so deleted before it; waiting here lets the
  // load end while the folder still exists.
  ASSERT_TRUE(fixture.WaitIndexed());
}

TEST(WorkspaceProjectTest, DiscoveryKeepsToPhpFilesAndLeavesIgnoredOnesOut) {
  TempDir dir, outside;
  const std::string views = "storage/framework/views/";
  // Names that differ in one respect each: extension, its letter case, or an ignored directory at
  // the top or deeper down.
  for (const char* file : {"a.php", "b.PHP", "c.js", "d.inc", "e.phtml", "node_modules/x.php", "src/node_modules/y.php",
                           ".git/h.php", "other/o.php"})
    dir.Write(file, "<?php\n");
  dir.Write(views + "0123456789abcdef0123456789abcdef.php", "<?php");  // compiled: ignored
  dir.Write(views + "0123456789abcdef0123456789abcdeF.php", "<?php");  // a capital: kept
  dir.Write(views + "0123456789abcdef0123456789abcde.php", "<?php");   // 31 characters: kept
  outside.Write("z.php", "<?php");
  fs::create_directory_symlink(dir.Path(), dir.Path() / "src" / "back");    // back to an enclosing directory
  fs::create_directory_symlink(dir.Path() / "other", dir.Path() / "again");  // a second way into a folder
  fs::create_directory_symlink(outside.Path(), dir.Path() / "ext");          // out of the workspace

  WorkspaceFixture fixture;
  ASSERT_TRUE(fixture.project->AddFolder(dir.Uri()));
  ASSERT_TRUE(fixture.WaitIndexed());
  // c.js and d.inc are missing for their extensions, the node_modules and .git files for their
  // directories. other/o.php appears once and under its real path, although the link again leads
  // to it too.
  const std::set<std::string> expected = {"a.php", "b.PHP", "e.phtml", "other/o.php",
                                          views + "0123456789abcdef0123456789abcdeF.php",
                                          views + "0123456789abcdef0123456789abcde.php"};
  auto walked = Walk(*fixture.project, dir);
  EXPECT_EQ(walked.size(), expected.size());  // each directory once
  EXPECT_EQ(Relative(walked, dir), expected);
  // The index must agree with the walk: each expected file also has a node in the project.
  for (const auto& name : expected) EXPECT_NE(fixture.project->GetNode(dir.UriOf(name).ToString()), nullptr) << name;
  EXPECT_EQ(fixture.project->GetNode(dir.UriOf("ext/z.php").ToString()), nullptr);
  EXPECT_TRUE(fixture.host.Logged(u"links outside the workspace folders", false));

  // "*.inc" makes inc files PHP; nothing makes js files PHP.
  fixture.project->AddFileFilter(u"*.inc");
  fixture.project->AddFileFilter(u"*.js");
  fixture.project->AddFileFilter(u"inc");
  // A fresh walk, because a filter changes what is found from then on, not the list already
  // collected.
  auto more = Relative(Walk(*fixture.project, dir), dir);
  EXPECT_TRUE(more.count("d.inc"));
  EXPECT_FALSE(more.count("c.js"));
}

TEST(WorkspaceProjectTest, SetExcludeRemovesExcludedFilesAndReadsIncludedOnes) {
  TempDir dir;
  dir.Write("a.php", "<?php");
  dir.Write("gen/b.php", "<?php");
  dir.Write("gen/deep/c.php", "<?php");
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  project.AddFolder(dir.Uri());
  ASSERT_TRUE(fixture.WaitIndexed());
  ASSERT_NE(project.GetNode(dir.UriOf("gen/b.php").ToString()), nullptr);

  // The task covers the change of the exclusions and WaitIndexed the background reads after it, so
  // both waits are needed before nodes are checked.
  project.SetExclude({u"gen"}).Get();
  ASSERT_TRUE(fixture.WaitIndexed());
  EXPECT_EQ(project.GetNode(dir.UriOf("gen/b.php").ToString()), nullptr);
  EXPECT_EQ(project.GetNode(dir.UriOf("gen/deep/c.php").ToString()), nullptr);
  EXPECT_NE(project.GetNode(dir.UriOf("a.php").ToString()), nullptr);
  // x.php does not exist on disk: the answer comes from the path alone.
  EXPECT_TRUE(project.IsIgnoredFileName(Utf8ToUtf16((dir.Path() / "gen" / "x.php").string())));

  project.SetExclude({u"**/deep"}).Get();
  ASSERT_TRUE(fixture.WaitIndexed());
  EXPECT_NE(project.GetNode(dir.UriOf("gen/b.php").ToString()), nullptr);
  EXPECT_EQ(project.GetNode(dir.UriOf("gen/deep/c.php").ToString()), nullptr);
  // The default names stay.
  EXPECT_TRUE(project.IsIgnoredFileName(Utf8ToUtf16((dir.Path() / ".idea" / "x.php").string())));
}

TEST(WorkspaceProjectTest, AnXmlDeclarationTurnsShortOpenTagsOffInAutoMode) {
  // One text under one mode, and whether short open tags should be on for it.
  struct Case {
    ShortOpenTagMode mode;
    std::u16string text;
    bool shortTags;
  };
  // The declaration counts when it ends within the first 64 characters. After 59 spaces the five
  // characters of <?xml end at exactly 64 and count; after 60 they end at 65 and do not. A fixed
  // mode ignores the text.
  const Case cases[] = {
      {ShortOpenTagMode::Auto, u"<?xml version=\"1.0\"?>\n<?php", false},
      {ShortOpenTagMode::Auto, u"<html>\n<?xml ?>", false},
      {ShortOpenTagMode::Auto, std::u16string(59, u' ') + u"<?xml", false},
      {ShortOpenTagMode::Auto, std::u16string(60, u' ') + u"<?xml", true},  // ends past the first 64 characters
      {ShortOpenTagMode::Auto, u"<?php echo 1;", true},
      {ShortOpenTagMode::True, u"<?xml version=\"1.0\"?>", true},
      {ShortOpenTagMode::False, u"<?php", false},
  };
  WorkspaceFixture fixture;
  for (const auto& c : cases) {
    fixture.host.shortOpenTags = c.mode;
    auto features = static_cast<uint32_t>(fixture.project->GuessLanguageFeatures(c.text));
    // Bit 0 carries the short open tags. The remaining bits must be the same in each case, so
    // neither mode nor text may change them.
    EXPECT_EQ((features & 1u) != 0, c.shortTags) << Utf16ToUtf8(c.text);
    EXPECT_EQ(features & ~1u, 0x1fff0u);
  }
}

TEST(WorkspaceProjectTest, WarningFlagsFollowLoadingFoldersAndTheEditor) {
  TempDir dir;
  dir.Write("a.php", "<?php function f() {}");
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  EXPECT_EQ(project.WarningFlags(nullptr), 42);  // no folders: unknown symbols are not reported
  project.AddFolder(dir.Uri());
  ASSERT_TRUE(fixture.WaitIndexed());
  // One folder adds bit 1 to the 42 from before: 42 + 1 = 43.
  EXPECT_EQ(project.WarningFlags(nullptr), 43);
  auto document = fixture.host.Open(project, dir.UriOf("a.php").ToString(), u"<?php function f() {}");
  // Parses the editor's text at once, so that the node and the parsed unit used below exist.
  document->ParseDirty(u"test");
  auto node = project.GetNode(dir.UriOf("a.php").ToString());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(project.IsOpenedInEditor(*node));
  auto unit = document->ParsedUnit();
  project.FolderCounter().Increment();  // as while a folder is walked
  EXPECT_TRUE(project.IsLoadPending());
  // While a load is pending, bits 32 and 1 are missing from 43: 43 - 32 - 1 = 10.
  EXPECT_EQ(project.WarningFlags(nullptr), 10);
  // A unit opened in the editor adds 0x40 to whatever the state of loading gives: 10 + 64 = 74,
  // which is 0x4A.
  EXPECT_EQ(project.WarningFlags(unit.get()), 0x4A);
  // Takes back the increment above; without it the project would go on reporting a pending load.
  project.FolderCounter().Decrement();
  EXPECT_EQ(project.WarningFlags(unit.get()), 43 | 0x40);
}

TEST(WorkspaceProjectTest, AnEditWithSyntaxErrorsDoesNotAskForARefresh) {
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  int refreshes = 0;
  project.UpdateCompleted().Subscribe([&] { ++refreshes; });
  // The first refresh after loading brings the level down to 1.
  project.UpdateLazy(1);
  // A lazy refresh becomes due after a delay, which this sleep outlasts; the check that follows
  // then raises the event on this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  project.CheckIfUpdateCompleted();
  ASSERT_EQ(refreshes, 1);
  // The starting point for what follows: a level still above 1 would hide whether an edit raised
  // it.
  ASSERT_EQ(project.RefreshLevel(), 1);

  auto broken = fixture.host.Open(project, u"file:///w/a.php", u"<?php function f( {");
  broken->ParseDirty(u"test");
  ASSERT_TRUE(broken->LastParseHadSyntaxErrors());
  EXPECT_EQ(project.RefreshLevel(), 1);
  EXPECT_NE(project.Bucket().TryGet(ClientUri(u"file:///w/a.php")), nullptr);  // its syntax errors, for publishing

  // The counterpart: an edit without syntax errors does raise the level to 2, so the unchanged
  // level above is due to the errors.
  auto clean = fixture.host.Open(project, u"file:///w/b.php", u"<?php function g() {}");
  clean->ParseDirty(u"test");
  EXPECT_EQ(project.RefreshLevel(), 2);
}

// A text read from disk, as the parse queue makes it.
std::shared_ptr<PhpTextDocument> ReadFromDisk(WorkspaceProject& project, const ClientUri& uri, std::u16string text) {
  // The tests pass the finished document to UpdateNode themselves and so decide when the disk's
  // text arrives.
  auto snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, std::move(text), 0);
  return std::make_shared<PhpTextDocument>(&project, uri, snapshot, project.LanguageFeatures(), VersionStamp::NowTicks(), -1);
}

// Whether the project's node of the file is the document's.
bool HoldsFile(WorkspaceProject& project, const ClientUri& uri, const PhpTextDocument& document) {
  // Compares identity, not content. The cast brings both pointers to the same base type, and a
  // file without a node gives false.
  auto node = project.GetNode(uri.ToString());
  return node && node.get() == static_cast<const Quillon::PHP::Nodes::Project::IFileInfo*>(document.ParsedNodeValue().get());
}

// A file without an error record or without a parser slot counts as having no errors.
bool HasParserErrors(WorkspaceProject& project, const ClientUri& uri) {
  auto file = project.Bucket().TryGet(uri);
  auto slot = file ? file->Get(FileErrors::Parser) : nullptr;
  return slot && slot->HasErrors();
}

// Runs the action once, from inside the parse of the given document: the
// other side of a race lands while that parse is under way.
struct DuringParse {
  // The hook is static, shared by all documents, so one of these objects may exist at a time. The
  // flag is held by shared pointer because copies of the function must see the same value.
  DuringParse(std::shared_ptr<PhpTextDocument> document, std::function<void()> action) {
    PhpTextDocument::SetParseHook([document, action, done = std::make_shared<bool>(false)](const PhpSourceUnit& unit) {
      // The action parses other documents, which call this hook again; the comparison passes them
      // by. The flag is set before the action runs, so a second parse of the same document cannot
      // start it twice.
      if (*done || unit.Document().get() != document.get()) return;
      *done = true;
      action();
    });
  }
  // Clears the hook, which would otherwise keep the document alive and go on calling an action
  // whose captured variables are gone.
  ~DuringParse() { PhpTextDocument::SetParseHook(nullptr); }
};

TEST(WorkspaceProjectTest, WhileTheEditorHoldsAFileTheDiskNeverReplacesItsText) {
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  const ClientUri uri(u"file:///w/open.php");
  // The unsaved text has a syntax error and the saved one has none, so the file's error state
  // tells which text the project holds.
  const std::u16string saved = u"<?php\nfunction f() {}\n", unsaved = u"<?php\n$a = ;\n";

  // The read began before the editor opened the file and ends after the
  // editor's text went in: the editor's text and its error stay.
  auto disk = ReadFromDisk(project, uri, saved);
  std::shared_ptr<PhpTextDocument> editor;
  {
    // The disk's document is parsed first, and in the middle of that parse the editor opens the
    // file and puts its own text in.
    DuringParse opening(disk, [&] {
      editor = fixture.host.Open(project, uri.ToString(), unsaved);
      project.UpdateNode(editor, u"document opened");
    });
    // Null means the result was refused: by the end of the parse the editor holds the file.
    EXPECT_EQ(project.UpdateNode(disk, u"ParseQueue"), nullptr);
  }
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(HoldsFile(project, uri, *editor));
  EXPECT_TRUE(HasParserErrors(project, uri));

  // A read that fails, or a file deleted on disk, leaves the open file be.
  project.UpdateFile(uri, false);  // no such file on this disk
  ASSERT_TRUE(fixture.WaitIndexed());
  // False says that nothing was removed, because the file is open. The same call succeeds at the
  // end, once it is closed.
  EXPECT_FALSE(project.RemoveFileUnlessOpen(uri, true));
  EXPECT_TRUE(HoldsFile(project, uri, *editor));

  // Closed while its text was parsed, and the disk's text read meanwhile:
  // the disk holds the file again.
  auto reopened = fixture.host.Open(project, uri.ToString(), unsaved);
  auto again = ReadFromDisk(project, uri, saved);
  {
    // The reverse race: while the editor's text is parsed the file is closed, and the disk's text
    // is accepted because no editor holds it any more.
    DuringParse closing(reopened, [&] {
      fixture.host.Close(uri);
      EXPECT_NE(project.UpdateNode(again, u"ParseQueue"), nullptr);
    });
    // The parse that was under way belongs to a closed document, so its result is dropped and does
    // not overwrite the disk's newer node.
    EXPECT_EQ(project.UpdateNode(reopened, u"document opened"), nullptr);
  }
  EXPECT_TRUE(HoldsFile(project, uri, *again));
  EXPECT_FALSE(HasParserErrors(project, uri));
  EXPECT_TRUE(project.RemoveFileUnlessOpen(uri, true));
}

TEST(WorkspaceProjectTest, LoadStatusIsReportedOnceItIsDue) {
  TempDir dir;
  dir.Write("a.php", "<?php");
  dir.Write("b/c.php", "<?php");
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  std::vector<WorkspaceProject::LoadStatusParams> reports;
  // Subscribed before the folder is added, so no report of the loading is missed.
  project.LoadStatusUpdate().Subscribe([&](const WorkspaceProject::LoadStatusParams& status) { reports.push_back(status); });
  project.AddFolder(dir.Uri());
  ASSERT_TRUE(fixture.WaitIndexed());
  // Loading asked for a report one second after it started; the heartbeat
  // sends it once that time has come.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  project.DoEvents();
  ASSERT_FALSE(reports.empty());
  // The last report must show the finished state: two files, nothing waiting to be parsed or
  // analysed, and no load pending.
  EXPECT_EQ(reports.back().TotalFiles, 2);
  EXPECT_EQ(reports.back().PendingParse, 0);
  EXPECT_EQ(reports.back().PendingAnalysis, 0);
  EXPECT_FALSE(reports.back().IsLoadPending);
  // Nothing changed since: nothing more to say.
  size_t count = reports.size();
  project.DoEvents();
  EXPECT_EQ(reports.size(), count);
}

// Like HasParserErrors, but for the slot the analysis fills; the two are kept apart, so a scope
// change can clear one without the other.
bool HasAnalysisErrors(WorkspaceProject& project, const ClientUri& uri) {
  auto file = project.Bucket().TryGet(uri);
  auto slot = file ? file->Get(FileErrors::Analysis) : nullptr;
  return slot && slot->HasErrors();
}

// Goes through the scopes in turn: the initial one, none, the whole workspace, and open files
// alone. Two things are checked, which files the analysis visits and whose diagnostics remain.
TEST(WorkspaceProjectTest, TheProblemsScopeDecidesWhichFilesAreAnalysed) {
  TempDir dir;
  dir.Write("a.php", "<?php");
  dir.Write("b.php", "<?php");
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  // The file checks find one error in every file they are given, and say which.
  std::mutex lock;
  // A multiset, because a file may be analysed more than once and each visit should count.
  std::multiset<std::u16string> checked;
  project.Analysis().SetValidators([&](const Quillon::PHP::Syntax::Ast::GlobalCode& file, bool,
                                       Quillon::PHP::ControlFlow::Analysis::ErrorList& diagnostics) {
    {
      std::lock_guard<std::mutex> guard(lock);
      checked.insert(file.SourceUnit()->FilePath());
    }
    // An error in any file that is checked makes the analysis slot a sign that the file was
    // visited.
    diagnostics.push_back(std::make_shared<CommonError>(Quillon::PHP::Text::Span(0, 1), Err::UnusedUse()));
  });
  // Takes the record and leaves it empty, so a later phase sees its own visits alone.
  auto takeChecked = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(checked, {});
  };
  using Nodes = Quillon::PHP::Nodes::Sequence<Quillon::PHP::Nodes::Project::FileNodePtr>;
  // Collects the nodes at the time of the call, for the bulk and the single enqueue alike.
  auto all = [&] {
    std::vector<Quillon::PHP::Nodes::Project::FileNodePtr> nodes;
    for (const auto& node : project.Files()) nodes.push_back(node);
    return nodes;
  };
  // Asks for the task when called, so call it after the files are enqueued. It gives up after 30
  // seconds, and a canceled or failed analysis counts as false.
  auto analysed = [&] {
    auto task = project.AnalysisCompletedTask();
    return task.Wait(std::chrono::milliseconds(30000)) && task.IsCompletedSuccessfully();
  };
  const auto a = dir.UriOf("a.php"), b = dir.UriOf("b.php");

  project.AddFolder(dir.Uri());
  ASSERT_TRUE(fixture.WaitIndexed());
  ASSERT_TRUE(analysed());
  EXPECT_TRUE(takeChecked().empty());  // closed files are not analysed while only open ones are shown
  auto open = fixture.host.Open(project, a.ToString(), u"<?php");
  open->ParseDirty(u"test");  // the editor's change gets the open file analysed
  ASSERT_TRUE(analysed());
  EXPECT_EQ(takeChecked().count(a.ToString()), 1u);
  EXPECT_TRUE(HasAnalysisErrors(project, a));

  project.SetProblemsAnalysisScope(WorkspaceProject::ScopeNone);
  // No wait comes before this check: changing the scope itself has to clear the diagnostics.
  EXPECT_FALSE(HasAnalysisErrors(project, a));
  // Enqueues the files both as a group and one by one, since either way must respect the scope.
  project.EnqueueNodes(Nodes::FromVector(all()), true);
  for (const auto& node : all()) project.EnqueueNode(node);
  ASSERT_TRUE(analysed());
  EXPECT_TRUE(takeChecked().empty());
  EXPECT_TRUE(project.Bucket().IsEmpty());

  project.SetProblemsAnalysisScope(WorkspaceProject::ScopeWorkspace);
  // The wider scope is followed by an explicit enqueue, so that the closed file b.php is analysed
  // as well.
  project.EnqueueNodes(Nodes::FromVector(all()), true);
  ASSERT_TRUE(analysed());
  EXPECT_TRUE(HasAnalysisErrors(project, a));
  EXPECT_TRUE(HasAnalysisErrors(project, b));

  // Only the open file keeps its analysis diagnostics, and only it is analysed.
  project.SetProblemsAnalysisScope(WorkspaceProject::ScopeOpened);
  EXPECT_TRUE(HasAnalysisErrors(project, a));
  // b.php is closed, so its diagnostics go as soon as the scope narrows, while those of a.php
  // stay.
  EXPECT_FALSE(HasAnalysisErrors(project, b));
  // Throws away the visits of the workspace phase; b.php was checked there and would spoil the
  // count below.
  takeChecked();
  project.EnqueueNodes(Nodes::FromVector(all()), true);
  ASSERT_TRUE(analysed());
  auto last = takeChecked();
  EXPECT_EQ(last.count(b.ToString()), 0u);
  // At least one visit, not exactly one, as the open file may be analysed again for other reasons.
  EXPECT_GE(last.count(a.ToString()), 1u);
}

// Puts files and links in one folder that could stop or stall a load, and expects the load to end,
// ordinary files to be indexed and refused ones to be named in the log.
TEST(WorkspaceProjectTest, AHostileTreeIsIndexedToTheEnd) {
  TempDir dir, outside;
  outside.Write("o.php", "<?php");
  dir.Write("ok.php", "<?php function ok() {}");
  // The byte E9 is an accented e in Latin-1, but not valid UTF-8 in this place.
  dir.Write("latin1.php", std::string("<?php // caf\xE9\n$a = 1;"));
  // C3 announces a two-byte character, but 28 is a plain parenthesis and cannot continue it; FF
  // never occurs in UTF-8.
  dir.Write("invalid.php", std::string("<?php $s = '\xC3\x28\xFF';"));
  auto locked = dir.Write("locked.php", "<?php");
  ::chmod(locked.c_str(), 0);
  const bool canLock = ::geteuid() != 0;  // root reads it anyway
  ::mkfifo((dir.Path() / "fifo.php").c_str(), 0644);
  {
    // 50 MB of comment, sparse on disk.
    std::ofstream big(dir.Path() / "big.php", std::ios::binary);
    big << "<?php /*";
    // Seeking past the end before the last write leaves a hole, so the file has a length of 50 *
    // 1048576 = 52428800 bytes and a little more, yet takes up little disk space. The stream
    // closes with this block, before the folder is loaded.
    big.seekp(50 << 20);
    big << "*/";
  }
  fs::create_directories(dir.Path() / "loop");
  // The link points to the directory it lies in, so a walk that followed it without remembering
  // where it had been would go round in circles.
  fs::create_directory_symlink(dir.Path() / "loop", dir.Path() / "loop" / "self");
  fs::create_directory_symlink(outside.Path(), dir.Path() / "away");

  WorkspaceFixture fixture;
  fixture.project->AddFolder(dir.Uri());
  ASSERT_TRUE(fixture.WaitIndexed(std::chrono::seconds(60)));
  auto& project = *fixture.project;
  EXPECT_EQ(project.PendingLoadCount(), 0);
  for (const char* name : {"ok.php", "latin1.php", "invalid.php"})
    EXPECT_NE(project.GetNode(dir.UriOf(name).ToString()), nullptr) << name;
  EXPECT_EQ(project.GetNode(dir.UriOf("big.php").ToString()), nullptr);
  EXPECT_TRUE(fixture.host.Logged(u"big.php is not read"));
  // Opening a pipe to read normally blocks until someone writes to it. Nobody does here, so
  // reading it like a file would hold up the load.
  EXPECT_EQ(project.GetNode(dir.UriOf("fifo.php").ToString()), nullptr);
  EXPECT_EQ(project.GetNode(dir.UriOf("away/o.php").ToString()), nullptr);
  if (canLock) {
    EXPECT_EQ(project.GetNode(dir.UriOf("locked.php").ToString()), nullptr);
    EXPECT_TRUE(fixture.host.Logged(u"locked.php could not be read.", true));
  }
  // The bytes that are not UTF-8 became replacement characters; the code
  // around them still parses.
  std::u16string text;
  // The same bytes as in invalid.php, decoded directly to look at the resulting text.
  auto bytes = std::string("<?php $s = '\xC3\x28\xFF';");
  Quillon::PHP::Editor::EncodingHelper::DetectEncoding(u"/w/invalid.php", std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0, bytes.size(), text);
  EXPECT_NE(text.find(u'\ufffd'), std::u16string::npos);
  // No error record means that the parser found nothing to report in spite of the replaced
  // characters.
  EXPECT_EQ(project.Bucket().TryGet(dir.UriOf("invalid.php")), nullptr);
  EXPECT_EQ(project.Bucket().TryGet(dir.UriOf("latin1.php")), nullptr);
}

// The server makes every unit for its document: the project's source-unit
// service is the server's, whose factory must never be reached.
TEST(WorkspaceProjectTest, TheSourceUnitServiceIsTheServersOwn) {
  WorkspaceFixture fixture;
  auto provider = fixture.project->GetService<Quillon::PHP::Syntax::SourceUnitProvider>();
  // The cast fails for any other provider, so this tells the server's own class from one the
  // container supplies.
  ASSERT_NE(dynamic_cast<Quillon::PHP::LanguageServer::PhpSourceUnitProvider*>(provider.get()), nullptr);
  try {
    provider->CreateSourceUnit(u"<?php", u"/a.php", Quillon::PHP::Syntax::LanguageFeatures::Php85Set,
                               Quillon::PHP::Syntax::LexicalStates::INITIAL);
    ADD_FAILURE() << "the factory answered";
  } catch (const Quillon::Platform::InvalidOperationException& e) {
    EXPECT_STREQ(e.what(), "Should not be reached");
  }
  // The other services stay the container's.
  EXPECT_NE(fixture.project->GetService<Quillon::PHP::Nodes::Project::IProjectFolderContentService>(), nullptr);
}

// The background passes of the Composer support start at once, over a
// package cache of the test's own.
struct ComposerAtOnce {
  using Setup = Quillon::PHP::Composer::ComposerReferencesSetup;
  using Provider = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider;
  // The old cache root is saved in the initializer, before the body replaces it. These settings
  // are static, so they hold for the whole process until the destructor runs.
  explicit ComposerAtOnce(const TempDir& cache) : previousCache(Provider::PackageCacheRoot()) {
    Provider::SetPackageCacheRoot(Utf8ToUtf16(cache.Path().string()));
    Setup::Cooldown.store(std::chrono::milliseconds(0));
    Setup::CooldownPoll.store(std::chrono::milliseconds(5));
    Setup::QuietPeriod.store(std::chrono::milliseconds(0));
    Setup::StorePoll.store(std::chrono::milliseconds(5));
  }
  // Gives the passes their longer times again and restores the saved cache root, so later tests in
  // the process do not use this test's directory.
  ~ComposerAtOnce() {
    Setup::Cooldown.store(std::chrono::milliseconds(2000));
    Setup::CooldownPoll.store(std::chrono::milliseconds(100));
    Setup::QuietPeriod.store(std::chrono::milliseconds(60000));
    Setup::StorePoll.store(std::chrono::milliseconds(5000));
    Provider::SetPackageCacheRoot(previousCache);
  }
  std::u16string previousCache;
};

TEST(WorkspaceProjectTest, PharArchivesOfComposerPackagesAreServedThroughTheWorkspace) {
  using Quillon::PHP::Composer::ComposerPackageProject;
  using Quillon::PHP::Nodes::Library::LibraryNodeFromContent;
  TempDir dir, cache;
  // Declared after the two directories, so the cache root is put back before the cache directory
  // is deleted. The fixtures inside the loop are gone by then.
  ComposerAtOnce composer(cache);
  dir.Write("composer.json", R"({"require": {"acme/tools": "^1.2", "acme/edge": "dev-main"}})");
  // The install paths are relative to vendor/composer: ../acme/tools means vendor/acme/tools.
  dir.Write("vendor/composer/installed.json", R"({"packages": [
      {"name": "acme/tools", "version": "1.2.0", "dist": {"type": "zip"}, "install-path": "../acme/tools"},
      {"name": "acme/edge", "version": "dev-main", "dist": {"type": "zip"}, "install-path": "../acme/edge"}]})");
  dir.Write("vendor/acme/tools/src/Tools.php", "<?php namespace Acme; class Tools {}");
  dir.Write("vendor/acme/edge/src/Edge.php", "<?php namespace Acme; class Edge {}");
  const fs::path tools = dir.Path() / "vendor/acme/tools/bin/tool.phar", edge = dir.Path() / "vendor/acme/edge/bin/edge.phar";
  using Quillon::Testing::ComposerTests::MakePhar;
  if (!MakePhar(tools, {{"src/Tool.php", "<?php namespace Acme; class Tool {}"}}) ||
      !MakePhar(edge, {{"src/EdgeTool.php", "<?php namespace Acme; class EdgeTool {}"}}))
    GTEST_SKIP() << "php-cli cannot build archives here";
  // Who answers for an archive: the package read from its files, the library of stored packages,
  // or the workspace folder itself.
  enum class Server { Package, Library, Folder };
  struct Archive {
    std::u16string path, entry;
    // Optional like the result of GetPharEntryContent, so the two can be compared directly and a
    // missing entry does not pass for an empty one.
    std::optional<std::u16string> text;
  };
  const Archive toolsArchive{Utf8ToUtf16(tools.string()), u"/src/Tool.php", u"<?php namespace Acme; class Tool {}"},
      edgeArchive{Utf8ToUtf16(edge.string()), u"/src/EdgeTool.php", u"<?php namespace Acme; class EdgeTool {}"};
  // One start of the server and who should serve each archive in it. The order of the starts
  // matters: the first fills the cache that the second begins with.
  struct Start {
    const char* what;
    bool excludeVendor;
    Server tools, edge;
  };
  // With vendor left out of the walk only the packages hold the archives:
  // a package read from its files serves its archive until it is stored,
  // after which (and on the next start) the library of the stored packages
  // opens it; the development version is never stored. Walked, the
  // folder's own archives come first.
  for (const Start& start : {Start{"first", true, Server::Library, Server::Package},
                             Start{"from the cache", true, Server::Library, Server::Package},
                             Start{"walked", false, Server::Folder, Server::Folder}}) {
    SCOPED_TRACE(start.what);
    WorkspaceFixture fixture;
    // Set before the folder is added, so the walk never enters vendor and the archives can come
    // from the packages alone.
    if (start.excludeVendor) fixture.project->SetExclude({u"vendor"}).Get();
    ASSERT_TRUE(fixture.project->AddFolder(dir.Uri()));
    ASSERT_TRUE(fixture.WaitIndexed());
    for (const auto& [archive, server] : {std::pair(toolsArchive, start.tools), std::pair(edgeArchive, start.edge)}) {
      SCOPED_TRACE(Utf16ToUtf8(archive.path));
      auto phar = fixture.project->GetPharFile(archive.path);
      ASSERT_TRUE(phar);
      // These three checks separate the sources: an own archive for the folder, and otherwise the
      // type of the referenced one for package or library. Exactly one should match the expected
      // server.
      EXPECT_EQ(phar.Own() != nullptr, server == Server::Folder);
      EXPECT_EQ(dynamic_cast<const ComposerPackageProject::ComposerPharFile*>(phar.Referenced().get()) != nullptr,
                server == Server::Package);
      EXPECT_EQ(dynamic_cast<const LibraryNodeFromContent::PharProject*>(phar.Referenced().get()) != nullptr,
                server == Server::Library);
      EXPECT_EQ(phar.GetPharEntryContent(u"phar://" + archive.path + archive.entry), archive.text);
      EXPECT_EQ(phar.GetPharEntryContent(u"phar://" + archive.path + u"/src/Missing.php"), std::nullopt);
    }
    // A path in a known package at which no archive exists must give an empty result, not a
    // wrapper around nothing.
    EXPECT_FALSE(fixture.project->GetPharFile(Utf8ToUtf16((dir.Path() / "vendor/acme/tools/bin/none.phar").string())));
  }
}

}  // namespace

TEST(WorkspaceProjectTest, AClosedFileKeepsItsTreeNotItsText) {
  namespace Ast = Quillon::PHP::Syntax::Ast;
  WorkspaceFixture fixture;
  auto& project = *fixture.project;
  const ClientUri uri(u"file:///w/closed.php");
  const std::u16string source = u"<?php\n$greeting = 'hello';\nfunction f() { return \"two\\n\"; }\n";
  // A weak pointer observes the text without keeping it alive, so it can show whether anything
  // else still does.
  std::weak_ptr<Quillon::Text::Snapshot::TextSnap> text;
  {
    // As the parse queue takes a file read from disk.
    auto snapshot = Quillon::Text::Snapshot::TextSnap::Create(nullptr, source, 0);
    text = snapshot;
    auto document = std::make_shared<PhpTextDocument>(&project, uri, snapshot, project.LanguageFeatures(), 0, -1);
    ASSERT_NE(project.UpdateNode(document, u"ParseQueue"), nullptr);
  }
  // Nothing holds the text once its document is gone.
  EXPECT_TRUE(text.expired());
  auto node = project.GetNode(uri.ToString());
  ASSERT_NE(node, nullptr);
  auto* code = dynamic_cast<const Quillon::PHP::Nodes::Ast::GlobalCodeNode*>(node.get());
  ASSERT_NE(code, nullptr);
  auto* unit = dynamic_cast<const PhpSourceUnit*>(code->GlobalCodeElement()->SourceUnit());
  ASSERT_NE(unit, nullptr);
  // The unit outlives its document as part of the tree, but no longer refers to the text.
  EXPECT_EQ(unit->TextSnapshot(), nullptr);
  // The line breaks answer positions.
  EXPECT_EQ(unit->Count(), 3);  // line breaks
  int32_t line = -1;
  ASSERT_TRUE(unit->TryGetLineAtPosition(static_cast<int32_t>(source.find(u"function")), line));
  EXPECT_EQ(line, 2);
  // The tree answers the literal's value and span.
  auto functions = Quillon::PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(code->GlobalCodeElement());
  ASSERT_EQ(functions.size(), 1u);
  ASSERT_EQ(functions[0]->Body()->Statements().size(), 1u);
  auto* jump = dynamic_cast<const Ast::JumpStmt*>(functions[0]->Body()->Statements()[0]);
  ASSERT_NE(jump, nullptr);
  auto* literal = dynamic_cast<const Ast::StringLiteral*>(jump->Expression());
  ASSERT_NE(literal, nullptr);
  // The value has its escape resolved: three letters and a real line break, four characters in
  // all.
  EXPECT_EQ(literal->ToString(), u"two\n");
  EXPECT_EQ(literal->Span().Start, static_cast<int32_t>(source.find(u"\"two")));
  // The span measures the source, not the value: two quotes, three letters, a backslash and an n
  // make 7 characters.
  EXPECT_EQ(literal->Span().Length, 7);
}
