#pragma once
// A tree typed by the expression analysis alone, without the rules that read
// the project's tables: what the table-aware analysis is measured against.
#include <memory>

#include "analysis/flow/ControlFlowGraph.h"
#include "analysis/flow/ExpressionAnalysisVisitor.h"
#include "analysis/flow/LocalsState.h"
#include "analysis/flow/LocalsTable.h"
#include "analysis/flow/Routines.h"
#include "model/ast/AstHelpers.h"
#include "syntax/Declarations.h"

namespace Quillon::Testing {

class PlainFlowAnalysis final : public PHP::ControlFlow::Analysis::Visitors::ExpressionAnalysisVisitor {
 public:
  PlainFlowAnalysis(std::shared_ptr<PHP::ControlFlow::TypeRef::TypeRefContext> ctx, std::shared_ptr<PHP::ControlFlow::IRoutine> routine)
      : ExpressionAnalysisVisitor(std::move(ctx), std::move(routine)) {}
};

// The routines of a tree with a body, as (declaration, body): its global
// code, its functions and its methods.
template <class F>
void ForEachRoutineBody(PHP::Syntax::Ast::GlobalCode* code, F&& visit) {
  namespace SA = PHP::Syntax::Ast;
  using PHP::Nodes::Ast::AstHelpers;
  visit(static_cast<SA::LangElement*>(code), static_cast<SA::LangElement*>(code));
  for (SA::FunctionDecl* f : AstHelpers::GetDeclaredFunctions(code))
    if (f->Body()) visit(static_cast<SA::LangElement*>(f), static_cast<SA::LangElement*>(f->Body()));
  for (SA::TypeDecl* type : AstHelpers::GetDeclaredTypes(code))
    for (SA::TypeMemberDecl* member : type->Members())
      if (auto* method = dynamic_cast<SA::MethodDecl*>(member); method && method->Body())
        visit(static_cast<SA::LangElement*>(method), static_cast<SA::LangElement*>(method->Body()));
}

// Types every routine of the unit's tree (tables give the declarations the
// parameters' documented types read); the number of routines.
inline size_t AnalyseWithoutTables(const std::shared_ptr<PHP::Syntax::SourceUnit>& unit, const PHP::Nodes::Tables::ITables& tables) {
  namespace Flow = PHP::ControlFlow;
  size_t routines = 0;
  if (unit->Ast() == nullptr) return 0;
  ForEachRoutineBody(unit->Ast(), [&](PHP::Syntax::Ast::LangElement* element, PHP::Syntax::Ast::LangElement* body) {
    ++routines;
    std::shared_ptr<Flow::IRoutine> routine = Flow::RoutineFactory::CreateRoutine(element);
    std::shared_ptr<Flow::Analysis::LocalsTable> table;
    std::unique_ptr<Flow::Analysis::LocalsState> initial;
    Flow::Analysis::LocalsTable::Create(*routine, &tables, {}, table, initial);
    auto graph = Flow::Graph::ControlFlowGraph::Build(unit, body);
    PlainFlowAnalysis visitor(table->SharedTypeCtx(), routine);
    visitor.AnalyseGraph(*graph, *initial, false);
    if (visitor.Requires2ndPass()) visitor.AnalyseGraph(*graph, *initial, true);
  });
  return routines;
}

}  // namespace Quillon::Testing
