/*
 * Checks the server's options in two ways: parsed from command-line arguments, and set on a
 * default-constructed object. The parsing tests go through the Parse helpers, where a bad value
 * surfaces as ArgumentException and a request to print and quit as ProgramExitRequested, which
 * ExitCodeOf turns into a number. The remaining tests call setters and resolvers directly and
 * cover combined flag values, settings snapshots and culture fallbacks. Each test builds its own
 * options, so their order does not matter.
 */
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
// Drops whatever the parser prints. Exceptions still reach the caller, which the error tests
// depend on.
std::shared_ptr<ServerOptions> Parse(std::vector<std::string> args) {
  std::ostringstream out;
  return Parse(std::move(args), out);
}

// Runs the parse and returns the exit code it asked for, or -1.
int ExitCodeOf(std::vector<std::string> args, std::string& printed) {
  // Lives outside the try block so that text printed before the exception can still be read in the
  // handler.
  std::ostringstream out;
  try {
    Parse(std::move(args), out);
  } catch (const ProgramExitRequested& exit) {
    printed = out.str();
    return exit.ExitCode();
  }
  printed = out.str();
  // Means that parsing returned normally. An ArgumentException is not caught here and goes on to
  // the caller.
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
  // Switch names ignore case and take one or two dashes, and spaces around a value are trimmed.
  EXPECT_EQ(Parse({"-PARALLELISM", " 4 "})->Parallelism(), 4);
  auto o = Parse({"-vscode", "-composerNodes", "false"});
  EXPECT_EQ(o->ClientKind(), ClientIDE::VSCode);
  EXPECT_FALSE(o->ComposerNodes());
  EXPECT_EQ(Parse({"-ide", "Zed"})->ClientKind(), ClientIDE::Zed);
  // An editor can be given by number as well as by name. Names are case-sensitive, unlike
  // switches: "Zed" works, while "zed" is among the errors below.
  EXPECT_EQ(Parse({"-ide", "1"})->ClientKind(), ClientIDE::VSCode);
  EXPECT_TRUE(Parse({"-composerNodes", " TRUE "})->ComposerNodes());
  // Unknown switches, lone dashes and stray words change nothing.
  auto ignored = Parse({"--foo", "-", "--", "version", "stray"});
  // Without a dash, "version" is just a stray word, so it does not print the version and exit.
  EXPECT_EQ(ignored->ClientKind(), ClientIDE::Unknown);
  // A value starting with "-" is the next switch, not a value.
  EXPECT_EQ(Parse({"-debug", "-ide", "Zed"})->ClientKind(), ClientIDE::Zed);
}

TEST(ServerOptionsTest, BadValuesAreErrors) {
  // Covers missing values, unknown words, zero, a number beyond the 32-bit range (99999999999 is
  // above 2147483647) and a value given to a switch that takes none.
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
    // The message names the switch without its dash. This check would be skipped if nothing were
    // thrown, but the loop above already requires the throw for the same arguments.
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
  // The first lines are compared exactly, which fixes both the order of the switches and the
  // padding: descriptions start after 18 characters, as in "-help, -h:" (10) plus 8 spaces.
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
  // The leading line break in the searched text makes sure the switch begins its own line.
  EXPECT_NE(printed.find("\n-composerNodes:   Enable or disable"), std::string::npos);
}

TEST(ServerOptionsTest, ProtocolLogOnlyForANonEmptyPath) {
  EXPECT_FALSE(Parse({"-lsp-log", ""})->ProtocolLogger());
  // Unlike -ide or -parallelism, this switch may lack its value; logging then simply stays off.
  EXPECT_FALSE(Parse({"-lsp-log"})->ProtocolLogger());
  auto path = std::filesystem::temp_directory_path() / ("quillon-options-" + std::to_string(::getpid()) + ".log");
  auto o = Parse({"-lsp-log", path.string()});
  ASSERT_TRUE(o->ProtocolLogger());
  o->ProtocolLogger()("{}");
  // Two bytes for "{}" and one that the logger adds. The size is read while the options object is
  // still alive, so each call must reach the file at once and not wait for a close.
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  std::filesystem::remove(path);
  // The log file is opened during parsing, so an unusable path fails right there, and with
  // system_error instead of ArgumentException.
  EXPECT_THROW(Parse({"-lsp-log", "/nonexistent-dir/x.log"}), std::system_error);
}

TEST(ServerOptionsTest, MembersStartWithTheirDefaults) {
  ServerOptions o;
  EXPECT_EQ(*o.GetterSnippet(), "return {PROPERTY};");
  EXPECT_EQ(*o.SetterSnippet(), "{PROPERTY} = ${NAME};\nreturn {THIS};");
  EXPECT_EQ(o.CodeStyle(), 6);
  EXPECT_EQ(o.AutoImport(), 1);
  EXPECT_EQ(o.AutoImportDocBlock(), 2);
  EXPECT_EQ(o.InlayHintFlags(), 0x21DF);
  EXPECT_EQ(o.CompletionFlags(), 0x1F1);
  EXPECT_EQ(o.DiagnosticsBatchSize(), 512);
  EXPECT_EQ(o.GetReferencesScope(), ReferencesScope::Any);
  // Compares addresses: both getters must return the same object, not just equal cultures.
  EXPECT_EQ(&o.UICulture(), &o.StartupUICulture());
  EXPECT_TRUE(o.EditorFormatSettings()->Empty());
  EXPECT_TRUE(o.HoverParameters() && !o.HoverParametersFullName() && !o.HoverFullName() && o.HoverContainingClass() &&
              o.HoverDocumentation());
  EXPECT_TRUE(o.OutlineShowNamespaces() && o.InsertInlayHintOnDoubleClick() && o.StarredSuggestions() &&
              !o.SortUsesCaseSensitive() && o.CodeActionsEnabled());
}

TEST(ServerOptionsTest, SortUsesFlagsAndAutoImportModes) {
  struct Case {
    bool caseSensitive;
    int autoImport;
    int flags;
  };
  // Starting from 17, case sensitivity adds 4 and auto-import mode 5 adds 32, so both together
  // give 17 + 4 + 32 = 53.
  for (const Case& c : {Case{false, 1, 17}, Case{true, 1, 21}, Case{false, 5, 49}, Case{true, 5, 53}}) {
    ServerOptions o;
    o.SetSortUsesCaseSensitive(c.caseSensitive);
    o.SetAutoImport(c.autoImport);
    EXPECT_EQ(o.SortUsesFlags(), c.flags) << c.caseSensitive << " " << c.autoImport;
  }
  const std::vector<std::pair<std::string, int>> texts = {
      {"default", 0}, {"UNDEFINED", 0}, {"fqn", 2}, {"0", 3}, {"No", 3}, {"none", 3}, {"false", 3}, {"disable", 3},
      {"hide", 4}, {"import-grouped", 5}, {"auto-import-grouped", 5}, {"", 1}, {"auto-import", 1}, {"what", 1}};
  // Texts match in any letter case, as "UNDEFINED" and "No" show. Empty or unknown text falls back
  // to mode 1.
  for (const auto& [text, mode] : texts) EXPECT_EQ(ServerOptions::ResolveAutoImport(text), mode) << text;

  ServerOptions o;
  o.SetAutoImport(4);
  o.SetAutoImportDocBlock(2);
  EXPECT_EQ(o.ResolveAutoImport(0x800000), 2);
  EXPECT_EQ(o.ResolveAutoImport(0x800001), 4);  // exactly the PHPDoc usage, no other bit
  EXPECT_EQ(o.ResolveAutoImport(0), 4);
  // Mode 0 for PHPDoc means no choice of its own, so even the PHPDoc usage now gets the general
  // mode 4.
  o.SetAutoImportDocBlock(0);
  EXPECT_EQ(o.ResolveAutoImport(0x800000), 4);
}

TEST(ServerOptionsTest, FormatSettingsAreSnapshots) {
  ServerOptions o;
  // Held across the update on purpose: the update must publish a new object and leave this one
  // unchanged.
  auto before = o.EditorFormatSettings();
  o.UpdateEditorFormatSettings([](ServerOptions::FormatSettings& s) { s.SetSettingValue("InsertFinalNewline", true); });
  // A reader's snapshot stays as it was; the new one has the change.
  EXPECT_TRUE(before->Empty());
  ASSERT_TRUE(o.EditorFormatSettings()->TryGetValue("InsertFinalNewline"));
  // The editor's settings and the rule settings are separate, so changing one must not show in the
  // other.
  EXPECT_TRUE(o.RuleFormatSettings()->Empty());
  o.UpdateEditorFormatSettings([](ServerOptions::FormatSettings& s) { s.RemoveSettingValue("InsertFinalNewline"); });
  EXPECT_TRUE(o.EditorFormatSettings()->Empty());
}

TEST(ServerOptionsTest, CulturesOfLanguageTexts) {
  ServerOptions o;
  // Missing, empty, "en" and malformed names all yield the startup culture object itself, hence
  // the address comparisons; a malformed name does not throw.
  EXPECT_EQ(&o.ResolveCulture(std::nullopt), &o.StartupUICulture());
  EXPECT_EQ(&o.ResolveCulture(""), &o.StartupUICulture());
  EXPECT_EQ(&o.ResolveCulture("en"), &o.StartupUICulture());
  EXPECT_EQ(o.ResolveCulture("de-DE").Name(), "de-DE");
  EXPECT_EQ(&o.ResolveCulture("not a culture!"), &o.StartupUICulture());
}
