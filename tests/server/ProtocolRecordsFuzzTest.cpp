// Every parameter record of the PHP server, given broken input: cut short,
// members of the wrong kind, huge values and deep nesting. Each read either
// gives a record or fails with a JsonException; nothing else escapes, and
// nothing takes long.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "server/protocol/CodeActionRecords.h"
#include "server/protocol/EditorExtensionRecords.h"
#include "server/protocol/LanguageFeatureRecords.h"
#include "server/protocol/QuillonRecords.h"
#include "server/protocol/RpcContext.h"
#include "server/protocol/WorkspaceRecords.h"

namespace {

namespace P = ::Quillon::LanguageServer::Protocol;
namespace PP = ::Quillon::PHP::LanguageServer::Protocol;
namespace Q = ::Quillon::LanguageServer::Protocol::Quillon;
namespace PQ = ::Quillon::PHP::LanguageServer::Protocol::Quillon;
namespace LQ = ::Quillon::PHP::LSP::Protocol::Quillon;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

using Path = std::vector<size_t>;

// Lists the path of each value in preorder, a path being the child indexes from the root, with
// object members and array elements counted alike. {"a":1,"b":[2,3]} gives {}, {0}, {1}, {1,0} and
// {1,1}. `at` is pushed and popped around each recursion, so the caller gets it back unchanged.
void CollectPaths(const JsonValue& v, Path& at, std::vector<Path>& out) {
  out.push_back(at);
  size_t i = 0;
  if (v.IsObject()) {
    for (const auto& m : v.Members()) {
      at.push_back(i++);
      CollectPaths(m.Value(), at, out);
      at.pop_back();
    }
  } else if (v.IsArray()) {
    for (const JsonValue& e : v.Elements()) {
      at.push_back(i++);
      CollectPaths(e, at, out);
      at.pop_back();
    }
  }
}

// The value re-written with the value at `path` replaced by raw JSON text.
void WriteReplaced(std::string& out, const JsonValue& v, const Path& path, size_t depth, const std::string& replacement) {
  // The end of the path is reached, so the raw text takes the place of the whole value. It is not
  // parsed or checked here, which lets numbers such as 1e400 through as written. An empty path
  // replaces the root at once.
  if (depth == path.size()) {
    out += replacement;
    return;
  }
  // Children are counted in the same order as in CollectPaths, which is what makes path[depth]
  // mean the same child. Only that child is recursed into; its siblings are copied as their own
  // JSON. Replacing path {1,0} of {"a":1,"b":[2,3]} with null gives {"a":1,"b":[null,3]}.
  size_t i = 0;
  if (v.IsObject()) {
    out += '{';
    for (const auto& m : v.Members()) {
      if (i) out += ',';
      ::Quillon::Platform::AppendJsonString(out, m.Name());
      out += ':';
      if (i == path[depth]) WriteReplaced(out, m.Value(), path, depth + 1, replacement);
      else out += m.Value().ToJsonString();
      ++i;
    }
    out += '}';
  } else {
    // Paths collected from the same value do not lead below a scalar, so a value that is not an
    // object at this point is an array.
    out += '[';
    for (const JsonValue& e : v.Elements()) {
      if (i) out += ',';
      if (i == path[depth]) WriteReplaced(out, e, path, depth + 1, replacement);
      else out += e.ToJsonString();
      ++i;
    }
    out += ']';
  }
}

// Raw JSON texts that are put in place of a value. They are all well formed, so a failure after
// the replacement comes from the kind, size or depth of the value and not from broken syntax
// around it.
std::vector<std::string> Replacements() {
  std::string deepArray = std::string(200, '[') + std::string(200, ']');
  std::string deepObject;
  // Two hundred opening levels are closed by two hundred braces around the 1. The member name is
  // one the positions in the samples use, so the nesting can also be met under a name that a
  // record knows.
  for (int i = 0; i < 200; ++i) deepObject += "{\"line\":";
  deepObject += "1" + std::string(200, '}');
  std::string hugeArray = "[";
  // The first element is 0 and has no comma; the other 99,999 are 4294967296, which is 2^32 and so
  // one more than an unsigned 32-bit integer holds.
  for (int i = 0; i < 100000; ++i) hugeArray += i ? ",4294967296" : "0";
  hugeArray += "]";
  // 1e400 is beyond the range of a double (about 1.8e308), and the long negative number is below
  // the smallest 64-bit integer. The string of 1 << 18 is 262,144 characters, and "7" is a string
  // that looks like a number.
  return {"null", "true", "false", "0", "-1", "2.5", "1e400", "-99999999999999999999", "\"\"", "\"x\"", "\"7\"",
          "\"" + std::string(1 << 18, 'a') + "\"", "[]", "[null]", "[1,\"a\",{}]", "{}", R"({"uri":5})", deepArray,
          deepObject, hugeArray};
}

// One record type under test. `valid` has to be a text that `read` accepts, since the broken
// inputs are derived from it.
struct Sample {
  // Becomes the test's name suffix, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  std::function<void(const JsonValue&)> read;
  std::string valid;
};

// Hides the record type behind one signature so that different records fit in one list. The record
// itself is dropped: what counts is whether the read returns or throws.
template <class T>
std::function<void(const JsonValue&)> Reader() {
  return [](const JsonValue& json) { (void)PP::RpcContext::Read<T>(json); };
}

// These three are bare members without surrounding braces, to be joined by Obj.
constexpr const char* kDoc = R"("textDocument":{"uri":"file:///a.php","version":2})";
constexpr const char* kPos = R"("position":{"line":1,"character":2})";
constexpr const char* kRange = R"("range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}})";

// Joins members as given, without escaping or checking them. The string starts as "{", so a size
// above 1 means a member is already there and a comma is due; an empty list gives "{}".
std::string Obj(std::initializer_list<std::string> members) {
  std::string s = "{";
  for (const std::string& m : members) s += (s.size() > 1 ? "," : "") + m;
  return s + "}";
}

std::vector<Sample> Samples() {
  static const std::string position = Obj({kDoc, kPos});
  static const std::string codeAction = Obj(
      {kDoc, kRange, R"("context":{"diagnostics":[{"range":{"start":{"line":0,"character":0}},"code":"E1","severity":1,"tags":[1]}],"only":["quickfix"],"triggerKind":1})"});
  static const std::string codeLens = Obj({kRange, R"("command":{"title":"t","command":"c","arguments":[1,{"a":2}]})",
                                           R"("data":{"uri":"u","codeLensCmd":1,"nodeKind":520,"elementName":"e","containingType":"T"})"});
  static const std::string formatting = Obj({kDoc, kRange, R"("options":{"tabSize":4,"insertSpaces":true,"trimTrailingWhitespace":false})"});
  static const std::string onType = Obj({kDoc, kPos, R"("ch":";")", R"("options":{"tabSize":4,"insertSpaces":true})"});
  static const std::string hint = Obj({kPos, R"("label":"l","kind":1,"textEdits":[{"range":{"start":{"line":0,"character":0}},"newText":"x"}],"tooltip":"t","paddingLeft":true,"data":3)"});
  static const std::string hierarchy = R"({"item":{"name":"A","kind":5,"tags":[1],"detail":"d","uri":"u","range":{"start":{"line":0,"character":0}},"selectionRange":{},"data":"A"}})";
  static const std::string folders = R"({"event":{"added":[{"uri":"file:///a","name":"a"}],"removed":[{"uri":"file:///b","name":"b"}]}})";
  // documentChanges holds both shapes, a rename with a kind and a text edit without one, so
  // replacements reach into both alternatives.
  static const std::string edit = R"({"changes":{"u":[{"range":{"start":{"line":0,"character":0}},"newText":"x"}]},"documentChanges":[{"kind":"rename","oldUri":"a","newUri":"b","options":{"overwrite":true}},{"textDocument":{"uri":"c","version":1},"edits":[{"annotationId":"k","range":{},"newText":"y"}]}],"changeAnnotations":{"k":{"label":"l","needsConfirmation":true}}})";
  static const std::string selection = Obj({kDoc, R"("positions":[{"line":1,"character":2},{"line":3}])"});
  static const std::string phpFormatting = Obj({R"("htmlEdits":[{"range":{},"newText":"x"}])", kDoc, kRange, R"("options":{"tabSize":2,"insertSpaces":false})"});
  return {
      {"CodeActionParams", Reader<P::CodeActionParams>(), codeAction},
      {"CodeLensParams", Reader<P::CodeLensParams>(), R"({"textDocument":{"uri":"u"}})"},
      {"CodeLens", Reader<P::CodeLens>(), codeLens},
      {"ExecuteCommandParams", Reader<PP::ExecuteCommandParams>(), R"({"command":"c","arguments":["a",1,{"b":[2]}]})"},
      {"CompletionParams", Reader<P::CompletionParams>(), Obj({R"("context":{"triggerKind":2,"triggerCharacter":">"})", kDoc, kPos})},
      {"TextDocumentPositionParams", Reader<P::TextDocumentPositionParams>(), position},
      {"TypeDefinitionParams", Reader<P::TypeDefinitionParams>(), position},
      {"ImplementationParams", Reader<P::ImplementationParams>(), position},
      {"PrepareRenameParams", Reader<P::PrepareRenameParams>(), position},
      {"LinkedEditingRangeParams", Reader<P::LinkedEditingRangeParams>(), position},
      {"TypeHierarchyPrepareParams", Reader<PP::TypeHierarchyPrepareParams>(), position},
      {"ReferenceParams", Reader<P::ReferenceParams>(), Obj({R"("includeDeclaration":true)", kDoc, kPos, R"("context":{"includeDeclaration":true})"})},
      {"RenameParams", Reader<P::RenameParams>(), Obj({R"("newName":"n")", kDoc, kPos})},
      {"DocumentSymbolParams", Reader<P::DocumentSymbolParams>(), Obj({kDoc})},
      {"DocumentRangeFormattingParams", Reader<P::DocumentRangeFormattingParams>(), formatting},
      {"DocumentOnTypeFormattingParams", Reader<P::DocumentOnTypeFormattingParams>(), onType},
      {"InlayHintParams", Reader<P::InlayHintParams>(), Obj({kDoc, kRange})},
      {"InlayHint", Reader<P::InlayHint>(), hint},
      {"FoldingRangeParams", Reader<PP::FoldingRangeParams>(), Obj({kDoc})},
      {"SelectionRangeParams", Reader<PP::SelectionRangeParams>(), selection},
      {"SemanticTokensParams", Reader<PP::SemanticTokensParams>(), Obj({kDoc})},
      {"SemanticTokensRangeParams", Reader<PP::SemanticTokensRangeParams>(), Obj({kDoc, kRange})},
      {"TypeHierarchyParams", Reader<PP::TypeHierarchyParams>(), hierarchy},
      {"DidChangeWatchedFilesParams", Reader<P::DidChangeWatchedFilesParams>(), R"({"changes":[{"uri":"file:///a","type":1},{"uri":"u","type":3}]})"},
      {"WorkspaceFoldersChangeEvent", Reader<P::WorkspaceFoldersChangeEvent>(), folders},
      {"WorkspaceSymbolParams", Reader<P::WorkspaceSymbolParams>(), R"({"query":"Foo"})"},
      {"WorkspaceEdit", Reader<P::WorkspaceEdit>(), edit},
      {"DidReadFileParams", Reader<Q::DidReadFileParams>(), R"({"files":[{"uri":"u","content":"<?php"}]})"},
      {"DiscoverTestsParams", Reader<Q::DiscoverTestsParams>(), R"({"phpunitxml":"/p/phpunit.xml"})"},
      {"DiscoverTodosParams", Reader<Q::DiscoverTodosParams>(), Obj({kDoc})},
      {"ResolveTokenParams", Reader<Q::ResolveTokenParams>(), Obj({kDoc, R"("source":"<?php 1;","source_is_eval":false)", kPos})},
      {"ValidateExpressionParams", Reader<Q::ValidateExpressionParams>(), R"({"expression":"$a + 1"})"},
      {"ComposeInlineCompletionParams", Reader<PQ::ComposeInlineCompletionParams>(), position},
      {"ImportClassParams", Reader<PQ::ImportClassParams>(), Obj({R"("document":{"uri":"u"})", kRange})},
      {"ImplementOverridesParams", Reader<PQ::ImplementOverridesParams>(), Obj({R"("document":{"uri":"u"})", kRange, R"("FQN":"\\A\\B")"})},
      {"ResolveInlineValuesParams", Reader<PQ::ResolveInlineValuesParams>(), Obj({R"("uri":"u")", kPos})},
      {"EditorOptions", Reader<LQ::EditorOptions>(), R"({"insertSpaces":true,"tabSize":4})"},
      {"GetPhpArtifactsParams", Reader<LQ::GetPhpArtifactsParams>(), Obj({kDoc})},
      {"PhpDocumentRangeFormattingParams", Reader<LQ::PhpDocumentRangeFormattingParams>(), phpFormatting},
  };
}

// Runs one read; anything but a record or a JsonException fails the test.
void ReadOnce(const Sample& sample, const std::string& text) {
  // Parsing and reading have separate try blocks because a parse error ends the run quietly, while
  // an exception from the record reader is examined.
  JsonValue json;
  try {
    json = JsonValue::Parse(text);
  } catch (const JsonException&) {
    return;  // not JSON at all: the frame answers before any record is read
  }
  try {
    sample.read(json);
  } catch (const JsonException& e) {
    // A refusal must carry a message; an empty one fails the test.
    EXPECT_NE(std::string(e.what()), "") << sample.name;
  } catch (const std::exception& e) {
    // The input is cut to 200 characters, since the largest replacement alone is over a million
    // characters long.
    ADD_FAILURE() << sample.name << " threw " << typeid(e).name() << " (" << e.what() << ") for " << text.substr(0, 200);
  }
}

class ProtocolRecordsFuzzTest : public testing::TestWithParam<Sample> {};

TEST_P(ProtocolRecordsFuzzTest, BrokenInputGivesARecordOrAClearError) {
  const Sample& sample = GetParam();
  const std::string valid = sample.valid;
  // If the untouched sample did not read, the broken variants would prove nothing about the
  // record, so the test stops here.
  ASSERT_NO_THROW(sample.read(JsonValue::Parse(valid))) << valid;
  auto started = std::chrono::steady_clock::now();

  // The full text is left out of the range. Each sample is one JSON object, so a shorter prefix
  // lacks at least the closing brace; cut 0 is the empty text.
  for (size_t cut = 0; cut < valid.size(); ++cut) ReadOnce(sample, valid.substr(0, cut));

  JsonValue parsed = JsonValue::Parse(valid);
  std::vector<Path> paths;
  Path at;
  CollectPaths(parsed, at, paths);
  // Static, so the large texts are built once and shared by the tests of all samples.
  static const std::vector<std::string> replacements = Replacements();
  // Tries each replacement at each position. A sample with one textDocument of uri and version has
  // four paths (root, textDocument, uri, version), and with 20 replacements that makes 80 texts.
  // `parsed` is left unchanged, so the paths stay valid throughout.
  for (const Path& path : paths) {
    for (const std::string& replacement : replacements) {
      std::string text;
      WriteReplaced(text, parsed, path, 0, replacement);
      ReadOnce(sample, text);
    }
  }

  // Nested deeper than the reader takes, and far deeper.
  for (size_t depth : {300u, 100000u}) ReadOnce(sample, std::string(depth, '[') + std::string(depth, ']'));

  // The limit covers all reads of one sample together, not a single read, so adding replacements
  // or larger samples uses up the same 20 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << sample.name;
}

INSTANTIATE_TEST_SUITE_P(ParameterRecords, ProtocolRecordsFuzzTest, testing::ValuesIn(Samples()),
                         [](const testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

}  // namespace
