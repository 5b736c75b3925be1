// The checks of variable uses, assignments, array accesses and foreach.
#include "analysis/CheckAnalysisVisitor.h"

#include "analysis/errors/Err.h"

namespace Quillon::PHP::ControlFlow::Analysis::Visitors {

using namespace Syntax::Ast;

void CheckAnalysisVisitor::CheckLocalVarAccess(DirectVarUse&, Access) {}
void CheckAnalysisVisitor::CheckGlobalsVarAccess(DirectVarUse&, Access) {}
void CheckAnalysisVisitor::CheckUseVar(FormalParam&) {}
void CheckAnalysisVisitor::CheckAssignment(VarLikeConstructUse*, Expression*, Operations) {}
void CheckAnalysisVisitor::CheckArrayIndex(Expression*, Expression*) {}
void CheckAnalysisVisitor::CheckArrayUse(Expression*, Access) {}
void CheckAnalysisVisitor::VisitItemUse(ItemUse& x, Access access) { TablesAnalysisVisitor::VisitItemUse(x, access); }
void CheckAnalysisVisitor::CheckForeach(Expression*, Expression*) {}

}  // namespace Quillon::PHP::ControlFlow::Analysis::Visitors
