#pragma once
// Structural questions about a syntax tree: the direct children of a node, the
// nodes under a position or span, the elements of a routine body, namespaces
// of a file, members at a position. The lazy queries walk the tree on demand,
// pre-order and depth-first, and prune whole subtrees through their filter.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "syntax/AstNode.h"
#include "syntax/TreeVisitor.h"
#include "text/Span.h"
#include "platform/FastCast.h"

namespace Quillon::PHP::Syntax {

namespace Ast {
class GlobalCode;
class NamespaceDecl;
class TypeDecl;
}  // namespace Ast

// Collects the direct children of one node, in default-traversal order,
// instead of descending.
class TraverseChildrenVisitor final : public TreeVisitor {
 public:
  void CollectChildren(Ast::LangElement* element, std::vector<Ast::LangElement*>* result);
  void VisitElement(Ast::LangElement* element) override;

 private:
  std::vector<Ast::LangElement*>* result_ = nullptr;
};

// A re-enumerable lazy pre-order walk. An element for which the filter is
// false is neither yielded nor entered; an element that is visited but not a
// T is not yielded, its children are still visited.
template <class T>
class WhereSelectResult {
 public:
  using Filter = std::function<bool(Ast::LangElement*)>;
  WhereSelectResult(Ast::LangElement* root, Filter filter) : root_(root), filter_(std::move(filter)) {}

  class Iterator {
   public:
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(Ast::LangElement* root, const Filter* filter) : filter_(filter) {
      if (root) stack_.push_back({{root}, 0});
      Advance();
    }
    T* operator*() const { return current_; }
    Iterator& operator++() {
      Advance();
      return *this;
    }
    bool operator==(const Iterator& other) const { return current_ == other.current_ && stack_.empty() == other.stack_.empty(); }
    bool operator!=(const Iterator& other) const { return !(*this == other); }

   private:
    struct Level {
      std::vector<Ast::LangElement*> items;
      size_t next;
    };
    void Advance() {
      current_ = nullptr;
      // Children of the element yielded last are collected lazily, here, so a
      // consumer that stops early never pays for them.
      if (pendingChildren_) {
        Ast::LangElement* parent = pendingChildren_;
        pendingChildren_ = nullptr;
        PushChildren(parent);
      }
      while (!stack_.empty()) {
        Level& top = stack_.back();
        if (top.next >= top.items.size()) {
          stack_.pop_back();
          continue;
        }
        Ast::LangElement* e = top.items[top.next++];
        if (!e || (*filter_ && !(*filter_)(e))) continue;
        T* t;
        if constexpr (std::is_same_v<T, Ast::LangElement>) t = e;
        else t = FastCast<T>(e);
        if (t) {
          current_ = t;
          pendingChildren_ = e;
          return;
        }
        PushChildren(e);
      }
    }
    void PushChildren(Ast::LangElement* e) {
      std::vector<Ast::LangElement*> children;
      TraverseChildrenVisitor v;
      v.CollectChildren(e, &children);
      if (!children.empty()) stack_.push_back({std::move(children), 0});
    }
    const Filter* filter_ = nullptr;
    std::vector<Level> stack_;
    T* current_ = nullptr;
    Ast::LangElement* pendingChildren_ = nullptr;
  };

  Iterator begin() const { return Iterator(root_, &filter_); }
  Iterator end() const { return Iterator(); }
  std::vector<T*> ToVector() const {
    std::vector<T*> out;
    for (T* t : *this) out.push_back(t);
    return out;
  }

 private:
  Ast::LangElement* root_;
  Filter filter_;
};

struct QueryExtensions {
  static std::vector<Ast::LangElement*> Children(Ast::LangElement* element);
  static bool Children(Ast::LangElement* element, std::vector<Ast::LangElement*>* result);
  // The elements that contain the position, outermost first.
  static WhereSelectResult<Ast::LangElement> ElementsAtPosition(Ast::LangElement* root, int32_t position);
  static WhereSelectResult<Ast::LangElement> ElementsIntersectingSpan(Ast::LangElement* root, Text::Span span);
  // The elements of the scope itself, not of nested functions or types.
  template <class T = Ast::LangElement>
  static WhereSelectResult<T> ElementsInScope(Ast::LangElement* scope) {
    return WhereSelectResult<T>(ScopeStart(scope), &IsOwnScopeElement);
  }
  // Calls visit on each element ElementsInScope yields, in the same order,
  // for a caller that looks at all of them: the walk descends in place
  // instead of keeping a list of every element's children.
  template <class F>
  static void ForEachInScope(Ast::LangElement* scope, F&& visit) {
    ScopeWalker<std::remove_reference_t<F>> walker(visit);
    walker.VisitElement(ScopeStart(scope));
  }
  static Ast::TypeMemberDecl* TypeMemberAtPosition(const Ast::TypeDecl* type, int32_t position);
  static std::vector<Ast::NamespaceDecl*> EnumerateNamespaceDecl(const Ast::GlobalCode* file);
  // Whether root's subtree, root included, holds an element equal in meaning to element.
  static bool ContainsSameElement(Ast::LangElement* root, Ast::LangElement* element);

 private:
  static Ast::LangElement* ScopeStart(Ast::LangElement* scope);
  static bool IsOwnScopeElement(Ast::LangElement* e);

  // Pre-order like the lazy queries: an element, then its children's
  // subtrees in default-traversal order. The base walk keeps deep trees off
  // the caller's stack.
  template <class F>
  class ScopeWalker final : public TreeVisitor {
   public:
    explicit ScopeWalker(F& visit) : visit_(visit) {}
    void VisitElement(Ast::LangElement* element) override {
      if (!element || !IsOwnScopeElement(element)) return;
      visit_(element);
      TreeVisitor::VisitElement(element);
    }

   private:
    F& visit_;
  };
};

}  // namespace Quillon::PHP::Syntax
