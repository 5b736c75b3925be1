// The flow analysis of every WordPress routine (global code, functions,
// methods, hooks) with the checking visitor, paired in one run with the plain
// table-aware visitor over the same project, each with its MB/s of source.
// The project references PHP's built-ins (the default manual books) and both
// target PHP 8.2, so the call, member and target-version checks see what
// they see in the server.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "model/library/LibraryNodesProvider.h"
#include "model/library/ManualNodes.h"
#include "analysis/flow/Routines.h"
#include "model/project/ProjectTablesWithReferences.h"
#include "platform/Utf.h"
#include "support/Corpus.h"
#include "support/TestProject.h"
#include "syntax/Declarations.h"

namespace {

namespace Flow = Quillon::PHP::ControlFlow;
namespace SA = Quillon::PHP::Syntax::Ast;
using Quillon::PHP::Nodes::Ast::AstHelpers;
using Quillon::Testing::Parsed;

namespace ProjectNs = Quillon::Testing::ProjectNs;

// Both benchmarks go through AnalyseAll, which differs between them only in the error handler and
// the check flags it passes. Load builds the shared corpus once, on first use and outside the
// timed loop: it parses each file into one project, then collects the routines that have a body.
// The project resolves its references to the built-in library's node, so calls to PHP's own
// functions can be looked up in the tables. Each timed iteration creates a fresh analysis per
// routine and runs a second pass where the first asks for one.
class BuiltinReferences final : public Quillon::PHP::Nodes::Providers::IProjectReferences {
 public:
  BuiltinReferences() {
    auto& provider = Quillon::PHP::Nodes::Builtin::LibraryNodesProvider::Instance();
    // The node may come back null, and References then returns an empty list rather than a list
    // holding a null entry.
    root_ = provider.GetNodeForBooks(&Quillon::PHP::Nodes::Builtin::ManualNodes::DefaultStubs(), provider.CurrentLanguageId());
  }
  std::vector<std::shared_ptr<const ProjectNs::IReference>> References() const override {
    if (!root_) return {};
    return {root_};
  }
  // The list must be a member because it is handed out by reference. Nothing in this class raises
  // it, as the single root is fixed in the constructor.
  Quillon::Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&>& ReferencesChanged() override { return changed_; }

 private:
  std::shared_ptr<const ProjectNs::IReference> root_;
  Quillon::Platform::HandlerList<const ProjectNs::RefrencesChangedEventArgs&> changed_;
};

class BenchProject final : public ProjectNs::Containers::ProjectContainer {
 public:
  std::u16string ProjectName() const override { return u"bench"; }
  std::u16string ProjectDir() const override { return u"/p"; }
  // Each call makes a new BuiltinReferences, but all of them ask the one provider instance for the
  // same books and language.
  std::vector<std::shared_ptr<Quillon::PHP::Nodes::Providers::IProjectReferences>> ResolveReferences() const override {
    return {std::make_shared<BuiltinReferences>()};
  }
};

// Everything the analysis reads is kept together here. The routines are created from syntax nodes
// that belong to the parsed files, so the files have to stay alive as long as the routines do.
struct Corpus {
  BenchProject project;
  std::vector<Parsed> files;
  std::vector<std::shared_ptr<const Flow::IRoutine>> routines;
  int64_t bytes = 0;
};

// A handler that keeps nothing: the cost measured is the checks'.
struct DroppingHandler final : Flow::Analysis::IErrorsHandler {
  size_t errors = 0;
  void HandleErrors(const Flow::IRoutine&, Flow::Analysis::ErrorList list) override { errors += list.size(); }
};

// The corpus is allocated once and never deleted, so both benchmarks share it and no time goes
// into tearing it down at exit. It lives on the heap from the start, which keeps the address of
// its project stable while that address is given to every parse.
Corpus& Load() {
  static Corpus* corpus = [] {
    auto* c = new Corpus();
    for (const std::string& path : Quillon::Testing::WordPressFiles()) {
      const std::u16string text = Quillon::Platform::Utf8ToUtf16(Quillon::Testing::ReadBytes(path));
      c->bytes += static_cast<int64_t>(text.size());
      c->files.push_back(Quillon::Testing::Parse(text, Quillon::Platform::Utf8ToUtf16(path), &c->project));
      c->project.UpdateNode(c->files.back().node, text, Quillon::Testing::ProjectNs::ContainerUpdateFlags::None);
    }
    // This is a second loop on purpose: routines are made only after every file has been entered
    // in the project, and the files vector no longer grows while syntax nodes are taken from it.
    for (const Parsed& file : c->files) {
      SA::GlobalCode* code = file.unit->Ast();
      // A file without a tree adds no routines, though its text is already counted in bytes.
      if (code == nullptr) continue;
      c->routines.push_back(Flow::RoutineFactory::CreateRoutine(*code));
      for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(code))
        if (f->Body()) c->routines.push_back(Flow::RoutineFactory::CreateRoutine(f));
      // Only methods with a body become routines. The cast drops the other kinds of member, and
      // abstract or interface methods fail the Body test.
      for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code))
        for (SA::TypeMemberDecl* member : type->Members())
          if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body())
            c->routines.push_back(Flow::RoutineFactory::CreateRoutine(method));
    }
    return c;
  }();
  return *corpus;
}

void AnalyseAll(benchmark::State& state, bool checks) {
  Corpus& corpus = Load();
  // Skipping here also keeps the run from reporting figures for an empty loop when no sources were
  // found.
  if (corpus.routines.empty()) {
    state.SkipWithError("the WordPress sources are not installed");
    return;
  }
  const auto* tables = static_cast<const Quillon::PHP::Nodes::Tables::ITables*>(&corpus.project.Analysis().Tables());
  DroppingHandler handler;
  Quillon::PHP::Nodes::Environments::PhpEnvironmentId target;
  target.Version = Quillon::PHP::Nodes::Environments::Version(8, 2);
  for (auto _ : state) {
    for (const auto& routine : corpus.routines) {
      // The plain run passes a null handler and 0 as flags, the checking run the handler and the
      // five flags combined, 0x73. The analysis is created inside the timed loop, so its setup
      // counts in both runs.
      auto analysis = Flow::Analysis::State::CreateAnalysis(routine, tables, checks ? &handler : nullptr, checks ? (1 | 2 | 0x10 | 0x20 | 0x40) : 0);
      analysis->Visitor().SetTargetEnvironment(target);
      Quillon::PHP::Nodes::AnalysisContext context;
      // Reset for each routine, since AnalyseRoutine reports through it whether a second pass is
      // wanted. That pass runs only if the first one also returned true.
      bool second = false;
      if (Flow::Analysis::RoutineAnalysis::AnalyseRoutine(*analysis, true, second, context) && second)
        Flow::Analysis::RoutineAnalysis::Analyse2ndPass(*analysis);
    }
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes);
  state.counters["routines"] = static_cast<double>(corpus.routines.size());
  // The handler outlives the iterations and keeps adding up, so the sum is divided by their
  // number: 1,000 errors over 2 iterations are reported as 500.
  if (checks) state.counters["errors/pass"] = static_cast<double>(handler.errors) / static_cast<double>(state.iterations());
}

void BM_FlowAnalysisPlain(benchmark::State& state) { AnalyseAll(state, false); }
void BM_FlowAnalysisWithChecks(benchmark::State& state) { AnalyseAll(state, true); }

// Twice each, alternating, so that warming up favours neither.
BENCHMARK(BM_FlowAnalysisPlain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlowAnalysisWithChecks)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlowAnalysisPlain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FlowAnalysisWithChecks)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
