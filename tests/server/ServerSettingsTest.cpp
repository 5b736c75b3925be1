// The client's settings as the server receives them: one settings object
// through "workspace/didChangeConfiguration", its effect read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Json.h"
#include "platform/StringTables.h"
#include "platform/Utf.h"
#include "model/composer/ComposerReferencesSetup.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "features/formatter/settings/FormatSettings.h"
#include "server/PhpLanguageServer.h"
#include "server/PhpManualCollection.h"
#include "server/ServerSettings.h"
#include "support/ServerFixture.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::Platform::JsonValue;
using QuillonTest::ServerFixture;

namespace {

// The settings text is pasted in raw, so it must be a complete JSON object. The message carries no
// id and gets no reply; a test sees its effect through Options() or through the bodies sent.
void Configure(ServerFixture& f, const std::string& settings) {
  f.Receive(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration","params":{"settings":)" + settings + "}}");
}

// A plain substring search over the serialized bodies, so the text must match the wire form
// exactly. Moving f.skipped forward, as the inlay hint test does, hides earlier bodies from it.
bool SentContains(const ServerFixture& f, const std::string& text) {
  for (const auto& body : f.Sent())
    if (body.find(text) != std::string::npos) return true;
  return false;
}

// Build is written out as well, so a setting of "8.1" reads back as 8.1.0; a missing version
// becomes "none" instead of a null access.
std::u16string VersionText(const ServerFixture& f) {
  auto version = f.server->Environment()->PhpVersion();
  if (!version) return u"none";
  return Quillon::Platform::Utf8ToUtf16(std::to_string(version->Major) + "." + std::to_string(version->Minor) + "." +
                                        std::to_string(version->Build));
}

}  // namespace

TEST(ServerSettingsTest, TheFixedRowsInTheirOrder) {
  ServerFixture f;
  std::vector<std::string> names;
  // The rows are read without Initialize(), so the table has to be complete as soon as the server
  // is constructed.
  for (const auto& row : f.server->GetOptions()) names.push_back(row.Name);
  // The 55 fixed rows, then one row per formatter setting.
  ASSERT_EQ(names.size(), 55u + 109u);
  // The indices pin positions, so inserting or removing a row shifts the later ones. Fixed rows
  // fill 0 to 54, which makes index 55 the first formatter row; the size assertion above keeps
  // these reads in bounds.
  EXPECT_EQ(names.front(), "files.associations");
  EXPECT_EQ(names[6], "tarnwick.heartBeatInterval");
  EXPECT_EQ(names[11], "php.version");
  EXPECT_EQ(names[22], "php.completion.parameters");
  EXPECT_EQ(names[38], "php.docblock.packageSnippet");
  EXPECT_EQ(names[43], "php.docblock.getterSetterSnippet");
  EXPECT_EQ(names[51], "php.inlayHints.types.return");
  EXPECT_EQ(names[54], "files.eol");
  EXPECT_EQ(names[55], "php.format.rules.multilineExprsIndent");
  EXPECT_EQ(names.back(), "php.format.rules.blankLinesAroundEnumCase");
}

TEST(ServerSettingsTest, FormatRulesAndCodeStyle) {
  using namespace Quillon::PHP::Formatter;
  ServerFixture f;
  f.Initialize();
  // Held across the change to show that Configure publishes new rules instead of altering an
  // object a reader may still be using.
  auto before = f.server->Options().RuleFormatSettings();
  // Different value shapes go through one message: a boolean, a number given as text ("2" becomes
  // 2), an enum phrase with a space and a hyphen, and a word that matches no casing.
  Configure(f, R"({"php.format.rules.spaceBeforeParenthesesInCalls":true,"php.format.rules.maxBlankLines":"2",)"
               R"("php.format.rules.arrayInitializersWrap":"on every-item","php.format.rules.nullConstantCasing":"x",)"
               R"("php.format.codeStyle":"K&R"})");
  auto rules = f.server->Options().RuleFormatSettings();
  EXPECT_TRUE(before->Empty()) << "a snapshot taken before stays as it was";
  EXPECT_TRUE(FormatSettingExtensions::GetSettingValue(*rules, KnownSettings::SpaceBeforeParenthesesInCalls));
  EXPECT_EQ(FormatSettingExtensions::GetSettingValue(*rules, KnownSettings::MaxBlankLines), NullableInt(2));
  EXPECT_EQ(FormatSettingExtensions::GetSettingValue(*rules, KnownSettings::ArrayInitializersWrap), Wrap::OnEveryItem);
  // Stored names drop the "php.format.rules." prefix and start with a capital, so
  // nullConstantCasing is looked up as NullConstantCasing.
  EXPECT_FALSE(rules->TryGetValue("NullConstantCasing")) << "an unknown word is no value";
  EXPECT_EQ(f.server->Options().CodeStyle(), static_cast<int32_t>(CodeStyle::KaR));
  // A null takes the rule out of the set, so the lookup finds no entry at all, which differs from
  // a stored false.
  Configure(f, R"({"php.format.rules.spaceBeforeParenthesesInCalls":null,"php.format.codeStyle":"none"})");
  EXPECT_FALSE(f.server->Options().RuleFormatSettings()->TryGetValue("SpaceBeforeParenthesesInCalls"));
  EXPECT_EQ(f.server->Options().CodeStyle(), static_cast<int32_t>(CodeStyle::Off));
}

TEST(ServerSettingsTest, PhpVersion) {
  struct Case {
    std::string value;
    std::u16string version;
    bool logged;
  };
  // A suffix after the numbers is ignored ("8.4-dev" gives 8.4.0). Unreadable text and empty text
  // both end at 8.5.0, but empty text counts as not set and is not logged.
  for (const Case& c : {Case{R"("8.1")", u"8.1.0", false}, Case{R"("8.4-dev")", u"8.4.0", false},
                        Case{R"("eight")", u"8.5.0", true}, Case{R"("")", u"8.5.0", false}}) {
    SCOPED_TRACE(c.value);
    // A new server per case keeps the version and the log message of one value from showing up in
    // the next.
    ServerFixture f;
    f.Initialize();
    Configure(f, R"({"php.version":)" + c.value + "}");
    EXPECT_EQ(VersionText(f), c.version);
    EXPECT_EQ(SentContains(f, "Version string 'eight' cannot be parsed. Fallbacks to 8.5.0."), c.logged);
  }
}

// One server lives through all the steps and keeps what earlier ones set, so their order matters,
// above all for the heartbeat.
TEST(ServerSettingsTest, ConversionsOfSingleRows) {
  ServerFixture f;
  f.Initialize();
  Configure(f, R"({"php.stubs":["*","Redis"]})");
  // Copied out, because later steps change the setting and the vector is still compared further
  // down.
  auto stubs = *f.server->Options().Stubs();
  // "*" expands to the default set in place, and "Redis" follows it in lower case; that is why the
  // first entry is "default" and the last "redis".
  EXPECT_EQ(stubs.front(), u"default");
  EXPECT_NE(std::find(stubs.begin(), stubs.end(), u"pcntl"), stubs.end());
  EXPECT_EQ(stubs.back(), u"redis");
  // The default set is the library's, and the manual collection gets the same selection.
  for (const auto& book : Quillon::PHP::Nodes::Builtin::ManualNodes::DefaultStubs())
    EXPECT_NE(std::find(stubs.begin(), stubs.end(), book), stubs.end()) << Quillon::Platform::Utf16ToUtf8(book);
  EXPECT_EQ(PhpManualCollection::Instance().CurrentStubs(), stubs);
  // As a plain string "all" means just the default set, unlike the same word inside a list below.
  Configure(f, R"({"php.stubs":"all"})");
  EXPECT_EQ(*f.server->Options().Stubs(), Quillon::PHP::Nodes::Builtin::ManualNodes::DefaultStubs());
  // "all" inside the list is every extension the library carries.
  Configure(f, R"({"php.stubs":["all"]})");
  stubs = *f.server->Options().Stubs();
  for (const auto& book : Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::AllReferencedExtensionsNames())
    EXPECT_NE(std::find(stubs.begin(), stubs.end(), book), stubs.end()) << Quillon::Platform::Utf16ToUtf8(book);

  // Completion parameters replace the three insertion bits, whatever came before.
  Configure(f, R"({"php.completion.parameters":"BODY"})");
  // "BODY" sets all three low bits whatever its letter case, and "None" clears them; the mask
  // leaves the other flags out of the comparison.
  EXPECT_EQ(f.server->Options().CompletionFlags() & 0x7, 0x7);
  Configure(f, R"({"php.completion.parameters":"None"})");
  EXPECT_EQ(f.server->Options().CompletionFlags() & 0x7, 0);
  Configure(f, R"({"php.completion.parameters":"whatever"})");
  // The whole value is compared here: 0x1F1 & 0x7 is 1, so an unknown word leaves the lowest
  // insertion bit set, not the 0 that "None" gave.
  EXPECT_EQ(f.server->Options().CompletionFlags(), 0x1F1);

  Configure(f, R"({"php.navigation.referencesScope":"strict","php.completion.namingConvention":"snake_case"})");
  EXPECT_EQ(f.server->Options().GetReferencesScope(), ReferencesScope::Strict);
  EXPECT_EQ(f.server->Options().NamingConvention(), 3);
  // Unlike the completion parameters, this name is matched by exact case: "snake_case" gives 3,
  // while "Snake_Case" is unknown and falls to 0.
  Configure(f, R"({"php.completion.namingConvention":"Snake_Case"})");
  EXPECT_EQ(f.server->Options().NamingConvention(), 0);

  // The heartbeat: text or number; null is the default; "keep" and 0 keep it.
  for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{
           {R"("250")", 250}, {"null", 1000}, {"250", 250}, {R"("keep")", 250}, {"0", 250}}) {
    // The null step moves the value to 1000 and the number brings it back to 250, so the two last
    // values can prove that they keep the current one.
    Configure(f, R"({"tarnwick.heartBeatInterval":)" + value + "}");
    EXPECT_EQ(f.server->Options().HeartBeatInterval(), expected) << value;
  }

  Configure(f, R"({"tarnwick.language":"de-DE"})");
  ASSERT_TRUE(f.server->Options().LanguageId());
  EXPECT_EQ(*f.server->Options().LanguageId(), u"de");
  // The culture may carry a longer name than the language id, so two letters are compared.
  EXPECT_EQ(f.server->Options().UICulture().Name().substr(0, 2), "de");
  auto& library = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance();
  EXPECT_EQ(library.CurrentLanguageId(), u"de");
  Configure(f, R"({"tarnwick.language":"en"})");
  // Addresses are compared: "en" must hand back the startup culture object itself, not an equal
  // one.
  EXPECT_EQ(&f.server->Options().UICulture(), &f.server->Options().StartupUICulture());
  EXPECT_EQ(library.CurrentLanguageId(), u"en");
  // The library is one instance for the whole process, so the language is reset before later tests
  // meet it.
  library.SetCurrentLanguageId(std::nullopt);

  // The remote package check follows its switch.
  using Quillon::PHP::Composer::ComposerReferencesSetup;
  Configure(f, R"({"php.cache.enableOnlineCache":false})");
  EXPECT_FALSE(ComposerReferencesSetup::Online.load());
  Configure(f, R"({"php.cache.enableOnlineCache":true})");
  EXPECT_TRUE(ComposerReferencesSetup::Online.load());
}

TEST(ServerSettingsTest, InlayReturnHintsRefreshOnlyOnChange) {
  ServerFixture f;
  f.Initialize();
  // Inlay hints are marked as requested first, so that the change of setting has a reason to ask
  // the client for a refresh.
  f.server->SetRequestedFeature(PhpLanguageServer::RequestedFeature::InlayHints);
  Configure(f, R"({"php.inlayHints.types.return":"named"})");
  EXPECT_EQ(f.server->Options().InlayHintFlags() & 0x3, 0x1);
  EXPECT_TRUE(SentContains(f, "workspace/inlayHint/refresh"));
  // Skips what was sent so far; otherwise the first refresh would be found again below.
  f.skipped = f.output->Bodies().size();
  Configure(f, R"({"php.inlayHints.types.return":"named"})");
  EXPECT_FALSE(SentContains(f, "workspace/inlayHint/refresh"));
}

TEST(ServerSettingsTest, IncludePathAndProblemExclusions) {
  // Pieces are split at semicolons and trimmed; the empty piece and "." are dropped, leaving two
  // paths.
  EXPECT_EQ(ServerSettings::IncludePaths(JsonValue::Parse(R"("/a;;/b ; .")"), nullptr),
            (std::vector<std::u16string>{u"/a", u"/b"}));
  ServerFixture f;
  f.Initialize();
  Configure(f, R"({"php.workspace.includePath":5})");
  EXPECT_TRUE(SentContains(f, "Setting 'php.workspace.includePath' has an unexpected value type: 'Number'. Ignored."));

  // True gives an empty list, false gives no list at all, so callers have to keep the two apart.
  EXPECT_EQ(ServerSettings::ProblemCodes(JsonValue::Parse("true")), std::vector<std::string>{});
  auto codes = ServerSettings::ProblemCodes(JsonValue::Parse(R"("PHP0406, 1010,")"));
  ASSERT_TRUE(codes);
  // The trailing comma adds no third, empty code.
  EXPECT_EQ(codes->size(), 2u);
  EXPECT_EQ(ServerSettings::StringToConventionName(u"php406"), ServerSettings::StringToConventionName(u" 406 "));
  EXPECT_FALSE(ServerSettings::ProblemCodes(JsonValue::Parse("false")));
  // Applied to the project: tests/ hides exactly the two codes.
  Configure(f, R"({"php.problems.exclude":{"vendor/":true,"tests/":"PHP0406, 1010,","lib/":false}})");
  EXPECT_FALSE(SentContains(f, "was not applied"));
}
