// An open document's costs beside their bare counterparts, on one large
// WordPress file: a one-character edit (classification on top of the frame's
// document), the parse after it (the document's parse on top of the bare
// parser), and the bytes a released unit keeps per source byte beside the
// bare parser's tree.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/TextDocument.h"
#include "model/ast/AstHelpers.h"
#include "parser/CodeSourceUnit.h"
#include "platform/Utf.h"
#include "server/PhpSourceUnit.h"
#include "server/PhpTextDocument.h"
#include "server/VersionStamp.h"

using namespace Quillon::PHP::LanguageServer;
using Quillon::LanguageServer::Protocol::Position;
using Quillon::LanguageServer::Protocol::Range;
using Quillon::LanguageServer::Protocol::TextDocumentContentChangeEvent;
using Quillon::LanguageServer::Protocol::TextDocumentItem;

namespace {

// Read and converted once. If the file cannot be opened the stream yields nothing and the text is
// empty, which is what Skip tests.
const std::u16string& Formatting() {
  static const std::u16string text = [] {
    std::ifstream in("/usr/share/wordpress/wp-includes/formatting.php", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return Quillon::Platform::Utf8ToUtf16(ss.str());
  }();
  return text;
}

TextDocumentItem Item() {
  TextDocumentItem item;
  item.Uri = u"file:///w/formatting.php";
  item.LanguageId = u"php";
  // The edit loops number their changes from 2 upwards, following this version.
  item.Version = 1;
  item.Text = Formatting();
  return item;
}

// Typing one letter into the middle of the file and taking it back, in turns.
std::vector<TextDocumentContentChangeEvent> Edit(int32_t round) {
  TextDocumentContentChangeEvent change;
  Position at{2000, 4};
  // An odd round deletes the character between columns 4 and 5, and an even round inserts an x at
  // column 4. The text therefore stays within one character of its first size however many
  // iterations the library chooses.
  change.range = round % 2 ? Range{at, Position{2000, 5}} : Range{at, at};
  change.Text = round % 2 ? u"" : u"x";
  return {change};
}

// Returns true when the caller must return at once: SkipWithError only marks the run and does not
// leave the function.
bool Skip(benchmark::State& state) {
  if (!Formatting().empty()) return false;
  state.SkipWithError("wp-includes/formatting.php is not installed");
  return true;
}

void BM_Edit_FrameDocument(benchmark::State& state) {
  if (Skip(state)) return;
  // The baseline for BM_Edit_PhpDocument: same text, same edits, without the PHP layer. Building
  // the document is outside the loop.
  Quillon::LanguageServer::TextDocument::TextDocument document(Item());
  int32_t round = 0;
  for (auto _ : state) {
    ++round;
    // Round 1 sends version 2, so versions rise by one with each change. Building the change is
    // timed here and in the PHP benchmark alike, so it cancels out when the two are compared.
    document.ApplyChanges(round + 1, Edit(round));
  }
}
BENCHMARK(BM_Edit_FrameDocument);

void BM_Edit_PhpDocument(benchmark::State& state) {
  if (Skip(state)) return;
  // Made once, so every edit falls on the same live document. No parse is requested in this loop;
  // BM_ParseDirty_AfterEdit measures that.
  auto document = std::make_shared<PhpTextDocument>(nullptr, Item(), PhpTextDocument::InitialFeatures,
                                                    VersionStamp::NowTicks());
  int32_t round = 0;
  for (auto _ : state) {
    ++round;
    document->ApplyChanges(round + 1, Edit(round));
  }
}
BENCHMARK(BM_Edit_PhpDocument);

void BM_Parse_Bare(benchmark::State& state) {
  if (Skip(state)) return;
  // Formatting() returns text already in memory, so reading and converting the file are not timed.
  for (auto _ : state) benchmark::DoNotOptimize(Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(Formatting(), u"f.php"));
}
BENCHMARK(BM_Parse_Bare)->Unit(benchmark::kMillisecond);

// The model's parse of a file read from disk: the checking factory with its
// doc blocks, the same work a document's parse does.
void BM_Parse_ModelUnit(benchmark::State& state) {
  if (Skip(state)) return;
  for (auto _ : state) {
    std::shared_ptr<Quillon::PHP::Syntax::SourceUnit> unit;
    std::unique_ptr<Quillon::PHP::Syntax::Ast::PhpNodesFactory> factory;
    // Fills both unit and factory. The factory is then handed to Parse as a plain pointer, so it
    // must stay alive until the parse is over.
    Quillon::PHP::Nodes::Ast::AstHelpers::CreateUnit(nullptr, Formatting(), u"f.php", nullptr,
                                                    Quillon::PHP::Syntax::LexicalStates::INITIAL, unit, factory);
    int32_t recovery = 0;
    // The cast is unchecked and relies on CreateUnit having made an AstSourceUnit.
    static_cast<Quillon::PHP::Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
    benchmark::DoNotOptimize(unit->Ast());
  }
}
BENCHMARK(BM_Parse_ModelUnit)->Unit(benchmark::kMillisecond);

void BM_ParseDirty_AfterEdit(benchmark::State& state) {
  if (Skip(state)) return;
  auto document = std::make_shared<PhpTextDocument>(nullptr, Item(), PhpTextDocument::InitialFeatures,
                                                    VersionStamp::NowTicks());
  // The first parse of the new document is done here, untimed, so each timed one follows a
  // one-character edit.
  document->ParseDirty(u"bench");
  int32_t round = 0;
  for (auto _ : state) {
    // Keeps the cost of the edit out of the figure; only the ParseDirty after ResumeTiming is
    // measured.
    state.PauseTiming();
    ++round;
    document->ApplyChanges(round + 1, Edit(round));
    state.ResumeTiming();
    document->ParseDirty(u"bench");
  }
}
BENCHMARK(BM_ParseDirty_AfterEdit)->Unit(benchmark::kMillisecond);

void BM_BytesPerSourceByte(benchmark::State& state) {
  if (Skip(state)) return;
  // Counts UTF-16 units, each of which stands for one source byte where the text is ASCII.
  double bytes = static_cast<double>(Formatting().size());
  double unitBytes = 0, bareBytes = 0;
  for (auto _ : state) {
    // A new document each time, built from a text snapshot instead of an Item, so its arena holds
    // the result of one parse only.
    auto document = std::make_shared<PhpTextDocument>(
        nullptr, PhpTextDocument::ClientUri(u"file:///w/formatting.php"),
        std::make_shared<Quillon::Text::Snapshot::ReadOnlyTextSnap>(Formatting()), PhpTextDocument::InitialFeatures,
        VersionStamp::NowTicks(), 0);
    document->ParseDirty(u"bench");
    auto unit = document->ParsedUnit();
    // If the unit still holds its text, that is added at two bytes per unit. With 300,000 units
    // and 6,000,000 bytes reserved, the ratio is (6,000,000 + 600,000) / 300,000 = 22.
    unitBytes = static_cast<double>(unit->Arena().BytesReserved()) + (unit->TextSnapshot() ? 2 * bytes : 0);
    auto bare = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(Formatting(), u"f.php");
    // The arena alone, with no text added, as the bare side of the comparison.
    bareBytes = static_cast<double>(bare->Arena().BytesReserved());
  }
  // The sizes are overwritten in each iteration, not summed, so the counters show the last one.
  state.counters["unit_per_byte"] = unitBytes / bytes;
  state.counters["bare_tree_per_byte"] = bareBytes / bytes;
}
BENCHMARK(BM_BytesPerSourceByte)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
