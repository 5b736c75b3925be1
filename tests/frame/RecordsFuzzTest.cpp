// Record readers against hostile parameters: objects whose members carry the
// protocol's own names with values of any shape. Each reader either reads a
// record or fails with a JSON error (or the span constructor's range error),
// never anything else.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "frame/CompletionRecords.h"
#include "frame/DocumentRecords.h"
#include "frame/InitializeRecords.h"
#include "frame/MessageRecords.h"
#include "platform/Exceptions.h"
#include "platform/Json.h"

using namespace Quillon::LanguageServer::Protocol;
using ::Quillon::LanguageServer::JsonRpc::ReadJson;
using ::Quillon::Platform::JsonException;
using ::Quillon::Platform::JsonValue;

namespace {

// Random member names come from this pool, so generated objects often hit members the readers look
// for and get past the "member is missing" stage into the value conversions.
const char* const kNames[] = {
    "line", "character", "start", "end", "length", "uri", "range", "newText", "annotationId", "version", "textDocument",
    "contentChanges", "text", "languageId", "rangeLength", "position", "severity", "code", "source", "message", "tags",
    "diagnostics", "title", "command", "arguments", "tooltip", "id", "type", "items", "section", "scopeUri", "settings",
    "data", "label", "labelDetails", "kind", "documentation", "textEdit", "value", "processId", "rootUri", "capabilities",
    "workspaceFolders", "workspace", "window", "triggerCharacters", "completionItem", "registrations", "registerOptions",
    "isIncomplete", "itemDefaults", "editRange", "contents", "location", "name", "selfProfiler", "legend", "event"};

// Writes random JSON text by mutual recursion of Value and Object. The output is always
// well-formed JSON, so a failure comes from reading a record and not from parsing.
class Shapes {
 public:
  explicit Shapes(uint32_t seed) : rng_(seed) {}
  // The distribution includes both ends, hence bound - 1. The bound must be at least 1, since 0
  // would wrap round to the largest uint32_t.
  uint32_t Next(uint32_t bound) { return std::uniform_int_distribution<uint32_t>(0, bound - 1)(rng_); }

  void Value(std::string& out, int depth) {
    // The scalars sit on edges of the conversions: fractions, exponents, one above the int32
    // maximum, digits in a string, an escaped URI and a lone surrogate. The draw below uses the
    // literal 16, which must match the number of entries.
    static const char* kScalars[] = {"null", "true", "false", "0", "-1", "7", "2.7", "1e12", "-1e12", "7e0",
                                     "2147483648", "\"\"", "\"5\"", "\"abc\"", "\"file:///a%20b.php\"", "\"\\ud800\""};
    // Past depth 4 only scalars are written, which ends the recursion. Above that, kinds 0 and 1
    // make half of the values scalars, a quarter arrays and a quarter objects.
    uint32_t kind = depth > 4 ? 0 : Next(4);
    if (kind == 0 || kind == 1) {
      out += kScalars[Next(16)];
    } else if (kind == 2) {
      out += '[';
      for (uint32_t n = Next(4), i = 0; i < n; ++i) {
        if (i) out += ',';
        Value(out, depth + 1);
      }
      out += ']';
    } else {
      Object(out, depth + 1);
    }
  }

  void Object(std::string& out, int depth) {
    out += '{';
    // Between 0 and 5 members; names are drawn independently, so an object can hold the same name
    // twice.
    for (uint32_t n = Next(6), i = 0; i < n; ++i) {
      if (i) out += ',';
      out += '"';
      out += kNames[Next(sizeof kNames / sizeof kNames[0])];
      out += "\":";
      Value(out, depth);
    }
    out += '}';
  }

 private:
  std::mt19937 rng_;
};

// Swallows just the two permitted exception types. Anything else leaves the function and makes the
// test fail.
template <class T>
void TryRead(const JsonValue& json) {
  try {
    T value = ReadJson<T>(json);
    (void)value;
  } catch (const JsonException&) {
  } catch (const ::Quillon::Platform::ArgumentOutOfRangeException&) {
  }
}

TEST(RecordsFuzz, ReadersFailOnlyWithJsonErrors) {
  const std::function<void(const JsonValue&)> readers[] = {
      TryRead<Position>, TryRead<Range>, TryRead<RangeSpan>, TryRead<Location>, TryRead<TextEdit>, TryRead<AnnotatedTextEdit>,
      TryRead<OptionalVersionedTextDocumentIdentifier>, TryRead<TextDocumentPositionParams>, TryRead<DidOpenTextDocumentParams>,
      TryRead<DidChangeTextDocumentParams>, TryRead<DidCloseTextDocumentParams>, TryRead<Diagnostic>,
      TryRead<PublishDiagnosticsParams>, TryRead<Command>, TryRead<CancelParams>, TryRead<LogMessageParams>,
      TryRead<ConfigurationParams>, TryRead<DidChangeConfigurationParams>, TryRead<ResponseError>,
      TryRead<RegistrationParams<JsonValue>>, TryRead<CompletionItem>, TryRead<CompletionList>, TryRead<Hover>,
      TryRead<SymbolInformation>, TryRead<InitializeParams>, TryRead<ServerCapabilities>, TryRead<InitializeResult>,
      TryRead<::Quillon::PHP::Text::Span>, TryRead<std::shared_ptr<MarkupContent>>,
  };
  // The fixed seed makes a run repeatable with the same standard library, so a failing document
  // turns up again.
  Shapes shapes(99);
  for (int i = 0; i < 3000; ++i) {
    std::string doc;
    shapes.Object(doc, 0);
    SCOPED_TRACE(doc);
    JsonValue json = JsonValue::Parse(doc);
    for (const auto& read : readers) read(json);
    // Non-objects where records are expected.
    JsonValue scalar = json.Count() ? json.Members().begin().operator*().Value() : json;
    // The value used here is the first member's, which may also be an array or another object; an
    // empty document is simply read a second time.
    for (const auto& read : readers) read(scalar);
  }
}

}  // namespace
