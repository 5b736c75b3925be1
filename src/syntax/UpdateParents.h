#pragma once
// Setting the parent links of a tree (all at once, or node by node as it is
// built), and the collector of a node's direct children.
#include <cstddef>
#include <memory>

#include "syntax/TreeVisitor.h"

namespace Quillon::PHP::Syntax::Ast {
class GlobalCode;
class LangElement;
class IDocBlock;
}  // namespace Quillon::PHP::Syntax::Ast

namespace Quillon::PHP::Utilities {

// Gathers what a node's default traversal hands to VisitElement, without
// descending: exactly the node's children.
class ChildrenCollector final : public Syntax::TreeVisitor {
 public:
  void VisitElement(Syntax::Ast::LangElement* element) override { AddChild(element); }
  // Doc blocks that are not tree elements reach the collector here.
  void VisitPHPDocBlock(Syntax::Ast::IDocBlock& block) override;

  void AddChild(Syntax::Ast::LangElement* element);
  Syntax::Ast::LangElement* const* Children() const { return children_.get(); }
  size_t Count() const { return count_; }
  size_t Capacity() const { return capacity_; }
  size_t MaxCount() const { return maxCount_; }
  // Forgets the children of the last node (keeps the array).
  void Reset() {
    count_ = 0;
    docCount_ = 0;
  }
  size_t DocCount() const { return docCount_; }
  Syntax::Ast::IDocBlock* Doc(size_t i) const { return docs_[i]; }
  // Run when the collector goes back to its pool: an array far larger than the
  // largest use since the last Free is dropped, otherwise its used part is cleared.
  void Free();

 private:
  std::unique_ptr<Syntax::Ast::LangElement*[]> children_;
  size_t capacity_ = 0;
  size_t count_ = 0;
  size_t maxCount_ = 0;
  Syntax::Ast::IDocBlock* docs_[4] = {};
  size_t docCount_ = 0;
};

struct SyntaxHelpers {
  // A collector from the shared pool, and its return.
  static std::unique_ptr<ChildrenCollector> GetChildrenVisitor();
  static void ReturnChildrenVisitor(std::unique_ptr<ChildrenCollector> collector);
};

struct UpdateParentHelper {
  // Sets the containing element of every element below root, iteratively.
  static void UpdateParents(Syntax::Ast::GlobalCode* root);
  // The same from any element (a subtree built apart from a file).
  static void UpdateParents(Syntax::Ast::LangElement* root);
  // One step of that walk: links the direct children of `node` (what its
  // traversal hands over, doc blocks included) to it. A factory that links each
  // node as it makes it ends with the walk's links, since a node's children
  // all exist before it.
  static void LinkChildren(Syntax::Ast::LangElement* node);
  // Links just the node's attribute groups, where its traversal includes them.
  static void LinkAttributes(Syntax::Ast::LangElement* node);
  // Clears the parent of every element below root that its traversal reaches
  // (root's own link stays), leaving the doc comments kept in an element's bag
  // to that element: a subtree linked as built that hangs where no walk goes
  // is left as the walk would leave it.
  static void UnlinkDescendants(Syntax::Ast::LangElement* root);
};

}  // namespace Quillon::PHP::Utilities
