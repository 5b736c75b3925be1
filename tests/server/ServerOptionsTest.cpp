#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include "server/ServerOptions.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Platform::ArgumentException;

namespace {

std::shared_ptr<ServerOptions> Parse(std::vector<std::string> args, std::ostream& out) {
  return ServerOptions::ParseFromArguments(args, out);
}
std::shared_ptr<ServerOptions> Parse(std::vector<std::string> args) {
  std::ostringstream out;
  return Parse(std::move(args), out);
}

// Runs the parse and returns the exit code it asked for, or -1.
int ExitCodeOf(std::vector<std::string> args, std::string& printed) {
  std::ostringstream out;
  try {
    Parse(std::move(args), out);
  } catch (const ProgramExitRequested& exit) {
    printed = out.str();
    return exit.ExitCode();
  }
  printed = out.str();
  return -1;
}

}  // namespace

TEST(ServerOptionsTest, Defaults) {
  auto o = Parse({});
  EXPECT_EQ(o->ClientKind(), ClientIDE::Unknown);
  EXPECT_TRUE(o->ComposerNodes());
  EXPECT_FALSE(o->Parallelism().has_value());
  EXPECT_FALSE(o->ProtocolLogger());
  EXPECT_EQ(o->ProcessIdText(), "");
}

TEST(ServerOptionsTest, SwitchesAndValues) {
  EXPECT_EQ(Parse({"--parallelism", "4"})->Parallelism(), 4);
  EXPECT_EQ(Parse({"-PARALLELISM", " 4 "})->Parallelism(), 4);
  auto o = Parse({"-vscode", "-composerNodes", "false"});
  EXPECT_EQ(o->ClientKind(), ClientIDE::VSCode);
  EXPECT_FALSE(o->ComposerNodes());
  EXPECT_EQ(Parse({"-ide", "Zed"})->ClientKind(), ClientIDE::Zed);
  EXPECT_EQ(Parse({"-ide", "1"})->ClientKind(), ClientIDE::VSCode);
  EXPECT_TRUE(Parse({"-composerNodes", " TRUE "})->ComposerNodes());
  // Unknown switches, lone dashes and stray words change nothing.
  auto ignored = Parse({"--foo", "-", "--", "version", "stray"});
  EXPECT_EQ(ignored->ClientKind(), ClientIDE::Unknown);
  // A value starting with "-" is the next switch, not a value.
  EXPECT_EQ(Parse({"-debug", "-ide", "Zed"})->ClientKind(), ClientIDE::Zed);
}

TEST(ServerOptionsTest, BadValuesAreErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"-ide", "zed"},           {"-ide"},
      {"-composerNodes", "yes"}, {"-composerNodes"},
      {"-parallelism", "four"},  {"-parallelism", "99999999999"},
      {"-parallelism", "0"},     {"-parallelism"},
      {"-version", "1"},
  };
  for (const auto& args : cases) EXPECT_THROW(Parse(args), ArgumentException) << args[0];
  try {
    Parse({"-version", "1"});
  } catch (const ArgumentException& e) {
    EXPECT_STREQ(e.what(), "Option version does not expect argument.");
  }
}

TEST(ServerOptionsTest, VersionAndHelpPrintAndExitWithZero) {
  std::string printed;
  EXPECT_EQ(ExitCodeOf({"-debug", "-version"}, printed), 0);
  EXPECT_EQ(printed, ProgramIdentity() + "\n");
  EXPECT_EQ(ExitCodeOf({"--v"}, printed), 0);
  EXPECT_NE(printed.find("quillon-php-ls "), std::string::npos);

  EXPECT_EQ(ExitCodeOf({"-h"}, printed), 0);
  std::istringstream lines(printed);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, third);
  EXPECT_EQ(first, "-help, -h:        Shows command-line options help.");
  EXPECT_EQ(second, "-vscode:          Enables specific VSCode IDE hacks.");
  // The switch has an effect, so its line says which.
  EXPECT_NE(printed.find("\n-debug, -d:       Enables the request quillon/debug/documentText, which answers with the "
                         "server's text of an open document.\n"),
            std::string::npos);
  EXPECT_NE(printed.find("\n-composerNodes:   Enable or disable"), std::string::npos);
}

TEST(ServerOptionsTest, ProtocolLogOnlyForANonEmptyPath) {
  EXPECT_FALSE(Parse({"-lsp-log", ""})->ProtocolLogger());
  EXPECT_FALSE(Parse({"-lsp-log"})->ProtocolLogger());
  auto path = std::filesystem::temp_directory_path() / ("quillon-options-" + std::to_string(::getpid()) + ".log");
  auto o = Parse({"-lsp-log", path.string()});
  ASSERT_TRUE(o->ProtocolLogger());
  o->ProtocolLogger()("{}");
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  std::filesystem::remove(path);
  EXPECT_THROW(Parse({"-lsp-log", "/nonexistent-dir/x.log"}), std::system_error);
}
