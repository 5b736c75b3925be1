#include "analysis/flow/ControlFlowGraph.h"

#include <algorithm>
#include <typeinfo>
#include <new>

#include "analysis/errors/CommonError.h"
#include "analysis/flow/BuilderVisitor.h"
#include "analysis/flow/GraphVisitor.h"
#include "syntax/SourceUnit.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::ControlFlow::Graph {

using namespace Syntax::Ast;

namespace {

bool IsNoCode(const Statement* s) { return FastCast<const PHPDocStmt>(s) || FastCast<const EmptyStmt>(s); }

// The graph's errors, kept in its bag only when there are any.
struct ControlFlowErrorsProperty {
  std::vector<std::shared_ptr<Analysis::Errors::CommonError>> Errors;
};

}  // namespace

void StatementList::Assign(Syntax::SyntaxArena& arena, std::span<Statement* const> items) {
  size_ = capacity_ = static_cast<uint32_t>(items.size());
  data_ = items.empty() ? nullptr
                        : static_cast<Statement**>(arena.AllocateUnmanaged(items.size() * sizeof(Statement*)));
  std::copy(items.begin(), items.end(), data_);
}

void StatementList::Insert(Syntax::SyntaxArena& arena, size_t index, Statement* statement) {
  if (index > size_) throw Platform::ArgumentOutOfRangeException("index");
  if (size_ == capacity_) {
    const uint32_t capacity = capacity_ ? capacity_ * 2 : 4;
    auto* room = static_cast<Statement**>(arena.AllocateUnmanaged(capacity * sizeof(Statement*)));
    std::copy(data_, data_ + size_, room);
    data_ = room;
    capacity_ = capacity;
  }
  std::copy_backward(data_ + index, data_ + size_, data_ + size_ + 1);
  data_[index] = statement;
  ++size_;
}

void StatementList::Erase(iterator at) {
  if (at < begin() || at >= end()) throw Platform::ArgumentOutOfRangeException("at");
  std::copy(at + 1, end(), at);
  --size_;
}

LangElement* Block::GetFirstElement() const {
  if (!statements_.empty()) {
    for (Statement* s : statements_) {
      if (!IsNoCode(s)) return s;
    }
    return nullptr;
  }
  return nextEdge_ ? nextEdge_->GetFirstElement() : nullptr;
}

void Block::Visit(GraphVisitor& visitor) { visitor.VisitCFGBlock(*this); }

void Block::VisitMe(Syntax::TreeVisitor& visitor) {
  if (auto* g = FastCast<GraphVisitor>(&visitor)) g->VisitBlock(this);
}

CatchBlock::CatchBlock(Syntax::SyntaxArena& arena, CatchItem* item) : Block(arena, Kind::Catch), item_(item) {}
Syntax::Ast::TypeRef* CatchBlock::TypeRef() const { return item_ ? item_->TargetType() : nullptr; }
DirectVarUse* CatchBlock::Variable() const { return item_ ? item_->Variable() : nullptr; }
std::optional<Syntax::VariableName> CatchBlock::VariableName() const {
  if (DirectVarUse* v = Variable()) return v->VarName();
  return std::nullopt;
}
void CatchBlock::Visit(GraphVisitor& visitor) { visitor.VisitCFGCatchBlock(*this); }

CaseBlock::CaseBlock(Syntax::SyntaxArena& arena, SwitchItem* item) : Block(arena, Kind::Case), item_(item) {}
Expression* CaseBlock::CaseLabel() const {
  auto* c = FastCast<CaseItem>(item_);
  return c ? c->CaseVal() : nullptr;
}
void CaseBlock::Visit(GraphVisitor& visitor) { visitor.VisitCFGCaseBlock(*this); }

std::vector<Block*> Edge::Targets() const {
  std::vector<Block*> targets;
  targets.reserve(TargetCount());
  for (size_t i = 0; i < TargetCount(); ++i) targets.push_back(TargetAt(i));
  return targets;
}

LangElement* Edge::GetFirstElement() const {
  if (inFirstElement_) return nullptr;
  inFirstElement_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inFirstElement_};
  for (size_t i = 0; i < TargetCount(); ++i) {
    if (Block* b = TargetAt(i)) {
      if (LangElement* e = b->GetFirstElement()) return e;
    }
  }
  return nullptr;
}

void Edge::VisitMe(Syntax::TreeVisitor& visitor) {
  if (auto* g = FastCast<GraphVisitor>(&visitor)) Visit(*g);
}

SimpleEdge::SimpleEdge(Block* source, Block* target, Kind kind) : Edge(kind), target_(target) {
  if (source) source->SetNextEdge(this);
}
void SimpleEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGSimpleEdge(*this); }

LangElement* ConditionalEdge::GetFirstElement() const { return condition_; }
void ConditionalEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGConditionalEdge(*this); }

void TryCatchEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGTryCatchEdge(*this); }

LeaveTryEdge::LeaveTryEdge(Block* source, Block* target, TryCatchEdge* tryScope, int32_t fromRegion)
    : SimpleEdge(nullptr, target, Kind::LeaveTry), tryScope_(tryScope), fromRegion_(fromRegion) {
  if (!tryScope) throw Platform::ArgumentNullException("tryscope");
  if (source) source->SetNextEdge(this);
}
void LeaveTryEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGLeaveTryEdge(*this); }

LangElement* ForeachEnumereeEdge::GetFirstElement() const { return enumeree_; }
void ForeachEnumereeEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGForeachEnumereeEdge(*this); }

void ForeachMoveNextEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGForeachMoveNextEdge(*this); }

void SwitchEdge::Visit(GraphVisitor& visitor) { visitor.VisitCFGSwitchEdge(*this); }

ControlFlowGraph::ControlFlowGraph(BuilderVisitor& builder, std::shared_ptr<const void> owner)
    : owner_(std::move(owner)) {
  TakeFrom(builder);
}

void ControlFlowGraph::TakeFrom(BuilderVisitor& builder) {
  arena_ = builder.TakeArena();
  detached_ = builder.DetachedBlocks();
  start_ = builder.Start();
  exit_ = builder.Exit();
  exceptionExit_ = builder.ExceptionExit();
  builder.TakeLabels(labelStates_, labels_);
  if (!builder.Errors().empty()) SetProperty(ControlFlowErrorsProperty{builder.Errors()});
  // The lists' room is in the arena, which the graph now holds.
  if (builder.ReachKnown()) {
    buildReach_ = BuildReach{builder.ReachedConditions(), builder.ReachedExitLinks(), builder.BlockCount()};
    buildReachValid_ = true;
  }
}

void ControlFlowGraph::ReplaceNextEdge(Block& block, Block* target) {
  block.SetNextEdge(arena_->New<SimpleEdge>(nullptr, target));
  buildReachValid_ = false;
}

namespace {
// Arenas of graphs that are gone, emptied and kept for the next graphs built on
// this thread: a graph is small and short-lived, and making a fresh arena for
// each (its pools set up, its first block taken from the system and given
// back) was a fifth of building one.
constexpr size_t KeptArenas = 8;
constexpr size_t KeptArenaBytes = 64 * 1024;
constexpr size_t FirstArenaBytes = 16 * 1024;

// The list is trivially destructible, like the graphs' memory below: a graph
// that ends after the thread's other objects (one held by a thread_local made
// before the thread's first graph, or by a static) still finds it, closed by
// then, and lets its arena go. The kept arenas go when the thread ends.
class SpareArenas {
 public:
  // A kept arena, or null when there is none.
  static std::unique_ptr<Syntax::SyntaxArena> Take() {
    List& list = list_;
    if (list.Count == 0) return nullptr;
    return std::unique_ptr<Syntax::SyntaxArena>(list.Items[--list.Count]);
  }
  // Keeps the arena, emptied, unless the list is full or closed or the arena
  // grew large for a long routine; else it is let go whole.
  static void Give(std::unique_ptr<Syntax::SyntaxArena> arena) {
    List& list = list_;
    if (list.Closed || list.Count >= KeptArenas || arena->BytesReserved() > KeptArenaBytes) return;
    if (!list.Registered) {
      // The first arena kept on the thread: the kept ones go when it ends.
      thread_local Release release;
      list.Registered = true;
    }
    arena->Reset();
    list.Items[list.Count++] = arena.release();
  }

 private:
  struct List {
    Syntax::SyntaxArena* Items[KeptArenas];
    uint32_t Count;
    bool Registered;
    bool Closed;
  };
  struct Release {
    ~Release() {
      List& list = list_;
      list.Closed = true;
      while (list.Count != 0) delete list.Items[--list.Count];
    }
  };
  static thread_local List list_;
};
thread_local SpareArenas::List SpareArenas::list_{};

// The memory of graphs that are gone (the graph with its shared count, one
// size), kept for the next graphs built on this thread instead of going back
// to the heap: a graph is short-lived, and its allocation and release were as
// much as the reset of its arena. A graph ended on another thread leaves its
// memory there. The list is trivially destructible, so that a graph that ends
// after the thread's other objects (one held by a static) still finds it; the
// kept memory goes back when the thread ends.
class GraphMemory {
 public:
  static void* Take(size_t bytes) {
    Kept& kept = kept_;
    if (bytes == kept.Bytes && kept.Count != 0) return kept.Items[--kept.Count];
    return ::operator new(bytes);
  }
  static void Give(void* p, size_t bytes) noexcept {
    Kept& kept = kept_;
    if (kept.Bytes == 0 && !kept.Closed) {
      // The first graph of the thread that ends: its memory goes back when
      // the thread ends.
      thread_local Release release;
      kept.Bytes = bytes;
    }
    if (bytes == kept.Bytes && kept.Count < KeptGraphs && !kept.Closed) {
      kept.Items[kept.Count++] = p;
      return;
    }
    ::operator delete(p);
  }

 private:
  static constexpr uint32_t KeptGraphs = 16;
  struct Kept {
    void* Items[KeptGraphs];
    uint32_t Count;
    size_t Bytes;
    bool Closed;
  };
  struct Release {
    ~Release() {
      Kept& kept = kept_;
      while (kept.Count != 0) ::operator delete(kept.Items[--kept.Count]);
      kept.Closed = true;
    }
  };
  static thread_local Kept kept_;
};
thread_local GraphMemory::Kept GraphMemory::kept_{};

template <class T>
struct GraphAllocator {
  using value_type = T;
  GraphAllocator() = default;
  template <class U>
  GraphAllocator(const GraphAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(GraphMemory::Take(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { GraphMemory::Give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const GraphAllocator<U>&) const noexcept { return true; }
};

std::unique_ptr<Syntax::SyntaxArena> TakeArena() {
  if (std::unique_ptr<Syntax::SyntaxArena> arena = SpareArenas::Take()) return arena;
  // A reset arena keeps its memory laid out as it was: a first block that
  // holds the chunks of a common routine's graph spares every graph after it
  // the cutting of chunks and blocks from the system.
  auto arena = std::make_unique<Syntax::SyntaxArena>();
  arena->ExpectBytes(FirstArenaBytes);
  return arena;
}
}  // namespace

// The blocks go with the arena, before the tree they point into.
ControlFlowGraph::~ControlFlowGraph() {
  if (!arena_) return;
  // Emptied or let go here, while the tree the objects point into is still held.
  SpareArenas::Give(std::move(arena_));
}

std::vector<std::shared_ptr<Analysis::Errors::CommonError>> ControlFlowGraph::ControlFlowErrors() const {
  return GetProperty<ControlFlowErrorsProperty>().Errors;
}

void ControlFlowGraph::VisitMe(Syntax::TreeVisitor& visitor) {
  if (auto* g = FastCast<GraphVisitor>(&visitor)) g->VisitCFG(*this);
}

std::shared_ptr<ControlFlowGraph> ControlFlowGraph::Build(std::shared_ptr<const Syntax::SourceUnit> unit,
                                                          LangElement* body) {
  // The body of a tree parsed long before is cold, and so is its statement
  // list behind it: two misses one after the other. Each is asked for as soon
  // as its address is known, and the work that needs neither (the arena, the
  // builder's first blocks, the graph's own memory) is done while they come.
  // A node's slot starts anywhere in a line: the block's list, past its head,
  // is half the time on the next line.
  __builtin_prefetch(body);
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(body) + 40));
  BuilderVisitor builder(TakeArena());
  const bool mayThrow = !unit || unit->NestedThrowExpressions() != 0;
  std::span<Statement* const> statements;
  Statement* single[1] = {nullptr};
  // A routine's body is nearly always a braced block (a plain BlockStmt for
  // a function's or method's body): known by its class alone, without the
  // library's walk of the class tree.
  const std::type_info* type = body ? &typeid(*body) : nullptr;
  BlockStmt* braced =
      type == &typeid(BlockStmt) || type == &typeid(SimpleBlockStmt) || type == &typeid(ColonBlockStmt)
          ? static_cast<BlockStmt*>(body)
          : nullptr;
  if (braced) __builtin_prefetch(braced->Statements().Header());
  auto graph = std::allocate_shared<ControlFlowGraph>(GraphAllocator<ControlFlowGraph>(), MadeBeforeBuild{}, std::move(unit));
  if (auto* block = braced ? braced : FastCast<BlockStmt>(body)) {
    statements = block->Statements().Span();
  } else if (auto* global = body ? body->AsGlobalCode() : nullptr) {
    statements = global->Statements().Span();
  } else if (auto* expression = FastCast<Expression>(body)) {
    // An arrow function or a short hook returns its expression.
    single[0] = builder.NewStatement<JumpStmt>(expression->Span(), JumpStmt::Types::Return, expression);
    statements = single;
  } else if (auto* statement = FastCast<Statement>(body)) {
    single[0] = statement;
    statements = single;
  }
  builder.Build(statements);
  graph->TakeFrom(builder);
  graph->SetMayThrowInExpressions(mayThrow);
  return graph;
}

}  // namespace Quillon::PHP::ControlFlow::Graph
