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
#include <vector>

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
                           "docs-test.js", "inlay-hints-test.js", "signature-requests-test.js", "completion-test.js", "hover-test.js",
                           "server-process.js"})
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

const fs::path kWordPress = "/usr/share/wordpress";

// Runs one script of the folder with the server executable and the given
// arguments; its exit status.
int RunScript(const fs::path& work, const std::string& script, const std::vector<std::string>& arguments = {}) {
  std::string command = "cd " + Quote(work) + " && node " + script + " " + Quote(QUILLON_SERVER_EXE);
  for (const auto& argument : arguments) command += " " + Quote(argument);
  return Shell(command);
}

// A copy of WordPress with the links dereferenced, so that every file lies
// inside it; removed with the object.
struct WordPressCopy {
  explicit WordPressCopy(const std::string& name)
      : root(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(root);
    made = Shell("cp -rL " + Quote(kWordPress) + " " + Quote(root) + " 2>/dev/null; test -f " + Quote(root / "index.php")) == 0;
  }
  ~WordPressCopy() { fs::remove_all(root); }
  fs::path root;
  bool made = false;
};

}  // namespace

// The scripts' folder as `work`; the test is skipped where node, npm or (when
// asked) the WordPress sources are missing, and fails where npm could not install.
#define QUILLON_SCRIPTS_OR_SKIP(work, needsWordPress)                                                    \
  if ((needsWordPress) && !fs::is_directory(kWordPress)) GTEST_SKIP() << "the WordPress sources are not installed"; \
  std::string skipped;                                                                                   \
  const fs::path work = PrepareScripts(&skipped);                                                        \
  if (!skipped.empty()) GTEST_SKIP() << skipped;                                                         \
  ASSERT_FALSE(work.empty()) << "npm ci failed"

TEST(ClientLibraryEndToEndTest, EditsThroughARealClientKeepTheTextsEqual) {
  QUILLON_SCRIPTS_OR_SKIP(work, false);
  EXPECT_EQ(RunScript(work, "client-test.js"), 0);
}

TEST(ClientLibraryEndToEndTest, AWholeWorkspaceIndexedAndFollowedThroughARealClient) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  WordPressCopy copy("quillon-wp");
  ASSERT_TRUE(copy.made);
  std::ofstream(copy.root / "broken-by-test.php") << "<?php\n// line 2\nfunction broken( {\n";
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(copy.root)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    for (auto& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    count += extension == ".php";
  }
  EXPECT_EQ(RunScript(work, "workspace-test.js", {copy.root.string(), std::to_string(count)}), 0);
}

TEST(ClientLibraryEndToEndTest, TheEditorsOwnRequestsOverAWorkspace) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  EXPECT_EQ(RunScript(work, "editor-requests-test.js", {kWordPress.string()}), 0);
}

TEST(ClientLibraryEndToEndTest, DocCommentsTodosAndTestsOverAWorkspace) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  EXPECT_EQ(RunScript(work, "docs-test.js", {kWordPress.string()}), 0);
}

TEST(ClientLibraryEndToEndTest, InlayHintsAndInlineValuesOverAWorkspace) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  WordPressCopy copy("quillon-wp-inlay");
  ASSERT_TRUE(copy.made);
  EXPECT_EQ(RunScript(work, "inlay-hints-test.js", {copy.root.string()}), 0);
}

TEST(ClientLibraryEndToEndTest, SignaturesTokensFoldsAndSelectionsOverAWorkspace) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  EXPECT_EQ(RunScript(work, "signature-requests-test.js", {kWordPress.string()}), 0);
}

TEST(ClientLibraryEndToEndTest, CompletionAfterAnArrowListsTheMethods) {
  QUILLON_SCRIPTS_OR_SKIP(work, false);
  EXPECT_EQ(RunScript(work, "completion-test.js", {work.string()}), 0);
}

TEST(ClientLibraryEndToEndTest, HoverAndOutlineOverAWorkspace) {
  QUILLON_SCRIPTS_OR_SKIP(work, true);
  EXPECT_EQ(RunScript(work, "hover-test.js", {kWordPress.string()}), 0);
}
