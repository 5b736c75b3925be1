#pragma once
// Choosing among the declarations a merged function stands for (the same
// function declared in several files, stub variants, a method reached through
// several classes), so that a call's return type, parameter types and
// diagnostics come from the declaration that fits it, or from a smaller
// merged node of those that still might.
#include <memory>
#include <span>

#include "model/contracts/Environments.h"
#include "model/contracts/Tables.h"

namespace Quillon::PHP::Syntax::Ast {
struct CallSignature;
}

namespace Quillon::PHP::ControlFlow::TypeRef::Helpers {

struct MergedFunctionHelper {
  // True with the one fitting declaration or a merged node of the fitting
  // ones; false when nothing narrowed the candidates (the caller keeps its node).
  static bool TrySelectBestOverload(std::span<const std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>> candidates,
                                    const PHP::Nodes::Environments::PhpEnvironmentId& environment,
                                    const Syntax::Ast::CallSignature& signature,
                                    std::shared_ptr<const PHP::Nodes::Tables::ITableFunction>& result);
};

}  // namespace Quillon::PHP::ControlFlow::TypeRef::Helpers
