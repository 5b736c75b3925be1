// Drives the real executable with a standard LSP client library under
// Node.js (tests/e2e-node): opening, editing and closing a document, and
// checking the server's copy of the text after incremental edits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

bool HaveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The scripts and their pinned packages in a work folder beside the server;
// the folder, or empty when node is missing or the install failed.
fs::path PrepareScripts(std::string* skip) {
  if (!HaveCommand("node") || !HaveCommand("npm")) {
    *skip = "node or npm is not installed";
    return {};
  }
  const fs::path source = fs::path(QUILLON_SOURCE_DIR) / "tests" / "e2e-node";
  const fs::path work = fs::path(QUILLON_SERVER_EXE).parent_path() / "e2e-node";
  fs::create_directories(work);
  // Several runs may share the directory: set it up one at a time.
  int lockFd = ::open((work / ".setup-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (lockFd < 0) return {};
  ::flock(lockFd, LOCK_EX);
  for (const char* file : {"package.json", "package-lock.json", "client-test.js", "workspace-test.js", "editor-requests-test.js",
                           "docs-test.js", "inlay-hints-test.js", "signature-requests-test.js", "completion-test.js", "hover-test.js"})
    fs::copy_file(source / file, work / file, fs::copy_options::overwrite_existing);
  // Install the pinned packages once per lock file.
  const fs::path stamp = work / "node_modules" / ".installed-lock";
  const std::string lock = Slurp(work / "package-lock.json");
  int installed = 0;
  if (!fs::exists(stamp) || Slurp(stamp) != lock) {
    installed = Shell("cd " + Quote(work) + " && npm ci --no-audit --no-fund --loglevel=error");
    if (installed == 0) std::ofstream(stamp, std::ios::binary) << lock;
  }
  ::close(lockFd);
  if (installed != 0) return {};
  return work;
}

}  // namespace

TEST(ClientLibraryEndToEndTest, EditsThroughARealClientKeepTheTextsEqual) {
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node client-test.js " + Quote(QUILLON_SERVER_EXE)), 0);
}

TEST(ClientLibraryEndToEndTest, AWholeWorkspaceIndexedAndFollowedThroughARealClient) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  // A copy with the links dereferenced, so that every file lies inside it.
  const fs::path root = fs::temp_directory_path() / ("quillon-wp-" + std::to_string(::getpid()));
  fs::remove_all(root);
  ASSERT_EQ(Shell("cp -rL " + Quote(corpus) + " " + Quote(root) + " 2>/dev/null; test -f " + Quote(root / "index.php")), 0);
  std::ofstream(root / "broken-by-test.php") << "<?php\n// line 2\nfunction broken( {\n";
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    count += extension == ".php";
  }
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node workspace-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(root) + " " +
                  std::to_string(count)),
            0);
  fs::remove_all(root);
}

TEST(ClientLibraryEndToEndTest, TheEditorsOwnRequestsOverAWorkspace) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node editor-requests-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(corpus)), 0);
}

TEST(ClientLibraryEndToEndTest, DocCommentsTodosAndTestsOverAWorkspace) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node docs-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(corpus)), 0);
}

TEST(ClientLibraryEndToEndTest, InlayHintsAndInlineValuesOverAWorkspace) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  // A copy with the links dereferenced, so that every file lies inside it.
  const fs::path root = fs::temp_directory_path() / ("quillon-wp-inlay-" + std::to_string(::getpid()));
  fs::remove_all(root);
  ASSERT_EQ(Shell("cp -rL " + Quote(corpus) + " " + Quote(root) + " 2>/dev/null; test -f " + Quote(root / "index.php")), 0);
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node inlay-hints-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(root)), 0);
  fs::remove_all(root);
}

TEST(ClientLibraryEndToEndTest, SignaturesTokensFoldsAndSelectionsOverAWorkspace) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node signature-requests-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(corpus)), 0);
}

TEST(ClientLibraryEndToEndTest, CompletionAfterAnArrowListsTheMethods) {
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node completion-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(work)), 0);
}

TEST(ClientLibraryEndToEndTest, HoverAndOutlineOverAWorkspace) {
  const fs::path corpus = "/usr/share/wordpress";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "the WordPress sources are not installed";
  std::string skip;
  const fs::path work = PrepareScripts(&skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  ASSERT_FALSE(work.empty()) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node hover-test.js " + Quote(QUILLON_SERVER_EXE) + " " + Quote(corpus)), 0);
}
