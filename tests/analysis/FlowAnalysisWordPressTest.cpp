// Every routine of the WordPress sources walks to its fixed point (a second
// pass when asked for) without an exception, and no block is walked more often
// than the termination argument allows: a block is walked again only when its
// entry state gained a type bit or an initialized mark, or dropped a fact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "FlowAnalysisTestSupport.h"
#include "parser/CodeSourceUnit.h"
#include "support/Corpus.h"

namespace {

using namespace FlowAnalysisTesting;

// Every routine of a file: its global code, functions, methods, closures and hooks.
class RoutineElements final : public Quillon::PHP::Syntax::TreeVisitor {
 public:
  std::vector<Ast::LangElement*> Found;
  void VisitFunctionDecl(Ast::FunctionDecl& x) override {
    Found.push_back(&x);
    TreeVisitor::VisitFunctionDecl(x);
  }
  void VisitMethodDecl(Ast::MethodDecl& x) override {
    Found.push_back(&x);
    TreeVisitor::VisitMethodDecl(x);
  }
  void VisitLambdaFunctionExpr(Ast::LambdaFunctionExpr& x) override {
    Found.push_back(&x);
    TreeVisitor::VisitLambdaFunctionExpr(x);
  }
  void VisitPropertyHookDecl(Ast::PropertyHookDecl& x) override {
    Found.push_back(&x);
    TreeVisitor::VisitPropertyHookDecl(x);
  }
};

Ast::LangElement* BodyOf(Ast::LangElement* element) {
  if (auto* f = dynamic_cast<Ast::FunctionDecl*>(element)) return f->Body();
  if (auto* m = dynamic_cast<Ast::MethodDecl*>(element)) return m->Body();
  if (auto* l = dynamic_cast<Ast::LambdaFunctionExpr*>(element)) return l->Body();
  if (auto* h = dynamic_cast<Ast::PropertyHookDecl*>(element)) return h->Body();
  return element;
}

struct Timing {
  double Milliseconds = 0;
  int Walks = 0;
  std::string Where;
};

TEST(FlowAnalysisWordPressTest, EveryRoutineReachesItsFixedPoint) {
  const std::vector<std::string> files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  std::atomic<size_t> next{0};
  std::atomic<long> routines{0}, secondPasses{0}, walks{0};
  std::mutex m;
  std::vector<std::string> problems;
  std::vector<Timing> slowest;
  auto work = [&] {
    for (size_t i; (i = next++) < files.size();) {
      const std::u16string code = FlowTesting::U16(Quillon::Testing::ReadBytes(files[i]));
      auto unit = Quillon::PHP::Syntax::CodeSourceUnit::ParseCode(code, FlowTesting::U16(files[i]));
      if (!unit->Ast()) continue;
      RoutineElements elements;
      elements.VisitElement(unit->Ast());
      elements.Found.insert(elements.Found.begin(), unit->Ast());
      for (Ast::LangElement* element : elements.Found) {
        std::string problem;
        Timing timing;
        try {
          auto routine = element == unit->Ast() ? CF::RoutineFactory::CreateRoutine(*unit->Ast())
                                                : CF::RoutineFactory::CreateRoutine(element);
          Ast::LangElement* body = BodyOf(element);
          if (!body || !routine->Body()) continue;
          const auto start = std::chrono::steady_clock::now();
          std::shared_ptr<An::LocalsTable> table;
          std::unique_ptr<An::LocalsState> initial;
          An::LocalsTable::Create(*routine, nullptr, {}, table, initial);
          auto graph = CF::Graph::ControlFlowGraph::Build(unit, body);
          TestVisitor visitor(table->SharedTypeCtx(), routine, Options{});
          visitor.AnalyseGraph(*graph, *initial, false);
          const bool second = visitor.Requires2ndPass();
          if (second) visitor.AnalyseGraph(*graph, *initial, true);
          timing.Milliseconds =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
          // Per pass: the first walk, one more per bit an entry state can gain
          // (62 types and 2 flags per variable, an initialized mark per
          // tracked variable), one per fact it can drop, and the walk of a
          // parked block.
          const long variables = table->Count();
          const long facts = 64;
          const long bound = (second ? 2 : 1) * (2 + variables * 64 + std::min(variables, 64L) + facts);
          for (const auto& [block, count] : visitor.Walks) {
            timing.Walks += count;
            if (count > bound && problem.empty())
              problem = "a block walked " + std::to_string(count) + " times (bound " + std::to_string(bound) + ")";
          }
          routines++;
          walks += timing.Walks;
          if (second) secondPasses++;
        } catch (const std::exception& e) {
          problem = std::string("exception: ") + e.what();
        }
        std::lock_guard lock(m);
        timing.Where = files[i].substr(std::string(Quillon::Testing::kWordPressRoot).size()) + " @" +
                       std::to_string(element->Span().Start);
        if (!problem.empty()) problems.push_back(timing.Where + ": " + problem);
        slowest.push_back(timing);
        std::sort(slowest.begin(), slowest.end(), [](const Timing& a, const Timing& b) { return a.Milliseconds > b.Milliseconds; });
        if (slowest.size() > 10) slowest.pop_back();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " routines with problems";
  EXPECT_GT(routines.load(), 10000);
  std::printf("[ note ] %ld routines, %ld block walks, %ld second passes; the slowest:\n", routines.load(), walks.load(),
              secondPasses.load());
  for (const Timing& t : slowest) std::printf("[ note ]   %8.2f ms %6d walks  %s\n", t.Milliseconds, t.Walks, t.Where.c_str());
}

}  // namespace
