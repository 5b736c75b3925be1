// The project's analysis: when files are analysed again, the order in which
// one file's routines run, on-demand routine analysis and the suppression
// markers of the source.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <future>
#include <thread>

#include "analysis/errors/Err.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/RoutineAnalysisStatus.h"
#include "analysis/flow/Routines.h"
#include "analysis/types/TypeRefContext.h"
#include "model/library/WellKnownLibraryTables.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "model/project/WarningSuppression.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "text/TextUtils.h"
#include "syntax/Declarations.h"

namespace Quillon::Testing {
namespace {

namespace Text = PHP::Text;

using ProjectNs::ContainerUpdateFlags;
using ProjectNs::FileNodePtr;
using ProjectNs::ProjectAnalysis;
namespace Flow = PHP::ControlFlow;
namespace Errors = PHP::ControlFlow::Analysis::Errors;
using Flow::Analysis::ErrorList;

// A project that records what its analysis hands it.
class DriverProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"driver"; }
  std::u16string ProjectDir() const override { return u"/project"; }
  bool EnableComposerNodes() const override { return composer; }
  // Only the one path a test puts into openFile counts as open.
  bool IsOpenedInEditor(const ProjectNs::IFileInfo& file) const override {
    return ProjectNs::FileNodes::GetPath(&file) == openFile;
  }
  // Single files land in queued and whole passes in passFiles, so tests can tell a re-queued file
  // from a pass over the project.
  void EnqueueNode(const FileNodePtr& node) override { queued.emplace_back(ProjectNs::FileNodes::GetPath(node.get())); }
  void EnqueueNodes(PHP::Nodes::Sequence<FileNodePtr> nodes, bool) override {
    // Called before anything is recorded or a node is read, so a test can hold the pass at its
    // very start.
    if (onPass) onPass();
    ++passes;
    for (const auto& node : nodes) passFiles.emplace_back(ProjectNs::FileNodes::GetPath(node.get()));
  }
  bool IsUserIdle() const override { return idle; }
  // One list is added per report, empty ones too, so the size of results counts the reports.
  void UpdateAnalysisErrors(const FileNodePtr&, ErrorList errors) override { results.push_back(std::move(errors)); }
  PHP::Nodes::Providers::IProjectLogger* Logger() const override { return &logger; }

  // What the analysis logs.
  struct Lines final : PHP::Nodes::Providers::IProjectLogger {
    void Log(int32_t level, const std::u16string& text) override { lines.emplace_back(level, text); }
    std::vector<std::pair<int32_t, std::u16string>> lines;
  };
  // Logger() is const but hands out a logger that can be written to, hence mutable.
  mutable Lines logger;

  bool composer = false;
  bool idle = false;
  std::u16string openFile;
  std::vector<std::u16string> queued, passFiles;
  int passes = 0;
  std::vector<ErrorList> results;
  std::function<void()> onPass;
};

// A timer the test fires by hand.
class ManualTimer final : public ProjectNs::IReanalysisTimer {
 public:
  explicit ManualTimer(std::function<void()> tick) : tick(std::move(tick)) {}
  // Records the times and starts nothing: no tick happens unless the test calls it.
  void Start(std::chrono::milliseconds due, std::chrono::milliseconds period) override {
    dueTime = due;
    this->period = period;
  }
  // Only notes the call. The tick function stays callable, and a test can look at the timer after
  // its disposal.
  void Dispose() override { disposed = true; }
  std::function<void()> tick;
  std::chrono::milliseconds dueTime{0}, period{0};
  bool disposed = false;
};

// Members are destroyed in reverse order, so the parsed files, which were given a pointer to the
// project, go before it. The timer factory captures this, so a Fixture must stay where it was
// made.
struct Fixture {
  DriverProject project;
  std::vector<std::shared_ptr<ManualTimer>> timers;
  std::vector<Parsed> files;
  Fixture() {
    project.Analysis().SetTimerFactory([this](std::function<void()> tick) {
      // The list shares ownership with the analysis, which keeps each timer within the test's
      // reach even after the analysis lets go of it.
      timers.push_back(std::make_shared<ManualTimer>(std::move(tick)));
      return timers.back();
    });
  }
  void Update(const std::u16string& path, const std::u16string& code, ContainerUpdateFlags flags = ContainerUpdateFlags::None) {
    // Each version of a file is kept, and files.back() is the latest one. Take it again after
    // another Update.
    files.push_back(Parse(code, path, &project));
    project.UpdateNode(files.back().node, code, flags);
  }
};

// Parses without a project, so the value depends on the code alone.
int32_t FootPrint(const std::u16string& code) {
  Parsed file = Parse(code, u"/project/f.php");
  return ProjectNs::NodeFootPrint::GetFootPrint(file.node.get());
}

TEST(BackgroundReanalysisTest, FootprintsFollowDeclarationHeadersOnly) {
  // The flag says whether the edit must alter the footprint. Bodies, comments, and an added
  // property or constant don't count; names, parameters, the base class, the interfaces and the
  // methods do.
  struct Case {
    const char16_t* before;
    const char16_t* after;
    bool changes;
  } cases[] = {
      {u"<?php function f($a) { return 1; }", u"<?php function f($a) { return 2; /* edit */ }", false},
      {u"<?php class A { function m() { a(); } }", u"<?php class A { function m() { b(); } private $p; const C = 1; }", false},
      {u"<?php function f($a) {}", u"<?php function g($a) {}", true},
      {u"<?php function f($a) {}", u"<?php function f($a, $b) {}", true},
      {u"<?php class A extends B {}", u"<?php class A extends C {}", true},
      {u"<?php class A implements I {}", u"<?php class A implements I, J {}", true},
      {u"<?php class A { function m() {} }", u"<?php class A { function n() {} }", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FootPrint(c.before) != FootPrint(c.after), c.changes) << Platform::Utf16ToUtf8(c.after);
  // Zero is the footprint of code that declares nothing, the case the queueing of plain scripts is
  // tested on further down.
  EXPECT_EQ(FootPrint(u"<?php echo 1;"), 0);
}

TEST(BackgroundReanalysisTest, ABodyEditQueuesTheFileADeclarationChangeMarksAllStale) {
  Fixture f;
  f.Update(u"/project/src/a.php", u"<?php function f() { return 1; }");
  // The first update brings in a new declaration, which may affect other files, so everything is
  // stale and one timer has been asked for.
  EXPECT_TRUE(f.project.Analysis().IsDirty());
  ASSERT_EQ(f.timers.size(), 1u);
  EXPECT_EQ(f.timers[0]->dueTime, std::chrono::seconds(3));
  EXPECT_EQ(f.timers[0]->period, std::chrono::seconds(5));
  EXPECT_TRUE(f.project.Analysis().EnqueueDirty());
  // The first call consumed the dirty state, so there is nothing left for a second pass.
  EXPECT_FALSE(f.project.Analysis().EnqueueDirty());

  // Same header, other body: only this file is queued and the project stays clean.
  f.Update(u"/project/src/a.php", u"<?php function f() { return 2; }");
  EXPECT_EQ(f.project.queued, (std::vector<std::u16string>{u"/project/src/a.php"}));
  EXPECT_FALSE(f.project.Analysis().IsDirty());
  f.Update(u"/project/src/a.php", u"<?php function f($x) { return 2; }");
  EXPECT_TRUE(f.project.Analysis().IsDirty());
  // The new parameter made everything stale instead, so the file was not queued by itself again.
  EXPECT_EQ(f.project.queued.size(), 1u);
}

TEST(BackgroundReanalysisTest, FilesWithoutDeclarationsAreQueuedOnlyFromTheEditorOrUnchanged) {
  Fixture f;
  f.Update(u"/project/a.php", u"<?php echo 1;");
  // The footprint is 0 before and after the edit, and the file is neither open nor updated with
  // NoChange, so nothing is queued.
  f.Update(u"/project/a.php", u"<?php echo 2;");
  EXPECT_TRUE(f.project.queued.empty());
  // NoChange queues the file although it has no declarations. Being open in the editor does the
  // same below without the flag.
  f.Update(u"/project/a.php", u"<?php echo 3;", ContainerUpdateFlags::NoChange);
  EXPECT_EQ(f.project.queued.size(), 1u);
  f.project.openFile = u"/project/a.php";
  f.Update(u"/project/a.php", u"<?php echo 4;");
  EXPECT_EQ(f.project.queued.size(), 2u);
  EXPECT_FALSE(f.project.Analysis().IsDirty());
}

TEST(BackgroundReanalysisTest, VendorFilesAreTheToolFoldersRightUnderTheProject) {
  Fixture f;
  auto& analysis = f.project.Analysis();
  // The folder must stand directly under the project directory and is matched without regard to
  // case, so WP-Admin counts. A vendor folder below src does not, nor does one outside the
  // project.
  for (auto [path, vendor] : std::initializer_list<std::pair<std::u16string_view, bool>>{
           {u"/project/vendor/pkg/a.php", true},
           {u"/project/node_modules/x.php", true},
           {u"/project/WP-Admin/a.php", true},
           {u"/project/wp-includes/a.php", true},
           {u"/project/src/a.php", false},
           {u"/project/src/vendor/x.php", false},
           {u"/project/a.php", false},
           {u"/other/vendor/a.php", false}})
    EXPECT_EQ(analysis.IsVendorFile(path), vendor) << Platform::Utf16ToUtf8(path);
}

TEST(BackgroundReanalysisTest, TheLatestVendorFlagDecidesAndTheTimerWaitsForAnIdleUser) {
  Fixture f;
  f.Update(u"/project/vendor/pkg/a.php", u"<?php function v() {}");
  // This update comes after the vendor one and is not a vendor file, so the pending pass leaves
  // vendor files out.
  f.Update(u"/project/src/a.php", u"<?php function s() {}");
  ASSERT_EQ(f.timers.size(), 1u);
  // The user is not idle yet: the tick does nothing and the work stays pending for a later one.
  f.timers[0]->tick();
  EXPECT_EQ(f.project.passes, 0);
  f.project.idle = true;
  f.timers[0]->tick();
  // Once a tick starts its pass the timer has done its work and is disposed.
  EXPECT_TRUE(f.timers[0]->disposed);
  EXPECT_EQ(f.project.passFiles, (std::vector<std::u16string>{u"/project/src/a.php"}));

  // A vendor change alone takes vendor files along.
  f.project.passFiles.clear();
  // The argument asks for vendor files, and since no later change overrides it, the pass covers
  // both files.
  f.project.Analysis().ReanalyseAll(true);
  EXPECT_TRUE(f.project.Analysis().EnqueueDirty());
  EXPECT_EQ(f.project.passFiles.size(), 2u);
  // Removing a file that declared something: a pass with vendor files.
  f.project.RemoveNode(u"/project/src/a.php");
  EXPECT_TRUE(f.project.Analysis().IsDirty());
}

// A tick takes its timer away before its pass: disposing the analysis while
// that pass runs on another thread must still wait for it, or the project
// goes while the pass reads it.
TEST(BackgroundReanalysisTest, DisposeWaitsForATickUnderWay) {
  Fixture f;
  f.project.idle = true;
  f.Update(u"/project/src/a.php", u"<?php function s() {}");
  ASSERT_EQ(f.timers.size(), 1u);
  // The first promise tells the test that the pass has begun, the second lets the pass end.
  // Between the two the tick is surely under way, with no timing involved.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  f.project.onPass = [&] {
    // A promise can be set only once, so a second pass would throw here.
    entered.set_value();
    released.wait();
  };
  std::thread ticking([&] { f.timers[0]->tick(); });
  entered.get_future().wait();
  std::atomic<bool> disposed{false};
  std::thread disposing([&] {
    f.project.Analysis().Dispose();
    disposed.store(true);
  });
  // Gives a Dispose that doesn't wait the time to return and be noticed. If the sleep is too short
  // a failure might be missed, but a correct Dispose can't fail because of it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(disposed.load());
  release.set_value();
  disposing.join();
  ticking.join();
  EXPECT_TRUE(disposed.load());
  EXPECT_EQ(f.project.passes, 1);
}

TEST(BackgroundReanalysisTest, SettingsFollowTheFileAndTheLoadingOfPackages) {
  Fixture f;
  auto& analysis = f.project.Analysis();
  Parsed meta = Parse(u"<?php", u"/project/.phpstorm.meta.php", &f.project);
  Parsed strict = Parse(u"<?php declare(strict_types=1);", u"/project/s.php", &f.project);
  Parsed plain = Parse(u"<?php", u"/project/p.php", &f.project);
  // As bits, 43 is 32 + 8 + 2 + 1. The meta file lacks the 2, giving 41, and strict types add 16,
  // giving 59.
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(plain.unit.get()), 43);
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(meta.unit.get()), 41);
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(strict.unit.get()), 59);
  f.project.composer = true;
  // The counter is reached through a static function and so outlives this fixture. It must be
  // decremented again or later tests would see packages still loading.
  ProjectNs::Containers::ProjectContainer::PendingComposerLoads().Increment();
  // While packages load, the bits 32 and 1 are gone: 43 becomes 10, and the strict file's 59
  // becomes 26, keeping its 16.
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(plain.unit.get()), 10);
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(strict.unit.get()), 26);
  EXPECT_FALSE(analysis.ReportUnknown(plain.unit.get()));
  ProjectNs::Containers::ProjectContainer::PendingComposerLoads().Decrement();
  // Composer support is still switched on here, so it is the pending load that changed the
  // settings, not the option.
  EXPECT_EQ(analysis.GetErrorAnalysisSettings(plain.unit.get()), 43);
  EXPECT_TRUE(analysis.ReportUnknown(plain.unit.get()));
}

// Records every pass and adds diagnostics tagged by their place in the order.
class RecordingObserver final : public Flow::Analysis::IRoutineAnalysisObserver {
 public:
  // The observer is a global slot, cleared again by the destructor, so only one of these may live
  // at a time. Tests declare it before the fixture, and it is therefore removed after the fixture
  // is gone.
  RecordingObserver() { Flow::Analysis::RoutineAnalysis::SetObserver(this); }
  ~RecordingObserver() override { Flow::Analysis::RoutineAnalysis::SetObserver(nullptr); }
  void FirstPass(const Flow::IRoutine& routine, int32_t, PHP::Nodes::AnalysisContext& context, bool& needsSecondPass,
                 ErrorList& diagnostics) override {
    std::u16string name = routine.Name().QualifiedName.ToString();
    {
      // The lock covers only the push. The callbacks below may block or start a nested analysis
      // that enters this method again on the same thread, and holding the mutex then would
      // deadlock.
      std::lock_guard lock(mutex);
      passes.push_back(name);
    }
    if (onFirstPass) onFirstPass(name);
    if (onFirstPassIn) onFirstPassIn(routine, context);
    // Only routines named in secondPass ask for a second pass. SecondPass then records them with
    // the prefix "2:", which also serves as the key for their tags.
    needsSecondPass = secondPass.contains(name);
    if (auto it = tags.find(name); it != tags.end()) diagnostics.push_back(Tag(it->second));
  }
  void SecondPass(const Flow::IRoutine& routine, ErrorList& diagnostics) override {
    std::u16string name = routine.Name().QualifiedName.ToString();
    passes.push_back(u"2:" + name);
    if (auto it = tags.find(u"2:" + name); it != tags.end()) diagnostics.push_back(Tag(it->second));
  }
  // The number travels as the start of the span, so a test can read the order of the diagnostics
  // back from their positions.
  static std::shared_ptr<Errors::CommonError> Tag(int32_t at) {
    return std::make_shared<Errors::CommonError>(Text::Span(at, 1), Errors::Err::UnknownClass());
  }

  std::mutex mutex;
  std::vector<std::u16string> passes;
  std::set<std::u16string> secondPass;
  std::map<std::u16string, int32_t> tags;
  std::function<void(const std::u16string&)> onFirstPass;
  std::function<void(const Flow::IRoutine&, PHP::Nodes::AnalysisContext&)> onFirstPassIn;
};

TEST(FileAnalysisTest, ConstructorsGoFirstBodilessMembersAreSkipped) {
  RecordingObserver observer;
  Fixture f;
  f.Update(u"/project/a.php",
           u"<?php function g() {}\n"
           u"class A { function m() {} function __construct() {} }\n"
           u"interface I { function __construct(); function x(); }\n"
           u"enum E { case One; function f() {} }\n"
           u"abstract class B { abstract function n(); function __CONSTRUCT() {} }\n"
           u"class H { public int $p { get { return 1; } set; } }\n"
           u"echo 1;");
  f.project.Analysis().AnalyseNode(f.files.back().node);
  // The constructor of A runs before m although it stands after it, and __CONSTRUCT shows that its
  // name is matched without regard to case. The interface's methods, the abstract n and the bare
  // set have no body and don't appear; the global code comes last.
  EXPECT_EQ(observer.passes, (std::vector<std::u16string>{u"g", u"__construct", u"m", u"f", u"__CONSTRUCT", u"get", u"{main}"}));
  ASSERT_EQ(f.project.results.size(), 1u);
  EXPECT_TRUE(f.project.results[0].empty());

  // Up-to-date routines are not run again, global code included; the file still reports.
  observer.passes.clear();
  // The tables have not changed since the first run, so the results of the routines still hold.
  f.project.Analysis().AnalyseNode(f.files.back().node);
  EXPECT_TRUE(observer.passes.empty());
  ASSERT_EQ(f.project.results.size(), 2u);

  // A file without declarations reports too, with an empty list.
  f.Update(u"/project/b.php", u"<?php echo 1;");
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 3u);
  EXPECT_TRUE(f.project.results[2].empty());
  EXPECT_EQ(observer.passes, std::vector<std::u16string>{u"{main}"});
}

TEST(FileAnalysisTest, DiagnosticsComeOutInTheOrderOfThePasses) {
  RecordingObserver observer;
  Fixture f;
  f.Update(u"/project/a.php",
           u"<?php function g() {}\n"
           u"class A { function m() {} function k() {} function __construct() {} }\n"
           u"$c = function () {};");
  // Routines are tagged 1..; the checked method's second pass gives 5, and
  // the closure, checked in the pass of the global code, 6.
  observer.tags = {{u"g", 1}, {u"__construct", 2}, {u"m", 3}, {u"{main}", 4}, {u"2:k", 5}, {u"Lambda", 6}};
  observer.secondPass = {u"k"};
  auto& analysis = f.project.Analysis();
  auto* globalCode = f.files.back().unit->Ast();
  // The closure is held as a routine of its own because its diagnostics property is checked at the
  // end.
  auto closure = Flow::RoutineFactory::CreateRoutine(*PHP::Nodes::Ast::AstHelpers::GetLambdaExpressions(globalCode)[0]);
  analysis.SetTypeChecks([](const std::shared_ptr<const PHP::Nodes::Ast::TypeNode>&, bool, ErrorList& list) { list.push_back(RecordingObserver::Tag(7)); });
  // Both replacements add one fixed tag, so 7 and 8 show that the type checks run after the
  // routines and the validator after them.
  analysis.SetValidators([](const PHP::Syntax::Ast::GlobalCode&, bool, ErrorList& list) { list.push_back(RecordingObserver::Tag(8)); });
  analysis.AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 1u);
  std::vector<int32_t> order;
  for (const auto& error : f.project.results[0]) order.push_back(error->Span().Start);
  EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // A routine without diagnostics keeps no diagnostics property.
  analysis.HandleErrors(*closure, {});
  EXPECT_TRUE(ProjectAnalysis::GetRoutineDiagnostics(*closure->Element()).empty());
}

// Without a replacement the project's file analysis runs the validator: a
// compile error of PHP's reaches the driver with the file's other diagnostics,
// and a class the project declares counts as known to it.
TEST(FileAnalysisTest, TheValidatorOfTheProjectRunsLast) {
  Fixture f;
  // Base has to be in the project before the file that extends it is analysed, or the class would
  // be unknown there.
  f.Update(u"/project/base.php", u"<?php class Base {}");
  f.Update(u"/project/a.php", u"<?php\nfunction f($a, $a) {}\nclass C extends Base {}\n");
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 1u);
  // The flow checks' hints (the unused parameters) come first.
  auto codes = [&](size_t i) {
    std::vector<int32_t> found;
    for (const auto& error : f.project.results[i])
      if (error->Info().Code() != 421) found.push_back(error->Info().Code());
    return found;
  };
  EXPECT_EQ(codes(0), std::vector<int32_t>{1039});  // Duplicate parameter name '$a'

  f.Update(u"/project/b.php", u"<?php function g($x) {}\n");
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 2u);
  // The unused $x is filtered out, and the validator has nothing to say about a sound file.
  EXPECT_TRUE(codes(1).empty());
}

// An import nothing in the file refers to is a hint of the file's analysis.
// A check that fails costs the file only its own findings: the rest are
// still handed on, and the failure is logged once with the file and the error.
TEST(FileAnalysisTest, UnusedImportsAreHintsAFailedAnalysisIsLoggedOnce) {
  Fixture f;
  const std::u16string code = u"<?php\nuse A\\X, A\\Y;\nnew Y;\n";
  f.Update(u"/project/a.php", code);
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 1u);
  std::vector<std::u16string> unused;
  for (const auto& error : f.project.results[0])
    if (error->Info().Code() == 7101)
      unused.push_back(code.substr(static_cast<size_t>(error->Span().Start), static_cast<size_t>(error->Span().Length)));
  EXPECT_EQ(unused, std::vector<std::u16string>{u"A\\X"});
  EXPECT_TRUE(f.project.logger.lines.empty());

  // Stands in for a check that breaks. The import hint must still be in the second report.
  f.project.Analysis().SetValidators([](const PHP::Syntax::Ast::GlobalCode&, bool, ErrorList&) { throw std::runtime_error("broken check"); });
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 2u);
  size_t hints = 0;
  for (const auto& error : f.project.results[1]) hints += error->Info().Code() == 7101 ? 1 : 0;
  EXPECT_EQ(hints, 1u);
  // The same failure happens a second time for the same file, and the log must not grow.
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.logger.lines.size(), 1u);
  const std::u16string& line = f.project.logger.lines[0].second;
  EXPECT_NE(f.project.logger.lines[0].first, 0);
  EXPECT_NE(line.find(u"/project/a.php"), std::u16string::npos) << Platform::Utf16ToUtf8(line);
  EXPECT_NE(line.find(u"broken check"), std::u16string::npos) << Platform::Utf16ToUtf8(line);
}

TEST(RoutineAnalysisTest, TwoThreadsOnOneStaleRoutineOneAnalysesTheOtherGetsTheStaleResult) {
  RecordingObserver observer;
  Fixture f;
  f.Update(u"/project/a.php", u"<?php function g() {}");
  auto* function = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(f.files.back().unit->Ast())[0];
  auto routine = Flow::RoutineFactory::CreateRoutine(function);
  // An empty table, told apart from a fresh result by its pointer alone.
  auto stale = std::make_shared<const Flow::Analysis::LocalsTable>(std::make_shared<Flow::TypeRef::TypeRefContext>(),
                                                                   std::vector<Flow::Analysis::LocalVariable::VarInfo>());
  Flow::RoutineAnalysisStatus::SetResult(*function, stale);
  // One version behind the project's tables, so the stored result exists but is out of date.
  Flow::RoutineAnalysisStatus::Set(*function, {f.project.Tables()->Version() - 1, false});

  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  // Holds the analysing thread inside the routine's pass until the main thread has made its own
  // request.
  observer.onFirstPass = [&](const std::u16string&) {
    entered.set_value();
    released.wait();
  };
  std::thread analysing([&] {
    PHP::Nodes::AnalysisContext context;
    EXPECT_NE(f.project.Analysis().EnsureRoutineAnalysed(*routine, context, 0), nullptr);
  });
  entered.get_future().wait();
  PHP::Nodes::AnalysisContext context;
  // The second request neither waits nor runs the routine itself. It gets the very table stored
  // above.
  EXPECT_EQ(f.project.Analysis().EnsureRoutineAnalysed(*routine, context, 0), stale);
  // The context is marked with this bit, which tells the caller that its answer rests on a result
  // that is not current.
  EXPECT_NE(context.analysisFlags & 2, 0u);
  release.set_value();
  analysing.join();
  EXPECT_EQ(observer.passes.size(), 1u);

  // Now up to date: no further run.
  PHP::Nodes::AnalysisContext again;
  EXPECT_NE(f.project.Analysis().EnsureRoutineAnalysed(*routine, again, 0), nullptr);
  EXPECT_EQ(observer.passes.size(), 1u);
}

// A nested analysis stops 32 deep (4 where a stale result could stand in);
// the routines met below are analysed as requests of their own and the
// request starts over, so that every routine of the chain ends with the
// answer it has however deep the chain was when it was met.
TEST(RoutineAnalysisTest, NestedRequestsTooDeepAreAnalysedOnTheirOwnAndTheRequestStartsOver) {
  RecordingObserver observer;
  Fixture f;
  std::u16string code = u"<?php";
  // Forty functions, f0 to f39, are more than the 32 levels allowed, so the chain can't be
  // finished in a single nesting.
  for (int i = 0; i < 40; ++i) code += u" function f" + Platform::Utf8ToUtf16(std::to_string(i)) + u"() {}";
  f.Update(u"/project/chain.php", code);
  auto functions = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(f.files.back().unit->Ast());
  // Each function's analysis asks for the next one's result, as a call would.
  observer.onFirstPassIn = [&](const Flow::IRoutine& routine, PHP::Nodes::AnalysisContext& context) {
    // The routine is found by its declaration, and the same context is passed on, which makes the
    // next request a nested one. The last function asks for nothing and ends the chain.
    for (size_t i = 0; i + 1 < functions.size(); ++i)
      if (routine.Element() == functions[i]) {
        auto next = Flow::RoutineFactory::CreateRoutine(functions[i + 1]);
        f.project.Analysis().EnsureRoutineAnalysed(*next, context, 0);
      }
  };
  PHP::Nodes::AnalysisContext context;
  f.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(functions[0]), context, 0);
  // A routine counts as done only if it has a status, is not running, is complete and was analysed
  // against the present version of the tables.
  auto everyOneCurrent = [&] {
    for (auto* function : functions) {
      Flow::RoutineAnalysisStatus status;
      if (!Flow::RoutineAnalysisStatus::TryGet(*function, status) || status.Running || !status.Complete ||
          status.TablesVersion != f.project.Analysis().Tables().Version())
        return false;
    }
    return true;
  };
  // One pass for each function: starting over must reuse what is already done and not run the
  // upper part of the chain again.
  EXPECT_EQ(observer.passes.size(), 40u);
  EXPECT_TRUE(everyOneCurrent());

  // Every result stale now: below five deep the chain is analysed from there.
  f.Update(u"/project/other.php", u"<?php function other() {}");
  observer.passes.clear();
  // A new context, so the second request begins at depth zero like the first.
  PHP::Nodes::AnalysisContext stale;
  f.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(functions[0]), stale, 0);
  EXPECT_EQ(observer.passes.size(), 40u);
  EXPECT_TRUE(everyOneCurrent());
}

// The functions of APCu resolve without its book being selected: a call of
// one has its declared type (the call is still reported as unknown to the
// project's own tables). A name of that form the book does not declare, or
// in a namespace, stays unresolved.
TEST(FileAnalysisTest, FunctionsOfTheWellKnownExtensionsResolveWithoutTheirBooks) {
  Fixture f;
  f.Update(u"/project/a.php",
           u"<?php\nfunction f() { return apcu_inc('k'); }\nfunction g() { return apcu_nothing('k'); }\n"
           u"function h() { return \\Ns\\apcu_inc('k'); }\n");
  auto functions = PHP::Nodes::Ast::AstHelpers::GetDeclaredFunctions(f.files.back().unit->Ast());
  ASSERT_EQ(functions.size(), 3u);
  // Asks for one function by index and prints its result type. A dash means that no table came
  // back, which no expectation here accepts.
  auto returned = [&](size_t i) {
    PHP::Nodes::AnalysisContext context;
    auto table = f.project.Analysis().EnsureRoutineAnalysed(*Flow::RoutineFactory::CreateRoutine(functions[i]), context, 0);
    return table ? Platform::Utf16ToUtf8(table->TypeCtx().ToString(table->ResultType(), false, false, true)) : std::string("-");
  };
  EXPECT_EQ(returned(0), "bool|int");  // int|false
  EXPECT_EQ(returned(1), "mixed");
  EXPECT_EQ(returned(2), "mixed");

  const auto& tables = PHP::Nodes::Builtin::WellKnownLibraryTables::Instance();
  auto name = [](std::u16string_view text) { return PHP::Syntax::QualifiedName::Parse(text, true); };
  EXPECT_NE(tables.GetFunction(name(u"apcu_fetch")), nullptr);
  // The prefix alone, with no name or without its underscore, is not enough. The lookup minds
  // upper and lower case, and a namespace or a function outside the extension finds nothing.
  for (std::u16string_view other : {u"apcu", u"apcu_", u"apcufetch", u"APCU_fetch", u"Ns\\apcu_fetch", u"strlen"})
    EXPECT_EQ(tables.GetFunction(name(other)), nullptr) << Platform::Utf16ToUtf8(other);
  EXPECT_EQ(tables.GetClass(name(u"APCUIterator")), nullptr);
}

// ---- suppression markers ----

struct Suppressed {
  Parsed file;
  std::vector<ProjectNs::Suppression> list;
  // Does the reader's half: parses the code without a project and collects the markers from all
  // its comments. Hidden then applies that list to one made-up diagnostic at a time.
  explicit Suppressed(const std::u16string& code) : file(Parse(code, u"/project/s.php")) {
    auto* lines = dynamic_cast<const Text::ILineBreaks*>(file.unit.get());
    ProjectNs::WarningSuppression::AddSuppressedWarnings(list, &PHP::Nodes::Ast::AstHelpers::GetCodeComments(file.unit.get()), *lines);
  }
  // Whether a diagnostic of the code on the line (its second character) is hidden.
  bool Hidden(int32_t line, const std::shared_ptr<const Errors::ErrorInfo>& info = Errors::Err::UnknownClass()) const {
    auto* lines = dynamic_cast<const Text::ILineBreaks*>(file.unit.get());
    Text::Span span = Text::TextUtils::GetLineSpan(*lines, line);
    // The second character of the line is used, so for a line that starts with a comment the
    // position lies inside the comment and not at its edge.
    ErrorList diagnostics{std::make_shared<Errors::CommonError>(Text::Span(span.Start + 1, 1), info)};
    // Despite its name this keeps the diagnostic in the list and only changes its severity, so
    // element 0 is there to be asked.
    ProjectNs::WarningSuppression::RemoveSuppressed(diagnostics, list);
    return diagnostics[0]->Severity() == Errors::AnalysisSeverity::Hidden;
  }
  std::vector<int32_t> HiddenLines(int32_t count) const {
    std::vector<int32_t> hidden;
    for (int32_t line = 0; line < count; ++line)
      if (Hidden(line)) hidden.push_back(line);
    return hidden;
  }
};

std::u16string Lines(std::u16string fifth) {
  return u"<?php\n$a = 1;\n$a = 2;\n$a = 3;\n$a = 4;\n" + fifth + u"\n$a = 6;\n$a = 7;\n";
}

TEST(WarningSuppressionTest, PhpcsCommentsHideLinesByWhereTheyStand) {
  using V = std::vector<int32_t>;
  // The column of the comment decides. At column 0 the next line is hidden, at column 10 its own
  // and the next, and at column 70, after 66 spaces and "$a; ", only its own.
  EXPECT_EQ(Suppressed(Lines(u"// phpcs:ignore")).HiddenLines(8), (V{6}));
  EXPECT_EQ(Suppressed(Lines(u"$abcdefg; // phpcs:ignore")).HiddenLines(8), (V{5, 6}));
  EXPECT_EQ(Suppressed(Lines(std::u16string(66, u' ') + u"$a; // phpcs:ignore")).HiddenLines(8), (V{5}));
  EXPECT_EQ(Suppressed(Lines(u"// phpcs:ignoreFile")).HiddenLines(8), (V{0, 1, 2, 3, 4, 5, 6, 7}));
  // The marker is case-sensitive, so the capital letter turns it into an ordinary comment.
  EXPECT_EQ(Suppressed(Lines(u"// phpcs:Ignore")).HiddenLines(8), V{});
  // From the comment itself to the end, or to the enabling comment.
  EXPECT_EQ(Suppressed(Lines(u"// phpcs:disable")).HiddenLines(8), (V{5, 6, 7}));
  EXPECT_EQ(Suppressed(u"<?php\n// phpcs:disable\n$a = 1;\n// phpcs:enable\n$a = 2;\n").HiddenLines(5), (V{1, 2}));
  // Enabling without an earlier disabling has nothing to end and hides nothing.
  EXPECT_EQ(Suppressed(u"<?php\n// phpcs:enable\n$a = 1;\n").HiddenLines(3), V{});
  EXPECT_EQ(Suppressed(Lines(u"$a = 5; // @phpstan-ignore-line")).HiddenLines(8), (V{5}));
  EXPECT_EQ(Suppressed(Lines(u"// @phpstan-ignore-next-line")).HiddenLines(8), (V{6}));
}

TEST(WarningSuppressionTest, DocTagsHideCodesInTheirDeclarationOrTheWholeFile) {
  const std::u16string method =
      u"<?php\nclass A {\n/** @suppress PHP0416 */\nfunction m() {\n$x = 1;\n}\n}\n$y = 1;\n";
  Suppressed inMethod(method);
  // PHP0416 is the unknown field, so that code is hidden inside the method, while other codes
  // there and the same code outside stay visible.
  EXPECT_TRUE(inMethod.Hidden(4, Errors::Err::UnknownField()));
  EXPECT_FALSE(inMethod.Hidden(4, Errors::Err::UnknownClass()));
  EXPECT_FALSE(inMethod.Hidden(7, Errors::Err::UnknownField()));

  Suppressed all(u"<?php\nclass A {\n/** @suppress all */\nfunction m() {\n}\n}\n$y = 1;\n");
  EXPECT_TRUE(all.Hidden(6, Errors::Err::UnusedVariable()));

  // Several codes may be listed, in double or single quotes. PHP0413 is the unknown class and
  // PHP0416 the unknown field; both are hidden in the function only.
  Suppressed listed(u"<?php\n/** @SuppressWarnings(\"PHP0413\", 'PHP0416') */\nfunction f() {\n$x = 1;\n}\n$y = 1;\n");
  EXPECT_TRUE(listed.Hidden(3, Errors::Err::UnknownClass()));
  EXPECT_TRUE(listed.Hidden(3, Errors::Err::UnknownField()));
  EXPECT_FALSE(listed.Hidden(3, Errors::Err::UnusedVariable()));
  EXPECT_FALSE(listed.Hidden(5, Errors::Err::UnknownClass()));

  // Without a code the tag hides diagnostics whatever their code, but only within the class that
  // follows it.
  Suppressed noinspection(u"<?php\n/** @noinspection */\nclass B {\nfunction m() {}\n}\n$y = 1;\n");
  EXPECT_TRUE(noinspection.Hidden(3));
  EXPECT_FALSE(noinspection.Hidden(5));

  // No declaration follows this comment, so it applies to the whole file, lines above it included.
  // The code still limits it.
  Suppressed free(u"<?php\n$y = 1;\n/** @suppress 421 */\n");
  EXPECT_TRUE(free.Hidden(1, Errors::Err::UnusedVariable()));
  EXPECT_FALSE(free.Hidden(1, Errors::Err::UnknownClass()));
}

TEST(WarningSuppressionTest, CodesAreReadWithOrWithoutTheirPrefix) {
  using ProjectNs::WarningSuppression;
  // Case doesn't matter, and leading zeros fall away: PHP0421 is 421. Two PHPMD rule names, for
  // unused locals and unused parameters, lead to that same number.
  for (std::u16string_view text : {u"PHP0421", u"php421", u"421", u"PHPMD.UnusedLocalVariable", u"phpmd.unusedformalparameter"})
    EXPECT_EQ(WarningSuppression::TryParseErrorCode(text), std::optional<int32_t>(421)) << Platform::Utf16ToUtf8(text);
  // A prefix without digits, other text, or a number too large for 32 bits gives no code and
  // throws nothing.
  for (std::u16string_view text : {u"PHP", u"abc", u"PHPx1", u"", u"99999999999"})
    EXPECT_EQ(WarningSuppression::TryParseErrorCode(text), std::nullopt) << Platform::Utf16ToUtf8(text);
}

TEST(WarningSuppressionTest, HiddenDiagnosticsReachTheDriverWithSeverityFour) {
  RecordingObserver observer;
  Fixture f;
  f.Update(u"/project/a.php", u"<?php\n// phpcs:ignoreFile\nfunction g() {}\n");
  // Offset 20 lies inside the comment on the second line, since the opening line takes 6
  // characters. Any place would do, as the marker covers the whole file.
  observer.tags = {{u"g", 20}};
  f.project.Analysis().AnalyseNode(f.files.back().node);
  ASSERT_EQ(f.project.results.size(), 1u);
  // The diagnostic is still handed over, so a driver has to look at the severity instead of
  // relying on hidden ones being absent.
  ASSERT_EQ(f.project.results[0].size(), 1u);
  EXPECT_EQ(f.project.results[0][0]->Severity(), Errors::AnalysisSeverity::Hidden);
}

}  // namespace
}  // namespace Quillon::Testing
