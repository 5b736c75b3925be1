#pragma once
// Analyses the closures an enclosing analysis meets, so that their return
// types and the types their parameters expect are known where they are
// written: a closure passed where a callable(int): string is expected sees
// its first parameter as int. A closure's table, once made, stays on its node
// and answers later requests.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "analysis/flow/TablesAnalysisVisitor.h"
#include "platform/AtomicSharedPtr.h"

namespace Quillon::PHP::ControlFlow::Analysis {

class LocalsTable;
class LocalsState;

class LambdaHelper : public std::enable_shared_from_this<LambdaHelper> {
 public:
  // Raised for each closure before it is analysed: the helper, the enclosing
  // state's type context, the closure, its expected type in that context.
  using LambdaEvent = std::function<void(LambdaHelper&, TypeRefContext&, Syntax::Ast::LambdaFunctionExpr&, TypeRefMask)>;

  static std::shared_ptr<LambdaHelper> Create(const PHP::Nodes::Tables::ITables* tables,
                                              const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr);

 private:
  // Only Create can name it: the constructor is public for make_shared alone.
  struct Key {
    explicit Key() = default;
  };

 public:
  LambdaHelper(Key, const PHP::Nodes::Tables::ITables* tables, const PHP::Nodes::Tables::ITables* wellKnownTables);

  const PHP::Nodes::Tables::ITables* Tables() const { return tables_; }
  const PHP::Nodes::Tables::ITables* WellKnownTables() const { return wellKnownTables_; }

  // Adds a subscriber; safe beside a running HandleLambdaExpr on another thread.
  void OnHandleLambdaExpr(LambdaEvent subscriber);

  // The closure's return type in ctx: its hint, else its @return tag, else
  // what its analysis found (mixed when it could not run).
  TypeRefMask HandleLambdaExpr(TypeRefContext& ctx, TypeRefMask expected, Visitors::RecursionSet* recursion, uint8_t contextFlags,
                               const IRoutine& parent, const LocalsState& parentState, Syntax::Ast::LambdaFunctionExpr& closure);
  // A handler bound to this helper (it keeps the helper alive).
  Visitors::LambdaFunctionExprHandler Handler();

  // The closure's table: the one on its node, else a new analysis' (null when
  // it did not run).
  std::shared_ptr<const LocalsTable> GetOrAnalyseLocals(const std::shared_ptr<const IRoutine>& routine, const LocalsState* parentState,
                                                        TypeRefMask expected, Visitors::RecursionSet* recursion, uint8_t contextFlags);

 private:
  using Subscribers = std::vector<LambdaEvent>;
  const PHP::Nodes::Tables::ITables* tables_;
  const PHP::Nodes::Tables::ITables* wellKnownTables_;
  // Replaced whole by each subscription (compare and swap), read without a lock.
  Platform::AtomicSharedPtr<const Subscribers> subscribers_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
