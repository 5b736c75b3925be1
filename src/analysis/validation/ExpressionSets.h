#pragma once
// Sets of expressions compared by meaning (1 and 1.0, 'a' and "a"), pooled:
// the duplicate-key, duplicate-case and enum-value checks each borrow one.
#include <unordered_set>

#include "syntax/AstNode.h"
#include "syntax/SemanticComparison.h"
#include "text/ObjectPool.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ExpressionSet =
    std::unordered_set<Syntax::Ast::LangElement*, Syntax::SemanticComparer, Syntax::SemanticComparer>;

inline Utilities::ObjectPool<ExpressionSet>& ExpressionSets() {
  static auto* pool = new Utilities::ObjectPool<ExpressionSet>(
      [] {
        const auto& comparer = Syntax::SemanticComparer::Instance();
        return std::make_unique<ExpressionSet>(8, comparer, comparer);
      },
      [](ExpressionSet& s) { s.clear(); });
  return *pool;
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
