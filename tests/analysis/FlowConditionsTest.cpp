// What conditions tell each branch, and how the worklist carries states along
// the edges: narrowing by comparisons, isset, instanceof and the logical
// operators; parked blocks, loops and repeated walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FlowAnalysisTestSupport.h"
#include "analysis/flow/BlockWorklist.h"
#include "analysis/flow/DistinctQueue.h"

namespace {

using namespace FlowAnalysisTesting;

struct VarCase {
  const char* Code;  // a function
  const char16_t* Variable;
  const char* Expected;  // at the function's end
};

void CheckAtExit(const std::vector<VarCase>& cases) {
  for (const VarCase& c : cases) {
    Analysed a = Analyse(c.Code, true);
    EXPECT_EQ(Members(a.AtExit(c.Variable)), Members(c.Expected))
        << c.Code << "  $" << FlowTesting::U8(c.Variable);
  }
}

TEST(FlowConditionsTest, ComparisonsNarrow) {
  CheckAtExit({
      {"function f(?int $x) { if ($x === null) { $a = $x; } else { $b = $x; } }", u"a", "null"},
      {"function f(?int $x) { if ($x === null) { $a = $x; } else { $b = $x; } }", u"b", "int"},
      {"function f(?int $x) { if ($x !== null) { $a = $x; } else { $b = $x; } }", u"a", "int"},
      {"function f(?int $x) { if ($x !== null) { $a = $x; } else { $b = $x; } }", u"b", "null"},
      {"function f(?int $x) { if (null === $x) { $a = $x; } }", u"a", "null"},
      // A string literal on either side gives the variable the literal's type.
      {"function f(?int $x) { if ($x === 'a') { $a = $x; } }", u"a", "string"},
      {"function f(?int $x) { if ('a' === $x) { $a = $x; } }", u"a", "string"},
      {"function f(?string $x) { if ($x == 5) { $a = $x; } }", u"a", "int"},
      {"function f(int $x) { if ($x == true) { $a = $x; } }", u"a", "int|bool"},
      {"function f(?int $x) { if ($x != null) { $a = $x; } }", u"a", "int"},
      {"function f(string $cls) { if ($cls === Foo::class) { $a = $cls; } }", u"a", "class-string<Foo>"},
      {"function f(?int $x) { if ($x < 5) { $a = $x; } }", u"a", "int|null"},
      {"function f(int $a, string $b) { if ($a == $b) { $x = $a; $y = $b; } }", u"x", "int|string"},
      {"function f(int $a, string $b) { if ($a == $b) { $x = $a; $y = $b; } }", u"y", "int|string"},
  });
}

TEST(FlowConditionsTest, TestsNarrow) {
  CheckAtExit({
      {"function f(?int $x) { if (isset($x)) { $a = $x; } else { $b = $x; } }", u"a", "int"},
      {"function f(?int $x) { if (isset($x)) { $a = $x; } else { $b = $x; } }", u"b", "null"},
      {"function f(?int $x, ?int $y) { if (!isset($x, $y)) { $b = $x; } }", u"b", "int|null"},
      {"function f(?int $x) { if (!isset($x)) { $b = $x; } }", u"b", "null"},
      {"function f(?Foo $x) { if ($x instanceof Foo) { $a = $x; } else { $b = $x; } }", u"a", "Foo"},
      {"function f(?Foo $x) { if ($x instanceof Foo) { $a = $x; } else { $b = $x; } }", u"b", "null"},
      {"function f(?Foo $x) { if (!($x instanceof Foo)) { $b = $x; } }", u"b", "null"},
      {"function f(?int $a, ?string $b) { if (isset($a) && isset($b)) { $x = $a; $y = $b; } }", u"x", "int"},
      {"function f(?int $a, ?string $b) { if (isset($a) && isset($b)) { $x = $a; $y = $b; } }", u"y", "string"},
      // The false branch of a && b: (a true, b false) joined with (a false).
      {"function f(?int $a, ?string $b) { if (isset($a) && isset($b)) { } else { $x = $a; $y = $b; } }", u"x",
       "int|null"},
      {"function f(?int $a, ?string $b) { if (isset($a) && isset($b)) { } else { $x = $a; $y = $b; } }", u"y",
       "string|null"},
      {"function f(?int $a) { if (!isset($a) || $a > 1) { $x = $a; } }", u"x", "int|null"},
      // The right operand's own outcome is not folded into the narrowing.
      {"function f(?int $a) { if (isset($a) || false) { $x = $a; } }", u"x", "int|null"},
      {"function f(?int $x) { $y = $x !== null ? $x : 0; }", u"y", "int"},
      {"function f(?int $x) { $y = match (true) { $x !== null => $x, default => 0 }; }", u"y", "int"},
      {"function f() { $x = 1; $y = match ($x) { 1 => $z = 'a', 2 => $z = 2.5 }; }", u"z", "string|float"},
  });
  // Up to 16 logical operators narrow; a condition with more does not.
  std::string narrowed = "function f(?int $x, $c) { $a = isset($x)", plain = narrowed;
  for (int i = 0; i < 16; ++i) narrowed += " && $c";
  for (int i = 0; i < 17; ++i) plain += " && $c";
  narrowed += " ? $x : 0; }";
  plain += " ? $x : 0; }";
  EXPECT_EQ(Analyse(narrowed, true).AtExit(u"a"), "int");
  EXPECT_EQ(Members(Analyse(plain, true).AtExit(u"a")), Members("int|null"));
  // Operands under && are seen only narrowed: no plain visit reads $x first.
  Analysed a = Analyse("function f(?int $x) { $r = isset($x) && $x > 0; }", true);
  EXPECT_EQ(a.TypeOf("$x > 0"), "bool");
}

TEST(FlowConditionsTest, ParkedBlocksAndLoops) {
  // The body of if (false) is walked last and its state never reaches the end.
  Analysed never = Analyse("function f() { if (false) { $a = 1; } }", true);
  EXPECT_EQ(never.TypeOf("$a = 1"), "int");
  EXPECT_EQ(never.AtExit(u"a"), "void");
  EXPECT_FALSE(never.InitializedAtExit(u"a"));

  CheckAtExit({
      // The end of while (true) is reached by break only.
      {"function f($c) { $x = 'a'; while (true) { $x = 1; if ($c) { break; } $x = 2.5; } }", u"x", "int"},
      // An empty array's loop body is never run: the end has the state before the loop.
      {"function f() { $x = 'a'; foreach ([] as $v) { $x = 1; } }", u"x", "string"},
      {"function f() { $x = 'a'; foreach ([1, 2] as $k => $v) { $x = $v; } }", u"x", "string|int"},
      {"function f() { foreach (['a' => 1] as $k => $v) { $y = $v; } }", u"y", "int"},
      {"function f(?Foo $x) { switch (true) { case $x instanceof Foo: $a = $x; break; } }", u"a", "Foo"},
      {"function f() { $i = 0; while ($i < 10) { $i = $i . 'x'; } }", u"i", "int|string"},
      {"function f() { try { $a = 1; } catch (FooException $e) { $b = $e; } }", u"b", "FooException"},
      {"function f() { try { $a = 1; $a = 'x'; } catch (Exception $e) { $b = $a; } }", u"b", "string"},
  });

  // Each round nests the array once more; the nesting collapses and the walk stops.
  Analysed widening = Analyse("function f() { $a = 1; for ($i = 0; $i < 10; $i++) { $a = [$a]; } }", true);
  for (const auto& [block, walks] : widening.Visitor->Walks) EXPECT_LE(walks, 8);
  EXPECT_EQ(Members(widening.AtExit(u"a")), Members("int|array<array|int>"));

  Analysed used = Analyse("function f() { try { } catch (FooException $e) { } }", true);
  const int e = used.Table->GetVarInfo(u"e").SpanStart ? used.Initial->Common().IndexOf(u"e") : -1;
  ASSERT_GE(e, 0);
  EXPECT_TRUE((used.Initial->Common().UsedVars() >> e) & 1);
}

TEST(FlowConditionsTest, RepeatedWalks) {
  Analysed a = Analyse("function f(int $p) { $y = $p; }", true);
  EXPECT_EQ(a.AtExit(u"y"), "int");
  a.Initial->SetVar(u"p", a.Ctx().GetStringTypeMask());
  a.Again(false);  // merges into the states the first walk left
  EXPECT_EQ(Members(a.AtExit(u"y")), Members("int|string"));
  a.Again(true);  // clears them first
  EXPECT_EQ(a.AtExit(u"y"), "string");
}

TEST(FlowConditionsTest, WorklistPieces) {
  Quillon::PHP::ControlFlow::Analysis::Helpers::DistinctQueue<int> queue;
  EXPECT_TRUE(queue.Enqueue(1));
  EXPECT_TRUE(queue.Enqueue(2));
  EXPECT_FALSE(queue.Enqueue(1));  // waiting already
  int item = 0;
  ASSERT_TRUE(queue.TryDequeue(item));
  EXPECT_EQ(item, 1);
  EXPECT_TRUE(queue.Enqueue(1));  // taken, so it may come again
  EXPECT_EQ(std::vector<int>(queue.begin(), queue.end()), (std::vector<int>{2, 1}));

  // The block worklist takes blocks in reverse post-order whatever their
  // arrival, each once at a time; a block no edge leads to (3, the loop's
  // unreachable continue) comes after all others. A walk given up with
  // blocks waiting leaves nothing waiting for the next walk of the graph.
  {
    FlowTesting::Built loop = FlowTesting::Build("for (;;) { if ($a) { break; } echo 1; } echo 2;");
    FlowTesting::GraphPrinter printer(*loop.Graph, loop.Code);
    ASSERT_EQ(printer.Print(), "0: -> 1\n1: -> if($a) 2 : 3\n2: break; -> 4\n3: echo 1; -> 1\n4*: echo 2; -> X\n5*: -> 3");
    std::unordered_map<std::string, CF::Graph::Block*> block;
    for (CF::Graph::Block* b : printer.Order()) block[printer.Id(b)] = b;
    block["X"] = loop.Graph->Exit();
    Quillon::PHP::ControlFlow::Analysis::Helpers::BlockWorklist worklist;
    auto drain = [&] {
      std::string taken;
      for (CF::Graph::Block* b = nullptr; worklist.TryDequeue(b);) taken += printer.Id(b);
      return taken;
    };
    for (int walk = 0; walk < 2; ++walk) {
      worklist.Reset(*loop.Graph);
      for (const char* id : {"5", "X", "4", "3", "0", "2", "1"}) EXPECT_TRUE(worklist.Enqueue(block[id])) << id;
      EXPECT_FALSE(worklist.Enqueue(block["3"]));
      EXPECT_EQ(drain(), "0124X35") << walk;
      EXPECT_TRUE(worklist.Enqueue(block["3"]));  // taken, so it may come again
      EXPECT_FALSE(worklist.Empty());
      // The first walk ends with 3 still waiting.
    }
    worklist.Reset(*loop.Graph);
    EXPECT_TRUE(worklist.Empty());
    EXPECT_TRUE(worklist.Enqueue(block["3"]));
    EXPECT_EQ(drain(), "3");
  }

  // A graph of more than a hundred blocks, enqueued last first: they still
  // come in walk order, and a block of the front enqueued once the walk is
  // near the end (a loop's head again) comes before the rest of the end.
  {
    std::string code = "while ($c) {";
    for (int i = 0; i < 80; ++i) code += " if ($c) { echo " + std::to_string(i) + "; }";
    code += " }";
    FlowTesting::Built many = FlowTesting::Build(code);
    FlowTesting::GraphPrinter printer(*many.Graph, many.Code);
    std::vector<CF::Graph::Block*> blocks = printer.Order();
    ASSERT_GT(blocks.size(), 128u);
    Quillon::PHP::ControlFlow::Analysis::Helpers::BlockWorklist worklist;
    worklist.Reset(*many.Graph);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) EXPECT_TRUE(worklist.Enqueue(*it));
    std::vector<CF::Graph::Block*> taken;
    for (CF::Graph::Block* b = nullptr; taken.size() + 2 < blocks.size() && worklist.TryDequeue(b);) taken.push_back(b);
    EXPECT_TRUE(std::is_sorted(taken.begin(), taken.end(),
                               [](auto* a, auto* b) { return a->WalkOrder() < b->WalkOrder(); }));
    CF::Graph::Block* front = taken.front();
    EXPECT_TRUE(worklist.Enqueue(front));
    CF::Graph::Block* next = nullptr;
    ASSERT_TRUE(worklist.TryDequeue(next));
    EXPECT_EQ(next, front);
    for (CF::Graph::Block* b = nullptr; worklist.TryDequeue(b);) taken.push_back(b);
    EXPECT_EQ(taken.size(), blocks.size());
    EXPECT_TRUE(worklist.Empty());
  }

  Analysed a = Analyse("function f() {}", true);
  EXPECT_THROW(TestVisitor(nullptr, a.Routine, Options{}), std::invalid_argument);
  EXPECT_THROW(TestVisitor(a.Table->SharedTypeCtx(), nullptr, Options{}), std::invalid_argument);

  // instanceof records that the class exists on the true branch.
  Analysed exists = Analyse("function f($x) { if ($x instanceof Foo) { return; } }", true);
  bool found = false;
  for (const auto& [block, walks] : exists.Visitor->Walks) {
    auto* state = Vi::AnalysisVisitor::GetBlockState(*block);
    if (state && state->ClassExists(u"Foo").value_or(false)) found = true;
  }
  EXPECT_TRUE(found);

  // $this in a trait's method is an object of the trait itself.
  auto p = FlowStateTesting::Parse(u"trait T { function m() { return $this->p; } }");
  auto* method = p->First<Ast::MethodDecl>();
  auto routine = CF::RoutineFactory::CreateRoutine(method);
  std::shared_ptr<An::LocalsTable> table;
  std::unique_ptr<An::LocalsState> initial;
  An::LocalsTable::Create(*routine, nullptr, {}, table, initial);
  auto graph = CF::Graph::ControlFlowGraph::Build(p->Unit, method->Body());
  TestVisitor visitor(table->SharedTypeCtx(), routine, Options{});
  visitor.AnalyseGraph(*graph, *initial, false);
  ASSERT_EQ(visitor.ObjectMasks.size(), 1u);
  EXPECT_EQ(FlowTesting::U8(table->TypeCtx().ToString(visitor.ObjectMasks[0])), "T");
}

}  // namespace
