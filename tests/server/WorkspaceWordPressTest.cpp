/*
 * Indexes the WordPress tree with a real project while a second thread samples its pending counts.
 * The test then compares the accepted files with a separate directory walk, looks each one up by
 * URI, and lets the PHP interpreter confirm the syntax errors found. Without corpus files it is
 * skipped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "model/ast/GlobalCodeNode.h"
#include "server/PhpSourceUnit.h"
#include "support/Corpus.h"
#include "WorkspaceTestSupport.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Platform::Utf16ToUtf8;
using Quillon::Platform::Utf8ToUtf16;
using Quillon::Testing::WorkspaceFixture;

namespace {

// Null when the node is null, is not global code, or has no PhpSourceUnit behind it.
const PhpSourceUnit* UnitOf(const Quillon::PHP::Nodes::Project::FileNodePtr& node) {
  auto* code = dynamic_cast<const Quillon::PHP::Nodes::Ast::GlobalCodeNode*>(node.get());
  if (!code || !code->GlobalCodeElement()) return nullptr;
  return dynamic_cast<const PhpSourceUnit*>(code->GlobalCodeElement()->SourceUnit());
}

TEST(WorkspaceWordPressTest, TheProjectIndexesWordPressWithoutAServer) {
  auto corpus = Quillon::Testing::WordPressFiles();
  if (corpus.empty()) GTEST_SKIP() << "WordPress is not installed";
  WorkspaceFixture fixture;
  auto& project = *fixture.project;

  // The pending figures are watched the whole time: none may go below zero.
  std::atomic<bool> done{false};
  // Starts at zero and only ever falls, so a final zero means that no sample was negative.
  std::atomic<int32_t> lowest{0};
  std::thread watcher([&] {
    while (!done.load()) {
      int32_t now = std::min({project.PendingLoadCount(), project.ParseQueueValue().PendingCount(),
                              project.ReadQueue().PendingCount(), project.FolderCounter().Count()});
      // Only this thread writes lowest, so a separate load and store lose no update.
      if (now < lowest.load()) lowest.store(now);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  ASSERT_TRUE(project.AddFolder(ClientUri::FromLocalPath(Utf8ToUtf16(Quillon::Testing::kWordPressRoot))));
  bool indexed = fixture.WaitIndexed(std::chrono::seconds(600));
  // The watcher is joined before the result is asserted, because a failed ASSERT_TRUE returns at
  // once and destroying a joinable thread ends the process.
  done.store(true);
  watcher.join();
  ASSERT_TRUE(indexed);
  EXPECT_EQ(lowest.load(), 0);
  EXPECT_EQ(project.PendingLoadCount(), 0);
  EXPECT_EQ(project.ParseQueueValue().Count(), 0u);
  EXPECT_EQ(project.ReadQueue().Count(), 0u);

  std::vector<std::u16string> accepted;
  project.EnumeratePhpFilesInFolder(Utf8ToUtf16(Quillon::Testing::kWordPressRoot),
                                    [&](const std::u16string& path) { accepted.push_back(path); }, false);
  EXPECT_EQ(accepted.size(), corpus.size());
  size_t missing = 0;
  for (const auto& path : accepted)
    if (!project.GetNode(ClientUri::FromLocalPath(path).ToString())) ++missing;
  EXPECT_EQ(missing, 0u);

  // A syntax error only where PHP itself refuses the file.
  std::vector<std::string> withErrors;
  for (const auto& node : project.Files())
    if (auto* unit = UnitOf(node); unit && (unit->UnitFlags() & PhpSourceUnit::HadSyntaxError)) {
      std::u16string path;
      if (unit->Uri().TryGetLocalPath(path)) withErrors.push_back(Utf16ToUtf8(path));
    }
  auto php = Quillon::Testing::FindPhp();
  if (php.empty()) return;
  // The check runs one way: files that PHP refuses but the project accepts are not reported.
  for (const auto& path : withErrors) {
    std::string command = "'" + php + "' -l '" + path + "' > /dev/null 2>&1";
    // php -l exits with 0 for a file it can parse, so zero here marks a false error.
    EXPECT_NE(std::system(command.c_str()), 0) << path << " has a syntax error that PHP does not see";
  }
}

}  // namespace
