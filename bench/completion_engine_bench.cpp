// The completion engine over all of WordPress: the whole list at a name in a
// function body of formatting.php (candidates, expected nodes, sorted display
// texts), the members after "$wpdb->", the static members after "WP_Query::"
// and the classes after "new WP_", beside the bare enumeration of the
// project's functions, types and constants. Allocations per request are counted.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "HeapCounting.h"
#include "features/completion/engine/NodeCompletion.h"
#include "features/completion/engine/NodeItemList.h"
#include "features/completion/parser/ParserFactory.h"
#include "model/ast/AstHelpers.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"
#include "text/TextSnap.h"

namespace {

namespace Parser = Quillon::PHP::CodeSense::Parser;
namespace Completion = Quillon::PHP::CodeSense::Completion;
using Quillon::PHP::Nodes::Ast::AstHelpers;

// The parsed corpus that all requests share. Entry i of units belongs to entry i of the corpus's
// paths and texts, and formatting is an index into all three.
struct Loaded {
  Quillon::Testing::TestProject project;
  std::vector<std::shared_ptr<Quillon::PHP::Syntax::SourceUnit>> units;
  size_t formatting = 0;
  // An offset into the file's unedited text; -1 means that the function has not been found.
  int32_t body = -1;  // the end of esc_sql's body, where the requests are typed
};

// The work is done on the first call and its outcome kept, a null one included. Callers reach it
// before their timed loop, so parsing WordPress is not part of any figure, and the object lives
// until the process ends.
Loaded* Load() {
  static Loaded* loaded = []() -> Loaded* {
    const auto& corpus = Quillon::Testing::WordPressTexts();
    if (corpus.paths.empty()) return nullptr;
    auto* l = new Loaded();
    for (size_t i = 0; i < corpus.paths.size(); ++i) {
      std::shared_ptr<Quillon::PHP::Syntax::SourceUnit> unit;
      std::unique_ptr<Quillon::PHP::Syntax::Ast::PhpNodesFactory> factory;
      AstHelpers::CreateUnit(&l->project, corpus.texts[i], Quillon::Platform::Utf8ToUtf16(corpus.paths[i]), nullptr,
                             Quillon::PHP::Syntax::LexicalStates::INITIAL, unit, factory);
      int32_t recovery = 0;
      dynamic_cast<Quillon::PHP::Syntax::AstSourceUnit&>(*unit).Parse(factory.get(), nullptr, recovery);
      AstHelpers::FinalizeSourceUnitProperties(*unit, &l->project, factory.get(), {});
      auto* node = Quillon::PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast());
      l->project.UpdateNode(Quillon::PHP::Nodes::Project::FileNodePtr(unit, node), u"",
                            Quillon::PHP::Nodes::Project::ContainerUpdateFlags::None);
      // The index is stored for the file itself, the offset only if the function is declared in
      // it.
      if (corpus.paths[i].ends_with("wp-includes/formatting.php")) {
        l->formatting = i;
        for (auto* function : AstHelpers::GetDeclaredFunctions(unit->Ast()))
          if (function->Name().Value() == u"esc_sql") l->body = function->Body()->Span().End() - 1;
      }
      // Moved last, since the steps above still use the unit. One is added per file without
      // exception, which keeps the indexes aligned with the corpus.
      l->units.push_back(std::move(unit));
    }
    // Without the insertion point no request can be made, so this case is reported to callers just
    // as an absent corpus is.
    return l->body < 0 ? nullptr : l;
  }();
  return loaded;
}

struct Request {
  std::shared_ptr<const Parser::ICodeSenseNodeInfo> info;
};

// Puts the typed text into a copy of the file and finds the completion context at its end. Only
// the tokens see the edit; the tree remains the one parsed from the unedited text.
Request Prepare(Loaded& l, std::u16string_view typed) {
  std::u16string text = Quillon::Testing::WordPressTexts().texts[l.formatting];
  text.insert(static_cast<size_t>(l.body), typed);
  const int32_t caret = l.body + static_cast<int32_t>(typed.size());
  const auto& unit = l.units[l.formatting];
  // Shares ownership of the unit while pointing at its root node, so the tree cannot go away while
  // this pointer is held.
  std::shared_ptr<const Quillon::PHP::Nodes::Ast::GlobalCodeNode> file(unit,
                                                                       Quillon::PHP::Nodes::Ast::GlobalCodeNode::GetNode(unit->Ast()));
  auto tokens = std::make_shared<Parser::TokensBuffer>(Quillon::Text::Snapshot::TextSnap::Create(nullptr, text, 0),
                                                       Quillon::PHP::Syntax::LanguageFeatures::Php85Set);
  // The two positions differ because they belong to different texts: the tree is asked at the
  // insertion point, the tokens at the caret. For "\nes" the caret is three characters further on,
  // at body + 3.
  return Request{Parser::ParserFactory::FindNodeAt(file, l.body, tokens, caret,
                                                   Parser::FindNodeFlags::Completion | Parser::FindNodeFlags::Inclusive)};
}

// Times candidates, expected nodes and display texts together. Tables and context are obtained
// once, ahead of the loop, so neither lexing nor the search for the context is timed.
void RunRequest(benchmark::State& state, std::u16string_view typed) {
  Loaded* l = Load();
  if (!l) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  auto tables = l->project.Analysis().SharedTables();
  Request request = Prepare(*l, typed);
  if (!request.info) {
    state.SkipWithError("no completion context");
    return;
  }
  Completion::NodeItemList list;
  size_t items = 0;
  // Reading the counter first adds this thread's pending allocations to it, so those made by the
  // loading and preparation above fall before the mark.
  const int64_t before = g_allocations.load();
  int64_t rounds = 0;
  for (auto _ : state) {
    auto nodes = Completion::NodeCompletion::CompleteNodes(tables, request.info);
    bool exclusive = false;
    auto expected = Completion::NodeCompletion::CollectExpectedNodes(tables, *request.info, exclusive);
    if (!expected.empty()) nodes = Completion::NodeSeq::ConcatSafe(nodes, std::move(expected));
    list.ResolveDisplayText(nodes, *request.info, false, 1, true);
    items = list.Items().size();
    benchmark::DoNotOptimize(items);
    ++rounds;
  }
  state.counters["items"] = static_cast<double>(items);
  // An average over all rounds, so one-time allocations of the first round shrink as rounds grow;
  // the fallback to 1 avoids dividing by zero.
  state.counters["allocs/request"] = static_cast<double>(g_allocations.load() - before) / static_cast<double>(rounds ? rounds : 1);
}

// The line break that opens each typed text keeps it from joining a word or a line comment in
// front of it.
void BM_WholeListAtAName(benchmark::State& state) { RunRequest(state, u"\nes"); }
void BM_MembersOfWpdb(benchmark::State& state) { RunRequest(state, u"\n$wpdb->"); }
void BM_StaticMembersOfWpQuery(benchmark::State& state) { RunRequest(state, u"\nWP_Query::"); }
void BM_ClassesAfterNew(benchmark::State& state) { RunRequest(state, u"\nnew WP_"); }

// The floor: every function, type and constant of the project, read once.
void BM_BareEnumeration(benchmark::State& state) {
  Loaded* l = Load();
  if (!l) {
    state.SkipWithError("WordPress is not installed");
    return;
  }
  auto tables = l->project.Analysis().SharedTables();
  size_t count = 0;
  for (auto _ : state) {
    // Restarted in each round, so the reported number is that of one pass rather than a sum over
    // rounds.
    count = 0;
    for (const auto& f : tables->Functions()) count += f != nullptr;
    for (const auto& t : tables->Types()) count += t != nullptr;
    for (const auto& c : tables->Constants()) count += c != nullptr;
    benchmark::DoNotOptimize(count);
  }
  state.counters["nodes"] = static_cast<double>(count);
}

// The units follow the expected scale: milliseconds for lists drawn from the whole project,
// microseconds for the members of one class.
BENCHMARK(BM_BareEnumeration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeListAtAName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MembersOfWpdb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StaticMembersOfWpQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassesAfterNew)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
