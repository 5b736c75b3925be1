// Every routine body of the WordPress sources gives a sound graph, and PHP
// agrees on which jumps have no loop or switch to go to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "FlowTestSupport.h"
#include "analysis/errors/CommonError.h"
#include "analysis/flow/UnreachableBlockVisitor.h"
#include "support/Corpus.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Analysis::Visitors::UnreachableBlockVisitor;

// What is wrong with a graph's structure; empty when nothing is.
std::string CheckStructure(ControlFlowGraph& graph) {
  // The constructor already numbers the blocks, so Order() is complete without printing, and the
  // empty text is never read.
  GraphPrinter printer(graph, u"");
  std::unordered_set<const Block*> found(printer.Order().begin(), printer.Order().end());
  std::unordered_set<const Block*> targeted;
  std::unordered_set<const Statement*> statements;
  std::vector<Block*> blocks;
  std::vector<Edge*> edges;
  // The arena is swept as well as the edges followed, because a block or edge that nothing points
  // to can only be noticed there.
  graph.Arena().ForEachObject([&](Quillon::PHP::Syntax::ArenaObject* o) {
    if (auto* b = dynamic_cast<Block*>(o)) blocks.push_back(b);
    else if (auto* e = dynamic_cast<Edge*>(o)) edges.push_back(e);
  });
  std::unordered_set<const Edge*> attached;
  for (Block* b : blocks) {
    if (b->NextEdge()) attached.insert(b->NextEdge());
    for (Statement* s : b->Statements()) {
      // The set spans all blocks, so a statement listed twice in the same block is reported as
      // well.
      if (!statements.insert(s).second) return "a statement in two blocks";
    }
  }
  for (Edge* e : edges) {
    // Catches an edge that was created and then replaced or never set as some block's NextEdge.
    if (!attached.count(e)) return "an edge that leaves no block";
    for (size_t i = 0; i < e->TargetCount(); ++i) {
      Block* t = e->TargetAt(i);
      targeted.insert(t);
      if (t != graph.Exit() && t != graph.ExceptionExit() && !found.count(t)) return "an edge to a lost block";
    }
  }
  // The exits are not numbered by the printer; every other block must be found.
  for (Block* b : blocks) {
    if (b != graph.Exit() && b != graph.ExceptionExit() && !found.count(b)) {
      return "a block found neither from the start nor from a detached block";
    }
  }
  // The body's end at least leads into Exit.
  if (!targeted.count(graph.Exit())) return "no edge into Exit";
  return {};
}

// Four threads share the file list. Each routine body is built twice and checked for structure,
// repeatable printing, misplaced jumps and reachability; the first problem found is the one
// reported for it.
TEST(FlowWordPressTest, EveryRoutineBodyGivesASoundGraph) {
  std::vector<std::string> files = Quillon::Testing::WordPressFiles();
  if (files.empty()) GTEST_SKIP() << "the WordPress sources are not installed";
  std::atomic<size_t> next{0};
  std::atomic<long> routines{0}, blocks{0}, unreachable{0}, withUnreachable{0}, fromBuild{0};
  std::mutex m;
  std::vector<std::string> problems;
  auto work = [&] {
    // The atomic increment hands each index to one thread only, so no file is done twice and
    // faster threads simply take more files.
    for (size_t i; (i = next++) < files.size();) {
      std::u16string code = U16(Quillon::Testing::ReadBytes(files[i]));
      auto unit = CodeSourceUnit::ParseCode(code, U16(files[i]));
      if (!unit->Ast()) continue;
      for (LangElement* body : RoutineBodies::Of(unit->Ast())) {
        std::string problem;
        try {
          auto graph = ControlFlowGraph::Build(unit, body);
          auto again = ControlFlowGraph::Build(unit, body);
          GraphPrinter printer(*graph, code);
          problem = CheckStructure(*graph);
          // Compares printed text because the two graphs have different block objects; this shows
          // that numbering and edges do not depend on the run.
          if (problem.empty() && printer.Print() != GraphPrinter(*again, code).Print()) problem = "a second build differs";
          if (problem.empty() && !graph->ControlFlowErrors().empty()) problem = "a misplaced jump";
          auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(graph.get());
          if (problem.empty() && r.Incomplete) problem = "the unreachable walk is incomplete";
          // Where the build left its own reachability, a walk run here by hand has to arrive at
          // the same blocks and the same four exit facts.
          if (problem.empty() && graph->BuildReachability()) {
            fromBuild++;
            UnreachableBlockVisitor walk;
            walk.VisitCFG(*graph);
            auto w = walk.TakeResult();
            if (w.UnreachableBlocks != r.UnreachableBlocks || w.ExitUnreachable != r.ExitUnreachable ||
                w.ExceptionExitReachable != r.ExceptionExitReachable || w.FallsThrough != r.FallsThrough ||
                w.Returns != r.Returns)
              problem = "the build's reckoning differs from the walk";
          }
          routines++;
          // The two added are Exit and ExceptionExit, which the printer does not number: a body of
          // one block counts as 3.
          blocks += static_cast<long>(printer.Order().size()) + 2;
          unreachable += static_cast<long>(r.UnreachableBlocks.size());
          withUnreachable += r.UnreachableBlocks.empty() ? 0 : 1;
        } catch (const std::exception& e) {
          // Recorded as this routine's problem, so the thread goes on with the next body; the
          // totals above are then left without it.
          problem = std::string("exception: ") + e.what();
        }
        if (!problem.empty()) {
          // The counters are atomic, but the vector is shared by the threads and needs the lock.
          // The position given is a character offset into the file, not a line.
          std::lock_guard lock(m);
          problems.push_back(files[i] + " @" + std::to_string(body->Span().Start) + ": " + problem);
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& t : threads) t.join();
  // All threads have been joined, so the list is read without the lock. At most 20 problems are
  // printed, while the check below gives the full count.
  for (size_t i = 0; i < problems.size() && i < 20; ++i) ADD_FAILURE() << problems[i];
  EXPECT_TRUE(problems.empty()) << problems.size() << " routines with problems";
  // Keeps the test from passing on a corpus that yielded hardly any routines.
  EXPECT_GT(routines.load(), 10000);
  std::printf("[ note ] %ld routines, %ld blocks, %ld unreachable blocks in %ld routines, %ld built without goto or finally\n",
              routines.load(), blocks.load(), unreachable.load(), withUnreachable.load(), fromBuild.load());
}

}  // namespace

namespace {

// The break and continue statements without a level of a file, each with the
// number of loops and switches around it in its routine.
class JumpDepths final : public TreeVisitor {
 public:
  struct Jump {
    JumpStmt* Statement;
    int Depth;
  };
  std::vector<Jump> Jumps;

  void VisitJumpStmt(JumpStmt& x) override {
    // A jump with any level expression is skipped, so the test can write a level of its own in its
    // place.
    if (x.Type() != JumpStmt::Types::Return && !x.Expression()) Jumps.push_back({&x, depth_});
  }
  // The loop and switch visits raise the depth only while their children are walked, so a jump in
  // a while inside a foreach gets depth 2.
  void VisitWhileStmt(WhileStmt& x) override { Nested([&] { TreeVisitor::VisitWhileStmt(x); }); }
  void VisitForStmt(ForStmt& x) override { Nested([&] { TreeVisitor::VisitForStmt(x); }); }
  void VisitForeachStmt(ForeachStmt& x) override { Nested([&] { TreeVisitor::VisitForeachStmt(x); }); }
  void VisitSwitchStmt(SwitchStmt& x) override { Nested([&] { TreeVisitor::VisitSwitchStmt(x); }); }
  void VisitFunctionDecl(FunctionDecl& x) override { Routine([&] { TreeVisitor::VisitFunctionDecl(x); }); }
  void VisitMethodDecl(MethodDecl& x) override { Routine([&] { TreeVisitor::VisitMethodDecl(x); }); }
  void VisitLambdaFunctionExpr(LambdaFunctionExpr& x) override {
    Routine([&] { TreeVisitor::VisitLambdaFunctionExpr(x); });
  }

 private:
  template <class F>
  void Nested(F f) {
    ++depth_;
    f();
    --depth_;
  }
  template <class F>
  void Routine(F f) {
    // A routine starts again from 0, since a jump cannot leave its function: a break in a closure
    // inside a loop has depth 0. The old depth comes back for the rest of the outer body.
    int saved = depth_;
    depth_ = 0;
    f();
    depth_ = saved;
  }
  int depth_ = 0;
};

int LineOf(const std::u16string& code, int32_t offset) {
  return 1 + static_cast<int>(std::count(code.begin(), code.begin() + offset, u'\n'));
}

// The lines at which the graphs of a text record a misplaced jump.
std::vector<int> MisplacedJumpLines(const std::u16string& code) {
  auto unit = CodeSourceUnit::ParseCode(code, u"m.php");
  std::vector<int> lines;
  for (LangElement* body : RoutineBodies::Of(unit->Ast())) {
    for (const auto& e : ControlFlowGraph::Build(unit, body)->ControlFlowErrors()) {
      const int32_t found = e->Info().Code();
      // Out of every loop, more levels than the loops around, a level below one.
      if (found == 2434 || found == 2449 || found == 2450) lines.push_back(LineOf(code, e->Span().Start));
    }
  }
  // Bodies come outermost first, not by line, so the lines are sorted. Duplicates stay, so an
  // error recorded twice shows up in a comparison.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// What php -l says of a text: the message of its fatal error and its line.
std::pair<std::string, int> PhpLint(const std::string& php, const std::string& path, const std::u16string& code) {
  {
    // The enclosing braces close the stream, and so flush the file, before php reads it.
    std::ofstream out(path, std::ios::binary);
    out << U8(code);
  }
  std::string output;
  if (FILE* p = popen(("'" + php + "' -n -l '" + path + "' 2>&1").c_str(), "r")) {
    char buf[4096];
    while (fgets(buf, sizeof buf, p)) output += buf;
    pclose(p);
  }
  // "PHP Fatal error:  <message> in <path> on line <n>"
  size_t at = output.find("Fatal error:");
  // A search that starts at npos finds nothing, so one missed part carries through to the single
  // test below. Looking for " in " together with the path keeps an " in " inside the message from
  // cutting it short.
  size_t in = output.find(" in " + path, at);
  size_t line = output.find(" on line ", in);
  if (at == std::string::npos || in == std::string::npos || line == std::string::npos) return {"", 0};
  // 12 is the length of "Fatal error:"; the spaces after it are skipped, however many there are.
  at = output.find_first_not_of(' ', at + 12);
  // 9 is the length of " on line "; atoi stops at the first character that is no digit.
  return {output.substr(at, in - at), std::atoi(output.c_str() + line + 9)};
}

}  // namespace

// Plants one misplaced jump at a time in real files, then expects php to refuse it with the known
// message and the graphs to record exactly one error, on the line php names.
TEST(FlowWordPressTest, MisplacedJumpsAgreeWithPhp) {
  std::vector<std::string> files = Quillon::Testing::WordPressFiles();
  std::string php = Quillon::Testing::FindPhp();
  if (files.empty() || php.empty()) GTEST_SKIP() << "WordPress or php is not installed";
  // The process id keeps test processes running at the same time from writing over each other's
  // file.
  std::string path = std::filesystem::temp_directory_path() / ("quillon-flow-" + std::to_string(::getpid()) + ".php");
  int breaks = 0, continues = 0;
  for (const std::string& file : files) {
    if (breaks >= 40 && continues >= 15) break;
    std::u16string code = U16(Quillon::Testing::ReadBytes(file));
    auto unit = CodeSourceUnit::ParseCode(code, u"w.php");
    JumpDepths depths;
    depths.VisitElement(unit->Ast());
    // A break one level above its loops.
    for (const auto& jump : depths.Jumps) {
      if (breaks >= 40) break;
      // With no loop around it the break would give a different message, so depth 0 is passed
      // over.
      if (jump.Statement->Type() != JumpStmt::Types::Break || jump.Depth == 0) continue;
      Span s = jump.Statement->Span();
      // Only this exact spelling is replaced, so the text put in its place is a complete statement
      // too.
      if (code.substr(static_cast<size_t>(s.Start), static_cast<size_t>(s.Length)) != u"break;") continue;
      // One more than the depth is the smallest level that fails: a break inside two loops becomes
      // "break 3;", for which php says "Cannot 'break' 3 levels".
      std::string level = std::to_string(jump.Depth + 1);
      std::u16string mutant = code.substr(0, static_cast<size_t>(s.Start)) + U16("break " + level + ";") +
                              code.substr(static_cast<size_t>(s.End()));
      auto [message, line] = PhpLint(php, path, mutant);
      EXPECT_EQ(message, "Cannot 'break' " + level + " levels") << file;
      EXPECT_EQ(MisplacedJumpLines(mutant), std::vector<int>{line}) << file << " line " << line;
      ++breaks;
      // One break per file, so the 40 come from 40 different files.
      break;
    }
    // A continue at the top level, where the file's code starts (files that
    // must begin with a namespace or declare are left alone).
    if (continues < 15 && code.rfind(u"<?php\n", 0) == 0 && code.find(u"namespace ") == std::u16string::npos &&
        code.find(u"declare(") == std::u16string::npos) {
      std::u16string mutant = u"<?php\ncontinue;\n" + code.substr(6);
      auto [message, line] = PhpLint(php, path, mutant);
      EXPECT_EQ(message, "'continue' not in the 'loop' or 'switch' context") << file;
      EXPECT_EQ(MisplacedJumpLines(mutant), std::vector<int>{line}) << file;
      ++continues;
    }
  }
  // Reached after failed checks too, since EXPECT lets the test run on.
  std::filesystem::remove(path);
  // The exact counts fail when the files offered too few places to plant a jump, so the comparison
  // cannot shrink unnoticed.
  EXPECT_EQ(breaks, 40);
  EXPECT_EQ(continues, 15);
}
