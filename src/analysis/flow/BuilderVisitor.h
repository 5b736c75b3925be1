#pragma once
// Turns the statement list of one routine body into blocks and edges, in a
// single pass in source order: ordinary statements go into the current block;
// a statement that moves control links the current block by an edge and the
// walk goes on in a new block.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ThreadKept.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::PHP::ControlFlow::Graph {

class BuilderVisitor final : public Syntax::TreeVisitor {
 public:
  struct BreakTargetScope {
    Block* BreakTarget;
    Block* ContinueTarget;
  };
  struct TryCatchScope {
    TryCatchEdge* TryEdge;
    int32_t Region;  // 0 the try body, 1 a catch block
  };
  using LabelBlockState = ControlFlowGraph::LabelBlockState;

  // Builds at once. The blocks and every node made for them go to `arena`
  // (a new one when none is given), which the graph takes over.
  explicit BuilderVisitor(std::span<Syntax::Ast::Statement* const> statements,
                          std::unique_ptr<Syntax::SyntaxArena> arena = nullptr);
  // Makes the start and exit blocks only; Build makes the rest. The setup
  // may so run while the body's statement list is still on its way from
  // memory.
  explicit BuilderVisitor(std::unique_ptr<Syntax::SyntaxArena> arena);
  // Once.
  void Build(std::span<Syntax::Ast::Statement* const> statements);
  ~BuilderVisitor() override;

  StartBlock* Start() const { return start_; }
  ExitBlock* Exit() const { return exit_; }
  ExitBlock* ExceptionExit() const { return exceptionExit_; }
  // The labels in the order they were first named.
  std::vector<LabelBlockState*> Labels() const { return labelList_; }
  std::span<Block* const> DetachedBlocks() const { return detached_; }
  const std::vector<std::shared_ptr<Analysis::Errors::CommonError>>& Errors() const { return errors_; }
  // The scope a break or continue of this level jumps to; a level of 0 or
  // less counts as 1; none beyond the enclosing loops and switches.
  const BreakTargetScope* GetBreakTarget(int64_t level) const;
  LabelBlockState& GetLabelBlock(std::u16string_view name);
  void EnterTryCatchTarget(TryCatchEdge* edge, int32_t region) { tryScopes_.push_back({edge, region}); }

  // What the build found of reachability (see ControlFlowGraph::BuildReach);
  // false when the code has a goto, a label or a finally.
  bool ReachKnown() const { return reachKnown_; }
  std::span<ConditionalEdge* const> ReachedConditions() const { return reachedConditions_; }
  std::span<Block* const> ReachedExitLinks() const { return exitLinks_; }
  size_t BlockCount() const { return blockCount_; }

  // A statement made for the graph, in its arena.
  template <class T, class... Args>
  T* NewStatement(Args&&... args) {
    return New<T>(std::forward<Args>(args)...);
  }
  // For the graph's constructor.
  std::unique_ptr<Syntax::SyntaxArena> TakeArena() { return std::move(arena_); }
  void TakeLabels(std::vector<std::unique_ptr<LabelBlockState>>& states, std::vector<LabelBlockState*>& list);

  void VisitGlobalCode(Syntax::Ast::GlobalCode& x) override;
  void VisitBlockStmt(Syntax::Ast::BlockStmt& x) override;
  void VisitTryStmt(Syntax::Ast::TryStmt& x) override;
  void VisitExpressionStmt(Syntax::Ast::ExpressionStmt& x) override;
  void VisitUnsetStmt(Syntax::Ast::UnsetStmt& x) override;
  void VisitGlobalStmt(Syntax::Ast::GlobalStmt& x) override;
  void VisitStaticStmt(Syntax::Ast::StaticStmt& x) override;
  void VisitDeclareStmt(Syntax::Ast::DeclareStmt& x) override;
  void VisitPHPDocStmt(Syntax::Ast::PHPDocStmt& x) override;
  void VisitIfStmt(Syntax::Ast::IfStmt& x) override;
  void VisitConditionalStmt(Syntax::Ast::ConditionalStmt& x) override;
  void VisitTypeDecl(Syntax::Ast::TypeDecl& x) override;
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override {}
  void VisitConstDeclList(Syntax::Ast::ConstDeclList& x) override {}
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override;
  void VisitEchoStmt(Syntax::Ast::EchoStmt& x) override;
  void VisitSwitchStmt(Syntax::Ast::SwitchStmt& x) override;
  void VisitJumpStmt(Syntax::Ast::JumpStmt& x) override;
  void VisitGotoStmt(Syntax::Ast::GotoStmt& x) override;
  void VisitLabelStmt(Syntax::Ast::LabelStmt& x) override;
  void VisitWhileStmt(Syntax::Ast::WhileStmt& x) override;
  void VisitForStmt(Syntax::Ast::ForStmt& x) override;
  void VisitForeachStmt(Syntax::Ast::ForeachStmt& x) override;

 private:
  template <class T, class... Args>
  T* New(Args&&... args) {
    return arena_->New<T>(std::forward<Args>(args)...);
  }
  Block* NewBlock() {
    ++blockCount_;
    return New<Block>(*arena_);
  }
  template <class T, class... Args>
  T* NewBlockOf(Args&&... args) {
    ++blockCount_;
    return New<T>(std::forward<Args>(args)...);
  }
  // An edge from `from` to `to` is made: a reached block reaches its targets.
  // Every block but a loop's head is entered only after all edges into it are
  // made, and a head is reached by the edge that enters the loop before its
  // back edges, so the bits are final when read.
  void Reaches(Block* from, Block* to) {
    if (from->ReachedInBuild() && to) to->SetReachedInBuild();
  }
  // A simple edge (or a leave edge) from `from` to `to`.
  void NoteSimpleEdge(Block* from, Block* to) {
    if (!from->ReachedInBuild()) return;
    to->SetReachedInBuild();
    if (to == exit_) lists_.Lists.ExitLinks.push_back(from);
  }
  void NoteConditionalEdge(Block* from, ConditionalEdge* edge, Block* trueTarget, Block* falseTarget) {
    if (!from->ReachedInBuild()) return;
    trueTarget->SetReachedInBuild();
    falseTarget->SetReachedInBuild();
    lists_.Lists.Conditions.push_back(edge);
  }
  // The statements in order, the nodes of the next few fetched while one is
  // handled: a tree parsed long before is cold, and a statement's first read
  // is otherwise a cache miss the builder waits for; fetched together, the
  // misses overlap instead of following one another.
  // A statement fetched a few turns before is at hand by now: what the builder
  // reads of it next (a branch, a body, a list) is fetched in turn.
  // The commonest statements (expressions, jumps, ifs) are taken without the
  // visitor's double dispatch.
  void VisitStatements(std::span<Syntax::Ast::Statement* const> statements);
  // The statements wait in a list of the thread, each block's as a run noted
  // when the block is left; the finished graph gives them room of their exact
  // size in the arena, in one piece.
  void Append(Syntax::Ast::Statement* statement) { pending_.push_back(statement); }
  // Leaves the current block for `block`.
  void MoveTo(Block* block) {
    if (block == current_) return;
    if (pending_.size() != runStart_) NoteRun();
    current_ = block;
  }
  void NoteRun() {
    lists_.Lists.Runs.push_back({current_, static_cast<uint32_t>(runStart_), static_cast<uint32_t>(pending_.size())});
    runStart_ = pending_.size();
  }
  // Moves the statements of every block to the arena.
  void PlaceStatements();
  struct StatementRun {
    Block* Owner;
    uint32_t Begin, End;
  };
  // The builder's working lists, kept per thread.
  struct Lists {
    std::vector<Syntax::Ast::Statement*> Pending;
    std::vector<StatementRun> Runs;
    std::vector<BreakTargetScope> BreakTargets;
    std::vector<TryCatchScope> TryScopes;
    std::vector<Block*> Detached;
    std::vector<ConditionalEdge*> Conditions;
    std::vector<Block*> ExitLinks;
    void Recycle() {
      RecycleList(Pending);
      RecycleList(Runs);
      RecycleList(BreakTargets);
      RecycleList(TryScopes);
      RecycleList(Detached);
      RecycleList(Conditions);
      RecycleList(ExitLinks);
    }
  };
  void AppendExpression(Syntax::Ast::Expression* expression);
  void Link(Block* from, Block* to) {
    New<SimpleEdge>(from, to);
    NoteSimpleEdge(from, to);
  }
  void OpenDetachedBlock();
  template <class T>
  std::span<T* const> ToArena(const std::vector<T*>& list) {
    if (list.empty()) return {};
    auto* room = static_cast<T**>(arena_->AllocateUnmanaged(list.size() * sizeof(T*)));
    std::copy(list.begin(), list.end(), room);
    return {room, list.size()};
  }
  // throw, exit, return: out of the routine, through the open try scope if any.
  void LeaveTo(Block* target);
  void BuildLoop(std::span<Syntax::Ast::Expression* const> init, std::span<Syntax::Ast::Expression* const> cond,
                 std::span<Syntax::Ast::Expression* const> action, Syntax::Ast::Statement* body);
  void ReportBreakWrongContext(Syntax::Ast::JumpStmt& jump);
  void ReportBreakLevel(Syntax::Ast::JumpStmt& jump, int64_t level);

  std::unique_ptr<Syntax::SyntaxArena> arena_;
  Block* current_ = nullptr;
  ThreadKept<Lists> lists_;
  std::vector<Syntax::Ast::Statement*>& pending_ = lists_.Lists.Pending;
  size_t runStart_ = 0;  // where the current block's statements start in pending_
  // Made with the first label or goto: most routines have none.
  std::unique_ptr<std::unordered_map<std::u16string, LabelBlockState*>> labels_;
  std::vector<std::unique_ptr<LabelBlockState>> labelStates_;
  std::vector<LabelBlockState*> labelList_;
  std::vector<TryCatchScope>& tryScopes_ = lists_.Lists.TryScopes;
  StartBlock* start_ = nullptr;
  ExitBlock* exit_ = nullptr;
  ExitBlock* exceptionExit_ = nullptr;
  std::vector<BreakTargetScope>& breakTargets_ = lists_.Lists.BreakTargets;
  // The lists of the finished graph, copied to the arena at their size.
  std::span<Block* const> detached_;
  std::span<ConditionalEdge* const> reachedConditions_;
  std::span<Block* const> exitLinks_;
  size_t blockCount_ = 0;
  bool reachKnown_ = true;
  std::vector<std::shared_ptr<Analysis::Errors::CommonError>> errors_;
};

}  // namespace Quillon::PHP::ControlFlow::Graph
