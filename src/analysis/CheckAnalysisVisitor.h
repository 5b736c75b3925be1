#pragma once
// The checking form of the table-aware visitor: what the inferred types say
// about the code becomes diagnostics. Errors are kept per block of the graph
// (in the block's property bag) while the fixed point revisits blocks, so
// that a block reports only what its last visit found; the routine-wide
// checks and the hand-over of all errors happen once, on the final pass.
//
// The visitor is also the sink other parts of the flow analysis report into
// (they reach the current block). One visitor serves one routine, on one
// thread.
//
// The class is written over several files, one per group of checks: this
// header's source holds the bookkeeping and the routine-wide checks; the
// others are named after their group (CheckAnalysisVisitorReturns.cpp,
// CheckAnalysisVisitorSymbols.cpp, CheckAnalysisVisitorVariables.cpp, ...).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "analysis/errors/CommonError.h"
#include "analysis/errors/ErrorSinks.h"
#include "analysis/flow/RoutineAnalysis.h"
#include "analysis/flow/TablesAnalysisVisitor.h"
#include "model/contracts/Environments.h"

namespace Quillon::PHP::Syntax::Ast {
class FormalParam;
class ItemUse;
class InstanceOfEx;
class JumpStmt;
class MultipleTypeRef;
class TypeRef;
class VarLikeConstructUse;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {
class ClassRefGraph;
}

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

// The per-file switches of the flow checks (the project's analysis computes them).
enum class AnalysisCheckFlags : int32_t {
  None = 0,
  UnknownSymbols = 1,
  Diagnostics = 2,
  StrictTypes = 0x10,
  UnknownProperties = 0x20,
  UnnecessaryParentheses = 0x40,
};

class CheckAnalysisVisitor : public TablesAnalysisVisitor, public Helpers::ICommonErrorSink {
 public:
  using ErrorPtr = std::shared_ptr<Errors::CommonError>;
  using BlockErrorList = std::vector<ErrorPtr>;

  // The property under which a graph or a block keeps its error list.
  struct BlockErrors {
    std::shared_ptr<BlockErrorList> List;
  };

  // Types above this count do not fit a type mask: the routine's types are
  // no longer told apart.
  static constexpr int32_t TypeTableCapacity = 62;

  CheckAnalysisVisitor(std::shared_ptr<TypeRefContext> ctx, LambdaFunctionExprHandler lambdaHandler,
                       const PHP::Nodes::Tables::ITables* tables, std::shared_ptr<IRoutine> routine, RecursionSet* recursion,
                       uint8_t contextFlags, IErrorsHandler* errors, int32_t flags,
                       const PHP::Nodes::Tables::ITables* wellKnownTables = nullptr);
  ~CheckAnalysisVisitor() override;

  int32_t Flags() const { return flags_; }
  bool HasFlag(AnalysisCheckFlags flag) const { return (flags_ & static_cast<int32_t>(flag)) != 0; }
  IErrorsHandler* ErrorsHandler() const { return errors_; }
  bool IsDiagnosticsMode() const override { return true; }
  bool IsStrictMode() const override { return HasFlag(AnalysisCheckFlags::StrictTypes); }

  // ---- the error bookkeeping ----
  // Records the error in the current element's list and returns the recorded
  // one: an earlier equal error when there is one (the new one is dropped),
  // null when there is no current element. Callers adjust what it returns.
  ErrorPtr AddError(ErrorPtr error) override;
  ErrorPtr AddError(Text::Span span, const std::shared_ptr<const Errors::ErrorInfo>& info,
                    std::initializer_list<Errors::MessageArgument> arguments = {});
  bool IsEnabled() const override { return true; }
  ErrorPtr Add(ErrorPtr error) override { return AddError(std::move(error)); }
  // The graph or block errors go to; null outside an analysis.
  Syntax::Ast::AstNode* CurrentElement() const { return current_; }
  // Makes the element current; its stored list, if any, becomes the current list.
  void SetCurrentElement(Syntax::Ast::AstNode* element);
  // The list of the current element; null until its first error.
  BlockErrorList* CurrentErrors() const { return currentList_; }
  // The errors stored on an element (a graph or a block); null when none.
  static std::shared_ptr<BlockErrorList> GetStoredErrors(const Syntax::Ast::AstNode& element);

  // ---- the walk ----
  void VisitCFG(Graph::ControlFlowGraph& graph) override;
  void BeginBlockErrors(Graph::Block& block) override;
  void ClearBlockErrors(Graph::Block& block) override;
  // Hands the routine's errors to the handler: the graph's own control-flow
  // errors first, then every list in creation order.
  void ReportErrors(Graph::ControlFlowGraph& graph);
  // What the last ReportErrors handed on.
  const ErrorList& ReportedErrors() const { return reported_; }
  // The final pass: the one that is not followed by a second.
  bool IsFinalPass() const { return !Requires2ndPass() || SecondPass(); }

  // ---- returns and exit paths (CheckAnalysisVisitorReturns.cpp) ----
  void CheckExitPaths(Graph::ControlFlowGraph& graph, const UnreachableBlockVisitor::Result& exits) override;
  // The type the routine must return: its hint, else its @return; 0 when
  // nothing is declared, -1 (mixed) for a tag that does not resolve.
  TypeRefMask ExpectedReturnType();
  bool IsValueExpected(TypeRefMask expected);
  // For a call with a name: the name's span and text.
  static bool TryGetFunctionName(const Syntax::Ast::Expression* expression, Text::Span& span, std::u16string& name);

  // ---- unknown symbols and type hints (CheckAnalysisVisitorSymbols.cpp) ----
  // The type hints of the parameters and of the return type.
  void CheckSignature();
  void CheckUnknownTypeUse(const Syntax::QualifiedName& name, Text::Span span, Syntax::Ast::TypeRef* typeRef) override;
  // A receiver of 0 is a function call; otherwise the receiver's mask of a method call.
  void CheckUnknownFunctionCall(const Syntax::TranslatedQualifiedName& name, TypeRefMask receiver) override;
  bool IsUnknownMemberWorthReporting(TypeRefMask receiver);
  // classRef is the written class of a class constant; null for a global constant.
  void CheckUnknownConstantUse(const Syntax::QualifiedName& name, Text::Span span, Syntax::Ast::TypeRef* classRef) override;
  void CheckInstanceOf(Syntax::Ast::InstanceOfEx& x) override;

  // ---- variables, assignments and arrays (CheckAnalysisVisitorVariables.cpp) ----
  void CheckLocalVarAccess(Syntax::Ast::DirectVarUse& variable, Access access) override;
  void CheckUseVar(Syntax::Ast::FormalParam& useVariable) override;
  void CheckAssignment(Syntax::Ast::VarLikeConstructUse* target, Syntax::Ast::Expression* value,
                       Syntax::Ast::Operations operation) override;
  void CheckArrayIndex(Syntax::Ast::Expression* index, Syntax::Ast::Expression* itemAccess) override;
  void CheckArrayUse(Syntax::Ast::Expression* array, Access access) override;
  void VisitItemUse(Syntax::Ast::ItemUse& x, Access access) override;
  void CheckForeach(Syntax::Ast::Expression* enumeree, Syntax::Ast::Expression* value) override;

 protected:
  // The routine-wide checks of the final pass.
  void CheckLabels(Graph::ControlFlowGraph& graph);
  void CheckVarsUse();
  void CheckRoutine();
  void CheckReturns(const UnreachableBlockVisitor::Result& exits);
  void CheckMagickMethods(Syntax::Ast::MethodDecl& method, const UnreachableBlockVisitor::Result& exits);
  void CheckTypeHint(Syntax::Ast::TypeRef* hint);
  void CheckMultipleType(Syntax::Ast::MultipleTypeRef& hint);
  void CheckUnknownType(Syntax::Ast::TypeRef* hint);
  void CheckGlobalsVarAccess(Syntax::Ast::DirectVarUse& variable, Access access);

  // The routine's name and where diagnostics about it go.
  Text::Span RoutineNameSpan() const;
  std::u16string RoutineQualifiedName() const;
  // The class graph of the tables, for this thread (made on first use).
  TypeRef::Helpers::ClassRefGraph& ClassGraph();
  // The environment the project is analysed for; none when it names no version.
  const std::optional<PHP::Nodes::Environments::PhpEnvironmentId>& TargetEnvironment() const { return environment_; }
  // The target is plain PHP of a known version at least major.minor.
  bool TargetsPhpAtLeast(int32_t major, int32_t minor) const;

 private:
  void ForgetCurrent();
  void Register(std::shared_ptr<BlockErrorList> list);

  // Every list of this walk in creation order, each once.
  struct AllLists {
    std::vector<std::shared_ptr<BlockErrorList>> Lists;
    std::unordered_set<const BlockErrorList*> Known;
  };
  Syntax::Ast::AstNode* current_ = nullptr;
  BlockErrorList* currentList_ = nullptr;
  std::unique_ptr<AllLists> allLists_;
  ErrorList reported_;
  std::shared_ptr<TypeRef::Helpers::ClassRefGraph> graph_;
  IErrorsHandler* errors_;
  int32_t flags_;
  std::optional<PHP::Nodes::Environments::PhpEnvironmentId> environment_;
};

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
