// The wire form of the PHP server's protocol records: what they write (compact
// text compared whole), how they read, and the operations of code actions and
// workspace edits.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "server/protocol/CodeActionRecords.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/QuillonRecords.h"
#include "server/protocol/RpcContext.h"
#include "server/protocol/WorkspaceRecords.h"
#include "text/LineBreaks.h"

namespace {

namespace P = ::Quillon::LanguageServer::Protocol;
namespace PP = ::Quillon::PHP::LanguageServer::Protocol;
namespace Q = ::Quillon::LanguageServer::Protocol::Quillon;
namespace PQ = ::Quillon::PHP::LanguageServer::Protocol::Quillon;
namespace LQ = ::Quillon::PHP::LSP::Protocol::Quillon;
using PP::RpcContext;
using ::Quillon::Platform::JsonException;

// The severity is the same for all, so diagnostics made here differ by their code alone.
P::Diagnostic MakeDiagnostic(std::u16string code) {
  P::Diagnostic d;
  d.Code = std::move(code);
  d.Severity = P::DiagnosticSeverity::Error;
  return d;
}

// The range covers the first character of the line. Two calls with the same line and text give
// equal edits, which the merge tests depend on.
P::TextEdit Edit(int line, std::u16string text) { return P::TextEdit(P::Range(P::Position(line, 0), P::Position(line, 1)), std::move(text)); }

// --- Writing ---------------------------------------------------------------------

struct WriteCase {
  const char* name;
  // Builds the record when the test runs, not when the list is made, so an exception while
  // building or writing is charged to its own case.
  std::function<std::string()> write;
  const char* expected;
};

std::vector<WriteCase> WriteCases() {
  return {
      {"CodeActionFromCommand",
       [] {
         // The action takes its title from the command. SortKey and Info are set on purpose
         // although the expected text has no trace of them: they stay inside the server. The empty
         // diagnostics list and the false isPreferred are written all the same.
         auto command = std::make_shared<P::Command>(u"Fix it", u"quillon:fix", std::nullopt);
         P::CodeAction action(command);
         action.SortKey = 100;
         action.Info = ::Quillon::PHP::Refactoring::CodeActions::CodeActionInfo(u"Fix", u"php_fix", 1);
         return RpcContext::Write(action);
       },
       R"({"title":"Fix it","kind":"quickfix","diagnostics":[],"isPreferred":false,"command":{"title":"Fix it","command":"quillon:fix"}})"},
      {"CodeActionWithoutDiagnosticsWritesNull",
       [] {
         P::CodeAction action(u"Rename", nullptr);
         // Clearing the list is different from leaving it empty: the member is then written as
         // null, not as [] and not left out.
         action.diagnostics.reset();
         return RpcContext::Write(action);
       },
       R"({"title":"Rename","kind":"quickfix","diagnostics":null,"isPreferred":false})"},
      {"InlayHintWithFalsePaddings",
       [] {
         // Paddings that are false are left out, yet data is written even when it is 0. The two
         // defaults are treated differently, so neither can be inferred from the other.
         P::InlayHint hint;
         hint.position = P::Position(1, 2);
         hint.label = u"name:";
         hint.kind = P::InlayHintKind::Parameter;
         return RpcContext::Write(hint);
       },
       R"({"position":{"line":1,"character":2},"label":"name:","kind":2,"data":0})"},
      {"InlayHintWithPaddings",
       [] {
         // The left padding stays false and does not appear, while the right one does. The label
         // is unset and is left out too, but position is written with zeros.
         P::InlayHint hint;
         hint.paddingRight = true;
         hint.tooltip = u"t";
         return RpcContext::Write(hint);
       },
       // 0 is no kind of the protocol: strict clients refuse it, so it is left out.
       R"({"position":{"line":0,"character":0},"tooltip":"t","paddingRight":true,"data":0})"},
      {"DocumentSymbolWithoutChildren",
       [] {
         P::DocumentSymbol s;
         s.name = u"A";
         s.kind = P::SymbolKind::Class;
         return RpcContext::Write(s);
       },
       R"({"name":"A","kind":5,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"selectionRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}}})"},
      {"DocumentSymbolWithEmptyChildren",
       [] {
         // emplace makes the list present but empty, which is written as []; in the case before,
         // the list was absent and the member was left out.
         P::DocumentSymbol s;
         s.children.emplace();
         std::string text = RpcContext::Write(s);
         // Keeps the text from "children" to the end, so the members checked in the case before
         // are not repeated. Were the member not written, find would give npos and substr would
         // throw, which also fails the test.
         return text.substr(text.find("\"children\""));
       },
       R"("children":[]})"},
      {"FoldingRangeWithEmptyKind", [] { return RpcContext::Write(PP::FoldingRange({1, 2}, {3, 4}, u"")); },
       R"({"startLine":1,"startCharacter":2,"endLine":3,"endCharacter":4})"},
      {"FoldingRangeWithKind", [] { return RpcContext::Write(PP::FoldingRange({1, 0}, {3, 0}, u"comment")); },
       R"({"startLine":1,"startCharacter":0,"endLine":3,"endCharacter":0,"kind":"comment"})"},
      {"FirstRegistration",
       [] {
         // WatchKind::All travels as 7, the sum of the protocol's flags for create (1), change (2)
         // and delete (4).
         P::FileSystemWatcherPattern watcher;
         watcher.GlobPattern = u"**";
         watcher.Kind = P::WatchKind::All;
         P::DidChangeWatchedFilesRegistrationOptions options;
         options.Watchers = std::vector<P::FileSystemWatcherPattern>{watcher};
         P::Registration<P::DidChangeWatchedFilesRegistrationOptions> r;
         r.Id = u"file-watcher-1";
         r.Method = u"workspace/didChangeWatchedFiles";
         r.RegisterOptions = options;
         P::RegistrationParams<P::DidChangeWatchedFilesRegistrationOptions> params;
         params.Registrations = std::vector{r};
         return RpcContext::Write(params);
       },
       R"({"registrations":[{"id":"file-watcher-1","method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[{"globPattern":"**","kind":7}]}}]})"},
      {"SecondRegistrationWithoutOptions",
       [] {
         // RegisterOptions is left unset, so the member disappears instead of being written as
         // null.
         P::Registration<P::AnyValue> r;
         r.Id = u"config-watcher-1";
         r.Method = u"workspace/didChangeConfiguration";
         return RpcContext::Write(r);
       },
       R"({"id":"config-watcher-1","method":"workspace/didChangeConfiguration"})"},
      {"WatcherWithoutKind",
       [] {
         // A watcher without a kind leaves the choice to the client: the protocol then assumes 7,
         // so writing a 0 here would mean something else.
         P::FileSystemWatcherPattern watcher;
         watcher.GlobPattern = u"*.php";
         return RpcContext::Write(watcher);
       },
       R"({"globPattern":"*.php"})"},
      {"ResolveTokenPlaceholder", [] { return RpcContext::Write(Q::ResolveTokenResult::Placeholder(3)); },
       R"({"Token":321,"Span":{"start":0,"length":-1},"Line":3,"Category":14,"IsWhitespace":false,"IsComment":false})"},
      {"ResolveTokenWhitespace",
       [] {
         // IsWhitespace is not passed in; it is true in the output because of the category given
         // here.
         return RpcContext::Write(Q::ResolveTokenResult(::Quillon::PHP::Syntax::Tokens::T_WHITESPACE,
                                                        ::Quillon::PHP::Syntax::TokenCategory::WhiteSpace, P::RangeSpan(5, 1), 0));
       },
       R"({"Token":382,"Span":{"start":5,"length":1},"Line":0,"Category":10,"IsWhitespace":true,"IsComment":false})"},
      {"ResolveTokenLineComment",
       [] {
         // Only the category is set, so the true IsComment must be derived from it. The cut text
         // leaves out the members that do not matter here.
         Q::ResolveTokenResult r;
         r.Category = ::Quillon::PHP::Syntax::TokenCategory::LineComment;
         std::string text = RpcContext::Write(r);
         return text.substr(text.find("\"IsWhitespace\""));
       },
       R"("IsWhitespace":false,"IsComment":true})"},
      {"LoadStatusAlwaysWritesFourMembers", [] { return RpcContext::Write(Q::LoadStatusParams()); },
       R"({"totalFiles":0,"pendingParse":0,"pendingAnalysis":0,"isLoadPending":false})"},
      {"TestCaseWithoutGroups",
       [] {
         // Unset names and groups are left out, whereas the line is a plain number and is written
         // even when it is 0, as the next case shows.
         Q::TestCaseResult t;
         t.SuiteName = u"unit";
         t.LineNumber = 12;
         return RpcContext::Write(t);
       },
       R"({"suitename":"unit","line":12})"},
      {"TestCaseWithEmptyGroups",
       [] {
         Q::TestCaseResult t;
         t.Groups.emplace();
         return RpcContext::Write(t);
       },
       R"({"line":0,"groups":[]})"},
      {"PhpArtifactWritesSixMembers",
       [] {
         auto lines = ::Quillon::PHP::Text::LineBreaks::Create(u"<p>\n<?php echo 1; ?>\n");
         LQ::PhpArtifact a(LQ::PhpArtifactLanguage::PHP, ::Quillon::PHP::Text::Span(4, 16), ::Quillon::PHP::Text::Span(9, 8), *lines,
                           LQ::PhpArtifactLocationKind::HTML);
         return RpcContext::Write(a);
       },
       R"({"language":1,"outerSpan":{"start":4,"length":16},"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":16}},"leftSeparatorLength":5,"rightSeparatorLength":3,"locationKind":1})"},
      {"CodeLensDataNodeKindMethod",
       [] {
         // Both enumerations are written as numbers, and the uri and containing type, which are
         // not set, are left out.
         P::CodeLens::Data d;
         d.codeLensCmd = P::CodeLens::CodeLensCommand::References;
         d.nodeKind = ::Quillon::PHP::Nodes::NodeKind::Method;
         d.elementName = u"run";
         return RpcContext::Write(d);
       },
       R"({"codeLensCmd":1,"nodeKind":520,"elementName":"run"})"},
      {"ClassConstantNodeKind",
       [] {
         // The command is not set, but as a plain enumeration it is still written, as 0.
         P::CodeLens::Data d;
         d.nodeKind = ::Quillon::PHP::Nodes::NodeKind::ClassConstant;
         return RpcContext::Write(d);
       },
       R"({"codeLensCmd":0,"nodeKind":544})"},
      {"DocumentHighlightIsARangeAlone", [] { return RpcContext::Write(P::DocumentHighlight{P::Range({1, 1}, {1, 4})}); },
       R"({"range":{"start":{"line":1,"character":1},"end":{"line":1,"character":4}}})"},
      {"SignatureHelpWithoutActiveSignature",
       [] {
         // ActiveSignature is optional and stays out, while an ActiveParameter set to 0 is
         // written: presence decides, not the value. The expected text uses the raw string
         // delimiter x because the label ends in a parenthesis followed by a quote, which would
         // close a plain raw string.
         P::SignatureHelp help;
         help.Signatures = std::vector<P::SignatureInformation>{{u"f($a)", std::nullopt, std::nullopt}};
         help.ActiveParameter = 0;
         return RpcContext::Write(help);
       },
       R"x({"signatures":[{"label":"f($a)"}],"activeParameter":0})x"},
      {"RenameFileWritesKindFirst",
       [] {
         // The kind is not assigned here; the record supplies "rename" itself and writes it before
         // the uris.
         P::RenameFile r;
         r.oldUri = u"file:///a.php";
         r.newUri = u"file:///b.php";
         return RpcContext::Write(r);
       },
       R"({"kind":"rename","oldUri":"file:///a.php","newUri":"file:///b.php"})"},
      {"TextDocumentEditFromUri",
       [] { return RpcContext::Write(P::TextDocumentEdit(u"file:///a.php", std::vector<P::AnnotatedTextEdit>{})); },
       R"({"textDocument":{"version":null,"uri":"file:///a.php"},"edits":[]})"},
      {"WorkspaceEditChangesKeepOrder",
       [] {
         // z.php is added before a.php and must stay first, so the map keeps insertion order and
         // does not sort its keys. The rename without uris writes its kind alone.
         P::WorkspaceEdit edit(u"file:///z.php", {Edit(0, u"z")});
         edit.Add(u"file:///a.php", {Edit(1, u"a")});
         edit.DocumentChanges = std::vector<P::DocumentChange>{P::RenameFile()};
         return RpcContext::Write(edit);
       },
       R"({"changes":{"file:///z.php":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":"z"}],"file:///a.php":[{"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":1}},"newText":"a"}]},"documentChanges":[{"kind":"rename"}]})"},
      {"SnippetSendsOnlyTheEdit",
       [] { return RpcContext::Write(P::ApplyWorkspaceEditParams::Snippet(u"u", Edit(0, u"x"))); },
       R"({"edit":{"changes":{"u":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":1}},"newText":"x"}]}}})"},
      {"GetStubsResponseAlwaysHasStubs", [] { return RpcContext::Write(PQ::GetStubsResponse()); }, R"({"stubs":[]})"},
      {"GetStubsParamsIsEmpty", [] { return RpcContext::Write(PQ::GetStubsParams()); }, R"({})"},
      {"ConventionsMap",
       [] {
         // Setting php_b a second time replaces the whole entry, so the list of values is gone,
         // but the key keeps its first place ahead of indent_size. An empty description is still
         // written.
         PQ::QuillonConventions map;
         map.Set(u"php_b", PQ::QuillonConvention{u"B", std::vector<std::u16string>{u"false", u"error"}});
         map.Set(u"indent_size", PQ::QuillonConvention{u"", std::nullopt});
         map.Set(u"php_b", PQ::QuillonConvention{u"B2", std::nullopt});
         return RpcContext::Write(map);
       },
       R"({"php_b":{"desc":"B2"},"indent_size":{"desc":""}})"},
      {"SemanticTokens",
       [] {
         PP::SemanticTokens t;
         // 4294967295 is the largest unsigned 32-bit number; passing it through a signed integer
         // would turn it into -1.
         t.data = std::vector<uint32_t>{0, 5, 3, 4294967295u, 0};
         return RpcContext::Write(t);
       },
       R"({"data":[0,5,3,4294967295,0]})"},
      {"PeekLocations",
       [] {
         // The position is not set and is written as zeros. The text is cut before the location's
         // range, whose form other cases already cover.
         PQ::QuillonNotifications::peekLocationsData d;
         d.uri = u"u";
         d.locations = std::vector<P::Location>{P::Location{u"v", P::Range()}};
         std::string text = RpcContext::Write(d);
         return text.substr(0, text.find("\"range\""));
       },
       R"({"uri":"u","position":{"line":0,"character":0},"locations":[{"uri":"v",)"},
  };
}

class ProtocolWriteTest : public testing::TestWithParam<WriteCase> {};

// A std::string is compared with a C string by content, so spacing, member order and left-out
// members all count.
TEST_P(ProtocolWriteTest, WritesExactlyThisText) { EXPECT_EQ(GetParam().write(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Records, ProtocolWriteTest, testing::ValuesIn(WriteCases()),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

// --- Reading -----------------------------------------------------------------------

TEST(ProtocolReadTest, NumbersAndStringsCrossOverByTheLenientRules) {
  // The conversion goes both ways: the string "7" is read into a number, and the number 7 into a
  // string.
  auto options = RpcContext::Read<PQ::ImplementOverridesParams>(R"({"range":{"start":{"line":"7","character":1}},"FQN":7})");
  EXPECT_EQ(options.range.Start.Line, 7);
  EXPECT_EQ(options.FQN, u"7");
  auto editor = RpcContext::Read<LQ::EditorOptions>(R"({"tabSize":"7","insertSpaces":true})");
  EXPECT_EQ(editor.TabSize, 7);
  // A boolean read into a string becomes "True" with a capital T, not the JSON spelling.
  auto symbol = RpcContext::Read<Q::OnUnknownSymbolParams>(R"({"className":true})");
  EXPECT_EQ(symbol.className, u"True");
}

TEST(ProtocolReadTest, MemberNamesMatchExactly) {
  // The capital T makes this an unknown member, so the pointer stays null and no error is raised.
  auto params = RpcContext::Read<P::CodeLensParams>(R"({"TextDocument":{"uri":"file:///a.php"}})");
  EXPECT_EQ(params.TextDocument, nullptr);
  // The wire name source_is_eval sets the field. The later member that is spelled like the C++
  // field is ignored; had it been matched, its false would have replaced the true.
  auto token = RpcContext::Read<Q::ResolveTokenParams>(R"({"source":"<?php 1;","source_is_eval":true,"SourceCodeIsEval":false})");
  EXPECT_TRUE(token.SourceCodeIsEval);
  EXPECT_EQ(token.SourceCode, u"<?php 1;");
}

TEST(ProtocolReadTest, IncludeDeclarationIsReadOnlyAtTheTopLevel) {
  // The flag inside context does not count and the result stays false, although the other members
  // of the same text are read normally.
  auto nested = RpcContext::Read<P::ReferenceParams>(
      R"({"textDocument":{"uri":"u"},"position":{"line":1,"character":2},"context":{"includeDeclaration":true}})");
  EXPECT_FALSE(nested.IncludeDeclaration);
  ASSERT_NE(nested.TextDocument, nullptr);
  EXPECT_EQ(nested.Position, P::Position(1, 2));
  EXPECT_TRUE(RpcContext::Read<P::ReferenceParams>(R"({"includeDeclaration":true})").IncludeDeclaration);
}

TEST(ProtocolReadTest, TypedCharacterMustBeOneCharacter) {
  auto one = RpcContext::Read<P::DocumentOnTypeFormattingParams>(R"({"ch":";","options":{"tabSize":4,"insertSpaces":true}})");
  EXPECT_EQ(one.ch, u';');
  ASSERT_NE(one.options, nullptr);
  EXPECT_EQ(one.options->TabSize, 4);
  EXPECT_TRUE(one.options->InsertSpaces);
  // Options that were not sent stay without a value, so a handler can tell "not given" from an
  // explicit false.
  EXPECT_FALSE(one.options->TrimTrailingWhitespace.has_value());
  EXPECT_FALSE(one.options->InsertFinalNewline.has_value());
  EXPECT_FALSE(one.options->TrimFinalNewlines.has_value());
  // Longer and empty texts are refused, not cut down or replaced by a null character.
  EXPECT_THROW(RpcContext::Read<P::DocumentOnTypeFormattingParams>(R"({"ch":"ab"})"), JsonException);
  EXPECT_THROW(RpcContext::Read<P::DocumentOnTypeFormattingParams>(R"({"ch":""})"), JsonException);
}

TEST(ProtocolReadTest, EnumerationsTravelAsIntegers) {
  // The number 2 is sent in both messages but belongs to different enumerations: Automatic for a
  // code action, TriggerCharacter for a completion.
  auto params = RpcContext::Read<P::CodeActionParams>(
      R"({"textDocument":{"uri":"u"},"range":{"start":{"line":1,"character":0},"end":{"line":1,"character":3}},"context":{"diagnostics":[],"only":["quickfix"],"triggerKind":2}})");
  ASSERT_NE(params.context, nullptr);
  EXPECT_EQ(params.context->TriggerKind, P::CodeActionTriggerKind::Automatic);
  auto completion = RpcContext::Read<P::CompletionParams>(R"({"context":{"triggerKind":2,"triggerCharacter":">"},"position":{"line":3,"character":4}})");
  ASSERT_NE(completion.context, nullptr);
  EXPECT_EQ(completion.context->triggerKind, P::CompletionTriggerKind::TriggerCharacter);
  EXPECT_EQ(completion.Position, P::Position(3, 4));
}

TEST(ProtocolReadTest, FoldingRangeReadsLenientNumbersAndSkipsNestedValuesWhole) {
  // The fraction is cut off, not rounded, so 2.9 gives 2; false counts as 0. The characters were
  // not sent and are 0.
  auto range = RpcContext::Read<PP::FoldingRange>(R"({"startLine":2.9,"endLine":false})");
  EXPECT_EQ(range, PP::FoldingRange({2, 0}, {0, 0}, std::nullopt));

  std::vector<std::string> messages;
  // The converter is called directly here, because its callback lets the test collect the messages
  // about what was skipped.
  PP::Converters::FoldingRangeConverter converter([&](std::string_view m) { messages.emplace_back(m); });
  // The endLine 9 inside `extra` and the startLine 8 inside `more` must not reach the outer range.
  // The true and the 5 are of the wrong kind and leave their members at the defaults, yet reading
  // goes on: endCharacter comes last and still gives 4.
  auto nested = converter.Read(::Quillon::Platform::JsonValue::Parse(
      R"({"startLine":1,"extra":{"endLine":9,"kind":"x"},"more":[{"startLine":8}],"endLine":true,"kind":5,"endCharacter":4})"));
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(*nested, PP::FoldingRange({1, 0}, {0, 4}, std::nullopt));
  // One message for each skipped or refused member, in the order of the text.
  EXPECT_EQ(messages, (std::vector<std::string>{"Unexpected property name 'extra'.", "Unexpected property name 'more'.",
                                                "Unexpected JSON in 'endLine'. TokenType: True.",
                                                "Unexpected JSON in 'kind'. TokenType: Number."}));
  // A JSON null gives no range at all, as opposed to a range of zeros.
  EXPECT_FALSE(converter.Read(::Quillon::Platform::JsonValue::Parse("null")).has_value());
}

TEST(ProtocolReadTest, WorkspaceFolderChangesAreReadNestedOrAtTheTop) {
  const char* nested = R"({"event":{"added":[{"uri":"file:///a","name":"a"}],"removed":[{"uri":"file:///b","name":"b"}]}})";
  const char* top = R"({"added":[{"uri":"file:///a","name":"a"}],"removed":[{"uri":"file:///b","name":"b"}]})";
  // Both shapes go through the same checks, so a client may send the event wrapped or bare.
  for (const char* text : {nested, top}) {
    auto change = RpcContext::Read<P::WorkspaceFoldersChangeEvent>(text);
    ASSERT_TRUE(change.added && change.removed) << text;
    ASSERT_EQ(change.added->size(), 1u);
    EXPECT_EQ((*change.added)[0].uri, u"file:///a");
    EXPECT_EQ((*change.removed)[0].name, u"b");
  }
  // Without either list the members are absent, not empty.
  auto none = RpcContext::Read<P::WorkspaceFoldersChangeEvent>("{}");
  EXPECT_FALSE(none.added || none.removed);
}

TEST(ProtocolReadTest, ComputedAndAlwaysIgnoredMembersAreNotRead) {
  // The text says "create", but kind() is computed and still answers "rename". In the options,
  // overwrite was sent and has a value, while ignoreIfExists was not and has none.
  auto rename = RpcContext::Read<P::RenameFile>(R"({"kind":"create","oldUri":"a","newUri":"b","options":{"overwrite":true}})");
  EXPECT_EQ(rename.kind(), u"rename");
  ASSERT_NE(rename.options, nullptr);
  EXPECT_EQ(rename.options->overwrite, true);
  EXPECT_FALSE(rename.options->ignoreIfExists.has_value());
  // The shape picks the alternative: a "rename" kind gives a RenameFile, and an object with
  // textDocument and no kind gives a TextDocumentEdit.
  auto changes = RpcContext::Read<P::WorkspaceEdit>(
      R"({"documentChanges":[{"kind":"rename","oldUri":"a","newUri":"b"},{"textDocument":{"uri":"c","version":3},"edits":[]}]})");
  ASSERT_TRUE(changes.DocumentChanges);
  ASSERT_EQ(changes.DocumentChanges->size(), 2u);
  EXPECT_TRUE(std::holds_alternative<P::RenameFile>((*changes.DocumentChanges)[0]));
  const auto& edit = std::get<P::TextDocumentEdit>((*changes.DocumentChanges)[1]);
  EXPECT_EQ(edit.TextDocument->Version, 3);
  // An entry of another kind makes the whole read fail; it is not dropped from the list.
  EXPECT_THROW(RpcContext::Read<P::WorkspaceEdit>(R"({"documentChanges":[{"kind":"delete","uri":"a"}]})"), JsonException);
}

TEST(ProtocolReadTest, ACodeLensComesBackWithItsDataAndCommand) {
  // A lens goes to the client and comes back for resolving, so its data must survive the trip. On
  // the wire 3 stands for Implementations and 520 for Method.
  auto lens = RpcContext::Read<P::CodeLens>(
      R"({"range":{"start":{"line":2,"character":0},"end":{"line":2,"character":5}},"command":{"title":"3 references","command":"c","arguments":[1,"x"]},"data":{"uri":"u","codeLensCmd":3,"nodeKind":520,"elementName":"run","containingType":"A"}})");
  ASSERT_TRUE(lens.command && lens.data);
  EXPECT_EQ(lens.command->title, u"3 references");
  ASSERT_TRUE(lens.command->arguments);
  EXPECT_EQ(lens.command->arguments->size(), 2u);
  EXPECT_EQ(lens.data->codeLensCmd, P::CodeLens::CodeLensCommand::Implementations);
  EXPECT_EQ(lens.data->nodeKind, ::Quillon::PHP::Nodes::NodeKind::Method);
  EXPECT_EQ(lens.data->containingType, u"A");
}

TEST(ProtocolReadTest, TypeHierarchyItemKeepsItsData) {
  // JSON escapes turn the sent data into \App\A, and writing escapes it again, so the text returns
  // as it came. The ranges were not sent and are written as zeros, while tags and detail stay out.
  auto params = RpcContext::Read<PP::TypeHierarchyParams>(R"({"item":{"name":"A","kind":5,"data":"\\App\\A","uri":"u"}})");
  ASSERT_NE(params.Item, nullptr);
  EXPECT_EQ(params.Item->Data, u"\\App\\A");
  EXPECT_EQ(RpcContext::Write(*params.Item),
            R"({"name":"A","kind":5,"uri":"u","range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"selectionRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"data":"\\App\\A"})");
}

TEST(ProtocolReadTest, InlayHintResolveAnswersWithoutUndeclaredMembers) {
  // The unknown `extra` is dropped on the way back, and data appears as 0 although it was not
  // sent.
  auto hint = RpcContext::Read<P::InlayHint>(R"({"position":{"line":1,"character":2},"label":"x:","kind":1,"paddingLeft":true,"extra":{"a":1}})");
  EXPECT_EQ(RpcContext::Write(hint), R"({"position":{"line":1,"character":2},"label":"x:","kind":1,"paddingLeft":true,"data":0})");
}

TEST(ProtocolReadTest, PrepareRenameResponseNeedsAPlaceholder) {
  auto response = RpcContext::Read<P::PrepareRenameResponse>(R"({"range":{"start":{"line":1,"character":0}},"placeholder":"x"})");
  EXPECT_EQ(response.Placeholder, u"x");
  EXPECT_EQ(response.Range.Start.Line, 1);
  // An absent placeholder raises ArgumentNullException, not the JsonException that a value of the
  // wrong form raises in the tests above.
  EXPECT_THROW(RpcContext::Read<P::PrepareRenameResponse>(R"({"range":{}})"), ::Quillon::Platform::ArgumentNullException);
}

TEST(ProtocolReadTest, ExecuteCommandKeepsTheArgumentsAsSent) {
  // Arguments stay raw JSON because their meaning depends on the command. The null keeps its
  // place, so the string after it is still the third argument.
  auto params = RpcContext::Read<PP::ExecuteCommandParams>(R"({"command":"c","arguments":[{"a":[1,2]},null,"s"]})");
  ASSERT_TRUE(params.arguments);
  ASSERT_EQ(params.arguments->size(), 3u);
  EXPECT_EQ((*params.arguments)[0].RawText(), R"({"a":[1,2]})");
  EXPECT_TRUE((*params.arguments)[1].IsNull());
}

TEST(ProtocolReadTest, ACodeActionHasNoReaderAndAnArtifactNoReaderEither) {
  // Checked at compile time: if one of these stops holding, the test program does not build.
  static_assert(!PP::RpcReadable<P::CodeAction>);
  static_assert(PP::RpcWritable<P::CodeAction>);
  static_assert(PP::RpcReadable<P::CodeActionParams>);
  static_assert(PP::RpcReadable<PP::FoldingRange>);
}

// --- Operations ----------------------------------------------------------------------

P::CodeAction Action(std::u16string title, int32_t sortKey = 0, size_t diagnostics = 0) {
  // The constructor leaves an empty diagnostics list in place, which the loop below needs in order
  // to append. The codes run E0, E1 and so on; being a single digit, they are meaningful for up to
  // ten diagnostics.
  P::CodeAction a(std::move(title), nullptr);
  a.SortKey = sortKey;
  for (size_t i = 0; i < diagnostics; ++i) a.diagnostics->push_back(MakeDiagnostic(u"E" + std::u16string(1, u'0' + char16_t(i))));
  return a;
}

// Writes each action as its title and its number of diagnostics, so that actions with the same
// title can be told apart. std::sort does not keep the order of equal elements, so a list with a
// tie would have no fixed result.
std::vector<std::u16string> SortedTitles(std::vector<P::CodeAction> actions) {
  std::sort(actions.begin(), actions.end(),
            [](const P::CodeAction& x, const P::CodeAction& y) { return P::CodeActionComparer::Default.Compare(&x, &y) < 0; });
  std::vector<std::u16string> titles;
  for (const auto& a : actions) titles.push_back(*a.title + u"/" + std::u16string(1, u'0' + char16_t(a.diagnostics->size())));
  return titles;
}

TEST(CodeActionComparerTest, OrdersBySortKeyBackslashesTitleThenMoreDiagnosticsFirst) {
  // The lowest key comes first: -100, then 0, then 100.
  EXPECT_EQ(SortedTitles({Action(u"a", 100), Action(u"b", 0), Action(u"c", -100)}),
            (std::vector<std::u16string>{u"c/0", u"b/0", u"a/0"}));
  // Fewer backslashes win over the alphabet: Z\Y has one and A\B\C has two, so Z\Y is first.
  EXPECT_EQ(SortedTitles({Action(u"A\\B\\C"), Action(u"Z\\Y")}), (std::vector<std::u16string>{u"Z\\Y/0", u"A\\B\\C/0"}));
  // With equal keys and no backslashes the title decides, so "s" is first. The two "t" actions
  // then differ only in diagnostics, and 3 goes before 1.
  EXPECT_EQ(SortedTitles({Action(u"t", 0, 1), Action(u"t", 0, 3), Action(u"s", 0, 0)}),
            (std::vector<std::u16string>{u"s/0", u"t/3", u"t/1"}));
  P::CodeAction a = Action(u"a");
  // A null action sorts after a real one, from either side.
  EXPECT_EQ(P::CodeActionComparer::Default.Compare(&a, nullptr), -1);
  EXPECT_EQ(P::CodeActionComparer::Default.Compare(nullptr, &a), 1);
}

TEST(CodeActionComparerTest, EqualityTrimsTitlesAndAgreesWithTheHash) {
  const auto& c = P::CodeActionComparer::Default;
  // `a` differs from `b` only by blanks and a tab at the ends, `d` only by the case of its first
  // letter. The first difference does not count, the second does.
  P::CodeAction a = Action(u"  Import class \t"), b = Action(u"Import class"), d = Action(u"import class");
  EXPECT_TRUE(c.Equals(&a, &b));
  // Equal actions must have equal hashes, or a hashed container would keep both.
  EXPECT_EQ(c.GetHashCode(&a), c.GetHashCode(&b));
  EXPECT_FALSE(c.Equals(&a, &d));
  EXPECT_FALSE(c.Equals(&a, nullptr));
  EXPECT_EQ(c.GetHashCode(nullptr), 0);
}

TEST(CodeActionMergeTest, DifferentIdentitiesAreNeverMerged) {
  using ::Quillon::PHP::Refactoring::CodeActions::CodeActionInfo;
  // The titles are equal on purpose, so that the identity in Info alone decides about merging.
  P::CodeAction first = Action(u"x", 0, 1), second = Action(u"x", 0, 2);
  first.Info = CodeActionInfo(u"ImportClass", u"php_import_class", 1);
  second.Info = CodeActionInfo(u"FQN_Class", u"php_fqn_class", 1);
  second.edit = std::make_shared<P::WorkspaceEdit>(u"u", std::vector<P::TextEdit>{Edit(0, u"e")});
  EXPECT_FALSE(P::CodeActionExtensions::TryMerge(&first, &second));
  // A refused merge must leave both actions as they were, so the counts and the edit are checked
  // after the call.
  EXPECT_EQ(first.diagnostics->size(), 1u);
  EXPECT_EQ(first.edit, nullptr);
  EXPECT_EQ(second.diagnostics->size(), 2u);

  // The id now matches, and the different key and number do not prevent the merge. The diagnostics
  // are joined without removing repeats: E0 from the first with E0 and E1 from the second makes 3.
  second.Info = CodeActionInfo(u"ImportClass", u"other key", 2);
  EXPECT_TRUE(P::CodeActionExtensions::TryMerge(&first, &second));
  EXPECT_EQ(first.diagnostics->size(), 3u);
  // Compares pointers: the first action had no edit and now shares the second one's object.
  EXPECT_EQ(first.edit, second.edit);
  EXPECT_EQ(first.command, nullptr);

  P::CodeAction disabled = Action(u"x");
  disabled.disabled = std::make_shared<P::CodeActionDisabled>();
  EXPECT_FALSE(P::CodeActionExtensions::TryMerge(&first, &disabled));
}

TEST(CodeActionMergeTest, KindCodesMapToProtocolKinds) {
  // Code 6 falls back to quickfix just as 0, 1 and 2 do, so the mapping does not follow the order
  // of the numbers.
  for (int code : {0, 1, 2, 6}) EXPECT_EQ(P::CodeActionKind::From(code), u"quickfix") << code;
  EXPECT_EQ(P::CodeActionKind::From(3), u"refactor");
  EXPECT_EQ(P::CodeActionKind::From(4), u"refactor.extract");
  EXPECT_EQ(P::CodeActionKind::From(5), u"refactor.inline");
  EXPECT_EQ(Action(u"Do").ToString(), u"[quickfix] Do");
}

TEST(WorkspaceEditTest, MergeAppendsWhatEditsDoNotHold) {
  P::TextEdit a = Edit(0, u"a"), b = Edit(1, u"b"), c = Edit(2, u"c");
  // The second list is compared with the original first list only. b is already there and is
  // dropped, but both copies of c are added, because the appended c is not compared again.
  EXPECT_EQ(P::WorkspaceEdit::Merge({a, b}, {b, c, c}), (std::vector<P::TextEdit>{a, b, c, c}));
  EXPECT_EQ(P::WorkspaceEdit::Merge({a}, {a}), (std::vector<P::TextEdit>{a}));
  EXPECT_EQ(P::WorkspaceEdit::Merge({}, {b}), (std::vector<P::TextEdit>{b}));
}

TEST(WorkspaceEditTest, AddMergesPerUriKeepsCaseApartAndTheFirstAnnotation) {
  // The two uris differ only by the case of one letter and must remain two entries, as on a file
  // system that tells them apart.
  P::WorkspaceEdit first(u"file:///A.php", {Edit(0, u"1")});
  first.ChangeAnnotations.emplace();
  first.ChangeAnnotations->Set(u"k", P::ChangeAnnotation{u"first", false, std::nullopt});
  P::WorkspaceEdit second(u"file:///A.php", {Edit(1, u"2")});
  second.Add(u"file:///a.php", {Edit(2, u"3")});
  second.ChangeAnnotations.emplace();
  second.ChangeAnnotations->Set(u"k", P::ChangeAnnotation{u"second", true, std::nullopt});
  second.ChangeAnnotations->Set(u"j", P::ChangeAnnotation{u"j", false, std::nullopt});

  // For A.php the new edit goes behind the existing one, and a.php becomes a second entry.
  // Annotation k exists in both and keeps its first label; j is new and is taken over.
  first.Add(&second);
  ASSERT_TRUE(first.Changes);
  ASSERT_EQ(first.Changes->size(), 2u);
  EXPECT_EQ(*first.Changes->Find(u"file:///A.php"), (std::vector<P::TextEdit>{Edit(0, u"1"), Edit(1, u"2")}));
  EXPECT_EQ(*first.Changes->Find(u"file:///a.php"), (std::vector<P::TextEdit>{Edit(2, u"3")}));
  EXPECT_EQ(first.ChangeAnnotations->Find(u"k")->Label, u"first");
  EXPECT_TRUE(first.ChangeAnnotations->Contains(u"j"));

  P::WorkspaceEdit empty;
  // Adding to an edit without changes gives the same changes as the source. Adding null does
  // nothing, and an empty list of edits does not create an entry for its uri.
  empty.Add(&second);
  EXPECT_EQ(empty.Changes, second.Changes);
  empty.Add(nullptr);
  empty.Add(u"x", {});
  EXPECT_FALSE(empty.Changes->Contains(u"x"));
}

TEST(SignatureEqualityTest, MarkupKindOfParameterDocumentationDoesNotCount) {
  auto parameter = [](std::u16string kind, P::OptString text) {
    P::ParameterInformation p;
    p.Label = u"$a";
    p.Documentation = std::make_shared<P::MarkupContent>(std::move(kind), std::move(text));
    return p;
  };
  // s1 and s2 differ in markup kind only, s3 in the text itself. Distinct therefore sees {s1, s3,
  // s2} as two signatures, even though the equal ones are not next to each other.
  P::SignatureInformation s1{u"f($a)", u"doc", std::vector{parameter(u"markdown", u"A")}};
  P::SignatureInformation s2{u"f($a)", u"doc", std::vector{parameter(u"plaintext", u"A")}};
  P::SignatureInformation s3{u"f($a)", u"doc", std::vector{parameter(u"plaintext", u"B")}};
  EXPECT_TRUE(s1.Equals(s2));
  EXPECT_EQ(s1.GetHashCode(), s2.GetHashCode());
  EXPECT_FALSE(s1.Equals(s3));
  EXPECT_EQ(P::SignatureHelp::Distinct({s1, s3, s2}).size(), 2u);

  // No documentation and documentation without text count as the same, since only the text is
  // compared.
  P::ParameterInformation bare;
  bare.Label = u"$a";
  P::ParameterInformation withoutText = parameter(u"markdown", std::nullopt);
  EXPECT_TRUE(bare.Equals(&withoutText));
  EXPECT_FALSE(bare.Equals(nullptr));
}

TEST(CodeActionParamsTest, EqualityComparesRangeDocumentAndContext) {
  auto read = [](const char* text) { return RpcContext::Read<P::CodeActionParams>(text); };
  // Compared with `a`, `b` changes only the trigger kind, which does not count. `c` asks for
  // another kind of action, and `d` has no context at all; both are different.
  auto a = read(R"({"textDocument":{"uri":"u"},"range":{"start":{"line":1,"character":0}},"context":{"only":["quickfix"],"triggerKind":1}})");
  auto b = read(R"({"textDocument":{"uri":"u"},"range":{"start":{"line":1,"character":0}},"context":{"only":["quickfix"],"triggerKind":2}})");
  auto c = read(R"({"textDocument":{"uri":"u"},"range":{"start":{"line":1,"character":0}},"context":{"only":["refactor"]}})");
  auto d = read(R"({"textDocument":{"uri":"u"},"range":{"start":{"line":1,"character":0}}})");
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_FALSE(a.Equals(&c));
  EXPECT_FALSE(a.Equals(&d));
  EXPECT_FALSE(a.Equals(nullptr));
}

TEST(FileEventTest, ConvertsToTheProjectsFolderChange) {
  // `kind` is the project's number for the change: the protocol's 1, 2 and 3 become 0, 1 and 2,
  // and the unknown type 4 becomes -1 instead of failing.
  struct Case {
    const char* json;
    int32_t kind;
  };
  for (const Case& c : {Case{R"({"uri":"file:///tmp/a.php","type":1})", 0}, Case{R"({"uri":"file:///tmp/a.php","type":2})", 1},
                        Case{R"({"uri":"file:///tmp/a.php","type":3})", 2}, Case{R"({"uri":"file:///tmp/a.php","type":4})", -1}}) {
    auto args = RpcContext::Read<P::FileEvent>(c.json).ToFolderContentChangedEventArgs();
    EXPECT_EQ(args.Kind(), c.kind) << c.json;
    EXPECT_EQ(args.FullPath(), u"/tmp/a.php");
  }
  // A uri that is not a file has no path to convert to, so it is kept whole.
  auto untitled = RpcContext::Read<P::FileEvent>(R"({"uri":"untitled:Untitled-1","type":1})").ToFolderContentChangedEventArgs();
  EXPECT_EQ(untitled.FullPath(), u"untitled:Untitled-1");
  EXPECT_THROW(RpcContext::Read<P::FileEvent>(R"({"type":1})").ToFolderContentChangedEventArgs(), ::Quillon::Platform::ArgumentNullException);
}

TEST(PhpArtifactTest, OuterSpanAlwaysHoldsTheInnerContent) {
  // One line of 40 characters is long enough for all spans below, the furthest of which ends at
  // 13.
  auto lines = ::Quillon::PHP::Text::LineBreaks::Create(std::u16string(40, u'x'));
  struct Case {
    int outerStart, outerLength, innerStart, innerLength;
  };
  // In the first case 2..12 holds 4..7, leaving 2 and 5, and 2 + 5 + 3 = 10. In the second the
  // inner span 3..13 sticks out of 5..7 on both sides, so the outer span has to grow for the sums
  // to hold. The third turns its negative length into 0 before the Span is made.
  for (const Case& c : {Case{2, 10, 4, 3}, Case{5, 2, 3, 10}, Case{5, 5, 8, -3}, Case{0, 0, 0, 0}}) {
    LQ::PhpArtifact a(LQ::PhpArtifactLanguage::Blade, ::Quillon::PHP::Text::Span(c.outerStart, c.outerLength),
                      ::Quillon::PHP::Text::Span(c.innerStart, c.innerLength < 0 ? 0 : c.innerLength), *lines,
                      LQ::PhpArtifactLocationKind::Script);
    int inner = c.innerLength < 0 ? 0 : c.innerLength;
    EXPECT_GE(a.leftSeparatorLength(), 0);
    EXPECT_GE(a.rightSeparatorLength(), 0);
    EXPECT_EQ(a.leftSeparatorLength() + a.rightSeparatorLength() + inner, a.outerSpan().Length);
  }
}

TEST(FolderContentChangedEventArgsTest, RefusesAMissingPath) {
  using ::Quillon::PHP::Nodes::Project::FolderContentChangedEventArgs;
  // Written out instead of using EXPECT_THROW, because the name of the refused parameter is
  // checked as well. FAIL ends the test if nothing is thrown.
  try {
    FolderContentChangedEventArgs(0, std::nullopt);
    FAIL();
  } catch (const ::Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "fullpath");
  }
  // -1 is accepted as a kind; it is what FileEvent gives for an unknown type.
  EXPECT_EQ(FolderContentChangedEventArgs(-1, u"/p").Kind(), -1);
}

TEST(CodeActionInfoTest, InfosAreTheSameActionWhenTheirIdsAre) {
  using ::Quillon::PHP::Refactoring::CodeActions::CodeActionInfo;
  // Only the id counts: the key and the number differ here and the infos are still equal, with
  // equal hashes. The id itself is compared with case.
  EXPECT_EQ(CodeActionInfo(u"SortUses", u"php_sort_uses", 1), CodeActionInfo(u"SortUses", u"x", 5));
  EXPECT_EQ(CodeActionInfo(u"SortUses", u"a", 1).GetHashCode(), CodeActionInfo(u"SortUses", u"b", 2).GetHashCode());
  EXPECT_FALSE(CodeActionInfo(u"SortUses", u"a", 1) == CodeActionInfo(u"sortuses", u"a", 1));
  EXPECT_EQ(CodeActionInfo().GetHashCode(), 0u);
}

}  // namespace

// --- Dispatch ------------------------------------------------------------------------

#include "frame/FrameTestServer.h"
#include "frame/MethodDescriptor.h"

namespace {

// Runs the same two inputs as the reading test, one typed character and two, through the whole
// path from request to answer.
TEST(ProtocolDispatchTest, UnreadableParametersNeverReachTheHandler) {
  QuillonTest::FrameTestServer server;
  int calls = 0;
  // The handler puts the position and the character it received into its edit, so the first answer
  // also proves that the parameters arrived as sent.
  auto method = ::Quillon::LanguageServer::MethodDescriptor::CreateRequestHandler<P::DocumentOnTypeFormattingParams, std::vector<P::TextEdit>>(
      server, "textDocument/onTypeFormatting", [&](const P::DocumentOnTypeFormattingParams& params, ::Quillon::Platform::CancellationToken) {
        ++calls;
        return std::vector<P::TextEdit>{P::TextEdit(P::Range(params.position, params.position), std::u16string(1, params.ch))};
      });
  // Hands the request straight to the method's handler, without a transport, and gives each call
  // its own cancellation source.
  auto run = [&](const char* text) {
    method.Handler(::Quillon::LanguageServer::JsonRpc::RpcRequest::FromJson(::Quillon::Platform::JsonValue::Parse(text)),
                   std::make_shared<::Quillon::Platform::CancellationTokenSource>());
  };
  run(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/onTypeFormatting","params":{"position":{"line":1,"character":2},"ch":"}"}})");
  // "}}" is two characters, so reading the parameters fails before the handler is called and
  // `calls` stays at 1.
  run(R"({"jsonrpc":"2.0","id":2,"method":"textDocument/onTypeFormatting","params":{"ch":"}}"}})");
  EXPECT_EQ(calls, 1);
  auto sent = server.WaitForSent(3);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].ToJsonString(),
            R"({"jsonrpc":"2.0","id":1,"result":[{"range":{"start":{"line":1,"character":2},"end":{"line":1,"character":2}},"newText":"}"}]})");
  const auto& last = sent.back();
  // The failed request is still answered under its own id, with an error and without a result;
  // otherwise the client would wait for id 2 in vain.
  EXPECT_EQ(last.Find("id").TryGetInt64(), 2);
  EXPECT_TRUE(last.Find("error").IsObject());
  EXPECT_TRUE(last.Find("result").IsUndefined());
}

}  // namespace
