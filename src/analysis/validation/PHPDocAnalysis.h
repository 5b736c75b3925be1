#pragma once
// The checks of one doc comment met during the validation walk. The checks
// themselves come with the doc-comment validation; until then a comment is
// accepted as written.
#include "analysis/validation/ICommonErrorObserver.h"
#include "analysis/validation/IValidationProject.h"

namespace Quillon::PHP::Syntax::Ast {
class IDocBlock;
}

namespace Quillon::PHP::Language::Nodes::Validation {

struct PHPDocAnalysis {
  static void AnalysePHPDoc(Syntax::Ast::IDocBlock& docBlock, const IClassLookup& graph, ICommonErrorObserver& observer,
                            bool reportUnknown);
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
