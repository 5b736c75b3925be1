// A project's services, frameworks and references, the tables merged over
// its references, and the project of a Phar archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <thread>

#include "analysis/flow/MergedTableNodes.h"
#include "model/ast/AstHelpers.h"
#include "model/composer/FolderComposerNodes.h"
#include "model/library/ManualNodes.h"
#include "model/library/PhpManual.h"
#include "model/project/ProjectExtension.h"
#include "model/phar/PharFile.h"
#include "model/project/NodeSpanFactory.h"
#include "model/project/PharProjectContainer.h"
#include "model/project/ProjectFolderContentServiceProvider.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "support/Corpus.h"
#include "support/LibraryTestNodes.h"
#include "support/TestProject.h"
#include "text/CollectionUtils.h"

namespace Quillon::Testing {
namespace {

using ProjectNs::ContainerUpdateFlags;
using ProjectNs::FileNodePtr;
namespace Fw = PHP::Nodes::Frameworks;
namespace Merged = PHP::ControlFlow::Analysis::Tables;

// A library reference: classes, functions and constants by name, and a version.
class FakeReference : public virtual ProjectNs::IReference {
 public:
  // Filling the maps does not raise the version. A test that wants a new one adds to it by hand.
  int32_t version = 0;
  std::map<std::u16string, std::shared_ptr<const TablesNs::ITableType>> classes;
  std::map<std::u16string, std::shared_ptr<const TablesNs::ITableFunction>> functions;
  std::map<std::u16string, std::shared_ptr<const TablesNs::ITableConstant>> constants;

  int32_t Version() const override { return version; }
  std::shared_ptr<const TablesNs::ITableType> GetClass(const QualifiedName& name) const override { return Find(classes, name); }
  std::shared_ptr<const TablesNs::ITableFunction> GetFunction(const QualifiedName& name) const override { return Find(functions, name); }
  std::shared_ptr<const TablesNs::ITableConstant> GetConstant(const QualifiedName& name) const override { return Find(constants, name); }
  std::shared_ptr<const TablesNs::ITableVar> GetGlobalVar(std::u16string_view) const override { return nullptr; }
  std::shared_ptr<const ProjectNs::IFileInfo> GetFile(std::u16string_view) const override { return nullptr; }
  // The listings stay empty even when the maps are filled, so declarations of this reference can
  // be found by name but not by enumeration.
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IFunctionNode>> Functions() const override { return {}; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::ITypeNode>> Types() const override { return {}; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IConstantNode>> Constants() const override { return {}; }
  PHP::Nodes::Sequence<std::shared_ptr<const PHP::Nodes::IVariableNode>> GlobalVars() const override { return {}; }
  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override { return {}; }

 private:
  template <class Map>
  static typename Map::mapped_type Find(const Map& map, const QualifiedName& name) {
    // Goes through the map comparing qualified names instead of looking up the text, because name
    // equality ignores letter case and the map's order does not: a request for foo must find Foo.
    for (const auto& [key, value] : map)
      if (QName(key) == name) return value;
    return nullptr;
  }
};

class FakeReferences final : public PHP::Nodes::Providers::IProjectReferences {
 public:
  // Replacing the list tells nobody. Once the project has asked for its references, a test must
  // also invoke the event below to have them read again.
  std::vector<std::shared_ptr<const ProjectNs::IReference>> list;
  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override { return list; }
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed; }
  Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&> changed;
};

class Logger final : public PHP::Nodes::Providers::IProjectLogger {
 public:
  void Log(int32_t level, const std::u16string& text) override {
    // Background work may log from another thread. The tests read the lines without the lock,
    // after waiting for that work to end.
    std::lock_guard lock(mutex);
    lines.emplace_back(level, text);
  }
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::u16string>> lines;
};

class ServicesProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  explicit ServicesProject(std::u16string dir = u"/p") : dir_(std::move(dir)) {}
  std::u16string ProjectName() const override { return u"services"; }
  std::u16string ProjectDir() const override { return dir_; }
  bool EnableComposerNodes() const override { return composer; }
  // With no watcher, the project's files change through the tests' own UpdateNode and RemoveNode
  // calls.
  bool EnableFileSystemWatcher() const override { return false; }
  // The logger is borrowed: it has to be declared before the project, so that it is destroyed
  // after it.
  PHP::Nodes::Providers::IProjectLogger* Logger() const override { return logger; }
  // The provider is created together with the project, so a test can fill its list before the
  // project first asks.
  std::vector<std::shared_ptr<PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override { return {references}; }
  // Reaches the merged tables through the analysis. The reference is good for as long as the
  // project lives.
  ProjectNs::ProjectTablesWithReferences& Merged() const { return Analysis().Tables(); }

  bool composer = false;
  PHP::Nodes::Providers::IProjectLogger* logger = nullptr;
  std::shared_ptr<FakeReferences> references = std::make_shared<FakeReferences>();

 private:
  std::u16string dir_;
};

// A framework provider whose list a test changes.
class FakeProvider final : public Fw::IProjectFrameworks {
 public:
  // As with the references, a new list is noticed once the event below has been invoked.
  std::vector<std::shared_ptr<const Fw::IPhpFramework>> list;
  std::vector<std::shared_ptr<const Fw::IPhpFramework>> Frameworks() const override { return list; }
  Platform::HandlerList<const Fw::FrameworksChangedEventArgs&>& FrameworksChanged() override { return changed; }
  Platform::HandlerList<const Fw::FrameworksChangedEventArgs&> changed;
};

class FakeResolver final : public Fw::IPhpFrameworkResolver {
 public:
  explicit FakeResolver(std::shared_ptr<FakeProvider> provider) : provider_(std::move(provider)) {}
  // Projects share the one provider, so its event reaches those that subscribed, whichever project
  // asked first.
  std::shared_ptr<Fw::IProjectFrameworks> ResolveFrameworks(ProjectNs::IProject&) const override { return provider_; }

 private:
  std::shared_ptr<FakeProvider> provider_;
};

// Installs one provider of frameworks for every project of the test.
struct ResolverScope {
  std::shared_ptr<FakeProvider> provider = std::make_shared<FakeProvider>();
  using Container = ProjectNs::Containers::ProjectContainer;
  // The slot is static and serves projects created later too, so the scope has to stand before a
  // project first asks for its frameworks.
  ResolverScope() { Container::SetFrameworkResolver(Container::FrameworkResolverSlot::WellKnownSymbols, std::make_shared<FakeResolver>(provider)); }
  // Empties the slot and does not put back what was there before. After an inner scope ends, an
  // outer one no longer supplies anything.
  ~ResolverScope() { Container::SetFrameworkResolver(Container::FrameworkResolverSlot::WellKnownSymbols, nullptr); }
};

// Frameworks that bring tables of their own, and one that does not.
class ReferencingFrameworkA final : public Fw::BasePhpFramework, public FakeReference {};
// The framework base makes it a framework and FakeReference makes it a source of tables, so one
// object appears both among the frameworks and among the references. Two such types let a test
// swap one for the other.
class ReferencingFrameworkB final : public Fw::BasePhpFramework, public FakeReference {};
// Has no IReference base, so it adds to the frameworks but not to the references.
class PlainFramework final : public Fw::BasePhpFramework {};

TEST(TablesWithReferencesTest, DeclarationsOfProjectAndReferenceMergeConstantsComeFromTheReference) {
  ServicesProject project;
  auto library = std::make_shared<FakeReference>();
  auto libraryClass = std::make_shared<TestClass>(u"Foo");
  auto libraryFunction = MakeFunction(u"bar");
  auto libraryConstant = MakeFunction(u"ABC");
  library->classes[u"Foo"] = libraryClass;
  library->functions[u"bar"] = libraryFunction;
  library->constants[u"ABC"] = libraryConstant;
  // Set before the merged tables are first asked for, so no change event is needed here.
  project.references->list = {library};
  auto file = MakeFile(u"/p/a.php");
  file->types = {std::make_shared<TestClass>(u"Foo")};
  file->functions = {MakeFunction(u"bar")};
  file->constants = {MakeFunction(u"ABC")};
  project.UpdateNode(file, u"", ContainerUpdateFlags::None);

  auto& tables = project.Merged();
  const Merged::MergedClass::Parts_t* classes = nullptr;
  auto mergedClass = tables.GetClass(QName(u"foo"));
  // IsMerged also hands back the parts through its second argument, which is why the pointer is
  // declared first. The request spells the name foo, and both declarations of Foo still have to be
  // found.
  ASSERT_TRUE(Merged::MergedClass::IsMerged(mergedClass, classes));
  ASSERT_EQ(classes->size(), 2u);
  // The order of the parts is fixed: the project's own declaration first, then the library's.
  EXPECT_EQ((*classes)[0], project.GetClass(QName(u"Foo")));
  EXPECT_EQ((*classes)[1], libraryClass);
  const Merged::MergedFunction::Parts_t* functions = nullptr;
  auto mergedFunction = tables.GetFunction(QName(u"BAR"));
  ASSERT_TRUE(Merged::MergedFunction::IsMerged(mergedFunction, functions));
  EXPECT_EQ(functions->size(), 2u);
  // Constants are not merged. Both sides declare ABC and the library's object comes back alone,
  // although the project has its own, as the next check shows.
  EXPECT_EQ(tables.GetConstant(QName(u"ABC")), libraryConstant);
  EXPECT_NE(project.GetConstant(QName(u"ABC")), nullptr);
  EXPECT_EQ(tables.GetClass(QName(u"Missing")), nullptr);
  // The tables the project hands out are these.
  EXPECT_EQ(project.Tables().get(), static_cast<const TablesNs::ITables*>(&tables));
}

// Function answers asked again follow every change of the project's files
// and of a reference that is no built-in library, whichever spelling asks.
TEST(TablesWithReferencesTest, FunctionAnswersFollowFileChangesAndChangingReferences) {
  ServicesProject project;
  // This is a real library node, whose contents stay as they are in this test. The other reference
  // is of a different kind and changes its map later without notice.
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  library->SetFunctions(NodeListOf(std::make_unique<LibFunction>(library.get(), u"libfn")));
  auto changing = std::make_shared<FakeReference>();
  project.references->list = {library};
  auto& tables = project.Merged();
  // Turns an answer into the number of declarations behind it: 0 for nothing, 1 for a plain
  // function, and the size of the list for a merged one.
  auto parts = [](const std::shared_ptr<const TablesNs::ITableFunction>& function) -> size_t {
    const Merged::MergedFunction::Parts_t* list = nullptr;
    return !function ? 0 : Merged::MergedFunction::IsMerged(function, list) ? list->size() : 1;
  };
  struct Step {
    const char16_t* name;
    size_t parts;
  };
  auto expect = [&](std::initializer_list<Step> steps, const char* when) {
    // Each name is asked twice in a row, since the second answer may come from what the first one
    // left behind and must not differ.
    for (const Step& step : steps)
      for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(parts(tables.GetFunction(QName(step.name))), step.parts) << when;
  };
  // Names that do not exist yet are asked for on purpose: a remembered "not found" must give way
  // as soon as the name is declared.
  expect({{u"own", 0}, {u"libfn", 1}, {u"LibFn", 1}, {u"theirs", 0}}, "empty project");

  auto file = MakeFile(u"/p/a.php");
  // The file's LIBFN and the library's libfn are one name, so the answer has two parts.
  file->functions = {MakeFunction(u"own"), MakeFunction(u"LIBFN")};
  project.UpdateNode(file, u"", ContainerUpdateFlags::None);
  expect({{u"own", 1}, {u"OWN", 1}, {u"libfn", 2}}, "file added");
  const auto own = tables.GetFunction(QName(u"own"));
  EXPECT_EQ(own, project.GetFunction(QName(u"own")));

  auto replaced = MakeFile(u"/p/a.php");
  replaced->functions = {MakeFunction(u"own")};
  project.UpdateNode(replaced, u"", ContainerUpdateFlags::None);
  expect({{u"own", 1}, {u"libfn", 1}}, "file replaced");
  // The number of parts is 1 before and after the replacement and would not give away an old
  // answer. Comparing the objects does.
  EXPECT_NE(tables.GetFunction(QName(u"own")), own);

  ASSERT_TRUE(project.RemoveNode(u"/p/a.php"));
  expect({{u"own", 0}, {u"libfn", 1}}, "file removed");

  // A reference of its own kind may change under the same list.
  project.references->list = {library, changing};
  // The list has grown, and the event is what makes the tables take up the second reference.
  project.references->changed.Invoke(ProjectNs::RefrencesChangedEventArgs(&project));
  expect({{u"theirs", 0}, {u"libfn", 1}}, "second reference");
  // No event is raised and the version stays as it was. The 0 given for this name a moment ago
  // must therefore not be reused while a reference of this kind is in the list.
  changing->functions[u"theirs"] = MakeFunction(u"theirs");
  expect({{u"theirs", 1}, {u"libfn", 1}}, "reference changed");
}

// A kept answer belongs to one name: every namespace part counts, in its
// place, each ignoring case, and a backslash inside a simple name is no
// namespace. Names whose parts trade places hash alike (the name with a
// part, or two parts sixteen apart) and must still be told apart. Asked again, and again once enough names are kept to spread
// over larger tables, each name gets what its tables hold.
TEST(TablesWithReferencesTest, FunctionAnswersAreKeptByEveryPartOfTheName) {
  ServicesProject project;
  auto library = Lib::LibraryNode::Create(u"lib", u"en");
  // In the last name Left is part 0 and Right part 16, so swapping them gives the pair that is
  // sixteen apart. OuterInner\fn stands beside Outer\Inner\fn to show whether the borders between
  // parts count.
  const std::vector<std::u16string> declared = {u"Outer\\Inner\\fn", u"Outer\\fn", u"fn", u"OuterInner\\fn", u"A\\B\\C\\D",
                                                u"Left\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\Right\\fn"};
  Lib::LibraryNode::NodeList functions;
  for (const auto& name : declared) functions.push_back(std::make_unique<LibFunction>(library.get(), name));
  std::vector<std::u16string> many;
  // Three thousand more names make the store of kept answers grow, and the cases are then asked
  // again.
  for (int i = 0; i < 3000; ++i) many.push_back(u"Many\\f" + Platform::Utf8ToUtf16(std::to_string(i)));
  for (const auto& name : many) functions.push_back(std::make_unique<LibFunction>(library.get(), name));
  library->SetFunctions(std::move(functions));
  project.references->list = {library};
  auto file = MakeFile(u"/p/a.php");
  file->functions = {MakeFunction(u"Outer\\fn2")};  // one simple name, backslash and all
  project.UpdateNode(file, u"", ContainerUpdateFlags::None);
  auto& tables = project.Merged();

  struct Case {
    const char16_t* name;
    bool found;
  };
  // The names that must fail are near misses of declared ones: parts swapped (fn\Outer), joined
  // (Outer\Innerfn), left out (Outer\Inner) or added (Outer\Inner\fn\x).
  const Case cases[] = {
      {u"Outer\\Inner\\fn", true},  {u"OUTER\\inner\\FN", true},  {u"Outer\\fn", true},
      {u"fn", true},                  {u"Fn", true},                  {u"OuterInner\\fn", true},
      {u"a\\b\\c\\d", true},        {u"fn\\Outer", false},         {u"D\\B\\C\\A", false},
      {u"Outer\\Inner", false},      {u"Inner\\fn", false},         {u"Outer\\Innerfn", false},
      {u"Outer\\Inner\\fn\\x", false}, {u"Outer\\Inner\\Other\\fn", false}, {u"OuterInner", false},
      {u"A\\B\\CD", false},         {u"AB\\C\\D", false},
      {u"left\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\RIGHT\\fn", true},
      {u"Right\\1\\2\\3\\4\\5\\6\\7\\8\\9\\10\\11\\12\\13\\14\\15\\Left\\fn", false},
  };
  // Both print as Outer\fn2, but the first is a single name containing a backslash and the second
  // is fn2 in the namespace Outer. The file declares the first.
  const QualifiedName simple(PHP::Syntax::Name(u"Outer\\fn2")), qualified = QName(u"Outer\\fn2");
  ASSERT_NE(project.GetFunction(simple), nullptr);
  auto expectAll = [&](const char* when) {
    for (const Case& c : cases)
      for (int twice = 0; twice < 2; ++twice) {
        const QualifiedName name = QName(c.name);
        auto answer = tables.GetFunction(name);
        EXPECT_EQ(answer != nullptr, c.found) << Platform::Utf16ToUtf8(c.name) << " " << when;
        // Comparing with the library's own answer also catches an answer kept for another name,
        // which a test for null would let through.
        EXPECT_EQ(answer, library->GetFunction(name)) << Platform::Utf16ToUtf8(c.name) << " " << when;
      }
    // The two look-alikes are asked in turn, so an answer kept for one and given to the other
    // would show in the second round at the latest.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(tables.GetFunction(simple), project.GetFunction(simple)) << when;
      EXPECT_EQ(tables.GetFunction(qualified), project.GetFunction(qualified)) << when;
    }
  };
  expectAll("first asked");
  // The first round fills the store with these names, the second reads them back.
  for (int twice = 0; twice < 2; ++twice)
    for (const auto& name : many) {
      auto answer = tables.GetFunction(QName(name));
      ASSERT_NE(answer, nullptr) << Platform::Utf16ToUtf8(name);
      ASSERT_EQ(answer, library->GetFunction(QName(name))) << Platform::Utf16ToUtf8(name);
    }
  // The cases were first answered before the store grew. They must come out the same now, whether
  // they were carried over or worked out again.
  expectAll("among many");
}

TEST(TablesWithReferencesTest, VersionMovesWithEveryChangeAndIncreasesNeverCancel) {
  ServicesProject project;
  auto library = std::make_shared<FakeReference>();
  auto& tables = project.Merged();
  const int32_t alone = tables.Version();
  project.references->list = {library};
  // The new reference still has version 0. Its joining the list has to move the stamp all the
  // same.
  project.references->changed.Invoke(ProjectNs::RefrencesChangedEventArgs(&project));
  const int32_t withReference = tables.Version();
  EXPECT_NE(withReference, alone);

  // Project +2 and reference +1: shifted versions combined by XOR give the
  // old stamp back here; the stamp has to move.
  Parsed a = Parse(u"<?php", u"/p/a.php", &project), b = Parse(u"<?php", u"/p/b.php", &project);
  project.UpdateNode(a.node, u"", ContainerUpdateFlags::None);
  project.UpdateNode(b.node, u"", ContainerUpdateFlags::None);
  // No event goes with this. The tables have to read the reference's version at the time they are
  // asked for their own.
  library->version += 1;
  EXPECT_NE(tables.Version(), withReference);
  const int32_t before = tables.Version();
  // Without a change in between the stamp stays the same; a stamp that moved on each request would
  // make kept results useless.
  EXPECT_EQ(tables.Version(), before);
  library->version += 1;
  EXPECT_NE(tables.Version(), before);
}

// A framework whose hook calls back into the tables, on its own thread and on another.
class ReentrantFramework final : public Fw::BasePhpFramework, public Fw::ICfgAnalysisExtension {
 public:
  // Filled in after the project exists. The framework has to be made first, because the project
  // gets it through the resolver.
  const ProjectNs::ProjectTablesWithReferences* tables = nullptr;
  // The hook is const, hence mutable. An empty optional means that the call never took place,
  // which differs from a call that gave false.
  mutable std::optional<bool> inner, other;
  bool TryAnalyseFunction(Fw::FunctionAnalysisRequest&) const override { return false; }
  bool TryGetExpectedLambdaType(Fw::ExpectedLambdaTypeRequest&) const override { return false; }
  bool TryGetArrayItemType(Fw::ArrayItemTypeRequest& request) const override {
    // Any key but outer succeeds at once. A false for the inner request can therefore come only
    // from the tables, and the call on the other thread does not start a thread of its own.
    if (request.StringKey != u"outer") return true;
    Fw::ArrayItemTypeRequest again;
    again.StringKey = u"inner";
    inner = tables->TryGetArrayItemType(again);
    // The hook waits here while its own call into the tables is still open. If the tables guarded
    // the hook with a plain lock instead of a mark for each thread, this join would never return.
    std::thread([&] {
      Fw::ArrayItemTypeRequest fromOtherThread;
      fromOtherThread.StringKey = u"other";
      other = tables->TryGetArrayItemType(fromOtherThread);
    }).join();
    return true;
  }
};

TEST(TablesWithReferencesTest, AHookReenteringOnItsThreadGetsFalseAnotherThreadIsServed) {
  ResolverScope scope;
  auto framework = std::make_shared<ReentrantFramework>();
  scope.provider->list = {framework};
  ServicesProject project;
  // Must be set before the request below, whose hook follows this pointer.
  framework->tables = &project.Merged();
  Fw::ArrayItemTypeRequest request;
  request.StringKey = u"outer";
  EXPECT_TRUE(project.Merged().TryGetArrayItemType(request));
  EXPECT_EQ(framework->inner, std::optional<bool>(false));
  EXPECT_EQ(framework->other, std::optional<bool>(true));
  // The flag is cleared afterwards.
  request.StringKey = u"plain";
  EXPECT_TRUE(project.Merged().TryGetArrayItemType(request));
}

class FakeLaravel final : public Fw::BasePhpFramework, public Fw::ILaravelFramework {
 public:
  // service → class name, or (empty class) → alias.
  std::map<std::u16string, std::pair<std::u16string, std::u16string>> services;
  std::vector<std::u16string> Services() const override { return {}; }
  std::vector<std::u16string> Configs() const override { return {}; }
  std::vector<std::u16string> Paths() const override { return {}; }
  bool TryGetConfigValue(const std::u16string&, const PHP::Syntax::Ast::Expression*&) const override { return false; }
  // An entry with an empty class name is an alias: the call succeeds and leaves the class name
  // untouched, so the caller has to go on with the alias.
  bool TryResolveServiceDefinition(const std::u16string& service, QualifiedName& className,
                                   std::optional<std::u16string>& alias) const override {
    auto it = services.find(service);
    if (it == services.end()) return false;
    if (!it->second.first.empty()) className = QName(it->second.first);
    if (!it->second.second.empty()) alias = it->second.second;
    return true;
  }
  bool TryResolveServiceClass(const std::u16string& service, QualifiedName& className) const override {
    std::optional<std::u16string> alias;
    return TryResolveServiceDefinition(service, className, alias) && !className.Name().IsEmpty();
  }
  bool TryGetModelAttributes(const std::u16string&, std::vector<std::pair<std::u16string, std::u16string>>&) const override {
    return false;
  }
};

class FakeMetaProvider final : public Fw::BasePhpFramework, public Fw::IPhpStormMetaProvider {
 public:
  // Supplies no types. Being of the meta provider's type is all that the service lookup below
  // needs from it.
  bool TryGetArrayItemType(Fw::ArrayItemTypeRequest&) const override { return false; }
};

TEST(TablesWithReferencesTest, ServiceAliasesResolveAtMostThreeDeepClassNamesNeedAMetaProvider) {
  ResolverScope scope;
  auto laravel = std::make_shared<FakeLaravel>();
  // The name one needs two steps: its alias mailer, then App\Mailer. The chain a1, a2, a3, a4
  // reaches a class only at the fourth name, one step beyond the limit.
  laravel->services = {{u"one", {u"", u"mailer"}}, {u"mailer", {u"App\\Mailer", u""}},
                       {u"a1", {u"", u"a2"}},      {u"a2", {u"", u"a3"}},
                       {u"a3", {u"", u"a4"}},      {u"a4", {u"App\\Deep", u""}}};
  scope.provider->list = {laravel};
  ServicesProject project;
  auto& tables = project.Merged();
  QualifiedName resolved;
  const std::u16string one = u"one", four = u"a1", classLike = u"App\\Services\\Mailer";
  EXPECT_TRUE(tables.TryResolveServiceClass(&one, resolved));
  EXPECT_EQ(resolved, QName(u"App\\Mailer"));
  EXPECT_FALSE(tables.TryResolveServiceClass(&four, resolved));
  EXPECT_FALSE(tables.TryResolveServiceClass(nullptr, resolved));
  // The text looks like a class name but is no registered service, and without a meta provider
  // that is not enough.
  EXPECT_FALSE(tables.TryResolveServiceClass(&classLike, resolved));

  // Fills the same slot with a new provider, and a fresh project then gets its frameworks from it.
  ResolverScope withMeta;
  withMeta.provider->list = {laravel, std::make_shared<FakeMetaProvider>()};
  ServicesProject metaProject;
  // The text itself is taken as the class. No such class is declared in this project, so success
  // does not mean that it exists.
  EXPECT_TRUE(metaProject.Merged().TryResolveServiceClass(&classLike, resolved));
  EXPECT_EQ(resolved, QName(u"App\\Services\\Mailer"));
}

class PathsFramework final : public Fw::BasePhpFramework, public Fw::IExpectedArgumentsProvider {
 public:
  void CollectBasePaths(const ProjectNs::IFileInfo*, const Fw::BasePathCollector& collector, const std::u16string& kind) const override {
    // The kind goes into the path, so the result shows that it was passed on unchanged.
    collector(u"/framework/" + kind);
  }
  std::vector<PHP::Syntax::Ast::Expression*> GetExpectedArguments(const PHP::ControlFlow::IRoutine*, const PHP::Nodes::IFunctionNode&,
                                                                  uint64_t, const PHP::Syntax::Ast::Expression*,
                                                                  const PHP::Nodes::TypeRef::ICallSiteContext*) const override {
    return {};
  }
};

TEST(TablesWithReferencesTest, BasePathsOfOtherKindsComeFromTheFrameworksOnly) {
  ResolverScope scope;
  scope.provider->list = {std::make_shared<PathsFramework>()};
  ServicesProject project(u"/p");
  auto file = MakeFile(u"/p/src/a.php");
  std::vector<std::u16string> paths;
  auto collect = [&](const std::u16string& path) { paths.push_back(path); };
  project.Merged().CollectBasePaths(file.get(), collect, u"view");
  // For a kind other than include the project adds no paths of its own.
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"/framework/view"}));
  paths.clear();
  project.Merged().CollectBasePaths(file.get(), collect, u"include");
  // The order counts: the folder of the file, then the project's root, then what the frameworks
  // add.
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"/p/src", u"/p", u"/framework/include"}));
}

// A project over several folders, as the editor's workspace is.
class RootFolder final : public ProjectNs::IProjectFolder {
 public:
  explicit RootFolder(std::u16string dir) : dir_(std::move(dir)) {}
  std::u16string ProjectName() const override { return dir_; }
  std::u16string ProjectDir() const override { return dir_; }
  Fw::IProjectFrameworks* Frameworks() const override { return nullptr; }
  ProjectNs::IProjectSettingsStorage* Settings() const override { return nullptr; }

 private:
  std::u16string dir_;
};

class MultiRootProject final : public ProjectNs::Containers::ProjectContainer, public virtual ProjectNs::IProjectRootFolders {
 public:
  std::u16string ProjectName() const override { return u"workspace"; }
  std::u16string ProjectDir() const override { return u"/a"; }
  bool EnableComposerNodes() const override { return false; }
  std::vector<std::shared_ptr<const ProjectNs::IProjectFolder>> RootFolders() const override { return folders; }
  // The four entries cover the forms a folder can take: a plain path, an empty path, no folder at
  // all and a file address.
  std::vector<std::shared_ptr<const ProjectNs::IProjectFolder>> folders = {
      std::make_shared<RootFolder>(u"/a"), std::make_shared<RootFolder>(u""), nullptr, std::make_shared<RootFolder>(u"file:///b")};
};

// Every folder of a project over several is a root, not only the first:
// the vendor test, Composer's install paths and include paths see them all.
TEST(TablesWithReferencesTest, EveryRootFolderOfAProjectCounts) {
  MultiRootProject project;
  auto roots = [&](bool skipEmpty) {
    std::vector<std::optional<std::u16string>> found;
    PHP::Nodes::Helpers::ProjectRootDirsEnumerator enumerator(&project, skipEmpty);
    while (enumerator.MoveNext()) found.push_back(enumerator.Current());
    // Once the end is reached nothing is current, although the last root was a real one.
    EXPECT_FALSE(enumerator.Current().has_value());
    return found;
  };
  using Roots = std::vector<std::optional<std::u16string>>;
  // Skipping drops both the empty path and the missing folder. Without it they stay apart, one an
  // empty text and the other no value. The file address comes back as it was given.
  EXPECT_EQ(roots(true), (Roots{u"/a", u"file:///b"}));
  EXPECT_EQ(roots(false), (Roots{u"/a", u"", std::nullopt, u"file:///b"}));

  std::vector<std::u16string> paths;
  auto collect = [&](const std::u16string& path) { paths.push_back(path); };
  project.Analysis().Tables().CollectBasePaths(MakeFile(u"/b/src/x.php").get(), collect, u"include");
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"/b/src", u"/b"}));

  using Folders = PHP::Composer::FolderComposerNodes;
  // The install path is outside the first folder but inside the second, so it counts. /c/lib is in
  // neither and is ignored.
  EXPECT_FALSE(Folders::IsInstallPathIgnored(project, u"/a/vendor", u"/b/lib"));
  EXPECT_TRUE(Folders::IsInstallPathIgnored(project, u"/a/vendor", u"/c/lib"));
}

// The keywords, PHPDoc tags, self/static/parent and magic methods that
// completion and hover offer come from the built-in nodes, the same for any
// project.
TEST(TablesWithReferencesTest, GlobalNodesAreTheBuiltInOnes) {
  ServicesProject project;
  const ProjectNs::IGlobalNodesCollection& nodes = project.Merged();
  const auto keywords = nodes.Keywords();
  // Measured against the built-in list itself, so a new keyword does not break this check.
  ASSERT_EQ(keywords.size(), PHP::Nodes::Builtin::ManualNodes::GlobalKeywords().size());
  EXPECT_EQ(keywords.front()->Name(), u"public");

  const auto tags = nodes.PHPDocKeywords();
  ASSERT_FALSE(tags.empty());
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a->Name() < b->Name(); }));
  EXPECT_TRUE(std::any_of(tags.begin(), tags.end(), [](const auto& t) { return t->Name() == u"@param"; }));

  Parsed parsed = Parse(u"<?php class A extends B {}", u"/p/a.php", &project);
  const PHP::Syntax::Ast::TypeDecl* type = PHP::Nodes::Ast::AstHelpers::GetDeclaredTypes(parsed.unit->Ast())[0];
  struct Case {
    std::shared_ptr<const PHP::Nodes::IKeywordNode> node;
    const char16_t* name;
  };
  for (const Case& c : {Case{nodes.GetSelfNode(type), u"self"}, Case{nodes.GetStaticNode(type), u"static"},
                        Case{nodes.GetParentNode(type), u"parent"}}) {
    ASSERT_NE(c.node, nullptr);
    EXPECT_EQ(c.node->Name(), c.name);
    auto* reserved = dynamic_cast<const PHP::Nodes::IReservedClassNode*>(c.node.get());
    ASSERT_NE(reserved, nullptr);
    // The reserved class node remembers the type it was asked for; without that, self in one class
    // could not be told from self in another.
    EXPECT_EQ(reserved->TypeDeclaration(), type);
  }
  // Each request makes a new node, so these nodes must not be compared by address.
  EXPECT_NE(nodes.GetSelfNode(type), nodes.GetSelfNode(type));

  const auto methods = nodes.MagicMethods();
  // The numbers of magic methods and automatic globals are fixed in this test and have to follow
  // any change to the built-in nodes.
  ASSERT_EQ(methods.size(), 15u);
  auto get = std::find_if(methods.begin(), methods.end(), [](const auto& m) { return m->Name() == u"__get"; });
  ASSERT_NE(get, methods.end());
  EXPECT_EQ((*get)->MemberName().Value(), u"__get");
  EXPECT_TRUE((*get)->Summary().has_value());
  EXPECT_EQ(nodes.AutoGlobalVars().size(), 10u);
  EXPECT_TRUE(nodes.MagicFunctions().empty());
}

// A Composer collection that counts what happens to it.
class FakeComposer final : public PHP::Composer::ComposerNodesCollection {
 public:
  // Atomic because two threads can work on collections at once.
  std::atomic<int> initialized{0}, disposed{0};
  bool TryGetPsrRule(const std::u16string&, std::u16string&, PHP::Composer::PsrRule&) const override { return false; }
  void Initialize() override { ++initialized; }
  void Dispose() override { ++disposed; }
};

TEST(ProjectServicesTest, TwoThreadsGetOneComposerCollectionTheLoserIsDisposedUninitialised) {
  ServicesProject project;
  project.composer = true;
  // Each factory call waits here until the other has made its collection too, so the race happens
  // in every run and not by luck. The factory must be entered by both threads at once; if the
  // project called it under a lock, or just once, the test would hang.
  std::latch bothMade(2);
  std::vector<std::shared_ptr<FakeComposer>> made(2);
  std::atomic<int> next{0};
  ProjectNs::Containers::ProjectContainer::SetComposerNodesFactory([&](ProjectNs::Containers::ProjectContainer&) {
    auto collection = std::make_shared<FakeComposer>();
    // The atomic counter gives each thread a slot of its own, and the vector already has its two
    // places, so nothing is moved while both write.
    made[static_cast<size_t>(next++)] = collection;
    bothMade.arrive_and_wait();
    return collection;
  });
  std::shared_ptr<PHP::Composer::ComposerNodesCollection> first, second;
  // Each thread writes its own variable, and both are read after the joins.
  std::thread a([&] { first = project.ComposerNodesCollection(); });
  std::thread b([&] { second = project.ComposerNodesCollection(); });
  a.join();
  b.join();
  // The factory is static and refers to locals of this test, so it must be gone before they are.
  ProjectNs::Containers::ProjectContainer::SetComposerNodesFactory(nullptr);
  EXPECT_EQ(first, second);
  // Either thread may win. The one that did is recognised by the collection the project handed
  // out.
  auto& winner = made[0] == first ? made[0] : made[1];
  auto& loser = made[0] == first ? made[1] : made[0];
  EXPECT_EQ(winner->initialized.load(), 1);
  EXPECT_EQ(winner->disposed.load(), 0);
  // The loser is disposed of without ever having been started. Initialising before the winner is
  // known would let two collections work for the same project.
  EXPECT_EQ(loser->initialized.load(), 0);
  EXPECT_EQ(loser->disposed.load(), 1);
  // Asking by type through the project's interface gives the same collection and makes no further
  // one.
  EXPECT_EQ(static_cast<const ProjectNs::IProject&>(project).GetService<PHP::Composer::ComposerNodesCollection>(), first);
  project.Dispose();
  // The project owns the winner and disposes of it once, together with itself.
  EXPECT_EQ(winner->disposed.load(), 1);
}

TEST(ProjectServicesTest, TheFolderContentProviderAnswersTheProjectsOwnService) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs that overlap out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("quillon-services-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner block ends the projects before the directory is deleted.
    ServicesProject project(Platform::Utf8ToUtf16(dir.string()));
    auto service = project.ContentService();
    ASSERT_NE(service, nullptr);
    // The static lookup and the project's own method must give one object. A second service would
    // watch over the same folder separately.
    EXPECT_EQ(ProjectNs::ProjectFolderContentServiceProvider::GetService(&project), service);
    EXPECT_EQ(project.ContentService(), service);
    EXPECT_NE(project.ConventionProvider(), nullptr);
    ServicesProject noDirectory(u"");
    // An empty project directory gives no content service, and a directory that does not exist
    // gives no convention provider. Callers have to expect null from both.
    EXPECT_EQ(noDirectory.ContentService(), nullptr);
    ServicesProject missing(u"/no/such/directory/anywhere");
    EXPECT_EQ(missing.ConventionProvider(), nullptr);
  }
  fs::remove_all(dir);
}

TEST(ProjectServicesTest, AProviderChangeRefreshesFrameworksAndReferencesOnce) {
  ResolverScope scope;
  auto a = std::make_shared<ReferencingFrameworkA>();
  auto b = std::make_shared<ReferencingFrameworkB>();
  scope.provider->list = {a};
  ServicesProject project;
  auto library = std::make_shared<FakeReference>();
  project.references->list = {library};
  // Makes the project work out its frameworks now, so that what follows is a refresh and not a
  // first request.
  ASSERT_EQ(project.Frameworks()->Frameworks().size(), 1u);
  // References from the providers come first, those brought by frameworks after them.
  EXPECT_EQ(project.References(), (std::vector<std::shared_ptr<const ProjectNs::IReference>>{library, a}));

  auto fromFrameworks = ProjectNs::ReferencesFromFrameworkProvider::GetReferences(&project);
  int projectRaised = 0, providerRaised = 0;
  // Two counters, because the event passes through two places: the provider that turns frameworks
  // into references, and the project that passes references on.
  project.ReferencesChanged().Subscribe([&](const ProjectNs::RefrencesChangedEventArgs&) { ++projectRaised; });
  fromFrameworks->ReferencesChanged().Subscribe([&](const ProjectNs::RefrencesChangedEventArgs&) { ++providerRaised; });

  // One referencing framework replaced by another.
  scope.provider->list = {b};
  scope.provider->changed.Invoke(Fw::FrameworksChangedEventArgs(&project));
  EXPECT_EQ(project.Frameworks()->Frameworks(), (std::vector<std::shared_ptr<const Fw::IPhpFramework>>{b}));
  EXPECT_EQ(project.References(), (std::vector<std::shared_ptr<const ProjectNs::IReference>>{library, b}));
  // One framework went and another came, yet listeners hear of it once. Two events would make them
  // refresh twice, the first time for nothing.
  EXPECT_EQ(projectRaised, 1);
  EXPECT_EQ(providerRaised, 1);
  EXPECT_EQ(fromFrameworks->References().size(), 1u);

  // A framework without tables raises nothing.
  scope.provider->list = {b, std::make_shared<PlainFramework>()};
  scope.provider->changed.Invoke(Fw::FrameworksChangedEventArgs(&project));
  // The new framework is listed, but the references are the same as before, so both counters stay
  // at 1.
  EXPECT_EQ(project.Frameworks()->Frameworks().size(), 2u);
  EXPECT_EQ(projectRaised, 1);
  EXPECT_EQ(providerRaised, 1);

  // A reference provider's change makes the next request compute anew.
  auto second = std::make_shared<FakeReference>();
  project.references->list = {library, second};
  project.references->changed.Invoke(ProjectNs::RefrencesChangedEventArgs(&project));
  EXPECT_EQ(projectRaised, 2);
  // The three are the library, the second reference and framework b.
  EXPECT_EQ(project.References().size(), 3u);
  EXPECT_EQ(ProjectNs::ReferencesFromFrameworkProvider::GetReferences(nullptr), nullptr);
  fromFrameworks->Dispose();
}

TEST(ProjectServicesTest, BackgroundWorkThatThrowsGivesExactlyOneErrorLine) {
  // Declared before the project, which borrows it, and so destroyed after it.
  Logger logger;
  ServicesProject project;
  project.logger = &logger;
  // Wait returns normally although the work threw: the exception ends as one line of level 1
  // holding its message, and the caller is not told otherwise.
  project.RunAsync([](Platform::CancellationToken) { throw std::runtime_error("package cache unreadable"); }, {}).Wait();
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_EQ(logger.lines[0], (std::pair<int32_t, std::u16string>(1, u"package cache unreadable")));

  Platform::CancellationTokenSource cancelled;
  cancelled.Cancel();
  bool ran = false;
  // The token is cancelled before the start, so the work must not run at all. Neither this nor the
  // work that succeeds adds a line, as cancelling is no error.
  project.RunAsync([&](Platform::CancellationToken) { ran = true; }, cancelled.Token()).Wait();
  project.RunAsync([](Platform::CancellationToken) {}, {}).Wait();
  EXPECT_FALSE(ran);
  EXPECT_EQ(logger.lines.size(), 1u);
}

// The language server's kind of Phar project: entries are parsed.
class ParsedPharProject final : public ProjectNs::Containers::PharProjectContainer {
 public:
  using PharProjectContainer::PharProjectContainer;
  FileNodePtr CreateNode(const std::u16string&, const std::u16string& fullPath, const std::u16string& content) override {
    Parsed parsed = Parse(content, fullPath, this);
    // Keeps the text with the node, so that the content of the entry can be asked for later.
    SetEntryContent(*parsed.node, content);
    // The lock covers the list alone; the parsing above runs outside it.
    std::lock_guard lock(mutex);
    // The whole parse result is kept, tree included, for as long as the project lives. After the
    // move the local is empty, which is why the node is returned from the list.
    kept.push_back(std::move(parsed));
    return kept.back().node;
  }
  std::mutex mutex;
  std::vector<Parsed> kept;
};

TEST(PharProjectTest, EntriesBecomeNodesUnderPharPathsAndTheirTextsAreFound) {
  std::string php = FindPhp();
  if (php.empty()) GTEST_SKIP() << "php-cli is not installed";
  namespace fs = std::filesystem;
  // The archive goes into a lib folder below a directory of this process, and the clean-up at the
  // end removes the parent of lib.
  fs::path dir = fs::temp_directory_path() / ("quillon-phar-" + std::to_string(::getpid())) / "lib";
  fs::create_directories(dir);
  fs::path archive = dir / "tool.phar";
  std::string script = "<?php $p = new Phar('" + archive.string() +
                       "');\n"
                       "$p->setStub('<?php echo \"stub\"; __HALT_COMPILER();');\n"
                       "$p->addFromString('src/A.php', '<?php class A {}');\n"
                       "$p->addFromString('README', 'no code here');\n";
  fs::path scriptPath = dir / "make.php";
  std::ofstream(scriptPath) << script;
  // PHP refuses to write Phar archives unless phar.readonly is turned off, which has to happen on
  // the command line.
  ASSERT_EQ(std::system(("'" + php + "' -d phar.readonly=0 '" + scriptPath.string() + "'").c_str()), 0);

  PHP::Phar::PharFile file = PHP::Phar::PharFile::OpenPharFile(archive.string());
  ParsedPharProject project(&file);
  // The entries are read in a separate step. From the constructor of the base class the CreateNode
  // override above could not be reached.
  project.Initialize(file);
  const std::u16string root = Platform::Utf8ToUtf16(archive.string());
  EXPECT_EQ(project.ProjectName(), u"tool.phar");
  EXPECT_EQ(project.ProjectDir(), Platform::Utf8ToUtf16(dir.string()));
  // The stub becomes a node of its own, named after the archive with the ending php. README holds
  // no PHP file name and gets no node.
  EXPECT_NE(project.GetNode(u"phar://" + root + u"/tool.php"), nullptr);
  EXPECT_NE(project.GetNode(u"phar://" + root + u"/src/A.php"), nullptr);
  EXPECT_EQ(project.GetNode(u"phar://" + root + u"/README"), nullptr);

  // The same entry in two spellings: the full phar path, and the archive's path followed by the
  // entry with backslashes.
  const std::u16string full = u"phar://" + root + u"/src/A.php", byEntry = root + u"\\src\\A.php";
  EXPECT_EQ(project.GetPharEntryContent(&full), std::optional<std::u16string>(u"<?php class A {}"));
  EXPECT_EQ(project.GetPharEntryContent(&byEntry), std::optional<std::u16string>(u"<?php class A {}"));
  // The archive's path alone stands for its stub. A fragment is compared, so it does not matter
  // what ending PHP gives the stub.
  auto stub = project.GetPharEntryContent(&root);
  ASSERT_TRUE(stub);
  EXPECT_NE(stub->find(u"echo \"stub\""), std::u16string::npos);
  EXPECT_EQ(project.GetPharEntryContent(nullptr), std::nullopt);
  // An archive's project never watches folders.
  EXPECT_EQ(project.ContentService(), nullptr);
  EXPECT_THROW(ParsedPharProject(nullptr), Platform::ArgumentNullException);
  fs::remove_all(dir.parent_path());
}

TEST(PharNodeSpanTest, TheEntryPathFollowsTheArchivePathNearTheStart) {
  using Span = PHP::Nodes::PharNodeSpan;
  // The archive path is found directly behind the scheme, and what follows it, less the slash, is
  // the entry.
  EXPECT_EQ(Span(u"/x/lib.phar", u"phar:///x/lib.phar/src/A.php", 3, 4).EntryPath(), u"src/A.php");
  // The file name is the archive path and the entry joined by a slash, without the scheme.
  EXPECT_EQ(Span(u"/x/lib.phar", u"phar:///x/lib.phar/src/A.php", 3, 4).FileName(), std::optional<std::u16string>(u"/x/lib.phar/src/A.php"));
  // The archive path is matched in any letter case.
  EXPECT_EQ(Span(u"/x/lib.phar", u"phar:///x/LIB.phar/b.php", 0, 0).EntryPath(), u"b.php");
  // Found past the third character: the whole path stays, less the scheme and slashes.
  EXPECT_EQ(Span(u"/x/lib.phar", u"phar:///more/x/lib.phar/b.php", 0, 0).EntryPath(), u"more/x/lib.phar/b.php");
  EXPECT_EQ(Span(u"/x/lib.phar", u"phar:///x/lib.phar/a.php", 3, 4).PositionInFile(), PHP::Nodes::LinePosition(3, 4));
}

TEST(CollectionLeftoversTest, ConcatenationsDistinctArraysAndMultiMaps) {
  using Seq = PHP::Nodes::Sequence<int>;
  Seq a = Seq::FromVector({1, 2}), b = Seq::FromVector({3}), c = Seq::FromVector({4, 5});
  Seq empty;
  // An empty side adds no part, so the result is as short as the other side alone.
  EXPECT_EQ(Seq::ConcatSafe(empty, b).PartCount(), 1u);
  Seq abc = Seq::ConcatSafe(Seq::ConcatSafe(a, b), c);
  // Joining a joined sequence takes over its parts: three parts side by side, not a pair with
  // another pair inside.
  EXPECT_EQ(abc.PartCount(), 3u);
  EXPECT_EQ(abc.ToVector(), (std::vector<int>{1, 2, 3, 4, 5}));
  // Read a second time to show that going through the parts does not use them up.
  EXPECT_EQ(abc.ToVector(), (std::vector<int>{1, 2, 3, 4, 5}));

  using PHP::Syntax::EnumerableExtension;
  const std::vector<int> repeated{3, 1, 3, 2, 1};
  // The first place of each value decides the order: 3, 1, 3, 2, 1 becomes 3, 1, 2.
  EXPECT_EQ(EnumerableExtension::DistinctToArray(&repeated), (std::vector<int>{3, 1, 2}));
  // No list counts as an empty one here, whereas UpdateList throws when it is given none.
  EXPECT_TRUE(EnumerableExtension::DistinctToArray<int>(nullptr).empty());

  using Entry = std::pair<std::u16string, int>;
  const std::vector<Entry> items{{u"k1", 1}, {u"k2", 2}, {u"k1", 3}};
  // Keys keep the order in which they first appear. A key with one entry holds it directly, and an
  // array is made only when a second entry arrives: k1 has two, with values 1 and 3, and k2 has
  // one.
  auto map = PHP::Syntax::ArrayOrSingle<Entry>::ToMultiDictionary<std::u16string>(items, [](const Entry& e) { return e.first; });
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0].first, u"k1");
  ASSERT_TRUE(map[0].second.IsArray());
  EXPECT_EQ(map[0].second.Count(), 2u);
  EXPECT_EQ(map[0].second[1].second, 3);
  EXPECT_FALSE(map[1].second.IsArray());
  EXPECT_EQ(map[1].second.Single().second, 2);
}

TEST(CollectionLeftoversTest, PhpDocTagSummariesAreLocalized) {
  using PHP::Nodes::Resources::PhpDocKeywords;
  // Tags are looked up without their @ sign.
  EXPECT_EQ(PhpDocKeywords::GetString("param", Platform::CultureInfo::Get("en")), std::optional<std::u16string>(u"Documents a function parameter."));
  EXPECT_EQ(PhpDocKeywords::GetString("deprec", Platform::CultureInfo::Get("en")), std::optional<std::u16string>(u"Same as @deprecated"));
  EXPECT_EQ(PhpDocKeywords::Entries().size(), 65u);
  static constexpr Platform::StringTableEntry portuguese[] = {{"param", u"Documenta um parâmetro."}};
  PhpDocKeywords::RegisterTranslation("pt", portuguese);
  EXPECT_EQ(PhpDocKeywords::GetString("param", Platform::CultureInfo::Get("pt-BR")), std::optional<std::u16string>(u"Documenta um parâmetro."));
  // The Portuguese table has param but not throws, so the fallback to English works for each key
  // and not for the table as a whole.
  EXPECT_EQ(PhpDocKeywords::GetString("throws", Platform::CultureInfo::Get("pt-BR")),
            std::optional<std::u16string>(u"Documents an exception thrown by a method."));
  // The registration is static, and without the reset later tests would still see the Portuguese
  // text.
  PhpDocKeywords::ResetTranslations();
}

}  // namespace
}  // namespace Quillon::Testing
