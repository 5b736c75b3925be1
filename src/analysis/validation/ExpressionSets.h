#pragma once
// Sets of expressions compared by meaning (1 and 1.0, 'a' and "a"), pooled:
// the duplicate-key, duplicate-case and enum-value checks each borrow one.
// Clearing a set wipes its whole bucket array, so a set that grew for one
// long array literal is given back as a new small one: kept, it would make
// every later borrow (one per array literal of two items or more) clear
// thousands of buckets.
#include <unordered_set>

#include "syntax/AstNode.h"
#include "syntax/SemanticComparison.h"
#include "text/ObjectPool.h"

namespace Quillon::PHP::Language::Nodes::Validation {

using ExpressionSet =
    std::unordered_set<Syntax::Ast::LangElement*, Syntax::SemanticComparer, Syntax::SemanticComparer>;

inline Utilities::ObjectPool<ExpressionSet>& ExpressionSets() {
  // The buckets of a set as made, and the most a given-back set keeps.
  static constexpr size_t InitialBuckets = 8;
  static constexpr size_t KeptBuckets = 64;
  static auto* pool = new Utilities::ObjectPool<ExpressionSet>(
      [] {
        const auto& comparer = Syntax::SemanticComparer::Instance();
        return std::make_unique<ExpressionSet>(InitialBuckets, comparer, comparer);
      },
      [](ExpressionSet& s) {
        if (s.bucket_count() <= KeptBuckets) {
          s.clear();
          return;
        }
        const auto& comparer = Syntax::SemanticComparer::Instance();
        ExpressionSet(InitialBuckets, comparer, comparer).swap(s);
      });
  return *pool;
}

}  // namespace Quillon::PHP::Language::Nodes::Validation
