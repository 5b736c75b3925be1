#pragma once
// Sets of expressions compared by meaning (1 and 1.0, 'a' and "a"), pooled:
// the duplicate-key, duplicate-case and enum-value checks each borrow one.
// Clearing a set wipes its whole bucket array, so a set that grew for one
// long array literal is given back as a new small one: kept, it would make
// every later borrow (one per array literal of two items or more) clear
// thousands of buckets.
#include <cstddef>
#include <cstdint>
#include <memory>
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

// Tells whether an expression equals by meaning one added before. Nearly every
// list checked (the keys of an array literal, the cases of a switch) is short:
// its hashes are kept on the stack and scanned, with no node allocated per
// element as the set allocates. A longer list borrows a pooled set. Both find
// an earlier element exactly when its hash and Equals agree, as the set does.
class SeenExpressions {
 public:
  // The most elements kept in the flat list.
  static constexpr size_t FlatCapacity = 32;

  // `count` bounds how many elements will be added.
  explicit SeenExpressions(size_t count) {
    if (count > FlatCapacity) set_ = ExpressionSets().Allocate();
  }
  ~SeenExpressions() {
    if (set_) ExpressionSets().Free(std::move(set_));
  }
  SeenExpressions(const SeenExpressions&) = delete;
  SeenExpressions& operator=(const SeenExpressions&) = delete;

  // False when an equal expression was added before; otherwise adds this one.
  bool Add(Syntax::Ast::LangElement* element) {
    if (set_) return set_->insert(element).second;
    const auto& comparer = Syntax::SemanticComparer::Instance();
    const uint32_t hash = static_cast<uint32_t>(comparer.GetHashCode(element));
    for (size_t i = 0; i < size_; ++i)
      if (flat_[i].Hash == hash && comparer.Equals(flat_[i].Element, element)) return false;
    flat_[size_++] = {hash, element};
    return true;
  }

 private:
  struct Entry {
    uint32_t Hash;
    Syntax::Ast::LangElement* Element;
  };
  Entry flat_[FlatCapacity];
  size_t size_ = 0;
  std::unique_ptr<ExpressionSet> set_;
};

}  // namespace Quillon::PHP::Language::Nodes::Validation
