#pragma once
// The analysis visitor that knows the project's tables. It frames each walk
// of a routine: a constructor first types its property initialisers and
// promoted defaults (so what it assigns is known), the dynamic properties the
// walk collected go to the tables that keep them, and the last walk records
// whether the routine can end by throwing or never returns. It also carries
// the checking hooks the diagnostics subclass turns into errors; here they do
// nothing, so a plain visitor never reports.
//
// The table lookups of calls, members and statements override the base
// visitor's hooks as they come; until then the base answers (mixed) hold.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/UnreachableBlockVisitor.h"

namespace Quillon::PHP::Nodes::Tables {
class ITables;
}
namespace Quillon::PHP::Syntax::Ast {
class FormalParam;
class MethodDecl;
class TypeRef;
class VarLikeConstructUse;
class IDocBlock;
}  // namespace Quillon::PHP::Syntax::Ast
namespace Quillon::PHP::ControlFlow::Analysis::Errors {
class CommonError;
}

namespace Quillon::PHP::ControlFlow::Analysis::Dynamic {
class DynamicPropertySet;
}

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

// The routines being analysed along one chain of nested analyses on one thread.
using RecursionSet = std::unordered_set<const Syntax::Ast::LangElement*>;

// Analyses a closure met by an enclosing analysis and answers its return type
// in the caller's context.
using LambdaFunctionExprHandler =
    std::function<TypeRefMask(TypeRefContext& ctx, TypeRefMask expected, RecursionSet* recursion, uint8_t contextFlags,
                              const IRoutine& parent, const LocalsState& parentState, Syntax::Ast::LambdaFunctionExpr& closure)>;

class TablesAnalysisVisitor : public ExpressionAnalysisVisitor {
 public:
  // Null tables or a null routine are argument-null errors ("tables", "routine").
  TablesAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                        const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine, RecursionSet* recursion,
                        uint8_t contextFlags, const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr);
  ~TablesAnalysisVisitor() override;

  const PHP::Nodes::Tables::ITables& Tables() const { return *tables_; }
  const PHP::Nodes::Tables::ITables* WellKnownTables() const { return wellKnownTables_; }
  const LambdaFunctionExprHandler& LambdaHandler() const { return lambdaHandler_; }
  RecursionSet* Recursion() const { return recursion_; }
  uint8_t ContextFlags() const { return contextFlags_; }
  Dynamic::DynamicPropertySet& DynamicProperties() const { return *dynamicProperties_; }

  bool IsTableAware() const override { return true; }
  bool IsShallowMode() const override { return shallow_; }
  void SetShallowMode(bool value) { shallow_ = value; }
  // The state the next visits change (the state at a caret).
  void SetCurrentState(std::unique_ptr<LocalsState> state) { CurrentSlot() = std::move(state); }
  // The checking subclass: only it reports (and makes error objects).
  virtual bool IsDiagnosticsMode() const { return false; }
  // Records an error and returns the one recorded (an earlier equal error);
  // the plain visitor drops it and returns null.
  virtual std::shared_ptr<Errors::CommonError> AddError(std::shared_ptr<Errors::CommonError>) { return nullptr; }

  void VisitCFG(Graph::ControlFlowGraph& graph) override;

  // ---- calls, closures, generators and returns (TablesAnalysisCalls.cpp) ----
  // The type of f(...) and $o->m(...): a Closure.
  TypeRefMask DefaultCallableConvertType();
  TypeRefMask HandleFunctionCall(Syntax::Ast::DirectFcnCall& x, ConditionBranch branch, Access access) override;
  TypeRefMask HandleFunctionCall(Syntax::Ast::DirectStMtdCall& x, ConditionBranch branch, Access access) override;
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  // The driver's closure handler analyses the body; without one, mixed.
  TypeRefMask HandleLambdaReturnType(Syntax::Ast::LambdaFunctionExpr& x, TypeRefMask expected) override;
  void VisitYieldEx(Syntax::Ast::YieldEx& x) override;
  void VisitYieldFromEx(Syntax::Ast::YieldFromEx& x) override;
  void VisitJumpStmt(Syntax::Ast::JumpStmt& x) override;
  void VisitIncludingEx(Syntax::Ast::IncludingEx& x) override;
  void VisitExitEx(Syntax::Ast::ExitEx& x) override;
  void VisitShellEx(Syntax::Ast::ShellEx& x) override;

  // The expected type of a property from its hint, else its @var tag (marked
  // as a hint, with null when the initialiser is null), else void.
  TypeRefMask GetPropertyExpectedType(Syntax::Ast::TypeRef* hint, Syntax::Ast::IDocBlock* docBlock,
                                      Syntax::Ast::Expression* initializer);

  // ---- hooks of the checking visitor, empty here ----
  virtual void CheckPropertyAssignment(std::u16string_view /*name*/, Text::Span /*nameSpan*/, TypeRefMask /*objectMask*/,
                                       Text::Span /*objectSpan*/, TypeRefMask /*declared*/, TypeRefMask /*assigned*/,
                                       Text::Span /*valueSpan*/) {}
  virtual void CheckExitPaths(Graph::ControlFlowGraph&, const UnreachableBlockVisitor::Result&) {}
  virtual void CheckThrowExpression(Syntax::Ast::Expression*) {}
  // The index of an item access, with that access.
  virtual void CheckArrayIndex(Syntax::Ast::Expression* /*index*/, Syntax::Ast::Expression* /*itemAccess*/) {}
  virtual void CheckLocalVarAccess(Syntax::Ast::DirectVarUse&, Access) {}
  virtual void CheckIndirectFunctionCallName(Syntax::Ast::Expression*) {}
  // A class name used in code or in a hint (with the reference as written).
  virtual void CheckUnknownTypeUse(const Syntax::QualifiedName&, Text::Span, Syntax::Ast::TypeRef*) {}
  // A call whose callee is unknown; receiver 0 for a function, else the object's mask.
  virtual void CheckUnknownFunctionCall(const Syntax::TranslatedQualifiedName&, TypeRefMask /*receiver*/) {}
  // An unknown constant; the written class of a class constant, null for a global one.
  virtual void CheckUnknownConstantUse(const Syntax::QualifiedName&, Text::Span, Syntax::Ast::TypeRef* /*classRef*/) {}
  // One variable of a closure's use list, against the enclosing state.
  virtual void CheckUseVar(Syntax::Ast::FormalParam&) {}
  virtual void CheckAssignment(Syntax::Ast::VarLikeConstructUse* /*target*/, Syntax::Ast::Expression* /*value*/,
                               Syntax::Ast::Operations) {}
  // The array operand of an item access.
  virtual void CheckArrayUse(Syntax::Ast::Expression* /*array*/, Access) {}
  // The iterated expression and the value variable of a foreach.
  virtual void CheckForeach(Syntax::Ast::Expression* /*enumeree*/, Syntax::Ast::Expression* /*value*/) {}

 protected:
  // Types the constructor's property initialisers, constants and promoted defaults.
  void AnalyzeCtorInit(Syntax::Ast::MethodDecl& constructor);
  // The no-return bits of the routine's declaration from the walk's reachability.
  void HandleUnreachableBlocks(const UnreachableBlockVisitor::Result& result);

 private:
  LambdaFunctionExprHandler lambdaHandler_;
  const PHP::Nodes::Tables::ITables* tables_;
  const PHP::Nodes::Tables::ITables* wellKnownTables_;
  std::unique_ptr<Dynamic::DynamicPropertySet> dynamicProperties_;
  bool shallow_ = false;
  RecursionSet* recursion_;
  uint8_t contextFlags_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
