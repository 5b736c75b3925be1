#include "analysis/validation/PHPDocAnalysis.h"

namespace Quillon::PHP::Language::Nodes::Validation {

void PHPDocAnalysis::AnalysePHPDoc(Syntax::Ast::IDocBlock&, const IClassLookup&, ICommonErrorObserver&, bool) {}

}  // namespace Quillon::PHP::Language::Nodes::Validation
