// The project container's file table, version and events, and the summaries
// it answers.
#include <gtest/gtest.h>

#include <thread>

#include "model/library/PhpManual.h"
#include "platform/Exceptions.h"
#include "platform/Utf.h"
#include "support/TestProject.h"
#include "syntax/Expressions.h"
#include "parser/SourceUnitProvider.h"

namespace Quillon::Testing {
namespace {

using ProjectNs::ContainerUpdateFlags;
using ProjectNs::FileNodePtr;
using PHP::Nodes::operator|;

// Both handlers capture this, so a Recorder has to stay at one address for as long as the project
// raises events. Updates made before it is constructed leave no entry, which is why the tests seed
// their files first.
struct Recorder {
  std::vector<std::pair<std::u16string, ContainerUpdateFlags>> updated;
  std::vector<std::u16string> removed;
  std::vector<int32_t> versionsSeen;
  explicit Recorder(TestProject& project) {
    project.NodeUpdated().Subscribe([this, &project](const FileNodePtr& file, const std::u16string&, ContainerUpdateFlags flags) {
      updated.emplace_back(std::u16string(ProjectNs::FileNodes::GetPath(file.get())), flags);
      // The version is read inside the handler, so a test can tell whether it had already moved
      // when the event was raised.
      versionsSeen.push_back(project.Version());
    });
    project.NodeRemoved().Subscribe([this](const std::u16string& path) { removed.push_back(path); });
  }
};

TEST(ProjectContainerTest, UpdatesMoveTheVersionUnlessDeclarationsStayAndKnownPathsAreUpdated) {
  struct Case {
    bool known;
    ContainerUpdateFlags passed;
    ContainerUpdateFlags expected;
    // The exact difference in Version() across the one update, not a lower bound.
    int32_t versionMove;
  };
  // NoChange alone does not hold the version still: on a new path it moves by 1, on a known path
  // by 0. ContainsErrors on a known path also gives 0, while None gives 1. The container adds the
  // Added or Updated flag itself and keeps the passed flags beside it.
  const Case cases[] = {
      {false, ContainerUpdateFlags::NoChange, ContainerUpdateFlags::Added | ContainerUpdateFlags::NoChange, 1},
      {false, ContainerUpdateFlags::None, ContainerUpdateFlags::Added, 1},
      {true, ContainerUpdateFlags::NoChange, ContainerUpdateFlags::Updated | ContainerUpdateFlags::NoChange, 0},
      {true, ContainerUpdateFlags::ContainsErrors, ContainerUpdateFlags::Updated | ContainerUpdateFlags::ContainsErrors, 0},
      {true, ContainerUpdateFlags::None, ContainerUpdateFlags::Updated, 1},
  };
  for (const Case& c : cases) {
    // A fresh project for each row, or the path added by one row would already be known in the
    // next.
    TestProject project;
    // Seeding comes before the recorder and before the version is read, so exactly one event and
    // one move are measured.
    if (c.known) project.UpdateNode(MakeFile(u"/p/a.php"), u"", ContainerUpdateFlags::None);
    Recorder recorder(project);
    const int32_t before = project.Version();
    auto file = MakeFile(u"/p/a.php");
    project.UpdateNode(file, u"<?php", c.passed);
    ASSERT_EQ(recorder.updated.size(), 1u);
    EXPECT_EQ(recorder.updated[0].second, c.expected);
    EXPECT_EQ(project.Version() - before, c.versionMove);
    // Handlers run after the increment.
    EXPECT_EQ(recorder.versionsSeen[0], project.Version());
    // The new node replaces the old one even in the rows where the version stays put.
    EXPECT_EQ(project.GetNode(u"/p/a.php"), file);
  }
}

TEST(ProjectContainerTest, PathsDifferingInCaseAreOneEntry) {
  TestProject project;
  project.UpdateNode(MakeFile(u"/A.php"), u"", ContainerUpdateFlags::None);
  auto second = MakeFile(u"/a.php");
  Recorder recorder(project);
  project.UpdateNode(second, u"", ContainerUpdateFlags::None);
  EXPECT_EQ(recorder.updated[0].second, ContainerUpdateFlags::Updated);
  // A third spelling finds the node of the second update, so the lookup ignores case and the
  // replacement took effect.
  EXPECT_EQ(project.GetNode(u"/A.PHP"), second);
  EXPECT_EQ(project.Files().ToVector().size(), 1u);
  // The entry keeps the path it was first added under, though the node
  // that gave it is gone.
  project.UpdateNode(MakeFile(u"/a.php"), u"", ContainerUpdateFlags::None);
  EXPECT_TRUE(project.RemoveNode(u"/a.PHP"));
  EXPECT_EQ(recorder.removed, std::vector<std::u16string>{u"/A.php"});
  EXPECT_TRUE(project.Files().ToVector().empty());
}

TEST(ProjectContainerTest, RemovingAnUnknownPathIsSilentAndAKnownOneRaisesAfterTheVersionMoved) {
  TestProject project;
  Recorder recorder(project);
  const int32_t before = project.Version();
  EXPECT_FALSE(project.RemoveNode(u"/p/none.php"));
  EXPECT_EQ(project.Version(), before);
  EXPECT_TRUE(recorder.removed.empty());

  // This addition moves the version as well, so the baseline for the removal below is read again
  // after it.
  project.UpdateNode(MakeFile(u"/p/a.php"), u"", ContainerUpdateFlags::None);
  const int32_t added = project.Version();
  EXPECT_TRUE(project.RemoveNode(u"/P/A.php"));
  EXPECT_EQ(project.Version(), added + 1);
  EXPECT_EQ(recorder.removed, std::vector<std::u16string>{u"/p/a.php"});
  EXPECT_EQ(project.GetNode(u"/p/a.php"), nullptr);
}

TEST(ProjectContainerTest, RemovingADirectoryTakesItsKeysOnlyAndMovesTheVersionOnce) {
  TestProject project;
  // The keys probe the edge of the match: one equal to the directory itself, one directly inside,
  // one nested, one that merely shares the leading characters (src2), and one that continues with
  // a backslash instead of a slash.
  for (const char16_t* path : {u"/p/src", u"/p/src/a.php", u"/p/src/sub/b.php", u"/p/src2/a.php", u"/p/src\\c.php"})
    project.UpdateNode(MakeFile(path), u"", ContainerUpdateFlags::None);
  Recorder recorder(project);
  const int32_t before = project.Version();
  // The argument differs from the keys in case and ends in a slash; neither stops the match, and
  // the key without the slash goes too.
  project.RemoveNodesWithinDirectory(u"/p/SRC/");
  EXPECT_EQ(project.Version(), before + 1);
  // Sorting keeps the test independent of the order in which the removals are raised.
  std::sort(recorder.removed.begin(), recorder.removed.end());
  EXPECT_EQ(recorder.removed, (std::vector<std::u16string>{u"/p/src", u"/p/src/a.php", u"/p/src/sub/b.php"}));
  EXPECT_NE(project.GetNode(u"/p/src2/a.php"), nullptr);
  EXPECT_NE(project.GetNode(u"/p/src\\c.php"), nullptr);

  // A directory that matches nothing still moves the version by one, unlike RemoveNode with an
  // unknown path.
  project.RemoveNodesWithinDirectory(u"/nothing");
  EXPECT_EQ(project.Version(), before + 2);
}

// The table of files grows and closes its gaps as files come and go; every
// path is found (in any letter case) exactly while its file is held, and a
// path first kept in another case is forgotten with its file.
TEST(ProjectContainerTest, FilesStayFoundThroughGrowthAndRemovals) {
  TestProject project;
  auto upper = [](std::u16string path) {
    // Shifts only the ASCII letters, 97 for a becoming 65 for A; digits, slashes and dots stay as
    // they are.
    for (char16_t& c : path) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return path;
  };
  std::vector<std::pair<std::u16string, FileNodePtr>> files;
  for (int i = 0; i < 400; ++i) {
    // The remainder by 7 spreads the files over seven directories, so file 10 lands at
    // /p/d3/f10.php.
    std::u16string path = u"/p/d" + Platform::Utf8ToUtf16(std::to_string(i % 7) + "/f" + std::to_string(i) + ".php");
    files.emplace_back(path, MakeFile(path));
    project.UpdateNode(files.back().second, u"", ContainerUpdateFlags::None);
  }
  // Every third file goes, the last first, then one directory.
  for (size_t i = files.size(); i-- > 0;) {
    if (i % 3 == 0) {
      EXPECT_TRUE(project.RemoveNode(upper(files[i].first)));
    }
  }
  project.RemoveNodesWithinDirectory(u"/p/d3");
  size_t held = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // Mirrors both removals. Of 400 files, 134 are multiples of 3; of the 57 in d3, 19 were
    // already among those, so 38 more go and 228 remain.
    const bool kept = i % 3 != 0 && i % 7 != 3;
    held += kept ? 1 : 0;
    EXPECT_EQ(project.GetNode(upper(files[i].first)), kept ? files[i].second : nullptr) << i;
  }
  EXPECT_EQ(project.Files().ToVector().size(), held);

  Recorder recorder(project);
  // The second pair starts with the spelling /x/B.PHP. If the table still remembered /x/b.php from
  // the first pair, the second removal would report that instead.
  const std::pair<const char16_t*, const char16_t*> updates[] = {{u"/x/b.php", u"/x/B.php"}, {u"/x/B.PHP", u"/x/b.php"}};
  for (const auto& [first, later] : updates) {
    project.UpdateNode(MakeFile(first), u"", ContainerUpdateFlags::None);
    project.UpdateNode(MakeFile(later), u"", ContainerUpdateFlags::None);
    EXPECT_TRUE(project.RemoveNode(u"/X/b.Php"));
  }
  EXPECT_EQ(recorder.removed, (std::vector<std::u16string>{u"/x/b.php", u"/x/B.PHP"}));
}

TEST(ProjectContainerTest, NullArgumentsAndDisposalFail) {
  TestProject project;
  try {
    project.UpdateNode(nullptr, u"", ContainerUpdateFlags::None);
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    // The exception carries the name of the argument's type, not of a parameter.
    EXPECT_EQ(e.ParamName(), "IFileInfo");
  }
  try {
    // A null text is refused, whereas the empty text passed elsewhere is accepted.
    project.UpdateNode(MakeFile(u"/a.php"), nullptr, ContainerUpdateFlags::None);
    FAIL();
  } catch (const Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "String");
  }
  // The refused update left no entry behind.
  EXPECT_EQ(project.GetNode(u"/a.php"), nullptr);

  project.UpdateNode(MakeFile(u"/a.php"), u"", ContainerUpdateFlags::None);
  bool closed = false;
  project.Closed().Subscribe([&] { closed = true; });
  const int32_t before = project.Version();
  // Disposal raises Closed, moves the version and empties the table; the update after it must
  // throw.
  project.Dispose();
  EXPECT_TRUE(closed);
  EXPECT_GT(project.Version(), before);
  EXPECT_TRUE(project.Files().ToVector().empty());
  try {
    project.UpdateNode(MakeFile(u"/b.php"), u"", ContainerUpdateFlags::None);
    FAIL();
  } catch (const Platform::ObjectDisposedException& e) {
    EXPECT_EQ(e.ObjectName(), "ProjectContainer");
  }
}

TEST(ProjectContainerTest, FilesCanBeEnumeratedWhileAnotherThreadAdds) {
  TestProject project;
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      std::string name = "/f" + std::to_string(i) + ".php";
      project.UpdateNode(MakeFile(std::u16string(name.begin(), name.end())), u"", ContainerUpdateFlags::None);
    }
  });
  // How many files a round sees depends on timing, so only the absence of null nodes is checked
  // here.
  for (int round = 0; round < 50; ++round)
    for (const FileNodePtr& file : project.Files()) ASSERT_NE(file, nullptr);
  // The total is certain only once the writer has finished.
  writer.join();
  EXPECT_EQ(project.Files().ToVector().size(), 2000u);
}

TEST(ProjectContainerTest, EnvironmentChangesMoveTheVersionAndServicesAreAnsweredByType) {
  TestProject project;
  struct Env : PHP::Nodes::Environments::IPhpEnvironment {};
  auto env = std::make_shared<Env>();
  int raised = 0;
  project.EnvironmentChanged().Subscribe([&](const PHP::Nodes::Project::EnvironmentChangedEventArgs& e) {
    ++raised;
    EXPECT_EQ(e.Current, env);
  });
  const int32_t before = project.Version();
  project.SetEnvironment(env);
  // Setting the same environment again raises no event and leaves the version alone, hence one of
  // each below.
  project.SetEnvironment(env);
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(project.Version(), before + 1);
  // A type with no service is answered with null, not an exception.
  EXPECT_EQ(project.GetService(typeid(int)), nullptr);
  EXPECT_NE(project.GetService(typeid(PHP::Syntax::SourceUnitProvider)), nullptr);
}

TEST(ProjectContainerTest, SummariesOfBuiltInGlobalsThisAndMagicConstants) {
  TestProject project;
  using Types = PHP::Syntax::Ast::PseudoConstUse::Types;
  EXPECT_EQ(project.GetPseudoConstantSummary(static_cast<int32_t>(Types::Trait)), std::nullopt);
  EXPECT_EQ(project.GetPseudoConstantSummary(static_cast<int32_t>(Types::Line)), u"The current line number of the file.");
  EXPECT_EQ(project.GetPseudoConstantSummary(static_cast<int32_t>(Types::Property)), u"Current property name.");
  // A value without a summary gives an empty optional, just as Trait does above.
  EXPECT_EQ(project.GetPseudoConstantSummary(99), std::nullopt);
  EXPECT_EQ(project.GetThisVarSummary(), u"A reference to the calling object.");
  EXPECT_EQ(project.GetGlobalVarSummary(u"_SERVER"), u"Server and execution environment information.");
  // Variable names are matched by exact case, unlike file paths.
  EXPECT_EQ(project.GetGlobalVarSummary(u"_server"), std::nullopt);
  EXPECT_EQ(project.GetGlobalVarSummary(u"unknown"), std::nullopt);
}

}  // namespace
}  // namespace Quillon::Testing
