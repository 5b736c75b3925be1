// Very long and very deep routines: the builder, the graph walks and the
// callback placement run in bounded call depth (the sanitizers watch).
#include <gtest/gtest.h>

#include <unordered_set>

#include "FlowTestSupport.h"
#include "analysis/flow/GraphVisitor.h"
#include "analysis/flow/StatementCallbackVisitor.h"
#include "analysis/flow/UnreachableBlockVisitor.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Analysis::Visitors::StatementCallbackVisitor;
using Quillon::PHP::ControlFlow::Analysis::Visitors::UnreachableBlockVisitor;

// The default descent, stopping at blocks it has seen.
class CountingVisitor final : public GraphVisitor {
 public:
  // Descends into a block only on first sight: insert reports false in second for a known block,
  // so a loop's back edge or a shared join ends the descent there instead of repeating it.
  void VisitCFGBlock(Block& block) override {
    if (seen.insert(&block).second) GraphVisitor::VisitCFGBlock(block);
  }
  std::unordered_set<Block*> seen;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct Deep {
  const char* Name;
  std::string Code;
  size_t MinBlocks;
};

TEST(FlowDeepInputTest, LongAndDeepRoutines) {
  std::string gotos;
  // Round 0 gives "goto l0; echo 1; l0: ", so each goto jumps over its own echo. The number keeps
  // the labels distinct, as PHP forbids the same label twice in a function and the test expects no
  // control flow errors.
  for (int i = 0; i < 10000; ++i) gotos += "goto l" + std::to_string(i) + "; echo 1; l" + std::to_string(i) + ": ";
  // "break 5000" names exactly as many levels as there are loops around it; PHP rejects a break
  // out of more levels than that.
  const Deep cases[] = {
      {"20000 ifs", Repeat("if ($a) { $b++; } ", 20000), 40000},
      {"20000 nested ifs", Repeat("if ($a) { ", 20000) + Repeat("} ", 20000), 40000},
      {"5000 nested loops", Repeat("while ($a) { ", 5000) + "break 5000; " + Repeat("} ", 5000), 10000},
      {"10000 gotos", gotos + "echo 2;", 10000},
  };
  for (const Deep& c : cases) {
    Built b = Build(c.Code);
    CountingVisitor counter;
    counter.VisitCFG(*b.Graph);
    EXPECT_GE(counter.seen.size(), c.MinBlocks) << c.Name;
    EXPECT_TRUE(b.Graph->ControlFlowErrors().empty()) << c.Name;
    auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get());
    // Beyond its bound of path depth the walk says it is incomplete.
    if (!r.Incomplete) {
      EXPECT_FALSE(r.ExitUnreachable) << c.Name;
    }
    int calls = 0;
    // The offset is half the code's length, so the statement sought lies deep inside the long or
    // nested routine and not near its start.
    auto* stmt = StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), b.BodySpan,
                                                             static_cast<int32_t>(b.Code.size() / 2), [&] { ++calls; }, 0);
    ASSERT_NE(stmt, nullptr) << c.Name;
    EXPECT_FALSE(GraphPrinter(*b.Graph, b.Code).Print().empty());
  }
}

TEST(FlowDeepInputTest, TheUnreachableWalkIsCompleteUpToItsBound) {
  // The 3000 ifs stay within the bound, and the single unreachable block is the echo behind the
  // return.
  Built b = Build(Repeat("if ($a) { $b++; } ", 3000) + "return; echo 'dead';");
  auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get());
  EXPECT_FALSE(r.Incomplete);
  EXPECT_FALSE(r.ExitUnreachable);
  EXPECT_EQ(r.UnreachableBlocks.size(), 1u);
  Built over = Build(Repeat("if ($a) { $b++; } ", 6000));
  EXPECT_TRUE(UnreachableBlockVisitor::CollectUnreachableBlocks(over.Graph.get()).Incomplete);
  // Try statements with a finally reach the bound much sooner: 70 in a row are enough, where 3000
  // plain ifs are not.
  Built finallies = Build(Repeat("try { f(); } finally { g(); } ", 70));
  EXPECT_TRUE(UnreachableBlockVisitor::CollectUnreachableBlocks(finallies.Graph.get()).Incomplete);
}

}  // namespace
