// The control-flow graph and its builder: blocks and edges of statements, in
// the compact text form of FlowTestSupport.h.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FlowTestSupport.h"
#include "analysis/errors/CommonError.h"
#include "analysis/flow/BuilderVisitor.h"
#include "platform/Exceptions.h"

namespace {

using namespace FlowTesting;
using Quillon::PHP::ControlFlow::Collections::BitMaskUlong;

struct GraphCase {
  const char* Code;
  const char* Graph;
};

TEST(GraphBuilderTest, StatementsBecomeBlocksAndEdges) {
  const GraphCase cases[] = {
      {"$a = 1; if ($a) { echo 1; } elseif ($b) { echo 2; } else { echo 3; } echo 4;",
       "0: $a = 1; -> if($a) 1 : 2\n1: echo 1; -> 3\n2: -> if($b) 4 : 5\n3: echo 4; -> X\n4: echo 2; -> 3\n5: echo 3; -> 3"},
      // A switch without default has a last empty case for "no case matched";
      // each case falls through into the next.
      {"switch ($x) { case 1: echo 1; break; case 2: echo 2; }",
       "0: -> switch($x) 1,2,3\n1: echo 1; | break; -> 4\n2: echo 2; -> 3\n3: -> 4\n4: -> X\n5*: -> 2"},
      // Only a break reaches the end of a loop without condition.
      {"for (;;) {} echo 1;", "0: -> 1\n1: -> 1\n2*: echo 1; -> X"},
      {"for (;;) { break; } echo 1;", "0: -> 1\n1: break; -> 2\n2*: echo 1; -> X\n3*: -> 1"},
      // Initialisers and all conditions but the last are plain statements.
      {"for ($i = 0, $j = 0; $i < 1, $j < 2; $i++) { echo $i; }",
       "0: $i = 0 | $j = 0 -> 1\n1: $i < 1 -> if($j < 2) 2 : 3\n2: echo $i; -> 4\n3: -> X\n4: $i++ -> 1"},
      // Gotos before and after the label reach the one label block; the second
      // label goes on in a block of its own.
      {"goto a; echo 1; a: echo 2; goto a; a: echo 3;",
       "0: goto a; -> 1\n1: a: | echo 2; | goto a; -> 1\n2*: echo 1; -> 1\n3*: -> 4\n4: a: | echo 3; -> X"},
      // return leaves the try body by region 0, a catch by region 1, and the
      // finally block plainly.
      {"try { return 1; } catch (E $e) { return 2; } finally { return 3; }",
       "0: -> try 1 catch 2 finally 3\n1: return 1; -> leave0 X\n2: return 2; -> leave1 X\n3: return 3; -> X\n4*: -> leave0 5\n5: -> X\n6*: -> leave1 5\n7*: -> leave2 5"},
      {"try { f(); } catch (A | B) { } ", "0: -> try 1 catch 2\n1: f(); -> leave0 3\n2: -> leave1 3\n3: -> X"},
      {"try { throw new E; } finally { }", "0: -> try 1 finally 2\n1: throw new E; -> leave0 E\n2: -> leave2 3\n3: -> X\n4*: -> leave0 3"},
      // continue goes to the move-next block, and in a do-while to the body.
      {"foreach ($arr as $k => $v) { continue; } do { if ($d) continue; } while ($c);",
       "0: -> foreach($arr) 1\n1: -> next 2 : 3\n2: continue; -> 1\n3: -> 4\n4: -> if($d) 5 : 6\n5: continue; -> 4\n6: -> if($c) 4 : 7\n7: -> X\n8*: -> 1\n9*: -> 6"},
      // A switch without items still evaluates its value.
      {"switch (f()) {} exit(1); echo 1;", "0: f() | exit(1); -> E\n1*: echo 1; -> X"},
      // Declarations: only conditional ones are part of the flow.
      {"function f() { return 1; } class A {} if ($a) { function g() {} } /** @var int $x */ $x = 1;",
       "0: -> if($a) 1 : 2\n1: function g() {} -> 2\n2: /** @var int $x */ | $x = 1; -> X"},
      {"while ($a) { echo 1; }", "0: -> 1\n1: -> if($a) 2 : 3\n2: echo 1; -> 1\n3: -> X"},
      {"namespace A { echo 1; } echo 2;", "0: echo 1; | echo 2; -> X"},
  };
  for (const GraphCase& c : cases) {
    Built b = Build(c.Code);
    EXPECT_EQ(Print(b), c.Graph) << c.Code;
    EXPECT_TRUE(b.Graph->ControlFlowErrors().empty()) << c.Code;
  }
}

TEST(GraphBuilderTest, MisplacedJumpsGoToTheExceptionExitWithAnError) {
  struct Case {
    const char* Code;
    const char* Graph;
    int Errors;
    int32_t ErrorCode;  // of each error
  } cases[] = {
      {"while ($a) { break 2; }", "0: -> 1\n1: -> if($a) 2 : 3\n2: break 2; -> E\n3: -> X\n4*: -> 1", 1, 2449},
      // Levels 0 and -1 are taken as 1; PHP refuses the literal 0.
      {"while ($a) { break 0; continue -1; }", "0: -> 1\n1: -> if($a) 2 : 3\n2: break 0; -> 3\n3: -> X\n4*: continue -1; -> 1\n5*: -> 1", 1,
       2450},
      {"continue;", "0: continue; -> E\n1*: -> X", 1, 2434},
      // A variable level counts as 1; continue in a switch acts as break.
      {"switch ($a) { default: continue; } while (1) { break $n; }",
       "0: -> switch($a) 1\n1: continue; -> 2\n2: -> 3\n3: -> if(1) 4 : 5\n4: break $n; -> 5\n5: -> X\n6*: -> 2\n7*: -> 3", 0, 0},
  };
  for (const Case& c : cases) {
    Built b = Build(c.Code);
    EXPECT_EQ(Print(b), c.Graph) << c.Code;
    auto errors = b.Graph->ControlFlowErrors();
    ASSERT_EQ(static_cast<int>(errors.size()), c.Errors) << c.Code;
    for (const auto& e : errors) {
      EXPECT_EQ(e->Info().Code(), c.ErrorCode) << c.Code;
      // Only a jump with no loop around it is offered a return in its place.
      EXPECT_EQ(e->Suggestion().has_value(), c.ErrorCode == 2434) << c.Code;
    }
  }
  // The error stands at the jump statement.
  Built b = Build("while ($a) { break 2; }");
  auto errors = b.Graph->ControlFlowErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(U8(b.Code.substr(errors[0]->Span().Start, errors[0]->Span().Length)), "break 2;");
}

TEST(GraphBuilderTest, LabelsRecordUseDefinitionAndRedeclaration) {
  Built b = Build("goto a; a: ; a: goto b;");
  ASSERT_EQ(b.Graph->Labels().size(), 2u);
  const auto* a = b.Graph->Labels()[0];
  const auto* l = b.Graph->Labels()[1];
  EXPECT_EQ(a->Label, u"a");
  EXPECT_TRUE(HasFlag(a->Flags, LabelBlockFlags::Defined));
  EXPECT_TRUE(HasFlag(a->Flags, LabelBlockFlags::Used));
  EXPECT_TRUE(HasFlag(a->Flags, LabelBlockFlags::Redeclared));
  EXPECT_EQ(a->GotoSpan.Start, 6);
  EXPECT_EQ(a->LabelSpan.Start, 14);
  EXPECT_EQ(l->Flags, LabelBlockFlags::Used);
  EXPECT_FALSE(l->LabelSpan.IsValid());
  EXPECT_TRUE(Build("echo 1;").Graph->Labels().empty());
}

// A statement that hands the builder a whole file's node.
struct FileAsStatement final : Statement {
  GlobalCode* File;
  explicit FileAsStatement(GlobalCode* file) : Statement(Quillon::PHP::Text::Span(0, 1)), File(file) {}
  void VisitMe(TreeVisitor& v) override { v.VisitGlobalCode(*File); }
};

TEST(GraphBuilderTest, BuilderRefusesAWholeFile) {
  auto unit = CodeSourceUnit::ParseCode(u"<?php echo 1;", u"t.php");
  FileAsStatement wrapper(unit->Ast());
  Statement* statements[] = {&wrapper};
  EXPECT_THROW(BuilderVisitor{statements}, Quillon::Platform::InvalidOperationException);
}

TEST(GraphTest, BitMasksAndFlagTags) {
  EXPECT_EQ(BitMaskUlong::AllBits(0), 0u);
  EXPECT_EQ(BitMaskUlong::AllBits(63), 0x7FFFFFFFFFFFFFFFull);
  EXPECT_EQ(BitMaskUlong::AllBits(64), ~0ull);
  EXPECT_EQ(BitMaskUlong::AllBits(100), ~0ull);

  Built b = Build("echo 1;");
  ControlFlowGraph& g = *b.Graph;
  auto earlier = FlagsTag<int>::Allocate(g, 1);
  earlier.SetFlags(*g.Start(), 1);
  auto tag = FlagsTag<int>::Allocate(g, 3);
  EXPECT_EQ(tag.FirstTag, earlier.FirstTag + 1);
  EXPECT_EQ(g.TagCounter(), tag.FirstTag + 6);  // seven values
  EXPECT_EQ(tag.GetFlagsFromTag(*g.Start()), 0);  // an earlier allocation's tag
  tag.SetFlags(*g.Exit(), 5);
  EXPECT_EQ(tag.GetFlagsFromTag(*g.Exit()), 5);
  EXPECT_EQ(earlier.GetFlagsFromTag(*g.Exit()), 0);
  try {
    FlagsTag<int>::Allocate(g, 9);
    FAIL();
  } catch (const Quillon::Platform::ArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.ParamName(), "bits");
  }
  EXPECT_THROW(FlagsTag<int>::Allocate(g, 0), Quillon::Platform::ArgumentOutOfRangeException);
}

// The blocks' lists lie side by side in one piece of the arena: a statement
// inserted into one (a callback) leaves its neighbours' statements as they are.
TEST(GraphTest, StatementInsertedIntoABlockLeavesTheNextBlocksAlone) {
  Built b = Build("$a = 1; if ($b) { $c = 2; } $d = 3;");
  ASSERT_EQ(Print(b), "0: $a = 1; -> if($b) 1 : 2\n1: $c = 2; -> 2\n2: $d = 3; -> X");
  Block* first = b.Graph->Start();
  auto* edge = static_cast<ConditionalEdge*>(first->NextEdge());
  Statement* last = edge->FalseTarget()->Statements().front();
  first->Statements().Append(b.Graph->Arena(), last);
  edge->TrueTarget()->Statements().Insert(b.Graph->Arena(), 0, last);
  EXPECT_EQ(Print(b), "0: $a = 1; | $d = 3; -> if($b) 1 : 2\n1: $d = 3; | $c = 2; -> 2\n2: $d = 3; -> X");
}

// A graph's arena is emptied and kept for the next graph: what the walks kept
// in the bags of its blocks and edges goes with the graph, the blocks with
// empty bags cost nothing, and the next graph built in the kept arena is
// whole.
TEST(GraphTest, ValuesKeptOnBlocksAndEdgesGoWithTheGraph) {
  struct Kept {
    std::shared_ptr<int> Value;
  };
  const char* code = "$a = 1; if ($b) { $c = 2; } foreach ($d as $e) { echo $e; } $f = 3;";
  std::weak_ptr<int> onBlock, onEdge;
  std::string printed;
  {
    Built b = Build(code);
    printed = Print(b);
    auto value = std::make_shared<int>(1);
    onBlock = value;
    Block* last = static_cast<ConditionalEdge*>(b.Graph->Start()->NextEdge())->FalseTarget();
    last->SetProperty(Kept{value});
    auto edgeValue = std::make_shared<int>(2);
    onEdge = edgeValue;
    last->NextEdge()->SetProperty(Kept{std::move(edgeValue)});
    value.reset();
    ASSERT_FALSE(onBlock.expired());
    ASSERT_FALSE(onEdge.expired());
  }
  EXPECT_TRUE(onBlock.expired());
  EXPECT_TRUE(onEdge.expired());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Print(Build(code)), printed);
}

TEST(GraphTest, FirstElementSkipsDocCommentsAndFollowsEmptyBlocks) {
  // Doc comments and empty statements only: no first element, though the
  // successor has one.
  Built doc = Build("/** @var int $x */ ; a: echo 1;");
  EXPECT_EQ(doc.Graph->Start()->GetFirstElement(), nullptr);
  // An empty block before a condition starts at the condition.
  Built cond = Build("while ($a < 1) { echo 1; }");
  Block* loopHead = static_cast<SimpleEdge*>(cond.Graph->Start()->NextEdge())->Target();
  GraphPrinter p(*cond.Graph, cond.Code);
  EXPECT_EQ(p.Text(cond.Graph->Start()->GetFirstElement()), "$a < 1");
  EXPECT_EQ(p.Text(loopHead->GetFirstElement()), "$a < 1");
  Built each = Build("foreach ($list as $v) {}");
  EXPECT_EQ(GraphPrinter(*each.Graph, each.Code).Text(each.Graph->Start()->GetFirstElement()), "$list");
  // A cycle of empty blocks.
  Built loop = Build("a: goto a;");
  Built empty = Build("for (;;) {}");
  EXPECT_EQ(empty.Graph->Start()->GetFirstElement(), nullptr);
  EXPECT_NE(loop.Graph->Start()->GetFirstElement(), nullptr);
}

TEST(GraphTest, EdgeTargetsAndTheTryScopeOfALeaveEdge) {
  Built b = Build("try { f(); } finally { }");
  auto* edge = dynamic_cast<TryCatchEdge*>(b.Graph->Start()->NextEdge());
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->Targets(), (std::vector<Block*>{edge->BodyBlock(), edge->FinallyBlock()}));
  TryCatchEdge bare(b.Graph->Exit(), {}, nullptr);
  EXPECT_EQ(bare.Targets(), std::vector<Block*>{b.Graph->Exit()});
  try {
    LeaveTryEdge leave(nullptr, b.Graph->Exit(), nullptr, 0);
    FAIL();
  } catch (const Quillon::Platform::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), "tryscope");
  }
}

// Graphs that a thread's own objects still hold when the thread ends, made
// before or after the thread's first graph: those objects end after or before
// what the thread keeps for its next graphs, and either way each graph lets
// its memory go once.
TEST(GraphTest, GraphsHeldByAThreadsObjectsEndWithTheThread) {
  struct Holder {
    Holder() {}  // made when first reached, on each thread
    std::vector<Built> graphs;
  };
  for (const bool holderFirst : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      std::thread thread([holderFirst] {
        thread_local Holder held;
        if (holderFirst) held.graphs.reserve(4);
        // Graphs that end on the thread leave it their memory to keep.
        for (int i = 0; i < 3; ++i) EXPECT_NE(Build("$a = " + std::to_string(i) + "; if ($a) { echo 1; }").Graph, nullptr);
        for (int i = 0; i < 3; ++i) held.graphs.push_back(Build("while ($b) { $b--; } echo " + std::to_string(i) + ";"));
        EXPECT_EQ(Print(held.graphs.front()), Print(Build("while ($b) { $b--; } echo 0;")));
      });
      thread.join();
    }
  }
}

}  // namespace
