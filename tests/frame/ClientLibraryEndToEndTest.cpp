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

}  // namespace

TEST(ClientLibraryEndToEndTest, EditsThroughARealClientKeepTheTextsEqual) {
  if (!HaveCommand("node") || !HaveCommand("npm")) GTEST_SKIP() << "node or npm is not installed";
  const fs::path source = fs::path(QUILLON_SOURCE_DIR) / "tests" / "e2e-node";
  const fs::path work = fs::path(QUILLON_SERVER_EXE).parent_path() / "e2e-node";
  fs::create_directories(work);
  // Several runs may share the directory: set it up one at a time.
  int lockFd = ::open((work / ".setup-lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(lockFd, 0);
  ::flock(lockFd, LOCK_EX);
  for (const char* file : {"package.json", "package-lock.json", "client-test.js"})
    fs::copy_file(source / file, work / file, fs::copy_options::overwrite_existing);
  // Install the pinned packages once per lock file.
  const fs::path stamp = work / "node_modules" / ".installed-lock";
  const std::string lock = Slurp(work / "package-lock.json");
  int installed = 0;
  if (!fs::exists(stamp) || Slurp(stamp) != lock) {
    installed = Shell("cd " + Quote(work) + " && npm ci --no-audit --no-fund --loglevel=error");
    if (installed == 0) std::ofstream(stamp, std::ios::binary) << lock;
  }
  ::flock(lockFd, LOCK_SH);
  ASSERT_EQ(installed, 0) << "npm ci failed";
  EXPECT_EQ(Shell("cd " + Quote(work) + " && node client-test.js " + Quote(QUILLON_SERVER_EXE)), 0);
  ::close(lockFd);
}
