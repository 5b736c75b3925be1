#pragma once
// Decides which names of a routine's code are its variables and of which
// kind, in the order of their first occurrence. Visitors are pooled: a
// routine's table is made often (every analysis, every completion).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/flow/LocalsTable.h"
#include "platform/StringComparison.h"
#include "syntax/TreeVisitor.h"

namespace Quillon::PHP::Nodes::Tables {
class ITables;
}

namespace Quillon::PHP::ControlFlow::Analysis {

class LocalsVisitor final : public Syntax::TreeVisitor {
 public:
  // Calls, arrays and binary expressions nested deeper than this are not searched.
  static constexpr int32_t MaxDepth = 1024;

  struct Result {
    std::vector<LocalVariable::VarInfo> Variables;
    // The tree's name each variable was first met as, by index: empty for a
    // variable named elsewhere (a component's data, a closure's $this).
    std::vector<Syntax::VariableName> TreeNames;
    // The names by hash, indexing Variables (empty when there are none): the
    // analysis looks its variables up in this very table.
    std::vector<VarNameSlot> NameSlots;
    bool HasYield = false;
    bool NeedsDocType = false;
    // The class a Blade template's component data gives $this.
    std::optional<Syntax::QualifiedName> BladeThisType;
  };

  // tables may be the Blade component-data provider too; extraNodes belong to the routine.
  static Result Visit(const IRoutine& routine, const PHP::Nodes::Tables::ITables* tables,
                      std::span<Syntax::Ast::Expression* const> extraNodes);

  // Empties the visitor for its next taker.
  void Clear();

  void VisitGlobalCode(Syntax::Ast::GlobalCode& x) override;
  void VisitNamespaceDecl(Syntax::Ast::NamespaceDecl& x) override;
  void VisitFunctionDecl(Syntax::Ast::FunctionDecl& x) override;
  void VisitMethodDecl(Syntax::Ast::MethodDecl& x) override;
  void VisitPropertyHookDecl(Syntax::Ast::PropertyHookDecl& x) override;
  void VisitLambdaFunctionExpr(Syntax::Ast::LambdaFunctionExpr& x) override;
  // Doc comments hold no variables: the declarations below are walked as
  // the base walks them, without fetching their comments.
  void VisitTypeDecl(Syntax::Ast::TypeDecl& x) override;
  void VisitGlobalConstDeclList(Syntax::Ast::GlobalConstDeclList& x) override;
  void VisitPropertyDecl(Syntax::Ast::PropertyDecl& x) override;
  void VisitFieldDeclList(Syntax::Ast::FieldDeclList& x) override;
  void VisitConstDeclList(Syntax::Ast::ConstDeclList& x) override;
  void VisitPHPDocStmt(Syntax::Ast::PHPDocStmt& x) override;
  void VisitDirectVarUse(Syntax::Ast::DirectVarUse& x) override;
  void VisitItemUse(Syntax::Ast::ItemUse& x) override;
  void VisitForeachStmt(Syntax::Ast::ForeachStmt& x) override;
  void VisitGlobalStmt(Syntax::Ast::GlobalStmt& x) override;
  void VisitStaticStmt(Syntax::Ast::StaticStmt& x) override;
  void VisitFormalParam(Syntax::Ast::FormalParam& x) override;
  void VisitYieldEx(Syntax::Ast::YieldEx& x) override;
  void VisitYieldFromEx(Syntax::Ast::YieldFromEx& x) override;
  void VisitDirectFcnCall(Syntax::Ast::DirectFcnCall& x) override;
  void VisitArrayEx(Syntax::Ast::ArrayEx& x) override;
  void VisitValueAssignEx(Syntax::Ast::ValueAssignEx& x) override;
  void VisitBinaryEx(Syntax::Ast::BinaryEx& x) override;
  void VisitConcatEx(Syntax::Ast::ConcatEx& x) override;

 private:
  void AddVar(std::u16string_view name, int32_t spanStart, VarKind kind, int32_t flags = 0) {
    AddVar(name, static_cast<uint32_t>(Syntax::HashOrdinal(name)), nullptr, spanStart, kind, flags);
  }
  // A name of the tree keeps its hash, and is asked whether it is a
  // superglobal without making another name.
  void AddVar(const Syntax::VariableName& name, int32_t spanStart, VarKind kind, int32_t flags = 0) {
    AddVar(name.Value(), static_cast<uint32_t>(name.GetHashCode()), &name, spanStart, kind, flags);
  }
  // `known`, when given, is the name whose text `name` is.
  void AddVar(std::u16string_view name, uint32_t hash, const Syntax::VariableName* known, int32_t spanStart, VarKind kind,
              int32_t flags);
  template <class F>
  void Deeper(F&& visitChildren);
  bool RootIsArrowFunction() const;

  // The collected names by hash: every variable use asks whether its name is
  // known. The uses of one variable mostly share the text block of the name
  // its slot was made from; the tree outlives the visit.
  using NameSlot = VarNameSlot;
  std::vector<NameSlot> names_;
  // The parameters of the arrow functions being visited that are no names of
  // this routine: inside their bodies they are no variables of it.
  std::vector<std::u16string_view> hidden_;
  // Whether the name is collected or hidden.
  bool Known(std::u16string_view name) const;
  // Whether the tree's name is collected already (a further use: AddVar
  // would leave it as it is).
  // Most uses share the text block of the name their slot was made from,
  // found at the first probe without a call.
  bool Collected(const Syntax::VariableName& name) const {
    if (!names_.empty()) {
      const auto hash = static_cast<uint32_t>(name.GetHashCode());
      const NameSlot& first = names_[hash & (names_.size() - 1)];
      if (first.Hash == hash && first.Text == name.Value().data()) return true;
    }
    return CollectedProbing(name);
  }
  bool CollectedProbing(const Syntax::VariableName& name) const;
  Syntax::Ast::LangElement* root_ = nullptr;
  bool rootIsGlobalCode_ = false;
  int32_t depth_ = 0;
  VarKind defaultKind_ = VarKind::Local;
  bool hasYield_ = false;
  bool needsDocType_ = false;
  std::vector<LocalVariable::VarInfo> collected_;
  std::vector<Syntax::VariableName> collectedNames_;  // Result::TreeNames
};

}  // namespace Quillon::PHP::ControlFlow::Analysis
