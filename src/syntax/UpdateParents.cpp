#include "syntax/UpdateParents.h"
#include "platform/NoDestructor.h"

#include <mutex>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "syntax/PHPDocBlock.h"
#include "syntax/Declarations.h"
#include "syntax/Statements.h"

namespace Quillon::PHP::Utilities {

using Syntax::Ast::IDocBlock;
using Syntax::Ast::LangElement;

void ChildrenCollector::VisitPHPDocBlock(IDocBlock& block) {
  // Blocks that are tree elements come through VisitElement (and a block's own
  // visit lands here with itself).
  if (block.AsLangElement()) return;
  if (docCount_ == std::size(docs_)) throw Platform::InvalidOperationException("too many doc blocks on one node");
  docs_[docCount_++] = &block;
}

void ChildrenCollector::AddChild(LangElement* element) {
  if (!element) return;
  if (count_ == capacity_) {
    size_t grown = capacity_ * 2 + 4;
    auto bigger = std::make_unique<LangElement*[]>(grown);
    for (size_t i = 0; i < count_; ++i) bigger[i] = children_[i];
    children_ = std::move(bigger);
    capacity_ = grown;
  }
  children_[count_++] = element;
  if (maxCount_ < count_) maxCount_ = count_;
}

void ChildrenCollector::Free() {
  if (capacity_ > 128 && maxCount_ * 4 < capacity_) {
    children_.reset();
    capacity_ = 0;
  } else {
    for (size_t i = 0; i < maxCount_; ++i) children_[i] = nullptr;
  }
  count_ = 0;
  maxCount_ = 0;
  docCount_ = 0;
}

namespace {
struct CollectorPool {
  std::mutex lock;
  std::vector<std::unique_ptr<ChildrenCollector>> kept;
  size_t capacity = 2 * std::max(1u, std::thread::hardware_concurrency());
};
CollectorPool& Pool() {
  static Platform::NoDestructor<CollectorPool> pool;
  return pool.Get();
}
}  // namespace

std::unique_ptr<ChildrenCollector> SyntaxHelpers::GetChildrenVisitor() {
  auto& pool = Pool();
  {
    std::lock_guard guard(pool.lock);
    if (!pool.kept.empty()) {
      auto c = std::move(pool.kept.back());
      pool.kept.pop_back();
      return c;
    }
  }
  return std::make_unique<ChildrenCollector>();
}

void SyntaxHelpers::ReturnChildrenVisitor(std::unique_ptr<ChildrenCollector> collector) {
  if (!collector) return;
  collector->Free();
  auto& pool = Pool();
  std::lock_guard guard(pool.lock);
  if (pool.kept.size() < pool.capacity) pool.kept.push_back(std::move(collector));
}

void UpdateParentHelper::UpdateParents(Syntax::Ast::GlobalCode* root) { UpdateParents(static_cast<LangElement*>(root)); }

namespace {
// Links each child the default traversal of a node hands over to that node as
// it comes, and keeps it for its own turn (when a walk goes on below): the
// collector's work without the copy through its array.
class ParentLinker final : public Syntax::TreeVisitor {
 public:
  explicit ParentLinker(std::vector<LangElement*>* pending) : pending_(pending) {}
  void Link(LangElement* node) {
    parent_ = node;
    docCount_ = 0;
    node->VisitMe(*this);
  }
  void VisitElement(LangElement* element) override {
    if (!element) return;
    element->SetContainingElement(parent_);
    if (pending_) pending_->push_back(element);
  }
  // Doc blocks that are not tree elements reach the linker here (blocks that
  // are come through VisitElement).
  void VisitPHPDocBlock(IDocBlock& block) override {
    if (block.AsLangElement()) return;
    if (docCount_ == MaxDocBlocks) throw Platform::InvalidOperationException("too many doc blocks on one node");
    ++docCount_;
    block.SetContainingElement(parent_);
  }

 private:
  static constexpr size_t MaxDocBlocks = 4;  // as many as a collector keeps
  std::vector<LangElement*>* pending_;
  LangElement* parent_ = nullptr;
  size_t docCount_ = 0;
};

// Links those of a node's children that are its attribute groups.
class AttributeLinker final : public Syntax::TreeVisitor {
 public:
  AttributeLinker(LangElement* node, Syntax::ArrayRef<Syntax::Ast::AttributeGroup*> groups)
      : node_(node), groups_(groups) {}
  void VisitElement(LangElement* element) override {
    if (!element) return;
    for (auto* g : groups_) {
      if (static_cast<LangElement*>(g) == element) {
        element->SetContainingElement(node_);
        return;
      }
    }
  }

 private:
  LangElement* node_;
  Syntax::ArrayRef<Syntax::Ast::AttributeGroup*> groups_;
};

// Clears the links below a node, keeping the doc comments of the node's bag.
class ParentUnlinker final : public Syntax::TreeVisitor {
 public:
  explicit ParentUnlinker(std::vector<LangElement*>& pending) : pending_(pending) {}
  void Unlink(LangElement* node) {
    ownDoc_ = Syntax::Ast::PHPDocBlockHelper::GetDocComment(*node).get();
    node->VisitMe(*this);
  }
  void VisitElement(LangElement* element) override {
    if (!element) return;
    if (ownDoc_ && ownDoc_->AsLangElement() == element) return;
    element->SetContainingElement(nullptr);
    pending_.push_back(element);
  }
  void VisitPHPDocBlock(IDocBlock& block) override {
    if (block.AsLangElement() || &block == ownDoc_) return;
    block.SetContainingElement(nullptr);
  }

 private:
  std::vector<LangElement*>& pending_;
  IDocBlock* ownDoc_ = nullptr;
};
}  // namespace

void UpdateParentHelper::UpdateParents(LangElement* root) {
  if (!root) return;
  // An explicit stack: a deeply nested tree (a long concatenation, say) must
  // not exhaust the call stack.
  std::vector<LangElement*> stack;
  stack.reserve(256);
  ParentLinker linker(&stack);
  stack.push_back(root);
  while (!stack.empty()) {
    LangElement* node = stack.back();
    stack.pop_back();
    linker.Link(node);
  }
}

void UpdateParentHelper::LinkChildren(LangElement* node) {
  if (!node) return;
  ParentLinker linker(nullptr);
  linker.Link(node);
}

void UpdateParentHelper::LinkAttributes(LangElement* node) {
  if (!node) return;
  auto groups = Syntax::Ast::AstExtensions::GetAttributes(*node);
  if (groups.empty()) return;
  AttributeLinker linker(node, groups);
  node->VisitMe(linker);
}

void UpdateParentHelper::UnlinkDescendants(LangElement* root) {
  if (!root) return;
  std::vector<LangElement*> stack;
  ParentUnlinker unlinker(stack);
  stack.push_back(root);
  while (!stack.empty()) {
    LangElement* node = stack.back();
    stack.pop_back();
    unlinker.Unlink(node);
  }
}

}  // namespace Quillon::PHP::Utilities
