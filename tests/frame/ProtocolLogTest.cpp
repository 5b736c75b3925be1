/*
 * Checks the protocol log against a real directory: what Open creates, empties or refuses, and
 * what the logger writes through the opened file. The fixture gives each test its own temporary
 * directory. The tests read results back with plain streams and stat, so they judge the bytes and
 * mode bits on disk and not the log's own state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "frame/ProtocolLog.h"

using namespace Quillon::LanguageServer::JsonRpc;
namespace fs = std::filesystem;

namespace {

class ProtocolLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; the removal that follows clears what an
    // aborted run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("quillon-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

}  // namespace

TEST_F(ProtocolLogTest, CreatesAPrivateFileWithOneLinePerBody) {
  fs::path path = dir_ / "lsp.log";
  {
    // The inner block ends the logger's life before the file is read back.
    LspLogger logger = ProtocolLogFile::MakeLogger(ProtocolLogFile::Open(path.string()));
    logger(R"({"id":1,"method":"initialize"})");
    logger(R"({"id":1,"result":null})");
  }
  EXPECT_EQ(Slurp(path), "{\"id\":1,\"method\":\"initialize\"}\n{\"id\":1,\"result\":null}\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtocolLogTest, EmptiesAnExistingFileAndMakesItPrivate) {
  fs::path path = dir_ / "old.log";
  { std::ofstream(path) << "old secrets\n"; }
  ::chmod(path.c_str(), 0644);
  // The file starts out as 0644, so setting the mode only at creation would leave it readable by
  // others and fail the mode check below.
  ProtocolLogFile::Open(path.string())->Append("new");
  EXPECT_EQ(Slurp(path), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ProtocolLogTest, RefusesLinksAndFilesThatAreNotRegular) {
  fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "keep me"; }
  fs::path link = dir_ / "link.log";
  fs::create_symlink(victim, link);
  EXPECT_THROW(ProtocolLogFile::Open(link.string()), std::system_error);
  EXPECT_EQ(Slurp(victim), "keep me");

  fs::path dangling = dir_ / "dangling.log";
  fs::create_symlink(dir_ / "would-be-created", dangling);
  // An open that follows links and may create files would make the link's target here, hence the
  // check that it is still absent.
  EXPECT_THROW(ProtocolLogFile::Open(dangling.string()), std::system_error);
  EXPECT_FALSE(fs::exists(dir_ / "would-be-created"));

  fs::path fifo = dir_ / "fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ProtocolLogFile::Open(fifo.string()), std::system_error);  // and does not block

  EXPECT_THROW(ProtocolLogFile::Open(dir_.string()), std::system_error);
  EXPECT_THROW(ProtocolLogFile::Open((dir_ / "missing-dir" / "x.log").string()), std::system_error);
}
