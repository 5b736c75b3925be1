/*
 * Checks the records of the initialize handshake against literal JSON, in both directions. Writing
 * goes through ToJson and a JsonWriter into a string, where member order and left-out members
 * matter; reading goes through JsonValue::Parse and ReadJson. The last test chains both and
 * compares the two texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "frame/InitializeRecords.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::Protocol;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

namespace {

// ToJson is called unqualified, so argument-dependent lookup finds the overload next to the record
// type. The string is returned while the writer is still alive, which relies on the writer having
// put everything into it by then.
template <class T>
std::string Write(const T& value) {
  std::string out;
  JsonWriter w(out);
  ToJson(w, value);
  return out;
}

// Malformed member values surface from here as JsonException, which the process id test relies on.
InitializeParams ReadParams(const std::string& json) {
  return ::Quillon::LanguageServer::JsonRpc::ReadJson<InitializeParams>(JsonValue::Parse(json));
}

TEST(ServerCapabilities, FreshRecordWritesTheAlwaysMembers) {
  // Six switches are written even when false, and the workspace block is filled in by default.
  // Providers that were never set leave no trace, not even a null.
  EXPECT_EQ(Write(ServerCapabilities()),
            R"({"selfProfiler":false,"typeDefinitionProvider":false,"selectionRangeProvider":false,)"
            R"("linkedEditingRangeProvider":false,"typeHierarchyProvider":false,"foldingRangeProvider":false,)"
            R"("workspace":{"workspaceFolders":{"supported":true,"changeNotifications":true}}})");
}

TEST(ServerCapabilities, SwitchedOnMembersInOrder) {
  ServerCapabilities caps;
  caps.SelfProfiler = true;
  caps.TextDocumentSync = TextDocumentSyncOptions();
  caps.HoverProvider = true;
  caps.CompletionProvider = CompletionOptions{std::vector<char16_t>{u'$', u'>', u'\u00e9'}, CompletionItemOptions{true}, true};
  caps.codeLensProvider = ServerCapabilities::CodeLensOptions();
  caps.DocumentOnTypeFormattingProvider = DocumentOnTypeFormattingOptions{u'}', std::vector<char16_t>{u';', u'\n'}};
  caps.InlayHintProvider = InlayHintOptions();
  // The empty second member of the legend is left out of the output, whereas the false for range
  // is written.
  caps.SemanticTokensProvider = SemanticTokensOptions{SemanticTokensLegend{std::vector<std::u16string>{u"class"}, std::nullopt}, false, true};
  caps.ExecuteCommandProvider = ServerCapabilities::ExecuteCommandOptions{std::vector<std::u16string>{u"quillon:formatCode"}};
  // The workspace block is there by default, so it has to be reset to disappear from the output.
  caps.workspace.reset();
  // The order comes from the record's field list, not from the assignments above:
  // typeDefinitionProvider, never touched here, still lands between completion and code lens.
  EXPECT_EQ(Write(caps),
            R"({"selfProfiler":true,"textDocumentSync":{"openClose":true,"change":2},"hoverProvider":true,)"
            R"("completionProvider":{"triggerCharacters":["$",">","\u00E9"],"completionItem":{"labelDetailsSupport":true},"resolveProvider":true},)"
            R"("typeDefinitionProvider":false,"codeLensProvider":{},)"
            R"("documentOnTypeFormattingProvider":{"firstTriggerCharacter":"}","moreTriggerCharacter":[";","\n"]},)"
            R"("selectionRangeProvider":false,"inlayHintProvider":{"resolveProvider":true},"linkedEditingRangeProvider":false,)"
            R"("semanticTokensProvider":{"legend":{"tokenTypes":["class"]},"range":false,"full":true},)"
            R"("typeHierarchyProvider":false,"foldingRangeProvider":false,"executeCommandProvider":{"commands":["quillon:formatCode"]}})");

  InitializeResult result{std::make_shared<ServerCapabilities>()};
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // does not scan the rest.
  EXPECT_EQ(Write(result).rfind(R"({"capabilities":{"selfProfiler":false,)", 0), 0u);
}

TEST(InitializeParams, ProcessIdAndCapabilities) {
  struct Case {
    const char* json;
    std::optional<int32_t> processId;
  };
  // A null and a missing id both read as empty, and digits in a string are converted to the same
  // number as a bare literal.
  const Case cases[] = {
      {R"({"processId":null})", std::nullopt},
      {R"({})", std::nullopt},
      {R"({"processId":"1234"})", 1234},
      {R"({"processId":1234})", 1234},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadParams(c.json).ProcessId, c.processId) << c.json;
  // The whole string must be numeric; the leading "12" is not accepted on its own.
  EXPECT_THROW(ReadParams(R"({"processId":"12a"})"), JsonException);

  // The "unknown" member must be skipped without an error, so that clients may send members this
  // record does not list.
  InitializeParams p = ReadParams(R"({
      "rootUri": "file:///w", "rootPath": "/w", "trace": "off", "unknown": {"x": 1},
      "initializationOptions": {"clientFeatures": ["quillon/loadStatus"]},
      "capabilities": {"workspace": {"configuration": true}, "textDocument": {"completion": {}}},
      "workspaceFolders": [{"uri": "file:///w", "name": "w"}]})");
  EXPECT_EQ(p.RootUri, u"file:///w");
  EXPECT_EQ(p.RootPath, u"/w");
  EXPECT_EQ(p.Trace, u"off");
  // The options stay a JSON value that is searched by name later, instead of being mapped to a
  // record.
  EXPECT_TRUE(p.InitializationOptions.Find("clientFeatures").IsArray());
  ASSERT_TRUE(p.Capabilities);
  EXPECT_TRUE(p.Capabilities->Workspace.Find("configuration").GetBoolean());
  EXPECT_TRUE(p.Capabilities->TextDocument.IsObject());
  // Undefined marks a member that was absent, and it can be queried without a prior check.
  EXPECT_TRUE(p.Capabilities->Window.IsUndefined());  // left out by the client
  ASSERT_TRUE(p.WorkspaceFolders);
  EXPECT_EQ((*p.WorkspaceFolders)[0].name, u"w");

  // An explicit null for rootUri gives the same empty member as leaving it out.
  InitializeParams none = ReadParams(R"({"rootUri":null})");
  EXPECT_FALSE(none.Capabilities);
  EXPECT_FALSE(none.RootUri);
  EXPECT_TRUE(none.InitializationOptions.IsUndefined());
}

TEST(ServerCapabilities, ReadsBackWhatItWrites) {
  ServerCapabilities caps;
  caps.RenameProvider = ServerCapabilities::RenameOptions{true};
  caps.DefinitionProvider = false;
  caps.SignatureHelpProvider = SignatureHelpOptions{std::vector<char16_t>{u'(', u','}};
  std::string json = Write(caps);
  auto back = ::Quillon::LanguageServer::JsonRpc::ReadJson<ServerCapabilities>(JsonValue::Parse(json));
  // Comparing texts instead of records shows up any written member that reading dropped or
  // changed, without needing an equality operator on the record.
  EXPECT_EQ(Write(back), json);
}

}  // namespace
