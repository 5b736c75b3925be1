#pragma once
// The control-flow graph of one routine body: blocks of statements that run
// one after the other, each left by at most one edge whose kind says where
// control may go next (branching is a kind of edge, never a second edge).
//
// Blocks, edges and the graph are tree nodes with a property bag, where the
// walks keep their per-block results. A graph owns its blocks, edges and the
// statements the builder made (wrapped initialisers, the synthetic default of
// a switch) in an arena of its own, and holds the source unit alive, since its
// statement lists point into that unit's tree.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "syntax/AstNode.h"
#include "text/Names.h"
#include "syntax/SyntaxArena.h"
#include "text/Span.h"

namespace Quillon::PHP::Syntax {
class SourceUnit;
namespace Ast {
class Statement;
class Expression;
class TypeRef;
class CatchItem;
class SwitchItem;
class DirectVarUse;
class ForeachVar;
}  // namespace Ast
}  // namespace Quillon::PHP::Syntax

namespace Quillon::PHP::ControlFlow::Analysis {
class LocalsState;
namespace Errors {
class CommonError;
}
}  // namespace Quillon::PHP::ControlFlow::Analysis

namespace Quillon::PHP::ControlFlow::Collections {

struct BitMaskUlong {
  // The low n bits; all 64 for n of 64 or more (0 for n of 0 or less).
  static constexpr uint64_t AllBits(int32_t n) {
    if (n <= 0) return 0;
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  }
};

}  // namespace Quillon::PHP::ControlFlow::Collections

namespace Quillon::PHP::ControlFlow::Graph {

class Block;
class Edge;
class SimpleEdge;
class ConditionalEdge;
class GraphVisitor;
class BuilderVisitor;
class ControlFlowGraph;

// The statements of a block: room in the graph's arena, taken at the exact
// size once the builder has finished the graph (the lists of all blocks side
// by side, in one piece). A statement inserted later (a callback) moves the
// list to room twice the size; the old room goes with the arena. Sixteen
// bytes: the arena is passed where the list grows rather than kept in every
// block.
class StatementList {
 public:
  using value_type = Syntax::Ast::Statement*;
  using iterator = Syntax::Ast::Statement**;
  using const_iterator = Syntax::Ast::Statement* const*;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Syntax::Ast::Statement** data() { return data_; }
  Syntax::Ast::Statement* const* data() const { return data_; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  Syntax::Ast::Statement*& operator[](size_t i) { return data_[i]; }
  Syntax::Ast::Statement* operator[](size_t i) const { return data_[i]; }
  Syntax::Ast::Statement* front() const { return data_[0]; }
  Syntax::Ast::Statement* back() const { return data_[size_ - 1]; }

  // Replaces the list by `items`, in room of just their size.
  void Assign(Syntax::SyntaxArena& arena, std::span<Syntax::Ast::Statement* const> items);
  // Makes the list the `count` statements already at `room` (room in the
  // graph's arena that holds just them).
  void Adopt(Syntax::Ast::Statement** room, size_t count) {
    data_ = room;
    size_ = capacity_ = static_cast<uint32_t>(count);
  }
  // `statement` before the one at `index` (at the end for the size).
  void Insert(Syntax::SyntaxArena& arena, size_t index, Syntax::Ast::Statement* statement);
  void Append(Syntax::SyntaxArena& arena, Syntax::Ast::Statement* statement) { Insert(arena, size_, statement); }
  // Takes out the statement at `at`; the room stays for a later insertion.
  void Erase(iterator at);

 private:
  Syntax::Ast::Statement** data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

class Block : public Syntax::Ast::AstNode {
 public:
  // The block's class, for the walks' tests: read from the block itself, with
  // no look at its class's type information.
  enum class Kind : uint8_t { Plain, Start, Exit, Catch, Case };
  // The destructor has nothing to do beyond the bag (the list's room goes with
  // the arena).
  using ArenaBagOnly = Block;

  // The statement list lives in the arena that holds the block.
  explicit Block(Syntax::SyntaxArena& arena) : Block(arena, Kind::Plain) {}
  // In execution order; a walk may insert statements (a callback), giving the
  // graph's arena for the room.
  StatementList& Statements() { return statements_; }
  const StatementList& Statements() const { return statements_; }
  Edge* NextEdge() const { return nextEdge_; }
  // While the graph is built; afterwards an edge is replaced through
  // ControlFlowGraph::ReplaceNextEdge, which knows what the build found.
  void SetNextEdge(Edge* edge) { nextEdge_ = edge; }
  // Found from Start by the builder, which takes every condition as unknown
  // (see ControlFlowGraph::BuildReachability).
  bool ReachedInBuild() const { return reachedInBuild_; }
  void SetReachedInBuild() { reachedInBuild_ = true; }
  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }
  // The block's place in the order of the walk over its graph, and whether
  // that walk has it waiting (BlockWorklist's; see the graph's
  // WalkOrderCounter for which walk a value belongs to).
  uint32_t WalkOrder() const { return walkOrder_; }
  bool WalkWaiting() const { return walkWaiting_; }
  void SetWalkOrder(uint32_t order, bool waiting) {
    walkOrder_ = order;
    walkWaiting_ = waiting;
  }
  void SetWalkWaiting(bool waiting) { walkWaiting_ = waiting; }

  // Where the block's code starts, to place diagnostics: the first statement
  // that is no doc comment or empty statement; for a block without statements
  // the first element of its edge; none otherwise.
  Syntax::Ast::LangElement* GetFirstElement() const;

  // The flow state at the block's entry, where the walk finds it: one the
  // walk made belongs to the graph's list of them, a parked block's to the
  // block's bag (see AnalysisVisitor::NewBlockState and SetBlockState).
  Analysis::LocalsState* EntryState() const { return entryState_; }
  void SetEntryState(Analysis::LocalsState* state) { entryState_ = state; }

  Kind BlockKind() const { return kind_; }
  // A plain block without statements: it stands for the blocks it leads to.
  bool IsEmptyPlain() const { return kind_ == Kind::Plain && statements_.empty(); }

  virtual void Visit(GraphVisitor& visitor);
  void VisitMe(Syntax::TreeVisitor& visitor) override;
  Text::Span Span() const override { return Text::Span::Invalid(); }

 protected:
  Block(Syntax::SyntaxArena&, Kind kind) : kind_(kind) {}

 private:
  StatementList statements_;
  Edge* nextEdge_ = nullptr;
  Analysis::LocalsState* entryState_ = nullptr;
  int32_t tag_ = 0;
  Kind kind_;
  bool reachedInBuild_ = false;  // in the padding behind the kind
  bool walkWaiting_ = false;
  uint32_t walkOrder_ = 0;
};

class StartBlock final : public Block {
 public:
  using ArenaBagOnly = StartBlock;
  explicit StartBlock(Syntax::SyntaxArena& arena) : Block(arena, Kind::Start) {}
};
class ExitBlock final : public Block {
 public:
  using ArenaBagOnly = ExitBlock;
  explicit ExitBlock(Syntax::SyntaxArena& arena) : Block(arena, Kind::Exit) {}
};

class CatchBlock final : public Block {
 public:
  using ArenaBagOnly = CatchBlock;
  CatchBlock(Syntax::SyntaxArena& arena, Syntax::Ast::CatchItem* item);
  Syntax::Ast::CatchItem* Item() const { return item_; }
  Syntax::Ast::TypeRef* TypeRef() const;
  // The variable receiving the exception; none for a catch without variable.
  Syntax::Ast::DirectVarUse* Variable() const;
  std::optional<Syntax::VariableName> VariableName() const;
  void Visit(GraphVisitor& visitor) override;

 private:
  Syntax::Ast::CatchItem* item_;
};

class CaseBlock final : public Block {
 public:
  using ArenaBagOnly = CaseBlock;
  CaseBlock(Syntax::SyntaxArena& arena, Syntax::Ast::SwitchItem* item);
  Syntax::Ast::SwitchItem* Item() const { return item_; }
  // The value of a case item; none for default.
  Syntax::Ast::Expression* CaseLabel() const;
  void Visit(GraphVisitor& visitor) override;

 private:
  Syntax::Ast::SwitchItem* item_;
};

// ---- Edges ----

class Edge : public Syntax::Ast::AstNode {
 public:
  // The edge's class, for the walks' tests without a virtual call.
  enum class Kind : uint8_t { Simple, Conditional, TryCatch, LeaveTry, ForeachEnumeree, ForeachMoveNext, Switch };
  Kind EdgeKind() const { return kind_; }
  // A SimpleEdge or one of its kinds (LeaveTryEdge, ForeachEnumereeEdge).
  bool IsSimple() const {
    constexpr unsigned simple = 1u << static_cast<unsigned>(Kind::Simple) | 1u << static_cast<unsigned>(Kind::LeaveTry) |
                                1u << static_cast<unsigned>(Kind::ForeachEnumeree);
    return (simple >> static_cast<unsigned>(kind_) & 1u) != 0;
  }

  // The blocks the edge may lead to, in order (TryCatchEdge: body, catches, finally).
  // Not virtual: the walks ask these for every edge, and the kind tells the
  // class well enough to inline them.
  inline size_t TargetCount() const;
  inline Block* TargetAt(size_t index) const;
  std::vector<Block*> Targets() const;
  virtual bool HasCondition() const { return false; }
  virtual Syntax::Ast::Expression* Condition() const { return nullptr; }
  // The first element of the first target that has one; cycles of empty
  // blocks give none.
  virtual Syntax::Ast::LangElement* GetFirstElement() const;
  virtual void Visit(GraphVisitor& visitor) = 0;
  // The edge as a SimpleEdge (or one of its kinds); none for the others.
  inline SimpleEdge* AsSimpleEdge();
  void VisitMe(Syntax::TreeVisitor& visitor) override;
  Text::Span Span() const override { return Text::Span::Invalid(); }

 protected:
  explicit Edge(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
  mutable bool inFirstElement_ = false;  // the guard of GetFirstElement against cycles
};

class SimpleEdge : public Edge {
 public:
  using ArenaBagOnly = SimpleEdge;
  // Becomes source's NextEdge.
  SimpleEdge(Block* source, Block* target) : SimpleEdge(source, target, Kind::Simple) {}
  Block* Target() const { return target_; }
  void SetTarget(Block* target) { target_ = target; }
  void Visit(GraphVisitor& visitor) override;

 protected:
  SimpleEdge(Block* source, Block* target, Kind kind);

 private:
  Block* target_;
};

inline SimpleEdge* Edge::AsSimpleEdge() { return IsSimple() ? static_cast<SimpleEdge*>(this) : nullptr; }

class ConditionalEdge final : public Edge {
 public:
  using ArenaBagOnly = ConditionalEdge;
  ConditionalEdge(Block* trueTarget, Block* falseTarget, Syntax::Ast::Expression* condition)
      : Edge(Kind::Conditional),
        trueTarget_(trueTarget), falseTarget_(falseTarget), condition_(condition) {}
  Block* TrueTarget() const { return trueTarget_; }
  Block* FalseTarget() const { return falseTarget_; }
  bool HasCondition() const override { return true; }
  Syntax::Ast::Expression* Condition() const override { return condition_; }
  Syntax::Ast::LangElement* GetFirstElement() const override;
  void Visit(GraphVisitor& visitor) override;

 private:
  Block* trueTarget_;
  Block* falseTarget_;
  Syntax::Ast::Expression* condition_;
};

class TryCatchEdge final : public Edge {
 public:
  using ArenaBagOnly = TryCatchEdge;
  TryCatchEdge(Block* body, Syntax::ArrayRef<CatchBlock*> catchBlocks, Block* finallyBlock)
      : Edge(Kind::TryCatch),
        body_(body), catchBlocks_(catchBlocks), finally_(finallyBlock) {}
  Block* BodyBlock() const { return body_; }
  const Syntax::ArrayRef<CatchBlock*>& CatchBlocks() const { return catchBlocks_; }
  Block* FinallyBlock() const { return finally_; }
  void Visit(GraphVisitor& visitor) override;

 private:
  Block* body_;
  Syntax::ArrayRef<CatchBlock*> catchBlocks_;
  Block* finally_;
};

class LeaveTryEdge final : public SimpleEdge {
 public:
  using ArenaBagOnly = LeaveTryEdge;
  enum Region : int32_t { TryBody = 0, CatchBody = 1, FinallyBody = 2 };
  // A missing try scope is an argument-null error ("tryscope").
  LeaveTryEdge(Block* source, Block* target, TryCatchEdge* tryScope, int32_t fromRegion);
  TryCatchEdge* TryScope() const { return tryScope_; }
  int32_t FromRegion() const { return fromRegion_; }
  void Visit(GraphVisitor& visitor) override;

 private:
  TryCatchEdge* tryScope_;
  int32_t fromRegion_;
};

class ForeachEnumereeEdge final : public SimpleEdge {
 public:
  using ArenaBagOnly = ForeachEnumereeEdge;
  ForeachEnumereeEdge(Block* source, Block* target, Syntax::Ast::Expression* enumeree)
      : SimpleEdge(source, target, Kind::ForeachEnumeree), enumeree_(enumeree) {}
  Syntax::Ast::Expression* Enumeree() const { return enumeree_; }
  Syntax::Ast::LangElement* GetFirstElement() const override;
  void Visit(GraphVisitor& visitor) override;

 private:
  Syntax::Ast::Expression* enumeree_;
};

class ForeachMoveNextEdge final : public Edge {
 public:
  using ArenaBagOnly = ForeachMoveNextEdge;
  ForeachMoveNextEdge(Block* body, Block* end, ForeachEnumereeEdge* enumereeEdge, Syntax::Ast::ForeachVar* key,
                      Syntax::Ast::ForeachVar* value)
      : Edge(Kind::ForeachMoveNext),
        body_(body), end_(end), enumereeEdge_(enumereeEdge), key_(key), value_(value) {}
  Block* BodyBlock() const { return body_; }
  Block* EndBlock() const { return end_; }
  ForeachEnumereeEdge* EnumereeEdge() const { return enumereeEdge_; }
  Syntax::Ast::ForeachVar* KeyVariable() const { return key_; }
  Syntax::Ast::ForeachVar* ValueVariable() const { return value_; }
  void Visit(GraphVisitor& visitor) override;

 private:
  Block* body_;
  Block* end_;
  ForeachEnumereeEdge* enumereeEdge_;
  Syntax::Ast::ForeachVar* key_;
  Syntax::Ast::ForeachVar* value_;
};

class SwitchEdge final : public Edge {
 public:
  using ArenaBagOnly = SwitchEdge;
  SwitchEdge(Syntax::Ast::Expression* value, Syntax::ArrayRef<CaseBlock*> caseBlocks)
      : Edge(Kind::Switch),
        value_(value), caseBlocks_(caseBlocks) {}
  Syntax::Ast::Expression* SwitchValue() const { return value_; }
  const Syntax::ArrayRef<CaseBlock*>& CaseBlocks() const { return caseBlocks_; }
  void Visit(GraphVisitor& visitor) override;

 private:
  Syntax::Ast::Expression* value_;
  Syntax::ArrayRef<CaseBlock*> caseBlocks_;
};

inline size_t Edge::TargetCount() const {
  // The kinds with a fixed number of targets read it from a table; 0 marks
  // the kinds whose targets are a list.
  static constexpr uint8_t fixed[] = {1, 2, 0, 1, 1, 2, 0};
  static_assert(static_cast<size_t>(Kind::Switch) + 1 == sizeof(fixed));
  if (const uint8_t count = fixed[static_cast<uint8_t>(kind_)]) return count;
  if (kind_ == Kind::Switch) return static_cast<const SwitchEdge*>(this)->CaseBlocks().size();
  const auto* e = static_cast<const TryCatchEdge*>(this);
  return 1 + e->CatchBlocks().size() + (e->FinallyBlock() != nullptr ? 1 : 0);
}

inline Block* Edge::TargetAt(size_t index) const {
  if (IsSimple()) return static_cast<const SimpleEdge*>(this)->Target();
  switch (kind_) {
    case Kind::Conditional: {
      const auto* e = static_cast<const ConditionalEdge*>(this);
      return index == 0 ? e->TrueTarget() : e->FalseTarget();
    }
    case Kind::ForeachMoveNext: {
      const auto* e = static_cast<const ForeachMoveNextEdge*>(this);
      return index == 0 ? e->BodyBlock() : e->EndBlock();
    }
    case Kind::Switch:
      return static_cast<const SwitchEdge*>(this)->CaseBlocks()[index];
    default: {
      const auto* e = static_cast<const TryCatchEdge*>(this);
      if (index == 0) return e->BodyBlock();
      if (index - 1 < e->CatchBlocks().size()) return e->CatchBlocks()[index - 1];
      return e->FinallyBlock();
    }
  }
}

// ---- The graph ----

enum class LabelBlockFlags : uint8_t { None = 0, Defined = 1, Used = 2, Redeclared = 4 };
constexpr LabelBlockFlags operator|(LabelBlockFlags a, LabelBlockFlags b) {
  return static_cast<LabelBlockFlags>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}
constexpr bool HasFlag(LabelBlockFlags value, LabelBlockFlags flag) {
  return (static_cast<uint8_t>(value) & static_cast<uint8_t>(flag)) != 0;
}

class ControlFlowGraph final : public Syntax::Ast::AstNode {
 public:
  struct LabelBlockState {
    std::u16string Label;
    Block* TargetBlock = nullptr;
    LabelBlockFlags Flags = LabelBlockFlags::None;
    Text::Span GotoSpan = Text::Span::Invalid();
    Text::Span LabelSpan = Text::Span::Invalid();
  };

  // Takes the finished builder's blocks, labels, detached blocks, errors and
  // arena; `owner` keeps the tree the statements belong to alive.
  ControlFlowGraph(BuilderVisitor& builder, std::shared_ptr<const void> owner);
  ~ControlFlowGraph() override;
 private:
  struct MadeBeforeBuild {};
 public:
  // A graph without blocks yet, for Build (which fills it from its builder).
  ControlFlowGraph(MadeBeforeBuild, std::shared_ptr<const void> owner) : owner_(std::move(owner)) {}

  // The graph of a routine body: a block statement, a file's global code, or
  // the expression of an arrow function or short hook (as a return of it).
  static std::shared_ptr<ControlFlowGraph> Build(std::shared_ptr<const Syntax::SourceUnit> unit,
                                                 Syntax::Ast::LangElement* body);

  StartBlock* Start() const { return start_; }
  ExitBlock* Exit() const { return exit_; }
  ExitBlock* ExceptionExit() const { return exceptionExit_; }
  const std::vector<LabelBlockState*>& Labels() const { return labels_; }
  std::span<Block* const> DetachedBlocks() const { return detached_; }
  // Errors found while building; empty when none.
  std::vector<std::shared_ptr<Analysis::Errors::CommonError>> ControlFlowErrors() const;

  // False only when the unit of the routine is known to have no `throw`
  // inside an expression: then no condition, switch value, case label or
  // foreach source can leave to the exception exit.
  bool MayThrowInExpressions() const { return mayThrowInExpressions_; }
  void SetMayThrowInExpressions(bool value) { mayThrowInExpressions_ = value; }

  // What the builder found of reachability while it made the edges, taking
  // every condition as unknown. It is kept only for code whose every block is
  // entered after all its forward edges are made (no goto or label, no
  // finally), where one pass in source order gives the answer of a walk, and
  // it is dropped once an edge is replaced. None otherwise.
  struct BuildReach {
    // The conditional edges that leave reached blocks: a condition found
    // constant later (the analysis stores values) makes the answer void.
    std::span<ConditionalEdge* const> Conditions;
    // The reached blocks whose edge goes to Exit, in source order.
    std::span<Block* const> ExitLinks;
    size_t BlockCount = 0;
  };
  const BuildReach* BuildReachability() const { return buildReachValid_ ? &buildReach_ : nullptr; }
  // Makes `block` go on to `target` alone (a call that never returns, say).
  void ReplaceNextEdge(Block& block, Block* target);

  // The tag counter of FlagsTag.
  int32_t& TagCounter() { return tagCounter_; }
  // The next walk order to hand out: each walk numbers its blocks from the
  // value it finds here, so a block whose order is below the start of the
  // running walk has not been met by it. Blocks start at order 0.
  uint32_t& WalkOrderCounter() { return walkOrderCounter_; }
  // Where nodes made for this graph live (callback statements, say).
  Syntax::SyntaxArena& Arena() { return *arena_; }

  void VisitMe(Syntax::TreeVisitor& visitor) override;
  Text::Span Span() const override { return Text::Span::Invalid(); }

 private:
  std::shared_ptr<const void> owner_;
  std::unique_ptr<Syntax::SyntaxArena> arena_;  // destroyed before the owner goes
  std::vector<std::unique_ptr<LabelBlockState>> labelStates_;
  std::vector<LabelBlockState*> labels_;
  std::span<Block* const> detached_;  // in the arena
  StartBlock* start_ = nullptr;
  ExitBlock* exit_ = nullptr;
  ExitBlock* exceptionExit_ = nullptr;
  BuildReach buildReach_;
  int32_t tagCounter_ = 0;
  uint32_t walkOrderCounter_ = 1;
  bool mayThrowInExpressions_ = true;
  bool buildReachValid_ = false;

  void TakeFrom(BuilderVisitor& builder);
};

// A few flag bits per block for the length of one walk, kept in the block's
// Tag: an allocation takes 2^bits - 1 fresh tag values, so tags of earlier
// walks read as no flags.
template <class TFlags>
struct FlagsTag {
  int32_t FirstTag = 0;
  int32_t Bits = 0;

  // bits in 1..8, else an argument-out-of-range error ("bits").
  static FlagsTag Allocate(ControlFlowGraph& graph, int32_t bits) {
    if (bits < 1 || bits > 8) throw Platform::ArgumentOutOfRangeException("bits");
    const int32_t count = (1 << bits) - 1;
    int32_t& counter = graph.TagCounter();
    const int32_t first = ++counter;
    // Taken one at a time, so that an allocation running beside this one
    // shows as a gap instead of silently sharing values.
    for (int32_t i = 1; i < count; ++i) {
      if (++counter != first + i) throw Platform::InvalidOperationException("Tag allocations interleaved.");
    }
    return FlagsTag{first, bits};
  }
  TFlags GetFlagsFromTag(const Block& block) const {
    const int64_t d = static_cast<int64_t>(block.Tag()) - FirstTag;
    if (Bits == 0 || d < 0 || d >= (int64_t{1} << Bits) - 1) return static_cast<TFlags>(0);
    return static_cast<TFlags>(d + 1);
  }
  void SetFlags(Block& block, TFlags flags) const {
    const int32_t f = static_cast<int32_t>(flags);
    if (Bits == 0 || f < 1 || f >= (1 << Bits)) return;
    block.SetTag(FirstTag + f - 1);
  }
};

}  // namespace Quillon::PHP::ControlFlow::Graph
