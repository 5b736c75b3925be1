// Throughput of the JSON layer on the two heaviest messages: a 1 MB
// "textDocument/didChange" read into its record, and a 10,000-item completion
// list written as a response.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frame/CompletionRecords.h"
#include "frame/DocumentRecords.h"
#include "platform/Json.h"
#include "platform/Utf.h"

using namespace Quillon::LanguageServer::Protocol;
using ::Quillon::Platform::JsonValue;
using ::Quillon::Platform::JsonWriter;

namespace {

// PHP text with escapes a real editor sends: quotes, backslashes, tabs,
// newlines and some non-ASCII, about one megabyte once escaped.
std::string DidChangeMessage() {
  std::u16string text;
  // One line is 55 UTF-16 units, so the loop stops after 16,364 lines, at 900,020 units. Escaping
  // the quotes, backslashes, tabs and newlines then adds to that.
  const std::u16string line = u"\t$name = \"caf\u00e9 \\\\ \" . strlen($value) . '\u4e2d'; // comment\n";
  while (text.size() < 900000) text += line;
  // The literal stops right after the colon of the text property, so the escaped string must be
  // appended next, as that property's value.
  std::string body = R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///home/u/project/src/Big.php","version":12},"contentChanges":[{"text":)";
  ::Quillon::Platform::AppendJsonString(body, text);
  // Closes, in order, the change object, the contentChanges array, the params object and the
  // message itself.
  body += "}]}}";
  return body;
}

// Both steps are timed together: parsing the text into a JsonValue tree and reading the params
// record out of it. The message is built beforehand.
void BM_ReadDidChange1MB(benchmark::State& state) {
  const std::string message = DidChangeMessage();
  size_t chars = 0;
  for (auto _ : state) {
    JsonValue root = JsonValue::Parse(message);
    auto params = ::Quillon::LanguageServer::JsonRpc::ReadJson<DidChangeTextDocumentParams>(root.Find("params"));
    // Reads the first change without a test, which holds because DidChangeMessage always writes
    // exactly one change with a text.
    chars += (*params.ContentChanges)[0].Text->size();
    benchmark::DoNotOptimize(params);
  }
  benchmark::DoNotOptimize(chars);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
  state.counters["message_bytes"] = static_cast<double>(message.size());
}
BENCHMARK(BM_ReadDidChange1MB)->Unit(benchmark::kMillisecond);

std::vector<CompletionItem> CompletionItems() {
  std::vector<CompletionItem> items;
  items.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    CompletionItem item;
    item.Label = u"getAttributeValue" + ::Quillon::Platform::Ascii(std::to_string(i));
    // Every third item, starting with 0, is a property: 3,334 properties and 6,666 methods.
    item.Kind = i % 3 ? CompletionItemKind::Method : CompletionItemKind::Property;
    // Assigns the details as a whole, so the description has to be set after this line or it would
    // be overwritten.
    item.LabelDetails = CompletionItemLabelDetails(u"(string $key, mixed $default = null)");
    item.LabelDetails.Description = u"App\\Models\\User";
    item._sortTextPrefix = u"1";
    item._TextEditSuffix = u"($0)";
    item.InsertTextFormat = InsertTextFormat::Snippet;
    // The edit's text is taken from the label, which must therefore be set first.
    item.TextEdit = std::make_shared<TextEdit>(Range(Position(120, 8), Position(120, 11)), *item.Label);
    item.data = i;
    items.push_back(std::move(item));
  }
  return items;
}

// The list is built once, outside the timing, so only the writing is measured.
void BM_WriteCompletionList10k(benchmark::State& state) {
  CompletionList list;
  list.IsIncomplete = true;
  list.Items = CompletionItems();
  std::string buffer;  // reused between messages, as the message writer does
  size_t bytes = 0;
  for (auto _ : state) {
    // Empties the text of the previous round, so that the buffer's size afterwards is that of one
    // message.
    buffer.clear();
    JsonWriter w(buffer);
    ToJson(w, list);
    bytes += buffer.size();
    benchmark::DoNotOptimize(buffer.data());
  }
  // This is the sum over all iterations already, so it is not multiplied by their number;
  // output_bytes below is the size of the last message alone.
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["output_bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_WriteCompletionList10k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
