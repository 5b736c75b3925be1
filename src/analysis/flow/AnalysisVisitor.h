#pragma once
// The worklist walk of a routine's graph: every block gets the state of the
// variables on its entry, is walked from that state, and its edge hands the
// resulting state on to the blocks it leads to, which are walked again only
// when their entry state grew. Conditions are walked once per outcome so that
// each branch starts from a state narrowed for it. What a statement does to
// the state belongs to the subclasses.
//
// Blocks that only an edge known never to be taken reaches (the body of an
// `if (false)`) are parked and walked once everything reachable has settled,
// in the order they were parked; their states never flow back.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/flow/BlockWorklist.h"
#include "analysis/flow/GraphVisitor.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/types/TypeRefContext.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax::Ast {
class DirectStMtdCall;
class EncapsedExpression;
struct CallSignature;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using TypeRef::TypeRefContext;
using TypeRef::TypeRefMask;

// The outcome of a condition a state is narrowed to; AnyResult is a plain visit.
enum class ConditionBranch : int32_t { AnyResult = 0, ToTrue = 1, ToFalse = -1 };

inline ConditionBranch Opposite(ConditionBranch branch) { return static_cast<ConditionBranch>(-static_cast<int32_t>(branch)); }

class AnalysisVisitor : public Graph::GraphVisitor {
 public:
  // How an expression is reached: read, written with a type, the array of an
  // item write, taken by reference, or only tested.
  struct Access {
    static constexpr int32_t ReadFlag = 0;
    static constexpr int32_t WriteFlag = 1;
    static constexpr int32_t EnsureArrayFlag = 2;
    static constexpr int32_t ReadByRefFlag = 8;
    static constexpr int32_t CheckFlag = 16;

    int32_t Flags = 0;
    TypeRefMask Mask = 0;
    Text::Span ValueSpan = Text::Span();

    static Access Read() { return {}; }
    static Access ReadByRef() { return {ReadByRefFlag, 0, Text::Span()}; }
    static Access Check() { return {CheckFlag, 0, Text::Span()}; }
    static Access EnsureArray(TypeRefMask item) { return {EnsureArrayFlag, item, Text::Span()}; }
    static Access Write(TypeRefMask mask, Text::Span valueSpan) { return {WriteFlag, mask, valueSpan}; }
    // A read handed down to a sub-expression keeps the incoming test flag.
    static Access ReadKeepingCheck(const Access& incoming) { return {incoming.Flags & CheckFlag, 0, Text::Span()}; }

    bool IsWrite() const { return (Flags & WriteFlag) != 0; }
    bool IsEnsureArray() const { return (Flags & EnsureArrayFlag) != 0; }
    bool IsReadByRef() const { return (Flags & ReadByRefFlag) != 0; }
    bool IsCheck() const { return (Flags & CheckFlag) != 0; }
  };

  // A missing type context is an argument-null error ("ctx").
  explicit AnalysisVisitor(std::shared_ptr<TypeRefContext> ctx);
  ~AnalysisVisitor() override;

  TypeRefContext& TypeCtx() const { return *typeCtx_; }
  const std::shared_ptr<TypeRefContext>& SharedTypeCtx() const { return typeCtx_; }
  // The state the current statement changes; none before the first walk.
  LocalsState& State() const { return *current_; }
  LocalsState* CurrentState() const { return current_.get(); }
  Graph::ControlFlowGraph* CurrentGraph() const { return graph_; }
  bool UnreachableMode() const { return unreachableMode_; }

  // One analysis of the graph from the initial state; the second pass first
  // removes what the first one left on the blocks.
  void AnalyseGraph(Graph::ControlFlowGraph& graph, const LocalsState& initial, bool secondPass);
  // Walks one block of a graph this visitor has analysed again, from the
  // entry state the analysis left on it, as its last visit did; what it
  // would pass on to other blocks is dropped, and the graph's edges stay. A
  // block never reached is left alone.
  void RevisitBlock(Graph::ControlFlowGraph& graph, Graph::Block& block);
  void SetVar(std::u16string_view name, TypeRefMask mask) { current_->SetVar(name, mask); }
  // Narrows the current state for the outcome; true when a branch-aware
  // handler took the expression.
  bool VisitCondition(Syntax::Ast::Expression* expression, ConditionBranch branch);
  void TraverseToBlock(const LocalsState& state, Graph::Block* block, bool unreachable);
  void VisitCFGBlockInit(Graph::Block& block);
  // After the block's last statement the flow goes to the given block instead.
  void TryChangeEdgeFromCurrentStatement(Graph::Block* block);
  virtual void VisitCallSignature(const Syntax::Ast::CallSignature& signature);

  // The entry state the walk left on a block; none for a block never reached.
  static LocalsState* GetBlockState(const Graph::Block& block);
  // The block is one of the graph's: a state on a block without other
  // properties takes its room in the graph's arena.
  static void SetBlockState(Graph::ControlFlowGraph& graph, Graph::Block& block, std::shared_ptr<LocalsState> state);
  static bool RemoveBlockState(Graph::Block& block);

  // ---- tree visits ----
  using Graph::GraphVisitor::VisitBinaryEx;
  using Graph::GraphVisitor::VisitDirectFcnCall;
  using Graph::GraphVisitor::VisitDirectStMtdCall;
  using Graph::GraphVisitor::VisitDirectVarUse;
  using Graph::GraphVisitor::VisitEmptyEx;
  using Graph::GraphVisitor::VisitEncapsedExpression;
  using Graph::GraphVisitor::VisitInstanceOfEx;
  using Graph::GraphVisitor::VisitIssetEx;
  using Graph::GraphVisitor::VisitListEx;
  using Graph::GraphVisitor::VisitUnaryEx;
  void VisitEncapsedExpression(Syntax::Ast::EncapsedExpression& x) override;
  void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x) override;
  void VisitIssetEx(Syntax::Ast::IssetEx& x) override { VisitIssetEx(x, ConditionBranch::AnyResult); }
  void VisitEmptyEx(Syntax::Ast::EmptyEx& x) override { VisitEmptyEx(x, ConditionBranch::AnyResult); }
  void VisitBinaryEx(Syntax::Ast::BinaryEx& x) override { VisitBinaryEx(x, ConditionBranch::AnyResult); }
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x) override;
  void VisitDirectStMtdCall(Syntax::Ast::DirectStMtdCall& x) override;
  void VisitUnaryEx(Syntax::Ast::UnaryEx& x) override { VisitUnaryEx(x, ConditionBranch::AnyResult); }
  void VisitInstanceOfEx(Syntax::Ast::InstanceOfEx& x) override;
  // A list outside an assignment is not analysed.
  void VisitListEx(Syntax::Ast::ArrayEx&) override {}

  // ---- the walk ----
  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  void VisitCFGBlock(Graph::Block& block) override;
  void VisitCFGCatchBlock(Graph::CatchBlock& block) override;
  void VisitCFGCaseBlock(Graph::CaseBlock& block) override;
  void VisitCFGSimpleEdge(Graph::SimpleEdge& edge) override;
  void VisitCFGConditionalEdge(Graph::ConditionalEdge& edge) override;
  void VisitCFGTryCatchEdge(Graph::TryCatchEdge& edge) override;
  void VisitCFGLeaveTryEdge(Graph::LeaveTryEdge& edge) override;
  void VisitCFGForeachEnumereeEdge(Graph::ForeachEnumereeEdge& edge) override;
  void VisitCFGForeachMoveNextEdge(Graph::ForeachMoveNextEdge& edge) override;
  void VisitCFGSwitchEdge(Graph::SwitchEdge& edge) override;
  void VisitCFGThrowEdge(Syntax::Ast::ThrowEx& x) override;

  // ---- what the subclasses give ----
  virtual void VisitBinaryEx(Syntax::Ast::BinaryEx& x, ConditionBranch branch);
  virtual void VisitUnaryEx(Syntax::Ast::UnaryEx& x, ConditionBranch branch);
  virtual void VisitInstanceOfEx(Syntax::Ast::InstanceOfEx& x, ConditionBranch branch);
  virtual void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access);
  virtual void VisitIssetEx(Syntax::Ast::IssetEx& x, ConditionBranch branch);
  virtual void VisitEmptyEx(Syntax::Ast::EmptyEx& x, ConditionBranch branch);
  virtual void VisitListEx(Syntax::Ast::ArrayEx& x, Access access);
  virtual TypeRefMask HandleCatchVariableTypeRef(Syntax::Ast::TypeRef* type);
  // The type a doc comment at the element gives the variable; false and mixed by default.
  virtual bool TryGetTypeFromDocBlock(Syntax::Ast::LangElement* element, const std::optional<Syntax::VariableName>& name,
                                      bool nameRequired, TypeRefMask& type);
  // The branch-aware forms of the variable, static call and parenthesis visits.
  virtual void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x, Access access, ConditionBranch branch) = 0;
  virtual void VisitDirectStMtdCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access) = 0;
  virtual void VisitEncapsedExpression(Syntax::Ast::EncapsedExpression& x, ConditionBranch branch) = 0;
  // The element type a foreach hands its value variable.
  virtual TypeRefMask ForeachElementType(Syntax::Ast::Expression* enumeree) = 0;
  // A foreach value written into a property or an item (foreach ($a as $o->p)).
  virtual void AssignForeachValue(Syntax::Ast::Expression* target, TypeRefMask type);

  // Who the visitor is, asked where the kinds behave differently.
  // The table-aware visitors read doc comments and class graphs.
  virtual bool IsTableAware() const { return false; }
  // The checking visitor: a block about to be walked receives its errors afresh,
  // and clearing a block drops them.
  virtual void BeginBlockErrors(Graph::Block&) {}
  virtual void ClearBlockErrors(Graph::Block&) {}
  virtual void CheckInstanceOf(Syntax::Ast::InstanceOfEx&) {}
  // Before a second pass; the expression visitor raises its flag.
  virtual void OnSecondPass() {}

 protected:
  // A state to save the current one in: the spare object when it is free, else a new one.
  std::unique_ptr<LocalsState> TakeSaved();
  void GiveBackSaved(std::unique_ptr<LocalsState> saved);
  std::unique_ptr<LocalsState>& CurrentSlot() { return current_; }
  // The index of a plain variable in the routine's table, -1 for a name that
  // is no variable. The variable visit looks its use up and keeps the answer
  // with the use and the table; the checks of the same use that follow it
  // read it from there, and look any other use up.
  void KeepLocalIndex(const Syntax::Ast::DirectVarUse& use, const LocalsState::CommonState& common, int32_t index) {
    lastLocalUse_ = &use;
    lastLocalCommon_ = &common;
    lastLocalIndex_ = index;
  }
  int32_t LocalIndexOf(const Syntax::Ast::DirectVarUse& use) {
    return &use == lastLocalUse_ && &current_->Common() == lastLocalCommon_ ? lastLocalIndex_ : LookUpLocalIndex(use);
  }
  // The types a doc comment right before a foreach gives its key or value
  // variable by name; noting them for an edge replaces what it had.
  struct ForeachDocType {
    const Graph::ForeachEnumereeEdge* Edge;
    std::u16string Name;
    TypeRefMask Type;
  };
  void NoteForeachDocTypes(const Graph::ForeachEnumereeEdge* edge, std::vector<ForeachDocType> types);

 private:
  // Gives the worklist back and drops the parked blocks when a walk ends.
  struct WalkScope {
    AnalysisVisitor& visitor;
    ~WalkScope();
  };
  bool ReleaseParkedBlocks();
  void VisitBlockCommon(Graph::Block& block);
  void FinishBlock(Graph::Block& block);
  int32_t LookUpLocalIndex(const Syntax::Ast::DirectVarUse& use);

  using Worklist = Helpers::BlockWorklist;
  struct WorklistPool;

  bool unreachableMode_ = false;
  bool revisiting_ = false;
  std::shared_ptr<TypeRefContext> typeCtx_;
  std::unique_ptr<LocalsState> current_;
  std::unique_ptr<Worklist> worklist_;
  // Parked blocks in parking order, with the state each is to start from.
  std::vector<std::pair<Graph::Block*, std::unique_ptr<LocalsState>>> parked_;
  std::unique_ptr<LocalsState> spare_;
  Graph::ControlFlowGraph* graph_ = nullptr;
  const Syntax::Ast::DirectVarUse* lastLocalUse_ = nullptr;
  const LocalsState::CommonState* lastLocalCommon_ = nullptr;
  int32_t lastLocalIndex_ = -1;
  std::vector<ForeachDocType> foreachDocTypes_;
  bool TryGetForeachDocType(const Graph::ForeachEnumereeEdge* edge, std::u16string_view name, TypeRefMask& type) const;
};

// Removes the block states (and errors) of an earlier walk, following an edge
// only from a block that had a state.
class ClearStateVisitor final : public Graph::GraphVisitor {
 public:
  explicit ClearStateVisitor(AnalysisVisitor* owner) : owner_(owner) {}
  void VisitCFGBlockInternal(Graph::Block& block) override;

 private:
  AnalysisVisitor* owner_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
