// The unreachable walk (which blocks no path reaches, how a routine ends) and
// the placing of a statement callback at a source position.
#include <gtest/gtest.h>

#include <algorithm>

#include "FlowTestSupport.h"
#include "analysis/flow/ExpressionValue.h"
#include "analysis/flow/StatementCallbackVisitor.h"
#include "analysis/flow/UnreachableBlockVisitor.h"
#include "platform/Exceptions.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Analysis::Visitors::StatementCallbackVisitor;
using Quillon::PHP::ControlFlow::Analysis::Visitors::UnreachableBlockVisitor;

// The unreachable blocks, each as its first statement's text, in print order.
std::vector<std::string> Unreachable(const Built& b, const UnreachableBlockVisitor::Result& r) {
  GraphPrinter p(*b.Graph, b.Code);
  std::vector<std::string> out;
  for (Block* block : p.Order()) {
    if (r.UnreachableBlocks.count(block)) out.push_back(p.Text(block->GetFirstElement()));
  }
  return out;
}

TEST(UnreachableBlockTest, BlocksThatNoPathReaches) {
  struct Case {
    const char* Code;
    std::vector<std::string> Unreachable;
  } cases[] = {
      {"return 1; echo 'after';", {"echo 'after';"}},
      {"if (true) { echo 1; } else { echo 2; }", {"echo 2;"}},
      {"while (false) { echo 1; } echo 2;", {"echo 1;"}},
      {"if (0) { echo 1; } if ('0.0') { echo 2; }", {"echo 1;"}},
      // The empty block after return leads into a label that a goto reaches.
      {"if ($x) goto a; return; a: echo 1;", {}},
      {"return; a: echo 1;", {"a:"}},
      {"throw new E; echo 1; echo 2;", {"echo 1;"}},
      // The empty block after an exit leads only into Exit, which holds no code.
      {"if ($a) { exit; } else { exit(1); }", {}},
      {"for (;;) { } echo 'never';", {"echo 'never';"}},
      {"for (;;) { break; } echo 'reached';", {}},
      {"switch ($a) { case 1: return; echo 'dead'; case 2: echo 2; }", {"echo 'dead';"}},
      {"while ($a) { continue; echo 'x'; }", {"echo 'x';"}},
      {"if ($a) { return; } else { return; } echo 'x';", {"echo 'x';"}},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code);
    auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get());
    EXPECT_EQ(Unreachable(b, r), c.Unreachable) << c.Code;
    EXPECT_FALSE(r.Incomplete) << c.Code;
  }
}

TEST(UnreachableBlockTest, HowARoutineEnds) {
  Built throws = Build("function f() { throw new E; }", true);
  auto t = UnreachableBlockVisitor::CollectUnreachableBlocks(throws.Graph.get());
  EXPECT_TRUE(t.ExitUnreachable);
  EXPECT_TRUE(t.ExceptionExitReachable);
  EXPECT_FALSE(t.FallsThrough);

  Built some = Build("function f($a) { if ($a) return 1; }", true);
  auto s = UnreachableBlockVisitor::CollectUnreachableBlocks(some.Graph.get());
  EXPECT_TRUE(s.FallsThrough);
  EXPECT_FALSE(s.ExitUnreachable);
  EXPECT_EQ(s.Returns.size(), 1u);

  Built all = Build("function f($a) { if ($a) { return 1; } return 2; }", true);
  auto a = UnreachableBlockVisitor::CollectUnreachableBlocks(all.Graph.get());
  EXPECT_FALSE(a.FallsThrough);
  ASSERT_EQ(a.Returns.size(), 2u);
  GraphPrinter p(*all.Graph, all.Code);
  EXPECT_EQ(p.Text(a.Returns[0]), "return 1;");
  EXPECT_EQ(p.Text(a.Returns[1]), "return 2;");
  EXPECT_FALSE(a.ExceptionExitReachable);

  // A throw inside a condition reaches the exception exit.
  Built inCondition = Build("function f($a) { if ($a ?? throw new E) { return 1; } return 2; }", true);
  EXPECT_TRUE(UnreachableBlockVisitor::CollectUnreachableBlocks(inCondition.Graph.get()).ExceptionExitReachable);
  EXPECT_THROW(UnreachableBlockVisitor::CollectUnreachableBlocks(nullptr), Quillon::Platform::ArgumentNullException);
}

// A walk's answer, for comparing with the one read from the build.
UnreachableBlockVisitor::Result Walk(ControlFlowGraph& graph) {
  UnreachableBlockVisitor walk;
  walk.VisitCFG(graph);
  return walk.TakeResult();
}

void ExpectSameAnswer(const UnreachableBlockVisitor::Result& a, const UnreachableBlockVisitor::Result& b,
                      const std::string& what) {
  EXPECT_EQ(a.UnreachableBlocks, b.UnreachableBlocks) << what;
  EXPECT_EQ(a.ExitUnreachable, b.ExitUnreachable) << what;
  EXPECT_EQ(a.ExceptionExitReachable, b.ExceptionExitReachable) << what;
  EXPECT_EQ(a.FallsThrough, b.FallsThrough) << what;
  EXPECT_EQ(a.Incomplete, b.Incomplete) << what;
  EXPECT_EQ(a.Returns, b.Returns) << what;
}

// Code without goto or finally keeps what the builder marked; the answer read
// from it, where it is read, is the walk's, returns in the walk's order.
TEST(UnreachableBlockTest, TheBuildsReckoningGivesTheWalksAnswer) {
  const char* cases[] = {
      "function f($a) { if ($a) { $x = 1; } else { return 1; } return 2; }",
      "function f($a) { while ($a) { if ($a) break; continue; echo 1; } return 3; echo 2; }",
      "function f($a) { do { if ($a) return 1; } while ($a); }",
      "function f($a) { for ($i = 0; $i < 3; $i++) { foreach ($a as $v) { if ($v) continue 2; return $v; } } }",
      "function f($a) { switch ($a) { case 1: return 1; case 2: break; default: echo 2; } echo 3; }",
      "function f($a) { try { return g(); } catch (E $e) { throw $e; } catch (F) { } echo 1; }",
      "function f($a) { foreach ($a as $v) { return; } throw new E; echo 'dead'; }",
      "function f($a) { for (;;) { if ($a) break 1; } for (;;) { } return 1; }",
      // Returns met by the walk out of source order, several of them.
      "function f($a) { switch ($a) { case 1: echo 1; break; case 2: return 2; default: return 5; } return 3; }",
      "function f($a) { if ($a) { echo 1; } elseif ($a > 1) { return 1; } else { return 2; } "
      "foreach ($a as $v) { if ($v) return 3; } return 4; }",
      "function f($a) { try { if ($a) return 1; g(); } catch (E $e) { return 2; } catch (F) { } return 3; }",
      "function f($a) { while ($a) { if ($a) { continue; } return 1; } do { return 2; } while ($a); return 3; }",
  };
  for (const char* code : cases) {
    Built b = Build(code, true);
    ASSERT_NE(b.Graph->BuildReachability(), nullptr) << code;
    ExpectSameAnswer(UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get()), Walk(*b.Graph), code);
  }
  // The walk meets the return after the if before the one in its else.
  Built order = Build("function f($a) { if ($a) { $x = 1; } else { return 1; } return 2; }", true);
  auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(order.Graph.get());
  ASSERT_EQ(r.Returns.size(), 2u);
  GraphPrinter p(*order.Graph, order.Code);
  EXPECT_EQ(p.Text(r.Returns[0]), "return 2;");
  // A goto or a finally leaves the answer to the walk.
  EXPECT_EQ(Build("function f() { a: goto a; }", true).Graph->BuildReachability(), nullptr);
  EXPECT_EQ(Build("function f() { try { } finally { } }", true).Graph->BuildReachability(), nullptr);
}

// What the analysis learns after the build (a condition's value, a call that
// never returns) is seen: the answer then comes from the walk.
TEST(UnreachableBlockTest, WhatIsLearntAfterTheBuildIsSeen) {
  using Quillon::PHP::ControlFlow::Analysis::Helpers::ExpressionValue;
  Built known = Build("function f($a) { if ($a) { echo 1; } else { echo 2; } }", true);
  auto* edge = static_cast<ConditionalEdge*>(known.Graph->Start()->NextEdge());
  ExpressionValue::SetValue(edge->Condition(), ExpressionValue::Bool(true));
  EXPECT_EQ(Unreachable(known, UnreachableBlockVisitor::CollectUnreachableBlocks(known.Graph.get())),
            std::vector<std::string>{"echo 2;"});

  Built stops = Build("function f() { g(); return 1; }", true);
  ControlFlowGraph& graph = *stops.Graph;
  graph.ReplaceNextEdge(*graph.Start(), graph.ExceptionExit());
  EXPECT_EQ(graph.BuildReachability(), nullptr);
  auto s = UnreachableBlockVisitor::CollectUnreachableBlocks(&graph);
  EXPECT_TRUE(s.ExitUnreachable);
  EXPECT_TRUE(s.ExceptionExitReachable);
  EXPECT_TRUE(s.Returns.empty());
}

// The walk looks into the expressions on edges only when the unit holds a
// throw that is no statement of its own; either way a throw in a condition,
// switch value, case label or foreach source reaches the exception exit.
TEST(UnreachableBlockTest, ThrowsInsideEdgeExpressions) {
  struct Case {
    const char* Code;
    int32_t NestedThrows;
    bool ExceptionExitReachable;
  } cases[] = {
      {"function f($a) { switch ($a ?? throw new E) { case 1: return 1; } return 2; }", 1, true},
      {"function f($a) { switch ($a) { case $b ?? throw new E: return 1; } return 2; }", 1, true},
      {"function f($a) { foreach ($a ?? throw new E as $v) { } }", 1, true},
      {"function f($a) { while ($a && (throw new E)) { } }", 1, true},
      // Throw statements are no throw expressions: the walk skips the edges.
      {"function f($a) { if ($a) { throw new E; } return 1; }", 0, true},
      {"function f($a) { if ($a) { return 1; } return 2; } throw new E;", 0, false},
      // A throw in another routine of the unit makes the walk look, and find none.
      {"function f($a) { if ($a) { return 1; } return 2; } function g($b) { return $b ?? throw new E; }", 1, false},
      // Not entered: the closure's body is a routine of its own.
      {"function f($a) { if (function () { return $x ?? throw new E; }) { return 1; } return 2; }", 1, false},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code, true);
    EXPECT_EQ(b.Unit->NestedThrowExpressions(), c.NestedThrows) << c.Code;
    EXPECT_EQ(b.Graph->MayThrowInExpressions(), c.NestedThrows != 0) << c.Code;
    auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get());
    EXPECT_EQ(r.ExceptionExitReachable, c.ExceptionExitReachable) << c.Code;
  }
  // A tree no nodes factory counted is looked into.
  Quillon::PHP::Syntax::SourceUnit bare(u"x.php");
  EXPECT_EQ(bare.NestedThrowExpressions(), -1);
  bare.AddNestedThrowExpressions(1);
  EXPECT_EQ(bare.NestedThrowExpressions(), -1);
  bare.StartCountingThrowExpressions();
  bare.AddNestedThrowExpressions(-1);  // a throw statement nobody counted
  bare.StartCountingThrowExpressions();
  EXPECT_EQ(bare.NestedThrowExpressions(), -1);
}

TEST(UnreachableBlockTest, AReturnCompletesThroughTheFinallyBlock) {
  Built b = Build("function f() { try { return 1; } finally { echo 'f'; } echo 'after'; }", true);
  ControlFlowGraph& g = *b.Graph;
  UnreachableBlockVisitor visitor;
  visitor.VisitCFG(g);
  auto* edge = dynamic_cast<TryCatchEdge*>(g.Start()->NextEdge());
  ASSERT_NE(edge, nullptr);
  // The walk's own tag allocation is the last one made: read the flags with it.
  FlagsTag<int> tag{g.TagCounter() - 6, 3};
  EXPECT_EQ(tag.GetFlagsFromTag(*edge->FinallyBlock()), UnreachableBlockVisitor::CompletingReturn);
  EXPECT_NE(tag.GetFlagsFromTag(*g.Exit()), 0);
  auto* leave = dynamic_cast<LeaveTryEdge*>(edge->FinallyBlock()->NextEdge());
  ASSERT_NE(leave, nullptr);
  EXPECT_EQ(tag.GetFlagsFromTag(*leave->Target()), 0);  // the try statement's end

  auto r = UnreachableBlockVisitor::CollectUnreachableBlocks(b.Graph.get());
  EXPECT_FALSE(r.ExitUnreachable);
  EXPECT_EQ(Unreachable(b, r), std::vector<std::string>{"echo 'after';"});
  // A throw completing through a finally reaches the exception exit.
  Built t = Build("function f() { try { throw new E; } finally { echo 1; } }", true);
  auto tr = UnreachableBlockVisitor::CollectUnreachableBlocks(t.Graph.get());
  EXPECT_TRUE(tr.ExceptionExitReachable);
  EXPECT_TRUE(tr.ExitUnreachable);
}

// The statements of the block the callback went into, with "@" for it.
std::string Placed(const Built& b, StatementCallbackVisitor::CallbackStmt* stmt) {
  GraphPrinter p(*b.Graph, b.Code);
  std::vector<Block*> blocks = p.Order();
  blocks.push_back(b.Graph->Exit());
  for (Block* block : blocks) {
    auto& list = block->Statements();
    if (std::find(list.begin(), list.end(), stmt) == list.end()) continue;
    std::string out = p.Id(block) + ":";
    for (Statement* s : list) out += " " + (s == stmt ? std::string("@") : p.Text(s));
    return out;
  }
  return "nowhere";
}

TEST(StatementCallbackTest, CallbacksGoWhereTheStateOfThePositionHolds) {
  struct Case {
    const char* Code;
    const char* Marker;  // the position is where this text starts
    int Offset;
    const char* Placed;
    bool Function = false;
  } cases[] = {
      // In a condition: the end of the block that holds it, before the branch.
      {"$a = 1; if ($a > 1) { echo 1; }", "> 1", 0, "0: $a = 1; @"},
      // On the right of an assignment: before it; on the variable: after it.
      {"$y = 0; $x = f($y); echo $x;", "f(", 0, "0: $y = 0; @ $x = f($y); echo $x;"},
      {"$y = 0; $x = f($y); echo $x;", "$x =", 1, "0: $y = 0; $x = f($y); @ echo $x;"},
      // Between blocks: the start of the next one.
      {"if ($a) { echo 1; }\n\n echo 2;", "\n\n", 1, "2: @ echo 2;"},
      // After all code: the exit block, which stands for the body's last
      // character, where every path has come together.
      {"function f() { echo 1; if ($a) { echo 2; }   }", "   ", 1, "X: @", true},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code, c.Function);
    std::u16string code = b.Code;
    int32_t position = static_cast<int32_t>(code.find(U16(c.Marker))) + c.Offset;
    int calls = 0;
    Span body = c.Function ? b.BodySpan : Span(0, static_cast<int32_t>(code.size()));
    auto* stmt = StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), body, position, [&] { ++calls; }, 0);
    EXPECT_EQ(Placed(b, stmt), c.Placed) << c.Code;
    // Any visitor that visits it calls back.
    TreeVisitor plain;
    stmt->VisitMe(plain);
    EXPECT_EQ(calls, 1);
  }
}

// After the last statement of a routine that never ends normally, the only
// block ahead is the exception exit, and only when the walk meets a throw in
// an enumeree, a switch value or a case label; a walk that skipped those
// expressions would put the callback in a block behind the position.
TEST(StatementCallbackTest, AThrowInsideAnEdgeExpressionLeadsTheWalkToTheExceptionExit) {
  struct Case {
    const char* Code;
    bool InExceptionExit;
  } cases[] = {
      {"function f($a) { foreach ($a ?? throw new E as $v) { } for (;;) { }   }", true},
      {"function f($a) { switch ($a ?? throw new E) { case 1: break; } for (;;) { }   }", true},
      {"function f($a) { switch ($a) { case $b ?? throw new E: break; } for (;;) { }   }", true},
      // A throw elsewhere in the unit: the variable enumeree still leads nowhere else.
      {"function f($a) { foreach ($a as $v) { } for (;;) { }   } function g($b) { return $b ?? throw new E; }", false},
      {"function f($a) { foreach ($a as $v) { } switch ($a) { case 1: break; } for (;;) { }   }", false},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code, true);
    const int32_t position = static_cast<int32_t>(b.Code.find(u"   ")) + 1;
    auto* stmt = StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), b.BodySpan, position, [] {}, 0);
    const auto& exceptionExit = b.Graph->ExceptionExit()->Statements();
    const bool inExceptionExit = std::find(exceptionExit.begin(), exceptionExit.end(), stmt) != exceptionExit.end();
    EXPECT_EQ(inExceptionExit, c.InExceptionExit) << c.Code;
  }
}

TEST(StatementCallbackTest, PlacementOneAndBadArguments) {
  Built b = Build("$y = 0; $x = f($y);");
  int32_t position = static_cast<int32_t>(b.Code.find(u"$x"));
  Span body(0, static_cast<int32_t>(b.Code.size()));
  auto* stmt = StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), body, position + 1, [] {}, 1);
  EXPECT_EQ(Placed(b, stmt), "0: $y = 0; @ $x = f($y);");
  EXPECT_THROW(StatementCallbackVisitor::InstallCallbackAt(nullptr, body, 1, [] {}, 0),
               Quillon::Platform::ArgumentNullException);
  EXPECT_THROW(StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), body, -1, [] {}, 0),
               Quillon::Platform::ArgumentException);
  EXPECT_THROW(StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), body, position, [] {}, 2),
               Quillon::Platform::ArgumentException);
  EXPECT_THROW(StatementCallbackVisitor::InstallCallbackAt(b.Graph.get(), body, position, nullptr, 0),
               Quillon::Platform::ArgumentNullException);
}

}  // namespace
