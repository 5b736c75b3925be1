// Validation speed on the WordPress sources, from memory on one thread: each
// file is parsed with the checking factory and the doc-comment factory (as the
// server parses), its doc comments are read once (as the server's first use
// does; timed apart), and then it is validated by the 8.2 and the 5.4
// validators, with preg patterns compiled and doc comments checked, and its
// unused imports are found; all timed in the same run so that the ratios to
// the parse compare like with like. The 5.4 validator reports the most (every
// newer construct); the 8.2 one is the usual case. A second benchmark loads
// WordPress as one project and times the declaration checks of every class
// (what PHP checks when it links them) beside the parse of the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "analysis/errors/ErrorSinks.h"
#include "analysis/validation/AnalysisDriverFactory.h"
#include "analysis/validation/TypeAnalysis.h"
#include "analysis/validation/UnusedAliasAnalysis.h"
#include "pcre/RegexPatternChecker.h"
#include "phpdoc/DocBlock.h"
#include "parser/CodeSourceUnit.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "model/ast/GlobalCodeNode.h"
#include "model/ast/TypeNode.h"
#include "platform/Utf.h"
#include "parser/CheckingNodesFactory.h"
#include "syntax/Statements.h"

using namespace Quillon::PHP;
namespace V = Quillon::PHP::Language::Nodes::Validation;

namespace {

class NoClasses final : public V::IClassLookup {
 public:
  Result FindClass(const Syntax::QualifiedName&) const override { return {}; }
};

// Reads every doc comment of a tree, so that later walks find them parsed.
class DocReader final : public Syntax::TreeVisitor {
 public:
  void VisitPHPDocBlock(Syntax::Ast::IDocBlock& x) override { x.FirstEntry(); }
};

struct Figures {
  double parse = 0, docs = 0, v82 = 0, v54 = 0, unused = 0;
  size_t unusedSpans = 0;
  size_t errors82 = 0, errors54 = 0;
};
Figures g_best{1e30, 1e30, 1e30, 1e30, 1e30};
size_t g_bytes = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ParseAndValidateWordPress(benchmark::State& state) {
  const auto& c = Quillon::Testing::WordPressTexts();
  if (c.texts.empty()) {
    state.SkipWithError("/usr/share/wordpress is not installed");
    return;
  }
  g_bytes = c.bytes;
  const NoClasses graph;
  Quillon::Library::RegularExpressions::InstallRegexPatternChecker();
  for (auto _ : state) {
    Figures f;
    for (const auto& text : c.texts) {
      auto start = std::chrono::steady_clock::now();
      auto unit = std::make_shared<Syntax::CodeSourceUnit>(text, u"f.php", Syntax::LanguageFeatures::Php85Set);
      ControlFlow::Analysis::Helpers::ErrorSink sink;
      Syntax::Ast::PhpNodesFactory factory(unit, &sink, &DocComments::DocBlockFactory::Instance());
      unit->Parse(&factory, &sink);
      f.parse += Seconds(start);
      if (!unit->Ast()) continue;
      start = std::chrono::steady_clock::now();
      DocReader reader;
      reader.VisitGlobalCode(*unit->Ast());
      f.docs += Seconds(start);
      for (int which = 0; which < 2; ++which) {
        std::vector<std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>> errors;
        start = std::chrono::steady_clock::now();
        auto visitor = V::AnalysisDriverFactory::CreatePhpAnalysisVisitor(which ? Nodes::Environments::Version(5, 4)
                                                                                : Nodes::Environments::Version(8, 2),
                                                                          &graph, true);
        visitor->SetErrors(&errors);
        visitor->VisitGlobalCode(*unit->Ast());
        (which ? f.v54 : f.v82) += Seconds(start);
        (which ? f.errors54 : f.errors82) += errors.size();
      }
      start = std::chrono::steady_clock::now();
      V::UnusedAliasAnalysis unused;
      unused.VisitGlobalCode(*unit->Ast());
      f.unused += Seconds(start);
      f.unusedSpans += unused.Result().size();
    }
    state.SetIterationTime(f.parse + f.v82 + f.v54 + f.unused);
    if (f.parse + f.v82 + f.v54 + f.unused < g_best.parse + g_best.v82 + g_best.v54 + g_best.unused) g_best = f;
  }
  state.counters["parse_MBps"] = static_cast<double>(c.bytes) / g_best.parse / 1e6;
  state.counters["v82_MBps"] = static_cast<double>(c.bytes) / g_best.v82 / 1e6;
  state.counters["v54_MBps"] = static_cast<double>(c.bytes) / g_best.v54 / 1e6;
  state.counters["v82_per_parse"] = g_best.v82 / g_best.parse;
  state.counters["v54_per_parse"] = g_best.v54 / g_best.parse;
  state.counters["docs_per_parse"] = g_best.docs / g_best.parse;
  state.counters["unused_per_parse"] = g_best.unused / g_best.parse;
}
BENCHMARK(BM_ParseAndValidateWordPress)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

struct TypeFigures {
  double parse = 1e30, types = 1e30;
  size_t declarations = 0, diagnostics = 0;
};
TypeFigures g_types;

void BM_TypeAnalysisOfWordPress(benchmark::State& state) {
  const auto& c = Quillon::Testing::WordPressTexts();
  if (c.texts.empty()) {
    state.SkipWithError("/usr/share/wordpress is not installed");
    return;
  }
  for (auto _ : state) {
    Quillon::Testing::TestProject project;
    std::vector<Quillon::Testing::Parsed> files;
    files.reserve(c.texts.size());
    auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < c.texts.size(); ++i)
      files.push_back(Quillon::Testing::Parse(c.texts[i], Quillon::Platform::Utf8ToUtf16(c.paths[i]), &project));
    const double parse = Seconds(start);
    for (const auto& file : files) project.UpdateNode(file.node, u"", Nodes::Project::ContainerUpdateFlags::None);
    // The first lookups build the class graph; a project's later analyses find it made.
    size_t declarations = 0, diagnostics = 0;
    double types = 0;
    for (int pass = 0; pass < 2; ++pass) {
      declarations = diagnostics = 0;
      start = std::chrono::steady_clock::now();
      for (const auto& file : files) {
        std::vector<std::shared_ptr<ControlFlow::Analysis::Errors::CommonError>> errors;
        V::TypeAnalysis analysis(project, true, &errors);
        for (const auto& type : Nodes::Ast::GlobalCodeNode::GetNode(file.unit->Ast())->TypeNodes()) {
          analysis.Analyse(type);
          ++declarations;
        }
        diagnostics += errors.size();
      }
      types = Seconds(start);
      if (pass == 0) state.counters["first_pass_per_parse"] = types / parse;
    }
    state.SetIterationTime(parse + types);
    if (parse + types < g_types.parse + g_types.types) g_types = {parse, types, declarations, diagnostics};
  }
  state.counters["types_per_parse"] = g_types.types / g_types.parse;
}
BENCHMARK(BM_TypeAnalysisOfWordPress)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_bytes) {
    const double mb = static_cast<double>(g_bytes) / 1e6;
    std::printf(
        "\nWordPress %.1f MB, best run: parse %.1f MB/s; 8.2 validator %.1f MB/s (%.2fx the parse, %zu diagnostics); "
        "5.4 validator %.1f MB/s (%.2fx the parse, %zu diagnostics). Goal: at most 0.5x each.\n"
        "First read of the doc comments (before the validators, not counted in them): %.2fx the parse. "
        "Unused imports: %.1f MB/s (%.2fx the parse, %zu spans). Goal: at most 0.2x.\n",
        mb, mb / g_best.parse, mb / g_best.v82, g_best.v82 / g_best.parse, g_best.errors82, mb / g_best.v54,
        g_best.v54 / g_best.parse, g_best.errors54, g_best.docs / g_best.parse, mb / g_best.unused,
        g_best.unused / g_best.parse, g_best.unusedSpans);
  }
  if (g_types.declarations)
    std::printf("Declaration checks of %zu WordPress classes: %.1f ms beside a parse of %.1f ms (%.3fx the parse, %zu diagnostics). "
                "Goal: at most 0.2x.\n",
                g_types.declarations, g_types.types * 1e3, g_types.parse * 1e3, g_types.types / g_types.parse, g_types.diagnostics);
  benchmark::Shutdown();
  return 0;
}
